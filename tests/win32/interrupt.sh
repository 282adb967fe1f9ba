#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C in the middle of a run of trovik-split.exe under Wine (which makes SIGINT a Ctrl+C
# event): the run removes its temporary, every name keeps what it held, the batch stops, and the
# program ends as a Windows program ends on Ctrl+C (STATUS_CONTROL_C_EXIT, 0xC000013A, whose low
# byte Wine hands on as the exit status).
# Usage: interrupt.sh WINE PROGRAM
set -eu
wine=$1 program=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# A package that takes a few seconds to search: sparse, so it costs no disk.
truncate -s 1G big.exe
printf 'Siemens Mobile Phones Software\032tail' >>big.exe
printf 'Siemens Mobile Phones Software\032small' >small.exe
echo older >big.xbi
"$wine" "$program" big.exe small.exe 2>err.txt &
pid=$!
tries=0
until [ -e .big.xbi.trovik-tmp ]; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { echo "the run never started writing"; kill $pid; exit 1; }
    sleep 0.05
done
kill -INT $pid
status=0
wait $pid || status=$?
fail=0
[ $status -eq 58 ] || { echo "exit status $status, not 58 (STATUS_CONTROL_C_EXIT)"; fail=1; }
[ "$(cat big.xbi)" = older ] || { echo "big.xbi lost what it held"; fail=1; }
[ ! -e small.xbi ] || { echo "the batch went on after Ctrl+C"; fail=1; }
left=$(ls -A | grep -v -x -e big.exe -e small.exe -e big.xbi -e err.txt || true)
[ -z "$left" ] || { echo "left behind: $left"; fail=1; }
grep -qx 'trovik-split: interrupted by Ctrl+C' err.txt || { echo "stderr:"; cat err.txt; fail=1; }
[ $fail -eq 0 ] && echo "Ctrl+C after $tries polls: every name as it was, status 58"
exit $fail
