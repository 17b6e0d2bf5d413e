#!/usr/bin/env bash
# End-to-end runs of later launches against the real host under a private X server, each
# host with a fixture engine beside it that records its start and the "shutdown" it receives.
#
#   second_launch_e2e.sh <case> <host> <fixture engine> <taskkill>
#
# Every launch shares one runtime directory ($XDG_RUNTIME_DIR), as launches of one user do, and
# the private X server's display unless $display names another; $session gives it a session
# name, as a terminal's launch has and the session's service manager's has not. Each gets its
# own data folder, so that a log file shows which launch opened one.
set -euo pipefail
case_name=$1 host=$2 fixture=$3 taskkill=$4
# A read-only runtime folder is a mount of its own, made in a mount namespace of this run's.
if [ "$case_name" = read_only_runtime ] && [ -z "${SECOND_LAUNCH_MOUNTS:-}" ]; then
    unshare -m --propagation private true 2>/dev/null || {
        echo "skip: a read-only runtime folder needs a mount namespace (root)"
        exit 77
    }
    exec unshare -m --propagation private env SECOND_LAUNCH_MOUNTS=1 bash "$0" "$@"
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/headless-display.sh"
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
# Every launch still alive holds the guard or has opened its log as an unguarded instance.
only_running_instances_left() {
    local n pid
    for n in "${!all[@]}"; do
        pid=${all[$n]}
        gone "$pid" || holds_guard "$pid" || [ -f "$(log_of $((n + 1)))" ] || return 1
    done
}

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

# A second private X server, for a second graphical session of the same user; its display goes
# to $second_display.
start_second_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display2" >"$work/xvfb2.log" 2>&1 &
    second_xvfb=$!
    wait_for 100 test -s "$work/display2" || fail "the second X server did not start"
    second_display=":$(head -n1 "$work/display2")"
}

# Peers of this user that connect to the receiver at $1 and send half of a launch's frame, $2
# of them, $3 seconds apart (at once unless given), then nothing more. Once all are connected,
# $work/peers_ready appears; each peer the receiver cuts off is counted in $work/peers_cut.
stalled_peers() {
    perl -MIO::Socket::UNIX -e '
        my ($path, $count, $ready, $cut, $pace) = @ARGV;
        my @peers;
        for (1 .. $count) {
            select(undef, undef, undef, $pace) if $pace > 0;
            my $peer = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $path) or die "$!";
            my $payload = "/stalled|prog\0";
            my $frame = pack("Q<L<", 0x606, length $payload) . $payload;
            syswrite($peer, substr($frame, 0, length($frame) / 2)) or die "$!";
            push @peers, $peer;
        }
        open(my $done, ">", $ready) or die "$!";
        close($done);
        my $ended = 0;
        local $SIG{ALRM} = sub { die "not every peer was cut off\n" };
        alarm 120;
        for my $peer (@peers) {
            my $got = sysread($peer, my $buffer, 64);
            $ended++ if defined $got && $got == 0;
        }
        open(my $out, ">", $cut) or die "$!";
        print $out "$ended\n";' "$1" "$2" "$work/peers_ready" "$work/peers_cut" "${3:-0}" &
    pids+=("$!")
    wait_for 300 test -e "$work/peers_ready" || fail "the stalled peers did not connect"
}

# Starts launch 1 hidden and gives in $baseline how long it took to listen: what a launch costs
# here and now before it reaches its set-up, which a later launch pays as well. A busy machine
# stretches it as it stretches every later launch. The pace the bounds follow, $pace, is that
# time but 1 s at least: the polls that time a later launch cost a few tenths on any machine.
first_with_baseline() {
    local start
    start=$(date +%s%N)
    launch 1 --minimized
    wait_for 600 listening || fail "no launch listens for later ones"
    baseline=$((($(date +%s%N) - start) / 1000000))
    pace=$((baseline > 1000 ? baseline : 1000))
    started 1
}

# How many times the pace a later launch may take to hand over and end. Measured: 0.9 to 3.6
# times, alone and beside a load several times the cores. A peer holding a place would cost its
# 10 s limit on top: on a quiet machine, where a launch listens within 1.3 s, past 7 times. The
# window then comes forward within as many times the pace again, however the machine polls it.
pace_ratio=6

