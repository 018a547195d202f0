# Sourced by scripts that show windows. When no display is set, starts Xvfb with openbox
# and exports DISPLAY; both stop when the sourcing script exits.
# JUCE sets _NET_WM atoms that only a window manager creates, and a library has no X
# error handler of its own, so a bare X server is not enough.

virtual_display_pids=()

stop_virtual_display() {
    for pid in "${virtual_display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${virtual_display_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

if [ -z "${DISPLAY:-}" ]; then
    display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    trap stop_virtual_display EXIT
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    virtual_display_pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
    openbox >/dev/null 2>&1 &
    virtual_display_pids+=($!)

    # Windows made before the window manager runs miss its focus and stacking.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
fi
