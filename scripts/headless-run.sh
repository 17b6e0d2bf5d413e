#!/usr/bin/env bash
# Runs the host without a screen: a private X server with a notification area, the host with the
# given arguments, a screenshot of the screen once the page has been drawn, then the system's
# quit message, which ends the host (and its engine) cleanly. The host's configuration folders
# are private to the run.
#   headless-run.sh <host-binary> [host arguments...]
# The screenshot goes to artifacts/screenshot.png at the repository's root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host=${1:?usage: headless-run.sh <host-binary> [args...]}
shift
source "$root/scripts/headless-display.sh"

work=$(mktemp -d)
host_pid=""
finish() {
    [ -n "$host_pid" ] && kill -TERM "$host_pid" 2>/dev/null || true
    stop_headless_display
    rm -rf "$work"
}
trap finish EXIT

# A run for show leaves no trace in the system: the host gets a private configuration folder and
# a private stand-in for the system's one, so the start-at-log-on entry its first launch writes
# (machine-wide when run as root) and its first-launch marker go away with this run.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg
export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"

start_headless_display "$work"
"$host" "$@" &
host_pid=$!

# The page is drawn when the window's picture has content and has stopped changing, and not
# before the stand-in engine has had time to bring its simulator and panel (5 s), so the
# screenshot shows live data.
earliest=$((SECONDS + ${SCREENSHOT_AFTER_SECONDS:-7}))
window=""
previous=""
steady=0
for _ in $(seq 120); do
    sleep 0.5
    kill -0 "$host_pid" 2>/dev/null || { wait "$host_pid" || true; echo "the host ended early" >&2; exit 1; }
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --name '^Vantorel Dudivu$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] || continue
    current=$(import -window "$window" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1)
    spread=$(import -window "$window" -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)
    if [ "$current" = "$previous" ] && awk "BEGIN { exit !($spread > 0.02) }"; then
        steady=$((steady + 1))
        [ $steady -ge 2 ] && [ $SECONDS -ge $earliest ] && break
    else
        steady=0
    fi
    previous=$current
done

mkdir -p "$root/artifacts"
import -window root "$root/artifacts/screenshot.png"
echo "screenshot: $root/artifacts/screenshot.png"

kill -TERM "$host_pid"
status=0
wait "$host_pid" || status=$?
host_pid=""
echo "host ended with code $status"
exit $status
