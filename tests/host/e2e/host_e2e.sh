#!/usr/bin/env bash
# End-to-end runs of the real host under a private X server with an XEmbed notification area,
# with a fixture engine beside it that records its start and the "shutdown" line it receives.
#
#   host_e2e.sh <case> <test host> <host without icon> <fixture engine> <taskkill> <control>
#               <capture> [<shots>]
#
# <test host> is the host's test build: its page can be driven through a control socket
# (test_control); <capture> reads the window's pixels (capture_fenetre). Each case prints what
# it checked and exits non-zero on the first failure.
# The cases "etats_a_l_ecran" and "oled_au_demarrage" take the real stand-in engine in place of
# the fixture, and the folder for their pictures as <shots>; their engine serves the page's own
# port, 8766, so they must never run beside anything else that uses that port. The case
# "textes_longs" keeps the fixture and adds a scripted engine on that port, with <shots> as well.
set -euo pipefail
case_name=$1 test_host=$2 host_without_icon=$3 fixture=$4 taskkill=$5 control=$6 capture=$7
shots=${8:-}
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/headless-display.sh"
source "$root/tests/e2e_commun.sh"
source "$root/tests/host/e2e/hote_commun.sh"
[ -x "$capture" ] || fail "no capture tool given"

# A script for page(), which sends one line: the lines of standard input joined by blanks.
one_line() { tr '\n' ' '; }

# The start of a page script: the largest picture the host keeps, 2048 x 2048, as its RGBA bytes
# (pattern, of size bytes), and the page's way to call the host (invoke).
largest_picture=$(one_line <<'EOF'
const invoke = window.__DESK__.invoke, side = 2048, size = side * side * 4;
const pattern = new Uint8Array(size);
for (let i = 0; i < size; i++) pattern[i] = (i * 7 + (i >> 13)) & 255;
EOF
)

# The replica's band ends at row 340. Across its foot, from row 339 to row 340, the colour may
# change no more than the page's own gradient does from one row to the next just above and
# below (a level's rounding aside); a seam is a larger jump. Checked in the margins and in the
# middle of the view, where no text reaches the foot: five rows from 337 in each column.
band_foot_columns="6 200 400 452"
for x in $band_foot_columns; do for y in 337 338 339 340 341; do echo "$x $y"; done; done >"$work/pied.txt"

