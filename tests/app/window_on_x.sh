#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on the X server in $DISPLAY under a window manager (openbox, metacity,
# or none) and works it from outside with the keyboard and mouse, as a person does:
# - what the window tells the window manager, and what the manager then allows (close only);
# - active at start, typed text reaching the package box, Alt+letters typing nothing (a split
#   from the typed paths shows it);
# - active again, with the focus where it was, after a message box, a cancelled and a chosen
#   file dialog; a split started with Alt+S after each;
# - a file dropped from another program over XDND, then Start clicked;
# - at scale factor 2 the file dialog inside the 1024x768 screen.
# Leaves screenshots in the folder given.
#   window_on_x.sh TROVIK DRAG-SOURCE OUTPUT-FOLDER openbox|metacity|none
set -euo pipefail
program=$1
drag_source=$2
out=$3
wm=$4
mkdir -p "$out"
rm -f "$out/$wm"-*.png
title="Trovik 1.0               (c) 2026 the Trovik developers"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($wm): $*" >&2
    [ -s "$work/trovik.log" ] && tail -n 40 "$work/trovik.log" >&2
    import -window root "$out/$wm-failure.png" 2>/dev/null || true
    exit 1
}
shot() { import -window root "$out/$wm-$1.png"; echo "screenshot: $out/$wm-$1.png"; }

# --- the window manager --------------------------------------------------------------------
case $wm in
openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & pids+=($!) ;;
metacity) metacity --replace >"$work/wm.log" 2>&1 & pids+=($!) ;;
none) ;;
*) fail "unknown window manager $wm" ;;
esac
if [ "$wm" != none ]; then
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
fi

