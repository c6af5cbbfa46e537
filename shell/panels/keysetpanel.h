#pragma once
// The key set panel of the keyboard and mouse pages: the key set editor's notifications, the keys
// of the device picture, the Fn tier, the key capture and the write to the device. One editor per
// device page, built into its "key_set_panel" after the device is first shown (see prepare). Acts
// on the current device only, through the device object.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <thread>

#include "platform/inputcapture.h"
#include "ui/notify.h"

class CDeviceManager;
class CKeySetControlUI;
class CTalvaneUSBDevice;
struct KeyWriteOutcome;

// What the panel needs from the main window.
class IKeySetHost {
public:
    virtual ~IKeySetHost() = default;
    // The message box with a language key: 1 when the user confirmed (buttons 1: yes/no, 0: OK).
    virtual int ask(const QString& textKey, int buttons) = 0;
    // The message box with a text already in the user's language.
    virtual void tell(const QString& text) = 0;
    // The window's hook message (1054): 1 capture one key, 0 end the capture.
    virtual void hookMessage(int wParam) = 0;
    // False when keys can be captured only while the program's window has the focus.
    virtual bool captureIsGlobal() const = 0;
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    // The page's macro section of the current device (a key set to "macros" on a device without any).
    virtual void showMacroSection() {}
    // The main window's layer switch ("Vex_Layer": standard / Fn layer).
    virtual void showLayerSwitch(bool /*on*/) {}
};

class CKeySetPanel : public QObject {
    Q_OBJECT
public:
    CKeySetPanel(CDeviceManager& manager, IKeySetHost& host, QObject* parent = nullptr);
    ~CKeySetPanel() override;

    // True when the notification was the panel's.
    bool handleNotify(TNotifyUI& msg);
    // A device was selected: its keys are labelled and its editor, once built, follows its macros.
    void deviceShown(CTalvaneUSBDevice* device);
    // Builds the device's editor unless it has one. The editor is hidden until the page's key
    // section is opened, so the window builds it when idle; any use of the editor before that
    // (editorOf, a notification of the page) builds it at once.
    void prepare(CTalvaneUSBDevice* device);
    // A key captured by the input hook for the capture field.
    void captureKey(const CapturedInput& input);
    // A click while a key is captured: anywhere but the capture field ends the capture.
    void captureClick(const CapturedInput& input);
    // The device's macro list changed (added, renamed, deleted): the editor's list and the labels.
    void macrosChanged(CTalvaneUSBDevice* device);
    // Waits for a write in progress (the window is closing).
    void shutdown();

    CKeySetControlUI* editorOf(CTalvaneUSBDevice* device);
    // The device's key list, loaded from its profile file when nothing loaded it yet. False when
    // there is none (no profile readable).
    bool ensureKeyList(CTalvaneUSBDevice* device);
    bool fnTier() const { return m_fnTier; }
    bool writing() const { return m_writer.joinable(); }
    // Tests: run the write on the calling thread instead of a worker.
    void setSynchronousWrites(bool on) { m_synchronous = on; }
    // Called on the UI thread when a write has finished (tests wait for it).
    std::function<void(const KeyWriteOutcome&)> onWriteFinished;

private:
    CTalvaneUSBDevice* keyDevice() const;  // the current device when it is a keyboard or a mouse
    void showSelectedKey();
    void apply();
    void write(bool confirm);
    void writeFinished(CTalvaneUSBDevice* device, bool fnLayer, const KeyWriteOutcome& outcome);
    void setFnTier(bool on);
    bool handleClick(const QString& name, TNotifyUI& msg);
    bool handleSelect(const QString& name, TNotifyUI& msg);

    CDeviceManager& m_manager;
    IKeySetHost& m_host;
    std::map<CTalvaneUSBDevice*, QPointer<CKeySetControlUI>> m_editors;
    bool m_fnTier = false;
    bool m_synchronous = false;
    bool m_building = false;
    std::thread m_writer;
};
