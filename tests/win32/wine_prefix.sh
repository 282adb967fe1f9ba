#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# start: makes the Wine prefix named by WINEPREFIX if it is new and keeps its wineserver running,
# so that each test program starts in a fraction of a second. stop: ends that wineserver.
# Usage: wine_prefix.sh start|stop WINE WINESERVER
set -eu
action=$1 wine=$2 wineserver=$3
case $action in
start)
    started=$(date +%s)
    # Idle for a minute, the server ends by itself, also when the tests were cut short. It and
    # the services that the first process starts stay behind: they must not hold ctest's output open.
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p60 </dev/null >/dev/null 2>&1
    # The first process of a prefix starts Wine's services, and makes the prefix if it is new.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    # Wine's symbol face for the title bar's buttons (fonts-wine), which Debian's Wine 8 does not
    # read where the package puts it: without it the close box shows the letter r. Its Tahoma
    # stays out: Windows' own dialog face is Microsoft Sans Serif, nearer in width to the
    # Liberation face that Wine falls back on than the wider Tahoma.
    [ -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ] ||
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # The links' face, which Windows has with Office and Wine not at all: Liberation Sans Narrow
    # has its metrics, so the links take the room they take on such a Windows.
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Arial Narrow' /d 'Liberation Sans Narrow' /f \
        </dev/null >/dev/null 2>&1
    echo "Wine prefix $WINEPREFIX ready in $(( $(date +%s) - started )) s"
    ;;
stop)
    "$wineserver" -k || true
    ;;
esac
