#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Many small packages split in one call of trovik-split against `cp` of the same files into a
# folder, in interleaved pairs (which of the two goes first alternates), with a warm page cache.
# Prints the median and min-max of each, and the median and min-max of the pairs' ratios.
# Usage: bench/batch-split.sh [count] [size-KiB] [folder] [pairs] [trovik-split]
#   default: 1000 packages of 1024 KiB in /dev/shm (a tmpfs), 11 pairs, build/release's program.
# MARKER_KIB sets where the marker lies in each package (default 64); REPLACE=1 leaves the
# outputs of the pair before in place, so that both replace 1,000 existing files.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000}
kib=${2:-1024}
base=${3:-/dev/shm}
pairs=${4:-11}
program=${5:-$top/build/release/cli/trovik-split}
marker_kib=${MARKER_KIB:-64}
replace=${REPLACE:-0}
[ -x "$program" ] || { echo "no $program: build it first (see bench/README.md)" >&2; exit 2; }
program=$(realpath "$program")
folder=$(mktemp -d "$base/trovik-batch-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"

mkdir pk
head -c $((marker_kib * 1024)) /dev/urandom >template
printf 'Siemens Mobile Phones Software\032' >>template
head -c $(((kib - marker_kib) * 1024 - 31)) /dev/urandom >>template
i=0
while [ "$i" -lt "$count" ]; do
    cp template "pk/$(printf 'p%05d' "$i").exe"
    i=$((i + 1))
done
cat pk/*.exe >/dev/null

now() { date +%s%N; }
split_round() {
    [ "$replace" = 1 ] || { rm -rf split; mkdir split; }
    start=$(now)
    "$program" -C split pk/*.exe
    echo $(($(now) - start)) >>split.times
}
copy_round() {
    [ "$replace" = 1 ] || { rm -rf copy; mkdir copy; }
    start=$(now)
    cp pk/*.exe copy/
    echo $(($(now) - start)) >>copy.times
}
mkdir -p split copy
round=1
while [ "$round" -le "$pairs" ]; do
    if [ $((round % 2)) -eq 1 ]; then split_round; copy_round; else copy_round; split_round; fi
    round=$((round + 1))
done
cmp -s -i $((marker_kib * 1024)):0 template split/p00000.xbi || { echo "an XBI file is not its part" >&2; exit 1; }
[ "$(ls split | wc -l)" -eq "$count" ] || { echo "not one XBI file per package" >&2; exit 1; }

stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1e9, v[1] / 1e9, v[NR] / 1e9 }'; }
ratios() { paste split.times copy.times | awk '{ printf "%.0f\n", $1 / $2 * 1e9 }'; }
printf '%s packages of %s KiB, marker at %s KiB, in %s, %s pairs%s\n' "$count" "$kib" "$marker_kib" "$base" "$pairs" \
    "$([ "$replace" = 1 ] && echo ', replacing the outputs of the pair before')"
printf 'trovik-split -C DIR pk/*.exe  %s s (median, min-max)\n' "$(stats <split.times)"
printf 'cp pk/*.exe DIR/              %s s\n' "$(stats <copy.times)"
printf 'ratio split / cp, per pair    %s (target: at most 1.3)\n' "$(ratios | stats)"
