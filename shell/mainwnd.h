#pragma once
// The program's main window: built from "XML_MAIN", it owns the device side, the tray icon, the
// embedded settings panel and the child windows, receives every notification of its controls and
// routes it (routing.h), and answers the messages of other programs that arrive on the local socket.
#include <json/json.h>
#include <QPointer>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/inputcapture.h"
#include "shell/audioframes.h"
#include "shell/inputhook.h"
#include "shell/mainwnddevices.h"
#include "shell/panels/updatewnd.h"
#include "shell/routing.h"
#include "ui/dialogs.h"
#include "ui/languagesettings.h"
#include "ui/skinframe.h"
#include "ui/windowimplbase.h"

class CInstanceServer;

class CSetWndUI;
class QLocalSocket;
class QMenu;
class QScreen;
class QSystemTrayIcon;
struct IpcMessage;

// Timers of the main window (on its root control).
enum MainWndTimer : int {
    TIMER_APPLY_SCALE = 1011,     // 100 ms after initialisation: scale for the monitor, repaint
    TIMER_KEEPALIVE = 1031,       // restarts itself every 5 s
    TIMER_TRAY_MENU = 1032,       // 10 ms after a right click on the tray icon
    TIMER_WRITE_SETTINGS = 1033,  // 10 ms after a request to write the current device's settings
    TIMER_APPLY_PROFILE = 1055,   // 400 ms after a profile was chosen
    TIMER_GAME_LIGHTING = 1066,   // 5 s after a game event: restore the lighting
};

// The design size of the main window at 96 DPI and the monitor rule for the scale.
inline constexpr QSize kMainDesignSize{1205, 843};
// 144 on a monitor larger than 1920 x 1200 (physical pixels) unless the desktop already scales
// everything (device pixel ratio of 1.25 or more), else 96.
int chooseWindowDpi(QSize monitorPixels, double devicePixelRatio);

class CMainWnd : public WindowImplBase, public ISkinChangeReceiver {
    Q_OBJECT
public:
    // `devices` may be null: the window then runs without a device side.
    explicit CMainWnd(std::unique_ptr<IMainWndDevices> devices = nullptr, QWidget* owner = nullptr);
    ~CMainWnd() override;

