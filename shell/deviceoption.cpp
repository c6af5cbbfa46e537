/*
 * Runs one entry of the device list: it finds its child controls by object name, switches their
 * icons and gives the bound device timers and a way to the UI thread. A missing child control
 * makes a setter do nothing. Timer and message calls made on another thread are queued to the
 * entry's own thread. A timer that runs out goes through fire, first to the device's onTimer and
 * then to the after-timer handler.
 */
#include "shell/deviceoption.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "devices/usbdevice.h"
#include "ui/controlfactory.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

bool deviceIconSet(int type, int variant, QString& prefix, QString& tooltipKey)
{
    switch (type) {
        case 1:
            prefix = "kb";
            break;
        case 2:
            prefix = "ms";
            break;
        case 3:
            // Any variant but 0 and 1 returns before either output is written.
            if (variant == 0)
                prefix = "hard_mp";
            else if (variant == 1)
                prefix = "soft_mp";
            else
                return false;
            break;
        case 4:
        case 7:
            prefix = "hd";
            break;
        case 5:
            prefix = "hub";
            break;
        default:
            prefix = "unknow";
            break;
    }
    // Type 3 with variant 1 gives "soft_mp_device_name_text"; types 4 and 7 share
    // "hd_device_name_text".
    tooltipKey = prefix + "_device_name_text";
    return true;
}

int deviceTypeForWord(const char* typeWord)
{
    // Null counts as an unknown word. The comparisons below are case-sensitive, so "mousepad"
    // gives 0 as well.
    if (!typeWord) return 0;
    if (std::strcmp(typeWord, "keyboard") == 0) return 1;
    if (std::strcmp(typeWord, "mouse") == 0) return 2;
    if (std::strcmp(typeWord, "MousePad") == 0) return 3;
    if (std::strcmp(typeWord, "HD") == 0) return 7;
    return 0;
}

