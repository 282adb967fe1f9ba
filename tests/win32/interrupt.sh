#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C in the middle of a run of trovik-split.exe under Wine (which makes SIGINT a Ctrl+C
# event): the run removes its temporary, every name keeps what it held, the batch stops, and the
# program ends as a Windows program ends on Ctrl+C (STATUS_CONTROL_C_EXIT, 0xC000013A, whose low
# byte Wine hands on as the exit status). Once during the search, and once while the XBI goes to
# a named pipe whose reader has stopped reading, where the write itself must give way.
# Usage: interrupt.sh WINE PROGRAM PIPE_HOLDER
set -eu
wine=$1 program=$2 holder=$3
folder=$(mktemp -d)
holderPid=
trap '[ -z "$holderPid" ] || kill $holderPid 2>/dev/null || true; rm -rf "$folder"' EXIT
cd "$folder"
fail=0

# Waits until the file $1 holds the line $2, or gives up after 30 s (while process $3 runs): Wine
# starts a program in seconds when the machine is busy with other tests.
await() {
    tries=0
    until grep -qx "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 600 ] && kill -0 "$3" 2>/dev/null || return 1
        sleep 0.05
    done
}

# Waits for process $1 to end, for up to 30 s, and sets status; kills it when it does not end.
finish() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -ge 600 ]; then
            kill -KILL "$1"
            break
        fi
        sleep 0.05
    done
    status=0
    wait "$1" || status=$?
}

# During the search. A package that takes a few seconds to search: sparse, so it costs no disk.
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
finish $pid
[ $status -eq 58 ] || { echo "exit status $status, not 58 (STATUS_CONTROL_C_EXIT)"; fail=1; }
[ "$(cat big.xbi)" = older ] || { echo "big.xbi lost what it held"; fail=1; }
[ ! -e small.xbi ] || { echo "the batch went on after Ctrl+C"; fail=1; }
left=$(ls -A | grep -v -x -e big.exe -e small.exe -e big.xbi -e err.txt || true)
[ -z "$left" ] || { echo "left behind: $left"; fail=1; }
grep -qx 'trovik-split: interrupted by Ctrl+C' err.txt || { echo "stderr:"; cat err.txt; fail=1; }
[ $fail -eq 0 ] && echo "Ctrl+C during the search after $tries polls: every name as it was, status 58"
rm -f big.exe small.exe big.xbi err.txt

# During a write to a pipe that takes no more: the package's XBI part is 1 GiB (sparse), and the
# pipe's reader reads nothing. The SWUP goes to a file, aside, whose older content must stay.
printf 'MZ Siemens Mobile Phones Software\032' >piped.exe
truncate -s +1G piped.exe
echo older >piped.swup
pipe='\\.\pipe\trovik-interrupt-'$$
"$wine" "$holder" "$pipe" holder.txt &
holderPid=$!
await holder.txt listening $holderPid || { echo "the pipe was never made"; exit 1; }
"$wine" "$program" --xbi="$pipe" --swup=piped.swup piped.exe 2>err.txt &
pid=$!
await holder.txt stalled $holderPid || { echo "nothing came through the pipe; stderr:"; cat err.txt; kill $pid; exit 1; }
kill -INT $pid
finish $pid
[ $tries -lt 600 ] || { echo "Ctrl+C did not end the write to the stalled pipe"; fail=1; }
[ $status -eq 58 ] || { echo "exit status $status, not 58 (STATUS_CONTROL_C_EXIT)"; fail=1; }
[ "$(cat piped.swup)" = older ] || { echo "piped.swup lost what it held"; fail=1; }
left=$(ls -A | grep -v -x -e piped.exe -e piped.swup -e err.txt -e holder.txt || true)
[ -z "$left" ] || { echo "left behind: $left"; fail=1; }
grep -qx 'trovik-split: interrupted by Ctrl+C' err.txt || { echo "stderr:"; cat err.txt; fail=1; }
[ $fail -eq 0 ] && echo "Ctrl+C during a stalled write to a pipe: ended, every name as it was, status 58"
exit $fail
