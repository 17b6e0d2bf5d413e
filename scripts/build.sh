#!/usr/bin/env bash
# Builds the interface into dist/ and the native programs into build/ (or $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

if [ -f "$root/ui/package.json" ]; then
  (cd "$root/ui" && npm run --silent build)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" --parallel
