#!/usr/bin/env bash
# Bytes between the page and the host: the largest picture the host keeps, 2048 x 2048, there
# and back, calls over the bounds refused before they are read, the addresses bytes travel by,
# and sixteen reads of one picture at once beside the page's other calls. With the fixture
# engine; arguments as lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

install_host "$test_host"
start_host
started
case $case_name in
pixels_en_octets)
    answer=$(page_script pixels_en_octets.mjs)
    echo "$answer"
    # Calls over the bounds, refused before the host reads them. How long each took to be
    # refused once its arguments were made, and how much the host grew meanwhile (its peak from
    # here on, beside what it held).
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$host_pid/status")
    echo 5 >"/proc/$host_pid/clear_refs"
    over=$(page_script appels_trop_grands.mjs)
    peak=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$host_pid/status")
    echo "$over"
    echo "host: $((rss / 1024)) MiB before, $((peak / 1024)) MiB at its peak meanwhile"
    most=$((64 << 20)) message=$((65 << 20))
    for refusal in "70 MiB of JSON: invalid call: message too large: 73400408 bytes (at most $message)" \
        "300 MB of JSON: invalid call: message too large: 300000088 bytes (at most $message)" \
        "300 MB of bytes: invalid call: bytes too large: 300000000 bytes (at most $most)" \
        "300,000 blocks: invalid call: too many blocks of bytes: 300000 (at most 1024)"; do
        [[ $over == *"\"$refusal ("* ]] || fail "not refused as \"$refusal\": $over"
    done
    pass "calls over the bounds are refused by name: 70 MiB and 300 MB of JSON, 300 MB of bytes, 300,000 blocks"
    [ $((peak - rss)) -le $((200 * 1024)) ] || fail "the host grew by $(((peak - rss) / 1024)) MiB"
    pass "the host grew by $(((peak - rss) / 1024)) MiB meanwhile (at most 200)"
    [[ $answer == *'"rgba true 16777216 true"'* ]] || fail "the RGBA pixels: $answer"
    pass "a 2048 x 2048 picture's RGBA bytes go to the host and come back as a Uint8Array"
    [[ $answer == *'"png true 16777216 true"'* ]] || fail "the PNG's pixels: $answer"
    pass "a 2048 x 2048 PNG's bytes go to the host, its pixels come back as the canvas drew them"
    [[ $answer == *'"array 1,2,3,4,5,6,7,8"'* ]] || fail "the array of numbers: $answer"
    pass "pixels sent as an array of numbers still make a picture"
    # The host answers bytes with an address to fetch them from, as the bridge's channel sees
    # it: readable once, and never by another origin (an opaque data: frame) handed it.
    key=$(page "#call-key") || fail "no call key: $key"
    answer=$(page_script --bridge-world adresses_des_octets.mjs "{\"key\": ${key#ok }}")
    echo "$answer"
    [ "$answer" = 'ok ["address","200 1,2,3,4","404 ","frame refused","upload 403 403 403 411 400 200","made","invalid call: its bytes were not found"]' ] ||
        fail "the bytes' addresses: $answer"
    pass "the bytes' address has 128 random bits, is read once, and another origin cannot read it"
    pass "bytes are handed over only with the call key and their size, and a call takes them once"
    ;;
seize_lectures)
    # The bridge reads the sixteen blocks side by side, a piece of each in turn, so each block is
    # read slowly: on a busy machine over more than the time an unread block is kept.
    answer=$(page_script seize_lectures.mjs)
    echo "$answer"
    [[ $answer == *'"tally":{"whole":16}'* ]] ||
        fail "the sixteen reads: $answer"
    pass "sixteen reads at once of a 2048 x 2048 picture all arrive whole, beside the page's calls"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
