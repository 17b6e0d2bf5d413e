#!/usr/bin/env bash
# Where a launch meets the instance of its session: on a second display of the same user, with
# no display, without the variable that names the runtime folder, and with a runtime folder
# that cannot be written. Arguments as launches.sh says.
set -euo pipefail
# A read-only runtime folder is a mount of its own, made in a mount namespace of this run's.
if [ "$1" = read_only_runtime ] && [ -z "${SECOND_LAUNCH_MOUNTS:-}" ]; then
    unshare -m --propagation private true 2>/dev/null || {
        echo "skip: a read-only runtime folder needs a mount namespace (root)"
        exit 77
    }
    exec unshare -m --propagation private env SECOND_LAUNCH_MOUNTS=1 bash "$0" "$@"
fi
source "$(dirname "$0")/launches.sh"

# A second private X server, for a second graphical session of the same user; its display goes
# to $second_display.
start_second_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display2" >"$work/xvfb2.log" 2>&1 &
    second_xvfb=$!
    wait_for 100 test -s "$work/display2" || fail "the second X server did not start"
    second_display=":$(head -n1 "$work/display2")"
}

case $case_name in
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
*)
    fail "unknown case $case_name"
    ;;
esac
