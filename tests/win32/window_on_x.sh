#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the person at trovik.exe under Wine on the X server in $DISPLAY, under a window manager
# (or none): keys and clicks go through the X server (xdotool); what X cannot tell (the focus,
# enabled states, texts, boxes) the probe program reads from the window. Checks:
# - the window: its title, a tool window with a close box only, its client size, every control
#   at its place at the probe's DPI, every text whole and in sight at that DPI, the states and
#   colours at start;
# - keys typed at start land in the package box; a run by keyboard gives byte-exact outputs;
#   Enter presses no button, also once Start has had the focus;
# - the "not a flash package" box; the Start rule through the real controls;
# - the package chooser opened from its "..." button by keyboard, its title and filters, and
#   what a chosen package writes into the boxes;
# - a file dropped on the package box from another program (over X's drag-and-drop, which
#   Wine gives the window as WM_DROPFILES): the boxes filled as the chooser fills them, then a run;
#   a folder dropped there is refused;
# - Alt+Q in the middle of a run of a 3 GiB sparse package: status 0 at once, every name as it
#   was, no temporary left, and nothing aside but the ".part" files of a copy under way.
# The layout mode stops after the keys at start and ends the program with Alt+Q; with a DPI it
# runs at that many dots per inch (the prefix's setting, put back afterwards).
# Run under xvfb-run; the Wine prefix is the one WINEPREFIX names. Leaves screenshots in OUT.
#   window_on_x.sh full|layout[@DPI] openbox|metacity|xfwm4|fluxbox|icewm|none WINE TROVIK PROBE OUT TITLE [DRAG-SOURCE]
set -euo pipefail
mode=${1%@*} wm=$2 wine=$3 trovik=$4 probe=$5 out=$6 title=$7 drag_source=${8:-}
want_dpi=
[ "$1" = "${1#*@}" ] || want_dpi=${1#*@}
name=$wm${want_dpi:+-$want_dpi}
mkdir -p "$out"
rm -f "$out/win32-$name"-*.png
work=$(mktemp -d)
pids=()
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    # The manager may still write its settings in the scratch home as it ends.
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    [ -z "$want_dpi" ] || set_dpi "$(cat "$work/dpi.before" 2>/dev/null)"
    # The prefix's desktop ends a moment after its last window; on this X server still, so that
    # the next test's windows do not meet a desktop whose display is gone.
    local since=$SECONDS
    wait_for_no_desktop >/dev/null
    echo "the prefix's desktop ended $((SECONDS - since)) s after the test"
    # A manager that is still ending may write its settings folder meanwhile.
    for _ in $(seq 50); do rm -rf "$work" 2>/dev/null && break; sleep 0.1; done
}
trap cleanup EXIT

fail() {
    echo "FAIL (win32, $wm): $*" >&2
    import -window root "$out/win32-$name-failure.png" 2>/dev/null || true
    [ -s "$work/facts" ] && { echo "--- last facts:" >&2; cat "$work/facts" >&2; }
    echo "--- the folder:" >&2; ls -lsA "$work" >&2
    [ -s "$work/trovik.log" ] && { echo "--- trovik.exe:" >&2; tail -n 20 "$work/trovik.log" >&2; }
    exit 1
}
shot() { import -window root "$out/win32-$name-$1.png" 2>/dev/null && echo "screenshot: $out/win32-$name-$1.png" || true; }

# --- the window manager ----------------------------------------------------------------------
. "$(dirname "$0")/../common/window_manager.sh"
wm_started=1
start_window_manager "$wm" "$work" || wm_started=
[ -z "$wm_pid" ] || pids+=("$wm_pid")
[ -n "$wm_started" ] || fail "the window manager $wm did not start"