# $1: the picture's name; $2: its line of colours at those points.
band_foot_seamless() {
    awk -v shot="$1" -v columns="$band_foot_columns" '
        function step(i, j,   d, e, f) {
            d = r[i] - r[j]; e = g[i] - g[j]; f = b[i] - b[j]
            d = d < 0 ? -d : d; e = e < 0 ? -e : e; f = f < 0 ? -f : f
            return d > e ? (d > f ? d : f) : (e > f ? e : f)
        }
        {
            n = split(columns, x, " ")
            if (NF != 2 + n * 15) { print shot ": could not read the band'"'"'s foot"; exit 1 }
            for (c = 1; c <= n; c++) {
                for (i = 1; i <= 5; i++) {
                    f = 3 + ((c - 1) * 5 + i - 1) * 3
                    r[i] = $f; g[i] = $(f + 1); b[i] = $(f + 2)
                }
                own = step(1, 2); if (step(2, 3) > own) own = step(2, 3); if (step(4, 5) > own) own = step(4, 5)
                jump = step(3, 4)
                printf "%s x %d: rows 339/340 (%d,%d,%d) (%d,%d,%d), jump %d, gradient step %d\n", \
                    shot, x[c], r[3], g[3], b[3], r[4], g[4], b[4], jump, own
                if (jump > own + 1) seam = 1
            }
            exit seam
        }' <<<"$2"
}

# The engine's long texts (case textes_longs): a scripted engine on the page's port says what
# textes-longs.json holds, while the host manages the fixture engine as usual.
ui_e2e=$root/tests/ui-e2e
start_scripted_engine() {
    local node
    node=$(command -v node) || { echo "skipped: node is missing"; exit 77; }
    engine_port_free || fail "something already listens on 127.0.0.1:8766, the page's engine port"
    # Its standard input is this shell's pipe: it ends with this run however the run ends.
    exec {scripted_input}> >(exec "$node" "$ui_e2e/moteur-scripte.mjs" "$ui_e2e/textes-longs.json" "$1" \
        >"$work/scripted.out" 2>&1)
    real_engines+=($!)
    wait_for 100 grep -qx pret "$work/scripted.out" || fail "the scripted engine did not start: $(cat "$work/scripted.out")"
}

# The layout's faults for the scene on screen (verdict-textes.mjs), none when it holds.
layout_faults() {
    local measure
    measure=$(page "return $(one_line <"$ui_e2e/mise-en-page.js")")
    [[ $measure == "ok "* ]] || { echo "the page could not be measured: $measure"; return 1; }
    node "$ui_e2e/verdict-textes.mjs" "$1" "${measure#ok }"
}

# A person's click in the middle of the page's element $1.
click_element() {
    local window left top centre
    window=$(main_window_id) || fail "no window to click in"
    left=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left X: *//p')
    top=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left Y: *//p')
    centre=$(page "const r = document.querySelector(\"$1\").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]")
    [[ $centre =~ ^ok\ \[([0-9]+),([0-9]+)\]$ ]] || fail "$1 is not in the window: $centre"
    xdotool mousemove $((left + BASH_REMATCH[1])) $((top + BASH_REMATCH[2])) click 1 mousemove 1279 0
}

# The largest difference, channel by channel, between two "r g b" pixels.
pixel_distance() {
    local a b
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    local d i
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        echo "${d#-}"
    done | sort -n | tail -n1
}

# A title bar button, by its name ("Fermer", "Réduire"), clicked while the pointer rests on it, which takes
# the window away; the tray's left click brings it back, with the pointer on the tray. Under
# the pointer the button's background must read $2 as the page computes it, and $3 <window>
# must hold once it is clicked. Shown again, neither the page nor the window's picture may
# keep that hover look. A pixel of the button beside its icon, taken before the pointer came,
# gives its look at rest.
hover_forgotten() {
    local name=$1 hover=$2 gone=$3 window left top centre x y fond rest under answer again
    local button=".ctrl-fenetre button[aria-label='$name']"
    wait_for 50 main_window_visible || fail "the window is not visible"
    window=$(main_window_id)
    xdotool mousemove 1279 0 # away from the window
    page_at_rest 20
    left=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left X: *//p')
    top=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left Y: *//p')
    centre=$(page "const r = document.querySelector(\"$button\").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]")
    [[ $centre =~ ^ok\ \[([0-9]+),([0-9]+)\]$ ]] || fail "the $name button: $centre"
    x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]}
    echo "0 0" >"$work/point.txt"
    button_pixel() {
        "$capture" "$window" "$work/$1" 1 0 $((x - 12)) "$y" 1 1 "$work/point.txt" | cut -d' ' -f3-
    }
    rest=$(button_pixel repos)
    fond="return getComputedStyle(document.querySelector(\"$button\")).backgroundColor"
    xdotool mousemove $((left + x)) $((top + y))
    wait_for 30 bash -c '[ "$("$@" 2>/dev/null)" = "ok \"$0\"" ]' "$hover" "$control" "$DESK_TEST_CONTROL" "$fond" ||
        fail "the $name button did not take its hover look under the pointer: $(page "$fond")"
    page_at_rest 3
    under=$(button_pixel survol)
    [ "$(pixel_distance "$rest" "$under")" -ge 12 ] ||
        fail "the $name button's hover look does not show in the picture: $rest at rest, $under under the pointer"
    pass "under the pointer the $name button reads $hover (pixel $rest at rest, $under under the pointer)"
    xdotool click 1
    wait_for 50 "$gone" "$window" || fail "a click on the page's $name did not take the window away"
    pass "the $name button took the window away"
    click_tray 1
    wait_for 50 main_window_visible || fail "a left click on the tray icon did not show the window"
    page_at_rest 10
    answer=$(page "$fond")
    [ "$answer" != "ok \"$hover\"" ] || fail "shown again, the $name button keeps its hover look: $answer"
    again=$(button_pixel retour)
    # Nearer its look at rest than half way to its hover look: the sky behind may still settle
    # by a few levels on a busy machine.
    [ $((2 * $(pixel_distance "$rest" "$again"))) -lt "$(pixel_distance "$rest" "$under")" ] ||
        fail "shown again, the $name button's picture is $again, not its look at rest $rest (under the pointer $under)"
    pass "shown again from the tray, with the pointer on the tray, the $name button is at rest ($answer; pixel $again)"
}

case $case_name in
sans_argument)
    install_host "$test_host"
    start_host
    started
    wait_for 50 main_window_visible || fail "the window is not visible"
    pass "without arguments the window is visible and the tray icon embedded"
    ;;
minimise_premier | minimise_dernier | minimise_repete)
    install_host "$test_host"
    case $case_name in
    minimise_premier) start_host --minimized --autre ;;
    minimise_dernier) start_host --autre --minimized ;;
    minimise_repete) start_host --minimized --minimized ;;
    esac
    started
    sleep 1
    main_window_hidden || fail "a window is visible"
    pass "with --minimized ($case_name) no window is visible, the tray icon is embedded"
    click_tray 1
    wait_for 50 main_window_visible || fail "a left click did not show the window"
    pass "a left click on the tray icon shows the window"
    ;;
