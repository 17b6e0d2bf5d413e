#!/usr/bin/env bash
# Launches that meet an instance in the middle of its start or its stop: one while the old host
# stops its engine, twenty at once with none running. Arguments as launches.sh says.
source "$(dirname "$0")/launches.sh"

# Every launch still alive holds the guard or has opened its log as an unguarded instance.
only_running_instances_left() {
    local n pid
    for n in "${!all[@]}"; do
        pid=${all[$n]}
        gone "$pid" || holds_guard "$pid" || [ -f "$(log_of $((n + 1)))" ] || return 1
    done
}

case $case_name in
during_stop)
    launch 1 --minimized
    first=$launched
    started 1
    kill -TERM "$first"
    # The engine is told to stop after the guard is let go; the host is caught in the stop, which
    # lasts half a second. The line is looked for with builtins only and the host held at once.
    told_to_stop() {
        local line
        while IFS= read -r line; do [ "$line" != shutdown ] || return 0; done 2>/dev/null <"$work/witness"
        return 1
    }
    deadline=$((SECONDS + 10))
    until told_to_stop || [ $SECONDS -ge $deadline ]; do :; done
    kill -STOP "$first"
    # The signal takes a moment to reach a host running on another core.
    held() { grep -q '^State:.*T' "/proc/$first/status" 2>/dev/null; }
    wait_for 50 held || fail "the host ended before it could be held in its stop"
    listening && fail "the stopping host still listens"
    launch 2 --minimized
    second=$launched
    started 2
    [ -f "$(log_of 2)" ] || fail "the new instance has no log file"
    gone "$second" && fail "the new instance ended"
    pass "a launch while the old host stops its engine starts a new instance with log and engine"
    kill -CONT "$first"
    ended_with 1 "$first" 150
    [ "$code" = 0 ] || fail "the old host ended with $code"
    listening || fail "the new instance stopped listening when the old one ended"
    launch 3
    ended_with 3 "$launched" 150
    [ "$code" = 0 ] && [ ! -e "$work/data3" ] || fail "a third launch did not hand over"
    pass "the old host ends with 0, and the next launch hands over to the new instance"
    ;;
simultaneous)
    # Twenty launches at once with no instance running. The one whose claim comes first is
    # the first instance; each other one either finds its receiver and hands over (ends with
    # 0, nothing of its own) or, claiming in the instant before the receiver exists, runs on
    # as an unguarded full instance.
    for n in $(seq 1 20); do launch "$n" --minimized; done
    all=("${pids[@]}")
    wait_for 300 listening || fail "nobody listens for later launches"
    # Those that hand over end within moments; the guard's holder and unguarded instances run on.
    wait_for 150 only_running_instances_left || true
    handed=0 unguarded=0 first=""
    for n in $(seq 1 20); do
        pid=${all[$((n - 1))]}
        if gone "$pid"; then
            code=0
            wait "$pid" || code=$?
            [ "$code" = 0 ] || fail "launch $n ended with $code"
            [ ! -e "$work/data$n" ] || fail "launch $n handed over but opened a log"
            handed=$((handed + 1))
        elif holds_guard "$pid"; then
            [ -z "$first" ] || fail "launches $first and $n both hold the guard"
            first=$n
        else
            [ -f "$(log_of "$n")" ] || fail "launch $n neither handed over nor runs as an instance"
            grep -q 'does not answer' "$work/err$n" || fail "launch $n runs unguarded without saying so"
            unguarded=$((unguarded + 1))
        fi
    done
    [ -n "$first" ] || fail "no launch holds the guard"
    inode=$(stat -c %i "$guard")
    [ "$(grep -c ":$inode " /proc/locks)" = 1 ] || fail "the guard is held more than once"
    pass "20 launches at once: launch $first is the first instance, $handed handed over, $unguarded run unguarded"
    launch 21
    ended_with 21 "$launched" 150
    [ "$code" = 0 ] && [ ! -e "$work/data21" ] || fail "a later launch did not hand over"
    pass "a later launch hands over to the first instance"
    ;;
*)
    fail "unknown case $case_name"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