# Launch $1 hands over and ends within $pace_ratio times the pace, and the window comes forward;
# the times go to $elapsed (until the launch ends) and $shown (until the window is in front).
hands_over_quickly() {
    local start
    start=$(date +%s%N)
    launch "$1"
    forwarded "$1" "$launched" 1 $((pace * pace_ratio / 100 + 300))
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$elapsed" -lt $((pace * pace_ratio)) ] ||
        fail "launch $1 ended after $elapsed ms, $((elapsed / pace)).$((elapsed * 10 / pace % 10)) times the pace $pace ms (a first launch listens after $baseline ms); at most $pace_ratio times"
    wait_for $((pace * pace_ratio / 100 + 100)) in_front_now ||
        fail "the window was not brought forward (launch $1 ended with 0 after $elapsed ms): $(window_state)"
    shown=$((($(date +%s%N) - start) / 1000000))
}
# The window's state as the checks of in_front read it.
window_state() {
    local id
    id=$(main_window) || { echo "no window"; return 0; }
    echo "window $id: $(viewable "$id" && echo viewable || echo "not viewable"), $(minimised "$id" && echo minimised || echo "not minimised"), topmost $(topmost || echo none), focus $(xdotool getwindowfocus 2>/dev/null || echo none)"
}
in_front_now() {
    local id
    id=$(main_window) && in_front "$id"
}

case $case_name in
hidden | hidden_minimized)
    launch 1 --minimized
    first=$launched
    started 1
    sleep 0.5
    main_window >/dev/null && viewable "$(main_window)" && fail "the first instance's window is shown"
    if [ "$case_name" = hidden ]; then launch 2; else launch 2 --minimized; fi
    forwarded 2 "$launched" 1
    wait_for 50 main_window >/dev/null || fail "the window was not shown"
    wait_for 50 in_front "$(main_window)" || fail "the window was not brought forward"
    pass "a later launch (${case_name/hidden_minimized/with --minimized}) shows the hidden window in front, focused, and ends with 0 leaving no log or engine"
    ;;
covered)
    launch 1
    started 1
    wait_for 50 main_window >/dev/null || fail "the window is not shown"
    id=$(main_window)
    # Another window goes above it and takes the focus.
    xdotool windowraise "$TRAY_HOST_WINDOW" windowfocus "$TRAY_HOST_WINDOW"
    wait_for 20 bash -c "[ \"\$(xdotool getwindowfocus)\" = $TRAY_HOST_WINDOW ]" ||
        fail "the other window did not take the focus"
    launch 2 --minimized
    forwarded 2 "$launched" 1
    wait_for 50 in_front "$id" || fail "the window was not brought forward"
    pass "a later launch brings a covered window back in front and focused"
    ;;
frozen)
    first_with_baseline
    first=$launched
    kill -STOP "$first"
    start=$(date +%s%N)
    launch 2
    ended_with 2 "$launched" $((pace * pace_ratio / 100 + 300))
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$code" = 0 ] || fail "the later launch ended with $code"
    # Its 10 s limit, and no more than a launch costs here and now on top.
    [ "$elapsed" -ge 9500 ] && [ "$elapsed" -lt $((10000 + pace * pace_ratio)) ] ||
        fail "the later launch waited $elapsed ms (10 s, and at most $pace_ratio times the pace $pace ms on top; a first launch listens after $baseline ms)"
    main_window >/dev/null && fail "the window was shown while the first instance was frozen"
    [ ! -e "$work/data2" ] || fail "the later launch opened a log"
    kill -CONT "$first"
    pass "a frozen first instance keeps a later launch waiting $elapsed ms, then it ends with 0"
    ;;
displays)
    # The session's service manager starts the host at log-on: it passes the display on, but no
    # session name. Then the user starts it from a terminal, which has both.
    launch 1 --minimized
    first=$launched
    started 1
    session=5 launch 2
    forwarded 2 "$launched" 1
    wait_for 50 main_window >/dev/null || fail "launch 2 showed no window"
    wait_for 50 in_front "$(main_window)" || fail "launch 2 did not bring the window forward"
    pass "a terminal's launch after the service manager's, on one display, hands over: one instance"
    # A second graphical session of the same user, on a display of its own.
    start_second_display
    display=$second_display session=6 launch 3 --minimized
    third=$launched
    wait_for 200 has_engines 2 || fail "the launch on the second display started no engine"
    gone "$third" && fail "the launch on the second display ended"
    wait_for 50 test -S "$(display_folder "$second_display")/$socket_name" ||
        fail "the launch on the second display does not listen"
    holds_guard "$third" || fail "the launch on the second display holds no guard of its own"
    [ -f "$(log_of 3)" ] || fail "the launch on the second display has no log file"
    pass "a launch on a second display of the same user runs an instance of its own"
    shown_on_second() {
        local id
        id=$(DISPLAY=$second_display main_window_of "$third") && DISPLAY=$second_display viewable "$id"
    }
    shown_on_second && fail "the second display's instance shows its window before any launch"
    display=$second_display launch 4
    forwarded 4 "$launched" 2
    wait_for 50 shown_on_second || fail "launch 4 did not show the second display's window"
    pass "a later launch on the second display reaches that display's instance"
    ;;
