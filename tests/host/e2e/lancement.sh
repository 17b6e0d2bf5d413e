#!/usr/bin/env bash
# How the host starts: with its window or without it, and not at all without its icon. With the
# fixture engine; arguments as lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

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
