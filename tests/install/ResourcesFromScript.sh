#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The committed pictures are exactly what the resource script draws: every icon size, the
# scalable icon, the cursor and the animation frames come from its one set of shapes.
#   ResourcesFromScript.sh RESOURCE-DIR
set -uo pipefail

resources=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-resources-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

python3 "$resources/make_resources.py" --out "$scratch" || { echo "FAIL: make_resources.py" >&2; exit 1; }
failures=0
for made in "$scratch"/*; do
    name=$(basename "$made")
    cmp -s "$made" "$resources/$name" ||
        { echo "FAIL: $name is not what make_resources.py draws (or is not committed)" >&2; failures=$((failures + 1)); }
done
for icon in trovik-16.png trovik-24.png trovik-32.png trovik-48.png trovik-64.png trovik-128.png \
    trovik-256.png trovik.svg trovik.ico; do
    [ -f "$scratch/$icon" ] || { echo "FAIL: make_resources.py does not draw $icon" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] && echo "every committed picture is the script's" || exit 1