# --- what the probe tells --------------------------------------------------------------------
# One probe for the whole script, started with the window's first start: a Wine program takes
# a good part of a second to start.
probe_pid=
ask() { # COMMAND: the probe's answer in $work/facts; status 1 when it says no
    printf '%s\n' "$1" >&"${PROBE[1]}"
    local line answer=
    while IFS= read -r line <&"${PROBE[0]}"; do
        case $line in
        end=ok) printf '%s' "$answer" >"$work/facts"; return 0 ;;
        end=fail) printf '%s' "$answer" >"$work/facts"; return 1 ;;
        esac
        answer+=$line$'\n'
    done
    fail "the probe ended"
}
facts() { ask dump; }
fact() { sed -n "s/^$1=//p" "$work/facts" | head -n 1; }
expect() { # KEY VALUE WHAT: from the facts read last
    [ "$(fact "$1")" = "$2" ] || fail "$3: $1 is '$(fact "$1")', not '$2'"
}
until_fact() { # KEY=VALUE WHAT [SECONDS]: waits for it
    ask "until ${3:-15} $1" || fail "$2: never $1"
}

. "$(dirname "$0")/wine_desktop.sh"

# The prefix's dots per inch, which Wine reads when a program starts; empty: Wine's default.
desktop_key='HKCU\Control Panel\Desktop'
get_dpi() {
    WINEDEBUG=-all "$wine" reg query "$desktop_key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ { print $NF }' || true
}
set_dpi() { # VALUE (0x.. or decimal), or empty to remove the setting
    if [ -n "$1" ]; then
        WINEDEBUG=-all "$wine" reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$(($1))" /f >/dev/null 2>&1
    else
        WINEDEBUG=-all "$wine" reg delete "$desktop_key" /v LogPixels /f >/dev/null 2>&1 || true
    fi
}
# From here every Wine program of this script shows on this display (the probe keeps the desktop).
wait_for_no_desktop
if [ -n "$want_dpi" ]; then
    get_dpi >"$work/dpi.before"
    set_dpi "$want_dpi"
fi

