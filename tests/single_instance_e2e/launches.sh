# Sourced first by the cases of later launches against the real host under a private X server
# (tests/single_instance_e2e/*_e2e.sh), each host with a fixture engine beside it that records
# its start and the "shutdown" it receives. Every case takes the same arguments:
#
#   <case> <host> <fixture engine> <taskkill>
#
# Every launch shares one runtime directory ($XDG_RUNTIME_DIR), as launches of one user do, and
# the private X server's display unless $display names another; $session gives it a session
# name, as a terminal's launch has and the session's service manager's has not. Each gets its
# own data folder, so that a log file shows which launch opened one.
set -euo pipefail
case_name=$1 host=$2 fixture=$3 taskkill=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/e2e_commun.sh"

work=$(mktemp -d)
pids=()
finish() {
    local status=$?
    local pid
    trap - ERR
    for pid in "${pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait_for 150 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    kill_witnessed_engines "$work/witness"
    [ -n "${second_xvfb:-}" ] && kill "$second_xvfb" 2>/dev/null && wait "$second_xvfb" 2>/dev/null
    stop_headless_display
    remove_work_dir "$work"
    exit "$status"
}
trap finish EXIT
name_failed_commands

gone() { ! kill -0 "$1" 2>/dev/null; }
holds_guard() { grep -q "FLOCK .* $1 " /proc/locks; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
export XDG_RUNTIME_DIR=$work/run VD_FIXTURE_WITNESS=$work/witness XDG_CONFIG_DIRS=$work/xdg
unset XDG_SESSION_ID
# The session's runtime folders are looked for here instead of /run/user: none unless a case
# makes one.
export DESK_RUNTIME_ROOT=$work/run-user
export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/bin" && chmod 700 "$XDG_RUNTIME_DIR"
cp "$host" "$work/bin/vantorel-dudivu"
cp "$fixture" "$work/bin/vantorel_dudivu_moteur"
cp "$taskkill" "$work/bin/taskkill"
socket_name=com.vantorel.dudivu-sic+com.vantorel.dudivu-siw
# The folder of the instance on X display $1 (":N"), inside the user's runtime folder.
display_folder() { echo "$XDG_RUNTIME_DIR/desk-session-x%3A${1#:}"; }

# Starts launch number $1 in the background with the remaining arguments, in the session
# $session names (none when it is empty), without the variable $without names; its pid goes to
# $launched and to the list ended at clean-up.
launch() {
    local n=$1
    shift
    mkdir -p "$work/launch$n"
    (cd "$work/launch$n" && exec env ${without:+-u "$without"} XDG_DATA_HOME="$work/data$n" \
        ${display:+DISPLAY=$display} ${session:+XDG_SESSION_ID=$session} \
        "$work/bin/vantorel-dudivu" "$@" >"$work/out$n" 2>"$work/err$n") &
    launched=$!
    pids+=("$launched")
}

log_of() { echo "$work/data$1/com.vantorel.dudivu/logs/vantorel-dudivu.log"; }
engines_started() {
    [ -f "$work/witness" ] || { echo 0; return; }
    grep -c '^demarre ' "$work/witness" || true
}
has_engines() { [ "$(engines_started)" -ge "$1" ]; }
listening() { [ -S "$socket" ]; }

# Waits for launch $1 (pid $2) to end within $3 tenths of a second; its exit code goes to $code.
ended_with() {
    wait_for "$3" gone "$2" || fail "launch $1 did not end"
    code=0
    wait "$2" || code=$?
}

# A first instance is up: it listens and its engine runs.
started() {
    wait_for 600 listening || fail "no launch listens for later ones"
    wait_for 600 has_engines "$1" || fail "the engine was not started ($(engines_started) started)"
}

# The window "main": the host's 460-pixel-wide window (the tray icon carries the same name).
main_window() {
    local id
    for id in $(xdotool search --name '^Vantorel Dudivu$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 460' && { echo "$id"; return 0; }
    done
    return 1
}
# The window "main" of the host with process id $1.
main_window_of() {
    local id
    for id in $(xdotool search --all --pid "$1" --name '^Vantorel Dudivu$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 460' && { echo "$id"; return 0; }
    done
    return 1
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The viewable top-level window highest in the stacking order (xwininfo lists the top first):
# two programs, however many windows there are, so that a busy machine does not make the
# question itself slow.
topmost() {
    local shown id
    shown=" $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | tr '\n' ' ') "
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        id=$(printf '%d' "$id")
        [[ $shown == *" $id "* ]] && { echo "$id"; return 0; }
    done
    return 1
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Iconic as the window manager records it, or hidden as the desktop's state says.
minimised() {
    xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'Iconic' ||
        xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_HIDDEN'
}

# The window is shown, restored, in front of every other window and focused.
in_front() {
    local id=$1
    viewable "$id" && ! minimised "$id" && [ "$(topmost)" = "$id" ] && focused "$id"
}

# A later launch ends with 0 within $4 tenths of a second (15 s unless given) and leaves nothing
# of its own: no log folder, no engine.
forwarded() {
    local n=$1 pid=$2 engines=$3
    ended_with "$n" "$pid" "${4:-150}"
    [ "$code" = 0 ] || fail "launch $n ended with $code"
    [ ! -e "$work/data$n" ] || fail "launch $n made $(find "$work/data$n" | tail -n1)"
    [ "$(engines_started)" = "$engines" ] || fail "launch $n started an engine"
}

start_headless_display "$work"
socket="$(display_folder "$DISPLAY")/$socket_name"
guard="$(display_folder "$DISPLAY")/com.vantorel.dudivu-sim"
