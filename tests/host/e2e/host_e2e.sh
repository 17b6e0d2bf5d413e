#!/usr/bin/env bash
# End-to-end runs of the real host under a private X server with an XEmbed notification area,
# with a fixture engine beside it that records its start and the "shutdown" line it receives.
#
#   host_e2e.sh <case> <test host> <host without icon> <fixture engine> <taskkill> <control>
#
# <test host> is the host's test build: its page can be driven through a control socket
# (test_control). Each case prints what it checked and exits non-zero on the first failure.
set -euo pipefail
case_name=$1 test_host=$2 host_without_icon=$3 fixture=$4 taskkill=$5 control=$6
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/headless-display.sh"
source "$root/tests/e2e_commun.sh"
source "$root/tests/host/e2e/hote_commun.sh"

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
    ;;
refus_acl)
    install_host "$test_host"
    start_host
    started
    answer=$(page "try { await window.__DESK__.invoke('desk:window|show', { label: 'main' }); return 'resolved'; } catch (e) { return e; }")
    [ "$answer" = 'ok "Command desk:window|show not allowed by ACL"' ] || fail "answer: $answer"
    pass "a call the table does not grant is rejected: $answer"
    ;;
evenements)
    install_host "$test_host"
    start_host
    started
    answer=$(page "window.__recus = []; await window.__DESK__.listen('essai', (e) => window.__recus.push(e.payload)); await window.__DESK__.emit('essai', { n: 42 }); for (let i = 0; i < 50 && window.__recus.length === 0; i++) await new Promise((r) => setTimeout(r, 20)); return window.__recus")
    [ "$answer" = 'ok [{"n":42}]' ] || fail "answer: $answer"
    pass "an event the page emits reaches its own listener through the host"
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
*)
    fail "unknown case $case_name"
    ;;
esac
