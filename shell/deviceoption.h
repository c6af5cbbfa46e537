#pragma once
// One entry of the device list ("device_select_layout"): the selectable device icon
// "device_select", the name "device_select_name" and the synchronisation marker
// "synchro_device_select". The entry is also its device object's clock: the device's activation,
// light frames, resynchronisation, power polling and receiver-link watch run on the entry's
// timers 1000-1007, which call the device's onTimer on the UI thread.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "devices/devicehost.h"

class CTalvaneUSBDevice;
class QTimer;

// Icon prefix and tooltip key of a device type (1 keyboard, 2 mouse, 3 mouse pad with variant 0
// hard / 1 soft, 4 and 7 headset, 5 hub, anything else unknown). False for a mouse pad of another
// variant, which keeps the icons it had.
bool deviceIconSet(int type, int variant, QString& prefix, QString& tooltipKey);
// Device type of a catalogue type word ("keyboard" 1, "mouse" 2, "MousePad" 3, "HD" 7; other 0).
int deviceTypeForWord(const char* typeWord);

class CDeviceOptionUI : public QWidget, public CDeviceHost {
    Q_OBJECT
public:
    explicit CDeviceOptionUI(QWidget* parent = nullptr);
    ~CDeviceOptionUI() override;
    static QString ClassName() { return QStringLiteral("DeviceOption"); }
    // Registers the class with the control factory (safe to call more than once).
    static void Register();

    // Stores the device and makes this entry the device's host.
    void bindDevice(CTalvaneUSBDevice* device);
    CTalvaneUSBDevice* boundDevice() const { return m_device; }
    void setPreviewControl(QWidget* control) { m_preview = control; }
    QWidget* previewControl() const { return m_preview; }

    void setDeviceType(int type, int variant);
    int deviceType() const { return m_type; }
    int deviceVariant() const { return m_variant; }
    // normal, selected, synchronised normal, synchronised selected
    QStringList iconNames() const { return m_icons; }

    void showSynchroMarker(bool on);
    void setSynchronised(bool on);
    bool isSynchronised() const;
    void setSelected(bool on, bool notify = true);
    bool isSelected() const;
    void bindTab(const QString& layoutName, int index);
    int boundTabIndex() const;
    QString boundTabName() const;
    void bindPowerTab(const QString& layoutName, int index);
    int powerTabIndex() const { return m_powerIndex; }
    QString powerTabName() const { return m_powerTab; }
    void setGroup(const QString& name);
    void setNameAndIndex(const QString& name, int index);
    QString itemName() const { return m_name; }
    int itemIndex() const { return m_index; }
    // Name label by language key.
    void setNameText(const QString& key);
    // Stores the flag, then shows or hides the entry.
    void SetVisible(bool on);
    bool isShown() const { return m_shown; }
    // Timer 1001 at 500 ms: a device just plugged in gets time to settle before it is read. One
    // found by the start-up scan has been plugged in all along and is read at once.
    static constexpr int kActivationMs = 500;
    void startActivation(int milliseconds = kActivationMs);
    // Timer 1007 at that period while the device's command link is open.
    void armLinkWatch(int milliseconds);
    // Stops every timer of the entry (shutdown, device gone).
    void stopTimers();

    // Where the device's messages go (the device manager). Called on the UI thread.
    void setMessageHandler(std::function<void(int, intptr_t, intptr_t)> handler) { m_onMessage = std::move(handler); }
    // Called on the UI thread after the device has handled one of its timers.
    void setAfterTimer(std::function<void(int)> after) { m_afterTimer = std::move(after); }

    // CDeviceHost. armTimer, killTimer, sendMessage and postToUi may be called from any thread.
    void armTimer(int id, int milliseconds) override;
    void killTimer(int id) override;
    void sendMessage(int message, intptr_t wParam, intptr_t lParam) override;
    void postToUi(std::function<void()> call) override;
    // The device's own show/hide requests only record the wish: the main window acts on the
    // receiver-link message that always follows, so that selection moves with it.
    void setOptionShown(bool) override {}
    bool isOptionShown() const override { return m_shown; }
    bool isOptionSelected() const override { return isSelected(); }

    // Inspection (tests, diagnostics): whether a timer is armed and its period.
    bool isTimerArmed(int id) const;
    int timerInterval(int id) const;

private:
    QWidget* part(const char* name) const;
    void refreshIcons(bool synchronised);
    void armNow(int id, int milliseconds);
    void fire(int id);

    CTalvaneUSBDevice* m_device = nullptr;
    QPointer<QWidget> m_preview;
    int m_type = 0;
    int m_variant = 0;
    QStringList m_icons;
    QString m_tab, m_powerTab, m_name;
    int m_tabIndex = -1, m_powerIndex = -1, m_index = -1;
    bool m_shown = true;
    QHash<int, QTimer*> m_timers;
    mutable QPointer<QWidget> m_select;  // "device_select", once found
    std::function<void(int, intptr_t, intptr_t)> m_onMessage;
    std::function<void(int)> m_afterTimer;
};
