# Sourced first by the benchmarks of the real host's page, with their own arguments:
#   <host test build> <fixture engine> <taskkill> <control> [runs]
# sets those, and $root, and starts the private X server and user of tests/e2e_commun.sh.
set -euo pipefail
test_host=$1 fixture=$2 taskkill=$3 control=$4 runs=${5:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e_commun.sh"
start_private_run
