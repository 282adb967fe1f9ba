#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# trovik.exe's window run under Wine against trovik-split.exe for the same package (XBI only,
# marker at 1 MiB), in interleaved pairs, each run replacing the XBI file the run before left;
# prints the medians and ranges of both times and of their ratio. The window's run is timed from
# Alt+S to the moment its output is in place and the older file gone; the window is started once,
# before the first pair. Needs ./scripts/windows first (build/windows) and xdotool; without a
# display it runs itself on a private X server (xvfb-run).
# Usage: bench/windows-window.sh [size-MiB] [pairs] [folder]   (default 512 MiB, 5 pairs, /dev/shm)
set -eu
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a sh "$0" "$@"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-512}
pairs=${2:-5}
base=${3:-/dev/shm}
window_program=$top/build/windows/app/win32/trovik.exe
split_program=$top/build/windows/cli/trovik-split.exe
for program in "$window_program" "$split_program"; do
    [ -f "$program" ] || { echo "no $program: run ./scripts/windows first" >&2; exit 2; }
done
export WINEPREFIX=$top/build/windows/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
folder=$(mktemp -d "$base/trovik-bench-XXXXXX")
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder"

# 1 MiB of updater, the marker, then firmware up to the size: the XBI file is almost all of it.
head -c 1048576 /dev/urandom >package.exe
printf 'Siemens Mobile Phones Software\032' >>package.exe
head -c $(((size - 1) * 1048576 - 31)) /dev/urandom >>package.exe
# A first program makes the prefix where there is none yet; a server kept for the runs starts
# once that one's has gone.
if [ ! -d "$WINEPREFIX" ]; then
    wine cmd /c exit >/dev/null 2>&1
    wineserver -w
fi
wineserver -p30
wine cmd /c exit >/dev/null 2>&1
# The output is there before the first timed run, as it is after the first split.
wine "$split_program" --xbi package.xbi package.exe

wine "$window_program" >/dev/null 2>&1 &
pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Trovik ' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "trovik.exe showed no window" >&2; exit 1; }
xdotool windowfocus --sync "$window"
windows_path=$(wine winepath -w "$folder/package.exe" 2>/dev/null | tr -d '\r')
# The package box has the keyboard at start; Tab Tab reaches the XBI box.
xdotool type --delay 5 -- "$windows_path"
xdotool key Tab Tab
xdotool type --delay 5 -- "${windows_path%.exe}.xbi"
sleep 0.5

now() { date +%s.%N; }
# Ends once the XBI file is a new one and nothing but the package and it are left in the folder.
window_run() {
    before=$(stat -c %i package.xbi)
    xdotool windowfocus --sync "$window"
    start=$(now)
    xdotool key alt+s
    while [ "$(stat -c %i package.xbi 2>/dev/null || echo none)" = "$before" ] || [ "$(ls -A | wc -l)" -ne 2 ]; do
        kill -0 "$pid" 2>/dev/null || { echo "trovik.exe ended" >&2; exit 1; }
    done
    echo "$(now) - $start" | bc
}
split_run() {
    start=$(now)
    wine "$split_program" --xbi package.xbi package.exe
    echo "$(now) - $start" | bc
}

window_times=
split_times=
ratios=
pair=0
while [ $pair -lt "$pairs" ]; do
    # Each order by turns, so that neither always finds the cache the other left.
    if [ $((pair % 2)) -eq 0 ]; then
        w=$(window_run)
        s=$(split_run)
    else
        s=$(split_run)
        w=$(window_run)
    fi
    window_times="$window_times $w"
    split_times="$split_times $s"
    ratios="$ratios $(echo "$w / $s" | bc -l)"
    pair=$((pair + 1))
done
cmp -s -i 1048576:0 package.exe package.xbi || { echo "the XBI file is not the package from the marker on" >&2; exit 1; }

# Median (the middle one, or the mean of the two middle ones) and range.
figures() {
    printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "median %.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}
bytes=$(stat -c %s package.exe)
echo "package $bytes B in $base, $pairs interleaved pairs, each run replacing the XBI file"
echo "trovik.exe window run (s):     $(figures "$window_times")"
echo "trovik-split.exe (s):          $(figures "$split_times")"
echo "ratio window / trovik-split:   $(figures "$ratios") (target: at most 1.25)"
