#!/usr/bin/env bash
# The pixels of a 2048 x 2048 picture, the largest the host keeps, read by the real host's page,
# each figure beside a baseline measured in the same run:
#   - one read of its RGBA pixels (desk:image|rgba), beside the decode of the same picture
#     (desk:image|from_path of its PNG file);
#   - the host's resident growth while four reads run at once, beside the 64 MiB they return;
#   - the longest answer of desk:window|is_visible, called again and again while those four
#     reads run, beside the longest of as many calls made while nothing else runs; and the
#     longest answer of the host's main thread alone meanwhile (the control socket's own
#     question, which no page answers), so that the page's share of a wait shows;
#   - the other way, from the page: the longest answer of the host's main thread while the page
#     hands it 16 MiB of RGBA bytes (desk:image|new of a 2048 x 2048 picture, three times in
#     turn), beside its longest answer over as many questions while nothing else runs.
# Every run starts a host of its own on a private X server; every run is printed.
#
#   run_pixels_bench.sh <host test build> <fixture engine> <taskkill> <control> [runs]
source "$(dirname "$0")/banc_hote.sh"
command -v convert >/dev/null || fail "ImageMagick's convert is missing"

picture=$work/picture.png
convert -size 2048x2048 gradient:red-blue "$picture"
install_host "$test_host"

kib() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$host_pid/status"; }

# The page's side of one run: the picture decoded, then read once, then four reads at once while
# is_visible is called without pause; the same calls alone first. Prints one JSON line.
measure() {
    page "$(tr '\n' ' ' <<EOF
const invoke = window.__DESK__.invoke;
const now = () => performance.now();
const visible = async (until) => {
  let longest = 0, calls = 0;
  while (!until()) {
    const t = now();
    await invoke('desk:window|is_visible', {});
    longest = Math.max(longest, now() - t); calls++;
  }
  return { longest, calls };
};
let t = now();
const rid = await invoke('desk:image|from_path', { path: '$picture' });
const decode = now() - t;
let quiet = 0; const idle = await visible(() => quiet++ >= 40);
t = now();
const pixels = await invoke('desk:image|rgba', { rid });
const read = now() - t;
const ok = pixels.length === 2048 * 2048 * 4 && pixels[3] === 255;
window.__rid = rid;
return [decode, read, ok && pixels instanceof Uint8Array ? 2 : ok ? 1 : 0, idle.longest].join(' ');
EOF
)"
}

four_reads() {
    page "$(tr '\n' ' ' <<'EOF'
const invoke = window.__DESK__.invoke;
const now = () => performance.now();
let done = false, longest = 0, calls = 0;
const t = now();
const reads = Promise.all([1, 2, 3, 4].map(() => invoke('desk:image|rgba', { rid: window.__rid })));
reads.then(() => { done = true; }, () => { done = true; });
while (!done) {
  const s = now();
  await invoke('desk:window|is_visible', {});
  longest = Math.max(longest, now() - s); calls++;
}
const all = await reads;
return [now() - t, longest, calls, all.every((p) => p.length === 2048 * 2048 * 4) ? 1 : 0].join(' ');
EOF
)"
}

# The longest answer, in ms, of the host's main thread alone (the control socket's question, which
# no page answers): asked again and again while process $1 runs, or $2 times when $1 is empty.
longest_main_answer() {
    local longest=0 asked=0 start took
    while if [ -n "$1" ]; then kill -0 "$1" 2>/dev/null; else [ "$asked" -lt "$2" ]; fi; do
        start=$(date +%s%N)
        page "#first-paint" >/dev/null
        took=$((($(date +%s%N) - start) / 1000000))
        [ "$took" -gt "$longest" ] && longest=$took
        asked=$((asked + 1))
    done
    echo "$longest $asked"
}

# Three pictures of 16 MiB of RGBA bytes made in turn from the page's Uint8Array, made ready
# beforehand so that only the calls run while the main thread is asked.
rgba_ready() {
    page "$(tr '\n' ' ' <<'EOF'
const size = 2048 * 2048 * 4;
window.__rgba = new Uint8Array(size);
for (let i = 0; i < size; i++) window.__rgba[i] = (i * 7 + (i >> 13)) & 255;
return window.__rgba.length;
EOF
)"
}
three_new() {
    page "$(tr '\n' ' ' <<'EOF'
const invoke = window.__DESK__.invoke;
const t = performance.now();
for (let i = 0; i < 3; i++) {
  const rid = await invoke('desk:image|new', { rgba: window.__rgba, width: 2048, height: 2048 });
  await invoke('desk:resources|close', { rid });
}
return Math.round(performance.now() - t);
EOF
)"
}

echo "picture: $(identify -format '%w x %h, %b' "$picture"), host: $test_host"
for run in $(seq "$runs"); do
    start_host
    started
    first=$(measure) || fail "run $run: $first"
    ready=$(rgba_ready) || fail "run $run: $ready"
    three_new >"$work/new.txt" &
    made=$!
    read -r busy asked < <(longest_main_answer "$made")
    wait "$made" || fail "run $run: $(cat "$work/new.txt")"
    read -r idle _ < <(longest_main_answer "" "$asked")
    echo "run $run: from the page, three 16 MiB image|new in $(cut -d' ' -f2 "$work/new.txt") ms; host main thread meanwhile $busy ms at longest over $asked questions, $idle ms alone"
    rss=$(kib VmRSS)
    echo 5 >"/proc/$host_pid/clear_refs" # the peak starts again from here
    four_reads >"$work/four.txt" &
    reads=$!
    read -r main_longest _ < <(longest_main_answer "$reads")
    wait "$reads" || fail "run $run: $(cat "$work/four.txt")"
    second=$(cat "$work/four.txt")
    peak=$(kib VmHWM)
    echo "${first#ok } ${second#ok } $rss $peak" | tr -d '"' | awk -v run="$run" -v main="$main_longest" '{
        decode = $1; read = $2; kind = $3; idle = $4; four = $5; longest = $6; calls = $7
        grown = ($10 - $9) / 1024
        printf "run %d: one read %d ms beside a decode of %d ms (%.1f x), %s; four reads at once %d ms, host +%d MiB (%.1f x their 64 MiB); longest is_visible meanwhile %d ms over %d calls, %d ms alone; host main thread %d ms\n", \
            run, read, decode, read / decode, kind == 2 ? "a Uint8Array" : kind == 1 ? "a plain array" : "WRONG PIXELS", \
            four, grown, grown / 64, longest, calls, idle, main
        if (kind == 0 || $8 != 1) exit 1
    }' || fail "run $run: the pixels read were wrong"
    kill -TERM "$host_pid"
    wait_host_end
done
