#!/bin/bash
# Runs the program (the first argument) with its home in the second and the
# script in the third. Once the script has logged "pointready" the pointer
# goes to the middle of the window and then far down, which turns the view
# to the floor below the player; once it has logged "clickready" the middle
# of the window is clicked. Prints the program's exit status. Run inside an X server of
# its own (xvfb-run), since moving the pointer on a shared display would
# disturb other windows.
program="$1"
home="$2"
script="$3"
SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 "$program" "-q$home/" -glog.txt -t0 -w640 -h480 "-x$script" \
    >/dev/null 2>&1 &
pid=$!
# Waits for a line of the log; false once the program has ended.
waitfor() {
    for _ in $(seq 1 1200); do
        grep -q "$1" "$home/log.txt" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
if waitfor pointready; then
    # The search reads every window on the display and fails when another
    # program's window closes meanwhile: it is tried again.
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    # The pointer goes where the program warps it anyway, before the panel
    # opens (which puts the GUI cursor in the middle): its motion moves
    # nothing on the panel.
    if [ -n "$window" ]; then
        xdotool mousemove --window "$window" 320 240
        xdotool mousemove_relative -- 0 3000
    fi
    echo "window ${window:-none}"
fi
# Again just before the click, which then comes at once: the move finds the
# pointer where it was left (no motion) but lets the window see it enter.
if waitfor clickready && [ -n "$window" ]; then
    xdotool mousemove --window "$window" 320 240 click 1
fi
wait "$pid"
echo "status $?"
