/*
 * Runs the main window: it turns control notifications, timers, tray clicks, socket messages and
 * captured input into window changes or calls on the device side, m_devices, which it owns.
 * Notify() sorts notifications by route and shellAction() carries out those of the shell itself.
 * Slow or re-entrant work is put off through one-shot timers that come back through Notify() to
 * onTimer(). Device pages are built after the first paint or 300 ms after windowInit(), whichever
 * comes first. shutdown() works once and sets m_shutDown, after which socket messages, captured
 * input and device start-up are ignored.
 */
#include "shell/mainwnd.h"

#include "shell/panels/musicwnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileDialog>
#include <QIcon>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "platform/debugout.h"
#include "platform/hidbackend.h"
#include "platform/ipcframe.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"
#include "profiles/settingsfile.h"
#include "shell/devicehook.h"
#include "shell/instanceserver.h"
#include "shell/panels/updatewnd.h"
#include "ui/resourcemanager.h"
#include "ui/setwnd.h"
#include "ui/uicontrols.h"

namespace {
// The maker's web page opened by "setwnd_contact_us_btn".
constexpr const char* kContactUrl = "https://www.kestrune.com/";

std::string utf8(const QString& s)
{
    return s.toStdString();
}
}  // namespace

int chooseWindowDpi(QSize monitorPixels, double devicePixelRatio)
{
    // From here on only an unscaled or slightly scaled desktop is left, and both sides must pass
    // the limit: 2560x1440 gives 144, while 1920x1200 and 2560x1080 give 96. The size is in device
    // pixels, so a 3840x2160 screen at ratio 2 has already left with 96.
    if (devicePixelRatio >= 1.25) return 96;  // the desktop scales the window already
    return monitorPixels.width() > 1920 && monitorPixels.height() > 1200 ? 144 : 96;
}

