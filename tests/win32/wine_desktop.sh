# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that show Wine windows on a private X server.
# Windows of the prefix show on the display of the process that started its desktop, and a
# desktop stays a moment after its last window: one started without a display (making the
# prefix) or on the display of an earlier test would show ours nowhere. Waits up to 30 s
# until the prefix has none, so that ours starts on this display.
wait_for_no_desktop() {
    tries=0
    while [ $tries -lt 300 ]; do
        found=
        for process in /proc/[0-9]*; do
            { tr '\0' ' ' <"$process/cmdline"; } 2>/dev/null | grep -q 'explorer\.exe /desktop' || continue
            { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && found=1
        done
        [ -z "$found" ] && return 0
        sleep 0.1
        tries=$((tries + 1))
    done
    echo "the prefix's desktop of an earlier process is still there; going on"
}
