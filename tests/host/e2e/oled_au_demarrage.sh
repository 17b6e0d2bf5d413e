#!/usr/bin/env bash
# The first frames at start in the real host with the real stand-in engine: the OLED never shows
# out of its place on the photographed screen while the page comes up. Arguments as lib/cas.sh
# says, with the real engine and a folder for the frames.
source "$(dirname "$0")/lib/cas.sh"
[ "$case_name" = oled_au_demarrage ] || fail "unknown case $case_name"

[ -n "$shots" ] || fail "no folder given for the frames"
dir=$shots/oled-au-demarrage
rm -rf "$dir" && mkdir -p "$dir"
install_host "$test_host"
start_host_with_engine
wait_for 200 main_window_visible || fail "the window never showed"
# Unmapped, the OLED canvas lies flat at the photo box's top left corner, which is the
# window's: that corner is captured from the window's first frames until a second after the
# photos and the mapped OLED are there (a busy machine may take seconds to draw the page).
command -v node >/dev/null || fail "node is missing: run scripts/install-deps.sh"
"$capture" "$(main_window_id)" "$dir/coin" 400 50 0 0 140 80 >/dev/null &
capturing=$!
wait_for 200 panel_drawn || fail "the photos and the mapped OLED never showed"
sleep 1
kill "$capturing" 2>/dev/null || true
wait "$capturing" 2>/dev/null || true
# Stopped at any moment, the capture may have left its last frame half written.
rm -f "$(ls "$dir"/coin-*.ppm | tail -n1)"
# The OLED's pale blue pixels in each frame: the photographed screen lies far from this
# corner. The frames stay as they were captured (PPM), to be looked at.
stray=$(node "$root/tests/host/e2e/pixels_oled.mjs" "$dir"/coin-*.ppm) || fail "the frames could not be read: $stray"
frames=$(ls "$dir"/coin-*.ppm | wc -l)
[ -z "$stray" ] || fail "OLED pixels outside the photographed screen in $(echo $stray); frames in $dir"
pass "none of $frames frames, up to a second after the panel showed, has the OLED out of place; frames in $dir"
