#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on the X server in $DISPLAY and checks what it tells the window
# manager: client size, title, fixed size, tool window, no task-bar button, no minimise or
# maximise box. Leaves a screenshot in the folder given.
#   window_on_x.sh TROVIK OUTPUT-FOLDER
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
title="Trovik 1.0               (c) 2026 the Trovik developers"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

id=
for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)
    [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable' && break
    id=
    sleep 0.1
done
[ -n "$id" ] || fail "no viewable window titled \"$title\""
sleep 0.5 # let the first paint reach the server

info=$(xwininfo -id "$id")
props=$(xprop -id "$id")
echo "$info"
echo "$props"

grep -q '^  Width: 474$' <<<"$info" || fail "client width is not 474"
grep -q '^  Height: 225$' <<<"$info" || fail "client height is not 225"
grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <<<"$props" || fail "title"
grep -qE '^_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "no _NET_WM_STATE_SKIP_TASKBAR"
grep -qE '^_NET_WM_WINDOW_TYPE\(ATOM\) = _NET_WM_WINDOW_TYPE_UTILITY' <<<"$props" || fail "not a utility (tool) window"
grep -q 'program specified minimum size: 474 by 225' <<<"$props" || fail "minimum size"
grep -q 'program specified maximum size: 474 by 225' <<<"$props" || fail "maximum size"

# _MOTIF_WM_HINTS = flags, functions, decorations, ...: neither may offer minimise or maximise.
motif=$(grep '^_MOTIF_WM_HINTS' <<<"$props" | sed 's/.*= //') || fail "no _MOTIF_WM_HINTS"
IFS=', ' read -r flags functions decorations _ <<<"$motif"
(( (flags & 1) && !(functions & 0x18) )) || fail "window functions offer minimise or maximise: $motif"
(( (flags & 2) && !(decorations & 0x60) )) || fail "decorations show minimise or maximise: $motif"
(( decorations & 0x08 )) || fail "no title bar: $motif"

import -window root "$out/trovik-window.png"
# The window drew something: its area is not the server's black.
mean=$(convert "$out/trovik-window.png" -crop 474x225+0+0 -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.5) }' || fail "window area is dark in the screenshot (mean $mean)"

kill -0 "$pid" || fail "the program ended by itself"
echo "screenshot: $out/trovik-window.png"
