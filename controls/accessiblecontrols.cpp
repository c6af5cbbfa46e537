#include "controls/accessiblecontrols.h"

#include <QAccessibleWidget>

#include "controls/devicekeybutton.h"

namespace {
QAccessibleInterface* describe(const QString& className, QObject* object)
{
    // A key button that only carries the light lying over another key is a picture, not a
    // second, nameless button beside the key.
    if (className == QLatin1String("CDeviceKeyButtonUI")) {
        auto* key = qobject_cast<CDeviceKeyButtonUI*>(object);
        if (key && key->drawsOnlyLight()) return new QAccessibleWidget(key, QAccessible::Graphic);
    }
    return nullptr;
}
}  // namespace

void installControlAccessibility()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(describe);
}
