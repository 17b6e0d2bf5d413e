#!/usr/bin/env bash
# Bytes between the page and the host when the page is held up or asks for more than the host
# keeps at once: the web process stopped for 45 s in the middle of sixteen reads, and again in
# the middle of sixteen calls that hand bytes over; sixteen calls of 16 to 64 MiB at once, past
# the host's bound; and uploads a page leaves behind as it reloads. With the fixture engine.
#
# Arguments as lib/cas.sh says.
# Cases: lectures_page_arretee, appels_page_arretee, appels_au_dela_de_la_borne,
# envois_laisses_au_rechargement.
source "$(dirname "$0")/lib/cas.sh"

web_process_binary=$(ls /usr/lib/*/webkit2gtk-4.1/WebKitWebProcess | head -n1)
# The web process the host started for its page.
web_process() { children_running "$host_pid" "$web_process_binary" | head -n1; }
host_mib() { awk -v field="$1:" '$1 == field { printf "%d", $2 / 1024 }' "/proc/$host_pid/status"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A field of the page's JSON answer: a number, or an object without nested ones.
field() { sed -n "s/.*\"$1\":\({[^}]*}\|[0-9][0-9]*\).*/\1/p" <<<"$2"; }

# Sixteen reads or sixteen calls ($1) at once, with the web process stopped for 45 s once half
# of them are under way: once the host keeps the bytes of eight for the page to read, or of
# eight that the page is handing over. Each must come back whole, and the last only after the
# stop: they were still under way when it came.
stopped_in_the_middle() {
    local kind=$1 store=$2 alone seize at held=()
    alone=$(page_script octets_en_attente.mjs "{\"work\": \"$kind\", \"step\": \"seul\"}") ||
        fail "one alone: $alone"
    [ "$(field tally "$alone")" = '{"whole":1}' ] || fail "one alone: $alone"
    page_script octets_en_attente.mjs "{\"work\": \"$kind\", \"step\": \"seize\"}" >"$kind.seize" 2>&1 &
    seize=$!
    half_under_way() {
        held+=("$(field "$store" "$(page "#bytes-held")")")
        [ "${held[-1]:-0}" -ge $((8 << 24)) ]
    }
    wait_for 600 half_under_way || fail "never eight under way; the host kept ${held[*]} bytes"
    at=$(web_process) || true
    [ -n "$at" ] || fail "no web process under the host $host_pid"
    kill -STOP "$at"
    sleep 45
    kill -CONT "$at"
    wait "$seize" || fail "sixteen at once: $(cat "$kind.seize")"
    answer=$(cat "$kind.seize")
    echo "one alone: $alone; sixteen at once, web process stopped 45 s once the host kept ${held[-1]} bytes of theirs: $answer"
    [ "$(field ms "$answer")" -ge 45000 ] || fail "all had come back before the stop"
    [ "$(field tally "$answer")" = '{"whole":16}' ] || fail "the sixteen: $answer"
}

install_host "$test_host"
start_host
started
cd "$work"
case $case_name in
lectures_page_arretee)
    stopped_in_the_middle lectures offered
    pass "sixteen reads of a 2048 x 2048 picture, the web process stopped 45 s among them, all arrive whole"
    ;;
appels_page_arretee)
    stopped_in_the_middle appels uploaded
    pass "sixteen 16 MiB desk:image|new calls, the web process stopped 45 s among them, all make their picture"
    ;;
appels_au_dela_de_la_borne)
    at_start=$(host_mib VmRSS)
    echo 5 >"/proc/$host_pid/clear_refs"
    answer=$(page_script appels_au_dela.mjs) || fail "the calls: $answer"
    echo "$answer"
    echo "host: $at_start MiB before, $(host_mib VmHWM) MiB at its peak meanwhile"
    [ "$(field tally "$answer")" = '{"number":16}' ] || fail "the sixteen calls: $answer"
    pass "sixteen calls of 16 to 64 MiB at once, 640 MiB in all, each wait their turn and make their picture"
    ;;
envois_laisses_au_rechargement)
    at_start=$(host_mib VmRSS)
    key=$(page "#call-key") || fail "no call key: $key"
    answer=$(page_script --bridge-world envois_laisses.mjs "{\"key\": ${key#ok }, \"piece\": $((2 << 20))}") ||
        fail "the uploads: $answer"
    held=$(host_mib VmRSS)
    echo "uploads: $answer; host: $at_start MiB at the start, $held MiB with them"
    [ "$answer" = 'ok {"200":102}' ] || fail "the uploads' pieces: $answer"
    [ "$held" -ge $((at_start + 200)) ] || fail "the host holds $((held - at_start)) MiB of 229 MiB left"
    page "window.__avant = true; setTimeout(() => location.reload(), 0); return true" >/dev/null
    reloaded=$(now_ms)
    new_page() {
        [ "$(page "return document.readyState === 'complete' && !window.__avant && typeof window.__DESK__ === 'object'" 2>/dev/null)" = "ok true" ]
    }
    wait_for 300 new_page || fail "the page did not load again"
    took=$(($(now_ms) - reloaded))
    # Back within 64 MiB of the start 5 s after the new page is there, and as long again as the
    # reload took: a busy machine stretches both alike.
    sizes=()
    back() {
        sizes+=("$(host_mib VmRSS)")
        [ "${sizes[-1]}" -le $((at_start + 64)) ]
    }
    waited=$(((5000 + took) / 100))
    wait_for "$waited" back ||
        fail "the host: $at_start MiB at the start, then ${sizes[0]} to ${sizes[-1]} MiB over ${#sizes[@]} looks after the reload"
    echo "the reload took $took ms; the host then: ${sizes[*]} MiB, a tenth of a second apart"
    # The fifth upload's first piece, left waiting for room, was answered once its page had gone.
    ! grep -E 'CRITICAL|WARNING' "$work/host.err" || fail "the host complained of the page's requests"
    [ "$(page "return 1")" = "ok 1" ] || fail "the new page does not answer"
    pass "four 60 MB uploads left by a page that reloads are let go: the host back to $((${sizes[-1]} - at_start)) MiB over its start"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
