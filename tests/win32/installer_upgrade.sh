#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# An upgrade, as an administrator meets it under Wine: an older release installed in a folder of
# its own with its folder on PATH; the new installer refuses to run while the old window runs
# (silently: a status that is not 0, and every file, entry and PATH as they were); once the
# window has ended it moves the install to Program Files, leaving one uninstall entry, the new
# files alone, and PATH with the new folder in place of the old. The uninstaller then takes it
# all off again, PATH too. Run under xvfb-run, for the window.
# Usage: installer_upgrade.sh WINE OLD_SETUP OLD_VERSION OLD_SPLIT OLD_WINDOW SETUP VERSION SPLIT WINDOW TITLE
set -eu
wine=$1 old_setup=$2 old_version=$3 old_split=$4 old_window=$5 setup=$6 version=$7 split=$8 window_exe=$9
shift 9
title=$1
. "$(dirname "$0")/installer_lib.sh"
old_folder='C:\Trovik old'
original_path=
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    restore_machine_path
}
trap cleanup EXIT
remember_machine_path
cmp -s "$old_split" "$split" && fail "the older installer's trovik-split.exe is the new one: nothing to tell apart"
wait_until no_prefix_process 'explorer\.exe /desktop' || echo "the prefix's desktop of an earlier process is still there; going on"

# NSIS takes all after /D= as the folder, unquoted: Wine quotes an argument with a space.
install_silently "$old_setup" /S /PATH=yes /D=$old_folder
[ "$status" -eq 0 ] || fail "the older release's install ended with status $status"
old_place=$(unix_path "$old_folder")
place=$(unix_path "$folder")
[ "$(registry_value "$key" DisplayVersion)" = "$old_version" ] || fail "the older release did not install"
[ "$(machine_path)" = "$original_path;$old_folder" ] || fail "the older release's PATH is '$(machine_path)'"

# The old window runs: the new installer, into the old folder or into another, changes nothing.
"$wine" "$old_folder\\trovik.exe" </dev/null >/dev/null 2>&1 &
pid=$!
wait_until window_shows || fail "no window titled '$title'"
before=$(cd "$old_place" && stat -c '%n %i %s %y' trovik.exe trovik-split.exe uninstall.exe)
for target in "" "/D=$folder"; do
    install_silently "$setup" /S $target
    [ "$status" -ne 0 ] || fail "a silent upgrade ($target) while the old window runs ended with status 0"
    after=$(cd "$old_place" && stat -c '%n %i %s %y' trovik.exe trovik-split.exe uninstall.exe)
    [ "$after" = "$before" ] || fail "an upgrade ($target) while the old window runs changed the files"
    [ ! -e "$place" ] || fail "an upgrade ($target) while the old window runs made $folder"
    [ "$(registry_value "$key" DisplayVersion)" = "$old_version" ] || fail "an upgrade while the old window runs changed the entry"
    [ "$(machine_path)" = "$original_path;$old_folder" ] || fail "an upgrade while the old window runs changed PATH"
done
xdotool windowfocus --sync "$window"
xdotool key alt+q
wait_until program_ended || fail "the window did not end on Alt+Q"
wait "$pid" || fail "trovik.exe ended with status $?"
pid=

# Now into Program Files: the old folder goes, PATH follows, as the old install chose.
install_silently "$setup" /S /D=$folder
[ "$status" -eq 0 ] || fail "the upgrade ended with status $status"
[ ! -e "$old_place" ] || fail "the old folder is left with: $(ls -A "$old_place" | tr '\n' ' ')"
[ "$(ls -A "$place" | sort | tr '\n' ' ')" = "trovik-split.exe trovik.exe uninstall.exe " ] ||
    fail "$folder holds: $(ls -A "$place" | tr '\n' ' ')"
cmp -s "$place/trovik-split.exe" "$split" || fail "the upgrade left another trovik-split.exe than its own"
cmp -s "$place/trovik.exe" "$window_exe" || fail "the upgrade left another trovik.exe than its own"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries named Trovik after the upgrade"
[ "$(registry_value "$key" DisplayVersion)" = "$version" ] || fail "the entry shows version '$(registry_value "$key" DisplayVersion)'"
[ "$(registry_value "$key" InstallLocation)" = "$folder" ] || fail "the entry leads to '$(registry_value "$key" InstallLocation)'"
[ "$(machine_path)" = "$original_path;$folder" ] || fail "PATH after the upgrade is '$(machine_path)'"

uninstall
[ ! -e "$place" ] || fail "left behind in $folder: $(ls -A "$place" | tr '\n' ' ')"
registry_key_exists "$key" && fail "the uninstall entry is left behind"
[ "$(machine_path)" = "$original_path" ] || fail "PATH after the uninstall is '$(machine_path)'"
echo "upgraded from $old_version to $version: passed"