quitter)
    install_host "$test_host"
    start_host --minimized
    started
    click_tray 3
    choose_quitter
    wait_host_end
    [ "$code" = 0 ] || fail "exit code $code after Quitter"
    engine_got_shutdown || fail "the engine did not receive shutdown"
    pass "Quitter from the tray menu ends the host with 0 after the engine's stop"
    ;;
sigterm)
    install_host "$test_host"
    start_host
    started
    kill -TERM "$host_pid"
    wait_host_end
    [ "$code" = 0 ] || fail "exit code $code after SIGTERM"
    engine_got_shutdown || fail "the engine did not receive shutdown"
    pass "SIGTERM ends the host with 0 after the engine's stop"
    ;;
fermer_par_la_page)
    install_host "$test_host"
    start_host
    started
    wait_for 50 main_window_visible || fail "the window is not visible"
    page "window.__marque = 'gardee'; return null" >/dev/null
    answer=$(page "return await window.__DESK__.invoke('desk:window|close', { label: 'main' })")
    [ "$answer" = "ok null" ] || fail "the close call answered: $answer"
    wait_for 50 main_window_hidden || fail "the window is still visible"
    pass "the page's close call hides the window"
    click_tray 1
    wait_for 50 main_window_visible || fail "a left click did not show the window again"
    [ "$(page "return window.__marque")" = 'ok "gardee"' ] || fail "the page was loaded again"
    pass "a left click shows it again with the page as it was"
    # The page's own button: its call names the window, as the host's window service reads it.
    page "document.querySelector('.ctrl-fenetre button.fermer').click(); return null" >/dev/null
    wait_for 50 main_window_hidden || fail "the page's Fermer button did not hide the window"
    pass "the page's Fermer button hides the window"
    ;;
refus_acl)
    install_host "$test_host"
    start_host
    started
    answer=$(page "try { await window.__DESK__.invoke('desk:window|show', { label: 'main' }); return 'resolved'; } catch (e) { return e; }")
    [ "$answer" = 'ok "Command desk:window|show not allowed by ACL"' ] || fail "answer: $answer"
    pass "a call the table does not grant is rejected: $answer"
    answer=$(page "let deep = 1; for (let i = 0; i < 40; i++) deep = [deep]; try { await window.__DESK__.invoke('desk:app|version', { deep }); return 'resolved'; } catch (e) { return e; }")
    [ "$answer" = 'ok "invalid call: arguments nested too deeply"' ] || fail "answer: $answer"
    pass "arguments nested too deeply are refused as such: $answer"
    answer=$(page "return [window.__DESK__.windowLabel, window.__DESK__.webviewLabel]")
    [ "$answer" = 'ok ["main","main"]' ] || fail "labels: $answer"
    pass "the page knows its window's and web view's labels"
    ;;
evenements)
    install_host "$test_host"
    start_host
    started
    answer=$(page "window.__recus = []; await window.__DESK__.listen('essai', (e) => window.__recus.push(e.payload)); await window.__DESK__.emit('essai', { n: 42 }); for (let i = 0; i < 50 && window.__recus.length === 0; i++) await new Promise((r) => setTimeout(r, 20)); return window.__recus")
    [ "$answer" = 'ok [{"n":42}]' ] || fail "answer: $answer"
    pass "an event the page emits reaches its own listener through the host"
    ;;
types_de_contenu)
    install_host "$test_host"
    start_host
    started
    # The entry document, the paths that fall back to it, the bundle, the style sheet, and the
    # images and fonts these name: each with the content type its answer was given.
    answer=$(page "$(one_line <<'EOF'
const expected = (p) => /\.js$/.test(p) ? 'text/javascript' : /\.css$/.test(p) ? 'text/css'
  : /\.png$/.test(p) ? 'image/png' : /\.woff2?$/.test(p) ? 'application/font-woff' : 'text/html';
const bundle = document.querySelector('script[src]').getAttribute('src');
const sheet = document.querySelector('link[rel=stylesheet]').getAttribute('href');
const named = async (file, pattern) => (await (await fetch(file)).text()).match(pattern) || [];
const paths = ['/', '/index.html', '/assets/', '/nulle-part', bundle, sheet,
  ...(await named(bundle, /\/assets\/[\w-]+\.png/g)).slice(0, 2),
  ...(await named(sheet, /\/assets\/[\w-]+\.woff2/)), ...(await named(sheet, /\/assets\/[\w-]+\.woff\b/))];
const seen = [];
for (const p of paths) {
  const type = (await fetch(p)).headers.get('content-type');
  seen.push(p + ' ' + type + (type === expected(p) ? '' : ' WRONG'));
}
return seen;
EOF
)")
    echo "$answer"
    [[ $answer == "ok ["* && $answer != *WRONG* ]] || fail "content types: $answer"
    for kind in '.js text/javascript"' '.css text/css"' '"/ text/html"' '.png image/png"' \
        '.woff2 application/font-woff"' '.woff application/font-woff"'; do
        [[ $answer == *"$kind"* ]] || fail "no file checked for $kind: $answer"
    done
    pass "the page reads each file's content type from its answer's headers"
    ;;
