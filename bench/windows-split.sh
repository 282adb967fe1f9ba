#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# trovik-split.exe under Wine against `cmd /c copy` of the same package, side by side, best of
# three each, interleaved, on tmpfs. Needs ./scripts/windows first (build/windows).
# Usage: bench/windows-split.sh [size-MiB] [folder]   (default 512 MiB in /dev/shm)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-512}
base=${2:-/dev/shm}
program=$top/build/windows/cli/trovik-split.exe
[ -x "$program" ] || { echo "no $program: run ./scripts/windows first" >&2; exit 2; }
export WINEPREFIX=$top/build/windows/wineprefix WINEARCH=win64 WINEDEBUG=-all DISPLAY=
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
folder=$(mktemp -d "$base/trovik-bench-XXXXXX")
trap 'rm -rf "$folder"; wineserver -k 2>/dev/null || true' EXIT
cd "$folder"

# 1 MiB of updater, the marker, then firmware up to the size: the XBI file is almost all of it.
head -c 1048576 /dev/urandom >package.exe
printf 'Siemens Mobile Phones Software\032' >>package.exe
head -c $(((size - 1) * 1048576 - 31)) /dev/urandom >>package.exe
wineserver -p30
wine cmd /c exit >/dev/null 2>&1

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -n | head -n 1; }
split_times=""
copy_times=""
for round in 1 2 3; do
    rm -f package.xbi copy.bin
    start=$(now)
    wine "$program" package.exe
    split_times="$split_times $(echo "$(now) - $start" | bc)"
    start=$(now)
    wine cmd /c copy /b package.exe copy.bin >/dev/null
    copy_times="$copy_times $(echo "$(now) - $start" | bc)"
done
cmp -s -i 1048576:0 package.exe package.xbi || { echo "the XBI file is not the package from the marker on" >&2; exit 1; }
split=$(best $split_times)
copy=$(best $copy_times)
bytes=$(stat -c %s package.exe)
printf '%-34s %8.3f s %8.0f MB/s\n' "trovik-split.exe (XBI, $(stat -c %s package.xbi) B)" "$split" "$(echo "$bytes / $split / 1000000" | bc -l)"
printf '%-34s %8.3f s %8.0f MB/s\n' "cmd /c copy /b ($bytes B)" "$copy" "$(echo "$bytes / $copy / 1000000" | bc -l)"
printf 'ratio split / copy: %.3f (target: at most 1.15)\n' "$(echo "$split / $copy" | bc -l)"
