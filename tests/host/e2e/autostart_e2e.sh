#!/usr/bin/env bash
# Start at log-on end to end: the real host writes its desktop entry on its first launch, and a
# desktop session starts what that entry says, as it does at log-on, under a private X server
# with a notification area, with a private user and a private system configuration folder.
#
#   autostart_e2e.sh <case> <test host> <fixture engine> <taskkill> <control> <adopte_orphelins>
set -euo pipefail
case_name=$1 test_host=$2 fixture=$3 taskkill=$4 control=$5 adopt=$6
# The script runs as the subreaper of all it starts: a host that a launcher started and left
# (gio, dex) becomes this shell's child, where the checks find it.
[ -n "${VD_ADOPTE_ORPHELINS:-}" ] || VD_ADOPTE_ORPHELINS=1 exec "$adopt" bash "$0" "$@"
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/tests/e2e_commun.sh"
start_private_run

user_autostart=$XDG_CONFIG_HOME/autostart
machine_autostart=$XDG_CONFIG_DIRS/autostart
entry_name=Vantorel_20Dudivu.desktop
marker=$XDG_CONFIG_HOME/com.vantorel.dudivu/demarrage_auto_initialise
log=$XDG_DATA_HOME/com.vantorel.dudivu/logs/vantorel-dudivu.log

key() { sed -n "s/^$2=//p" "$1"; }

# The entries a session starts at log-on: every .desktop file of the user's folder, and those of
# the machine-wide folder that no file of the same name in the user's folder overrides, unless
# switched off (Hidden=true or X-GNOME-Autostart-enabled=false).
session_entries() {
    local file name
    for file in "$user_autostart"/*.desktop "$machine_autostart"/*.desktop; do
        [ -f "$file" ] || continue
        name=$(basename "$file")
        [ "$file" = "$machine_autostart/$name" ] && [ -e "$user_autostart/$name" ] && continue
        [ "$(key "$file" Hidden)" = true ] && continue
        [ "$(key "$file" X-GNOME-Autostart-enabled)" = false ] && continue
        echo "$file"
    done
}

# The data of a registry value as the entry keeps it: UTF-16LE text and its NUL, in hex.
utf16z_hex() { printf '%s\0' "$1" | iconv -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }

# A first launch, checked: the entry in the folder of the hive the host may write, and nothing
# in the other; the marker and the log record.
first_launch() {
    local folder=$1 other=$2
    install_host "$test_host"
    start_host
    started
    local entry=$folder/$entry_name
    [ -f "$entry" ] || fail "no entry at $entry: $(ls -la "$folder" 2>&1)"
    [ "$(key "$entry" Type)" = Application ] || fail "Type: $(key "$entry" Type)"
    [ "$(key "$entry" Name)" = "Vantorel Dudivu" ] || fail "Name: $(key "$entry" Name)"
    [ "$(key "$entry" X-Desk-Registry-Type)" = 1 ] || fail "not REG_SZ: $(cat "$entry")"
    [ "$(key "$entry" X-Desk-Registry-Data)" = "$(utf16z_hex "$work/bin/vantorel-dudivu --minimized")" ] ||
        fail "the Run value's data: $(cat "$entry")"
    [ "$(key "$entry" X-Desk-StartupApproved)" = 020000000000000000000000 ] ||
        fail "the approval: $(cat "$entry")"
    [ "$(session_entries)" = "$entry" ] || fail "the session would start: $(session_entries)"
    [ -z "$(ls -A "$other" 2>/dev/null)" ] || fail "$other was written: $(ls -A "$other")"
    [ -f "$marker" ] && [ ! -s "$marker" ] || fail "no empty marker at $marker"
    grep -q '\[INFO\]\[vantorel_dudivu_lib\] \[app\] démarrage avec Windows activé (premier lancement)$' "$log" ||
        fail "log: $(cat "$log")"
}

# The hosts running that this run started, the session's launches included: the launchers
# have ended, so this shell adopted them. The launches that hand over have ended too.
launched_hosts() { children_running $$ "$work/bin/vantorel-dudivu"; }
launched_host() { launched_hosts | grep -m1 .; }
# The page's own "Fermer", which hides the window.
hide_main_window() { page "document.querySelector('.ctrl-fenetre button.fermer').click(); return true" >/dev/null; }
one_host() { [ "$(launched_hosts | wc -l)" = 1 ]; }

# The command of the unit systemd's generator makes of an entry, as words: the generator runs
# on a private folder, and its unit's ExecStart is read with the quoting it uses.
generated_command() {
    local generator=/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator
    [ -x "$generator" ] || return 1
    local units=$work/units
    rm -rf "$units" && mkdir -p "$units"
    XDG_CONFIG_DIRS=/nonexistent "$generator" "$units" "$units" "$units" >/dev/null 2>&1 || return 1
    local unit
    unit=$(ls "$units"/app-*@autostart.service 2>/dev/null | head -n1)
    [ -n "$unit" ] || return 1
    sed -n 's/^ExecStart=:*//p' "$unit"
}

