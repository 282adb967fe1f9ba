#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts trovik.exe under Wine on a private X server (run under xvfb-run, optionally with a
# window manager), finds its window by its exact title, closes it by Alt+Q and expects status 0.
# stray-keys: first starts a run of a 3 GiB sparse package by keyboard and presses plain keys
# in the middle of it (Q among them), which must not end it; Alt+F4 (the close box) then does,
# leaving every name as it was.
# cursor: first points at the two links, which show the link cursor (hot spot 12, 1), and at
# Label1 and the busy picture, which do not.
# Usage: window_smoke.sh start|stray-keys|cursor WINE TROVIK_EXE TITLE [WINDOW_MANAGER]
set -eu
mode=$1 wine=$2 program=$3 title=$4 manager=${5:-}
pid= managerPid=
work=$(mktemp -d)
# The manager's home, apart from the run's folder, whose names the stray-keys run checks.
home=$(mktemp -d)
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$managerPid" ] && kill "$managerPid" 2>/dev/null || true
    # A manager that is still ending may write its settings folder meanwhile.
    for _ in $(seq 50); do rm -rf "$work" "$home" 2>/dev/null && break; sleep 0.1; done
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

. "$(dirname "$0")/wine_desktop.sh"
wait_for_no_desktop
. "$(dirname "$0")/../common/window_manager.sh"
if [ -n "$manager" ]; then
    started=1
    start_window_manager "$(basename "$manager")" "$home" || started=
    managerPid=$wm_pid
    [ -n "$started" ] || fail "the window manager $manager did not start"
fi

"$wine" "$program" >/dev/null 2>&1 &
pid=$!

# xdotool matches names as regular expressions: the title's own characters taken literally.
pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "trovik.exe ended before it showed its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title'"
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "the window's title is '$(xdotool getwindowname "$window")'"

# Neither a bare server nor openbox gives Wine's tool window the keyboard by itself.
xdotool windowfocus --sync "$window"
if [ "$mode" = cursor ]; then
    # Wine draws the tool window's frame itself: the client area (474 x 225 at 96 dpi) sits
    # in the middle of the X window's width and above its bottom border.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    border=$(((WIDTH - 474) / 2))
    top=$((HEIGHT - 225 - border))
    for spot in "Label2 20 129 link" "lblMail 20 211 link" "Label1 40 100 other" "picZindel 45 175 other"; do
        set -- $spot
        xdotool mousemove --window "$window" $((border + $2)) $((top + $3))
        sleep 0.3
        xdotool mousemove_relative 1 0 # a motion inside the window, which sets the cursor
        sleep 0.3
        hot=$(python3 "$(dirname "$0")/window_smoke_cursor.py")
        if [ "$4" = link ]; then
            [ "$hot" = "12 1" ] || fail "over $1 the cursor's hot spot is $hot, not the link cursor's"
        else
            [ "$hot" != "12 1" ] || fail "over $1 the link cursor shows"
        fi
    done
fi
if [ "$mode" = stray-keys ]; then
    # Far more than the search gets through before the keys are typed and Quit comes.
    truncate -s 64G "$work/big.exe"
    printf 'Siemens Mobile Phones Software\032' >>"$work/big.exe"
    package=$(WINEDEBUG=-all "$wine" winepath -w "$work/big.exe" 2>/dev/null | tr -d '\r')
    # The package box has the keyboard at start; Tab Tab reaches the XBI box.
    xdotool type --delay 10 -- "$package"
    xdotool key Tab Tab
    xdotool type --delay 10 -- "${package%.exe}.xbi"
    xdotool key alt+s
    for _ in $(seq 100); do
        ls -A "$work" | grep -q trovik-tmp && break
        sleep 0.1
    done
    ls -A "$work" | grep -q trovik-tmp || fail "no run started"
    xdotool key q space Return Escape s
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "a plain key ended the run"
    xdotool key alt+F4
else
    xdotool key alt+q
fi
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "trovik.exe ended with status $status"
if [ "$mode" = stray-keys ]; then
    names=$(ls -A "$work")
    [ "$names" = big.exe ] || fail "Quit in the middle of the search left: $names"
fi
echo "window_smoke $mode${manager:+ under $manager}: passed"
