#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program where no display can be reached, as from ssh or a console: one line
# on standard error that names what is missing, exit status 1, no abort. Where a display is
# there (an X server that lets it in, or the offscreen platform) the program keeps running.
#   no_display.sh TROVIK
set -uo pipefail

program=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-no-display-XXXXXX")
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# An X server that admits only clients with its cookie. The server takes every cookie of its
# file; a client looks one up by the display's number, known once the server runs.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$scratch/server.auth" "$scratch/client.auth"
xauth -q -f "$scratch/server.auth" add :0 . "$cookie"
exec 3>"$scratch/display"
Xvfb -displayfd 3 -auth "$scratch/server.auth" -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
refusing=:$(cat "$scratch/display")
[ "$refusing" != : ] || { cat "$scratch/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
xauth -q -f "$scratch/client.auth" add "$refusing" . "$cookie"

# A display number at which no server listens.
for number in $(seq 400 499); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
absent=:$number

mkdir -m 700 "$scratch/runtime"
clean_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u XAUTHORITY
    XDG_RUNTIME_DIR="$scratch/runtime")

# Environment | the exact standard error and exit status expected.
cases=(
    "|trovik: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
    "DISPLAY=|trovik: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
    "DISPLAY=$absent|trovik: cannot connect to the X display \"$absent\"; no Wayland display: WAYLAND_DISPLAY is not set"
    "DISPLAY=$refusing XAUTHORITY=/dev/null|trovik: cannot connect to the X display \"$refusing\"; no Wayland display: WAYLAND_DISPLAY is not set"
    "DISPLAY=$absent QT_QPA_PLATFORM=xcb|trovik: cannot connect to the X display \"$absent\""
    "WAYLAND_DISPLAY=gone|trovik: no X display: DISPLAY is not set; cannot connect to the Wayland display \"gone\""
    "DISPLAY=$absent WAYLAND_DISPLAY=gone XDG_SESSION_TYPE=tty|trovik: cannot connect to the X display \"$absent\"; cannot connect to the Wayland display \"gone\""
    "DISPLAY=$refusing XAUTHORITY=$scratch/client.auth QT_QPA_PLATFORM=wayland|trovik: cannot connect to the Wayland display \"wayland-0\""
    "WAYLAND_DISPLAY=gone XDG_SESSION_TYPE=wayland|trovik: cannot connect to the Wayland display \"gone\"; no X display: DISPLAY is not set"
    "WAYLAND_DISPLAY=gone QT_QPA_PLATFORM=xcb|trovik: no X display: DISPLAY is not set"
    "QT_QPA_PLATFORM=no-such-platform|trovik: the Qt platform plugin \"no-such-platform\" is not installed"
)
for case in "${cases[@]}"; do
    settings=${case%%|*} expected=${case#*|}
    read -r -a assignments <<<"$settings"
    (cd "$scratch" && ulimit -c 0 && timeout 20 "${clean_env[@]}" "${assignments[@]}" "$program") \
        >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "with \"$settings\" the exit status is $status, not 1"
    [ "$(cat "$scratch/err")" = "$expected" ] ||
        fail "with \"$settings\" standard error holds \"$(cat "$scratch/err")\", not \"$expected\""
    [ ! -s "$scratch/out" ] || fail "with \"$settings\" standard output holds \"$(cat "$scratch/out")\""
done

# Where the program can show its window it does, and keeps running until it is ended.
for settings in "DISPLAY=$refusing XAUTHORITY=$scratch/client.auth" "QT_QPA_PLATFORM=offscreen"; do
    read -r -a assignments <<<"$settings"
    timeout 2 "${clean_env[@]}" "${assignments[@]}" "$program" >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ "$status" -eq 124 ] || fail "with \"$settings\" the program ended with status $status: $(cat "$scratch/err")"
done

[ "$failures" -eq 0 ] && echo "every start without a display was told in one line" || exit 1
