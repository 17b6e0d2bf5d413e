# Sourced first by each case of the real host under a private X server with an XEmbed
# notification area (tests/host/e2e/*.sh), with the case's arguments:
#
#   <case> <test host> <host without icon> <engine> <taskkill> <control> <capture> [<shots>]
#
# <test host> is the host's test build: its page can be driven through a control socket
# (test_control); <capture> reads the window's pixels (capture_fenetre). <engine> is the
# fixture engine, which records its start and the "shutdown" line it receives, or for the cases
# that say so the real stand-in engine, which serves the page's own port, 8766: those must
# never run beside anything else that uses that port. <shots> is the folder for the pictures of
# the cases that keep them. Starts the run's private user and X server; each case prints what it
# checked and exits non-zero on the first failure.
set -euo pipefail
case_name=$1 test_host=$2 host_without_icon=$3 fixture=$4 taskkill=$5 control=$6 capture=$7
shots=${8:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)
source "$root/tests/e2e_commun.sh"
start_private_run
[ -x "$capture" ] || fail "no capture tool given"
source "$root/tests/host/e2e/lib/fenetre.sh"
