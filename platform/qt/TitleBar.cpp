// SPDX-License-Identifier: GPL-3.0-or-later
#include "TitleBar.h"

#include "AccessibleControls.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace trovik::platform {

namespace {

constexpr char kClientAreaName[] = "clientArea";
constexpr int kTextMargin = 4;
constexpr int kCloseBoxMargin = 2;

} // namespace

TitleBar::TitleBar(QWidget& window)
    : QWidget(&window)
    , closeBox_(new QPushButton(this))
{
    setObjectName(QStringLiteral("titleBar"));
    QFont caption = window.font();
    caption.setBold(true);
    setFont(caption);

    closeBox_->setObjectName(QStringLiteral("closeBox"));
    closeBox_->setAccessibleName(QStringLiteral("Close"));
    closeBox_->setToolTip(QStringLiteral("Close"));
    // A close box, as the window system's, takes no keyboard focus: Tab still runs through
    // the window's controls alone.
    closeBox_->setFocusPolicy(Qt::NoFocus);
    closeBox_->setAutoDefault(false);
    closeBox_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, closeBox_));
    closeBox_->setIconSize(QSize(10, 10));
    // The same path as the window system's close box: a close event for the window.
    connect(closeBox_, &QPushButton::clicked, &window, &QWidget::close);

    setGeometry(0, 0, window.width(), kHeight);
    window.installEventFilter(this);
}

QString TitleBar::shownTitle() const
{
    return fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, titleRect().width());
}

QRect TitleBar::titleRect() const
{
    return rect().adjusted(kTextMargin, 0, -(kHeight + kTextMargin), 0);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        resize(static_cast<QWidget*>(watched)->width(), kHeight);
        break;
    case QEvent::WindowTitleChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    // The classic caption: the selection colours while the window is active, greys otherwise.
    const bool active = window()->isActiveWindow();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(active ? QPalette::Highlight : QPalette::Dark));
    painter.setPen(palette().color(active ? QPalette::HighlightedText : QPalette::Window));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

void TitleBar::resizeEvent(QResizeEvent*)
{
    const int side = kHeight - 2 * kCloseBoxMargin;
    closeBox_->setGeometry(width() - kCloseBoxMargin - side, kCloseBoxMargin, side, side);
}

void drawOwnTitleBar(QWidget& window)
{
    const QSize clientSize = window.size();

    auto* area = new QWidget(&window);
    area->setObjectName(QLatin1String(kClientAreaName));
    // Moved in the window's own order, which is also the order in which they are drawn.
    const QObjectList children = window.children();
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child == area || child->isWindow())
            continue;
        child->setParent(area); // keeps its geometry, and whether it was hidden
    }
    area->setGeometry(0, TitleBar::kHeight, clientSize.width(), clientSize.height());
    passOnToReaders(*area);

    auto* bar = new TitleBar(window);
    passOnToReaders(*bar);
    // Qt drops the frameless hint beside title-bar hints, so the window keeps its type alone.
    window.setWindowFlags((window.windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    window.setFixedSize(clientSize.width(), clientSize.height() + TitleBar::kHeight);
    bar->resize(window.width(), TitleBar::kHeight);
}

QWidget* ownClientArea(const QWidget& window)
{
    return window.findChild<QWidget*>(QLatin1String(kClientAreaName), Qt::FindDirectChildrenOnly);
}

} // namespace trovik::platform
