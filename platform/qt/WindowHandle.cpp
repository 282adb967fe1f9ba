// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowHandle.h"

#include <QHash>
#include <QObject>
#include <QWidget>

namespace trovik::platform {

namespace {

// Numbers widgets through two maps kept in step: handleOf adds a pair to both, the widget's
// destroyed signal removes it from both, and widgetOf only looks up.
struct HandleRegistry {
    QHash<QWidget*, std::int32_t> handles;
    QHash<std::int32_t, QWidget*> widgets;
    std::int32_t lastHandle = 0;
};

HandleRegistry& registry()
{
    static HandleRegistry instance;
    return instance;
}

} // namespace

std::int32_t handleOf(QWidget* widget)
{
    if (!widget)
        return kNoWindow;
    HandleRegistry& reg = registry();
    // A widget already numbered returns here, so it gets one destroyed connection however often it
    // is asked about.
    if (auto found = reg.handles.constFind(widget); found != reg.handles.constEnd())
        return *found;

    // Handles are never reused, so a stale handle cannot name a newer window.
    const std::int32_t handle = ++reg.lastHandle;
    reg.handles.insert(widget, handle);
    reg.widgets.insert(handle, widget);
    // By this signal the QWidget part is already gone, so the pointer serves only as a key.
    // Without the removal, a new widget at the same address would inherit the old handle.
    QObject::connect(widget, &QObject::destroyed, [widget, handle] {
        registry().handles.remove(widget);
        registry().widgets.remove(handle);
    });
    return handle;
}

QWidget* widgetOf(std::int32_t handle)
{
    // Handles count up from 1, so no lookup is needed here.
    if (handle <= 0)
        return nullptr;
    return registry().widgets.value(handle, nullptr);
}

} // namespace trovik::platform