// Without a device side a plain IMainWndDevices takes its place, so m_devices is never null after
// construction and is used without a check. The dialogs and the end of the program are held as
// function members, which a caller can replace to run the flows without real dialogs.
CMainWnd::CMainWnd(std::unique_ptr<IMainWndDevices> devices, QWidget* owner)
    : WindowImplBase(owner),
      m_devices(devices ? std::move(devices) : std::make_unique<IMainWndDevices>()),
      m_userData(userDataFolder()),
      m_defaultData(defaultDataFolder())
{
    runCloseDialog = [](CCloseDialog& dialog) { return dialog.ShowModal(); };
    endProgram = [] { QCoreApplication::exit(0); };
    askUser = [this](const QString& key, int buttons) {
        return ShowMessage(this, QString(), key, GetDPI(), true, buttons);
    };
    tellUser = [this](const QString& text) { ShowMessage(this, QString(), text, GetDPI(), false, 0); };
    chooseProfileFile = [this](bool save) {
        const QString filter = CResourceManager::GetInstance().GetText(QStringLiteral("profile_file_filter"));
        if (save) {
            QString path = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
            // A cancelled dialog gives an empty path, which must stay empty so that it still reads
            // as "no file". Otherwise "game" becomes "game.json", while "game.JSON" is kept.
            if (!path.isEmpty() && !path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
                path += QLatin1String(".json");
            return path;
        }
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
}

// Does nothing more in shutdown() when the window was already shut down by its close button,
// closeEvent() or main().
CMainWnd::~CMainWnd()
{
    shutdown();
    removeSkinChangeReceiver(this);
}

void CMainWnd::setUserFolders(std::filesystem::path userData, std::filesystem::path defaultData)
{
    m_userData = std::move(userData);
    m_defaultData = std::move(defaultData);
}

// The server is not owned and must outlive the window, since shutdown(), which the destructor also
// calls, still uses it. The window is the context of the connection, so no message reaches the
// handler once the window is gone.
void CMainWnd::setInstanceServer(CInstanceServer* server)
{
    m_server = server;
    if (server)
        connect(server, &CInstanceServer::messageReceived, this,
                [this](const IpcMessage& message, QLocalSocket* client) { handleIpcMessage(message, client); });
}

// ---- Initialisation ------------------------------------------------------------------------------

void CMainWnd::InitWindow()
{
    debugOut("InitWindow");
    addSkinChangeReceiver(this);
    m_setWnd = FindControl<CSetWndUI>(QStringLiteral("SetWndUIItem"));
    if (m_setWnd) m_setWnd->onLanguageChosen = [this](int index) { languageChanged(index); };
    if (QWidget* versions = FindControl(QStringLiteral("versions")))
        uiSetText(versions, QStringLiteral("V") + QString::fromLatin1(CAboutWnd::VersionText().toLatin1()));
    // Set before setupTray(), which takes its icon from windowIcon().
    setWindowIcon(QIcon(CResourceManager::GetInstance().ResolveImage(QStringLiteral("common/appicon.svg"))));
    setupTray();
}

void CMainWnd::windowInit()
{
    // Tells programs that are already connected which lighting state this start begins with.
    announceLightingControl();

    m_language.reloadList();
    const int index = m_language.storedIndex();
    languageChanged(index);

    // The device entries and pages are built once the window has been painted, so the window
    // appears at once; a window that is not painted soon (hidden, minimised) gets them anyway.
    QTimer::singleShot(300, this, [this] { initialiseDevices(); });

    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        // Logical pixels, not device pixels. The size is kept because restoring defaults, writing
        // settings and restoring the lighting all hand it to the device side.
        m_screenWidth = g.width();
        m_screenHeight = g.height();
    }
    // The scale is applied on two occasions: when this timer runs out, and at the first size
    // notification after m_firstResize is set.
    startTimer(TIMER_APPLY_SCALE, 100);
    m_firstResize = true;

    m_audioSettings = loadUserCopy("AudioFile.json", "Device");
    m_otherSettings = loadUserCopy("OtherSetFile.json", "OtherSet");
    // isShowCloseWnd is 1 when closeButton() skips its question and 0 when it asks. The guide
    // button brings the question back, so it is enabled only while the question is switched off.
    if (QWidget* guide = FindControl(QStringLiteral("setwnd_guide_show_btn")))
        guide->setEnabled(readCloseOptions(closeOptionsFile()).isShowCloseWnd == 1);

    refreshLightStatusText();
    m_devices->refreshNoDeviceIndicator();
    setupSleepWatch();
}

// The member of the user's copy of a settings file; when the user has none (or it lacks the
// member, or the file is damaged), the shipped default is put in the user's file first. A damaged
// file is kept beside it.
Json::Value CMainWnd::loadUserCopy(const char* fileName, const char* member)
{
    SettingsFileLoad load = loadSettingsFile(m_userData / fileName, m_defaultData / fileName, member);
    if (!load.problem.empty()) debugOut(load.problem);
    return load.settings;
}

void CMainWnd::openMusicWindow()
{
    // The user's folder is made first because the path handed to the music window lies in it.
    if (m_shutDown) return;
    ensureFolder(m_userData);
    runMusicWindow(this, m_audioSettings, m_userData / kAudioFileName);
}

void CMainWnd::resetAudioFile()
{
    ensureFolder(m_userData);
    // The leading :: picks the free function; inside the class the plain name would find this
    // method instead.
    if (!::resetAudioFile(m_defaultData / kAudioFileName, m_userData / kAudioFileName, m_audioSettings))
        debugOut("cannot restore AudioFile.json");
}

void CMainWnd::initialiseDevices()
{
    // Both the 300 ms timer of windowInit() and the first paint end up here; the flag lets the
    // first one through and turns the other away. A window that was shut down in the meantime
    // builds nothing.
    if (m_devicesStarted || m_shutDown) return;
    m_devicesStarted = true;
    m_devices->initialise();
    m_devices->refreshNoDeviceIndicator();
}

void CMainWnd::setupTray()
{
    // m_tray stays null on a desktop without a tray, and hideToTray() then minimises the window
    // instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(QStringLiteral("Kestrune"));
    // A plain click shows or hides the window. The menu is opened by a 10 ms timer rather than
    // here, so the tray's signal has returned before the menu appears.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            trayClicked();
        else if (reason == QSystemTrayIcon::Context)
            startTimer(TIMER_TRAY_MENU, 10);
    });
    m_tray->show();
}

void CMainWnd::setupSleepWatch()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus the window works on and simply hears nothing of suspend and resume.
    if (!bus.isConnected()) return;
    // login1 sends this signal with true just before the machine sleeps and with false after it
    // wakes. The slot is looked up by its text at run time, so renaming onPrepareForSleep() or
    // changing its argument breaks the connection without a compile error.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

void CMainWnd::onPrepareForSleep(bool sleeping)
{
    setPowerState(!sleeping);
}

void CMainWnd::setPowerState(bool awake)
{
    m_power = awake;
    debugOut(awake ? "resume" : "suspend");
    // Only the lighting of the devices follows the sleep state. m_lightingControl keeps the user's
    // choice, so on resume lighting that was switched on returns and lighting that was switched
    // off stays off.
    m_devices->applyLightingControl(awake && m_lightingControl);
}

// ---- Notifications ---------------------------------------------------------------------------------

