#!/usr/bin/env bash
# Switches of the theme in the real host as they come, nothing held, with the real stand-in
# engine: the whole window captured every 16 ms from just before each switch until the page is
# at rest again, and each frame checked against the pictures at rest before and after it
# (bascule_en_direct.mjs). The replica's band and the app box below it must go through the
# switch together, never more than half of it apart, and no pixel of the band or of the
# backlight slider may stray out of the range between the two ends beyond the panel's fades'
# allowance: a layer of the band left undrawn for a frame does. At least half the switches must
# be caught on their way, or the check saw too little: a switch may show none of its way when
# the page's thread is held as long as the fade lasts, the band and the app box alike, as the
# first after start is in WebKitGTK on a busy machine.
#
# Arguments as lib/cas.sh says, the real stand-in engine as the engine, then the number of
# switches, 6 by default, alternately to night and to day. The frames of a switch that fails are
# kept in <shots>/theme-en-direct as PNGs; the others go.
source "$(dirname "$0")/lib/cas.sh"
source "$root/tests/host/e2e/lib/fondus.sh"
switches=${9:-6}
[[ $switches =~ ^[1-9][0-9]*$ ]] || fail "not a number of switches: $switches"

panel_shown
choose_theme clair
dir=$shots/theme-en-direct frames=$work/frames
rm -rf "$dir" && mkdir -p "$dir" "$frames"
page_at_rest
window=$(main_window_id) || fail "no window to capture"
slider=$(page_script rectangle.mjs "$(json_text '#curseur-rapide')")
[[ $slider =~ ^ok\ \"([0-9]+,[0-9]+,[0-9]+,[0-9]+)\"$ ]] || fail "the slider is not in the window: $slider"
slider=${BASH_REMATCH[1]}
"$capture" "$window" "$frames/repos-0" 1 0 0 0 460 640 >/dev/null
failed=()
for k in $(seq "$switches"); do
    theme=clair
    [ $((k % 2)) = 0 ] || theme=sombre
    # Up to 5 s of frames, every 16 ms; the switch once the first is taken.
    "$capture" "$window" "$frames/$k-image" 312 16 0 0 460 640 >"$frames/$k-temps.txt" &
    capturing=$!
    wait_for 50 test -s "$frames/$k-temps.txt" || fail "switch $k: the capture did not start"
    choose_theme "$theme"
    # The frames until the theme's own transition has ended and the page has drawn two frames
    # since, then the picture at rest.
    wait_for 300 page_answers false theme_en_cours.mjs || fail "switch $k: the theme's transition never ended"
    kill "$capturing" 2>/dev/null || true
    wait "$capturing" 2>/dev/null || true
    page_at_rest
    # Stopped at any moment, the capture may have left its last frame half written: only the
    # frames it reported are read.
    taken=$(wc -l <"$frames/$k-temps.txt")
    "$capture" "$window" "$frames/repos-$k" 1 0 0 0 460 640 >/dev/null
    mapfile -t images < <(ls "$frames/$k-image"-*.ppm | head -n "$taken")
    if verdict=$(node "$root/tests/host/e2e/bascule_en_direct.mjs" 24 "$slider" "$frames/repos-$((k - 1))-001.ppm" \
        "$frames/repos-$k-001.ppm" "$frames/$k-temps.txt" "${images[@]}"); then
        rm -f "$frames/$k-image"-*.ppm
    else
        failed+=("$k")
        mv "$frames/$k-image"-*.ppm "$dir/"
        cp "$frames/repos-$((k - 1))-001.ppm" "$dir/$k-avant.ppm"
        cp "$frames/repos-$k-001.ppm" "$dir/$k-apres.ppm"
    fi
    head -n1 <<<"$verdict" | sed "s/^/switch $k (to $theme): /"
    tail -n1 <<<"$verdict" >>"$work/bilans.json"
    rm -f "$frames/repos-$((k - 1))-001.ppm"
done
jq -rs '"\(length) switches, \(map(.images) | add) frames at most \(map(.ecartMs) | max) ms apart " +
    "(\(map(.ecartsLongs) | add) over 20 ms), " +
    "\(map(select(.aMiChemin > 0)) | length) caught on their way; band and app box at most " +
    "\(map(.separe) | max) of a switch apart, \(map(.aparte) | add) frames over half; \(map(.avecHors) | add) " +
    "frames with a pixel out of range, \(map(.sansCouche) | add) of them by 60 levels or more (largest " +
    "excursion \(map(.pire.ecart) | max) levels)"' "$work/bilans.json"
[ ${#failed[@]} = 0 ] || { (cd "$dir" && as_png ./*.ppm); fail "switches ${failed[*]} went apart or lost a layer; frames in $dir"; }
caught=$(jq -s 'map(select(.aMiChemin > 0)) | length' "$work/bilans.json")
[ $((2 * caught)) -ge "$switches" ] || fail "only $caught of $switches switches were caught on their way"
pass "$switches switches of the theme as they come keep the band and the app box together and every layer drawn"
