#!/usr/bin/env bash
# The panel's fades in the real host, frame by frame, with the real stand-in engine: into its
# ghost and back, by day and at night, and out of sight as the engine ends.
# Arguments as lib/cas.sh says, the real stand-in engine as the engine.
source "$(dirname "$0")/lib/cas.sh"
source "$root/tests/host/e2e/lib/fondus.sh"

panel_shown
failed=()
for theme in clair sombre; do
    choose_theme "$theme"
    fade_checked "$theme-vers-fantome" kill -USR1 "$engine" || failed+=("$theme-vers-fantome")
    fade_checked "$theme-depuis-fantome" kill -USR2 "$engine" || failed+=("$theme-depuis-fantome")
done
kill -USR1 "$engine"
wait_for 50 headline_reads "Aucun panneau branché." || fail "the panel was not pulled out"
# The engine ends without being asked: the page loses it and hides the panel. Its program
# goes first, so that no restart brings the panel back while the fade is watched.
engine_gone() { rm "$work/bin/vantorel_dudivu_moteur" && kill -KILL "$engine"; }
fade_checked sombre-fantome-vers-cache engine_gone || failed+=(sombre-fantome-vers-cache)
[ ${#failed[@]} = 0 ] || fail "frames out of range in: ${failed[*]}; frames in $shots"
pass "the panel fades into and out of its ghost, and out of sight, within range; frames in $shots"