void CMainWnd::Notify(TNotifyUI& msg)
{
    if (msg.type != UiNotify::kTimer) debugOut("notify " + utf8(msg.type) + " " + utf8(msg.senderName));

    // Timers set by startTimer() belong to the root control, which is how they are told from
    // timers of other controls; those take the normal route below.
    if (msg.type == UiNotify::kTimer && msg.sender == m_pm.GetRoot()) {
        onTimer(static_cast<int>(msg.wParam));
        return;
    }

    const Route route = routeNotify(msg.type, msg.senderName);
    switch (route.owner) {
        case RouteOwner::Shell:
            shellAction(route, msg);
            break;
        case RouteOwner::Ignored:
            break;
        case RouteOwner::MusicWindow:
            if (msg.type == UiNotify::kClick) openMusicWindow();
            break;
        case RouteOwner::Unknown:
            m_devices->handleNotify(msg);
            break;
        default:
            // Panels live with the device pages; what no panel takes is not built yet.
            if (!m_devices->handleNotify(msg) && msg.type != UiNotify::kTimer)
                debugOut(std::string("not built yet: ") + routeOwnerName(route.owner) + " " + utf8(msg.type) + " " +
                         utf8(msg.senderName) + (route.byPrefix ? " " + std::to_string(route.argument) : ""));
            break;
    }

    // The settings panel hears of the notification after its owner has handled it. m_shutDown is
    // tested here and not at the top because the handling above may itself have shut the window
    // down, for example through the close button.
    if (m_setWnd && msg.type != UiNotify::kTimer && !m_shutDown) m_setWnd->Notify(msg);
}

void CMainWnd::shellAction(const Route& route, TNotifyUI& msg)
{
    switch (route.action) {
        case ShellAction::WindowInit:
            windowInit();
            break;
        case ShellAction::WindowSize:
            // Only the first size notification sets the scale. applyScale() resizes the window, so
            // reacting to each notification would work against the user's own resizing.
            if (m_firstResize) {
                m_firstResize = false;
                applyScale();
            }
            break;
        case ShellAction::Close:
            closeButton();
            break;
        case ShellAction::Minimize:
            showMinimized();
            break;
        case ShellAction::Maximize:
            showMaximized();
            break;
        case ShellAction::Restore:
            showNormal();
            break;
        case ShellAction::Skin:
            // Slot 1 holds the skin window and slot 0 the about window; closeChildWindows() closes
            // what is in them.
            if (QWidget* anchor = FindControl(QStringLiteral("skinbtn")))
                m_childWindows[1] = CSkinFrame::ShowBelow(anchor);
            break;
        case ShellAction::SettingsOpen:
            openSettingsPanel();
            break;
        case ShellAction::SettingsClose:
            closeSettingsPanel();
            break;
        case ShellAction::HideWindow:
            hideToTray();
            break;
        case ShellAction::GuideShow:
            // Writes the 0 that makes closeButton() ask again, then disables the button, as there
            // is nothing left for it to bring back.
            askUser(QStringLiteral("message_text_32"), 0);
            writeCloseOption(closeOptionsFile(), "IsShowCloseWnd", 0);
            if (msg.sender) msg.sender->setEnabled(false);
            break;
        // The settings panel's update buttons ask first; OK opens the update window.
        case ShellAction::UpdateQuestion:
            // askUser() gives 1 for OK; another answer leaves things as they are.
            if (askUser(QStringLiteral("setwnd_msg_text"), 1) == 1) openUpdateWindow(false);
            break;
        case ShellAction::ContactUs:
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(kContactUrl)));
            break;
        case ShellAction::LightingControl:
            setLightingControl(!m_lightingControl);
            break;
        // Choosing a device while the settings panel is open shows that device's page.
        case ShellAction::DevicePrevious:
            if (m_settingsOpen) closeSettingsPanel();
            m_devices->selectPrevious();
            break;
        case ShellAction::DeviceNext:
            if (m_settingsOpen) closeSettingsPanel();
            m_devices->selectNext();
            break;
        case ShellAction::CloseAudioBackground:
            m_devices->clearAudioBackground();
            break;
        case ShellAction::RestoreDefaults:
            // The device is checked first, so no question appears when there is nothing to
            // restore.
            if (m_devices->hasCurrentDevice() && askUser(QStringLiteral("message_text_22"), 1) == 1)
                reportDeviceResult(m_devices->restoreDefaults(m_screenWidth, m_screenHeight));
            break;
        case ShellAction::DeviceSelect:
            // A change of selection is also reported by the entry that loses it, with wParam 0;
            // only the newly selected one closes the panel.
            if (m_settingsOpen && msg.type == UiNotify::kSelectChanged && msg.wParam != 0) closeSettingsPanel();
            m_devices->handleNotify(msg);
            break;
        case ShellAction::PageTab:
            // The state of the tab itself counts when there is a sender, and wParam only when
            // there is none. The mode is changed before the device side gets the notification, so
            // its handler finds the new mode.
            if ((msg.sender ? uiIsSelected(msg.sender) : msg.wParam != 0) && m_devices->hasCurrentDevice())
                m_devices->setKeyFunctionMode(route.argument);
            m_devices->handleNotify(msg);
            break;
        case ShellAction::CaptureKey:
            hookMessage(1);
            break;
        case ShellAction::ProfileChosen:
            // The device side hears of the choice at once, but the profile is applied only when
            // the timer runs out, 400 ms later.
            startTimer(TIMER_APPLY_PROFILE, 400);
            m_devices->handleNotify(msg);
            break;
        case ShellAction::None:
            break;
    }
}

