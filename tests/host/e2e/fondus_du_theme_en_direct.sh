#!/usr/bin/env bash
# Switches of the theme in the real host as they come, nothing held, with the real stand-in
# engine: the replica's band frame by frame.
#
#   fondus_du_theme_en_direct.sh <test host> <stand-in engine> <taskkill> <control> <capture>
#                                <shots>
set -euo pipefail
test_host=$1 fixture=$2 taskkill=$3 control=$4 capture=$5 shots=$6
source "$(dirname "$0")/fondus_commun.sh"

panel_shown
# Three switches each way as they come, in the replica's band: the glow under the panel,
# where the photographs leave it (from row 256 to the foot of the box it is drawn in).
fade_area="0 0 460 340" fade_pixels="24:0,256,460,54"
choose_theme clair
theme_live_checked theme-en-direct "choose_theme sombre" "choose_theme clair" "choose_theme sombre" \
    "choose_theme clair" "choose_theme sombre" "choose_theme clair" ||
    fail "frames out of range as the theme switched; frames in $shots/theme-en-direct"
pass "six switches of the theme as they come keep the glow under the panel within range; frames in $shots/theme-en-direct"
