#!/usr/bin/env bash
# Calls the host must refuse without harm: from frames handed the call key, with a wrong key in
# their thousands, and with arguments that try to add to the head the bridge's channel writes.
# The page's own calls go on after them. With the fixture engine; arguments as lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

# The page's own call, answered as before.
own_calls_go_on() {
    answer=$(page "return await window.__DESK__.invoke('desk:app|version')")
    [ "$answer" = 'ok "0.2.0"' ] || fail "the page's call after them: $answer"
    pass "the page's own calls go on as before"
}

install_host "$test_host"
start_host
started
case $case_name in
cadres)
    key=$(page "#call-key") || fail "no call key: $key"
    answer=$(page_script cadres.mjs "{\"key\": ${key#ok }}")
    echo "$answer"
    [[ $answer == *'"data":{'* && $answer == *'"blob":{'* ]] || fail "the frames did not report: $answer"
    [[ $answer != *'answered \"'* ]] || fail "a frame's call was accepted: $answer"
    [[ $answer == *'"top":"0.2.0"'* ]] || fail "the top page's call failed: $answer"
    pass "frames handed the call key get no call through; the top page's calls still work"
    ;;
appels_abandonnes)
    answer=$(page_script --bridge-world appels_abandonnes.mjs)
    [ "$answer" = 'ok "released"' ] || fail "the dropped calls: $answer"
    dropped=$(grep -c '^call dropped: wrong call key: received a key of 4 bytes$' "$work/host.err" || true)
    [ "$dropped" = 2000 ] || fail "$dropped lines on stderr for 2000 dropped calls"
    pass "2000 calls with a wrong key are dropped, each with its line, and none is kept"
    # The line says a wrong key came, never what the host's key is: no stream or file of the host
    # holds its first eight characters.
    key=$(page "#call-key") || fail "no call key: $key"
    key=${key#ok \"} key=${key%\"}
    [ ${#key} = 20 ] || fail "the call key read: $key"
    held=$(grep -rlF -- "${key:0:8}" "$work/host.out" "$work/host.err" "$work/home" 2>/dev/null || true)
    [ -z "$held" ] || fail "the host's key is in $held"
    pass "no stream or file of the host holds the call key"
    own_calls_go_on
    ;;
arguments_hostiles)
    # Each is refused by name; none runs another command, none goes unanswered.
    answer=$(page_script arguments_hostiles.mjs)
    echo "$answer"
    refused='invalid call: its arguments are not one JSON value'
    expected=$(printf '"%s: error %s",' 'another command' "$refused" 'another key' "$refused" \
        'bytes elsewhere' "$refused" 'broken text' "$refused" 'a second value' "$refused" \
        'a NUL after its value' "$refused")
    [ "$answer" = "ok [$expected\"its own arguments: value \\\"0.2.0\\\"\"]" ] ||
        fail "the arguments' texts: $answer"
    pass "arguments that add a command, a key or bytes to the head, broken or doubled, are refused by name"
    own_calls_go_on
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