winpath() { WINEDEBUG=-all "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# xdotool matches names as regular expressions: the whole name, its characters taken literally.
literally() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')"; }

window= # the X window of trovik.exe
start_trovik() {
    "$wine" "$trovik" >"$work/trovik.log" 2>&1 &
    pid=$!
    if [ -z "$probe_pid" ]; then
        coproc PROBE { exec "$wine" "$probe" serve 2>/dev/null; }
        probe_pid=$PROBE_PID
        pids+=("$probe_pid")
    fi
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name "$(literally "$title")" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || fail "trovik.exe ended at start"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled \"$title\""
    until_fact "visible=1" "start"
    sleep 0.3 # the first paint
}
# Where the keys go, as a person makes it: on a bare X server the keyboard follows the pointer,
# so the pointer rests on the window (in its lower right corner, where no control is); under a manager Wine's
# tool window does not get the keyboard by itself (a Wine trait, not Windows behaviour), so it
# is activated, and given the X focus where the manager does not (IceWM).
x_window() { # PATTERN: the visible X window whose name matches, waiting up to 20 s for the X
    # server to map it (the probe sees a box as soon as Wine makes it)
    local found tries=0
    while [ $tries -lt 200 ]; do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
take_keyboard() { # [X-WINDOW]: the main window by default
    local target=${1:-$window}
    if [ "$wm" = none ]; then
        local WIDTH HEIGHT
        eval "$(xdotool getwindowgeometry --shell "$target" | grep -E '^(WIDTH|HEIGHT)=')"
        xdotool mousemove --window "$target" $((WIDTH - 3)) $((HEIGHT - 3))
    else
        xdotool windowactivate --sync "$target" 2>/dev/null || true
        xdotool windowfocus --sync "$target"
    fi
    sleep 0.3
}
# Waits up to SECONDS for trovik.exe to end; its status is in $status.
wait_for_end() { # SECONDS WHAT
    local tries=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $tries -lt $(($1 * 10)) ] || fail "$2: trovik.exe did not end within $1 s"
        sleep 0.1
        tries=$((tries + 1))
    done
    status=0
    wait "$pid" || status=$?
    pid=
}

type_keys() { xdotool type --delay 20 -- "$1"; }
# Waits up to 15 s for a run's output to hold what it should; the caller compares it then.
until_same() { # OUTPUT EXPECTED
    for _ in $(seq 150); do
        cmp -s "$1" "$2" && return 0
        sleep 0.1
    done
}
# Clicks a control in its middle, where the probe says it is on the screen.
click() { # ITEM
    facts
    local at
    at=$(fact "c$1.center")
    [ -n "$at" ] || fail "no control $1 to click"
    xdotool mousemove ${at/,/ } click 1
}
# Replaces the text of the box that has the focus, as a person does: select it all, type over it.
retype() { # TEXT
    xdotool key End shift+Home BackSpace
    [ -z "$1" ] || type_keys "$1"
}
# The colour on the screen at the middle of a control's right part, where no text is, as RRGGBB.
colour_in() { # ITEM
    local rect x y w h
    rect=$(fact "c$1.center")
    x=${rect%,*} y=${rect#*,}
    w=$(fact "c$1.rect" | cut -d, -f3)
    x=$((x + w / 2 - 4))
    import -window root -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1 | tr -d '#'
}

# Twips at the probe's DPI, as the window rounds them.
px() { awk -v t="$1" -v d="$dpi" 'BEGIN { printf "%d", int(t * d / 1440 + 0.5) }'; }

# A package: 5000 bytes of updater, the marker, 3000 bytes of image.
head -c 5000 /dev/urandom | tr -d 'S' >"$work/swup.expected"
{ printf 'Siemens Mobile Phones Software\x1a'; head -c 3000 /dev/urandom; } >"$work/xbi.expected"
cat "$work/swup.expected" "$work/xbi.expected" >"$work/update.exe"
head -c 20000 /dev/urandom | tr -d 'S' >"$work/plain.exe"
w_update=$(winpath "$work/update.exe")
w_plain=$(winpath "$work/plain.exe")
[ -n "$w_update" ] || fail "winepath gave no Windows path"

# --- the window at start -----------------------------------------------------------------------
start_trovik
facts
dpi=$(fact dpi)
expect title "$title" "title"
expect toolwindow 1 "a tool window"
expect appwindow 0 "no task-bar button"
expect minimizebox 0 "no minimise box"
expect maximizebox 0 "no maximise box"
expect thickframe 0 "fixed size"
[ -z "$want_dpi" ] || [ "$dpi" = "$want_dpi" ] || fail "the window is at $dpi dpi, not $want_dpi"
expect client "$(px 7110)x$(px 3375)" "client size at $dpi dpi"
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "the X window's title"
if [ "$wm" != none ]; then
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the manager lists the window on a task bar"
fi

# Every control at its place: item, the window around it (0 the window itself), left, top,
# width, height in twips; a dash where the control sizes itself to its text, a plus where it is
# at least that big (and as wide about the same middle).
expect_top() { [ "$(fact "c$1.inparent" | cut -d, -f2)" = "$2" ] || fail "layout: control $1 is not at the top $2"; }
while read -r item parent left top width height; do
    [ -n "$(fact "c$item.class")" ] || fail "layout: no control $item"
    expect "c$item.parent" "$parent" "layout: control $item in its frame"
    case $width in
    +*) expect_top "$item" "$(px "$top")" ;;
    *) expect "c$item.inparent" "$(px "$left"),$(px "$top")" "layout: control $item's place" ;;
    esac
    IFS=, read -r _ _ w h <<<"$(fact "c$item.rect")"
    case $width in
    -) ;;
    # At least this wide, about the same middle: the place stays, the left edge gives way.
    +*) IFS=, read -r x _ <<<"$(fact "c$item.inparent")"
        [ "$w" -ge "$(px "${width#+}")" ] || fail "layout: control $item is $w wide, less than $(px "${width#+}")"
        middle=$((2 * $(px "$left") + $(px "${width#+}")))
        [ $((2 * x + w - middle)) -le 2 ] && [ $((middle - 2 * x - w)) -le 2 ] || fail "layout: control $item at $x, $w wide, is not about its place's middle" ;;
    *) [ "$w" = "$(px "$width")" ] || fail "layout: control $item is $w wide, not $(px "$width")" ;;
    esac
    case $height in
    -) ;;
    +*) [ "$h" -ge "$(px "${height#+}")" ] || fail "layout: control $item is $h high, less than $(px "${height#+}")" ;;
    *) [ "$h" = "$(px "$height")" ] || fail "layout: control $item is $h high, not $(px "$height")" ;;
    esac
done <<'EOF'
100 0 1470 90 5505 825
101 100 150 300 4725 345
102 100 4980 300 375 360
110 0 1470 1020 5505 1065
111 110 150 300 4725 345
112 110 4980 300 375 360
113 110 150 720 2145 255
120 0 1470 2190 5505 1035
121 120 150 300 4725 345
122 120 4980 300 375 360
123 120 150 690 2145 255
130 0 120 180 1215 405
131 0 120 750 1215 405
140 0 120 1260 +1230 +585
141 0 90 1830 - -
142 0 50 3000 - -
150 0 420 2310 645 735
EOF
# Every text whole and in sight at this DPI, measured in its control's font: none wraps into a
# line that another control covers, none is clipped.
ask layout || fail "layout at $dpi dpi: $(grep '^fault=' "$work/facts" | sed 's/^fault=//' | paste -sd ';')"
grep -E '^c140\.text(at|room)=' "$work/facts" | tr '\n' ' '; echo "(Label1 at $dpi dpi)"
facts
# The six frame holders, where they are windows at all, lie below the client area.
for index in 0 1 2 3 4 5; do
    rect=$(fact "c$((160 + index)).rect")
    [ -z "$rect" ] || [ "$(cut -d, -f2 <<<"$rect")" -ge "$(px 3375)" ] || fail "picFrame($index) is in sight: $rect"
done

# The states at start, and their colours on the screen.
expect c130.enabled 0 "Start at start"
expect c131.enabled 1 "Quit at start"
expect c113.check 1 "XBI switch at start"
expect c123.check 0 "SWUP switch at start"
expect c111.usable 1 "XBI path box at start"
expect c112.usable 1 "XBI chooser at start"
expect c121.usable 0 "SWUP path box at start"
expect c122.usable 0 "SWUP chooser at start"
shot start
[ "$(colour_in 111)" = "$(fact syscolor5)" ] || fail "the usable XBI box is $(colour_in 111), not the window colour $(fact syscolor5)"
[ "$(colour_in 121)" = "$(fact syscolor11)" ] || fail "the switched-off SWUP box is $(colour_in 121), not the inactive-border colour $(fact syscolor11)"

# --- Enter, once Start has had the focus -------------------------------------------------------
# No button is ever the default: Enter in a path box presses none, also after Start had the focus
# (Space pressed it just before), and Enter on a focused button presses that one neither. Each
# key is followed by one whose effect is seen, so the Enter has been handled by then; a run or a
# dialog started by the Enter would keep that effect from coming.
enter_presses_nothing() {
    rm -f "$work/update.exe.xbi"
    facts
    expect focus 130 "Start after Space pressed it"
    expect defid none "the window's default button after Start had the focus"
    for item in 102 112 130 131; do
        expect "c$item.default" 0 "button $item after Start had the focus"
    done
    click 111
    until_fact "focus=111" "the XBI box clicked after Start had the focus"
    xdotool key Return shift+Tab
    until_fact "focus=102" "Shift+Tab after Enter in the XBI box"
    [ ! -e "$work/update.exe.xbi" ] || fail "Enter in the XBI box ran the split"
    expect c100.usable 1 "the package frame after Enter in the XBI box"
    xdotool key Return Tab
    until_fact "focus=111" "Tab after Enter on the focused package chooser"
    expect boxes 0 "Enter on the focused package chooser"
    facts
    expect defid none "the window's default button after Enter"
    [ ! -e "$work/update.exe.xbi" ] || fail "Enter ran the split"
}

# --- keys at start, and a run by keyboard -------------------------------------------------------
take_keyboard
expect focus 101 "the focus at start"
type_keys "$w_update"
until_fact "c101.text=$w_update" "keys typed at start"
if [ "$mode" = layout ]; then
    xdotool key alt+q
    wait_for_end 10 "Alt+Q"
    [ "$status" -eq 0 ] || fail "Alt+Q: status $status"
    echo "win32 window's layout under $name: passed"
    exit 0
fi
expect c130.enabled 0 "a package and no XBI path"
xdotool key Tab Tab
until_fact "focus=111" "Tab twice from the package box"
type_keys "$w_update.xbi"
until_fact "c130.enabled=1" "a package and an XBI path"
# Tab on through the XBI "...", its switch, the SWUP switch (its box is disabled) to Start.
xdotool key Tab Tab Tab Tab
until_fact "focus=130" "Tab to Start"
xdotool key space
until_same "$work/update.exe.xbi" "$work/xbi.expected"
cmp "$work/update.exe.xbi" "$work/xbi.expected" || fail "the XBI file is not the package from the marker on"
until_fact "c130.enabled=1" "Start again after the run"
[ ! -e "$work/update.exe.swup" ] || fail "a SWUP file was written with SWUP switched off"
enter_presses_nothing

# SWUP on by its switch, a path, Alt+S: both parts, byte for byte.
click 123
until_fact "c121.usable=1" "the SWUP switch clicked frees its box"
until_fact "focus=123" "the clicked switch has the focus"
expect c123.check 1 "the SWUP switch clicked"
expect c130.enabled 0 "SWUP on without a path"
xdotool key shift+Tab shift+Tab
until_fact "focus=121" "Shift+Tab back to the SWUP box"
type_keys "$w_update.swup"
until_fact "c130.enabled=1" "SWUP with a path"
[ "$(colour_in 121)" = "$(fact syscolor5)" ] || fail "the switched-on SWUP box is $(colour_in 121), not the window colour"
rm -f "$work/update.exe.xbi"
xdotool key alt+s
until_same "$work/update.exe.swup" "$work/swup.expected"
until_same "$work/update.exe.xbi" "$work/xbi.expected"
cmp "$work/update.exe.swup" "$work/swup.expected" || fail "Alt+S: the SWUP file is not the bytes before the marker"
cmp "$work/update.exe.xbi" "$work/xbi.expected" || fail "Alt+S: the XBI file is not the package from the marker on"
until_fact "c130.enabled=1" "Start again after Alt+S"
shot after-run

# --- not a flash package ---------------------------------------------------------------------
click 101
until_fact "focus=101" "the package box clicked"
retype "$w_plain"
until_fact "c101.text=$w_plain" "the package box retyped"
xdotool key alt+s
until_fact "box0.title=Trovik" "a message box for a file without the marker"
box=$(x_window '^Trovik$') || true
[ -n "$box" ] || fail "no X window titled 'Trovik'"
take_keyboard "$box"
expect box0.owned 1 "the message box's owner"
expect box0.c65535.Static "Error: This is not a Siemens Flash Package." "the message"
until_fact "enabled=0" "the window under its message box"
shot not-a-package
xdotool key Return
until_fact "boxes=0" "Enter closes the message box"
until_fact "c130.enabled=1" "Start after the message"
for output in plain.exe.xbi plain.exe.swup; do
    [ ! -e "$work/$output" ] || fail "$output was written for a file without the marker"
done
ls -A "$work" | grep -q 'trovik-tmp' && fail "a temporary is left after the message"

# --- the Start rule through the real controls ---------------------------------------------------
# Each row: what the person does, then whether Start is enabled. From here: the package
# plain.exe, XBI on with a path, SWUP on with a path.
while IFS='|' read -r action argument enabled; do
    case $action in
    type) item=${argument%%=*} text=${argument#*=}
        click "$item"; until_fact "focus=$item" "rule: click into $item"; retype "$text"
        until_fact "c$item.text=$text" "rule: $item retyped" ;;
    click) click "$argument" ;;
    space) until_fact "focus=$argument" "rule: $argument has the focus"; xdotool key space ;;
    esac
    until_fact "c130.enabled=$enabled" "rule after $action $argument"
