#!/usr/bin/env bash
# A later launch against an instance that does not read it at once: a frozen first instance
# keeps it waiting its 10 s limit and no more; peers stalled half-way through their frames,
# two or a hundred, at once or paced, hold it up no more than a few times what a launch costs
# here and now. Arguments as launches.sh says.
source "$(dirname "$0")/launches.sh"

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
stalled_peers)
    # Two local peers each send half of a launch's frame, then nothing more.
    first_with_baseline
    stalled_peers "$socket" 2
    hands_over_quickly 2
    pass "a later launch behind two stalled peers ends with 0 after $elapsed ms and shows the window after $shown ms (a first launch listens after $baseline ms)"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
