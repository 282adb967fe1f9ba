// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace trovik::platform {

// A push button whose access key (the letter after "&" in its text) clicks it at once.
// Qt's own buttons animate a press for a tenth of a second first, which would leave Quit
// unanswered that long while a run is busy.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace trovik::platform
