#!/usr/bin/env bash
# How the host ends, from its tray menu or on SIGTERM, after its engine's stop; and how the page
# hides its window and the tray brings it back. With the fixture engine; arguments as
# lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

case $case_name in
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
*)
    fail "unknown case $case_name"
    ;;
esac
