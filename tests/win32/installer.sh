#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer as an administrator meets it under Wine: a silent install into the prefix that
# WINEPREFIX names, the files, the Start-menu shortcut and the uninstall entry it leaves, the
# installed programs started from their installed place, then a silent uninstall through the
# entry's own command, after which nothing of it is left. Run under xvfb-run, for the window.
# Usage: installer.sh SETUP WINE VERSION VERSION_TEXT SPLIT_EXE [WINDOW_EXE WINDOW_TITLE]
# (the built programs, to compare with what was installed; without the window's two, the
# installer holds no window)
set -eu
setup=$1 wine=$2 version=$3 version_text=$4 split=$5 window_exe=${6:-} title=${7:-}
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trovik'
folder='C:\Program Files\Trovik'
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Wine's tools end their lines with CR LF.
wine_quiet() {
    WINEDEBUG=-all "$wine" "$@" 2>/dev/null | tr -d '\r'
}

unix_path() {
    wine_quiet winepath -u "$1"
}

registry_key_exists() {
    WINEDEBUG=-all "$wine" reg query "$1" >/dev/null 2>&1
}

# The data of one registry value, empty when the value or its key is missing.
registry_value() {
    wine_quiet reg query "$1" /v "$2" | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}

# Whether a process of this prefix runs with a command line that matches the pattern.
prefix_process_runs() {
    for process in $(pgrep -f -- "$1"); do
        tr '\0' '\n' 2>/dev/null <"/proc/$process/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}

# Tries the command every tenth of a second until it succeeds, for 30 s at the most.
wait_until() {
    tries=0
    until "$@"; do
        [ $tries -lt 300 ] || return 1
        sleep 0.1
        tries=$((tries + 1))
    done
}

uninstaller_seen() {
    [ ! -e "$place" ] || prefix_process_runs "$temporary_uninstaller"
}

no_prefix_process() {
    ! prefix_process_runs "$1"
}

# The window titled $title, in $window; fails when the program ended without one.
window_shows() {
    kill -0 "$pid" 2>/dev/null || fail "trovik.exe ended before it showed its window"
    window=$(xdotool search --onlyvisible --name "^$(printf '%s' "$title" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null |
        head -n 1) || true
    [ -n "$window" ]
}

program_ended() {
    ! kill -0 "$pid" 2>/dev/null
}

# The temporary copy of itself that NSIS's uninstaller runs.
temporary_uninstaller='~nsu[^ ]*\.tmp\\Un\.exe'

# The entry's own command, as the system's settings run it. NSIS's uninstaller copies itself to
# the temporary folder, starts that copy and returns at once: the real end is the copy's, after
# it has shown, or the folder has gone (when it ended before it could be seen).
uninstall() {
    command=$(registry_value "$key" QuietUninstallString)
    [ -n "$command" ] || fail "no QuietUninstallString to uninstall with"
    uninstaller=${command#\"}
    uninstaller=${uninstaller%%\"*}
    "$wine" "$uninstaller" ${command##*\" } </dev/null >/dev/null 2>&1 || fail "the uninstaller ended with status $?"
    wait_until uninstaller_seen || true
    wait_until no_prefix_process "$temporary_uninstaller" || fail "the uninstaller did not end within 30 s"
}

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
