#!/usr/bin/env bash
# The page in every engine state, day and night, pictured in the real host with the real
# stand-in engine, whose port is the page's own; no picture may show a seam at the foot of the
# replica's band. Arguments as lib/cas.sh says, with the real engine and a folder for the
# pictures.
source "$(dirname "$0")/lib/cas.sh"
[ "$case_name" = etats_a_l_ecran ] || fail "unknown case $case_name"

# The replica's band ends at row 340. Across its foot, from row 339 to row 340, the colour may
# change no more than the page's own gradient does from one row to the next just above and
# below (a level's rounding aside); a seam is a larger jump. Checked in the margins and in the
# middle of the view, where no text reaches the foot: five rows from 337 in each column.
band_foot_columns="6 200 400 452"
for x in $band_foot_columns; do for y in 337 338 339 340 341; do echo "$x $y"; done; done >"$work/pied.txt"

# $1: the picture's name; $2: its line of colours at those points.
band_foot_seamless() {
    awk -v shot="$1" -v columns="$band_foot_columns" '
        function step(i, j,   d, e, f) {
            d = r[i] - r[j]; e = g[i] - g[j]; f = b[i] - b[j]
            d = d < 0 ? -d : d; e = e < 0 ? -e : e; f = f < 0 ? -f : f
            return d > e ? (d > f ? d : f) : (e > f ? e : f)
        }
        {
            n = split(columns, x, " ")
            if (NF != 2 + n * 15) { print shot ": could not read the band'"'"'s foot"; exit 1 }
            for (c = 1; c <= n; c++) {
                for (i = 1; i <= 5; i++) {
                    f = 3 + ((c - 1) * 5 + i - 1) * 3
                    r[i] = $f; g[i] = $(f + 1); b[i] = $(f + 2)
                }
                own = step(1, 2); if (step(2, 3) > own) own = step(2, 3); if (step(4, 5) > own) own = step(4, 5)
                jump = step(3, 4)
                printf "%s x %d: rows 339/340 (%d,%d,%d) (%d,%d,%d), jump %d, gradient step %d\n", \
                    shot, x[c], r[3], g[3], b[3], r[4], g[4], b[4], jump, own
                if (jump > own + 1) seam = 1
            }
            exit seam
        }' <<<"$2"
}

[ -n "$shots" ] || fail "no folder given for the screenshots"
engine_port_free || fail "something already listens on 127.0.0.1:8766, the page's engine port"
mkdir -p "$shots"
install_host "$test_host"
pictures=() feet=()
export VD_MOTEUR_PERIODE_PANNEAU_MS=0 # the panel never acts: the pictures hold still
for state in sans_moteur sans_simulateur sans_panneau tout_fonctionne; do
    # The engine's simulated arrivals, delayed for an hour where the state must last; with
    # no engine, it listens on a port of its own and the page finds nobody on 8766.
    unset VD_MOTEUR_PORT
    export VD_MOTEUR_DELAI_SIM_MS=0 VD_MOTEUR_DELAI_PANNEAU_MS=0
    case $state in
    sans_moteur) export VD_MOTEUR_PORT=0 && headline="Le moteur ne répond pas." ;;
    sans_simulateur)
        export VD_MOTEUR_DELAI_SIM_MS=3600000 VD_MOTEUR_DELAI_PANNEAU_MS=3600000
        headline="En attente du simulateur."
        ;;
    sans_panneau) export VD_MOTEUR_DELAI_PANNEAU_MS=3600000 && headline="Aucun panneau branché." ;;
    tout_fonctionne) headline="Tout fonctionne." ;;
    esac
    start_host
    wait_for 200 tray_embedded || fail "the tray icon was not embedded"
    wait_for 200 page_ready || fail "the page did not load"
    wait_for 50 host_engine >/dev/null || fail "the engine was not started"
    real_engines+=($(host_engine))
    wait_for 150 headline_reads "$headline" ||
        fail "$state: the headline never read \"$headline\""
    for theme in clair sombre; do
        choose_theme "$theme"
        foot=$(page_at_rest 15 "$shots/$state-$theme.ppm" "$work/pied.txt") || exit 1
        pictures+=("$shots/$state-$theme.ppm")
        feet+=("$foot")
    done
    kill -TERM "$host_pid"
    wait_host_end
    [ "$code" = 0 ] || fail "$state: exit code $code after SIGTERM"
    pass "$state: the headline reads \"$headline\"; day and night pictured"
done
as_png "${pictures[@]}"
for i in "${!pictures[@]}"; do
    shot=$(basename "${pictures[i]}" .ppm).png
    band_foot_seamless "$shot" "${feet[i]}" || fail "a seam at the foot of the band in $shot"
done
pass "no picture shows a seam at the foot of the band; screenshots in $shots"
