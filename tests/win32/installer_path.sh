#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The install folder on the machine's PATH, under Wine: off unless asked for; /PATH=yes adds it
# once, and a command prompt started afterwards finds trovik-split; the uninstaller takes off
# that entry alone, also after the user added others, the same folder among them. A PATH that
# NSIS could not hold whole, or that adding would make too long, stays byte for byte as it was,
# and the install says so by its status (3). Run under xvfb-run, as the installer loads user32.
# Usage: installer_path.sh WINE SETUP
set -eu
wine=$1 setup=$2
. "$(dirname "$0")/installer_lib.sh"
original_path=
trap restore_machine_path EXIT
remember_machine_path
place=$(unix_path "$folder")
wait_until no_prefix_process 'explorer\.exe /desktop' || echo "the prefix's desktop of an earlier process is still there; going on"

# A PATH of exactly LENGTH characters: the prefix's own, then made-up folders.
long_path() {
    value=$original_path
    n=0
    while [ ${#value} -lt $(($1 - 40)) ]; do
        n=$((n + 1))
        value="$value;C:\\Tools\\folder $n"
    done
    value="$value;C:\\"
    while [ ${#value} -lt $1 ]; do
        value="${value}x"
    done
    printf '%s' "$value"
}

# trovik-split as a command prompt started now finds it (or not), by its name alone.
prompt_finds_split() {
    wine_quiet cmd /c trovik-split --version | grep -q "^trovik-split (Trovik) "
}

# Off by default.
install_silently "$setup" /S
[ "$status" -eq 0 ] || fail "the install ended with status $status"
[ "$(machine_path)" = "$original_path" ] || fail "an install without /PATH=yes changed PATH to '$(machine_path)'"
! prompt_finds_split || fail "a command prompt finds trovik-split though PATH was not asked for"
uninstall
[ "$(machine_path)" = "$original_path" ] || fail "the uninstall changed PATH to '$(machine_path)'"

# On: the folder is added once, and a command prompt started afterwards finds trovik-split.
install_silently "$setup" /S /PATH=yes
[ "$status" -eq 0 ] || fail "the install with /PATH=yes ended with status $status"
[ "$(machine_path)" = "$original_path;$folder" ] || fail "PATH after the install is '$(machine_path)'"
prompt_finds_split || fail "a command prompt started after the install does not find trovik-split"
# A repair keeps the one entry.
install_silently "$setup" /S
[ "$status" -eq 0 ] || fail "the repair ended with status $status"
[ "$(machine_path)" = "$original_path;$folder" ] || fail "PATH after the repair is '$(machine_path)'"
# The user puts the folder first as well and adds one after: the uninstall takes off its own.
set_machine_path "$folder;$original_path;$folder;C:\\after"
uninstall
[ "$(machine_path)" = "$folder;$original_path;C:\\after" ] || fail "PATH after the uninstall is '$(machine_path)'"
[ ! -e "$place" ] || fail "left behind in $folder: $(ls -A "$place" | tr '\n' ' ')"

# A PATH that leaves room for the folder and no more: the installer keeps PATH within 1,021
# characters (NSIS's strings hold 1,023, and its search wraps PATH in two separators), and the
# folder's entry takes 24. (Wine cuts the PATH it gives a new process at about 1,011 characters,
# so no command prompt is asked here.)
path=$(long_path 997)
set_machine_path "$path"
install_silently "$setup" /S /PATH=yes
[ "$status" -eq 0 ] || fail "the install with a PATH of ${#path} characters ended with status $status"
[ "$(machine_path)" = "$path;$folder" ] || fail "PATH after the install is '$(machine_path)'"
uninstall
[ "$(machine_path)" = "$path" ] || fail "the uninstall left a PATH of $(machine_path | wc -c) bytes, not the ${#path} characters before"

# Too long to read whole (1,500 characters), and one character too long to add to: left as it was.
for length in 1500 998; do
    path=$(long_path $length)
    set_machine_path "$path"
    install_silently "$setup" /S /PATH=yes
    [ "$status" -eq 3 ] || fail "an install with a PATH of ${#path} characters ended with status $status, not 3"
    [ "$(machine_path)" = "$path" ] || fail "a PATH of ${#path} characters became one of $(machine_path | wc -c)"
    [ -z "$(registry_value "$key" PathEntry)" ] || fail "the entry records a PATH entry that was not added"
    [ -f "$place/trovik-split.exe" ] || fail "the install with a PATH of ${#path} characters installed nothing"
    uninstall
    [ "$(machine_path)" = "$path" ] || fail "the uninstall changed a PATH of ${#path} characters"
done
echo "PATH off, on, too long: passed"
