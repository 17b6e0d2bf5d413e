# Sourced first by every end-to-end script: reporting, waiting and the clean-up every run needs,
# the private X server of scripts/headless-display.sh, and the start of one run of the real host
# as a private user (start_private_run) with what its cases look at: the window, the tray icon,
# the engine fixture's witness, the page through the control socket.

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/headless-display.sh"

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

# One run of the real host, once the script has set $fixture, $taskkill and $control: a work
# folder ($work), a private user in it and a private X server, all cleaned up on exit (finish).
start_private_run() {
    work=$(mktemp -d)
    host_pid=""
    window_manager_pid=""
    # Engines a case started without a witness (the real stand-in engine), to be ended at the end.
    real_engines=()
    # Empty, or a command that runs the host as another user.
    run_as=()
    trap finish EXIT
    # Its own home, data, configuration, session and registry directories, and a private stand-in
    # for the system's configuration folder, whose autostart folder is the machine-wide
    # start-at-log-on list: root may write it, as root may write /etc/xdg.
    export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
    export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/run XDG_CONFIG_DIRS=$work/xdg
    export DESK_REGISTRY_MACHINE=$work/registry/machine DESK_REGISTRY_USER=$work/registry/user
    export VD_FIXTURE_WITNESS=$work/witness DESK_TEST_CONTROL=$work/control.sock
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_DIRS" && chmod 700 "$XDG_RUNTIME_DIR"
    name_failed_commands
    start_headless_display "$work"
}

finish() {
    local status=$?
    trap - ERR
    if [ -n "$host_pid" ]; then
        # A host still running is asked to quit, so that it stops its engine and web processes.
        kill -TERM "$host_pid" 2>/dev/null || true
        wait_for 100 host_ended || kill -KILL "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
    fi
    kill_witnessed_engines "$work/witness"
    local pid
    for pid in "${real_engines[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    if [ -n "$window_manager_pid" ]; then
        kill "$window_manager_pid" 2>/dev/null || true
        wait "$window_manager_pid" 2>/dev/null || true
    fi
    stop_headless_display
    # A failed case keeps what the host wrote on stderr (a sanitizer's report, a fault) in its
    # own output: the work folder, and the file with it, goes now. The tail of a long one.
    if [ "$status" != 0 ] && [ -s "$work/host.err" ]; then
        echo "--- the host's stderr (last 64 KiB) ---" >&2
        tail -c 65536 "$work/host.err" >&2
        echo "--- end of the host's stderr ---" >&2
    fi
    remove_work_dir "$work"
    exit "$status"
}

# The host, the engine and taskkill side by side, as they ship.
install_host() {
    mkdir -p "$work/bin"
    cp "$1" "$work/bin/vantorel-dudivu"
    cp "$fixture" "$work/bin/vantorel_dudivu_moteur"
    cp "$taskkill" "$work/bin/taskkill"
}

start_host() {
    "${run_as[@]}" "$work/bin/vantorel-dudivu" "$@" >"$work/host.out" 2>"$work/host.err" &
    host_pid=$!
}

# A host the session started is not this shell's child: once ended it may stay a zombie.
host_ended() {
    ! kill -0 "$host_pid" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$host_pid/stat" 2>/dev/null)" = Z ]
}

# Waits for the host's end (within 15 s) and keeps its exit code in $code. Not in a subshell:
# only this shell can wait for its child.
wait_host_end() {
    wait_for 150 host_ended || fail "the host did not end"
    code=0
    wait "$host_pid" || code=$?
    host_pid=""
}

engine_started() { grep -q '^demarre ' "$work/witness" 2>/dev/null; }
engine_got_shutdown() { grep -qx 'shutdown' "$work/witness" 2>/dev/null; }

# The page's answers to the lines given, one a line. A call that fails says on stderr what it
# asked and what came back: the script may end on it.
page() {
    local answer status=0
    answer=$("$control" "$DESK_TEST_CONTROL" "$@") || status=$?
    [ -z "$answer" ] || echo "$answer"
    if [ "$status" != 0 ]; then
        echo "page call failed ($status): asked: $* ; answered: ${answer:-nothing}" | cut -c1-2000 >&2
    fi
    return "$status"
}
page_ready() {
    [ "$(page "return document.readyState === 'complete' && typeof window.__DESK__ === 'object'" 2>/dev/null)" = "ok true" ]
}