    QString GetSkinFile() const override { return QStringLiteral("XML_MAIN"); }
    QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }

    void Notify(TNotifyUI& msg) override;
    void OnSkinChanged(bool isColour, quint32 colour, const QString& image) override;

    // The local socket whose messages this window answers (not owned).
    void setInstanceServer(CInstanceServer* server);
    // One message of another program (also used by tests without a socket). `client` receives the
    // replies that go to the asker.
    void handleIpcMessage(const IpcMessage& message, QLocalSocket* client);

    // Files of the user's settings (tests point them elsewhere).
    void setUserFolders(std::filesystem::path userData, std::filesystem::path defaultData);
    std::filesystem::path closeOptionsFile() const { return m_userData / "OtherSetFile.json"; }

    // Flows of the window, public for the program's entry and for tests.
    // Scales the window for its screen and centres it; true when its DPI or size changed.
    bool applyScale();
    void bringToFront();
    void trayClicked();
    void menuCommand(const QString& itemName);
    void closeButton();
    // The update window ("software_update_btn", "firmware_update_btn" after their question, the
    // tray's "setwnd_menu", message 3093): modal; a second request brings the open one to the front.
    void openUpdateWindow(bool centred);
    CSetWnd* updateWindow() const { return m_updateWnd; }
    void setLightingControl(bool on);
    bool lightingControl() const { return m_lightingControl; }
    void languageChanged(int index);
    void setPowerState(bool awake);  // suspend (false) and resume (true)
    bool powerState() const { return m_power; }
    void shutdown();
    bool isShutDown() const { return m_shutDown; }
    void closeChildWindows();
    // A device write that failed is told in the message box: "message_text_7" when the write
    // itself failed, else the text of "message_text_16" with the result code; 1 tells nothing.
    void reportDeviceResult(int result);
    int languageIndex() const { return m_languageIndex; }
    bool settingsPanelOpen() const { return m_settingsOpen; }

    // The global input hook (may be absent: hook requests are then ignored). Not owned.
    void setInputHook(IInputHook* hook) { m_hook = hook; }
    bool inputCaptureGlobal() const { return !m_hook || m_hook->global(); }
    // The monitor size the window was placed on (a mouse's pointer settings take it).
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    // The window's own hook message (1054): wParam 1 captures one key, 0 ends any capture. Ignored
    // while the machine suspends and without a hook.
    void hookMessage(int64_t wParam);
    // Ends a running capture (the selected device went away, the window closes).
    void stopInputHook();
    // One captured event of the installed hook, on the UI thread: dispatched by the hook mode to
    // the key capture of the key set editor or to macro recording. Ignored while the machine
    // suspends.
    void hookInput(int mode, const CapturedInput& input);

    IMainWndDevices& devices() { return *m_devices; }
    bool devicesStarted() const { return m_devicesStarted; }
    const Json::Value& audioSettings() const { return m_audioSettings; }
    // "music_setting_btn": the music lighting window; OK stores its styles in "AudioFile.json".
    void openMusicWindow();
    // The profile reset puts the default "AudioFile.json" back and takes its styles.
    void resetAudioFile();
    const Json::Value& otherSettings() const { return m_otherSettings; }

    // Replaceable for tests: the modal run of the close dialog (1 confirmed, 0 cancelled), the end
    // of the program, and the message box.
    std::function<int(CCloseDialog&)> runCloseDialog;
    std::function<void()> endProgram;
    std::function<int(const QString& textKey, int buttons)> askUser;
    // The message box with a text that is already in the user's language (OK only).
    std::function<void(const QString& text)> tellUser;
    // The modal run of the update window (tests replace it); the window's own ShowModal when empty.
    std::function<void(CSetWnd&)> runUpdateWindow;

    // The open (false) or save (true) dialog for profile files; "" when cancelled. Replaceable
    // for tests.
    std::function<QString(bool save)> chooseProfileFile;

    // The screen size the settings blocks carry.
    QSize screenSize() const { return {m_screenWidth, m_screenHeight}; }
    // Timer 1055 (400 ms), restarted by every choice in a profile combo.
    void startApplyTimer() { startTimer(TIMER_APPLY_PROFILE, 400); }
    // This program's own numbered messages (from the window's parts or another program):
    // 3072 shows the progress, 3093 opens the settings, 3094 clears the update badge, 3096 writes
    // the current device's settings 10 ms later. False for other numbers.
    bool appMessage(int message, int64_t wParam, int64_t lParam);

    // Set once the window was first painted (start-up time measurement).
    std::function<void()> onFirstExpose;

private slots:
    void onPrepareForSleep(bool sleeping);

protected:
    void InitWindow() override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void windowInit();
    void initialiseDevices();
    void onTimer(int id);
    void shellAction(const Route& route, TNotifyUI& msg);
    void openSettingsPanel();
    void closeSettingsPanel();
    void hideToTray();
    void startTimer(int id, int ms);
    void killTimer(int id);
    void gameEvent(int64_t wParam, int64_t lParam);
    void copiedData(int64_t kind, const std::vector<uint8_t>& data);
    void announceLightingControl();
    void openTrayMenu();
    void setupTray();
    void setupSleepWatch();
    Json::Value loadUserCopy(const char* fileName, const char* member);
    void refreshLightStatusText();

    std::unique_ptr<IMainWndDevices> m_devices;
    QPointer<CInstanceServer> m_server;  // may go before the window (tests)
    IInputHook* m_hook = nullptr;
    CLanguageController m_language;
    CSetWndUI* m_setWnd = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QPointer<CCloseDialog> m_closeDialog;
    QPointer<CSetWnd> m_updateWnd;
    QPointer<QWidget> m_childWindows[3];  // about window, skin window, a further slot

    std::filesystem::path m_userData;
    std::filesystem::path m_defaultData;
    Json::Value m_audioSettings;
    Json::Value m_otherSettings;
    CAudioFrameReducer m_audio;

    bool m_lightingControl = true;
    bool m_power = true;
    bool m_firstResize = false;
    bool m_shutDown = false;
    bool m_exposed = false;
    bool m_devicesStarted = false;
    bool m_settingsOpen = false;
    int m_languageIndex = -1;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
};
