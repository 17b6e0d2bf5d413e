#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host with the stand-in engine beside it.
# Without a display it runs under Xvfb and saves a screenshot to artifacts/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

host="$build/bin/vantorel-dudivu"
if [ -n "${DISPLAY:-}" ]; then
  exec "$host" "$@"
fi
exec "$root/scripts/headless-run.sh" "$host" "$@"
