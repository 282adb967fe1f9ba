#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the package of one source tree twice, as two people would: each in a checkout of its
# own in another folder, at another time, the first under umask 022 with git installed, the
# second under the umask 0002 of many desktops on a machine without git (hidden from PATH). The
# two .deb files must be the same bytes, lintian must say the same of both and find nothing, and
# every folder and file in them must have its usual mode and the time of the newest changelog
# entry.
#   ReproducibleTest.sh SOURCE_DIR VERSION
set -uo pipefail

source=$1 version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovik-reproducible-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every program of PATH but git, as links in one folder.
nogit=$scratch/path-without-git
mkdir -p "$nogit"
IFS=: read -r -a folders <<<"$PATH"
for folder in "${folders[@]}"; do
    for program in "$folder"/*; do
        name=${program##*/}
        case $name in git | git-*) continue ;; esac
        [ -x "$program" ] && [ ! -e "$nogit/$name" ] && ln -s "$program" "$nogit/$name"
    done
done

# A checkout of the commit the source tree is at, with the tree's own changes on top, so that
# what is tested is what is there; its files carry the time of the checkout, as git's do. A
# tree outside git is copied as it is.
checkout() {
    local copy=$1
    if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$source")" ]; then
        git clone -q --no-local "$source" "$copy" || return 1
        (cd "$source" && git ls-files -z -co --exclude-standard) |
            (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
            tar -C "$source" --null -T - -cf - | tar -C "$copy" -xmf - || return 1
        (cd "$source" && git ls-files -z -d) | (cd "$copy" && xargs -0 -r rm -f) || return 1
    else
        mkdir -p "$copy" && tar -C "$source" --exclude=./build -cf - . | tar -C "$copy" -xf - || return 1
    fi
}

# The package as the README's Install section makes it, in the checkout's own build folder;
# under the umask given, and without git where asked.
build() { # COPY UMASK [no-git]
    local copy=$1
    checkout "$copy" || return 1
    (
        umask "$2"
        [ "${3:-}" = no-git ] && PATH=$nogit
        ! command -v git >/dev/null || [ "${3:-}" != no-git ] || { echo "git is still on PATH"; exit 1; }
        cmake -S "$copy" -B "$copy/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVIK_BUILD_TESTS=OFF &&
            cmake --build "$copy/build/release" && cd "$copy/build/release" && cpack -G DEB
    )
}

debs=()
builds=("$scratch/one/trovik 022" "$scratch/second-builder/src/trovik-$version 0002 no-git")
for settings in "${builds[@]}"; do
    read -r copy mask git <<<"$settings"
    build "$copy" "$mask" $git >"$scratch/build.log" 2>&1 ||
        { tail -n 40 "$scratch/build.log" >&2; fail "building in $copy"; exit 1; }
    debs+=("$copy/build/release/trovik_${version}_amd64.deb")
    sleep 1 # the second build starts in another second
done

if ! cmp -s "${debs[0]}" "${debs[1]}"; then
    fail "the two builds give different .deb files"
    ar tv "${debs[0]}" >&2
    ar tv "${debs[1]}" >&2
    for i in 0 1; do
        mkdir -p "$scratch/x$i" && dpkg-deb -R "${debs[$i]}" "$scratch/x$i"
        dpkg-deb -c "${debs[$i]}" >"$scratch/list$i"
    done
    diff "$scratch/list0" "$scratch/list1" >&2
    diff -rq "$scratch/x0" "$scratch/x1" >&2
fi

# lintian says the same of both, and nothing at all.
for i in 0 1; do
    lintian --pedantic --display-info --fail-on none "${debs[$i]}" >"$scratch/lintian$i" 2>"$scratch/lintian$i.err" ||
        fail "lintian did not run: $(cat "$scratch/lintian$i.err")"
done
echo "lintian --pedantic --display-info:"
cat "$scratch/lintian0"
cmp -s "$scratch/lintian0" "$scratch/lintian1" ||
    fail "lintian says different things of the two builds: $(diff "$scratch/lintian0" "$scratch/lintian1")"
[ ! -s "$scratch/lintian0" ] || fail "lintian reports $(wc -l <"$scratch/lintian0") tags"

# Folders 0755, programs 0755, every other file 0644, all owned by root, all at the time of
# the newest changelog entry (or SOURCE_DATE_EPOCH, when it is set); the manual pages carry its
# date.
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | head -n 1)" +%s)}
while read -r mode owner _ day time name; do
    case $mode in
    d*) expected=drwxr-xr-x ;;
    *) case $name in ./usr/bin/*) expected=-rwxr-xr-x ;; *) expected=-rw-r--r-- ;; esac ;;
    esac
    [ "$mode" = "$expected" ] || fail "$name has mode $mode, not $expected"
    [ "$owner" = root/root ] || fail "$name belongs to $owner"
    if [ -n "$epoch" ]; then
        [ "$day $time" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" ] ||
            fail "$name is stamped $day $time, not with the newest changelog entry's time"
    fi
done < <(TZ=UTC dpkg-deb -c "${debs[0]}")
if [ -n "$epoch" ]; then
    dpkg-deb -x "${debs[0]}" "$scratch/root"
    for page in trovik trovik-split; do
        th=$(zcat "$scratch/root/usr/share/man/man1/$page.1.gz" | grep '^\.TH')
        [[ $th == *"\"$(date -u -d "@$epoch" +%F)\""* ]] || fail "$page.1 is not dated with the newest changelog entry: $th"
    done
fi

[ "$failures" -eq 0 ] && echo "two builds in two folders, under umask 022 with git and 0002 without, gave the same package" || exit 1
