// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolWindow.h"

#include "AccessibleControls.h"
#include "TitleBar.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QMargins>
#include <QRect>
#include <QSizeF>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovik::platform {

namespace {

constexpr char kToolWindowProperty[] = "trovikToolWindow";

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

ReplyPtr<xcb_get_property_reply_t> getProperty(xcb_connection_t* connection, xcb_window_t id, xcb_atom_t property,
    xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, id, property, type, 0, 256);
    return {xcb_get_property_reply(connection, cookie, nullptr), &std::free};
}

// The name the running window manager gives itself (EWMH), empty without one.
std::string windowManagerName(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t name = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const auto checkReply = getProperty(connection, root, check, XCB_ATOM_WINDOW);
    if (!checkReply || xcb_get_property_value_length(checkReply.get()) < int(sizeof(xcb_window_t)))
        return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(checkReply.get()));
    const auto nameReply = getProperty(connection, wm, name, utf8);
    if (!nameReply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(nameReply.get())),
        std::size_t(xcb_get_property_value_length(nameReply.get())));
}

// What the window calls itself, by what each manager does with the types (measured):
// - Openbox offers minimise to every type but menus and toolbars, and keeps neither above
//   other windows; a menu keeps its title bar with the close box.
// - Fluxbox keeps menus above every window and draws them without a close box, IceWM keeps
//   them above; both, like metacity and xfwm4, give a utility window a title bar with the close
//   box and stack it as any other window.
std::vector<const char*> windowTypesFor(const std::string& manager)
{
    if (manager.rfind("Openbox", 0) == 0)
        return {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};
    return {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};
}

void setAtoms(xcb_connection_t* connection, xcb_window_t id, const char* property, std::uint8_t mode,
    const std::vector<const char*>& names)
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

// Where the window's client area lies on the screen and how large it is, asked of the X server:
// for a moment after a change of form Qt's own idea of it is wrong under IceWM.
std::optional<QRect> clientArea(xcb_connection_t* connection, xcb_window_t id)
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(connection,
        xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr), &std::free);
    if (!origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The widths of the manager's frame around the client area (left, right, top, bottom), as the
// manager tells them; none where it tells nothing.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t id)
{
    const ReplyPtr<xcb_get_property_reply_t> reply
        = getProperty(connection, id, internAtom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < int(4 * sizeof(std::uint32_t)))
        return std::nullopt;
    const auto* widths = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(widths[0]), int(widths[2]), int(widths[1]), int(widths[3]));
}

// Asks the manager to put the client area there: the move request of the window-manager
// conventions, with static gravity (the place is the client area's own, not its frame's), which
// every manager reads alike.
void requestClientMove(xcb_connection_t* connection, xcb_window_t id, QPoint place)
{
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr),
        &std::free);
    const xcb_atom_t request = internAtom(connection, "_NET_MOVERESIZE_WINDOW");
    if (!tree || request == XCB_ATOM_NONE)
        return;
    constexpr std::uint32_t kStaticGravity = 10, kX = 1u << 8, kY = 1u << 9, kFromApplication = 1u << 12;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    event.data.data32[0] = kStaticGravity | kX | kY | kFromApplication;
    event.data.data32[1] = std::uint32_t(place.x());
    event.data.data32[2] = std::uint32_t(place.y());
    xcb_send_event(connection, 0, tree->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// The window keeps its one form whatever is done to it from outside. Minimised, it could not
// be found again, having no task-bar button; maximised or full screen it would show what lies
// below its client area. Fluxbox and IceWM offer these whatever the hints say, and without a
// manager any program can resize a window, so the window undoes them itself.
class KeepsItsForm : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowStateChange) {
            if (!(window->windowState() & kOtherForms))
                attempts_ = 0;
            else if (mayRestore())
                QTimer::singleShot(0, window, [this, window] { restoreState(*window); });
        } else if (event->type() == QEvent::Resize && window->minimumSize() == window->maximumSize()) {
            if (static_cast<QResizeEvent*>(event)->size() == window->minimumSize())
                attempts_ = 0;
            else if (mayRestore())
                QTimer::singleShot(0, window, [this, window] {
                    keepPlace(*window);
                    restoreSize(*window);
                });
        }
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)
            checkPlace(*window);
        return QObject::eventFilter(watched, event);
    }

