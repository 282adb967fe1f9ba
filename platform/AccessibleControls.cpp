// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessibleControls.h"

#include "LinkLabel.h"
#include "PictureBox.h"

#include <QAccessibleWidget>

namespace trovik::platform {

namespace {

// Decoration: no name, no role of its own, and hidden, so readers pass it by.
class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        hidden.focusable = false;
        return hidden;
    }
};

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Link)
    {
        // Makes the link count as the controller of whatever is connected to its clicked signal.
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins; the visible text only fills the gap.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const LinkLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // Emits the signal itself, so a reader's press reaches the same receivers as a click.
        if (action == pressAction())
            emit static_cast<LinkLabel*>(widget())->clicked();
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
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    // The static is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace trovik::platform
