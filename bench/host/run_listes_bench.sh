#!/usr/bin/env bash
# How long an engine frame holds the real host's page, for lists and texts past the page's
# bounds, beside a frame of one panel and one of 256 panels (the most the page shows) measured in
# the same run: the longest time the page's thread let no other task run, from the engine's
# sending to the page showing the frame, for 100,000 panels and for 8 panels whose names are a
# million characters.
# A scripted engine on the page's port sends the frames (bench/ui/listes.mjs); every run starts
# a host of its own on a private X server, and every run is printed.
#
#   run_listes_bench.sh <host test build> <fixture engine> <taskkill> <control> [runs]
source "$(dirname "$0")/banc_hote.sh"
node=$(command -v node) || fail "node is missing"
! (exec 3<>/dev/tcp/127.0.0.1/8766) 2>/dev/null || fail "something already listens on 127.0.0.1:8766, the page's engine port"

"$node" "$root/bench/ui/listes.mjs" "$work/listes.json"
# Its standard input is this shell's pipe: each line plays a scene, and it ends with this run.
exec {engine_input}> >(exec "$node" "$root/tests/ui-e2e/moteur-scripte.mjs" "$work/listes.json" etat \
    >"$work/scripted.out" 2>&1)
real_engines+=($!)
wait_for 100 grep -qx pret "$work/scripted.out" || fail "the scripted engine did not start: $(cat "$work/scripted.out")"
install_host "$test_host"

# The page's thread timed from now: a task posted again as soon as it runs, the longest gap
# between two of its turns kept in window.__ecart. A frame's reading, its rendering and its
# painting all hold that task back.
watch_thread() {
    page "$(tr '\n' ' ' <<'EOF2'
const e = (window.__ecart = { max: 0, fin: false });
const canal = new MessageChannel();
let last = performance.now();
canal.port1.onmessage = () => {
  const now = performance.now();
  e.max = Math.max(e.max, now - last);
  last = now;
  if (!e.fin) canal.port2.postMessage(0);
};
canal.port2.postMessage(0);
return 0;
EOF2
)" >/dev/null
}

# Plays scene $1 and waits until the page shows $2 tabs and the port $3 in its details, then two
# frames more; prints the longest gap of the thread meanwhile, in ms. Within 300 s.
held() {
    watch_thread
    echo "$1" >&"$engine_input"
    local answer
    answer=$(page "$(tr '\n' ' ' <<EOF2
const frame = () => new Promise((r) => requestAnimationFrame(r));
const shown = () => document.querySelectorAll('.onglet').length === $2 &&
  document.querySelectorAll('#details .ligne-val')[1]?.textContent === '$3';
const end = performance.now() + 300000;
while (!shown()) { if (performance.now() > end) return 'never: ' + document.querySelectorAll('.onglet').length + ' tabs'; await frame(); }
await frame(); await frame();
window.__ecart.fin = true;
return Math.round(window.__ecart.max);
EOF2
)") || fail "scene $1: $answer"
    [[ $answer =~ ^ok\ [0-9]+$ ]] || fail "scene $1: the page did not show $2 tabs and the port $3: $answer"
    echo "${answer#ok }"
}

echo "host: $test_host"
for run in $(seq "$runs"); do
    echo etat >&"$engine_input"
    start_host
    started
    wait_for 300 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" \
        "return document.querySelector('.btn-depliant') !== null" || fail "the panel never showed"
    page "document.querySelector('.btn-depliant').click(); return 0" >/dev/null
    base=$(held UN_AUTRE 0 COMB)
    bound=$(held BORNE 256 COM0)
    held UN 0 COMA >/dev/null
    many=$(held CENT_MILLE 256 COM0)
    held UN_AUTRE 0 COMB >/dev/null
    names=$(held MEGA 8 COM0)
    awk -v run="$run" -v base="$base" -v bound="$bound" -v many="$many" -v names="$names" 'BEGIN {
        b = base > 0 ? base : 1
        printf "run %d: 1 panel %d ms; 256 panels %d ms; 100,000 panels %d ms (%.1f x); 8 names of 1 M characters %d ms (%.1f x)\n", \
            run, base, bound, many, many / b, names, names / b
    }'
    kill -TERM "$host_pid"
    wait_host_end
done