CDeviceOptionUI::CDeviceOptionUI(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

CDeviceOptionUI::~CDeviceOptionUI()
{
    stopTimers();
    // The device may have been bound to another entry since; its host is cleared only if it is
    // still this one.
    if (m_device && m_device->host() == this) m_device->setHost(nullptr);
}

void CDeviceOptionUI::Register()
{
    CControlFactory& factory = CControlFactory::GetInstance();
    // The class is registered under two names, each checked by itself, so either can be used to
    // create it.
    if (!factory.IsRegistered(ClassName())) factory.RegistControl(ClassName(), [] { return new CDeviceOptionUI; });
    if (!factory.IsRegistered("CDeviceOptionUI"))
        factory.RegistControl("CDeviceOptionUI", [] { return new CDeviceOptionUI; });
}

QWidget* CDeviceOptionUI::part(const char* name) const
{
    // The selection button is asked for on every light frame.
    if (std::strcmp(name, "device_select") == 0) {
        // Only a button that was found is remembered. The QPointer turns null when the button is
        // deleted, and the next call searches again.
        if (!m_select) m_select = findChild<QWidget*>(QStringLiteral("device_select"));
        return m_select;
    }
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void CDeviceOptionUI::bindDevice(CTalvaneUSBDevice* device)
{
    m_device = device;
    if (m_device) m_device->setHost(this);
}

void CDeviceOptionUI::setDeviceType(int type, int variant)
{
    QString prefix, tip;
    // A refused variant leaves the type, the variant and the icons as they were.
    if (!deviceIconSet(type, variant, prefix, tip)) return;
    m_type = type;
    m_variant = variant;
    const QString base = "common/device_ico/" + prefix;
    m_icons = {base + "_device_normal.png", base + "_device_selected.png", base + "_device_synchro_normal.png",
               base + "_device_synchro_selected.png"};
    if (QWidget* select = part("device_select")) {
        uiSetImage(select, "normalimage", m_icons[0]);
        uiSetImage(select, "selectedimage", m_icons[1]);
        uiSetToolTipKey(select, tip);
    }
}

void CDeviceOptionUI::refreshIcons(bool synchronised)
{
    QWidget* select = part("device_select");
    // The icon list is empty until setDeviceType has accepted a type.
    if (!select || m_icons.size() < 4) return;
    // The icons lie in pairs: 0 and 1 are the plain ones, 2 and 3 the synchronised ones.
    const int first = synchronised ? 2 : 0;
    uiSetImage(select, "normalimage", m_icons[first]);
    uiSetImage(select, "selectedimage", m_icons[first + 1]);
}

void CDeviceOptionUI::showSynchroMarker(bool on)
{
    QWidget* marker = part("synchro_device_select");
    if (!marker) return;
    marker->setVisible(on);
    // The icons follow the marker's selected state, not whether it is visible.
    refreshIcons(uiIsSelected(marker));
}

void CDeviceOptionUI::setSynchronised(bool on)
{
    QWidget* marker = part("synchro_device_select");
    if (!marker) return;
    uiSetSelected(marker, on, true);
    refreshIcons(on);
}

bool CDeviceOptionUI::isSynchronised() const
{
    QWidget* marker = part("synchro_device_select");
    return marker && uiIsSelected(marker);
}

void CDeviceOptionUI::setSelected(bool on, bool notify)
{
    if (QWidget* select = part("device_select")) uiSetSelected(select, on, notify);
}

bool CDeviceOptionUI::isSelected() const
{
    QWidget* select = part("device_select");
    return select && uiIsSelected(select);
}

void CDeviceOptionUI::bindTab(const QString& layoutName, int index)
{
    // Without the selection button nothing is stored, and boundTabIndex answers -1.
    if (!part("device_select")) return;
    m_tab = layoutName;
    m_tabIndex = index;
}

int CDeviceOptionUI::boundTabIndex() const
{
    return part("device_select") ? m_tabIndex : -1;
}

QString CDeviceOptionUI::boundTabName() const
{
    return part("device_select") ? m_tab : QString();
}

void CDeviceOptionUI::bindPowerTab(const QString& layoutName, int index)
{
    m_powerTab = layoutName;
    m_powerIndex = index;
}

void CDeviceOptionUI::setGroup(const QString& name)
{
    auto* button = qobject_cast<QAbstractButton*>(part("device_select"));
    CPaintManagerUI* pm = CPaintManagerUI::ManagerOf(this);
    if (!button || !pm || name.isEmpty()) return;
    // The button leaves its old group first, so that it takes part in the selection of one group
    // only.
    if (button->group()) button->group()->removeButton(button);
    pm->OptionGroup(name)->addButton(button);
}

void CDeviceOptionUI::setNameAndIndex(const QString& name, int index)
{
    m_name = name;
    // A negative index changes the name only and keeps the index set earlier.
    if (index >= 0) m_index = index;
}

void CDeviceOptionUI::setNameText(const QString& key)
{
    if (QWidget* label = part("device_select_name")) uiSetTextKey(label, key);
}

void CDeviceOptionUI::SetVisible(bool on)
{
    // Kept apart from the widget's own visibility, which also depends on its parents being shown.
    m_shown = on;
    setVisible(on);
}

void CDeviceOptionUI::startActivation(int milliseconds)
{
    armTimer(TIMER_ACTIVATION, milliseconds);
}

void CDeviceOptionUI::armLinkWatch(int milliseconds)
{
    if (m_device && m_device->commandLink().isOpen()) armTimer(TIMER_LINK_WATCH, milliseconds);
}

void CDeviceOptionUI::stopTimers()
{
    // The timers stay in m_timers, and armNow can start them again.
    for (QTimer* t : std::as_const(m_timers)) t->stop();
}

void CDeviceOptionUI::armNow(int id, int milliseconds)
{
    // A reference into the hash: the first use of an id creates an empty slot, which is filled
    // below. Later calls restart the same timer, replacing any wait still running.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        // Each timer fires once per arming, so periodic work has to arm it again.
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    }
    if (id == TIMER_LIGHT_FRAME && milliseconds > 0 && milliseconds <= 4 * kLightFramePeriodMs &&
        milliseconds % kLightFramePeriodMs == 0) {
        // The periodic light frame keeps to the grid all devices share (one wake-up for all).
        timer->setTimerType(Qt::PreciseTimer);
        timer->start(msToLightFrameGrid(milliseconds / 2, milliseconds));
        return;
    }
    // The same timer may have run as a precise one before, so the type is set back.
    timer->setTimerType(Qt::CoarseTimer);
    // A negative wait counts as 0 and fires on a coming pass of the event loop.
    timer->start(std::max(0, milliseconds));
}

void CDeviceOptionUI::fire(int id)
{
    if (m_device) m_device->onTimer(id);
    if (m_afterTimer) m_afterTimer(id);
}

void CDeviceOptionUI::armTimer(int id, int milliseconds)
{
    // A QTimer may be started and stopped only on its own thread, so other threads queue the call.
    if (QThread::currentThread() == thread())
        armNow(id, milliseconds);
    else
        QMetaObject::invokeMethod(
            this, [this, id, milliseconds] { armNow(id, milliseconds); }, Qt::QueuedConnection);
}

void CDeviceOptionUI::killTimer(int id)
{
    if (QThread::currentThread() != thread()) {
        // Calls itself again on the entry's thread. Until that runs, the timer can still fire.
        QMetaObject::invokeMethod(
            this, [this, id] { killTimer(id); }, Qt::QueuedConnection);
        return;
    }
    // value() gives null for an id that was never armed and adds no slot.
    if (QTimer* t = m_timers.value(id)) t->stop();
}

void CDeviceOptionUI::sendMessage(int message, intptr_t wParam, intptr_t lParam)
{
    if (QThread::currentThread() == thread()) {
        if (m_onMessage) m_onMessage(message, wParam, lParam);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            // The handler is looked up when the queued call runs, so one set in the meantime is
            // the one called.
            if (m_onMessage) m_onMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void CDeviceOptionUI::postToUi(std::function<void()> call)
{
    // Queued even from the UI thread, so the call runs after the caller has returned to the event
    // loop. It is dropped if the entry is destroyed first.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool CDeviceOptionUI::isTimerArmed(int id) const
{
    QTimer* t = m_timers.value(id);
    return t && t->isActive();
}

int CDeviceOptionUI::timerInterval(int id) const
{
    QTimer* t = m_timers.value(id);
    // For a light frame kept to the grid this is the wait msToLightFrameGrid gave, not the period
    // asked for.
    return t && t->isActive() ? t->interval() : -1;
}
