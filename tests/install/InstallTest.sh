#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree the way a user or the Debian package would and checks what lands where.
#   InstallTest.sh prefix BUILD_DIR VERSION SOURCE_DIR   cmake --install into a scratch prefix
#   InstallTest.sh deb    BUILD_DIR VERSION SOURCE_DIR   a release build of SOURCE_DIR and its
#                                                        package in a scratch folder; lists the
#                                                        package and runs lintian on it
set -uo pipefail

mode=$1 build=$2 version=$3 source=$4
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

# A gzip file made with -n: no file name in the header (flag bit 3) and no time stamp.
gzip_without_name_or_time() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "${header:0:4}" = 1f8b ] && (( (16#${header:6:2} & 8) == 0 )) && [ "${header:8:8}" = 00000000 ]
}

# The first value of attribute $2 on an element named $1 in the metainfo file $3.
xml_attribute() { grep -o "<$1 [^>]*" "$3" | head -n1 | sed -n "s/.* $2=\"\\([^\"]*\\)\".*/\\1/p"; }

icon_sizes=(16 24 32 48 64 128 256)
# The maker's address behind the window's web link, and the one home page everywhere else.
homepage=$(sed -n 's/^set(TROVIK_WEB_ADDRESS "\(.*\)")$/\1/p' "$source/cmake/TrovikVersion.cmake")
metainfo=share/metainfo/org.example.trovik.metainfo.xml
copyright_format='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'

# The files every installation holds, relative to its prefix.
expected_files=(
    bin/trovik
    bin/trovik-split
    share/applications/trovik.desktop
    "$metainfo"
    share/icons/hicolor/scalable/apps/trovik.svg
    share/man/man1/trovik.1.gz
    share/man/man1/trovik-split.1.gz
    share/doc/trovik/copyright
    share/doc/trovik/changelog.gz
    share/bash-completion/completions/trovik-split
)
for size in "${icon_sizes[@]}"; do
    expected_files+=("share/icons/hicolor/${size}x${size}/apps/trovik.png")
done

check_icons() {
    local root=$1 icon size
    for icon in "$root"/share/icons/hicolor/*/apps/trovik.png; do
        [ -f "$icon" ] || continue
        size=$(basename "$(dirname "$(dirname "$icon")")")
        check "$icon is a PNG" cmp -s -n 8 "$icon" <(printf '\x89PNG\r\n\x1a\n')
        check "$icon is $size (it is $(png_size "$icon"))" test "$(png_size "$icon")" = "$size"
    done
    local svg=$root/share/icons/hicolor/scalable/apps/trovik.svg
    check "the scalable icon is an SVG picture ($(file -b "$svg"))" grep -q '^SVG Scalable Vector Graphics' <(file -b "$svg")
}

check_desktop_entry() {
    local entry=$1/share/applications/trovik.desktop report
    report=$(desktop-file-validate "$entry" 2>&1)
    check "desktop-file-validate reports nothing: $report" test -z "$report"
    check "the desktop entry is named Trovik" grep -qx 'Name=Trovik' "$entry"
    check "the desktop entry starts trovik" grep -qx 'Exec=trovik' "$entry"
    check "the desktop entry shows the trovik icon" grep -qx 'Icon=trovik' "$entry"
    check "the desktop entry is in Utility" grep -qx 'Categories=Utility;' "$entry"
}

check_man_pages() {
    local root=$1 page file rendered other width
    for page in trovik trovik-split; do
        file=$root/share/man/man1/$page.1.gz
        [ -f "$file" ] || continue
        check "$page.1.gz is compressed without name or time stamp" gzip_without_name_or_time "$file"
        check "$page.1.gz carries the version" grep -q "$version" <(zcat "$file")
        check "$page.1.gz is dated: $(zcat "$file" | grep '^\.TH')" \
            grep -qE '^\.TH [A-Z-]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' <(zcat "$file")
        rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$file" 2>"$scratch/man.err")
        check "man renders $page.1.gz without warnings: $(cat "$scratch/man.err")" test ! -s "$scratch/man.err"
        check "man shows the name line of $page.1.gz" grep -qE "^ +$page +- " <<<"$rendered"
        other=trovik-split
        [ "$page" = trovik ] || other=trovik
        check "$page(1) points to $other(1)" grep -q "$other(1)" <<<"$rendered"
        check "$page(1) gives the home page $homepage" grep -qF "$homepage" <<<"$rendered"
        # A file or command name broken at a line end reads as another one: at no usual width
        # does a line end in a word broken by hyphenation (U+2010) or in the first part of a name
        # with a hyphen of its own (trovik-split, xdg-open, .name.trovik-tmp, qt6-wayland).
        for width in $(seq 50 3 120); do
            MANWIDTH=$width LC_ALL=C.UTF-8 man -E UTF-8 -l "$file" 2>/dev/null |
                grep -E '‐$|(^|[ ("])(trovik|[^ ]*\.trovik|xdg|qt6)-$' | sed "s/^/at $width columns: /"
        done >"$scratch/broken"
        check "$page(1) breaks no name at a line end: $(head -n3 "$scratch/broken")" test ! -s "$scratch/broken"
    done
}

check_copyright_and_changelog() {
    local doc=$1/share/doc/trovik copyright=$1/share/doc/trovik/copyright
    check "the copyright file opens with the format line" test "$(head -n1 "$copyright")" = "$copyright_format"
    check "the copyright file names the holder" grep -qx 'Copyright: 2026 the Trovik developers' "$copyright"
    check "the copyright file gives GPL-3+" grep -qx 'License: GPL-3+' "$copyright"
    check "the copyright file points to the licence's full text" grep -qF '/usr/share/common-licenses/GPL-3' "$copyright"
    check "the copyright file's source is $homepage" grep -qxF "Source: $homepage" "$copyright"

    check "changelog.gz is compressed without name or time stamp" gzip_without_name_or_time "$doc/changelog.gz"
    zcat "$doc/changelog.gz" >"$scratch/changelog"
    local latest
    latest=$(dpkg-parsechangelog -l "$scratch/changelog" 2>&1)
    check "the changelog's latest entry is $version: $latest" grep -qx "Version: $version" <<<"$latest"
    check "the changelog is trovik's" grep -qx 'Source: trovik' <<<"$latest"

    # The software centre's release list and the changelog tell the same release.
    local release_date changelog_date
    release_date=$(xml_attribute release date "$1/$metainfo")
    changelog_date=$(date -u -d "$(sed -n 's/^Date: //p' <<<"$latest")" +%F)
    check "the metainfo's latest release is $version" test "$(xml_attribute release version "$1/$metainfo")" = "$version"
    check "the metainfo's release date $release_date is the changelog's $changelog_date" \
        test "$release_date" = "$changelog_date"
}

check_metainfo() {
    local root=$1 file=$1/$metainfo report
    # The one remark left: the home page is the maker's http:// address, which the window's
    # link opens as it stands.
    report=$(appstreamcli validate --no-net --pedantic "$file" 2>&1)
    check "appstreamcli validate --pedantic passes without remarks: $report" \
        test "$(grep -E '^[EWIP]: ' <<<"$report" | grep -cvxE "I: org\.example\.trovik:[0-9]+: url-not-secure $homepage")" -eq 0 \
        -a "$(grep -c 'Validation was successful' <<<"$report")" -eq 1
    check "the metainfo's home page is $homepage" grep -qF "<url type=\"homepage\">$homepage</url>" "$file"
    local launchable
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
    check "the metainfo launches the installed desktop entry ($launchable)" test -f "$root/share/applications/$launchable"
    check "the metainfo gives the licence" grep -qF '<project_license>GPL-3.0-or-later</project_license>' "$file"
    check "the metainfo rates the content" grep -qF '<content_rating type="oars-1.1"/>' "$file"

    # The screenshot's address serves packaging/screenshots/ of this tree; the picture is there
    # with the size the metainfo gives.
    local url picture
    url=$(sed -n 's|.*<image type="source"[^>]*>\(.*\)</image>.*|\1|p' "$file")
    picture=$source/packaging/screenshots/${url#https://trovik.example.org/screenshots/}
    check "the screenshot $url is committed as $picture" test -f "$picture" -a "${url#https://trovik.example.org/screenshots/}" != "$url"
    if [ -f "$picture" ]; then
        check "the screenshot is $(xml_attribute image width "$file")x$(xml_attribute image height "$file") (it is $(png_size "$picture"))" \
            test "$(png_size "$picture")" = "$(xml_attribute image width "$file")x$(xml_attribute image height "$file")"
    fi
}

check_prefix() {
    local root=$1 file
    for file in "${expected_files[@]}"; do
        check "$file is installed" test -f "$root/$file"
    done
    check "bin/trovik is executable" test -x "$root/bin/trovik"
    check "bin/trovik-split is executable" test -x "$root/bin/trovik-split"
    check_icons "$root"
    check_desktop_entry "$root"
    check_man_pages "$root"
    check_copyright_and_changelog "$root"
    check_metainfo "$root"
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
    # The package as the README's Install section makes it: a release build of its own, then
    # cpack, under the umask 022 of a root shell (the package test builds it under 0002 too).
    umask 022
    release=$scratch/release
    deb=$release/trovik_${version}_amd64.deb
    { cmake -S "$source" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVIK_BUILD_TESTS=OFF &&
        cmake --build "$release" && (cd "$release" && cpack -G DEB); } >"$scratch/build.log" 2>&1 ||
        { tail -n 40 "$scratch/build.log" >&2; fail "release build and cpack -G DEB"; exit 1; }
    check "cpack wrote $(basename "$deb")" test -f "$deb"
    [ -f "$deb" ] || exit 1

    info=$(dpkg-deb -I "$deb")
    field() { sed -n "s/^ $1: //p" <<<"$info"; }
    depends=$(field Depends)
    check "the package is trovik" test "$(field Package)" = trovik
    check "the package version is $version" test "$(field Version)" = "$version"
    check "the package is for amd64" test "$(field Architecture)" = amd64
    for dependency in 'libqt6widgets6' 'libc6' 'fonts-liberation' 'qt6-qpa-plugins'; do
        check "the package depends on $dependency (Depends: $depends)" grep -q "\\b$dependency\\b" <<<"$depends"
    done
    check "the package recommends xdg-utils for the links and qt6-wayland for Wayland sessions" \
        test "$(field Recommends)" = "xdg-utils, qt6-wayland"
    check "the package's home page is $homepage (it is $(field Homepage))" test "$(field Homepage)" = "$homepage"
    check "the README gives the home page $homepage" grep -qF "$homepage" "$source/README.md"

    dpkg-deb -x "$deb" "$scratch/root"
    check_prefix "$scratch/root/usr"
    out=$("$scratch/root/usr/bin/trovik-split" --version 2>&1)
    check "the packed trovik-split reports $version (it said: $out)" grep -q "$version" <<<"$out"
    extra=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' |
        grep -vxF -f <(printf '%s\n' "${expected_files[@]}"))
    check "the package holds nothing else (found: $extra)" test -z "$extra"

    # Every error and warning fails, and so does any remark not listed here with its reason.
    # (None is left today.)
    allowed_remarks=()
    report=$(lintian --pedantic --display-info --fail-on none "$deb" 2>"$scratch/lintian.err")
    status=$?
    echo "lintian --pedantic --display-info:"
    echo "${report:-(no tags)}"
    check "lintian ran (status $status: $(cat "$scratch/lintian.err"))" test "$status" -eq 0
    while read -r kind _ tag _; do
        case $kind in
        E: | W:) fail "lintian: $kind $tag" ;;
        I: | P: | X:)
            printf '%s\n' "${allowed_remarks[@]}" | grep -qxF "$tag" || fail "lintian: $kind $tag is not known to stay"
            ;;
        esac
    done <<<"$report"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] && echo "all install checks passed" || exit 1
