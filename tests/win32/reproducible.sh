#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# One commit gives one set of Windows downloads: a second build of the same sources, in a folder
# of this test's own (another path, another depth), makes the shipped programs, the installer
# and the portable archive again, and each is the same as this build's, byte for byte. Only the
# downloads' targets are built there, without the tests.
# Usage: reproducible.sh SOURCE BUILD TOOLCHAIN BUILD_TYPE FILE... (FILE relative to BUILD)
set -eu
source=$1 build=$2 toolchain=$3 type=$4
shift 4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
other=$scratch/another/build/folder
cmake -S "$source" -B "$other" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTROVIK_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
cmake --build "$other" -j 4 --target trovik_setup trovik_zip >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; exit 1; }
status=0
for file in "$@"; do
    [ -n "$file" ] || continue
    [ -f "$build/$file" ] || { echo "FAIL: this build has no $file"; status=1; continue; }
    if ! cmp "$build/$file" "$other/$file"; then
        echo "FAIL: $file differs between $build and $other (is $build built from this commit?)"
        status=1
    fi
done
[ $status -eq 0 ] && echo "the same, byte for byte: $*"
exit $status