cadres)
    install_host "$test_host"
    start_host
    started
    key=$(page "#call-key") || fail "no call key: $key"
    key=${key#ok }
    # Each frame is handed the call key and tries the host directly, the way the page's bridge
    # once did (a message object) and the way it does now (JSON text), then reports.
    answer=$(page "$(one_line <<EOF
const key = $key;
const frame_page = '<script>addEventListener("message", async (e) => {'
  + ' const r = { api: typeof window.__DESK__ };'
  + ' const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desk;'
  + ' if (!h) r.channel = "none"; else { r.channel = [];'
  + '  for (const m of [{ cmd: "desk:app|version", args: {}, key: e.data },'
  + '                   JSON.stringify({ key: e.data, cmd: "desk:app|version", args: {} })]) {'
  + '   const late = new Promise((ok) => setTimeout(() => ok("no answer"), 3000));'
  + '   try { const v = await Promise.race([h.postMessage(m), late]); r.channel.push("answered " + JSON.stringify(v)); }'
  + '   catch (err) { r.channel.push("rejected " + String(err && err.message || err)); } } }'
  + ' parent.postMessage(JSON.stringify(r), "*"); });</' + 'script>';
const run = (src) => new Promise((resolve) => {
  const frame = document.createElement('iframe');
  const heard = (e) => {
    if (e.source !== frame.contentWindow) return;
    removeEventListener('message', heard);
    frame.remove();
    resolve(JSON.parse(e.data));
  };
  addEventListener('message', heard);
  frame.onload = () => frame.contentWindow.postMessage(key, '*');
  frame.src = src;
  document.body.appendChild(frame);
  setTimeout(() => resolve('no report'), 15000);
});
const data = await run('data:text/html,' + encodeURIComponent(frame_page));
const blob = await run(URL.createObjectURL(new Blob([frame_page], { type: 'text/html' })));
const top = await window.__DESK__.invoke('desk:app|version');
return { data, blob, top };
EOF
)")
    echo "$answer"
    [[ $answer == *'"data":{'* && $answer == *'"blob":{'* ]] || fail "the frames did not report: $answer"
    [[ $answer != *'answered \"'* ]] || fail "a frame's call was accepted: $answer"
    [[ $answer == *'"top":"0.2.0"'* ]] || fail "the top page's call failed: $answer"
    pass "frames handed the call key get no call through; the top page's calls still work"
    ;;
appels_abandonnes)
    install_host "$test_host"
    start_host
    started
    # Calls with a wrong key, sent where only the bridge can send them. The host drops them and
    # keeps nothing: WebKit then settles each of its replies itself, with undefined, which the
    # bridge takes for no answer. A reply the host kept would leave its call pending for good.
    answer=$(page "#bridge-world $(one_line <<'EOF'
const channel = window.webkit.messageHandlers.desk;
const message = JSON.stringify({ key: 'faux', cmd: 'desk:app|version', args: {} });
const sent = [];
for (let i = 0; i < 2000; i++) sent.push(channel.postMessage(message));
const late = new Promise((ok) => setTimeout(() => ok('kept'), 60000));
const settled = await Promise.race([Promise.all(sent), late]);
return settled === 'kept' ? settled : settled.every((v) => v === undefined) ? 'released' : settled;
EOF
)")
    [ "$answer" = 'ok "released"' ] || fail "the dropped calls: $answer"
    dropped=$(grep -c '^call dropped: wrong call key: received a key of 4 bytes$' "$work/host.err" || true)
    [ "$dropped" = 2000 ] || fail "$dropped lines on stderr for 2000 dropped calls"
    pass "2000 calls with a wrong key are dropped, each with its line, and none is kept"
    # The line says a wrong key came, never what the host's key is: no stream or file of the host
    # holds its first eight characters.
    key=$(page "#call-key") || fail "no call key: $key"
    key=${key#ok \"} key=${key%\"}
    [ ${#key} = 20 ] || fail "the call key read: $key"
    held=$(grep -rlF -- "${key:0:8}" "$work/host.out" "$work/host.err" "$work/home" 2>/dev/null || true)
    [ -z "$held" ] || fail "the host's key is in $held"
    pass "no stream or file of the host holds the call key"
    answer=$(page "return await window.__DESK__.invoke('desk:app|version')")
    [ "$answer" = 'ok "0.2.0"' ] || fail "the page's call after them: $answer"
    pass "the page's own calls go on as before"
    ;;
arguments_hostiles)
    install_host "$test_host"
    start_host
    started
    # Any script of the page can hand the bridge's channel a call itself, through the document's
    # events, with arguments' text that tries to add to the head the channel writes before it:
    # another command, another key, bytes somewhere else. Each is refused by name; none runs
    # another command, none goes unanswered. Broken text and a second value after the first too.
    answer=$(page "$(one_line <<'EOF'
const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail }));
const settled = new Map();
document.addEventListener('desk-bridge-answer', (event) => {
  const text = typeof event.detail === 'string' ? event.detail : event.detail[0];
  const answer = JSON.parse(text);
  if (settled.has(answer.id)) settled.get(answer.id)(answer);
});
const call = (id, cmd, args, sized) => new Promise((resolve) => {
  settled.set(id, resolve);
  setTimeout(() => resolve({ late: true }), 30000);
  const blocks = sized ? [new Uint8Array(16).fill(7)] : [];
  send('desk-bridge-args', args);
  send('desk-bridge-call', JSON.stringify({ id, cmd, sizes: blocks.map((b) => b.length) }));
  send('desk-bridge-bytes', blocks);
});
const pixels = '{"rgba":{"$bytes":0},"width":2,"height":2}';
const tries = [
  ['another command', 'desk:image|new', pixels + ',"cmd":"desk:app|version"', true],
  ['another key', 'desk:image|new', pixels + ',"key":"x"', true],
  ['bytes elsewhere', 'desk:app|version', '{},"bytes":{"at":"' + '0a'.repeat(16) + '","sizes":[16]}', false],
  ['broken text', 'desk:image|new', '{"rgba":{"$bytes":0},"width":', true],
  ['a second value', 'desk:app|version', '{} {}', false],
  ['its own arguments', 'desk:app|version', '{}', false],
];
const seen = [];
let id = 1e9;
for (const [what, cmd, args, sized] of tries) {
  const answer = await call(++id, cmd, args, sized);
  seen.push(what + ': ' + (answer.late ? 'no answer' : answer.dropped ? 'dropped' : 'error' in answer ? 'error ' + answer.error : 'value ' + answer.json));
}
return seen;
EOF
)")
    echo "$answer"
    refused='invalid call: its arguments are not one JSON value'
    expected=$(printf '"%s: error %s",' 'another command' "$refused" 'another key' "$refused" \
        'bytes elsewhere' "$refused" 'broken text' "$refused" 'a second value' "$refused")
    [ "$answer" = "ok [$expected\"its own arguments: value \\\"0.2.0\\\"\"]" ] ||
        fail "the arguments' texts: $answer"
    pass "arguments that add a command, a key or bytes to the head, broken or doubled, are refused by name"
    answer=$(page "return await window.__DESK__.invoke('desk:app|version')")
    [ "$answer" = 'ok "0.2.0"' ] || fail "the page's call after them: $answer"
    pass "the page's own calls go on as before"
    ;;
