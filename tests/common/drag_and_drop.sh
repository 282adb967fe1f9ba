# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the window tests that drop a file from the drag source (tests/app/DragSource.cpp).
# drag_to SOURCE-WINDOW X Y: presses the mouse in the source window's client area, moves it to
# the screen point X,Y in ten steps, as a hand does, and lets go there.
drag_to() {
    read -r drag_x drag_y <<EOF_PLACE
$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x + 60, y + 40 }')
EOF_PLACE
    xdotool mousemove "$drag_x" "$drag_y" mousedown 1
    for drag_step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $((drag_x + ($2 - drag_x) * drag_step / 10)) $((drag_y + ($3 - drag_y) * drag_step / 10))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
}
