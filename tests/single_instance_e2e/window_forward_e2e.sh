#!/usr/bin/env bash
# A later launch brings the first instance's window forward, shown, in front of every other
# window and focused, whether it was hidden or covered, and ends with 0 leaving no log or
# engine. Arguments as launches.sh says.
source "$(dirname "$0")/launches.sh"

case $case_name in
hidden | hidden_minimized)
    launch 1 --minimized
    first=$launched
    started 1
    sleep 0.5
    main_window >/dev/null && viewable "$(main_window)" && fail "the first instance's window is shown"
    if [ "$case_name" = hidden ]; then launch 2; else launch 2 --minimized; fi
    forwarded 2 "$launched" 1
    wait_for 50 main_window >/dev/null || fail "the window was not shown"
    wait_for 50 in_front "$(main_window)" || fail "the window was not brought forward"
    pass "a later launch (${case_name/hidden_minimized/with --minimized}) shows the hidden window in front, focused, and ends with 0 leaving no log or engine"
    ;;
covered)
    launch 1
    started 1
    wait_for 50 main_window >/dev/null || fail "the window is not shown"
    id=$(main_window)
    # Another window goes above it and takes the focus.
    xdotool windowraise "$TRAY_HOST_WINDOW" windowfocus "$TRAY_HOST_WINDOW"
    wait_for 20 bash -c "[ \"\$(xdotool getwindowfocus)\" = $TRAY_HOST_WINDOW ]" ||
        fail "the other window did not take the focus"
    launch 2 --minimized
    forwarded 2 "$launched" 1
    wait_for 50 in_front "$id" || fail "the window was not brought forward"
    pass "a later launch brings a covered window back in front and focused"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
