// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace trovik::platform {

// A borderless box that draws its picture at its top-left corner on the button-face background
// and carries a free-text tag that is never displayed. A new picture is painted in the next turn
// of the event loop; a run gives its busy picture one at most once a frame (RunPace).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QPixmap& picture() const { return picture_; }
    void setPicture(const QPixmap& picture);

    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    // With auto-size on the box takes the size of each picture it is given.
    void setAutoSize(bool autoSize);

    // Whether the picture tells of work in progress; screen readers are told when it changes.
    bool busy() const { return busy_; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    QPixmap picture_;
    QString tag_;
    bool autoSize_ = false;
    bool busy_ = false;
};

} // namespace trovik::platform
