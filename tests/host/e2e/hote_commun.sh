# Sourced by the host's end-to-end scripts once they have set $fixture, $taskkill and $control
# ($capture as well for the window's pictures):
# a private user and X server for one run of the real host, and what the cases look at (the
# window, the tray icon, the engine fixture's witness, the page through the control socket).
# Starts the X server; the run's clean-up is trapped on exit.

work=$(mktemp -d)
host_pid=""
window_manager_pid=""
# Engines a case started without a witness (the real stand-in engine), to be ended at the end.
real_engines=()
finish() {
    local status=$?
    trap - ERR
    if [ -n "$host_pid" ]; then
        # A host still running is asked to quit, so that it stops its engine and web processes.
        kill -TERM "$host_pid" 2>/dev/null || true
        wait_for 100 host_ended || kill -KILL "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
    fi
    kill_witnessed_engines "$work/witness"
    local pid
    for pid in "${real_engines[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    if [ -n "$window_manager_pid" ]; then
        kill "$window_manager_pid" 2>/dev/null || true
        wait "$window_manager_pid" 2>/dev/null || true
    fi
    stop_headless_display
    # A failed case keeps what the host wrote on stderr (a sanitizer's report, a fault) in its
    # own output: the work folder, and the file with it, goes now. The tail of a long one.
    if [ "$status" != 0 ] && [ -s "$work/host.err" ]; then
        echo "--- the host's stderr (last 64 KiB) ---" >&2
        tail -c 65536 "$work/host.err" >&2
        echo "--- end of the host's stderr ---" >&2
    fi
    remove_work_dir "$work"
    exit "$status"
}
trap finish EXIT

# A private user: its own home, data, configuration, session and registry directories, and a
# private stand-in for the system's configuration folder, whose autostart folder is the
# machine-wide start-at-log-on list: root may write it, as root may write /etc/xdg.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/run XDG_CONFIG_DIRS=$work/xdg
export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
export VD_FIXTURE_WITNESS=$work/witness DESK_TEST_CONTROL=$work/control.sock
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_DIRS" && chmod 700 "$XDG_RUNTIME_DIR"

# The host, the engine and taskkill side by side, as they ship.
install_host() {
    mkdir -p "$work/bin"
    cp "$1" "$work/bin/vantorel-dudivu"
    cp "$fixture" "$work/bin/vantorel_dudivu_moteur"
    cp "$taskkill" "$work/bin/taskkill"
}

# Empty, or a command that runs the host as another user.
run_as=()
start_host() {
    "${run_as[@]}" "$work/bin/vantorel-dudivu" "$@" >"$work/host.out" 2>"$work/host.err" &
    host_pid=$!
}

# A host the session started is not this shell's child: once ended it may stay a zombie.
host_ended() {
    ! kill -0 "$host_pid" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$host_pid/stat" 2>/dev/null)" = Z ]
}

# Waits for the host's end (within 15 s) and keeps its exit code in $code. Not in a subshell:
# only this shell can wait for its child.
wait_host_end() {
    wait_for 150 host_ended || fail "the host did not end"
    code=0
    wait "$host_pid" || code=$?
    host_pid=""
}

engine_started() { grep -q '^demarre ' "$work/witness" 2>/dev/null; }
engine_got_shutdown() { grep -qx 'shutdown' "$work/witness" 2>/dev/null; }

# The page's answers to the lines given, one a line. A call that fails says on stderr what it
# asked and what came back: the script may end on it.
page() {
    local answer status=0
    answer=$("$control" "$DESK_TEST_CONTROL" "$@") || status=$?
    [ -z "$answer" ] || echo "$answer"
    if [ "$status" != 0 ]; then
        echo "page call failed ($status): asked: $* ; answered: ${answer:-nothing}" | cut -c1-2000 >&2
    fi
    return "$status"
}
page_ready() {
    [ "$(page "return document.readyState === 'complete' && typeof window.__DESK__ === 'object'" 2>/dev/null)" = "ok true" ]
}