# The window that has the keyboard: the manager's active window, or the X focus without one.
active() {
    if [ "$wm" = none ]; then
        xdotool getwindowfocus 2>/dev/null || true
    else
        xdotool getactivewindow 2>/dev/null || true
    fi
}
wait_active() { # ID WHAT
    for _ in $(seq 100); do
        [ "$(active)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "$2: the active window is $(active), not $1"
}
find_window() { # NAME-REGEX: the id of the viewable window with that name, waiting for it
    local found
    for _ in $(seq 100); do
        for found in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            echo "$found"
            return 0
        done
        sleep 0.05
    done
    return 1
}
gone() { # ID
    for _ in $(seq 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
        sleep 0.05
    done
    return 1
}
# What a person waits before the first key in a window that has just become active. On a loaded
# machine the first key sent within moments of such a change was seen to be lost.
person_pause() { sleep 0.5; }
origin() { # ID: where the window's client area is on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}
start_trovik() { # [ENV...]
    env "$@" "$program" >"$work/trovik.log" 2>&1 &
    trovik=$!
    pids+=($trovik)
    id=$(find_window "^Trovik 1.0 ") || fail "no viewable window titled \"$title\""
    sleep 0.3 # the first paint
}
quit_trovik() {
    xdotool key alt+q
    local status=0
    wait "$trovik" || status=$?
    [ "$status" -eq 0 ] || { cat "$work/trovik.log" >&2; fail "Alt+Q: exit status $status"; }
}

# A package: 5000 bytes of updater, the marker, 3000 bytes of image.
head -c 5000 /dev/urandom | tr -d 'S' >"$work/head"
{ printf 'Siemens Mobile Phones Software\x1a'; head -c 3000 /dev/urandom; } >"$work/image"
cat "$work/head" "$work/image" >"$work/pkg.exe"
cp "$work/pkg.exe" "$work/drop.exe"
same_as_image() { # FILE WHAT: waits for the run to write it
    # Generous: with every test running at once the program was seen busy for seconds after a
    # file dialog closed, its window not yet repainted. A slow answer is reported.
    local start=$SECONDS
    for _ in $(seq 600); do
        if cmp -s "$1" "$work/image" 2>/dev/null; then
            (( SECONDS - start < 5 )) || echo "note ($wm): $2: written after $((SECONDS - start)) s" >&2
            return 0
        fi
        sleep 0.05
    done
    [ -f "$1" ] || fail "$2: $1 was not written"
    fail "$2: $1 is not the image"
}

# --- the frame -----------------------------------------------------------------------------
start_trovik
info=$(xwininfo -id "$id")
props=$(xprop -id "$id")
echo "$info"
echo "$props"
grep -q '^  Width: 474$' <<<"$info" || fail "client width is not 474"
grep -q '^  Height: 225$' <<<"$info" || fail "client height is not 225"
grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <<<"$props" || fail "title"
grep -qE '^_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "no _NET_WM_STATE_SKIP_TASKBAR"
grep -qE '^_NET_WM_WINDOW_TYPE\(ATOM\) = .*_NET_WM_WINDOW_TYPE_UTILITY' <<<"$props" || fail "not a utility (tool) window"
grep -q 'program specified minimum size: 474 by 225' <<<"$props" || fail "minimum size"
grep -q 'program specified maximum size: 474 by 225' <<<"$props" || fail "maximum size"
# Transient for nothing: managers neither focus nor list a window transient for a hidden leader.
! grep -q '^WM_TRANSIENT_FOR' <<<"$props" || fail "the window is transient for another"
# _MOTIF_WM_HINTS = flags, functions, decorations, ...: neither may offer minimise or maximise.
motif=$(grep '^_MOTIF_WM_HINTS' <<<"$props" | sed 's/.*= //') || fail "no _MOTIF_WM_HINTS"
IFS=', ' read -r flags functions decorations _ <<<"$motif"
(( (flags & 1) && !(functions & 0x18) )) || fail "window functions offer minimise or maximise: $motif"
(( (flags & 2) && !(decorations & 0x60) )) || fail "decorations show minimise or maximise: $motif"
(( decorations & 0x08 )) || fail "no title bar: $motif"
if [ "$wm" != none ]; then
    allowed=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    echo "$allowed"
    grep -q '_NET_WM_ACTION_CLOSE' <<<"$allowed" || fail "the manager does not allow closing: $allowed"
    ! grep -qE '_NET_WM_ACTION_(MINIMIZE|MAXIMIZE|RESIZE|FULLSCREEN)' <<<"$allowed" \
        || fail "the manager allows minimising, maximising or resizing: $allowed"
    # What a minimise button or key would ask; the window stays on the screen.
    xdotool windowminimize "$id"
    sleep 0.3
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || fail "the window could be minimised"
fi

# --- 1. active at start, typing reaches the package box ------------------------------------
if [ "$wm" = none ]; then
    # Nothing hands out the focus without a manager; the program asks for it itself.
    wait_active "$id" "at start, without a window manager"
else
    wait_active "$id" "at start"
fi
shot start
xdotool type --delay 20 "$work/pkg.exe"
# --- 3. Alt with letters types nothing, Alt+S does nothing while Start is disabled ---------
xdotool key alt+s alt+x alt+k alt+a alt+z
xdotool key Tab Tab # cmdPackage, txtXBI
xdotool type --delay 20 "$work/first.xbi"
xdotool key alt+k
# Alt+S now runs, from the package path exactly as typed.
xdotool key alt+s
same_as_image "$work/first.xbi" "typed paths and Alt+letters, then Alt+S"

# --- 2. a message box: an XBI path in a folder that does not exist -------------------------
xdotool key ctrl+a
xdotool type --delay 20 "$work/no/such/folder.xbi"
xdotool key alt+s
box=$(find_window '^Trovik$') || fail "no message box for the XBI path in a missing folder"
wait_active "$box" "the message box"
shot message-box
xdotool key Return
gone "$box" || fail "the message box did not close"
wait_active "$id" "after the message box"
person_pause
# The focus is back in the XBI box, which had it when Alt+S was pressed.
xdotool key ctrl+a
xdotool type --delay 20 "$work/second.xbi"
xdotool key alt+s
same_as_image "$work/second.xbi" "typed after the message box, then Alt+S"
xdotool key shift+Tab # cmdPackage

# --- 2. the package dialog, cancelled and then chosen --------------------------------------
xdotool key space
dialog=$(find_window '^Chose Siemens Flash Package$') || fail "no package dialog"
wait_active "$dialog" "the package dialog"
shot dialog
xdotool key Escape
gone "$dialog" || fail "the cancelled dialog did not close"
wait_active "$id" "after the cancelled dialog"
person_pause
xdotool key space # the focus is still on cmdPackage
dialog=$(find_window '^Chose Siemens Flash Package$') || fail "the focus was not on the package button"
wait_active "$dialog" "the package dialog, again"
person_pause
rm -f "$work/pkg.xbi"
xdotool type --delay 20 "$work/pkg.exe"
xdotool key Return
gone "$dialog" || fail "the dialog did not close on a chosen file"
wait_active "$id" "after the chosen dialog"
person_pause
xdotool key alt+s
same_as_image "$work/pkg.xbi" "package chosen in the dialog, then Alt+S"

# --- 5. a file dropped from another program, then Start clicked ----------------------------
"$drag_source" "$work/drop.exe" >"$work/drag.log" 2>&1 &
source_pid=$!
pids+=($source_pid)
source_id=$(find_window '^trovik drag source$') || fail "no drag source window"
sleep 0.3
read -r source_x source_y < <(origin "$source_id")
source_x=$((source_x + 60)) source_y=$((source_y + 40))
read -r window_x window_y < <(origin "$id")
# txtPackage sits at 108,26 in the window, 315 x 23; cmdStart at 8,12, 81 x 27.
target_x=$((window_x + 250)) target_y=$((window_y + 37))
xdotool mousemove "$source_x" "$source_y" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((source_x + (target_x - source_x) * step / 10)) $((source_y + (target_y - source_y) * step / 10))
    sleep 0.05
done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do
    grep -qE 'accepted|refused' "$work/drag.log" && break
    sleep 0.05
done
grep -q accepted "$work/drag.log" || { cat "$work/drag.log" >&2; fail "the drop of a file on the package box was refused"; }
shot drop
person_pause # the source reports the drop as soon as it has sent it, before the window has it
xdotool mousemove $((window_x + 48)) $((window_y + 25)) click 1
same_as_image "$work/drop.xbi" "a file dropped on the package box, then Start clicked"
quit_trovik

# --- 7. the file dialog at scale factor 2 ----------------------------------------------------
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
start_trovik QT_SCALE_FACTOR=2
wait_active "$id" "at start, scale factor 2"
xdotool key Tab space
dialog=$(find_window '^Chose Siemens Flash Package$') || fail "no package dialog at scale factor 2"
sleep 0.5
read -r X Y < <(origin "$dialog")
read -r WIDTH HEIGHT < <(xwininfo -id "$dialog" | awk '/^  Width:/ { w = $NF } /^  Height:/ { h = $NF } END { print w, h }')
extents=$(xprop -id "$dialog" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
IFS=', ' read -r left right top bottom <<<"${extents:-0, 0, 0, 0}"
echo "dialog at scale 2: ${WIDTH}x${HEIGHT}+${X}+${Y}, frame $left $right $top $bottom"
shot dialog-scale-2
(( X - left >= 0 && Y - top >= 0 && X + WIDTH + right <= screen_w && Y + HEIGHT + bottom <= screen_h )) \
    || fail "the dialog ${WIDTH}x${HEIGHT}+${X}+${Y} (frame $left $right $top $bottom) leaves the ${screen_w}x${screen_h} screen"
xdotool key Escape
gone "$dialog" || fail "the dialog at scale factor 2 did not close"
wait_active "$id" "after the dialog at scale factor 2"
quit_trovik
echo "all checks passed under $wm"
