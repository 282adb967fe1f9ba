#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the installer's tests share, sourced by each: the prefix's registry, its processes, the
# uninstall through the entry's own command, and waits. Needs $wine and WINEPREFIX.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trovik'
folder='C:\Program Files\Trovik'
fail() {
    printf "FAIL: %s\n" "$*"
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

machine_environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# The machine's PATH as the registry holds it, unexpanded (Wine names the value PATH).
machine_path() {
    wine_quiet reg query "$machine_environment" /v PATH | sed -n 's/^    [^ ]*    REG_[A-Z_]*    //p'
}

set_machine_path() {
    WINEDEBUG=-all "$wine" reg add "$machine_environment" /v PATH /t REG_EXPAND_SZ /d "$1" /f \
        </dev/null >/dev/null 2>&1 || fail "could not set the machine's PATH"
}

# How many programs the system lists for removal under the name Trovik, in both registry views.
# Keeps the machine's PATH as it was before the test, for restore_machine_path to put back.
remember_machine_path() {
    original_path=$(machine_path)
    [ -n "$original_path" ] || fail "the prefix has no machine PATH"
}

# For the test's cleanup: takes Trovik off again and puts the remembered PATH back.
restore_machine_path() {
    if [ -n "${original_path:-}" ]; then
        (uninstall) >/dev/null 2>&1 || true
        set_machine_path "$original_path"
    fi
}

uninstall_entries() {
    for view in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine_quiet reg query "$view" /s
    done | grep -c "^    DisplayName    REG_SZ    Trovik\$" || true
}

# A silent run of an installer; its exit status in $status.
install_silently() {
    status=0
    "$wine" "$@" </dev/null >/dev/null 2>&1 || status=$?
}