# The window "main": the host's viewable 460-pixel-wide window (the tray icon shares its name).
main_window_visible() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vantorel Dudivu$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 460' && return 0
    done
    return 1
}
main_window_hidden() { ! main_window_visible; }

# The tray icon is embedded when its window sits inside the notification area's window.
tray_icon_window() {
    xwininfo -children -id "$TRAY_HOST_WINDOW" | sed -n 's/^ *\(0x[0-9a-f]*\) "Vantorel Dudivu".*/\1/p' | head -n1
}
tray_embedded() { [ -n "$(tray_icon_window)" ]; }

click_tray() {
    local id x y w h
    id=$(tray_icon_window)
    x=$(xwininfo -id "$id" | sed -n 's/ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$id" | sed -n 's/ *Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$id" | sed -n 's/ *Width: *//p')
    h=$(xwininfo -id "$id" | sed -n 's/ *Height: *//p')
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
}

# The tray menu: the popup with the host's two items, "Afficher" above "Quitter".
choose_quitter() {
    local menu=""
    wait_for 50 bash -c 'xdotool search --onlyvisible --class vantorel-dudivu 2>/dev/null |
        while read -r id; do xwininfo -id "$id" | grep -q "Override Redirect State: yes" && echo "$id"; done |
        grep -q .' || fail "the tray menu did not open"
    for id in $(xdotool search --onlyvisible --class vantorel-dudivu); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && menu=$id
    done
    local x y w h
    x=$(xwininfo -id "$menu" | sed -n 's/ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$menu" | sed -n 's/ *Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$menu" | sed -n 's/ *Width: *//p')
    h=$(xwininfo -id "$menu" | sed -n 's/ *Height: *//p')
    xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4)) sleep 0.2 click 1
}

# A started host: window per the arguments, tray icon embedded, engine running, page loaded.
started() {
    wait_for 200 tray_embedded || fail "the tray icon was not embedded"
    wait_for 200 engine_started || fail "the engine was not started"
    wait_for 200 page_ready || fail "the page did not load"
}

# A real window manager on the private display, for the cases that need a window iconified:
# a bare X server ignores the request. It reads the system's own configuration, not the
# private user's empty one.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is missing: run scripts/install-deps.sh"
    XDG_CONFIG_DIRS=/etc/xdg openbox --sm-disable >"$work/openbox.log" 2>&1 &
    window_manager_pid=$!
    wait_for 100 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
        fail "the window manager did not start: $(cat "$work/openbox.log")"
}

# Iconified as the window manager records it on the window itself.
window_iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

# Runs the host as an ordinary user ("nobody"), who owns the private directories but cannot
# write the machine-wide registry hive, as on a desktop.
as_ordinary_user() {
    [ "$(id -u)" = 0 ] || { echo "skipped: switching to an ordinary user needs root"; exit 77; }
    local user=65534
    mkdir -p "$DESK_REGISTRY_MACHINE" "$DESK_REGISTRY_USER"
    touch "$VD_FIXTURE_WITNESS"
    chown "$user:$user" "$work" "$VD_FIXTURE_WITNESS"
    chown -R "$user:$user" "$HOME" "$XDG_RUNTIME_DIR" "$DESK_REGISTRY_USER"
    run_as=(setpriv --reuid="$user" --regid="$user" --clear-groups)
}


# The page's scripts: each file of tests/host/e2e/page holds one function of one JSON value.
page_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/page

# Runs the page script $1 on the JSON value $2 (null by default) and prints its answer as
# page() does. The script's text and the value enter the line as JSON strings, never as code.
page_script() {
    local line
    line=$(jq -Rrs --argjson entree "${2:-null}" '"return await (0, eval)(\(tojson))(\($entree | tojson))"' \
        "$page_scripts/$1") || fail "the page script $1 could not be sent with $2"
    page "$line"
}

# True when the page script $2 on the JSON value $3 answers the JSON value $1.
page_answers() { [ "$(page_script "$2" "${3:-null}" 2>/dev/null)" = "ok $1" ]; }

# A text as a JSON value.
json_text() { jq -cn --arg t "$1" '$t'; }

# The window "main"'s id.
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


name_failed_commands
start_headless_display "$work"
