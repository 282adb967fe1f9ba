// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayCheck.h"

#include <UniqueFd.h>

#include <QByteArrayList>
#include <QMessageLogContext>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace trovik {

namespace {

// Qt may report from a thread of its own while the QApplication is made.
std::mutex heldLock;
DisplayCheck* current = nullptr;
QByteArrayList missingPlugins; // named by Qt's messages while the QApplication was made
int savedArgc = 0;
char** savedArgv = nullptr;
QtMessageHandler previousHandler = nullptr;

QByteArray environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// The value of a Qt option given on the command line ("-platform wayland"), if any.
QByteArray optionValue(int argc, char** argv, const char* option)
{
    const QByteArray single = QByteArray("-") + option;
    const QByteArray dashes = QByteArray("--") + option;
    for (int i = 1; i + 1 < argc; ++i)
        if (single == argv[i] || dashes == argv[i])
            return argv[i + 1];
    return {};
}

// True when the user chose the platform, on the command line or with QT_QPA_PLATFORM.
bool platformChosen(int argc, char** argv)
{
    return !optionValue(argc, argv, "platform").isEmpty() || !environment("QT_QPA_PLATFORM").isEmpty();
}

// Set once X has refused and Wayland is taken instead: both were tried.
bool waylandAfterX = false;

// The platforms tried, in their order, without their options ("xcb:foo" is xcb): the command
// line's, else QT_QPA_PLATFORM's, else Wayland and then X on a Wayland session, else X and then
// Wayland. Qt itself tries X alone where no session type says Wayland, which a compositor started
// from a console does not say: the Wayland display is then tried here, after X.
QByteArrayList platformsTried(int argc, char** argv)
{
    if (waylandAfterX)
        return {"xcb", "wayland"};
    QByteArray chosen = optionValue(argc, argv, "platform");
    if (chosen.isEmpty())
        chosen = environment("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        chosen = environment("XDG_SESSION_TYPE").split(';').contains("wayland") ? "wayland;xcb" : "xcb;wayland";
    QByteArrayList names;
    for (const QByteArray& entry : chosen.split(';'))
        if (const QByteArray name = entry.split(':').first().trimmed(); !name.isEmpty())
            names << name;
    return names;
}

bool isWayland(const QByteArray& platform)
{
    return platform.startsWith("wayland");
}

QString quoted(const QByteArray& text)
{
    return u'"' + QString::fromLocal8Bit(text) + u'"';
}

QString problemWith(int argc, char** argv)
{
    const QByteArrayList platforms = platformsTried(argc, argv);
    QByteArray xDisplay = optionValue(argc, argv, "display");
    if (xDisplay.isEmpty())
        xDisplay = environment("DISPLAY");
    const QByteArray waylandDisplay = environment("WAYLAND_DISPLAY");

    const bool windowSystemsOnly = std::all_of(platforms.begin(), platforms.end(),
        [](const QByteArray& platform) { return platform == "xcb" || isWayland(platform); });
    if (windowSystemsOnly && xDisplay.isEmpty() && waylandDisplay.isEmpty() && missingPlugins.isEmpty())
        return QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");

    QStringList problems;
    for (const QByteArray& platform : platforms) {
        if (missingPlugins.contains(platform))
            problems << QStringLiteral("the Qt platform plugin %1 is not installed").arg(quoted(platform));
        else if (platform == "xcb" && xDisplay.isEmpty())
            problems << QStringLiteral("no X display: DISPLAY is not set");
        else if (platform == "xcb")
            problems << QStringLiteral("cannot connect to the X display %1").arg(quoted(xDisplay));
        else if (isWayland(platform) && waylandDisplay.isEmpty() && !platformChosen(argc, argv)
                 && platforms.first() == "xcb")
            problems << QStringLiteral("no Wayland display: WAYLAND_DISPLAY is not set");
        else if (isWayland(platform))
            problems << QStringLiteral("cannot connect to the Wayland display %1")
                            .arg(quoted(waylandDisplay.isEmpty() ? QByteArray("wayland-0") : waylandDisplay));
        else
            problems << QStringLiteral("cannot start the Qt platform %1").arg(quoted(platform));
    }
    problems.removeDuplicates();
    return problems.join(QStringLiteral("; "));
}

// Tries the X server Qt would connect to, with the same display name and authority file.
// libxcb writes a refusing server's reason to standard error itself, so that is closed to
// it for the while.
bool xServerAccepts()
{
    std::fflush(stderr);
    const trovik::UniqueFd savedStderr(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    if (const trovik::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC)); null.isOpen() && savedStderr.isOpen())
        ::dup2(null.get(), STDERR_FILENO);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool accepted = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (savedStderr.isOpen())
        ::dup2(savedStderr.get(), STDERR_FILENO);
    return accepted;
}

// Whether a compositor listens at the Wayland display that Qt would connect to, asked as
// libwayland asks: a connection to the socket WAYLAND_DISPLAY names, in XDG_RUNTIME_DIR unless it
// is a path. A connection handed down in WAYLAND_SOCKET is taken as it is.
bool waylandServerAccepts()
{
    if (!environment("WAYLAND_SOCKET").isEmpty())
        return true;
    const QByteArray name = environment("WAYLAND_DISPLAY");
    const QByteArray runtime = environment("XDG_RUNTIME_DIR");
    if (name.isEmpty() || (!name.startsWith('/') && runtime.isEmpty()))
        return false;
    const QByteArray path = name.startsWith('/') ? name : runtime + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const trovik::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isOpen()
        && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

DisplayCheck::DisplayCheck(int argc, char** argv)
{
    savedArgc = argc;
    savedArgv = argv;
    const QByteArrayList platforms = platformsTried(argc, argv);
    const bool xFirst = platforms.first() == "xcb" && optionValue(argc, argv, "display").isEmpty();
    if (xFirst && platforms.size() == 1 && !xServerAccepts())
        giveUp(problemWith(argc, argv));
    // Qt would try X alone and give up: the Wayland display is the one left to try.
    if (xFirst && !platformChosen(argc, argv) && !xServerAccepts()) {
        if (!waylandServerAccepts())
            giveUp(problemWith(argc, argv));
        waylandAfterX = true;
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    }
    current = this;
    previousHandler = qInstallMessageHandler(&DisplayCheck::holdMessage);
}

DisplayCheck::~DisplayCheck()
{
    reached();
}

void DisplayCheck::reached()
{
    if (reached_)
        return;
    reached_ = true;
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(heldLock);
        current = nullptr;
        held.swap(held_);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

void DisplayCheck::holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::lock_guard lock(heldLock);
    if (type == QtFatalMsg)
        giveUp(problemWith(savedArgc, savedArgv));
    // Qt names a platform whose plugin it cannot find in a warning, and then gives up.
    static const QString notFound = QStringLiteral("Could not find the Qt platform plugin \"");
    if (const qsizetype at = text.indexOf(notFound); at >= 0) {
        const qsizetype from = at + notFound.size();
        missingPlugins << text.mid(from, text.indexOf(u'"', from) - from).toLocal8Bit();
    }
    if (current)
        current->held_.push_back({type, QByteArray(context.category ? context.category : ""), text});
}

void DisplayCheck::giveUp(const QString& problem)
{
    const QByteArray line = "trovik: " + problem.toLocal8Bit() + '\n';
    std::fflush(stderr);
    (void)!::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
    // At once: the half-made QApplication is in no state to be taken down.
    ::_exit(1);
}

} // namespace trovik
