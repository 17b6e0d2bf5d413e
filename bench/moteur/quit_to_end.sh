#!/usr/bin/env bash
# Time from quit to the end of the real host, under a private X server: with a cooperative
# engine (the fixture that stops on "shutdown"), beside the same host quitting with no engine
# (its launch failed), measured in the same run. The quit is the system's quit message
# (SIGTERM), which ends the loop and stops the engine exactly as the tray's "Quitter" does.
#
#   quit_to_end.sh <build dir> [runs]      (5 runs of each by default)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/headless-display.sh"

work=$(mktemp -d)
host_pid=""
finish() {
    [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null
    stop_headless_display
    for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.5; done
}
trap finish EXIT

# A private user, as the host's end-to-end tests have.
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/run XDG_CONFIG_DIRS=$work/xdg
export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
export VD_FIXTURE_WITNESS=$work/witness
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_headless_display "$work"

mkdir -p "$work/bin"
cp "$build/bin/vantorel-dudivu" "$build/bin/taskkill" "$work/bin/"
log=$XDG_DATA_HOME/com.vantorel.dudivu/logs/vantorel-dudivu.log

wait_for() { # tenths of a second, then the command
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    return 1
}
engine_ready() { grep -q '^demarre ' "$work/witness" 2>/dev/null; }
launch_failed() { grep -q '\[app\] moteur : ' "$log" 2>/dev/null; }

# One quit: prints the milliseconds from SIGTERM to the host's end.
quit_once() { # with|without
    rm -f "$work/witness" "$log"
    if [ "$1" = with ]; then
        cp "$build/bin/fixture_moteur_obeit" "$work/bin/vantorel_dudivu_moteur"
    else
        rm -f "$work/bin/vantorel_dudivu_moteur"
    fi
    "$work/bin/vantorel-dudivu" --minimized >"$work/host.out" 2>&1 &
    host_pid=$!
    if [ "$1" = with ]; then
        wait_for 200 engine_ready || { echo "the engine did not start" >&2; exit 1; }
    else
        wait_for 200 launch_failed || { echo "the host did not try its engine" >&2; exit 1; }
    fi
    sleep 0.5 # the loop is idle
    local start end
    start=$(date +%s%N)
    kill -TERM "$host_pid"
    wait "$host_pid" || true
    end=$(date +%s%N)
    host_pid=""
    if [ "$1" = with ]; then
        grep -qx shutdown "$work/witness" || echo "the engine got no shutdown line" >&2
        local engine
        engine=$(sed -n 's/^demarre //p' "$work/witness")
        if kill -0 "$engine" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$engine/status"; then
            echo "the engine outlived the host" >&2
        fi
    fi
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

with=$(for _ in $(seq "$runs"); do quit_once with; done | median)
without=$(for _ in $(seq "$runs"); do quit_once without; done | median)
printf '%-36s %8s %8s\n' "quit to end of the host (median of $runs)" "engine" "none"
printf '%-36s %5s ms %5s ms   goal <= 700 ms with a cooperative engine\n' "" "$with" "$without"
