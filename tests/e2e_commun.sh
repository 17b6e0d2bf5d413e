# Sourced by the end-to-end scripts: reporting, waiting, and the clean-up every run needs.

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# Under errexit a failed command ends a script without a word. Once this is called, the command
# whose failure ends it is named on stderr with its line and status, once: the clean-up that
# follows may fail as it likes. Command substitutions run without errexit; what fails there
# ends nothing and is not named, unless the substitution's own failure ends the script.
name_failed_commands() {
    set -o errtrace
    trap 'failed_command_named $? "$LINENO" "${BASH_SOURCE[0]##*/}" "$BASH_COMMAND"' ERR
}
failed_command_named() {
    [[ $- == *e* ]] || return 0
    trap - ERR
    local command=$4
    [ "${#command}" -le 400 ] || command="${command:0:400}..."
    echo "FAIL: line $2 of $3: $command ended with $1" >&2
}

# Retries the command every tenth of a second, $1 times at most; fails if it never succeeds,
# saying what it waited for and for how long: on a busy machine each try takes longer.
wait_for() {
    local tenths=$1 start
    shift
    start=$(date +%s%N)
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    echo "waited $((($(date +%s%N) - start) / 1000000)) ms ($tenths tries) for: $*" | cut -c1-400 >&2
    return 1
}

# Ends every engine recorded in the fixture's witness file ("demarre <pid>" lines): the engines
# of hosts that had to be killed are still running.
kill_witnessed_engines() {
    local pid
    for pid in $(sed -n 's/^demarre //p' "$1" 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# The web view's own processes may still be finishing their writes for a moment.
remove_work_dir() {
    for _ in 1 2 3 4 5; do rm -rf "$1" 2>/dev/null && return 0; sleep 0.5; done
}

# The live children of a process running the executable $2, one pid a line. Read from the
# process's own lists of children, never from every process of the machine: the time it takes
# does not grow with what else runs. A zombie has no executable left and is not listed.
children_running() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$2" ] && echo "$child"
    done
    return 0
}
