#!/usr/bin/env bash
# The theme's fades in the real host, held and stepped frame by frame, with the real stand-in
# engine: both ways under the open settings sheet, in the app box with its slider, and in the
# replica's band.
#
#   fondus_du_theme.sh <test host> <stand-in engine> <taskkill> <control> <capture> <shots>
set -euo pipefail
test_host=$1 fixture=$2 taskkill=$3 control=$4 capture=$5 shots=$6
source "$(dirname "$0")/fondus_commun.sh"

panel_shown
# The whole window, where the sheet lies over the panel, the headline, the frequencies and
# the lighting bar: a sheet that let them through would show them. Closed, the app box
# below the replica's band, whose own layers fade apart from it.
fade_area="0 0 460 640" fade_limit=6
fade_points=$root/tests/fixtures/points_fenetre.txt
awk '/^[0-9]/ && $2 >= 340' "$fade_points" >"$work/points_vue.txt"
sheet_open() { page_answers "$1" volet_ouvert.mjs; }
page_script cliquer.mjs "$(json_text '.ctrl-fenetre button[aria-label="Réglages"]')" >/dev/null
wait_for 50 sheet_open "$(json_text Réglages)" || fail "the settings sheet did not open"
choose_theme clair
failed=()
theme_steps_checked volet-clair-vers-sombre choose_theme sombre || failed+=(volet-clair-vers-sombre)
theme_steps_checked volet-sombre-vers-clair choose_theme clair || failed+=(volet-sombre-vers-clair)
page_script cliquer.mjs "$(json_text 'section.volet.ouvert .btn-retour')" >/dev/null
wait_for 50 sheet_open null || fail "the settings sheet did not close"
fade_points=$work/points_vue.txt
# And every pixel of the backlight slider, whose thumb and track are drawn apart from the
# page's transitions, within the panel's fades' allowance.
slider=$(page_script rectangle.mjs "$(json_text '#curseur-rapide')")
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
