# Sourced by the host's fade cases after lib/cas.sh, the real stand-in engine given as their
# engine and a folder for their frames: the fades' frames captured and checked. The engine serves
# the page's own port, 8766, so a case must never run beside anything else that uses that port.

# Captures a rectangle of the window into $1-NNN.ppm every 50 ms, $2 frames; prints one line
# per frame: its number, its time in ms, and the colours at the fixed points. The rectangle,
# its points and the excursion allowed are the panel's band unless a case sets them. The window
# is looked up each time unless $fade_window names it.
fade_area="0 0 460 340" fade_points=$root/tests/fixtures/points_panneau.txt fade_limit=24
fade_window=""
capture_frames() {
    local window=$fade_window
    [ -n "$window" ] || window=$(main_window_id) || fail "no window to capture"
    # shellcheck disable=SC2086 # the rectangle is four numbers
    "$capture" "$window" "$1" "$2" 50 $fade_area "$fade_points" || fail "the capture failed"
}

# One fade of the panel, triggered by the command given: a frame before, with the page at rest,
# then a frame every 50 ms for 2 s, and a last one once the page is at rest again. Every
# frame's points must stay within the range between the first frame and the last, give or take
# $fade_limit levels, and the two ends must differ by 40 levels somewhere: a fade that never
# came shows no change. Prints the largest excursion. The frames are kept in $shots/<name> as
# PNGs, to be looked at.
fade_checked() {
    local name=$1 dir=$shots/$1
    shift
    rm -rf "$dir" && mkdir -p "$dir"
    page_at_rest # the theme's and the last fade's transitions have ended
    capture_frames "$dir/debut" 1 >"$dir/debut.txt"
    "$@"
    capture_frames "$dir/image" 40 >"$dir/images.txt"
    page_at_rest # a busy machine may still be fading
    capture_frames "$dir/fin" 1 >"$dir/fin.txt"
    (cd "$dir" && as_png ./*.ppm)
    awk -v name="$name" -v limit="$fade_limit" '
        FILENAME ~ /debut/ { for (c = 3; c <= NF; c++) lo[c] = $c; next }
        FILENAME ~ /fin/ {
            for (c = 3; c <= NF; c++) {
                hi[c] = $c; if (lo[c] > $c) { hi[c] = lo[c]; lo[c] = $c }
                if (hi[c] - lo[c] > change) change = hi[c] - lo[c]
            }
            next
        }
        {
            if (frames++ && $2 - t > spacing) spacing = $2 - t
            t = $2
            for (c = 3; c <= NF; c++) {
                v = $c; out = v < lo[c] ? lo[c] - v : v > hi[c] ? v - hi[c] : 0
                if (out > worst) { worst = out; where = sprintf("frame %s at %d ms, point %d", $1, $2, int((c - 3) / 3) + 1) }
            }
        }
        END {
            printf "%s: %d frames, at most %d ms apart, largest excursion %d levels%s, largest change %d\n", name, \
                frames, spacing, worst, worst ? " (" where ")" : "", change
            exit worst > limit || change < 40
        }' "$dir/debut.txt" "$dir/fin.txt" "$dir/images.txt"
}

# The theme switched by the command given, its transitions held as soon as the root's theme
# changes and stepped every 50 ms from their start to past their end, each step captured
# once the window's picture has caught up with it; a frame before and one once they have run
# out. Every step's points must stay within the range between the frames before and after,
# give or take $fade_limit levels, and wherever a point changes by 40 levels or more some step
# must show it between 15 % and 85 % of the way: a jump shows none. With $fade_pixels set, so
# must every pixel of each of its areas, at every step: "<limit>:<area>" words, the area as
# ecarts_fondu.mjs takes it, in the rectangle's pixels. Frames in $shots/<name>.
fade_pixels=""
transitions_held() { ! page_answers null transitions_tenues.mjs '{"faire":"compter"}'; }
theme_steps_checked() {
    local name=$1 dir=$shots/$1 t line previous pixels_ok=0
    shift
    rm -rf "$dir" && mkdir -p "$dir"
    page_at_rest
    capture_frames "$dir/debut" 1 >"$dir/debut.txt"
    page_script transitions_tenues.mjs '{"faire":"tenir"}' >/dev/null
    "$@"
    wait_for 50 transitions_held || fail "$name: the theme did not change"
    page_answers 0 transitions_tenues.mjs '{"faire":"compter"}' && fail "$name: no transitions to hold"
    : >"$dir/images.txt"
    # Up to 20 captures a step, 25 steps: the window is looked up once.
    fade_window=$(main_window_id) || fail "no window to capture"
    for t in $(seq 0 50 1200); do
        page_script transitions_tenues.mjs "{\"faire\": \"placer\", \"ms\": $t}" >/dev/null
        previous=""
        for _ in $(seq 20); do
            line=$(capture_frames "$dir/image-$(printf %04d "$t")ms" 1 | cut -d' ' -f3-)
            [ "$line" = "$previous" ] && break
            previous=$line
            sleep 0.05
        done
        echo "$t $t $line" >>"$dir/images.txt"
    done
    fade_window=""
    page_script transitions_tenues.mjs '{"faire":"finir"}' >/dev/null
    page_at_rest
    capture_frames "$dir/fin" 1 >"$dir/fin.txt"
    pixels_checked "$name" "$dir/debut-001.ppm" "$dir/fin-001.ppm" "$dir"/image-*.ppm || pixels_ok=$?
    (cd "$dir" && as_png ./*.ppm)
    awk -v name="$name" -v limit="$fade_limit" '
        FILENAME ~ /debut/ { for (c = 3; c <= NF; c++) lo[c] = $c; next }
        FILENAME ~ /fin/ { for (c = 3; c <= NF; c++) { hi[c] = $c; if (lo[c] > $c) { hi[c] = lo[c]; lo[c] = $c } }; next }
        {
            steps++
            for (c = 3; c <= NF; c++) {
                v = $c; out = v < lo[c] ? lo[c] - v : v > hi[c] ? v - hi[c] : 0
                if (out > worst) { worst = out; where = sprintf("at %d ms, point %d", $1, int((c - 3) / 3) + 1) }
                span = hi[c] - lo[c]
                if (span >= 40 && v - lo[c] >= 0.15 * span && hi[c] - v >= 0.15 * span) between[c]++
            }
        }
        END {
            for (c in lo) if (hi[c] - lo[c] >= 40) { changing++; if (!between[c]) { jumps++; jump = int((c - 3) / 3) + 1 } }
            printf "%s: %d steps, largest excursion %d levels%s, %d of %d changing channels seen midway%s\n", name, \
                steps, worst, worst ? " (" where ")" : "", changing - jumps, changing, jumps ? " (not point " jump ")" : ""
            exit worst > limit || jumps || !changing
        }' "$dir/debut.txt" "$dir/fin.txt" "$dir/images.txt" && [ "$pixels_ok" = 0 ]
}

# Every pixel of each area of $fade_pixels in the frames given after the two ends, within the
# area's limit of the range between them; $1 names the fade.
pixels_checked() {
    local name=$1 area ok=0
    shift
    for area in $fade_pixels; do
        echo -n "$name, every pixel of $area: "
        node "$root/tests/host/e2e/ecarts_fondu.mjs" "${area%%:*}" "${area#*:}" "$@" || ok=1
    done
    return $ok
}
