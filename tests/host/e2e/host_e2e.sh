#!/usr/bin/env bash
# The panel's and the theme's fades frame by frame in the real host, with the real stand-in
# engine in place of the fixture. Arguments as lib/cas.sh says, with a folder for the frames.
source "$(dirname "$0")/lib/cas.sh"
source "$root/tests/host/e2e/lib/fondus.sh"

case $case_name in
fondus_du_panneau)
    panel_shown
    failed=()
    for theme in clair sombre; do
        choose_theme "$theme"
        fade_checked "$theme-vers-fantome" kill -USR1 "$engine" || failed+=("$theme-vers-fantome")
        fade_checked "$theme-depuis-fantome" kill -USR2 "$engine" || failed+=("$theme-depuis-fantome")
    done
    kill -USR1 "$engine"
    wait_for 50 headline_reads "Aucun panneau branché." || fail "the panel was not pulled out"
    # The engine ends without being asked: the page loses it and hides the panel. Its program
    # goes first, so that no restart brings the panel back while the fade is watched.
    engine_gone() { rm "$work/bin/vantorel_dudivu_moteur" && kill -KILL "$engine"; }
    fade_checked sombre-fantome-vers-cache engine_gone || failed+=(sombre-fantome-vers-cache)
    [ ${#failed[@]} = 0 ] || fail "frames out of range in: ${failed[*]}; frames in $shots"
    pass "the panel fades into and out of its ghost, and out of sight, within range; frames in $shots"
    ;;
fondus_du_theme)
    panel_shown
    # The whole window, where the sheet lies over the panel, the headline, the frequencies and
    # the lighting bar: a sheet that let them through would show them. Closed, the app box
    # below the replica's band, whose own layers fade apart from it.
    fade_area="0 0 460 640" fade_limit=6
    fade_points=$root/tests/fixtures/points_fenetre.txt
    awk '/^[0-9]/ && $2 >= 340' "$fade_points" >"$work/points_vue.txt"
    sheet_open() {
        [ "$(page "return document.querySelector('section.volet.ouvert')?.getAttribute('aria-label') ?? null")" = "ok $1" ]
    }
    page "document.querySelector('.ctrl-fenetre button[aria-label=\"Réglages\"]').click(); return null" >/dev/null
    wait_for 50 sheet_open '"Réglages"' || fail "the settings sheet did not open"
    choose_theme clair
    failed=()
    theme_steps_checked volet-clair-vers-sombre choose_theme sombre || failed+=(volet-clair-vers-sombre)
    theme_steps_checked volet-sombre-vers-clair choose_theme clair || failed+=(volet-sombre-vers-clair)
    page "document.querySelector('section.volet.ouvert .btn-retour').click(); return null" >/dev/null
    wait_for 50 sheet_open null || fail "the settings sheet did not close"
    fade_points=$work/points_vue.txt
    # And every pixel of the backlight slider, whose thumb and track are drawn apart from the
    # page's transitions, within the panel's fades' allowance.
    slider=$(page "const r = document.querySelector('#curseur-rapide').getBoundingClientRect(); return [Math.floor(r.x), Math.floor(r.y), Math.ceil(r.right) - Math.floor(r.x), Math.ceil(r.bottom) - Math.floor(r.y)].join()")
    [[ $slider =~ ^ok\ \"([0-9]+,[0-9]+,[0-9]+,[0-9]+)\"$ ]] || fail "the slider is not in the window: $slider"
    fade_pixels="24:${BASH_REMATCH[1]}"
    theme_steps_checked vue-clair-vers-sombre choose_theme sombre || failed+=(vue-clair-vers-sombre)
    theme_steps_checked vue-sombre-vers-clair choose_theme clair || failed+=(vue-sombre-vers-clair)
    # The replica's band, whose sky and photographs cross-fade by their own layers: the panel's
    # points, and every pixel of the band under the title bar (the main view's, 44 px high),
    # within the panel's fades' allowance.
    fade_area="0 0 460 340" fade_limit=24 fade_pixels="24:44"
    fade_points=$root/tests/fixtures/points_panneau.txt
    theme_steps_checked bande-clair-vers-sombre choose_theme sombre || failed+=(bande-clair-vers-sombre)
    theme_steps_checked bande-sombre-vers-clair choose_theme clair || failed+=(bande-sombre-vers-clair)
    [ ${#failed[@]} = 0 ] || fail "frames out of range or no fade in: ${failed[*]}; frames in $shots"
    pass "the theme fades both ways within range, under the open sheet, in the app box with its slider and in the replica's band; frames in $shots"
    ;;
fondus_du_theme_en_direct)
    panel_shown
    # Three switches each way as they come, in the replica's band: the glow under the panel,
    # where the photographs leave it (from row 256 to the foot of the box it is drawn in).
    fade_area="0 0 460 340" fade_pixels="24:0,256,460,54"
    choose_theme clair
    theme_live_checked theme-en-direct "choose_theme sombre" "choose_theme clair" "choose_theme sombre" \
        "choose_theme clair" "choose_theme sombre" "choose_theme clair" ||
        fail "frames out of range as the theme switched; frames in $shots/theme-en-direct"
    pass "six switches of the theme as they come keep the glow under the panel within range; frames in $shots/theme-en-direct"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
