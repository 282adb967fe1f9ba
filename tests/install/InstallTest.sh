#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree the way a user or the Debian package would and checks what lands where.
#   InstallTest.sh prefix BUILD_DIR VERSION   cmake --install into a scratch prefix
#   InstallTest.sh deb    BUILD_DIR VERSION   cpack -G DEB into a scratch folder, then list it
set -uo pipefail

mode=$1 build=$2 version=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

# Width and height from a PNG's header chunk, as "WxH".
png_size() {
    local hex
    hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
    echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

# The files every installation holds, relative to its prefix.
expected_files=(
    bin/trovik
    bin/trovik-split
    share/applications/trovik.desktop
    share/icons/hicolor/32x32/apps/trovik.png
    share/man/man1/trovik-split.1
)

check_prefix() {
    local root=$1 file
    for file in "${expected_files[@]}"; do
        check "$file is installed" test -f "$root/$file"
    done
    check "bin/trovik is executable" test -x "$root/bin/trovik"
    check "bin/trovik-split is executable" test -x "$root/bin/trovik-split"

    local icon size
    for icon in "$root"/share/icons/hicolor/*/apps/trovik.png; do
        [ -f "$icon" ] || continue
        size=$(basename "$(dirname "$(dirname "$icon")")")
        check "$icon is a PNG" cmp -s -n 8 "$icon" <(printf '\x89PNG\r\n\x1a\n')
        check "$icon is $size (it is $(png_size "$icon"))" test "$(png_size "$icon")" = "$size"
    done

    local entry=$root/share/applications/trovik.desktop
    if command -v desktop-file-validate >/dev/null; then
        local report
        report=$(desktop-file-validate "$entry" 2>&1)
        check "desktop-file-validate reports nothing: $report" test -z "$report"
    else
        echo "note: desktop-file-validate is not installed; the desktop entry is not validated" >&2
    fi
    check "the desktop entry is named Trovik" grep -qx 'Name=Trovik' "$entry"
    check "the desktop entry starts trovik" grep -qx 'Exec=trovik' "$entry"
    check "the desktop entry shows the trovik icon" grep -qx 'Icon=trovik' "$entry"
    check "the desktop entry is in Utility" grep -qx 'Categories=Utility;' "$entry"

    local page=$root/share/man/man1/trovik-split.1 warnings
    check "the man page carries the version" grep -q "$version" "$page"
    if command -v groff >/dev/null; then
        warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
        check "the man page renders without warnings: $warnings" test -z "$warnings"
    fi
}

case $mode in
prefix)
    cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install"; exit 1; }
    check_prefix "$scratch/usr"
    out=$("$scratch/usr/bin/trovik-split" --version 2>&1)
    check "the installed trovik-split reports $version (it said: $out)" grep -q "$version" <<<"$out"
    # The installed window starts and keeps running until it is ended.
    QT_QPA_PLATFORM=offscreen timeout 2 "$scratch/usr/bin/trovik" >"$scratch/trovik.log" 2>&1
    status=$?
    check "the installed trovik keeps running (status $status: $(cat "$scratch/trovik.log"))" test "$status" -eq 124
    ;;
deb)
    deb=trovik_${version}_amd64.deb
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") \
        >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; exit 1; }
    check "cpack wrote $deb" test -f "$scratch/out/$deb"
    [ -f "$scratch/out/$deb" ] || exit 1

    info=$(dpkg-deb -I "$scratch/out/$deb")
    field() { sed -n "s/^ $1: //p" <<<"$info"; }
    depends=$(field Depends)
    check "the package is trovik" test "$(field Package)" = trovik
    check "the package version is $version" test "$(field Version)" = "$version"
    check "the package is for amd64" test "$(field Architecture)" = amd64
    for dependency in 'libqt6widgets6' 'libc6' 'fonts-liberation' 'qt6-qpa-plugins'; do
        check "the package depends on $dependency (Depends: $depends)" grep -q "\\b$dependency\\b" <<<"$depends"
    done

    check "the package recommends xdg-utils for the links" test "$(field Recommends)" = xdg-utils

    dpkg-deb -x "$scratch/out/$deb" "$scratch/root"
    check_prefix "$scratch/root/usr"
    extra=$(dpkg-deb -c "$scratch/out/$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' |
        grep -vxF -f <(printf '%s\n' "${expected_files[@]}") | grep -v '^share/icons/hicolor/.*/apps/trovik.png$')
    check "the package holds nothing else (found: $extra)" test -z "$extra"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] && echo "all install checks passed" || exit 1
