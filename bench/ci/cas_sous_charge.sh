#!/usr/bin/env bash
# Time of one end-to-end case on a quiet machine and beside a load this script makes itself
# (idle processes, and a busy loop on every core), for the scripts of a former commit (the
# baseline) and of the working tree, run in turn in the same session. Prints every run.
#
#   cas_sous_charge.sh <build dir> <baseline commit> [runs] [idle processes] [case]
#
# The case is one of the autostart script's (ouverture_de_session by default); the baseline's
# script must know it too.
#
# Run it inside a private network namespace, as the e2e tests are run:
#   unshare -n bash -c 'ip link set lo up; bash bench/ci/cas_sous_charge.sh build HEAD~1'
set -euo pipefail
build=$(cd "$1" && pwd)
baseline=$2 runs=${3:-3} idle=${4:-1500} case_name=${5:-ouverture_de_session}
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    load_pids=()
}
trap 'stop_load; rm -rf "$work"' EXIT

# The baseline's scripts, with the shared helpers they source, where they expect them.
mkdir -p "$work/before"
git -C "$root" archive "$baseline" tests scripts | tar -x -C "$work/before"

# The case under measure, with the binaries of this build.
case_args=("$case_name" "$build/tests/host/vd_hote_essai" "$build/bin/fixture_moteur_obeit"
    "$build/bin/taskkill" "$build/tests/host/desk_test_control" "$build/tests/host/desk_adopte_orphelins")

start_load() {
    local i
    for i in $(seq "$idle"); do
        sleep 100000 &
        load_pids+=($!)
    done
    for i in $(seq "$(nproc)"); do
        bash -c 'while :; do :; done' &
        load_pids+=($!)
    done
}

process_count() { local all=(/proc/[0-9]*) && echo "${#all[@]}"; }

# One run: seconds, result (the ctest limit is 120 s; a run is cut at 300 s), load average.
run_once() { # label, version (before|after), run number
    local script=$root/tests/host/e2e/autostart_e2e.sh
    [ "$2" = before ] && script=$work/before/tests/host/e2e/autostart_e2e.sh
    local start end status=0
    start=$(date +%s%N)
    timeout -k 10 300 bash "$script" "${case_args[@]}" >"$work/out" 2>&1 || status=$?
    end=$(date +%s%N)
    local result=pass
    [ $(((end - start) / 1000000000)) -lt 120 ] || result="over ctest's 120 s"
    [ "$status" = 0 ] || result="FAIL($status): $(grep -m1 '^FAIL' "$work/out" || tail -n1 "$work/out")"
    printf '%-7s %-6s run %d  %6.1f s  processes %5d  load %s  %s\n' "$1" "$2" "$3" \
        "$(awk "BEGIN { print ($end - $start) / 1e9 }")" "$(process_count)" \
        "$(cut -d' ' -f1 /proc/loadavg)" "$result"
}

for label in quiet loaded; do
    [ "$label" = loaded ] && start_load && sleep 5
    for run in $(seq "$runs"); do
        run_once "$label" before "$run"
        run_once "$label" after "$run"
    done
    stop_load
done
