#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What --list and --sha256 cost: trovik-split --list against a dry run of the same package (the
# marker as its last 31 bytes, so that both read it all), and a split with --sha256 against the
# same split without it (the XBI alone, then XBI and SWUP; the marker at a quarter, the outputs
# existing already, so that each run replaces them). Interleaved pairs, the order swapped every
# round; prints the median and the range of each, the ratio of the medians, and the median and
# range of the ratio within each pair.
# Usage: bench/checks.sh [size-MiB] [folder] [rounds] [program]
#        (defaults: 1024 MiB, /dev/shm, 9 rounds, build/release/cli/trovik-split)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1024}
base=${2:-/dev/shm}
rounds=${3:-9}
program=${4:-$top/build/release/cli/trovik-split}
[ -x "$program" ] || { echo "no $program: build a release build first (bench/README.md)" >&2; exit 2; }
folder=$(mktemp -d "$base/trovik-checks-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"

marker() { printf 'Siemens Mobile Phones Software\032'; }
quarter=$((size * 1048576 / 4))
{ head -c $((size * 1048576 - 31)) /dev/urandom; marker; } >last.exe
{ head -c $quarter /dev/urandom; marker; head -c $((size * 1048576 - quarter - 31)) /dev/urandom; } >split.exe
cat last.exe split.exe >/dev/null

now() { date +%s.%N; }
# Times the command in $@ once, in seconds.
timed() {
    start=$(now)
    "$@" >/dev/null
    echo "$(now) - $start" | bc
}
# Median, minimum and maximum of the numbers in $@.
summary() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}
# Runs the two commands (separated by "::") in interleaved pairs and prints their figures.
pairs() {
    label=$1
    shift
    a="" b=""
    first="" second=""
    for word in "$@"; do
        if [ "$word" = "::" ]; then first=$second second=""; continue; fi
        second="$second $word"
    done
    ratios=""
    i=0
    while [ $i -lt "$rounds" ]; do
        if [ $((i % 2)) -eq 0 ]; then
            ta=$(timed $first)
            tb=$(timed $second)
        else
            tb=$(timed $second)
            ta=$(timed $first)
        fi
        a="$a $ta" b="$b $tb"
        ratios="$ratios $(echo "$tb / $ta" | bc -l)"
        i=$((i + 1))
    done
    set -- $(summary $a)
    ma=$1
    printf '%-36s median %7.3f s  (%.3f-%.3f)\n' "$label: without" "$1" "$2" "$3"
    set -- $(summary $b)
    printf '%-36s median %7.3f s  (%.3f-%.3f)\n' "$label: with" "$1" "$2" "$3"
    printf '%-36s %.3f\n' "$label: ratio of medians" "$(echo "$1 / $ma" | bc -l)"
    set -- $(summary $ratios)
    printf '%-36s median %7.3f    (%.3f-%.3f)\n' "$label: ratio in each pair" "$1" "$2" "$3"
}

echo "$size MiB in $base, $rounds interleaved pairs"
pairs "--list vs -n" "$program" -n last.exe :: "$program" --list last.exe
"$program" --swup=split.ex_ split.exe
pairs "--sha256, XBI" "$program" split.exe :: "$program" --sha256 split.exe
pairs "--sha256, XBI and SWUP" "$program" --swup=split.ex_ split.exe :: "$program" --sha256 --swup=split.ex_ split.exe
"$program" --sha256 --swup=split.ex_ split.exe | sed 's/^/  /'
sha256sum split.xbi split.ex_ | sed 's/^/  /'
