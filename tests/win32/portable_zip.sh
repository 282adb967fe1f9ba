#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The portable download as a user meets it: one folder holding the two programs (the shipped
# ones), the licence and a README, the texts with CR LF line ends as Notepad wants them; unpacked
# anywhere, trovik-split.exe runs from there under Wine.
# Usage: portable_zip.sh WINE PYTHON ZIP FOLDER VERSION SPLIT [WINDOW]
set -eu
wine=$1 python=$2 zip=$3 folder=$4 version=$5 split=$6 window=${7:-}
fail() {
    printf 'FAIL: %s\n' "$*"
    exit 1
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

expected="$folder/trovik-split.exe $folder/LICENSE.txt $folder/README.txt"
[ -z "$window" ] || expected="$folder/trovik.exe $expected"
"$python" - "$zip" "$scratch" "$expected" <<'PYTHON' || exit 1
import sys, zipfile
archive, target, expected = sys.argv[1], sys.argv[2], sys.argv[3].split()
with zipfile.ZipFile(archive) as z:
    names = z.namelist()
    if names != expected:
        sys.exit("FAIL: the archive holds %s, not %s" % (names, expected))
    for name in names:
        if name.endswith(".txt"):
            text = z.read(name)
            if b"\n" not in text or text.count(b"\n") != text.count(b"\r\n"):
                sys.exit("FAIL: %s has line ends other than CR LF" % name)
    z.extractall(target)
PYTHON
cmp -s "$scratch/$folder/trovik-split.exe" "$split" || fail "the archive's trovik-split.exe is not the shipped one"
[ -z "$window" ] || cmp -s "$scratch/$folder/trovik.exe" "$window" || fail "the archive's trovik.exe is not the shipped one"
grep -q "GNU GENERAL PUBLIC LICENSE" "$scratch/$folder/LICENSE.txt" || fail "LICENSE.txt holds no licence"
grep -q "^Trovik .* for 64-bit Windows" "$scratch/$folder/README.txt" || fail "README.txt does not say what it is"

place=$(WINEDEBUG=-all "$wine" winepath -w "$scratch/$folder" 2>/dev/null | tr -d '\r')
first=$(WINEDEBUG=-all "$wine" "$place\\trovik-split.exe" --version 2>/dev/null | tr -d '\r' | head -n 1)
[ "$first" = "trovik-split (Trovik) $version" ] || fail "the unpacked trovik-split.exe --version printed '$first'"
echo "the portable archive: passed"