crowded | crowded_paced)
    # A hundred peers of this user, each stalled half-way through its frame, at once or over
    # about five seconds, then a real launch: its frame is read as soon as it arrives.
    first_with_baseline
    if [ "$case_name" = crowded ]; then stalled_peers "$socket" 100; else stalled_peers "$socket" 100 0.05; fi
    hands_over_quickly 2
    pass "a launch behind 100 stalled peers (${case_name/crowded_paced/paced}) ends with 0 after $elapsed ms and brings the window forward after $shown ms (a first launch listens after $baseline ms)"
    wait_for 300 test -s "$work/peers_cut" || fail "the stalled peers were not cut off"
    [ "$(cat "$work/peers_cut")" = 100 ] || fail "$(cat "$work/peers_cut") of 100 stalled peers were cut off"
    pass "all 100 stalled peers were cut off unanswered"
    ;;
no_runtime_variable)
    # The session's runtime folder, as the login manager makes it; su, sudo and a cron job pass
    # the display on, but not the variable that names the folder.
    export XDG_RUNTIME_DIR=$DESK_RUNTIME_ROOT/$(id -u)
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    socket="$(display_folder "$DISPLAY")/$socket_name"
    launch 1 --minimized
    started 1
    without=XDG_RUNTIME_DIR launch 2
    forwarded 2 "$launched" 1
    wait_for 50 main_window >/dev/null || fail "the window was not shown"
    wait_for 50 in_front "$(main_window)" || fail "the window was not brought forward"
    ! ls -d "$XDG_CACHE_HOME"/desk-session-* 2>/dev/null || fail "a launch made a folder in the cache"
    pass "a launch without XDG_RUNTIME_DIR hands over to the session's instance and ends with 0"
    ;;
read_only_runtime)
    # The runtime folder cannot be written (a full or read-only file system): the instance is
    # kept in the cache folder, where every later launch meets it.
    mount --bind "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
    mount -o remount,bind,ro "$XDG_RUNTIME_DIR"
    touch "$XDG_RUNTIME_DIR/probe" 2>/dev/null && fail "the runtime folder is writable"
    cached() { find "$XDG_CACHE_HOME" -type s -name "$socket_name" 2>/dev/null | grep -q .; }
    launch 1 --minimized
    wait_for 200 cached || fail "the first launch does not listen in the cache folder"
    wait_for 200 has_engines 1 || fail "the engine was not started"
    ! grep -i 'single-instance\|cannot reach' "$work/err1" || fail "the first launch has no guard"
    launch 2
    forwarded 2 "$launched" 1
    wait_for 50 main_window >/dev/null || fail "the window was not shown"
    wait_for 50 in_front "$(main_window)" || fail "the window was not brought forward"
    pass "with a read-only runtime folder, a later launch hands over to the instance in the cache"
    # The runtime folder can be written again; the instance is still where it was.
    mount -o remount,bind,rw "$XDG_RUNTIME_DIR"
    launch 3
    forwarded 3 "$launched" 1
    pass "once the runtime folder can be written again, a launch still hands over"
    ;;
