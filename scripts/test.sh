#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the interface's unit tests (Vitest) and the native, integration and end-to-end tests (CTest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

status=0
if [ -f "$root/ui/package.json" ]; then
  (cd "$root/ui" && NO_COLOR=1 npm run --silent test) || status=1
fi
# Every test carries its own limit (tests/times_alone.txt).
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" || status=1
exit $status
