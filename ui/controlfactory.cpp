/*
 * Keeps creator functions under lower-cased names in one instance made on first use. Registering a
 * name again replaces its creator but keeps its first place and spelling in the order list. Empty
 * names and empty creators are ignored.
 */
#include "ui/controlfactory.h"

CControlFactory& CControlFactory::GetInstance()
{
    static CControlFactory factory;
    return factory;
}

void CControlFactory::RegistControl(const QString& className, CreateFn create)
{
    if (className.isEmpty() || !create) return;
    const QString key = className.toLower();
    if (!m_creators.contains(key)) m_order.append(className);
    m_creators.insert(key, std::move(create));
}

QWidget* CControlFactory::CreateControl(const QString& className) const
{
    auto it = m_creators.constFind(className.toLower());
    if (it == m_creators.constEnd()) return nullptr;
    return it.value()();
}

bool CControlFactory::IsRegistered(const QString& className) const
{
    return m_creators.contains(className.toLower());
}
