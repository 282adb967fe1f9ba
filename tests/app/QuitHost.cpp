// SPDX-License-Identifier: GPL-3.0-or-later
// Hosts the main window in a process of its own so that a test can end the program the way a
// person does and check its exit status from outside.
//
//   trovik_quit_host idle|idle-signal
//   trovik_quit_host quit-button|alt-q|close-box|quit-in-sync|signal|run PACKAGE XBI SWUP
//
// With a package, it starts a run and ends the program as soon as the XBI copy has begun, or
// for quit-in-sync once the file named by TROVIK_TEST_IN_SYNC exists (see SlowSync.cpp). With
// signal it waits for the test to send one, and catches it as the program does; idle-signal
// does the same without a run, once it has written "ready" to standard output. run lets the run
// end by itself and then clicks Quit.
// Exit status: what the event loop returned, or one of the codes below for what went wrong;
// after a signal, death by that signal.

#include <EndSignals.h>
#include <frmMain.h>

#include <MessageBox.h>
#include <PictureBox.h>
#include <RunNames.h>
#include <StopRequest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

enum HostFailure {
    kWindowNotActive = 70,
    kStillVisible = 71,
    kFileStillOpen = 72,
    kMessageShown = 73,
    kNotInRun = 74,
    kStepAfterQuit = 75,
    kNeverQuit = 76,
    kNoSignal = 77,
};

bool anyStillOpen(const QStringList& paths)
{
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        for (const QString& path : paths)
            if (target == QFileInfo(path).absoluteFilePath()) {
                std::fprintf(stderr, "still open: %s\n", qPrintable(target));
                return true;
            }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    int messages = 0;
    trovik::platform::setMessageBoxHandler([&messages](const QString& prompt, int, const QString&) {
        std::fprintf(stderr, "message: %s\n", qPrintable(prompt));
        ++messages;
        return trovik::platform::kMsgOk;
    });

    frmMain window;
    endOnSignals(window);
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        return kWindowNotActive;

    auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* quit = window.findChild<QPushButton*>(QStringLiteral("cmdQuit"));
    auto* busy = window.findChild<trovik::platform::PictureBox*>(QStringLiteral("picZindel"));

    if (mode == QLatin1String("idle")) {
        QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
        const int status = app.exec();
        return window.isVisible() ? kStillVisible : status;
    }
    if (mode == QLatin1String("idle-signal")) {
        std::printf("ready\n");
        std::fflush(stdout);
        const int status = app.exec();
        if (window.isVisible())
            return kStillVisible;
        if (const int signal = trovik::stopRequested())
            trovik::dieBySignal(signal);
        return status == 0 ? kNoSignal : status;
    }

    const QString xbi = args.value(3);
    const QStringList files = {args.value(2), xbi, args.value(4)};
    // The run writes the XBI file beside its name until the copy is complete.
    const QFileInfo xbiInfo(xbi);
    const QString xbiBeingWritten = xbiInfo.dir().filePath(
        QFile::decodeName(trovik::temporaryName(QFile::encodeName(xbiInfo.fileName()).toStdString()).c_str()));
    window.findChild<QLineEdit*>(QStringLiteral("txtPackage"))->setText(files[0]);
    window.findChild<QLineEdit*>(QStringLiteral("txtXBI"))->setText(files[1]);
    auto* swupSwitch = window.findChild<QWidget*>(QStringLiteral("chkSWUP"));
    QTest::mouseClick(swupSwitch, Qt::LeftButton);
    window.findChild<QLineEdit*>(QStringLiteral("txtSWUP"))->setText(files[2]);

    if (mode == QLatin1String("run")) {
        QTimer::singleShot(0, start, [start, quit] {
            QTest::mouseClick(start, Qt::LeftButton);
            QTest::mouseClick(quit, Qt::LeftButton);
        });
        return app.exec();
    }

    const bool bySignal = mode == QLatin1String("signal");
    const bool inSync = mode == QLatin1String("quit-in-sync");
    const QString syncFlag = QString::fromLocal8Bit(qgetenv("TROVIK_TEST_IN_SYNC"));
    bool quitSent = false;
    bool startWasDisabled = false;
    QString tagAtQuit;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (quitSent || bySignal)
            return;
        if (inSync ? !QFileInfo::exists(syncFlag) : QFileInfo(xbiBeingWritten).size() == 0)
            return;
        quitSent = true;
        startWasDisabled = !start->isEnabled();
        tagAtQuit = busy->tag();
        if (mode == QLatin1String("quit-button"))
            QTest::mouseClick(quit, Qt::LeftButton);
        else if (mode == QLatin1String("alt-q") || inSync)
            QTest::keyClick(&window, Qt::Key_Q, Qt::AltModifier);
        else
            window.close();
    });
    watch.start(0);
    QTimer::singleShot(0, start, [start] { QTest::mouseClick(start, Qt::LeftButton); });

    const int status = app.exec();

    if (bySignal) {
        if (window.isVisible())
            return kStillVisible;
        if (messages != 0)
            return kMessageShown;
        if (anyStillOpen(files + QStringList{xbiBeingWritten, xbi + ".part", args.value(4) + ".part"}))
            return kFileStillOpen;
        if (const int signal = trovik::stopRequested())
            trovik::dieBySignal(signal);
        return kNoSignal;
    }
    if (!quitSent)
        return kNeverQuit;
    if (!startWasDisabled)
        return kNotInRun;
    if (window.isVisible())
        return kStillVisible;
    if (busy->tag() != tagAtQuit)
        return kStepAfterQuit;
    if (messages != 0)
        return kMessageShown;
    if (anyStillOpen(files + QStringList{xbiBeingWritten, xbi + ".part", args.value(4) + ".part"}))
        return kFileStillOpen;
    return status;
}