private:
    // A manager that insists on another form (a tiling one) wins after a few tries, rather
    // than the two answering each other for ever.
    bool mayRestore() { return ++attempts_ <= kMaxAttempts; }
    static constexpr int kMaxAttempts = 3;
    int attempts_ = 0;

    static constexpr Qt::WindowStates kOtherForms = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

    // A form undone leaves the window where it was. IceWM, under load, was seen to put it in the
    // screen's corner on the way back, its title bar and close box above the screen; so for a
    // while after an undo a window whose title bar lies above the screen's top edge moves itself
    // back to its place. Other places are the manager's or the user's and are kept.
    static constexpr qint64 kKeepPlaceMs = 3000;
    std::optional<QPoint> place_;
    QElapsedTimer sinceUndo_;
    int moves_ = 0;

    bool keepingPlace() const { return sinceUndo_.isValid() && sinceUndo_.elapsed() < kKeepPlaceMs; }

    void keepPlace(QWidget& window)
    {
        sinceUndo_.start();
        moves_ = 0;
        // Looked at once the manager is done, whatever events it sends on the way.
        for (const int delay : {300, 1000, int(kKeepPlaceMs) - 100})
            QTimer::singleShot(delay, &window, [this, &window] { checkPlace(window, true); });
    }

    // Notes the window's place, or, while it is kept, moves the window back to it. Only a window
    // in its own form, by the X server's account, has a place.
    void checkPlace(QWidget& window, bool settled = false)
    {
        xcb_connection_t* connection = x11Connection();
        if (!connection || !window.isVisible() || (window.windowState() & kOtherForms))
            return;
        const auto id = xcb_window_t(window.winId());
        const std::optional<QRect> area = clientArea(connection, id);
        // X counts device pixels.
        if (!area || area->size() != (QSizeF(window.minimumSize()) * window.devicePixelRatioF()).toSize())
            return;
        if (!keepingPlace()) {
            place_ = area->topLeft();
            return;
        }
        const std::optional<QMargins> frame = frameExtents(connection, id);
        const bool titleBarOffScreen = frame && area->top() < frame->top();
        if (settled && titleBarOffScreen && place_ && area->topLeft() != *place_ && moves_ < kMaxAttempts) {
            ++moves_;
            requestClientMove(connection, id, *place_);
        }
    }

    void restoreState(QWidget& window)
    {
        if (!window.isVisible() || !(window.windowState() & kOtherForms))
            return;
        const bool wasMinimized = window.windowState() & Qt::WindowMinimized;
        if (!wasMinimized)
            keepPlace(window);
        // Through the window itself: the widget would also put back the geometry it kept from
        // before, whose position Qt does not know right under IceWM.
        if (QWindow* handle = window.windowHandle())
            handle->setWindowStates(handle->windowStates() & ~kOtherForms);
        else
            window.setWindowState(window.windowState() & ~kOtherForms);
        if (wasMinimized)
            activate(window);
    }

    static void restoreSize(QWidget& window)
    {
        if (!window.isVisible() || (window.windowState() & kOtherForms) || window.size() == window.minimumSize())
            return;
        // On X the request names the size alone. Qt's resize() sends the position it believes in
        // as well, and a full-screen request's resize can come before its state: IceWM then put the
        // window in the screen's corner, its title bar and close box above the screen.
        if (xcb_connection_t* connection = x11Connection()) {
            const std::uint32_t size[] = {std::uint32_t(window.minimumWidth()), std::uint32_t(window.minimumHeight())};
            xcb_configure_window(connection, xcb_window_t(window.winId()),
                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_flush(connection);
            return;
        }
        window.resize(window.minimumSize());
    }
};

// Whether the Wayland compositor offers to draw the windows' decorations (xdg-decoration),
// which Qt then asks it to do. Asked on a connection of our own, since Qt offers its own to
// no public interface; a compositor that cannot be asked counts as one that offers nothing.
bool compositorDecoratesWindows()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

// On Wayland, Qt's own decoration offers minimise and maximise whatever the flags say and cuts
// the title; the window then draws its title bar itself.
bool drawsItsOwnTitleBar()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !compositorDecoratesWindows();
}

} // namespace

void makeToolWindow(QWidget& window)
{
    window.setProperty(kToolWindowProperty, true);
    installAccessibleControls();
    if (drawsItsOwnTitleBar())
        drawOwnTitleBar(window);
    window.installEventFilter(new KeepsItsForm(&window));

    // Qt has no flags for these on X11; what is set on the window before it is mapped is kept,
    // since Qt merges its own states into those it finds there.
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr),
        &std::free);
    setAtoms(connection, id, "_NET_WM_WINDOW_TYPE", XCB_PROP_MODE_REPLACE,
        windowTypesFor(tree ? windowManagerName(connection, tree->root) : std::string()));
    setAtoms(connection, id, "_NET_WM_STATE", XCB_PROP_MODE_APPEND,
        {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_flush(connection);
}

bool isToolWindow(const QWidget& window)
{
    return window.property(kToolWindowProperty).toBool();
}

void activate(QWidget& window)
{
    if (!window.isVisible())
        return;
    window.activateWindow();
}

} // namespace trovik::platform