# A script of the page kept as a module of its own (tests/host/e2e/page/$1), whose default export
# is an async function: run with the JSON value $2 (null unless given) as its one argument, in
# the bridge's script world when --bridge-world comes first; prints the answer as page() does.
# The control reads one line: the module's line ends go as U+2028, which JavaScript reads as
# line ends too, so its comments end where they did.
page_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/host/e2e/page
page_script() {
    local world="" line text=""
    [ "$1" != --bridge-world ] || { world="#bridge-world " && shift; }
    while IFS= read -r line; do text+=$line$'\xe2\x80\xa8'; done <"$page_scripts/$1"
    [[ $text == *"export default async function"* ]] || fail "$1 exports no async function"
    page "${world}return await (${text/export default /})(${2:-null})"
}

# Whether the page script $2, given the JSON value $3, answers the JSON value $1; quietly, for
# wait_for.
page_answers() { [ "$(page_script "$2" "${3:-null}" 2>/dev/null)" = "ok $1" ]; }

# The text $1 as a JSON string, for a page script's argument. Our own texts: no control
# characters.
json_text() {
    [[ $1 != *[[:cntrl:]]* ]] || fail "a control character in the text for the page: $1"
    local text=${1//\\/\\\\}
    printf '"%s"' "${text//\"/\\\"}"
}

# The window "main": the host's viewable 460-pixel-wide window (the tray icon shares its name).
main_window_visible() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Vantorel Dudivu$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 460' && return 0
    done
    return 1
}
main_window_hidden() { ! main_window_visible; }

# The tray icon is embedded when its window sits inside the notification area's window.
tray_icon_window() {
    xwininfo -children -id "$TRAY_HOST_WINDOW" | sed -n 's/^ *\(0x[0-9a-f]*\) "Vantorel Dudivu".*/\1/p' | head -n1
}
tray_embedded() { [ -n "$(tray_icon_window)" ]; }

click_tray() {
    local id x y w h
    id=$(tray_icon_window)
    x=$(xwininfo -id "$id" | sed -n 's/ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$id" | sed -n 's/ *Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$id" | sed -n 's/ *Width: *//p')
    h=$(xwininfo -id "$id" | sed -n 's/ *Height: *//p')
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
}

# The tray menu: the popup with the host's two items, "Afficher" above "Quitter".
choose_quitter() {
    local menu=""
    wait_for 50 bash -c 'xdotool search --onlyvisible --class vantorel-dudivu 2>/dev/null |
        while read -r id; do xwininfo -id "$id" | grep -q "Override Redirect State: yes" && echo "$id"; done |
        grep -q .' || fail "the tray menu did not open"
    for id in $(xdotool search --onlyvisible --class vantorel-dudivu); do
        xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && menu=$id
    done
    local x y w h
    x=$(xwininfo -id "$menu" | sed -n 's/ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$menu" | sed -n 's/ *Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$menu" | sed -n 's/ *Width: *//p')
    h=$(xwininfo -id "$menu" | sed -n 's/ *Height: *//p')
    xdotool mousemove $((x + w / 2)) $((y + h * 3 / 4)) sleep 0.2 click 1
}

# A started host: window per the arguments, tray icon embedded, engine running, page loaded.
started() {
    wait_for 200 tray_embedded || fail "the tray icon was not embedded"
    wait_for 200 engine_started || fail "the engine was not started"
    wait_for 200 page_ready || fail "the page did not load"
}

# A real window manager on the private display, for the cases that need a window iconified:
# a bare X server ignores the request. It reads the system's own configuration, not the
# private user's empty one.
start_window_manager() {
    command -v openbox >/dev/null || fail "openbox is missing: run scripts/install-deps.sh"
    XDG_CONFIG_DIRS=/etc/xdg openbox --sm-disable >"$work/openbox.log" 2>&1 &
    window_manager_pid=$!
    wait_for 100 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
        fail "the window manager did not start: $(cat "$work/openbox.log")"
}

# Iconified as the window manager records it on the window itself.
window_iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

# Runs the host as an ordinary user ("nobody"), who owns the private directories but cannot
# write the machine-wide registry hive, as on a desktop.
as_ordinary_user() {
    [ "$(id -u)" = 0 ] || { echo "skipped: switching to an ordinary user needs root"; exit 77; }
    local user=65534
    mkdir -p "$DESK_REGISTRY_MACHINE" "$DESK_REGISTRY_USER"
    touch "$VD_FIXTURE_WITNESS"
    chown "$user:$user" "$work" "$VD_FIXTURE_WITNESS"
    chown -R "$user:$user" "$HOME" "$XDG_RUNTIME_DIR" "$DESK_REGISTRY_USER"
    run_as=(setpriv --reuid="$user" --regid="$user" --clear-groups)
}


