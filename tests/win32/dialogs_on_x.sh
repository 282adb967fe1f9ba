#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the person at the system's dialogs under Wine on a private X server: starts the dialog
# program, finds its window by its title, types and presses keys, and checks what the program
# printed. Run under xvfb-run; the Wine prefix is the one WINEPREFIX names.
# Usage: dialogs_on_x.sh choose|cancel|message WINE PROGRAM
set -eu
mode=$1 wine=$2 program=$3
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program output:"; cat "$work/out" 2>/dev/null || true
    exit 1
}

# The id of the window with exactly this title, waiting up to 30 s for it.
window_titled() {
    tries=0
    while [ $tries -lt 300 ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}

# Waits up to 30 s for the program to end; its status is in $status.
wait_for_program() {
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $tries -lt 300 ] || fail "the program did not end after the dialog closed"
        sleep 0.1
        tries=$((tries + 1))
    done
    status=0
    wait "$pid" || status=$?
    pid=
    # The program's C runtime ends its lines with CR LF.
    tr -d '\r' <"$work/out" >"$work/lines" && mv "$work/lines" "$work/out"
}

. "$(dirname "$0")/wine_desktop.sh"

expect_line() {
    grep -qxF -- "$1" "$work/out" || fail "expected the line '$1'"
}

# Keys go to the window that has the focus; a bare X server gives it to no one by itself.
focus() {
    xdotool windowfocus --sync "$1"
}

wait_for_no_desktop
case $mode in
choose | cancel)
    printf 'MZ' >"$work/update.exe"
    package=$(WINEDEBUG=-all "$wine" winepath -w "$work/update.exe" 2>/dev/null | tr -d '\r')
    "$wine" "$program" open >"$work/out" 2>"$work/err" &
    pid=$!
    dialog=$(window_titled "Chose Siemens Flash Package") || fail "no dialog titled 'Chose Siemens Flash Package'"
    [ "$(xdotool getwindowname "$dialog")" = "Chose Siemens Flash Package" ] || fail "the dialog's title"
    focus "$dialog"
    if [ "$mode" = choose ]; then
        xdotool type --delay 15 -- "$package"
        xdotool key Return
        wait_for_program
        [ $status -eq 0 ] || fail "the wrapper raised an error for a chosen file (status $status)"
        expect_line "Filename=$package"
        expect_line "FileTitle=update.exe"
        expect_line "FilterIndex=1"
        expect_line "Filter=Executeable Files (*.exe)|*.exe"
        # OFN_FILEMUSTEXIST went in; the dialog may add what it reports about the choice.
        grep -q '^flags=0x1[0-9A-F]\{3\}$' "$work/out" || fail "flags without OFN_FILEMUSTEXIST"
    else
        xdotool key Escape
        wait_for_program
        [ $status -eq 1 ] || fail "a cancel with CancelError set raised nothing (status $status)"
        expect_line "Error=20001"
        expect_line "Source=$(basename "$program" .exe).cCommonDialog"
        expect_line "Description=User selected cancel."
    fi
    ;;
message)
    "$wine" "$program" message >"$work/out" 2>"$work/err" &
    pid=$!
    box=$(window_titled "Trovik") || fail "no message box titled 'Trovik'"
    focus "$box"
    xdotool key Return
    wait_for_program
    [ $status -eq 0 ] || fail "the program failed (status $status)"
    expect_line "MsgBox=1"
    ;;
*)
    echo "usage: $0 choose|cancel|message WINE PROGRAM" >&2
    exit 2
    ;;
esac
echo "$mode: passed"
