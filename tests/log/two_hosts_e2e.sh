#!/usr/bin/env bash
# Two real hosts of one user, each in a session of its own, log into one file: each host's
# engine writes many lines, which take the file past its limit several times. Every line of
# both must be in the log, whole and once, and no file may grow far past the limit: by a few
# lines at most, those the other host had under way as the file filled, since no write waits
# for the lock.
#
#   two_hosts_e2e.sh <host> <chatty fixture engine> <taskkill> <log follower>
set -euo pipefail
host=$1 fixture=$2 taskkill=$3 follow=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e_commun.sh"

lines=16000 # per host, about 4 MB each: the 2,000,000-byte file is started anew 3 times or more
limit=2000000
few_lines=4096

work=$(mktemp -d)
pids=()
finish() {
    local status=$?
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        wait_for 150 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    kill_witnessed_engines "$work/witness"
    stop_headless_display
    remove_work_dir "$work"
    exit "$status"
}
trap finish EXIT
gone() { ! kill -0 "$1" 2>/dev/null; }

# One user: one home and one data folder, so one log. Each host has a session and a runtime
# folder of its own, so each runs as the one instance of its session.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_DIRS=$work/xdg VD_FIXTURE_WITNESS=$work/witness
export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
export VD_FIXTURE_LINES=$lines
mkdir -p "$HOME" "$work/bin"
cp "$host" "$work/bin/vantorel-dudivu"
cp "$fixture" "$work/bin/vantorel_dudivu_moteur"
cp "$taskkill" "$work/bin/taskkill"
log=$XDG_DATA_HOME/com.vantorel.dudivu/logs/vantorel-dudivu.log

start_headless_display "$work"

# The watch starts before the hosts, so it sees every file the log ever is.
"$follow" "$log" "$work/named.log" 120 "h1 $((lines - 1)) " "h2 $((lines - 1)) " \
    >"$work/followed" &
follower=$!
pids+=("$follower")

for n in 1 2; do
    mkdir -p "$work/run$n" && chmod 700 "$work/run$n"
    (cd "$work" && exec env XDG_RUNTIME_DIR="$work/run$n" XDG_SESSION_ID="$n" VD_FIXTURE_TAG="h$n" \
        "$work/bin/vantorel-dudivu" --minimized >"$work/out$n" 2>"$work/err$n") &
    pids+=("$!")
done

code=0
wait "$follower" || code=$?
[ "$code" = 0 ] || fail "the last lines of both engines never reached the log ($(cat "$work/followed"))"
read -r _ files _ largest _ after_deletion <"$work/followed"
echo "files: $files, largest: $largest bytes, written to deleted files: $after_deletion bytes"
for n in 1 2; do gone "${pids[$n]}" && fail "host $n ended: $(cat "$work/err$n")"; done
[ "$(grep -c '^demarre ' "$work/witness")" = 2 ] || fail "each host was to start one engine"
[ "$files" -ge 4 ] || fail "the log was started anew only $((files - 1)) times"

[ "$after_deletion" = 0 ] || fail "$after_deletion bytes were written to deleted files"
[ "$largest" -le $((limit + few_lines)) ] || fail "a file grew to $largest bytes"
# Every line whole: the time items, level and target in brackets.
bad=$(grep -cvE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[(ERROR|WARN|INFO)\]\[[^]]+\] ' \
    "$work/named.log" || true)
[ "$bad" = 0 ] || fail "$bad lines are cut or run together"
for n in 1 2; do
    # Each engine line once, in order, with its own run of letters.
    awk -v tag="h$n" -v lines="$lines" '
        $2 == tag {
            i = $3
            if (i != next_line) { printf "host %s: line %d where %d was due\n", tag, i, next_line; bad = 1; exit }
            if (length($4) != 150 + i % 97) { printf "host %s: line %d is not whole\n", tag, i; bad = 1; exit }
            next_line++
        }
        END {
            if (!bad && next_line != lines) { printf "host %s: %d of %d lines\n", tag, next_line, lines; bad = 1 }
            exit bad
        }' next_line=0 "$work/named.log" || fail "the lines of host $n are not all in the log"
done
pass "two hosts of one user wrote $((2 * lines)) lines across $files files: every line is in the log once, whole, and no file grew far past $limit bytes (the largest: $largest)"
