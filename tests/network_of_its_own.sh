#!/usr/bin/env bash
# Runs a command in a network of its own, only its loopback up, so that the ports it serves and
# connects to are its own: a test on the engine's fixed port then runs beside the others, and
# beside other checkouts' runs on the machine.
#
#   network_of_its_own.sh <command> [<argument>...]
#
# Configuring checked that this user may make one (cmake/EnginePort.cmake). Should it fail here
# all the same, say under another user, the command waits its turn for the shared port instead.
set -euo pipefail
if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec "$@"' bash "$@"
fi
echo "no network of its own here: waiting for the engine's port" >&2
exec flock "${TMPDIR:-/tmp}/vantorel-dudivu-engine-port.lock" "$@"
