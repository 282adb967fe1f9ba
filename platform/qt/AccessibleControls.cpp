// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessibleControls.h"

#include "LinkLabel.h"
#include "PictureBox.h"
#include "ToolWindow.h"

#include <QAccessibleWidget>

namespace trovik::platform {

namespace {

constexpr char kPassedOnProperty[] = "trovikPassedOnToReaders";

class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = false;
        state.busy = state.animated = static_cast<const PictureBox*>(widget())->busy();
        return state;
    }
};

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const LinkLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            emit static_cast<LinkLabel*>(widget())->clicked();
    }
};

// The children a reader meets are the controls a person can see: widgets hidden on purpose
// are left out, in the window's own order.
class AccessibleToolWindow : public QAccessibleWidget {
public:
    explicit AccessibleToolWindow(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Window)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> shownChildren() const
    {
        QList<QWidget*> shown;
        addShownChildren(*widget(), shown);
        return shown;
    }

    static void addShownChildren(const QWidget& parent, QList<QWidget*>& shown)
    {
        for (QObject* object : parent.children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden())
                continue;
            if (child->property(kPassedOnProperty).toBool())
                addShownChildren(*child, shown);
            else
                shown.append(child);
        }
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(PictureBox::staticMetaObject.className()))
        return new AccessiblePicture(widget);
    if (className == QLatin1String(LinkLabel::staticMetaObject.className()))
        return new AccessibleLink(widget);
    // Asked first with the most derived class name, so the window's own class decides.
    if (widget->isWindow() && isToolWindow(*widget) && className == QLatin1String(widget->metaObject()->className()))
        return new AccessibleToolWindow(widget);
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void passOnToReaders(QWidget& container)
{
    container.setProperty(kPassedOnProperty, true);
}

} // namespace trovik::platform