# A first launch as an ordinary user, its end, then log-on: the session starts its entries,
# and the host they start is $host_pid; $start_ms is how long that start took, the pace of
# this machine now.
log_on() {
    local start
    as_ordinary_user
    first_launch "$user_autostart" "$machine_autostart"
    kill -TERM "$host_pid"
    wait_host_end
    [ "$code" = 0 ] || fail "exit code $code after SIGTERM"
    : >"$VD_FIXTURE_WITNESS"

    start=$(date +%s%N)
    for entry in $(session_entries); do "${run_as[@]}" gio launch "$entry"; done
    wait_for 200 launched_host || fail "the session's launch started no host"
    host_pid=$(launched_host)
    started
    start_ms=$((($(date +%s%N) - start) / 1000000))
    sleep 1
    main_window_hidden || fail "a window is visible after the start at log-on"
    pass "launched from its entry as a session does at log-on, the host starts hidden in the tray"
}

case $case_name in
premier_lancement_utilisateur)
    as_ordinary_user
    first_launch "$user_autostart" "$machine_autostart"
    pass "a first launch as an ordinary user writes the user's desktop entry and the marker, and logs it"
    ;;
premier_lancement_administrateur)
    [ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
    first_launch "$machine_autostart" "$user_autostart"
    pass "a first launch as root writes the machine-wide desktop entry only"
    ;;
relance_dans_la_session)
    log_on
    # The same session starting it again, by the other ways it starts programs: another
    # launcher's reading of the entry, the unit systemd's generator makes of it (which carries
    # no session id), and a terminal that has the session's id. Each hands over to the host
    # that runs: the window comes forward and no second host stays.
    launches=("dex:${run_as[*]} dex $user_autostart/$entry_name")
    if command=$(generated_command); then
        launches+=("systemd:${run_as[*]} env -u XDG_SESSION_ID sh -c 'exec $command'")
    fi
    launches+=("terminal:${run_as[*]} env XDG_SESSION_ID=7 $work/bin/vantorel-dudivu")
    # A launch that hands over does less than the session's start did: ten times that, and
    # 30 s at least, tells one that hangs from a busy machine.
    limit=$((start_ms / 100))
    [ "$limit" -ge 30 ] || limit=30
    for launch in "${launches[@]}"; do
        way=${launch%%:*}
        hide_main_window
        wait_for 50 main_window_hidden || fail "$way: the window did not hide"
        timeout "$limit" bash -c "${launch#*:}" ||
            fail "$way: the launch ended with $? (at most $limit s; the session's start took $start_ms ms)"
        wait_for 100 main_window_visible || fail "$way: the window did not come forward"
        wait_for 100 one_host || fail "$way: hosts running: $(launched_hosts | xargs)"
        [ "$(launched_host)" = "$host_pid" ] || fail "$way: another host runs"
        pass "started again by $way, the session's host brings its window forward and stays the only one"
    done
    ;;
ouverture_de_session)
    log_on
    for step in "is_enabled:ok true" "disable:ok null" "is_enabled:ok false" "enable:ok null" "is_enabled:ok true"; do
        operation=${step%%:*} want=${step#*:}
        answer=$(page "return await window.__DESK__.invoke('desk:autostart|$operation')")
        [ "$answer" = "$want" ] || fail "$operation answered: $answer"
        case $operation in
        disable) [ -z "$(session_entries)" ] || fail "turned off, the session would still start: $(session_entries)" ;;
        enable) [ "$(session_entries)" = "$user_autostart/$entry_name" ] || fail "turned on, the session would start: $(session_entries)" ;;
        esac
    done
    pass "the page's switch off leaves nothing the session starts; on again, it writes the entry"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
