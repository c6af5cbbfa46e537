#pragma once
// The main window's handlers for the system and pointer sections of the device pages: a mouse's
// resolution stages (on/off, current stage, slider and edit box kept in step, colour), the
// keyboard's report rate, repeat delay and rate and its three key flags, the mouse's repeat delay
// and pointer values, the mouse's settings sections, and the desktop's own keyboard and mouse
// settings. Each change goes through devices/devicesettings.h: the profile is saved and, where
// the device keeps the value, the settings block is written with the screen size.
#include <QObject>
#include <QStringList>
#include <functional>

#include "ui/notify.h"

class CDeviceManager;
class CDeviceTransfer;
class CTalvaneUSBDevice;
class IPanelWindow;

class CSystemSettingsPanel : public QObject {
    Q_OBJECT
public:
    // `transfer`: the profile panel's transfer; nothing changes while it writes the device.
    CSystemSettingsPanel(CDeviceManager& manager, IPanelWindow& window, const CDeviceTransfer* transfer = nullptr,
                         QObject* parent = nullptr);

    // Notifications routed to the settings panel; true when handled.
    bool handleNotify(TNotifyUI& msg);
    // "windowdeviceset_" n: 0 the desktop's keyboard settings, 1 its mouse settings. True when a
    // program was started.
    bool openDesktopSettings(int which);

    // Starts a program without a shell; replaceable for tests. True when it started.
    std::function<bool(const QString& program, const QStringList& arguments)> launch;
    // Finds a program on PATH ("" when absent); replaceable for tests.
    std::function<QString(const QString& program)> findProgram;

private:
    // Changes one setting of the current device and finishes the change (save, write).
    void change(int setting, int stage, long value);
    // The colour of stage `stage` through the colour picker.
    void pickStageColour(int stage);
    void showEditFromSlider(int stage, int step);

    CDeviceManager& m_manager;
    IPanelWindow& m_window;
    const CDeviceTransfer* m_transfer;
};