pixels_en_octets)
    install_host "$test_host"
    start_host
    started
    # The largest picture the host keeps, 2048 x 2048, handed over and read back as bytes: from
    # RGBA bytes, and from a PNG the page's canvas encodes, whose pixels the canvas knows.
    answer=$(page "$largest_picture $(one_line <<'EOF'
const same = (a, b) => { if (a.length !== b.length) return false; for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false; return true; };
const seen = [];
const made = await invoke('desk:image|new', { rgba: pattern, width: side, height: side });
const back = await invoke('desk:image|rgba', { rid: made });
seen.push('rgba ' + (back instanceof Uint8Array) + ' ' + back.length + ' ' + same(back, pattern));
const canvas = document.createElement('canvas');
canvas.width = canvas.height = side;
const draw = canvas.getContext('2d');
for (let y = 0; y < side; y += 64) for (let x = 0; x < side; x += 64) {
  draw.fillStyle = `rgb(${x / 8}, ${y / 8}, ${(x + y) / 16})`; draw.fillRect(x, y, 64, 64);
}
const drawn = draw.getImageData(0, 0, side, side).data;
const png = await new Promise((done) => canvas.toBlob(done, 'image/png'));
const decoded = await invoke('desk:image|from_bytes', { bytes: await png.arrayBuffer() });
const pixels = await invoke('desk:image|rgba', { rid: decoded });
seen.push('png ' + (pixels instanceof Uint8Array) + ' ' + pixels.length + ' ' + same(pixels, drawn));
const small = await invoke('desk:image|new', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1 });
seen.push('array ' + Array.from(await invoke('desk:image|rgba', { rid: small })).join(','));
return seen;
EOF
)")
    echo "$answer"
    # Calls over the bounds, refused before the host reads them: 70 MiB and 300 MB of JSON, 300 MB
    # of bytes, 300,000 blocks of none. How long each took to be refused once its arguments were
    # made, and how much the host grew meanwhile (its peak from here on, beside what it held).
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$host_pid/status")
    echo 5 >"/proc/$host_pid/clear_refs"
    over=$(page "$(one_line <<'EOF'
const invoke = window.__DESK__.invoke, seen = [];
const refused = async (name, cmd, made) => {
  const args = made();
  const late = new Promise((ok) => setTimeout(() => ok('no answer'), 60000));
  const t = performance.now();
  const answer = await Promise.race([invoke(cmd, args).then(() => 'resolved', (e) => e), late]);
  seen.push(name + ': ' + answer + ' (' + Math.round(performance.now() - t) + ' ms)');
};
await refused('70 MiB of JSON', 'desk:event|emit', () => ({ event: 'e', payload: 'x'.repeat(70 * 1024 * 1024) }));
await refused('300 MB of JSON', 'desk:event|emit', () => ({ event: 'e', payload: 'x'.repeat(300000000) }));
await refused('300 MB of bytes', 'desk:image|from_bytes', () => ({ bytes: new Uint8Array(300000000).fill(1) }));
await refused('300,000 blocks', 'desk:event|emit', () => ({ event: 'e', payload: Array.from({ length: 300000 }, () => new Uint8Array(0)) }));
return seen;
EOF
)")
    peak=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$host_pid/status")
    echo "$over"
    echo "host: $((rss / 1024)) MiB before, $((peak / 1024)) MiB at its peak meanwhile"
    most=$((64 << 20)) message=$((65 << 20))
    for refusal in "70 MiB of JSON: invalid call: message too large: 73400408 bytes (at most $message)" \
        "300 MB of JSON: invalid call: message too large: 300000088 bytes (at most $message)" \
        "300 MB of bytes: invalid call: bytes too large: 300000000 bytes (at most $most)" \
        "300,000 blocks: invalid call: too many blocks of bytes: 300000 (at most 1024)"; do
        [[ $over == *"\"$refusal ("* ]] || fail "not refused as \"$refusal\": $over"
    done
    pass "calls over the bounds are refused by name: 70 MiB and 300 MB of JSON, 300 MB of bytes, 300,000 blocks"
    [ $((peak - rss)) -le $((200 * 1024)) ] || fail "the host grew by $(((peak - rss) / 1024)) MiB"
    pass "the host grew by $(((peak - rss) / 1024)) MiB meanwhile (at most 200)"
    [[ $answer == *'"rgba true 16777216 true"'* ]] || fail "the RGBA pixels: $answer"
    pass "a 2048 x 2048 picture's RGBA bytes go to the host and come back as a Uint8Array"
    [[ $answer == *'"png true 16777216 true"'* ]] || fail "the PNG's pixels: $answer"
    pass "a 2048 x 2048 PNG's bytes go to the host, its pixels come back as the canvas drew them"
    [[ $answer == *'"array 1,2,3,4,5,6,7,8"'* ]] || fail "the array of numbers: $answer"
    pass "pixels sent as an array of numbers still make a picture"
    # The host answers bytes with an address to fetch them from, as the bridge's channel sees
    # it: readable once, and never by another origin (an opaque data: frame) handed it.
    key=$(page "#call-key") || fail "no call key: $key"
    answer=$(page "#bridge-world $(one_line <<EOF
const ask = () => window.webkit.messageHandlers.desk.postMessage(JSON.stringify({ key: ${key#ok },
  cmd: 'desk:image|new', args: { rgba: [1, 2, 3, 4], width: 1, height: 1 } }))
  .then((rid) => window.webkit.messageHandlers.desk.postMessage(JSON.stringify({ key: ${key#ok },
    cmd: 'desk:image|rgba', args: { rid: JSON.parse(rid) } }))).then((parts) => parts[1]);
const read = async (address) => { try { const r = await fetch(address); return r.status + ' ' + (r.ok ? Array.from(new Uint8Array(await r.arrayBuffer())).join(',') : ''); } catch (e) { return 'refused'; } };
const seen = [];
const address = await ask();
seen.push(/^desk:\/\/localhost\/\.desk-bytes\/[0-9a-f]{32}#4$/.test(address) ? 'address' : address);
seen.push(await read(address), await read(address));
const other = await ask();
const frame = document.createElement('iframe');
const heard = new Promise((done) => addEventListener('message', (e) => done(e.data), { once: true }));
frame.src = 'data:text/html,' + encodeURIComponent('<script>fetch(' + JSON.stringify(other) + ').then((r) => r.arrayBuffer()).then((b) => parent.postMessage("read " + b.byteLength, "*"), () => parent.postMessage("refused", "*"))</' + 'script>');
document.body.appendChild(frame);
seen.push('frame ' + await heard);
frame.remove();
const name = '0a'.repeat(16), at = 'desk://localhost/.desk-upload/' + name;
const put = (headers, method = 'POST') => fetch(at, { method, headers, body: method === 'POST' ? new Uint8Array([9, 8, 7, 6]) : undefined }).then((r) => r.status, () => 'refused');
seen.push('upload ' + [await put({}), await put({ 'X-Desk-Key': 'x' }), await put({ 'X-Desk-Key': ${key#ok } }, 'GET'), await put({ 'X-Desk-Key': ${key#ok } }), await put({ 'X-Desk-Key': ${key#ok }, 'X-Desk-Size': '5' }), await put({ 'X-Desk-Key': ${key#ok }, 'X-Desk-Size': '4' })].join(' '));
const named = () => window.webkit.messageHandlers.desk.postMessage(JSON.stringify({ key: ${key#ok }, cmd: 'desk:image|new',
  bytes: { at: name, sizes: [4] }, args: { rgba: { \$bytes: 0 }, width: 1, height: 1 } })).then(() => 'made', (e) => e.message || String(e));
seen.push(await named(), await named());
return seen;
EOF
)")
    echo "$answer"
    [ "$answer" = 'ok ["address","200 1,2,3,4","404 ","frame refused","upload 403 403 403 411 400 200","made","invalid call: its bytes were not found"]' ] ||
        fail "the bytes' addresses: $answer"
    pass "the bytes' address has 128 random bits, is read once, and another origin cannot read it"
    pass "bytes are handed over only with the call key and their size, and a call takes them once"
    ;;
seize_lectures)
    install_host "$test_host"
    start_host
    started
    # Sixteen reads at once of the largest picture the host keeps, while the page goes on calling
    # the host. The bridge reads the sixteen blocks side by side, a piece of each in turn, so each
    # block is read slowly: on a busy machine over more than the time an unread block is kept.
    answer=$(page "$largest_picture $(one_line <<'EOF'
const rid = await invoke('desk:image|new', { rgba: pattern, width: side, height: side });
const started = performance.now();
let done = false, calls = 0;
const reads = Promise.allSettled(Array.from({ length: 16 }, () => invoke('desk:image|rgba', { rid })));
reads.then(() => { done = true; });
while (!done) { await invoke('desk:window|is_visible', {}); calls++; }
const seconds = ((performance.now() - started) / 1000).toFixed(1);
const whole = (a) => { if (!(a instanceof Uint8Array) || a.length !== size) return false; for (let i = 0; i < size; i++) if (a[i] !== pattern[i]) return false; return true; };
const tally = {};
for (const read of await reads) {
  const outcome = read.status === 'fulfilled' ? (whole(read.value) ? 'whole' : 'wrong bytes') : String(read.reason);
  tally[outcome] = (tally[outcome] || 0) + 1;
}
return { seconds, calls, tally };
EOF
)")
    echo "$answer"
    [[ $answer == *'"tally":{"whole":16}'* ]] ||
        fail "the sixteen reads: $answer"
    pass "sixteen reads at once of a 2048 x 2048 picture all arrive whole, beside the page's calls"
    ;;
sans_icone)
    install_host "$host_without_icon"
    start_host
    wait_host_end
    [ "$code" = 101 ] || fail "exit code $code without an icon"
    grep -q '^thread .main. failed: Failed to setup app: error encountered during setup hook: ' \
        "$work/host.err" || fail "stderr: $(cat "$work/host.err")"
    engine_started && fail "an engine was started"
    pass "without an icon the host ends with 101 and no engine: $(head -n1 "$work/host.err")"
    ;;
etats_a_l_ecran)
    [ -n "$shots" ] || fail "no folder given for the screenshots"
    engine_port_free || fail "something already listens on 127.0.0.1:8766, the page's engine port"
    mkdir -p "$shots"
    install_host "$test_host"
    pictures=() feet=()
    export VD_MOTEUR_PERIODE_PANNEAU_MS=0 # the panel never acts: the pictures hold still
    for state in sans_moteur sans_simulateur sans_panneau tout_fonctionne; do
        # The engine's simulated arrivals, delayed for an hour where the state must last; with
        # no engine, it listens on a port of its own and the page finds nobody on 8766.
        unset VD_MOTEUR_PORT
        export VD_MOTEUR_DELAI_SIM_MS=0 VD_MOTEUR_DELAI_PANNEAU_MS=0
        case $state in
        sans_moteur) export VD_MOTEUR_PORT=0 && headline="Le moteur ne répond pas." ;;
        sans_simulateur)
            export VD_MOTEUR_DELAI_SIM_MS=3600000 VD_MOTEUR_DELAI_PANNEAU_MS=3600000
            headline="En attente du simulateur."
            ;;
        sans_panneau) export VD_MOTEUR_DELAI_PANNEAU_MS=3600000 && headline="Aucun panneau branché." ;;
        tout_fonctionne) headline="Tout fonctionne." ;;
        esac
        start_host
        wait_for 200 tray_embedded || fail "the tray icon was not embedded"
        wait_for 200 page_ready || fail "the page did not load"
        wait_for 50 host_engine >/dev/null || fail "the engine was not started"
        real_engines+=($(host_engine))
        showing="return document.querySelector('output.titre h1')?.textContent === '$headline'"
        wait_for 150 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" "$showing" ||
            fail "$state: the headline never read \"$headline\""
        for theme in clair sombre; do
            choose_theme "$theme"
            foot=$(page_at_rest 15 "$shots/$state-$theme.ppm" "$work/pied.txt") || exit 1
            pictures+=("$shots/$state-$theme.ppm")
            feet+=("$foot")
        done
        kill -TERM "$host_pid"
        wait_host_end
        [ "$code" = 0 ] || fail "$state: exit code $code after SIGTERM"
        pass "$state: the headline reads \"$headline\"; day and night pictured"
    done
    as_png "${pictures[@]}"
    for i in "${!pictures[@]}"; do
        shot=$(basename "${pictures[i]}" .ppm).png
        band_foot_seamless "$shot" "${feet[i]}" || fail "a seam at the foot of the band in $shot"
    done
    pass "no picture shows a seam at the foot of the band; screenshots in $shots"
    ;;
oled_au_demarrage)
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
    ;;
textes_longs)
    [ -n "$shots" ] || fail "no folder given for the screenshots"
    mkdir -p "$shots"
    start_scripted_engine textes_longs
    install_host "$test_host"
    start_host
    started
    tabs=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).textes_longs
        .find((m) => m.type === "panels").panels.length)' "$ui_e2e/textes-longs.json")
    wait_for 150 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" \
        "return document.querySelectorAll('.onglet').length === $tabs && document.fonts.status === 'loaded'" ||
        fail "the scripted panels' tabs never showed"
    for theme in clair sombre; do
        choose_theme "$theme"
        for tab in $(seq 0 $((tabs - 1))); do
            click_element ".onglet:nth-child($((tab + 1)))"
            wait_for 30 headline_reads "Tout fonctionne." || fail "the headline changed"
            wait_for 30 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" \
                "return document.querySelectorAll('.onglet')[$tab].ariaSelected === 'true'" ||
                fail "$theme: a click did not select tab $((tab + 1))"
            faults=$(layout_faults textes_longs) || fail "$theme, tab $((tab + 1)) selected: $faults"
            # "Détails" where a person can click it, and the port and firmware readable once open.
            click_element ".btn-depliant"
            wait_for 30 bash -c '[ "$("$@" 2>/dev/null)" = "ok true" ]' _ "$control" "$DESK_TEST_CONTROL" \
                "return document.getElementById('details') !== null" ||
                fail "$theme, tab $((tab + 1)): a click on \"Détails\" did not open the details"
            page "const c = document.querySelector('.contenu'); c.scrollTop = c.scrollHeight; return null" >/dev/null
            faults=$(layout_faults textes_longs) || fail "$theme, tab $((tab + 1)) with its details: $faults"
            picture_settled 5 "$shots/textes-longs-$theme-onglet-$((tab + 1)).ppm" ||
                fail "the window's picture never held still"
            click_element ".btn-depliant"
        done
        pass "$theme: every tab one line inside the window, titled with its whole name; \"Détails\" opens; port and firmware inside their box"
        click_element ".onglet:nth-child(1)"
        page "document.querySelector('.contenu').scrollTop = 0; return null" >/dev/null
        picture_settled 10 "$shots/textes-longs-$theme.ppm" || fail "the window's picture never held still"
    done
    as_png "$shots"/textes-longs-*.ppm
    pass "screenshots in $shots"
    ;;
survol_apres_retour)
    install_host "$test_host"
    start_host
    started
    hover_forgotten Fermer "rgb(217, 60, 60)" main_window_hidden
    ;;
survol_apres_reduction)
    install_host "$test_host"
    start_window_manager
    start_host
    started
    hover_forgotten Réduire "rgba(255, 255, 255, 0.14)" window_iconic
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
