#!/usr/bin/env bash
# The engine's long texts in the host's web view: every tab, day and night, with its details
# open, must keep its texts inside their boxes and the window, and the controls where a person
# can click them. The fixture is the managed engine; a scripted engine, run by node, says what
# tests/ui-e2e/textes-longs.json holds on the page's port. Arguments as lib/cas.sh says, with a
# folder for the screenshots.
source "$(dirname "$0")/lib/cas.sh"
[ "$case_name" = textes_longs ] || fail "unknown case $case_name"

# The scripted engine, on the page's port, saying the scene $1 of textes-longs.json.
ui_e2e=$root/tests/ui-e2e
start_scripted_engine() {
    local node
    node=$(command -v node) || { echo "skipped: node is missing"; exit 77; }
    engine_port_free || fail "something already listens on 127.0.0.1:8766, the page's engine port"
    # Its standard input is this shell's pipe: it ends with this run however the run ends.
    exec {scripted_input}> >(exec "$node" "$ui_e2e/moteur-scripte.mjs" "$ui_e2e/textes-longs.json" "$1" \
        >"$work/scripted.out" 2>&1)
    real_engines+=($!)
    wait_for 100 grep -qx pret "$work/scripted.out" || fail "the scripted engine did not start: $(cat "$work/scripted.out")"
}

# The layout's faults for the scene on screen (verdict-textes.mjs), none when it holds.
layout_faults() {
    local measure
    # An expression written for both web views, with block comments only: one line as it is.
    measure=$(page "return $(tr '\n' ' ' <"$ui_e2e/mise-en-page.js")")
    [[ $measure == "ok "* ]] || { echo "the page could not be measured: $measure"; return 1; }
    node "$ui_e2e/verdict-textes.mjs" "$1" "${measure#ok }"
}

# A person's click in the middle of the page's element $1.
click_element() {
    local window left top centre
    window=$(main_window_id) || fail "no window to click in"
    left=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left X: *//p')
    top=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left Y: *//p')
    centre=$(page_script centre.mjs "$(json_text "$1")")
    [[ $centre =~ ^ok\ \[([0-9]+),([0-9]+)\]$ ]] || fail "$1 is not in the window: $centre"
    xdotool mousemove $((left + BASH_REMATCH[1])) $((top + BASH_REMATCH[2])) click 1 mousemove 1279 0
}

[ -n "$shots" ] || fail "no folder given for the screenshots"
mkdir -p "$shots"
start_scripted_engine textes_longs
install_host "$test_host"
start_host
started
tabs=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).textes_longs
    .find((m) => m.type === "panels").panels.length)' "$ui_e2e/textes-longs.json")
wait_for 150 page_answers true onglets_affiches.mjs "$tabs" ||
    fail "the scripted panels' tabs never showed"
for theme in clair sombre; do
    choose_theme "$theme"
    for tab in $(seq 0 $((tabs - 1))); do
        click_element ".onglet:nth-child($((tab + 1)))"
        wait_for 30 headline_reads "Tout fonctionne." || fail "the headline changed"
        wait_for 30 page_answers true onglet_choisi.mjs "$tab" ||
            fail "$theme: a click did not select tab $((tab + 1))"
        faults=$(layout_faults textes_longs) || fail "$theme, tab $((tab + 1)) selected: $faults"
        # "Détails" where a person can click it, and the port and firmware readable once open.
        click_element ".btn-depliant"
        wait_for 30 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" \
            "return document.getElementById('details') !== null" ||
            fail "$theme, tab $((tab + 1)): a click on \"Détails\" did not open the details"
        page "const c = document.querySelector('.contenu'); c.scrollTop = c.scrollHeight; return null" >/dev/null
        faults=$(layout_faults textes_longs) || fail "$theme, tab $((tab + 1)) with its details: $faults"
        picture_settled 5 "$shots/textes-longs-$theme-onglet-$((tab + 1)).ppm" ||
            fail "the window's picture never held still"
        click_element ".btn-depliant"
    done
    pass "$theme: every tab one line inside the window, titled with its whole name; \"Détails\" opens; port and firmware inside their box"
    click_element ".onglet:nth-child(1)"
    page "document.querySelector('.contenu').scrollTop = 0; return null" >/dev/null
    picture_settled 10 "$shots/textes-longs-$theme.ppm" || fail "the window's picture never held still"
done
as_png "$shots"/textes-longs-*.ppm
pass "screenshots in $shots"
