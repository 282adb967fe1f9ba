#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real program on the X server in $DISPLAY under a window manager (openbox, metacity,
# xfwm4, fluxbox, icewm, or none) on a session bus of its own, and works it from outside with
# the keyboard and mouse, as a person does. Under every manager:
# - what the window tells the manager, and its form kept whatever is asked of it: maximise and
#   full screen (the manager's keys and EWMH requests), a resize request, minimise;
# - an ordinary window activated over it comes above it;
# - what a screen reader meets (AT-SPI);
# - a click at the right end of the title bar closes it.
# Under openbox, metacity and none besides:
# - active at start, typed text reaching the package box, Alt+letters typing nothing (a split
#   from the typed paths shows it);
# - active again, with the focus where it was, after a message box, a cancelled and a chosen
#   file dialog; a split started with Alt+S after each;
# - a file dropped from another program over XDND, then Start clicked;
# - at scale factor 2 the file dialog inside the 1024x768 screen.
# Leaves screenshots in the folder given.
#   window_on_x.sh TROVIK DRAG-SOURCE OUTPUT-FOLDER openbox|metacity|xfwm4|fluxbox|icewm|none
set -euo pipefail
program=$1
drag_source=$2
out=$3
wm=$4
atspi=$(dirname "$0")/../common/atspi.py
mkdir -p "$out"
rm -f "$out/$wm"-*.png
title="Trovik 1.0               (c) 2026 the Trovik developers"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A manager that is still ending may write its settings folder meanwhile.
    for _ in $(seq 50); do rm -rf "$work" 2>/dev/null && break; sleep 0.1; done
}
trap cleanup EXIT

fail() {
    echo "FAIL ($wm): $*" >&2
    [ -s "$work/trovik.log" ] && tail -n 40 "$work/trovik.log" >&2
    import -window root "$out/$wm-failure.png" 2>/dev/null || true
    exit 1
}
shot() { import -window root "$out/$wm-$1.png"; echo "screenshot: $out/$wm-$1.png"; }

# The accessibility bus keeps its screen-reader switch in memory, not in the user's own
# settings, for this session bus alone; set before anything (a GTK manager) starts that bus.
dbus-update-activation-environment GSETTINGS_BACKEND=memory

# --- the window manager --------------------------------------------------------------------
. "$(dirname "$0")/../common/window_manager.sh"
wm_started=1
start_window_manager "$wm" "$work" || wm_started=
[ -z "$wm_pid" ] || pids+=("$wm_pid")
[ -n "$wm_started" ] || fail "the window manager $wm did not start"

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
# A screen reader is about: the program then offers its controls on the accessibility bus.
# Waits for the answer: the bus drops a message whose sender has gone before the service it
# starts is up, and the program then starts with no reader about.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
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
# A menu first for openbox alone, which otherwise offers minimise; fluxbox and IceWM keep menus above.
if [ "$wm" = openbox ]; then
    grep -qE '^_NET_WM_WINDOW_TYPE\(ATOM\) = _NET_WM_WINDOW_TYPE_MENU, ' <<<"$props" || fail "not first a menu for openbox"
else
    ! grep -qE '^_NET_WM_WINDOW_TYPE\(ATOM\) = .*_MENU' <<<"$props" || fail "a menu for $wm"
fi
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
    # Openbox and metacity honour the hints; xfwm4 and IceWM offer full screen (IceWM resizing
    # too) whatever they say, and the window undoes it (below).
    case $wm in openbox|metacity) forbidden='MINIMIZE|MAXIMIZE|RESIZE|FULLSCREEN' ;; *) forbidden='MINIMIZE|MAXIMIZE' ;; esac
    ! grep -qE "_NET_WM_ACTION_($forbidden)" <<<"$allowed" \
        || fail "the manager allows minimising, maximising or resizing: $allowed"
fi
shot start

