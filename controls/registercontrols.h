#pragma once
// Registers the program's own controls with the control factory, each under its class name
// ("CDeviceKeyButtonUI") and the short name layouts use ("DeviceKeyButton"). Safe to call twice.
#include <QString>

class QWidget;

void registerKestruneControls();
// The window-local tags of the builder callback that name these controls; null for other tags.
QWidget* createCustomControlForTag(const QString& tag);
