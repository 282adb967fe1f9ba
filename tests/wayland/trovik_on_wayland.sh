#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a headless Weston of its own and checks what the compositor sees:
# a top-level window with the title, tied to the desktop entry by its app id, that cannot be
# resized. Weston draws no decorations, so the window draws its own small title bar, with the
# title and a close box only, above its client area of 474 x 225. The close box, pressed
# through the accessibility bus as a screen reader's user does, ends the program with status
# 0; then Quit ends it at once, 20 times over. Leaves a screenshot in the folder given. Runs on
# a session bus of its own (dbus-run-session).
#   trovik_on_wayland.sh TROVIK OUTPUT-FOLDER
set -uo pipefail
program=$1
out=$2
mkdir -p "$out"
title="Trovik 1.0               (c) 2026 the Trovik developers"
bar=18 # the height of the window's own title bar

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

# A screen reader is about: the program offers its controls on the accessibility bus. The bus
# keeps that switch in memory, not in the user's own settings; the answer is waited for, since
# the bus drops a message whose sender has gone before the service it starts is up.
dbus-update-activation-environment GSETTINGS_BACKEND=memory
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || fail "no accessibility bus"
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
    grep -q 'opaque' <<<"$view" && break
    view=
    sleep 0.1
done
[ -n "$view" ] || fail "weston shows no drawn top-level window \"$title\" of app id trovik:
$scene"
echo "$view"

# The surface is the window alone, with nothing drawn around it by Qt: all of it opaque, and
# the window geometry it gives the compositor is the whole surface.
read -r left top right bottom < <(sed -n 's/.*position: (\([0-9-]*\), \([0-9-]*\)) -> (\([0-9-]*\), \([0-9-]*\)).*/\1 \2 \3 \4/p' <<<"$view")
grep -qF '[fully opaque]' <<<"$view" || fail "the window is not wholly opaque: Qt draws a frame around it"
[ "$((right - left))x$((bottom - top))" = "474x$((225 + bar))" ] ||
    fail "the window is $((right - left))x$((bottom - top)), not a 474x225 client area below a $bar-pixel title bar"
grep -qF 'xdg_toplevel@' "$runtime/trovik.log" || fail "no xdg_toplevel requests in the protocol log"
size="474, $((225 + bar))"
grep -qE "xdg_toplevel@[0-9]+\.set_min_size\($size\)" "$runtime/trovik.log" || fail "minimum size is not $size"
grep -qE "xdg_toplevel@[0-9]+\.set_max_size\($size\)" "$runtime/trovik.log" || fail "maximum size is not $size"
grep -qE "xdg_surface@[0-9]+\.set_window_geometry\(0, 0, $size\)" "$runtime/trovik.log" ||
    fail "the window geometry is not the whole surface of $size"

