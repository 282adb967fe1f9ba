#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Loads trovik-split's bash completion the way bash-completion does and completes command lines
# in a scratch folder, as a user pressing Tab would.
#   CompletionTest.sh COMPLETION-FILE
set -uo pipefail

completion=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || { echo "FAIL: bash-completion is not installed ($framework)" >&2; exit 1; }
# shellcheck source=/dev/null
source "$framework"
# shellcheck source=/dev/null
source "$completion"

registered=$(complete -p trovik-split 2>&1)
[ "$registered" = "complete -F _trovik_split trovik-split" ] ||
    fail "complete -p trovik-split gives: $registered"

cd "$scratch" || exit 1
mkdir firmware old
touch update.exe update.xbi firmware/inside.exe -- -odd.exe

# compopt works only while bash itself runs a completion; this one notes what was asked for.
compopt() { completion_options+=" $*"; }

# Completes the last word of a command line and prints the candidates, sorted, on one line.
complete_line() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    completion_options=
    _trovik_split trovik-split "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

# Command line | the candidates expected.
cases=(
    "trovik-split --x|--xbi"
    "trovik-split --no|--no-xbi"
    "trovik-split --d|--directory= --dry-run"
    "trovik-split --di|--directory="
    "trovik-split -|- -- --directory= --dry-run --help --json --list --no-xbi --sha256 --swup --verbose --version --xbi -C -l -n -v"
    "trovik-split --s|--sha256 --swup"
    "trovik-split -l --j|--json"
    "trovik-split --v|--verbose --version"
    "trovik-split -n --dr|--dry-run"
    "trovik-split up|update.exe update.xbi"
    "trovik-split --xbi up|update.exe update.xbi"
    "trovik-split --xbi -|- -odd.exe"
    "trovik-split --swup -|-odd.exe"
    "trovik-split --swup fi|firmware"
    "trovik-split -C |firmware old"
    "trovik-split --directory=f|firmware"
    "trovik-split update.exe fi|firmware"
    "trovik-split -- -o|-odd.exe"
    "trovik-split --version |"
)
for case in "${cases[@]}"; do
    line=${case%|*} expected=${case#*|}
    got=$(complete_line "$line")
    [ "$got" = "$(tr ' ' '\n' <<<"$expected" | sort | paste -sd ' ')" ] ||
        fail "completing \"$line\" gives \"$got\", expected \"$expected\""
done

# An option that takes its value behind "=" leaves the cursor right after the "=".
complete_line "trovik-split --directo" >/dev/null
[[ $completion_options == *'-o nospace'* ]] || fail "--directory= is completed with a space after it"
complete_line "trovik-split --xb" >/dev/null
[[ $completion_options != *'-o nospace'* ]] || fail "--xbi is completed without a space after it"

[ "$failures" -eq 0 ] && echo "all completion checks passed" || exit 1
