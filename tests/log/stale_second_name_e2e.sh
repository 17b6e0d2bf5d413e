#!/usr/bin/env bash
# A host that died while it started the log anew leaves the file's second name behind, naming
# the live file. The real host, started with that name in the log folder, shows its window as
# soon as it does without it, the name is gone once it has started, and its records go on into
# the live file.
#
# Starts with and without the name alternate, so that both meet the same load; the medians are
# compared, by a ratio, since a busy machine slows every start alike.
#
#   stale_second_name_e2e.sh <host> <chatty fixture engine> <taskkill>
source "$(dirname "$0")/host_case.sh"

rounds=5
# Waiting for the dead host as for a live one held every start up by 2 s: about three times a
# quiet machine's start. Half a start's time again covers a busy machine's unevenness and the
# window's polling, and still catches that wait on a machine several times slower.
ratio_percent=150

logs=$XDG_DATA_HOME/com.vantorel.dudivu/logs
log=$logs/vantorel-dudivu.log
second=$log.old
# One line from each engine: the record the host writes for it after its start.
export VD_FIXTURE_LINES=1

# Starts the host with its window, waits for the engine's line in the log and ends the host.
# Leaves the time from the start to the window, in milliseconds, in $took, and in $left what
# the log folder held once the host had started.
start_once() {
    local tag=$1 begun shown
    export VD_FIXTURE_TAG=$tag
    begun=${EPOCHREALTIME//[.,]/}
    start_host
    wait_for 600 main_window_visible || fail "start $tag: the window was not shown"
    shown=${EPOCHREALTIME//[.,]/}
    took=$(((shown - begun) / 1000))
    wait_for 600 grep -q "\] $tag 0 " "$log" ||
        fail "start $tag: the engine's line is not in $log ($(ls "$logs"))"
    left=$(cd "$logs" && echo *)
    kill -TERM "$host_pid"
    wait_host_end
    [ "$code" = 0 ] || fail "start $tag: exit code $code"
    ! grep -q "Error performing logging" "$work/host.err" ||
        fail "start $tag: the log reported: $(cat "$work/host.err")"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

install_host "$host"
# The first start sets the user up (the log, the web view's folders) and is not counted.
start_once warm
[ -f "$log" ] || fail "the host set up no log"

baseline=() with_name=() tags=(warm) kept=""
for round in $(seq "$rounds"); do
    # A name the last start left would hold this one up as well.
    rm -f "$second"
    start_once "b$round"
    baseline+=("$took")
    tags+=("b$round")

    # Where the dead host left it: a second name of the live file, whose lock nobody holds.
    ln -f "$log" "$second"
    start_once "s$round"
    with_name+=("$took")
    tags+=("s$round")
    [ "$left" = vantorel-dudivu.log ] || kept+=" start s$round: \"$left\";"
done

base=$(median "${baseline[@]}")
stale=$(median "${with_name[@]}")
limit=$((base * ratio_percent / 100))
figures="start to window without the second name: ${baseline[*]} ms (median $base), with it: ${with_name[*]} ms (median $stale); limit $limit ms"
echo "$figures"
[ "$stale" -le "$limit" ] || fail "the second name held the window up: $figures"
[ -z "$kept" ] || fail "the log folder held more than the log once the host had started:$kept"

# Every start's record went on into the one live file, once each.
for tag in "${tags[@]}"; do
    n=$(grep -c "\] $tag 0 " "$log" || true)
    [ "$n" = 1 ] || fail "the line of start $tag is in $log $n times"
done
pass "with a dead host's second name on the log, the window came as soon as without it, the name was gone after each start and the records went on into the live log"