done <<'EOF'
type|101=   |0
type|101=x|1
type|111=|0
type|111= |0
type|111=a.xbi|1
click|113|1
type|121=|0
click|113|0
click|123|1
type|111=|0
click|123|0
type|121=b.swup|0
click|113|1
space|113|0
space|113|1
type|101=|0
click|113|0
EOF
# Switched off, the SWUP box keeps its text, greyed; switched on again it shows it.
expect c121.usable 1 "the SWUP box with SWUP on"
click 123
until_fact "c121.usable=0" "SWUP off greys its box"
expect c122.usable 0 "SWUP off greys its chooser"
expect c121.text "b.swup" "the switched-off SWUP box's text"

# --- the package chooser -------------------------------------------------------------------------
click 101
until_fact "focus=101" "the package box clicked"
xdotool key Tab
until_fact "focus=102" "Tab to the package chooser"
xdotool key space
until_fact "box0.title=Chose Siemens Flash Package" "the package chooser's dialog"
expect box0.owned 1 "the dialog's owner"
until_fact "enabled=0" "the window under its dialog"
grep -qx 'box0\.c[0-9]*\.items=Executeable Files (\*\.exe)|All Files (\*\.\*)' "$work/facts" \
    || fail "the dialog's filters are not 'Executeable Files (*.exe)' and 'All Files (*.*)'"
