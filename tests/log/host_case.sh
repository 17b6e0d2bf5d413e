# Sourced first by the log's e2e cases that run the real host with the chatty engine, with their
# arguments: <host> <chatty fixture engine> <taskkill>. Sets those and $root, and starts the
# private X server and user of tests/e2e_commun.sh.
set -euo pipefail
host=$1 fixture=$2 taskkill=$3 control=""
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e_commun.sh"
start_private_run
source "$root/tests/log/engine_lines.sh"

# The host started minimized with its engine writing $1 numbered lines once told to go; sets
# $lines, $log and $quit_record.
start_chatty_host() {
    lines=$1
    export VD_FIXTURE_LINES=$lines VD_FIXTURE_TAG=h VD_FIXTURE_GO=$work/go VD_FIXTURE_ADIEU="h adieu"
    log=$XDG_DATA_HOME/com.vantorel.dudivu/logs/vantorel-dudivu.log
    quit_record="[moteur] arrêté à la demande de l'app"
    install_host "$host"
    start_host --minimized
    wait_for 300 tray_embedded || fail "the tray icon was not embedded"
    wait_for 300 engine_started || fail "the engine was not started"
    [ -f "$log" ] || fail "the host set up no log"
}
