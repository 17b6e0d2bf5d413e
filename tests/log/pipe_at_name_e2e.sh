#!/usr/bin/env bash
# The log is moved aside while the real host runs, and a pipe that nobody reads takes its name.
# The host goes on reading its engine's many lines: none of them is written into the pipe, they
# wait, and they reach the log once the name is free again, as the host quits. The wait is
# reported once, and so is its end.
#
#   pipe_at_name_e2e.sh <host> <chatty fixture engine> <taskkill>
source "$(dirname "$0")/host_case.sh"

# about 400 kB: many times what a pipe, or the engine's own pipe, holds
start_chatty_host 2000

# The pipe takes the name at once, whatever the host may have written meanwhile.
mkfifo "$log.pipe"
mv "$log" "$log.1"
mv -f -T "$log.pipe" "$log"
touch "$work/go"

wait_for 600 grep -qx ecrit "$work/witness" ||
    fail "the engine could not write out its lines: the host stopped reading them"
[ -p "$log" ] || fail "the pipe at the log's name is gone"
rm "$log"

click_tray 3
choose_quitter
wait_host_end
[ "$code" = 0 ] || fail "exit code $code after Quitter"
engine_got_shutdown || fail "the engine did not receive shutdown"
[ -f "$log" ] || fail "no log was made once the name was free"

engine_lines_in_order "$lines" "$log.1" "$log" || fail "the engine's lines are not all in the logs"
grep -qF "] $quit_record" "$log" || fail "\"$quit_record\" is not in the log"
reports=$(grep -c "Error performing logging" "$work/host.err" || true)
[ "$reports" = 1 ] || fail "the wait was reported $reports times: $(head -c 2000 "$work/host.err")"
grep -q "not a regular file" "$work/host.err" || fail "the report does not say why: $(cat "$work/host.err")"
grep -q "^Logging works again: [0-9]* records that waited are written" "$work/host.err" ||
    fail "the end of the wait was not reported: $(cat "$work/host.err")"
pass "with a pipe nobody reads at the log's name, the host read the engine's $lines lines, and they reached the log once the name was free"