shot chooser
dialog=$(x_window '^Chose Siemens Flash Package$') || true
[ -n "$dialog" ] || fail "no X window titled 'Chose Siemens Flash Package'"
take_keyboard "$dialog"
type_keys "$w_update"
xdotool key Return
until_fact "boxes=0" "the dialog closed on a chosen file"
until_fact "c101.text=$w_update" "the chosen package"
expect c111.text "${w_update%???}xbi" "the XBI path proposed beside the package"
expect c121.text "b.swup" "the SWUP path, untouched by the package chooser"
expect c130.enabled 1 "Start after a package was chosen"

# --- a file dropped from another program, then Start clicked ----------------------------------------
if [ -n "$drag_source" ]; then
    . "$(dirname "$0")/../common/drag_and_drop.sh"
    # drop_on ITEM FILE: drags FILE from a drag source of its own onto the control's middle and
    # waits until the drag source tells how the drag ended; the file manager is closed again
    # (on a bare X server it had taken the keyboard's focus).
    drop_on() {
        : >"$work/drag.log"
        "$drag_source" "$2" >"$work/drag.log" 2>>"$work/drag.err" &
        source_pid=$!
        pids+=($source_pid)
        source_window=$(x_window '^trovik drag source$') || fail "no drag source window"
        sleep 0.3
        facts
        at=$(fact "c$1.center")
        drag_to "$source_window" "${at%,*}" "${at#*,}"
        for _ in $(seq 100); do [ -s "$work/drag.log" ] && break; sleep 0.1; done
        [ -s "$work/drag.log" ] || fail "the drag of $2 never ended"
        kill "$source_pid" 2>/dev/null || true
        wait "$source_pid" 2>/dev/null || true
    }
    cp "$work/update.exe" "$work/drop.exe"
    w_drop=$(winpath "$work/drop.exe")
    # A folder is refused, also one named like a package. Its drop comes to the window before the
    # next one, so once a file dropped on the XBI box has arrived, the folder's drop has been seen.
    mkdir "$work/folder.exe"
    drop_on 101 "$work/folder.exe"
    drop_on 111 "$work/drop.exe"
    until_fact "c111.text=$w_drop" "the file dropped on the XBI box"
    expect c101.text "$w_update" "the package box after a folder was dropped on it"
    drop_on 101 "$work/drop.exe"
    until_fact "c101.text=$w_drop" "the file dropped on the package box"
    grep -q accepted "$work/drag.log" || fail "the drag source says the drop was $(cat "$work/drag.log")"
    expect c111.text "${w_drop%???}xbi" "the XBI path proposed beside the dropped package"
    expect c121.text "b.swup" "the SWUP path, untouched by the drop"
    expect c130.enabled 1 "Start after a drop"
    click 130
    until_same "$work/drop.xbi" "$work/xbi.expected"
    cmp "$work/drop.xbi" "$work/xbi.expected" || fail "a dropped package, then Start: the XBI file is not the package from the marker on"
    until_fact "c130.enabled=1" "Start again after the dropped package's run"