mkdir -p "$runtime/shots"
(cd "$runtime/shots" && timeout 10 weston-screenshooter) >/dev/null 2>&1 || fail "weston-screenshooter failed"
shot=$(ls "$runtime"/shots/*.png 2>/dev/null | head -n1)
[ -n "$shot" ] || fail "weston-screenshooter wrote no picture"
cp "$shot" "$out/trovik-wayland.png"
# The client area shows the light button face, not the desktop behind it.
mean=$(convert "$shot" -crop "474x225+$left+$((top + bar))" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.7) }' || fail "the window area is dark in the screenshot (mean $mean)"
# The bar shows the title from its left end (the title ends at about two thirds of the bar);
# beyond it, up to the close box at the right end, there is nothing but the bar's colour: no
# minimise or maximise button.
spread() { convert "$shot" -crop "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:; }
title_spread=$(spread "200x$((bar - 4))+$((left + 4))+$((top + 2))")
empty_spread=$(spread "140x$bar+$((left + 474 - bar - 140))+$top")
box_spread=$(spread "$((bar - 4))x$((bar - 4))+$((left + 474 - bar + 2))+$((top + 2))")
awk -v t="$title_spread" -v e="$empty_spread" -v b="$box_spread" 'BEGIN { exit !(t > 0.05 && e == 0 && b > 0.05) }' ||
    fail "the title bar shows no title (spread $title_spread), something beside the title (spread $empty_spread) or no close box (spread $box_spread)"
# A reader meets the window as a frame named by its title, the close box among its controls.
/usr/bin/python3 "$atspi" tree Trovik "$title" >"$runtime/tree.txt" || fail "accessibility tree: $(cat "$runtime/tree.txt")"
grep -qx "    push button 'Close'" "$runtime/tree.txt" || fail "no close box in the accessibility tree:
$(cat "$runtime/tree.txt")"

kill -0 "$trovik" 2>/dev/null || fail "trovik ended by itself"
echo "screenshot: $out/trovik-wayland.png"

# The close box ends the program as the window system's would; Quit ends it at once, every
# time: Qt's Wayland teardown was seen to hang once.
quit_and_wait() { # RUN [CONTROL]
    local control=${2:-Quit}
    /usr/bin/python3 "$atspi" press Trovik "$control" >/dev/null || fail "run $1: $control could not be pressed"
    local start=$SECONDS status=0
    for _ in $(seq 100); do kill -0 "$trovik" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$trovik" 2>/dev/null; then
        gdb -p "$trovik" -batch -ex 'thread apply all bt' >&2 2>/dev/null || true
        fail "run $1: the program did not end within 5 s of $control"
    fi
    wait "$trovik" || status=$?
    [ "$status" -eq 0 ] || fail "run $1: exit status $status after $control"
}
quit_and_wait 1 Close
echo "the close box ended the program"
for run in $(seq 2 20); do
    QT_QPA_PLATFORM=wayland "$program" >"$runtime/trovik.log" 2>&1 &
    trovik=$!
    pids+=("$trovik")
    quit_and_wait "$run"
done
echo "Quit ended the program at once in 20 runs"

# A logout's SIGTERM ends the program as Quit does, and then by the signal, so that whoever sent
# it learns that it worked: on Wayland the program ends as soon as its event loop stops.
QT_QPA_PLATFORM=wayland "$program" >"$runtime/trovik.log" 2>&1 &
trovik=$!
pids+=("$trovik")
for _ in $(seq 100); do
    /usr/bin/python3 "$atspi" tree Trovik "$title" >/dev/null 2>&1 && break
    sleep 0.1
done
kill -TERM "$trovik"
status=0
for _ in $(seq 100); do kill -0 "$trovik" 2>/dev/null || break; sleep 0.05; done
kill -0 "$trovik" 2>/dev/null && fail "the program did not end within 5 s of SIGTERM"
wait "$trovik" || status=$?
[ "$status" -eq $((128 + 15)) ] || fail "exit status $status after SIGTERM, not death by it"
echo "SIGTERM ended the program by that signal"

# A compositor started from a console leaves no session type that says Wayland: WAYLAND_DISPLAY
# alone is enough, also beside a DISPLAY at which no X server listens. The program opens its
# window there, where Qt by itself would try X alone and give up.
for number in $(seq 400 499); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
for settings in "" "DISPLAY=:$number" "XDG_SESSION_TYPE=tty"; do
    read -r -a assignments <<<"$settings"
    env -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "${assignments[@]}" "$program" >"$runtime/trovik.log" 2>&1 &
    trovik=$!
    pids+=("$trovik")
    shown=0
    for _ in $(seq 100); do
        kill -0 "$trovik" 2>/dev/null || break
        if /usr/bin/python3 "$atspi" tree Trovik "$title" >/dev/null 2>&1; then shown=1; break; fi
        sleep 0.1
    done
    [ "$shown" -eq 1 ] || fail "with WAYLAND_DISPLAY and \"$settings\" but no session type the window did not open"
    quit_and_wait "without a session type ($settings)"
done
echo "WAYLAND_DISPLAY alone opened the window"