no_display)
    # An instance in the user's folder, as one without a display keeps it there, stood in for by
    # a listener that holds the guard and answers one launch.
    perl -MIO::Socket::UNIX -MFcntl=:flock -e '
        my ($folder, $name, $ready, $received) = @ARGV;
        open(my $guard, ">", "$folder/com.vantorel.dudivu-sim") or die "$!";
        flock($guard, LOCK_EX | LOCK_NB) or die "$!";
        my $server = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => "$folder/$name",
            Listen => 4) or die "$!";
        open(my $done, ">", $ready) or die "$!";
        close($done);
        my $peer = $server->accept() or die "$!";
        my $header = "";
        sysread($peer, $header, 12 - length $header, length $header) while length $header < 12;
        my ($tag, $size) = unpack("Q<L<", $header);
        my $payload = "";
        sysread($peer, $payload, $size - length $payload, length $payload)
            while length $payload < $size;
        syswrite($peer, pack("q<", 1));
        open(my $out, ">", $received) or die "$!";
        print $out $payload;
        close($out);
        sleep 60;' "$XDG_RUNTIME_DIR" "$socket_name" "$work/listening" "$work/received" &
    pids+=("$!")
    wait_for 100 test -e "$work/listening" || fail "the stand-in instance does not listen"
    (unset DISPLAY WAYLAND_DISPLAY; launch 1 --minimized; ended_with 1 "$launched" 150
        echo "$code" >"$work/code1")
    code=$(cat "$work/code1")
    [ "$code" = 0 ] || fail "a launch without a display ended with $code: $(cat "$work/err1")"
    [ -s "$work/received" ] || fail "the running instance received nothing"
    tr -d '\0' <"$work/received" | grep -q -- '|--minimized$' ||
        fail "the running instance received $(tr -d '\0' <"$work/received")"
    [ ! -e "$work/data1" ] || fail "the launch without a display opened a log"
    pass "a later launch without a display hands over and ends with 0"
    ;;
stalled_peers)
    # Two local peers each send half of a launch's frame, then nothing more.
    first_with_baseline
    stalled_peers "$socket" 2
    hands_over_quickly 2
    pass "a later launch behind two stalled peers ends with 0 after $elapsed ms and shows the window after $shown ms (a first launch listens after $baseline ms)"
    ;;
during_stop)
    launch 1 --minimized
    first=$launched
    started 1
    kill -TERM "$first"
    # The engine is told to stop after the guard is let go; the host is caught in the stop.
    for _ in $(seq 1000); do
        grep -qx shutdown "$work/witness" 2>/dev/null && break
        sleep 0.01
    done
    kill -STOP "$first"
    grep -q '^State:.*T' "/proc/$first/status" 2>/dev/null ||
        fail "the host ended before it could be held in its stop"
    listening && fail "the stopping host still listens"
    launch 2 --minimized
    second=$launched
    started 2
    [ -f "$(log_of 2)" ] || fail "the new instance has no log file"
    gone "$second" && fail "the new instance ended"
    pass "a launch while the old host stops its engine starts a new instance with log and engine"
    kill -CONT "$first"
    ended_with 1 "$first" 150
    [ "$code" = 0 ] || fail "the old host ended with $code"
    listening || fail "the new instance stopped listening when the old one ended"
    launch 3
    ended_with 3 "$launched" 150
    [ "$code" = 0 ] && [ ! -e "$work/data3" ] || fail "a third launch did not hand over"
    pass "the old host ends with 0, and the next launch hands over to the new instance"
    ;;
simultaneous)
    # Twenty launches at once with no instance running. The one whose claim comes first is
    # the first instance; each other one either finds its receiver and hands over (ends with
    # 0, nothing of its own) or, claiming in the instant before the receiver exists, runs on
    # as an unguarded full instance.
    for n in $(seq 1 20); do launch "$n" --minimized; done
    all=("${pids[@]}")
    wait_for 300 listening || fail "nobody listens for later launches"
    # Those that hand over end within moments; the guard's holder and unguarded instances run on.
    wait_for 150 only_running_instances_left || true
    handed=0 unguarded=0 first=""
    for n in $(seq 1 20); do
        pid=${all[$((n - 1))]}
        if gone "$pid"; then
            code=0
            wait "$pid" || code=$?
            [ "$code" = 0 ] || fail "launch $n ended with $code"
            [ ! -e "$work/data$n" ] || fail "launch $n handed over but opened a log"
            handed=$((handed + 1))
        elif holds_guard "$pid"; then
            [ -z "$first" ] || fail "launches $first and $n both hold the guard"
            first=$n
        else
            [ -f "$(log_of "$n")" ] || fail "launch $n neither handed over nor runs as an instance"
            grep -q 'does not answer' "$work/err$n" || fail "launch $n runs unguarded without saying so"
            unguarded=$((unguarded + 1))
        fi
    done
    [ -n "$first" ] || fail "no launch holds the guard"
    inode=$(stat -c %i "$guard")
    [ "$(grep -c ":$inode " /proc/locks)" = 1 ] || fail "the guard is held more than once"
    pass "20 launches at once: launch $first is the first instance, $handed handed over, $unguarded run unguarded"
    launch 21
    ended_with 21 "$launched" 150
    [ "$code" = 0 ] && [ ! -e "$work/data21" ] || fail "a later launch did not hand over"
    pass "a later launch hands over to the first instance"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
