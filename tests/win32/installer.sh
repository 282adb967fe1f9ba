#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer as an administrator meets it under Wine: a silent install into the prefix that
# WINEPREFIX names, the files, the Start-menu shortcut and the uninstall entry it leaves, the
# installed programs started from their installed place, then a silent uninstall through the
# entry's own command, after which nothing of it is left; while the window runs, neither a
# repair nor an uninstall changes a file. Run under xvfb-run, for the window.
# Usage: installer.sh SETUP WINE VERSION VERSION_TEXT SPLIT_EXE [WINDOW_EXE WINDOW_TITLE]
# (the built programs, to compare with what was installed; without the window's two, the
# installer holds no window)
set -eu
setup=$1 wine=$2 version=$3 version_text=$4 split=$5 window_exe=${6:-} title=${7:-}
. "$(dirname "$0")/installer_lib.sh"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap cleanup EXIT

# The installer's own version record, as the file's properties show it.
record_value() {
    strings -a -e l "$setup" | grep -A1 -xF "$1" | sed -n 2p
}
[ "$(record_value ProductName)" = Trovik ] || fail "the installer's record names '$(record_value ProductName)'"
[ "$(record_value FileVersion)" = "$version_text" ] || fail "the installer's record has version '$(record_value FileVersion)'"

# Windows of the prefix show on the display of the process that started its desktop, and a
# desktop stays a moment after its last window: one started without a display, or on the
# display of an earlier test, would show ours nowhere.
wait_until no_prefix_process 'explorer\.exe /desktop' || echo "the prefix's desktop of an earlier process is still there; going on"

# The installer as a person starts it: its window's title, without a trailing space.
"$wine" "$setup" </dev/null >/dev/null 2>&1 &
pid=$!
setup_shows() {
    kill -0 "$pid" 2>/dev/null || fail "the installer ended before it showed its window"
    xdotool search --onlyvisible --name '^Trovik Setup$' >/dev/null 2>&1
}
wait_until setup_shows || fail "no window titled 'Trovik Setup'; there are: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sed 's/.*/"&"/' | tr '\n' ' ')"
kill "$pid"
wait "$pid" || true
pid=

"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the silent install ended with status $?"

# The programs and the uninstaller, in the 64-bit Program Files.
place=$(unix_path "$folder")
[ -f "$place/trovik-split.exe" ] || fail "no trovik-split.exe in $folder"
[ -f "$place/uninstall.exe" ] || fail "no uninstall.exe in $folder"
cmp -s "$place/trovik-split.exe" "$split" || fail "the installed trovik-split.exe is not the built one"

# The uninstall entry, in the 64-bit registry view alone.
expect_value() {
    actual=$(registry_value "$key" "$1")
    [ "$actual" = "$2" ] || fail "$1 is '$actual', not '$2'"
}
expect_value DisplayName Trovik
expect_value DisplayVersion "$version"
expect_value Publisher "The Trovik developers"
expect_value InstallLocation "$folder"
expect_value UninstallString "\"$folder\\uninstall.exe\""
expect_value QuietUninstallString "\"$folder\\uninstall.exe\" /S"
expect_value NoModify 0x1
expect_value NoRepair 0x1
size=$(registry_value "$key" EstimatedSize)
kib=$(du -k -s "$place" | cut -f1)
[ $((size)) -gt 0 ] && [ $((size)) -le $((kib + 4)) ] && [ $((size)) -ge $((kib / 2)) ] ||
    fail "EstimatedSize $size KiB for a folder of $kib KiB"
registry_key_exists 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Trovik' &&
    fail "the uninstall entry is in the 32-bit registry view"

# trovik-split.exe started from where it was installed.
first=$(wine_quiet "$folder\\trovik-split.exe" --version | head -n 1)
[ "$first" = "trovik-split (Trovik) $version" ] || fail "trovik-split.exe --version printed '$first'"

programs=$(unix_path "$(registry_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' 'Common Programs')")
[ -d "$programs" ] || fail "no Start menu folder for every user"
if [ -z "$window_exe" ]; then
    [ ! -e "$place/trovik.exe" ] || fail "trovik.exe installed from an installer without it"
    [ ! -e "$programs/Trovik.lnk" ] || fail "a shortcut to a window the installer does not hold"
    expect_value DisplayIcon "$folder\\uninstall.exe,0"
else
    cmp -s "$place/trovik.exe" "$window_exe" || fail "the installed trovik.exe is not the built one"
    [ -f "$programs/Trovik.lnk" ] || fail "no Start-menu shortcut Trovik.lnk"
    strings -a -e l "$programs/Trovik.lnk" | grep -qiF "$folder\\trovik.exe" ||
        strings -a "$programs/Trovik.lnk" | grep -qiF "$folder\\trovik.exe" ||
        fail "the shortcut does not lead to $folder\\trovik.exe"
    expect_value DisplayIcon "$folder\\trovik.exe,0"

    # The window, started from its installed place, shows with its title and ends by Alt+Q.
    "$wine" "$folder\\trovik.exe" </dev/null >/dev/null 2>&1 &
    pid=$!
    wait_until window_shows || fail "no window titled '$title'"
    # While the window runs, a repair stops before it changes a file, and says so by its status.
    before=$(cd "$place" && stat -c '%n %i %s %y' trovik.exe trovik-split.exe uninstall.exe)
    install_silently "$setup" /S
    [ "$status" -ne 0 ] || fail "a silent repair while the window runs ended with status 0"
    after=$(cd "$place" && stat -c '%n %i %s %y' trovik.exe trovik-split.exe uninstall.exe)
    [ "$after" = "$before" ] || fail "a repair while the window runs changed the files: $before / $after"
    # While the window runs, its file stays, and so does all that would remove it later.
    uninstall
    for file in trovik.exe trovik-split.exe uninstall.exe; do
        [ -f "$place/$file" ] || fail "uninstalling while the window runs removed $file"
    done
    [ -f "$programs/Trovik.lnk" ] || fail "uninstalling while the window runs removed the shortcut"
    registry_key_exists "$key" || fail "uninstalling while the window runs removed the uninstall entry"

    # A bare X server gives the keyboard to no window by itself.
    xdotool windowfocus --sync "$window"
    xdotool key alt+q
    wait_until program_ended || fail "the window did not end on Alt+Q"
    wait "$pid" || fail "trovik.exe ended with status $?"
    pid=
fi

uninstall
[ ! -e "$place" ] || fail "left behind in $folder: $(ls -A "$place" | tr '\n' ' ')"
[ ! -e "$programs/Trovik.lnk" ] || fail "the shortcut is left behind"
registry_key_exists "$key" && fail "the uninstall entry is left behind"
echo "installed, started and uninstalled: passed"
