# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that try a window under a window manager on a private X server.
# start_window_manager NAME HOME: starts openbox, metacity, xfwm4, fluxbox or icewm on $DISPLAY
# (none: nothing) and waits until it manages the screen. The managers that write settings get
# HOME as their home folder, a scratch one as a new user has, so that the user's own stays as it
# was. Sets wm_pid (empty for none) before it waits, so that a caller can end it whatever came;
# returns 1 when the manager is unknown or did not start.
start_window_manager() {
    wm_pid=
    case $1 in
    openbox) openbox --sm-disable >"$2/wm.log" 2>&1 & wm_pid=$! ;;
    metacity) metacity --replace >"$2/wm.log" 2>&1 & wm_pid=$! ;;
    xfwm4) # its settings service, started by the session bus where there is one, writes there too
        dbus-update-activation-environment HOME="$2" XDG_CONFIG_HOME="$2/.config" >/dev/null 2>&1 || true
        HOME=$2 xfwm4 --compositor=off >"$2/wm.log" 2>&1 & wm_pid=$! ;;
    fluxbox) # without a wallpaper, whose setting tool would greet the new user with a box of its own
        mkdir -p "$2/.fluxbox" && echo 'background: none' >"$2/.fluxbox/overlay"
        HOME=$2 fluxbox >"$2/wm.log" 2>&1 & wm_pid=$! ;;
    icewm) HOME=$2 icewm >"$2/wm.log" 2>&1 & wm_pid=$! ;;
    none) return 0 ;;
    *) return 1 ;;
    esac
    # A manager starting on a loaded machine was seen to take over 10 s.
    wm_tries=0
    while [ $wm_tries -lt 300 ]; do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
        wm_tries=$((wm_tries + 1))
    done
    return 1
}
