#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a headless Weston of its own and checks what the compositor sees:
# a top-level window with the title, tied to the desktop entry by its app id, a client area of
# 474 x 225 that cannot be resized, and a drawn window. Then Quit, pressed through the
# accessibility bus as a screen reader's user does, ends it at once, 20 times over. Leaves a
# screenshot in the folder given. Runs on a session bus of its own (dbus-run-session).
#   trovik_on_wayland.sh TROVIK OUTPUT-FOLDER
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
title="Trovik 1.0               (c) 2026 the Trovik developers"

# A runtime folder (mktemp makes it 0700, as Wayland wants) and a socket of this test's own, so
# that tests running side by side never meet.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/trovik-wayland-XXXXXX")
socket=trovik-test-$$
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
unset DISPLAY # nothing may fall back to an X server

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for _ in $(seq 50); do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" -eq 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$runtime"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- weston:" >&2; tail -n 20 "$runtime/weston.log" >&2
    echo "--- trovik:" >&2; grep -v '^\[' "$runtime/trovik.log" 2>/dev/null | tail -n 20 >&2
    exit 1
}

# No fading in, so that the screenshot shows the window as it is.
cat >"$runtime/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
startup-animation=none
animation=none
close-animation=none
INI
# --use-pixman: the headless output renders, so that the screenshot shows the window.
# --debug: offers the scene-graph and screenshot interfaces that the checks below use.
weston --backend=headless-backend.so --socket="$socket" --use-pixman --width=800 --height=600 \
    --config="$runtime/weston.ini" --debug >"$runtime/weston.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 10))
while [ ! -S "$runtime/$socket" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
[ -S "$runtime/$socket" ] || fail "weston did not open its socket"

# A screen reader is about: the program offers its controls on the accessibility bus.
dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true || fail "no accessibility bus"
atspi=$(dirname "$0")/../common/atspi.py

# WAYLAND_DEBUG=client logs the requests the program sends to the compositor.
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" >"$runtime/trovik.log" 2>&1 &
trovik=$!
pids+=("$trovik")

# The compositor's own view of its windows; the window counts once its first picture arrived.
view=
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$trovik" 2>/dev/null || fail "trovik ended by itself"
    scene=$(timeout 3 weston-debug scene-graph 2>/dev/null)
    view=$(grep -A4 -F "role xdg_toplevel" <<<"$scene" | grep -A3 -F "top-level window '$title' of trovik," || true)
    grep -q 'opaque: ' <<<"$view" && break
    view=
    sleep 0.1
done
[ -n "$view" ] || fail "weston shows no drawn top-level window \"$title\" of app id trovik:
$scene"
echo "$view"

# Qt draws the title bar itself, around the client area; the client area is the opaque part.
read -r left top right bottom < <(sed -n 's/.*opaque: (\([0-9-]*\), \([0-9-]*\)) -> (\([0-9-]*\), \([0-9-]*\)).*/\1 \2 \3 \4/p' <<<"$view")
[ "$((right - left))x$((bottom - top))" = 474x225 ] ||
    fail "the client area is $((right - left))x$((bottom - top)), not 474x225"
grep -qF 'xdg_toplevel@' "$runtime/trovik.log" || fail "no xdg_toplevel requests in the protocol log"
grep -qE 'xdg_toplevel@[0-9]+\.set_min_size\(474, 225\)' "$runtime/trovik.log" || fail "minimum size is not 474x225"
grep -qE 'xdg_toplevel@[0-9]+\.set_max_size\(474, 225\)' "$runtime/trovik.log" || fail "maximum size is not 474x225"

mkdir -p "$runtime/shots"
(cd "$runtime/shots" && timeout 10 weston-screenshooter) >/dev/null 2>&1 || fail "weston-screenshooter failed"
shot=$(ls "$runtime"/shots/*.png 2>/dev/null | head -n1)
[ -n "$shot" ] || fail "weston-screenshooter wrote no picture"
cp "$shot" "$out/trovik-wayland.png"
# The client area shows the light button face, not the desktop behind it.
mean=$(convert "$shot" -crop "474x225+$left+$top" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.7) }' || fail "the window area is dark in the screenshot (mean $mean)"

kill -0 "$trovik" 2>/dev/null || fail "trovik ended by itself"
echo "screenshot: $out/trovik-wayland.png"

# Quit ends the program at once, every time: Qt's Wayland teardown was seen to hang once.
quit_and_wait() { # RUN
    /usr/bin/python3 "$atspi" press Trovik Quit >/dev/null || fail "run $1: Quit could not be pressed"
    local start=$SECONDS status=0
    for _ in $(seq 100); do kill -0 "$trovik" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$trovik" 2>/dev/null; then
        gdb -p "$trovik" -batch -ex 'thread apply all bt' >&2 2>/dev/null || true
        fail "run $1: the program did not end within 5 s of Quit"
    fi
    wait "$trovik" || status=$?
    [ "$status" -eq 0 ] || fail "run $1: exit status $status after Quit"
}
quit_and_wait 1
for run in $(seq 2 20); do
    QT_QPA_PLATFORM=wayland "$program" >"$runtime/trovik.log" 2>&1 &
    trovik=$!
    pids+=("$trovik")
    quit_and_wait "$run"
done
echo "Quit ended the program at once in 20 runs"
