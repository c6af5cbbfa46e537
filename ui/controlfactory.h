#pragma once
// Process-wide factory of control classes that layouts may name by class name. Names are matched
// without regard to case; each control is usually registered under its class name
// ("CDeviceKeyButtonUI") and its short layout name ("DeviceKeyButton").
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class CControlFactory {
public:
    using CreateFn = std::function<QWidget*()>;

    static CControlFactory& GetInstance();

    void RegistControl(const QString& className, CreateFn create);
    // Null when the class is unknown.
    QWidget* CreateControl(const QString& className) const;
    bool IsRegistered(const QString& className) const;
    // Registered names in registration order.
    QStringList RegisteredNames() const { return m_order; }

private:
    QHash<QString, CreateFn> m_creators;  // key: lower-case name
    QStringList m_order;
};
