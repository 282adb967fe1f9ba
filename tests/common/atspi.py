#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader meets of a running program, over AT-SPI on the session bus:
#   atspi.py tree APP TITLE   prints the tree and checks it: one frame or dialog named TITLE,
#                             no object without a role, one image (named "Busy"), nothing hidden
#   atspi.py press APP NAME   presses the control named NAME, as a reader's user does
# Waits up to 20 s for the program to show up. Exits non-zero with the reason on failure.
import sys
import time

import pyatspi


def find_app(name, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.1)
    sys.exit(f"no program {name!r} on the accessibility bus")


def walk(node, depth=0):
    yield depth, node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def check_tree(app, title):
    problems = []
    images = []
    for depth, node in walk(app):
        role = node.getRoleName()
        states = node.getState()
        print(f"{'  ' * depth}{role} {node.name!r}")
        if depth == 0:
            continue
        if role in ("invalid", "unknown", "redundant object"):
            problems.append(f"{role} object {node.name!r} (a {node.parent.getRoleName()}'s child)")
        if depth == 1 and (role not in ("frame", "dialog") or node.name != title):
            problems.append(f"the window is a {role} named {node.name!r}")
        if depth > 1 and not states.contains(pyatspi.STATE_VISIBLE):
            problems.append(f"hidden {role} {node.name!r} in the tree")
        if role == "image":
            images.append(node.name)
    if images != ["Busy"]:
        problems.append(f"images {images}, not the one busy picture named 'Busy'")
    return problems


def press(app, name):
    for _, node in walk(app):
        if node.name == name:
            action = node.queryAction()
            for index in range(action.nActions):
                if action.getName(index).lower() in ("press", "click"):
                    action.doAction(index)
                    return []
    return [f"no control {name!r} that can be pressed"]


command, app_name, argument = sys.argv[1:4]
app = find_app(app_name)
problems = check_tree(app, argument) if command == "tree" else press(app, argument)
for problem in problems:
    print("PROBLEM:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
