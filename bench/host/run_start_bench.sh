#!/usr/bin/env bash
# Runs the start-up benchmark on a private X server with a notification area.
#   run_start_bench.sh <start_bench> <host test build> <fixture engine> <taskkill> <baseline> [runs] [trips]
set -euo pipefail
bench=$1 host=$2 engine=$3 taskkill=$4 baseline=$5
shift 5
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/headless-display.sh"
work=$(mktemp -d)
trap 'stop_headless_display; rm -rf "$work"' EXIT
start_headless_display "$work"
mkdir -p "$work/bin"
cp "$host" "$work/bin/vantorel-dudivu"
cp "$engine" "$work/bin/vantorel_dudivu_moteur"
cp "$taskkill" "$work/bin/taskkill"
"$bench" "$work/bin" "$baseline" "$@"
