// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"

#include "ToolWindow.h"
#include "WindowHandle.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <utility>

namespace trovik::platform {

namespace {

const QString kProgramName = QStringLiteral("Trovik");

MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon iconForStyle(int style)
{
    switch (style & 0x70) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int MsgBox(const QString& prompt, int style, QWidget* owner)
{
    if (const MessageBoxHandler& handler = handlerSlot())
        return handler(prompt, style, kProgramName);

    const QPointer<QWidget> ownerWindow = owner ? owner->window() : QApplication::activeWindow();
    // Only the OK-only boxes are ever asked for, so the button bits are not looked at.
    QMessageBox box(iconForStyle(style), kProgramName, prompt, QMessageBox::Ok, ownerWindow);
    box.setTextFormat(Qt::PlainText); // a path in the text must show as typed
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Window managers hand the focus elsewhere when a box closes, or nowhere at all.
    if (ownerWindow)
        activate(*ownerWindow);
    return kMsgOk;
}

int MsgBox(std::u16string_view prompt, int style, std::int32_t owner)
{
    return MsgBox(QString::fromUtf16(prompt.data(), qsizetype(prompt.size())), style, widgetOf(owner));
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}

} // namespace trovik::platform