// A device write that failed is told in the message box: "message_text_7" when the write itself
// failed, else the text of "message_text_16" with the result code.
void CMainWnd::reportDeviceResult(int result)
{
    // 1 means success and stays silent.
    if (result == 1) return;
    if (result == -1) {
        askUser(QStringLiteral("message_text_7"), 0);
        return;
    }
    // The translation is a text with one "%d", filled in here rather than used as a format.
    QString text = CResourceManager::GetInstance().GetText(QStringLiteral("message_text_16"));
    // With the code 5, "Error %d" becomes "Error 5", and a translation that lacks the marker
    // becomes "Error 5" as well, so the code is shown either way.
    const qsizetype at = text.indexOf(QLatin1String("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(result));
    else
        text += QLatin1Char(' ') + QString::number(result);
    tellUser(text);
}

// ---- Timers ----------------------------------------------------------------------------------------

void CMainWnd::startTimer(int id, int ms)
{
    // Without a root control no timer is set and the action is dropped. The root must be the
    // owner, because Notify() sends only the root's timers to onTimer().
    if (QWidget* root = m_pm.GetRoot()) m_pm.SetTimer(root, id, ms);
}

void CMainWnd::killTimer(int id)
{
    if (QWidget* root = m_pm.GetRoot()) m_pm.KillTimer(root, id);
}

void CMainWnd::onTimer(int id)
{
    // Killed before the action runs, so an action that starts the same timer again, as the
    // keep-alive does, does not have its new timer removed.
    killTimer(id);  // every timer of the window runs once unless restarted
    switch (id) {
        case TIMER_APPLY_SCALE:
            // A window already at its screen's scale keeps what it has painted.
            if (applyScale()) update();
            break;
        case TIMER_KEEPALIVE:
            startTimer(TIMER_KEEPALIVE, 5000);
            break;
        case TIMER_TRAY_MENU:
            openTrayMenu();
            break;
        case TIMER_WRITE_SETTINGS:
            m_devices->writeCurrentSettings(m_screenWidth, m_screenHeight);
            break;
        case TIMER_APPLY_PROFILE:
            m_devices->applyChosenProfile();
            break;
        case TIMER_GAME_LIGHTING:
            m_devices->restoreLighting(m_screenWidth, m_screenHeight);
            break;
        default:
            break;
    }
}

// ---- Window flows ----------------------------------------------------------------------------------

bool CMainWnd::applyScale()
{
    // The old values are kept for the result, which is true when the dpi or the size really
    // changed; onTimer() repaints only then.
    const int dpiBefore = GetDPI();
    const QSize sizeBefore = size();
    const bool shown = isVisible() && !isMinimized();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    int dpi = 96;
    if (s) {
        const double ratio = s->devicePixelRatio();
        // geometry() is in logical pixels, so it is multiplied by the ratio to get device pixels:
        // 2560x1440 at ratio 1 stays 2560x1440 and gives 144 dpi.
        dpi = chooseWindowDpi(s->geometry().size() * ratio, ratio);
    }
    // The design size is set at 96 dpi and the screen's dpi comes after it, so each call starts
    // from the same base, whatever scale or size the window had. Swapping these steps would set
    // the unscaled size on a scaled window.
    SetDPI(96);
    resize(kMainDesignSize);
    SetDPI(dpi);
    CenterWindow();
    // Leaves a maximised state, which would not fit the size just set. A hidden or minimised
    // window is not brought up by a change of scale.
    if (shown) {
        showNormal();
    }
    return GetDPI() != dpiBefore || size() != sizeBefore;
}

void CMainWnd::bringToFront()
{
    m_devices->refreshNoDeviceIndicator();
    m_devices->windowBroughtBack();
    // showNormal() would also undo a maximised window, so it is called only when the window is
    // hidden or minimised.
    if (isMinimized() || !isVisible()) showNormal();
    raise();
    activateWindow();
}

void CMainWnd::trayClicked()
{
    m_devices->refreshNoDeviceIndicator();
    closeChildWindows();
    // A minimised window counts as hidden, so a click brings it back instead of hiding it.
    if (isVisible() && !isMinimized()) {
        hide();
        // Told here because hideEvent() does not pass a hidden window on to the device side.
        m_devices->setWindowShown(false);
    } else {
        show();
        applyScale();
        showNormal();
        raise();
        activateWindow();
        update();
        m_devices->setWindowShown(true);
    }
}

void CMainWnd::openTrayMenu()
{
    // The last menu is kept until the next one is opened: popup() returns at once, so the menu has
    // to live on after this method.
    delete m_trayMenu;
    m_trayMenu = new QMenu(this);
    const struct {
        const char* name;
        const char* key;
    } kItems[] = {{"setwnd_menu", "menu_setting_text"}, {"about_menu", "menu_about_text"}, {"exit", "menu_exit_text"}};
    for (const auto& item : kItems) {
        QAction* action = m_trayMenu->addAction(CResourceManager::GetInstance().GetText(QString::fromLatin1(item.key)));
        const QString name = QString::fromLatin1(item.name);
        // The name is captured by value, since the handler runs after this loop and its items are
        // gone.
        connect(action, &QAction::triggered, this, [this, name] { menuCommand(name); });
    }
    m_trayMenu->popup(QCursor::pos());
}

void CMainWnd::menuCommand(const QString& itemName)
{
    if (itemName == QLatin1String("exit")) {
        // Closed first so that an open close dialog or update window is asked to end before the
        // program leaves its event loop. Here the shutdown itself is left to main(), which calls
        // it after the loop.
        closeChildWindows();
        endProgram();
    } else if (itemName == QLatin1String("about_menu")) {
        // One about window at a time; a second request does nothing.
        if (m_childWindows[0]) return;
        auto* about = new CAboutWnd(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        if (!about->Create(QStringLiteral("About"))) {
            // WA_DeleteOnClose deletes only a window that is closed, and this one was never shown,
            // so it is deleted by hand.
            delete about;
            return;
        }
        m_childWindows[0] = about;
        about->CenterWindow();
        about->show();
    } else if (itemName == QLatin1String("setwnd_menu")) {
        if (!isVisible() || isMinimized()) bringToFront();
        openUpdateWindow(true);
    }
}

void CMainWnd::openUpdateWindow(bool centred)
{
    // Messages still arrive while the update window is open, so this can be called again from
    // inside its modal loop. The open window is then raised instead of a second one being stacked
    // on it.
    if (m_updateWnd) {
        m_updateWnd->raise();
        m_updateWnd->activateWindow();
        return;
    }
    CSetWnd wnd(this);
    wnd.setItems(currentUpdateItems(hidBackend().get()));
    if (!wnd.Create(QStringLiteral("SetWnd"), true)) return;
    wnd.SetDPI(GetDPI());
    // Over the main window (the tray's item may open it while the main window is hidden).
    if (centred || !isVisible()) {
        wnd.CenterWindow();
    } else {
        const QRect frame = geometry();
        // Works from the middle of the main window: one of 800x572 at (100, 100) has its centre at
        // (499, 385), so an update window of 400x300 goes to (299, 235).
        wnd.move(frame.center() - QPoint(wnd.width() / 2, wnd.height() / 2));
    }
    // Points to a local object and may be set only while its loop runs. closeChildWindows() uses
    // it to ask for the close, and it must be cleared before wnd goes out of scope.
    m_updateWnd = &wnd;
    if (runUpdateWindow)
        runUpdateWindow(wnd);
    else
        wnd.ShowModal();
    m_updateWnd = nullptr;
}

void CMainWnd::closeButton()
{
    CloseOptions options = readCloseOptions(closeOptionsFile());
    // The question is asked unless the user switched it off. While the dialog is already open, a
    // further call does not open another but acts on the stored options.
    if (options.isShowCloseWnd == 0 && !m_closeDialog) {
        CCloseDialog dialog(this, closeOptionsFile());
        if (!dialog.Create(QStringLiteral("Kestrune"))) return;
        dialog.SetDPI(GetDPI());
        dialog.CenterWindow();
        m_closeDialog = &dialog;
        const int confirmed = runCloseDialog(dialog);
        m_closeDialog = nullptr;
        // Another result than 1, including the 0 with which closeChildWindows() closes the dialog,
        // cancels the close and leaves the window open.
        if (confirmed != 1) {
            closeChildWindows();
            return;
        }
    }
    // Read again because the dialog was given this file and its answer may have changed it. With
    // isCloseWnd at 1 the program ends; otherwise the window goes to the tray.
    options = readCloseOptions(closeOptionsFile());
    closeChildWindows();
    if (options.isCloseWnd == 1) {
        shutdown();
        endProgram();
        return;
    }
    hideToTray();
    if (QWidget* guide = FindControl(QStringLiteral("setwnd_guide_show_btn")))
        guide->setEnabled(options.isShowCloseWnd == 1);
}

void CMainWnd::hideToTray()
{
    // Without a tray to bring it back from, the window is minimised instead of hidden.
    if (m_tray && m_tray->isVisible())
        hide();
    else
        showMinimized();
    m_devices->setWindowShown(false);
}

void CMainWnd::hookMessage(int64_t wParam)
{
    // No capture starts or stops through here while the machine sleeps or after shutdown;
    // stopInputHook() is the way to end one regardless of that.
    if (!m_hook || !m_power || m_shutDown) return;
    if (wParam == 1) {
        if (m_hook->install(0, HOOK_SINGLE_KEY, true, true) != 1)
            debugOut("input hook: the key capture could not be set up");
    } else if (wParam == 0) {
        m_hook->uninstall();
    }
}

void CMainWnd::stopInputHook()
{
    // Does not look at m_power or m_shutDown, as shutdown() sets its flag before it calls this and
    // the capture must still end.
    if (m_hook && m_hook->isInstalled()) m_hook->uninstall();
}

void CMainWnd::hookInput(int mode, const CapturedInput& input)
{
    if (!m_power || m_shutDown) return;
    const bool key = input.kind == CapturedKind::KeyDown || input.kind == CapturedKind::KeyUp;
    switch (mode) {
        case HOOK_SINGLE_KEY:
            // Both the press and the release of a key are passed on, but of a mouse button only
            // the press; other input is dropped in this mode.
            if (key)
                m_devices->captureKey(input);
            else if (input.kind == CapturedKind::ButtonDown)
                m_devices->captureClick(input);
            break;
        case HOOK_MACRO:
        case HOOK_MACRO_BEFORE:
        case HOOK_MACRO_AFTER:
        case HOOK_MACRO_REPLACE:
            if (!key && mode == HOOK_MACRO) debugOut("WM_HOOK_KEY_MSMACRO");
            // Keys are recorded in all four macro modes, mouse input only in those that
            // hookMouseMessage() admits.
            if (key || hookMouseMessage(mode)) m_devices->recordInput(mode, input);
            break;
        default:
            // Key hits and the mouse-side modes are admitted but not acted on.
            break;
    }
}

void CMainWnd::closeChildWindows()
{
    // The two modal windows get the result 0, which closeButton() takes as cancelled. They close
    // themselves out of their own loops, and the pointers are cleared by the methods that opened
    // them.
    if (m_closeDialog) m_closeDialog->Close(0);
    if (m_updateWnd) m_updateWnd->requestClose(0);
    for (auto& child : m_childWindows)
        if (child) child->close();
    if (m_trayMenu) m_trayMenu->close();
}

void CMainWnd::refreshLightStatusText()
{
    if (QWidget* status = FindControl(QStringLiteral("control_light_status")))
        uiSetTextKey(status, m_lightingControl ? QStringLiteral("light_control_on_text")
                                               : QStringLiteral("light_control_off_text"));
}

void CMainWnd::announceLightingControl()
{
    IpcMessage message;
    message.name = IpcName::kAnnounce;
    message.wParam = 1;
    message.lParam = m_lightingControl ? 1 : 0;
    // Goes to every connected client, including one that has just asked for the change.
    if (m_server) m_server->announce(message);
}

void CMainWnd::setLightingControl(bool on)
{
    // Stored first, because the announcement and the status text below both read it.
    m_lightingControl = on;
    announceLightingControl();
    debugOut(on ? "控制灯光" : "不控制灯光");
    refreshLightStatusText();
    // A change made while the machine sleeps is only remembered; setPowerState() applies it on
    // resume.
    m_devices->applyLightingControl(on && m_power);
}

void CMainWnd::openSettingsPanel()
{
    // While this is set, relayed messages reach the settings panel, and choosing a device closes
    // the panel first.
    m_settingsOpen = true;
    auto show = [this](const char* name, bool visible) {
        if (QWidget* w = FindControl(QString::fromLatin1(name))) w->setVisible(visible);
    };
    show("device_setwndui", true);
    show("device_page", false);
    show("No_device_Link", false);
    if (QWidget* root = m_pm.GetRoot())
        uiSetImage(root, QStringLiteral("bkimage"), QStringLiteral("file='main/setwnd_background1.png'"));
    show("Vex_Layer", false);
    show("LOGO", false);
    show("versions", false);
    show("setbtn", false);
    show("homebtn", true);
}

void CMainWnd::closeSettingsPanel()
{
    m_settingsOpen = false;
    auto show = [this](const char* name, bool visible) {
        if (QWidget* w = FindControl(QString::fromLatin1(name))) w->setVisible(visible);
    };
    show("device_setwndui", false);
    show("device_page", true);
    if (QWidget* root = m_pm.GetRoot())
        uiSetImage(root, QStringLiteral("bkimage"), QStringLiteral("file='main/background.png'"));
    show("LOGO", true);
    show("versions", true);
    // This layer belongs to key function mode 2 of a connected device, so it is not simply shown
    // again like the others.
    show("Vex_Layer", m_devices->hasCurrentDevice() && m_devices->keyFunctionMode() == 2);
    show("setbtn", true);
    show("homebtn", false);
    // "No_device_Link" was hidden on opening; whether it comes back is left to the device side, as
    // a device may have come or gone since.
    m_devices->refreshNoDeviceIndicator();
}

void CMainWnd::languageChanged(int index)
{
    // A negative index falls back to the first language.
    if (index < 0) index = 0;
    // Must come before the steps below, which fetch their texts again and would otherwise get
    // those of the previous language.
    m_language.ApplyLanguage(index);
    m_languageIndex = index;
    if (m_setWnd) m_setWnd->setLanguages(m_language.languages(), index);
    const QWidget* fn = FindControl(QStringLiteral("key_set_FN_tier"));
    m_devices->reloadTexts(fn && uiIsSelected(fn));
    if (QWidget* noDevice = FindControl(QStringLiteral("No_device_Link")))
        uiSetImage(noDevice, QStringLiteral("bkimage"),
                   index != 0 ? QStringLiteral("file='main/NoDeviceLinkBackEn.png'")
                              : QStringLiteral("file='main/NoDeviceLinkBack.png'"));
    OnLanguageChanged();
}

void CMainWnd::OnSkinChanged(bool isColour, quint32 colour, const QString& image)
{
    QWidget* root = m_pm.GetRoot();
    if (!root) return;
    // A skin is either a colour or a picture, so the other one is cleared each time; a picture
    // left in place would lie over the new colour.
    if (isColour) {
        uiSetImage(root, QStringLiteral("bkimage"), QString());
        uiSetBkColor(root, colour);
    } else {
        uiSetBkColor(root, 0);
        uiSetImage(root, QStringLiteral("bkimage"), image);
    }
}

// ---- Messages of other programs ----------------------------------------------------------------------

void CMainWnd::handleIpcMessage(const IpcMessage& message, QLocalSocket* client)
{
    debugOut("message " + message.name + " " + std::to_string(message.wParam) + " " + std::to_string(message.lParam));
    if (m_shutDown) return;
    const std::string& name = message.name;
    if (name == IpcName::kActivate) {
        bringToFront();
    } else if (name == IpcName::kLightingControl) {
        // Values other than 0 and 1 are ignored rather than read as "on".
        if (message.wParam == 1 && (message.lParam == 0 || message.lParam == 1))
            setLightingControl(message.lParam == 1);
    } else if (name == IpcName::kDeviceList) {
        IpcMessage reply;
        reply.name = IpcName::kCopyData;
        reply.wParam = kCopyDataDeviceList;
        reply.data = buildDeviceListBlock();
        // Answers only the client that asked, unlike announce().
        if (m_server) m_server->reply(client, reply);
    } else if (name == IpcName::kGameStart || name == IpcName::kGameEnd || name == IpcName::kGameKill ||
               name == IpcName::kGameDeath) {
        gameEvent(message.wParam, message.lParam);
    } else if (name == IpcName::kCopyData) {
        copiedData(message.wParam, message.data);
    } else if (name == IpcName::kOpenSettingsWindow) {
        bringToFront();
        // Returns only after the update window has closed when that window runs its own modal
        // loop, and other messages may be handled in between.
        openUpdateWindow(false);
    } else if (!name.empty() && name.size() <= 5 && name.find_first_not_of("0123456789") == std::string::npos) {
        // The name has one to five digits, so the number is at most 99999 and std::stoi can
        // neither fail nor overflow: "3093" opens the update window, while "-1" and "12a" do not
        // get here.
        appMessage(std::stoi(name), message.wParam, message.lParam);
    } else if (name == IpcName::kRelay) {
        // Passed on unchanged to the settings panel while it is open; otherwise nobody takes it.
        if (m_settingsOpen && m_setWnd) m_setWnd->relayMessage(message.wParam, message.lParam);
    }
}

// The result tells whether the number is known; the two parameters are accepted but play no part.
bool CMainWnd::appMessage(int message, int64_t /*wParam*/, int64_t /*lParam*/)
{
    if (m_shutDown) return false;
    switch (message) {
        case 3072:
            if (QWidget* progress = FindControl(QStringLiteral("setting_progress"))) progress->setVisible(true);
            return true;
        case 3093:
            bringToFront();
            openUpdateWindow(true);
            return true;
        case 3094:
            if (QWidget* set = FindControl(QStringLiteral("setbtn")))
                uiSetImage(set, QStringLiteral("foreimage"), QString());
            return true;
        case 3096:
            // Written from the timer, so the message handler returns before the device is written
            // to.
            startTimer(TIMER_WRITE_SETTINGS, 10);
            return true;
        default:
            return false;
    }
}

void CMainWnd::gameEvent(int64_t wParam, int64_t lParam)
{
    // The range is checked before the value is narrowed to int. With lParam 300 no game lighting
    // is shown, but the timer below still restores the normal lighting after 5 s.
    if (m_devices->hasCurrentDevice() && wParam >= 0 && wParam <= 2 && lParam >= 0 && lParam <= 255)
        m_devices->showGameLighting(static_cast<int>(lParam));
    startTimer(TIMER_GAME_LIGHTING, 5000);
}

void CMainWnd::copiedData(int64_t kind, const std::vector<uint8_t>& data)
{
    // Audio data is of use only to a keyboard, so without one it is not even collected.
    if (data.empty() || !m_devices->hasFirstKeyboard()) return;
    if (kind == kCopyDataAudioFrame) {
        // addFrame() does not give a block for every frame; the spectrum is sent on only when
        // there is one.
        if (auto block = m_audio.addFrame(data.data(), data.size()))
            m_devices->setAudioSpectrum(block->data(), CAudioFrameReducer::kSamples);
    } else if (kind == kCopyDataAudioLevels) {
        uint8_t levels[6] = {};
        // Shorter data is filled up with zeros and longer data cut off: the bytes 10, 20 give the
        // levels 10, 20, 0, 0, 0, 0.
        std::copy_n(data.begin(), std::min<size_t>(6, data.size()), levels);
        m_devices->setAudioLevels(levels, 6);
    }
}

// ---- Window events and shutdown ---------------------------------------------------------------------

void CMainWnd::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) m_devices->setWindowActive(isActiveWindow());
    WindowImplBase::changeEvent(event);
}

void CMainWnd::paintEvent(QPaintEvent* event)
{
    WindowImplBase::paintEvent(event);
    if (!m_exposed) {
        // Set before the timer is queued, so further paints do not queue it again. The zero delay
        // lets this paint finish before the device pages, which take longer, are built.
        m_exposed = true;
        QTimer::singleShot(0, this, [this] {
            if (onFirstExpose) onFirstExpose();
            initialiseDevices();
        });
    }
}

void CMainWnd::showEvent(QShowEvent* event)
{
    WindowImplBase::showEvent(event);
    // Covers each way of showing the window, so callers need not tell the device side themselves.
    m_devices->setWindowShown(true);
}

void CMainWnd::hideEvent(QHideEvent* event)
{
    WindowImplBase::hideEvent(event);
}

void CMainWnd::closeEvent(QCloseEvent* event)
{
    // The window manager's close ends the program, like "exit" in the tray menu.
    event->accept();
    // The windows on top are closed before the main window and its devices go. main() calls
    // shutdown() once more after the event loop, which then does nothing.
    closeChildWindows();
    shutdown();
    endProgram();
}

void CMainWnd::shutdown()
{
    if (m_shutDown) return;
    // Set before anything is stopped, so a call that comes back in during the steps below returns
    // at once and late messages or input no longer reach the devices.
    m_shutDown = true;
    debugOut("退出测试");
    // A start from now on waits for this copy to end instead of handing over to it.
    if (m_server) m_server->stopListening();
    hide();
    // The capture ends before the device side does, because hookInput() hands its input to
    // m_devices.
    stopInputHook();
    m_devices->shutdown();
    if (m_tray) m_tray->hide();
}
