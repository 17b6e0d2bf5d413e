#!/usr/bin/env bash
# The bytes of calls the host refuses, in the real host, each figure beside the host's resident
# size at the start of the same run:
#   - four rounds, one after the other, of 16 calls at once that each hand over 60 MB of bytes
#     and are refused after they have been handed over (their arguments are nested too deeply):
#     the host's peak above its start over the four rounds, beside the 960 MB a round hands
#     over; and the host 40 s after the last round, the page idle;
#   - one desk:image|new of 16 MiB of RGBA bytes, on a host of its own: the host's peak above
#     its start meanwhile, beside the 16 MiB;
#   - four uploads of 60 MB that a page leaves, three whole and one cut in the middle, as it
#     reloads, on a host of its own: the host above its start with them, and 5 s after the
#     reload began, beside the 229 MiB they hold.
# Every run starts its hosts on a private X server; every run is printed.
#
#   run_uploads_bench.sh <host test build> <fixture engine> <taskkill> <control> [runs]
source "$(dirname "$0")/banc_hote.sh"
install_host "$test_host"

mib() { awk -v field="$1:" '$1 == field { printf "%d", $2 / 1024 }' "/proc/$host_pid/status"; }

# Four rounds of 16 refused calls of 60 MB at once; prints how each call was answered, tallied.
rounds() {
    page "$(tr '\n' ' ' <<'EOF'
const invoke = window.__DESK__.invoke;
const bytes = new Uint8Array(60e6).fill(7);
let deep = 1;
for (let i = 0; i < 40; i++) deep = [deep];
const tally = {};
for (let round = 0; round < 4; round++) {
  const calls = Array.from({ length: 16 }, () => invoke('desk:event|emit', { event: 'e', payload: { bytes, deep } }));
  for (const outcome of await Promise.allSettled(calls)) {
    const what = outcome.status === 'fulfilled' ? 'resolved' : String(outcome.reason);
    tally[what] = (tally[what] || 0) + 1;
  }
}
return tally;
EOF
)"
}

one_image() {
    page "$(tr '\n' ' ' <<'EOF'
const invoke = window.__DESK__.invoke, size = 2048 * 2048 * 4;
const rgba = new Uint8Array(size);
for (let i = 0; i < size; i++) rgba[i] = (i * 7 + (i >> 13)) & 255;
window.__rgba = rgba;
return size;
EOF
)" >/dev/null
    echo 5 >"/proc/$host_pid/clear_refs"
    page "const rid = await window.__DESK__.invoke('desk:image|new', { rgba: window.__rgba, width: 2048, height: 2048 }); return typeof rid;"
}

# Prints the host's size before the four uploads, with them, and 5 s after the reload began.
left_by_a_reload() {
    local start key sent held
    start=$(mib VmRSS)
    key=$(page "#call-key") || fail "no call key: $key"
    sent=$(page_script --bridge-world envois_laisses.mjs "{\"key\": ${key#ok }, \"piece\": $((2 << 20))}")
    [ "$sent" = 'ok {"200":102}' ] || fail "the uploads' pieces: $sent"
    held=$(mib VmRSS)
    page "setTimeout(() => location.reload(), 0); return true" >/dev/null
    sleep 5
    echo "$start $held $(mib VmRSS)"
}

for run in $(seq "$runs"); do
    start_host
    started
    start=$(mib VmRSS)
    echo 5 >"/proc/$host_pid/clear_refs" # the peak starts again from here
    tally=$(rounds) || fail "run $run: $tally"
    peak=$(mib VmHWM) after=$(mib VmRSS)
    sleep 40
    idle=$(mib VmRSS)
    kill -TERM "$host_pid"
    wait_host_end

    start_host
    started
    image_start=$(mib VmRSS)
    made=$(one_image) || fail "run $run: $made"
    [ "$made" = 'ok "number"' ] || fail "run $run: the picture was not made: $made"
    image_peak=$(mib VmHWM)
    kill -TERM "$host_pid"
    wait_host_end

    start_host
    started
    left=$(left_by_a_reload) || fail "run $run: $left"
    read -r left_start left_held left_after <<<"$left"
    kill -TERM "$host_pid"
    wait_host_end

    echo "run $run: host at start $start MiB; four rounds of 16 refused 60 MB calls: peak +$((peak - start)) MiB (a round hands over 915 MiB), +$((after - start)) MiB at the end, +$((idle - start)) MiB 40 s after the last; answers ${tally#ok }"
    echo "run $run: one 16 MiB image|new: host at start $image_start MiB, peak +$((image_peak - image_start)) MiB"
    echo "run $run: four 60 MB uploads left by a reloading page (229 MiB): host at start $left_start MiB, +$((left_held - left_start)) MiB with them, +$((left_after - left_start)) MiB 5 s after the reload"
done
