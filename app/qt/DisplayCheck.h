// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class QMessageLogContext;

namespace trovik {

// Qt ends a program whose window system it cannot reach with an abort and a core dump, after a
// page of its own messages. Started from ssh or a console, the user is told instead in one line
// on standard error what is missing, and the program exits with status 1.
//
// Made before the QApplication and told reached() once that exists:
//  - where Qt would try the X server alone, the X connection is tried first, quietly (a
//    refusing server would otherwise have Xlib print its reason beside Qt's messages);
//  - while the QApplication is made, Qt's messages are held back; if Qt gives up, the held
//    messages are dropped and the one line is written; otherwise they are passed on.
class DisplayCheck {
public:
    DisplayCheck(int argc, char** argv);
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;
    ~DisplayCheck();

    // The QApplication exists: Qt's messages go their usual way again, the held ones first.
    void reached();

private:
    struct HeldMessage {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);
    [[noreturn]] static void giveUp(const QString& problem);

    std::vector<HeldMessage> held_;
    bool reached_ = false;
};

} // namespace trovik
