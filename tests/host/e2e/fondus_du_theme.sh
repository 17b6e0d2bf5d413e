#!/usr/bin/env bash
# The theme's fades in the real host, held and stepped frame by frame, with the real stand-in
# engine, both ways, one part a run:
#   volet   under the open settings sheet, over the whole window;
#   vue     in the app box below the replica's band, with every pixel of its slider;
#   bande   in the replica's band.
#
# Arguments as lib/cas.sh says, the real stand-in engine as the engine; the case is
# fondus_du_theme.<part>.
source "$(dirname "$0")/lib/cas.sh"
source "$root/tests/host/e2e/lib/fondus.sh"
part=${case_name#fondus_du_theme.}
case $part in
volet | vue | bande) ;;
*) fail "no part $part of the theme's fades: volet, vue or bande" ;;
esac

panel_shown
failed=()
both_ways() {
    theme_steps_checked "$1-clair-vers-sombre" choose_theme sombre || failed+=("$1-clair-vers-sombre")
    theme_steps_checked "$1-sombre-vers-clair" choose_theme clair || failed+=("$1-sombre-vers-clair")
}
sheet_open() { page_answers "$1" volet_ouvert.mjs; }
case $part in
volet)
    # The whole window, where the sheet lies over the panel, the headline, the frequencies and
    # the lighting bar: a sheet that let them through would show them.
    fade_area="0 0 460 640" fade_limit=6 fade_points=$root/tests/fixtures/points_fenetre.txt
    page_script cliquer.mjs "$(json_text '.ctrl-fenetre button[aria-label="Réglages"]')" >/dev/null
    wait_for 50 sheet_open "$(json_text Réglages)" || fail "the settings sheet did not open"
    choose_theme clair
    both_ways volet
    ;;
vue)
    # The app box below the replica's band, whose own layers fade apart from it; and every
    # pixel of the backlight slider, whose thumb and track are drawn apart from the page's
    # transitions, within the panel's fades' allowance.
    fade_area="0 0 460 640" fade_limit=6 fade_points=$work/points_vue.txt
    awk '/^[0-9]/ && $2 >= 340' "$root/tests/fixtures/points_fenetre.txt" >"$fade_points"
    slider=$(page_script rectangle.mjs "$(json_text '#curseur-rapide')")
    [[ $slider =~ ^ok\ \"([0-9]+,[0-9]+,[0-9]+,[0-9]+)\"$ ]] || fail "the slider is not in the window: $slider"
    fade_pixels="24:${BASH_REMATCH[1]}"
    choose_theme clair
    both_ways vue
    ;;
bande)
    # The replica's band, whose sky and photographs cross-fade by their own layers: the panel's
    # points, and every pixel of the band under the title bar (the main view's, 44 px high),
    # within the panel's fades' allowance.
    fade_area="0 0 460 340" fade_limit=24 fade_pixels="24:44"
    fade_points=$root/tests/fixtures/points_panneau.txt
    choose_theme clair
    both_ways bande
    ;;
esac
[ ${#failed[@]} = 0 ] || fail "frames out of range or no fade in: ${failed[*]}; frames in $shots"
pass "the theme fades both ways within range ($part); frames in $shots"