# --- the form kept, whatever is asked --------------------------------------------------------
form() { # the client size, map state and the states that change the form
    local size state
    size=$(xwininfo -id "$id" | awk '/^  Width:/ { w = $NF } /^  Height:/ { h = $NF } /Map State:/ { m = $NF } END { print w "x" h, m }')
    state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -oE 'MAXIMIZED_(VERT|HORZ)|FULLSCREEN|HIDDEN' | sort -u | tr '\n' ' ')
    echo "$size ${state:-plain}"
}
placed_at= # where the window's client area was before the first request
kept_form() { # WHAT: once the manager has acted, the window is back in its form and place, and stays
    sleep 0.5
    for _ in $(seq 40); do
        if [ "$(form)" = "474x225 IsViewable plain" ] && [ "$(origin "$id")" = "$placed_at" ]; then
            sleep 0.3
            [ "$(form)" = "474x225 IsViewable plain" ] && [ "$(origin "$id")" = "$placed_at" ] &&
                { echo "form after $1: kept at $placed_at"; return 0; }
        fi
        sleep 0.1
    done
    shot "$1"
    fail "$1: the window is $(form) at $(origin "$id"), not 474x225 at $placed_at as before"
}
placed_at=$(origin "$id")
if [ "$wm" != none ]; then
    wait_active "$id" "before the form requests"
    for key in alt+F10 alt+F11 alt+F9; do # maximise, full screen, minimise where the manager has them
        xdotool key "$key"
        kept_form "$key"
        wait_active "$id" "after $key"
    done
    wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
    kept_form "a maximise request"
    wmctrl -i -r "$id" -b add,fullscreen
    kept_form "a full-screen request"
    xdotool windowminimize "$id" # what a minimise button would ask
    kept_form "a minimise request"
    wait_active "$id" "after the minimise request"
fi
xdotool windowsize "$id" 600 400
kept_form "a resize request"

# --- an ordinary window activated over it comes above it -------------------------------------
if [ "$wm" != none ]; then
    read -r window_x window_y < <(origin "$id")
    xmessage -name ordinary -geometry "300x200+$((window_x + 300))+$((window_y + 100))" "an ordinary window" \
        >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do ordinary=$(xdotool search --onlyvisible --classname '^ordinary$' 2>/dev/null | head -n1 || true); [ -n "$ordinary" ] && break; sleep 0.05; done
    [ -n "$ordinary" ] || fail "no ordinary window"
    sleep 0.3
    xdotool mousemove $((window_x + 100)) $((window_y + 120)) click 1 # Trovik first, then the other
    wait_active "$id" "clicked"
    read -r ordinary_x ordinary_y < <(origin "$ordinary")
    xdotool mousemove $((ordinary_x + 250)) $((ordinary_y + 150)) click 1
    wait_active "$ordinary" "the ordinary window, clicked"
    sleep 0.3
    top_level() { # the child of the root that holds the window (its manager's frame)
        xwininfo -root -tree | awk -v id="$(printf '0x%x' "$1")" '/^     0x/ { top = $1 } $1 == id { print top; exit }'
    }
    above=$(xwininfo -root -children | awk '/^     0x/ { print $1 }' | grep -xE "$(top_level "$ordinary")|$(top_level "$id")" | head -n1 || true)
    echo "stacking (top first): $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //'); on top: $above"
    shot stacking
    [ "$above" = "$(top_level "$ordinary")" ] || fail "the activated ordinary window stays below the window"
    xdotool windowkill "$ordinary" 2>/dev/null || true
fi

# --- what a screen reader meets --------------------------------------------------------------
/usr/bin/python3 "$atspi" tree Trovik "$title" >"$work/atspi.log" 2>&1 || { cat "$work/atspi.log" >&2; fail "the accessibility tree"; }
echo "accessibility tree: $(wc -l <"$work/atspi.log") objects, as a reader meets them"

# --- the close box ---------------------------------------------------------------------------
if [ "$wm" = none ]; then
    quit_trovik
else
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')
    IFS=', ' read -r left right top bottom <<<"$extents"
    read -r window_x window_y < <(origin "$id")
    xdotool mousemove $((window_x + 474 + right - top / 2)) $((window_y - top / 2)) click 1
    status=0
    for _ in $(seq 100); do kill -0 "$trovik" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$trovik" 2>/dev/null && { shot close-box; fail "a click at the right end of the title bar did not close the window"; }
    wait "$trovik" || status=$?
    [ "$status" -eq 0 ] || fail "closed by its close box: exit status $status"
    echo "closed by a click at the right end of the title bar"
fi
case $wm in openbox|metacity|none) ;; *) echo "all checks passed under $wm"; exit 0 ;; esac
# The long run of a person's work: with no screen reader about.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:false >/dev/null
start_trovik

# --- 1. active at start, typing reaches the package box ------------------------------------
if [ "$wm" = none ]; then
    # Nothing hands out the focus without a manager; the program asks for it itself.
    wait_active "$id" "at start, without a window manager"
else
    wait_active "$id" "at start"
fi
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
read -r window_x window_y < <(origin "$id")
# txtPackage sits at 108,26 in the window, 315 x 23; cmdStart at 8,12, 81 x 27.
. "$(dirname "$0")/../common/drag_and_drop.sh"
drag_to "$source_id" $((window_x + 250)) $((window_y + 37))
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
