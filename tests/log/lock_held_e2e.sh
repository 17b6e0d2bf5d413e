#!/usr/bin/env bash
# Another program takes the log's lock and keeps it while the real host's engine writes many
# lines and the host quits from its tray menu. The engine's output never stops, and every line
# of it, and every record of the quit, is in the log when the host has ended.
#
#   lock_held_e2e.sh <host> <chatty fixture engine> <taskkill>
source "$(dirname "$0")/host_case.sh"

# The program holding the lock goes before the rest of the clean-up.
holder=""
trap 'status=$?; [ -z "$holder" ] || kill "$holder" 2>/dev/null || true; (exit "$status"); finish' EXIT

# about 400 kB: many times what the engine's pipe holds
start_chatty_host 2000

# The lock taken on the log itself, as another program would, and kept to the end of the run.
(exec 9<"$log" && flock -x 9 && touch "$work/locked" && exec sleep 600) &
holder=$!
wait_for 300 test -e "$work/locked" || fail "the other program could not take the lock"
touch "$work/go"

wait_for 600 grep -qx ecrit "$work/witness" ||
    fail "the engine could not write out its lines: the host stopped reading them"
wait_for 600 grep -q "\] h $((lines - 1)) " "$log" || fail "the engine's last line never reached the log"

click_tray 3
choose_quitter
wait_host_end
[ "$code" = 0 ] || fail "exit code $code after Quitter"
engine_got_shutdown || fail "the engine did not receive shutdown"
kill -0 "$holder" 2>/dev/null && ! flock -n "$log" true ||
    fail "the other program's lock did not last the whole run"

engine_lines_in_order "$lines" "$log" || fail "the engine's lines are not all in the log"
grep -qF "] h adieu" "$log" || fail "the engine's last words as the host quit are not in the log"
grep -qF "] $quit_record" "$log" || fail "\"$quit_record\" is not in the log"
! grep -q "Error performing logging" "$work/host.err" || fail "the log reported: $(cat "$work/host.err")"
pass "with another program holding the log's lock, the engine's $lines lines, its last words and \"$quit_record\" reached the log"
