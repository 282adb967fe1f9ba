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
