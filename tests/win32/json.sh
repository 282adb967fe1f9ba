#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# trovik-split.exe --json under Wine, read back by real parsers (python3's json module and jq):
# one object per package on a pipe, names beyond ASCII and with spaces whole, the parts' SHA-256
# from the system's BCrypt, a failure's file, reason and status, and a listing's offsets.
# Usage: json.sh WINE PROGRAM
set -eu
wine=$1 program=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# Wine takes the arguments from the locale's encoding.
export LC_ALL=C.UTF-8

printf 'swup' >'sp ace.exe'
printf 'Siemens Mobile Phones Software\032abc' >>'sp ace.exe'
cp 'sp ace.exe' 'Päckchen ☃.exe'
printf 'no marker' >n.exe
status=0
"$wine" "$program" --json --sha256 'sp ace.exe' 'Päckchen ☃.exe' n.exe missing.exe >lines 2>err || status=$?
[ $status -eq 2 ] || { echo "FAIL: exit status $status, not 2"; cat err; exit 1; }
status=0
"$wine" "$program" --json --list 'sp ace.exe' >>lines 2>>err || status=$?
[ $status -eq 0 ] || { echo "FAIL: the listing's exit status is $status"; cat err; exit 1; }
jq -e -c . lines >/dev/null || { echo "FAIL: jq cannot read"; cat lines; exit 1; }
python3 - lines <<'PYTHON'
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8", newline="")]
xbi = "2593ef7d46eeef6699d7617f8e1a0bfadd230b86916e9e8e5363d3f8871cb330"
expected = [
    {"package": "sp ace.exe", "marker": True, "offset": 4, "length": 38, "dry_run": False,
     "outputs": [{"part": "xbi", "name": "sp ace.xbi", "length": 34, "sha256": xbi}], "status": 0},
    {"package": "Päckchen ☃.exe", "marker": True, "offset": 4, "length": 38, "dry_run": False,
     "outputs": [{"part": "xbi", "name": "Päckchen ☃.xbi", "length": 34, "sha256": xbi}], "status": 0},
    {"package": "n.exe", "marker": False, "offset": None, "length": 9, "dry_run": False, "outputs": [],
     "status": 1, "error": {"file": "n.exe", "reason": "This is not a Siemens Flash Package."}},
]
assert objects[:3] == expected, objects[:3]
missing = objects[3]
assert missing["package"] == "missing.exe" and missing["marker"] is None and missing["status"] == 2, missing
assert missing["error"]["file"] == "missing.exe" and missing["error"]["reason"], missing
assert objects[4] == {"package": "sp ace.exe", "marker": True, "offset": 4, "length": 38, "offsets": [4],
                      "status": 0}, objects[4]
assert len(objects) == 5, objects
PYTHON
cmp -s 'sp ace.xbi' 'Päckchen ☃.xbi' || { echo "FAIL: the XBI files differ"; exit 1; }
echo "the JSON Lines of trovik-split.exe read back as written"