else
    echo "NOTE: no drag source given: the drop from another program is left out"
fi

# --- Quit ---------------------------------------------------------------------------------------
take_keyboard
xdotool key alt+q
wait_for_end 10 "Alt+Q"
[ "$status" -eq 0 ] || fail "Alt+Q: status $status"

# --- Quit in the middle of a run of 3 GiB ----------------------------------------------------------
# Sparse packages: the disk holds the marker alone. Older outputs stand under both names. With
# the marker near the end Quit comes in the search, which keeps nothing (to the person no output
# was opened yet); with it near the start, in the XBI copy, which keeps what was written in
# ".part" files: the whole SWUP part, and the head of the XBI part.
gib=$((1024 * 1024 * 1024))
quit_in_run() { # search|copy
    local where=$1 marker_at
    [ "$where" = search ] && marker_at=$((3 * gib - 4096)) || marker_at=$((1024 * 1024))
    rm -f "$work"/big.*
    big=$work/big.exe
    truncate -s "$marker_at" "$big"
    printf 'Siemens Mobile Phones Software\x1a' >>"$big"
    truncate -s $((3 * gib)) "$big"
    printf 'older xbi' >"$work/big.xbi"
    printf 'older swup' >"$work/big.swup"
    start_trovik
    take_keyboard
    until_fact "focus=101" "the focus at start, for a Quit in the $where"
    type_keys "$(winpath "$big")"
    xdotool key Tab Tab
    until_fact "focus=111" "Tab to the XBI box"
    type_keys "$(winpath "$work/big.xbi")"
    click 123
    until_fact "c121.usable=1" "SWUP on"
    xdotool key shift+Tab shift+Tab
    until_fact "focus=121" "Shift+Tab to the SWUP box"
    type_keys "$(winpath "$work/big.swup")"
    until_fact "c130.enabled=1" "the big package ready"
    local from=$SECONDS aside=
    xdotool key alt+s
    until_fact "c100.enabled=0" "the run under way" 10
    # In the search the SWUP part is written aside behind it; in the copy the XBI part.
    local aside_name='.big.swup*trovik-tmp'
    [ "$where" = search ] || aside_name='.big.xbi*trovik-tmp'
    for _ in $(seq 600); do
        [ -n "$(find "$work" -maxdepth 1 -name "$aside_name" -size +0)" ] && { aside=1; break; }
        kill -0 "$pid" 2>/dev/null || fail "trovik.exe ended in the run"
        sleep 0.1
    done
    [ -n "$aside" ] || fail "the run wrote nothing aside within 60 s"
    until_fact "c100.enabled=0" "the run still under way"
    echo "Quit in the $where, $((SECONDS - from)) s after Alt+S"
    shot "busy-$where"
    xdotool key alt+q
    local quit_at
    quit_at=$(date +%s%N)
    wait_for_end 10 "Alt+Q in the $where"
    echo "Alt+Q in the $where: ended after $(( ($(date +%s%N) - quit_at) / 1000000 )) ms"
    [ "$status" -eq 0 ] || fail "Alt+Q in the $where: status $status"
    [ "$(cat "$work/big.xbi")" = "older xbi" ] || fail "Quit in the $where: the XBI name lost what it held"
    [ "$(cat "$work/big.swup")" = "older swup" ] || fail "Quit in the $where: the SWUP name lost what it held"
    ! ls -A "$work" | grep 'trovik-tmp' || fail "Quit in the $where: a temporary is left"
    local parts
    parts=$(cd "$work" && ls -A | grep '\.part' | tr '\n' ' ' || true)
    if [ "$where" = search ]; then
        [ -z "$parts" ] || fail "Quit in the search kept $parts"
        return 0
    fi
    [ "$parts" = "big.swup.part big.xbi.part " ] || fail "Quit in the copy kept '$parts', not both parts"
    cmp "$work/big.swup.part" <(head -c "$marker_at" "$big") || fail "big.swup.part is not the whole SWUP part"
    local kept
    kept=$(stat -c %s "$work/big.xbi.part")
    [ "$kept" -gt 0 ] && [ "$kept" -lt $((3 * gib - marker_at)) ] || fail "big.xbi.part holds $kept bytes"
    cmp -n "$kept" "$work/big.xbi.part" <(tail -c +$((marker_at + 1)) "$big") || fail "big.xbi.part is not the XBI part's head"
    echo "kept: the SWUP part, and $kept bytes of the XBI part"
}
quit_in_run search
quit_in_run copy
echo "win32 window under $wm: passed"
