#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that each Windows program imports only DLLs that every Windows has, and that its image
# asks for address-space randomisation (64-bit) and a non-executable stack and heap.
# Usage: imports.sh OBJDUMP PROGRAM...
set -eu
objdump=$1
shift
status=0
for program in "$@"; do
    headers=$("$objdump" -p "$program")
    for dll in $(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | advapi32.dll | bcrypt.dll | msvcrt.dll | user32.dll | gdi32.dll | msimg32.dll | ole32.dll | shell32.dll | comdlg32.dll | ntdll.dll | ucrtbase.dll | version.dll | api-ms-win-*.dll) ;;
        *) echo "$program imports $dll, which is not a system DLL"; status=1 ;;
        esac
    done
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        printf '%s\n' "$headers" | grep -qx "[[:space:]]*$flag" || { echo "$program lacks $flag"; status=1; }
    done
    # The stack protector's guard is there only when the code was built with it and libssp linked in.
    "$objdump" -t "$program" | grep -q '__stack_chk_guard' || { echo "$program has no stack protector"; status=1; }
done
[ $status -eq 0 ] && echo "$# programs import system DLLs alone and are hardened"
exit $status
