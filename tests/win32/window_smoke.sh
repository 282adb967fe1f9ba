#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts trovik.exe under Wine on a private X server (run under xvfb-run, optionally with a
# window manager), finds its window by its exact title, closes it by Alt+Q and expects status 0.
# Usage: window_smoke.sh WINE TROVIK_EXE TITLE [WINDOW_MANAGER]
set -eu
wine=$1 program=$2 title=$3 manager=${4:-}
pid= managerPid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$managerPid" ] && kill "$managerPid" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# A desktop the prefix started for an earlier program stays a moment after it and would show
# this window on that program's display; wait until the prefix has none.
desktop_running() {
    for environ in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
        { tr '\0' ' ' <"${environ%/environ}/cmdline"; } 2>/dev/null | grep -q 'explorer\.exe /desktop' && return 0
    done
    return 1
}
for _ in $(seq 300); do
    desktop_running || break
    sleep 0.1
done

if [ -n "$manager" ]; then
    "$manager" >/dev/null 2>&1 &
    managerPid=$!
    sleep 1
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
xdotool key alt+q
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Alt+Q did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "trovik.exe ended with status $status"
echo "window_smoke${manager:+ under $manager}: passed"
