# The host's window and page as the cases look at them: the window's picture held still, the
# page at rest, the theme chosen, the panel shown with the real stand-in engine.

# The window "main", by its id.
main_window_id() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vantorel Dudivu$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 460' && echo "$id" && return 0
    done
    return 1
}

# Waits until the window's picture has held still over six captures 100 ms apart, the last no
# sooner than $1 tenths of a second from now, so that every fade of the page has ended; 30 s
# at most. With $2, that picture is kept there (PPM), and with $3, a file of points, their
# colours are printed on one line as capture_frames prints them.
picture_settled() {
    local window
    window=$(main_window_id) || return 1
    if [ $# -ge 3 ]; then
        "$capture" --immobile "$window" $(($1 * 100)) 30000 "${@:2}"
    else
        "$capture" --immobile "$window" $(($1 * 100)) 30000 "${@:2}" >/dev/null
    fi
}

# The page at rest: none of its transitions running, and the window's picture still, no sooner
# than $1 tenths of a second from now (none by default), once the page has drawn two frames
# since. A picture that merely held still could be a busy machine's pause in the middle of a
# fade. $2 and $3 as for picture_settled.
page_at_rest() {
    wait_for 300 page_answers 0 animations.mjs || fail "the page's transitions never ended"
    picture_settled "${1:-0}" "${@:2}" || fail "the window's picture never held still"
}

# The PPM pictures given, turned into PNGs to be looked at.
as_png() { mogrify -format png "$@" && rm "$@"; }

engine_port_free() { ! (exec 3<>/dev/tcp/127.0.0.1/8766) 2>/dev/null; }

# The engine the host started, its child; fails while there is none.
host_engine() { children_running "$host_pid" "$work/bin/vantorel_dudivu_moteur" | grep -m1 .; }

# The real stand-in engine, started by the host with its simulator and panel there at once and
# a panel that never acts on its own; its pid in $engine.
start_host_with_engine() {
    engine_port_free || fail "something already listens on 127.0.0.1:8766, the page's engine port"
    export VD_MOTEUR_DELAI_SIM_MS=0 VD_MOTEUR_DELAI_PANNEAU_MS=0 VD_MOTEUR_PERIODE_PANNEAU_MS=0
    start_host "$@"
    wait_for 200 tray_embedded || fail "the tray icon was not embedded"
    # An engine that finds its port taken ends at once: say so rather than that none started.
    wait_for 100 host_engine >/dev/null ||
        fail "the engine was not started$(engine_port_free || echo ", and something else listens on 127.0.0.1:8766")"
    engine=$(host_engine)
    real_engines+=("$engine")
}

# Choosing a theme, "clair" or "sombre", as the settings sheet does, without opening the sheet.
choose_theme() {
    local label theme
    case $1 in
    clair) label=Clair theme=jour ;;
    sombre) label=Sombre theme=nuit ;;
    *) fail "no theme $1" ;;
    esac
    page_script choisir_theme.mjs "$(json_text "$label")" >/dev/null
    wait_for 50 page_answers "\"$theme\"" theme.mjs || fail "the theme did not turn $1"
}

# The photos decoded and the OLED mapped onto the photographed screen.
panel_drawn() { page_answers true panneau_dessine.mjs; }

headline_reads() { page_answers true titre.mjs "$(json_text "$1")"; }

# The host with the real stand-in engine, its panel shown and drawn, the pointer away from the
# window so that no tooltip or hover look shows.
panel_shown() {
    [ -n "$shots" ] || fail "no folder given for the frames"
    install_host "$test_host"
    start_host_with_engine
    wait_for 200 page_ready || fail "the page did not load"
    wait_for 150 headline_reads "Tout fonctionne." || fail "the engine's panel never showed"
    wait_for 200 panel_drawn || fail "the photos never showed"
    xdotool mousemove 1270 790
}
