#!/usr/bin/env bash
# A title bar button clicked while the pointer rests on it takes the window away, and the window
# shown again from the tray must not keep the button's hover look: "Fermer" hides the window,
# "Réduire" iconifies it under a real window manager. With the fixture engine; arguments as
# lib/cas.sh says.
source "$(dirname "$0")/lib/cas.sh"

# The largest difference, channel by channel, between two "r g b" pixels.
pixel_distance() {
    local a b
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    local d i
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        echo "${d#-}"
    done | sort -n | tail -n1
}

# A title bar button, by its name ("Fermer", "Réduire"), clicked while the pointer rests on it, which takes
# the window away; the tray's left click brings it back, with the pointer on the tray. Under
# the pointer the button's background must read $2 as the page computes it, and $3 <window>
# must hold once it is clicked. Shown again, neither the page nor the window's picture may
# keep that hover look. A pixel of the button beside its icon, taken before the pointer came,
# gives its look at rest.
hover_forgotten() {
    local name=$1 hover=$2 gone=$3 window left top centre x y rest under answer again
    local button
    button=$(json_text ".ctrl-fenetre button[aria-label='$name']")
    wait_for 50 main_window_visible || fail "the window is not visible"
    window=$(main_window_id)
    xdotool mousemove 1279 0 # away from the window
    page_at_rest 20
    left=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left X: *//p')
    top=$(xwininfo -id "$window" | sed -n 's/ *Absolute upper-left Y: *//p')
    centre=$(page_script centre.mjs "$button")
    [[ $centre =~ ^ok\ \[([0-9]+),([0-9]+)\]$ ]] || fail "the $name button: $centre"
    x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]}
    echo "0 0" >"$work/point.txt"
    button_pixel() {
        "$capture" "$window" "$work/$1" 1 0 $((x - 12)) "$y" 1 1 "$work/point.txt" | cut -d' ' -f3-
    }
    rest=$(button_pixel repos)
    xdotool mousemove $((left + x)) $((top + y))
    wait_for 30 page_answers "\"$hover\"" fond.mjs "$button" ||
        fail "the $name button did not take its hover look under the pointer: $(page_script fond.mjs "$button")"
    page_at_rest 3
    under=$(button_pixel survol)
    [ "$(pixel_distance "$rest" "$under")" -ge 12 ] ||
        fail "the $name button's hover look does not show in the picture: $rest at rest, $under under the pointer"
    pass "under the pointer the $name button reads $hover (pixel $rest at rest, $under under the pointer)"
    xdotool click 1
    wait_for 50 "$gone" "$window" || fail "a click on the page's $name did not take the window away"
    pass "the $name button took the window away"
    click_tray 1
    wait_for 50 main_window_visible || fail "a left click on the tray icon did not show the window"
    page_at_rest 10
    answer=$(page_script fond.mjs "$button")
    [ "$answer" != "ok \"$hover\"" ] || fail "shown again, the $name button keeps its hover look: $answer"
    again=$(button_pixel retour)
    # Nearer its look at rest than half way to its hover look: the sky behind may still settle
    # by a few levels on a busy machine.
    [ $((2 * $(pixel_distance "$rest" "$again"))) -lt "$(pixel_distance "$rest" "$under")" ] ||
        fail "shown again, the $name button's picture is $again, not its look at rest $rest (under the pointer $under)"
    pass "shown again from the tray, with the pointer on the tray, the $name button is at rest ($answer; pixel $again)"
}

case $case_name in
survol_apres_retour)
    install_host "$test_host"
    start_host
    started
    hover_forgotten Fermer "rgb(217, 60, 60)" main_window_hidden
    ;;
survol_apres_reduction)
    install_host "$test_host"
    start_window_manager
    start_host
    started
    hover_forgotten Réduire "rgba(255, 255, 255, 0.14)" window_iconic
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
