#!/usr/bin/env bash
# The page's calls to the host through its bridge: refused where the table does not grant them,
# events back to the page, and the content types of the page's own files. With the fixture
# engine; arguments as lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

install_host "$test_host"
start_host
started
case $case_name in
refus_acl)
    answer=$(page "try { await window.__DESK__.invoke('desk:window|show', { label: 'main' }); return 'resolved'; } catch (e) { return e; }")
    [ "$answer" = 'ok "Command desk:window|show not allowed by ACL"' ] || fail "answer: $answer"
    pass "a call the table does not grant is rejected: $answer"
    answer=$(page "let deep = 1; for (let i = 0; i < 40; i++) deep = [deep]; try { await window.__DESK__.invoke('desk:app|version', { deep }); return 'resolved'; } catch (e) { return e; }")
    [ "$answer" = 'ok "invalid call: arguments nested too deeply"' ] || fail "answer: $answer"
    pass "arguments nested too deeply are refused as such: $answer"
    answer=$(page "return [window.__DESK__.windowLabel, window.__DESK__.webviewLabel]")
    [ "$answer" = 'ok ["main","main"]' ] || fail "labels: $answer"
    pass "the page knows its window's and web view's labels"
    ;;
evenements)
    answer=$(page "window.__recus = []; await window.__DESK__.listen('essai', (e) => window.__recus.push(e.payload)); await window.__DESK__.emit('essai', { n: 42 }); for (let i = 0; i < 50 && window.__recus.length === 0; i++) await new Promise((r) => setTimeout(r, 20)); return window.__recus")
    [ "$answer" = 'ok [{"n":42}]' ] || fail "answer: $answer"
    pass "an event the page emits reaches its own listener through the host"
    ;;
types_de_contenu)
    answer=$(page_script types_de_contenu.mjs)
    echo "$answer"
    [[ $answer == "ok ["* && $answer != *WRONG* ]] || fail "content types: $answer"
    for kind in '.js text/javascript"' '.css text/css"' '"/ text/html"' '.png image/png"' \
        '.woff2 application/font-woff"' '.woff application/font-woff"'; do
        [[ $answer == *"$kind"* ]] || fail "no file checked for $kind: $answer"
    done
    pass "the page reads each file's content type from its answer's headers"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
