// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace trovik::platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void setAtoms(xcb_connection_t* connection, xcb_window_t id, const char* property, std::uint8_t mode,
    std::initializer_list<const char*> names)
{
    const xcb_atom_t target = internAtom(connection, property);
    std::vector<xcb_atom_t> atoms;
    for (const char* name : names)
        if (const xcb_atom_t atom = internAtom(connection, name); atom != XCB_ATOM_NONE)
            atoms.push_back(atom);
    if (target == XCB_ATOM_NONE || atoms.empty())
        return;
    xcb_change_property(connection, mode, id, target, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()), atoms.data());
}

// A window without a task-bar button that got minimised anyway (by a key of the window
// manager's, or a program asking for it) could not be found again: it comes back at once.
class StaysOnScreen : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->windowState() & Qt::WindowMinimized)
                QTimer::singleShot(0, window, [window] {
                    if (!window->isVisible())
                        return;
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                    activate(*window);
                });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void makeToolWindow(QWidget& window)
{
    window.installEventFilter(new StaysOnScreen(&window));

    // Qt has no flags for these on X11; what is set on the window before it is mapped is kept,
    // since Qt merges its own states into those it finds there.
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    // Window managers take the first type they know. Openbox offers minimise to every type but
    // torn-off menus and toolbars, and metacity draws toolbars without a title bar, so the menu
    // type comes first; the utility type after it is what the window is meant to be.
    setAtoms(connection, id, "_NET_WM_WINDOW_TYPE", XCB_PROP_MODE_REPLACE,
        {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"});
    setAtoms(connection, id, "_NET_WM_STATE", XCB_PROP_MODE_APPEND,
        {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_flush(connection);
}

void activate(QWidget& window)
{
    if (!window.isVisible())
        return;
    window.activateWindow();
}

} // namespace trovik::platform
