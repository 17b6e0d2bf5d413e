# Sourced after hote_commun.sh by the scripts that run the page's longer scripts: page_script
# <module> [<JSON argument>] runs a module of tests/host/e2e/page/, whose default export is an
# async function, in the page (in the bridge's own world after --bridge-world) with its one JSON
# argument, never spliced into its text. Its lines are kept apart by U+2028, which ends a line
# for JavaScript and not for the control socket.
declare -F page_script >/dev/null || page_script() {
    local world="" line text=""
    [ "$1" != --bridge-world ] || { world="#bridge-world " && shift; }
    while IFS= read -r line; do text+=$line$'\xe2\x80\xa8'; done <"$root/tests/host/e2e/page/$1"
    [[ $text == *"export default async function"* ]] || fail "$1 exports no async function"
    page "${world}return await (${text/export default /})(${2:-null})"
}
