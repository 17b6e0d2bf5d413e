# Sourced by scripts that run the host without a screen: a private X server on a free display,
# and an XEmbed notification area for the tray icon.
#
#   start_headless_display <work dir>   sets DISPLAY, XVFB_PID and TRAY_HOST_PID
#   stop_headless_display               ends both

start_headless_display() {
    local work=$1
    # Xvfb picks a free display itself and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local waited=0
    while [ ! -s "$work/display" ]; do
        sleep 0.1
        waited=$((waited + 1))
        if [ $waited -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            return 1
        fi
    done
    export DISPLAY=":$(head -n1 "$work/display")"

    # wmdocker holds tray icons in a window of its own; without a window manager nobody maps
    # that window, so it is mapped here, where clicks can reach the icons inside it. Now and
    # then wmdocker crashes as it starts on a busy machine: it is given three tries.
    local dock="" try
    for try in 1 2 3; do
        wmdocker >"$work/wmdocker.log" 2>&1 &
        TRAY_HOST_PID=$!
        for _ in $(seq 50); do
            dock=$(xdotool search --name '^Docker$' 2>/dev/null | head -n1 || true)
            [ -n "$dock" ] && break
            kill -0 "$TRAY_HOST_PID" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$dock" ] && break
        # The scripts that source this run with errexit: a crashed try must not end them.
        kill "$TRAY_HOST_PID" 2>/dev/null || true
        wait "$TRAY_HOST_PID" 2>/dev/null || true
    done
    if [ -z "$dock" ]; then
        echo "the tray host did not start" >&2
        return 1
    fi
    # In the lower right corner, where a notification area sits, clear of the host's window.
    xdotool windowmove "$dock" 1240 760
    xdotool windowmap "$dock"
    TRAY_HOST_WINDOW=$dock
}

stop_headless_display() {
    [ -n "${TRAY_HOST_PID:-}" ] && kill "$TRAY_HOST_PID" 2>/dev/null && wait "$TRAY_HOST_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    TRAY_HOST_PID="" XVFB_PID=""
    return 0
}
