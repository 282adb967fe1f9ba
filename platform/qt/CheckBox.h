// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCheckBox>

namespace trovik::platform {

// A check box that speaks in values: 0 unchecked, 1 checked, 2 greyed. Qt's own numbering
// (Qt::Checked is 2) never leaks out of here.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);

protected:
    void nextCheckState() override;
    // The whole box takes the click, not only the mark and its text.
    bool hitButton(const QPoint& position) const override;
};

} // namespace trovik::platform
