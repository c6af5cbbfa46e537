/*
 * Exercises the main window through clicks, notifications and IPC messages, with the device side
 * replaced by a recorder. The fixture builds a real window over temporary XDG folders and gives it
 * callbacks in place of its questions, its notices and the end of the program; the tests then read
 * back the recorder, the controls and the stored files. Some tests also start the built kestrune
 * and kestrunectl programs, which inherit the same runtime folder and so meet the test on one
 * socket and lock. An instance server made by a test answers from the test's own event loop, so
 * waits must keep that loop turning. Two tests without the fixture check the audio reduction and
 * the choice of DPI.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>

#include "platform/filelock.h"
#include "platform/ipcframe.h"
#include "profiles/jsonfile.h"
#include "shell/audioframes.h"
#include "shell/instanceserver.h"
#include "shell/mainwnd.h"
#include "ui/dialogs.h"
#include "ui/setwnd.h"
#include "ui/uicontrols.h"

namespace {
// Records what the window asks of the device side.
struct FakeDevices : IMainWndDevices {
    // What the window is told when it asks; tests change these to stand for a missing device or
    // keyboard.
    bool current = true;
    bool keyboard = true;
    int mode = 0;
    // Call counters, except gameMode and section, which keep the last value passed in. gameMode
    // starts at -1 so that a test can tell "never called" from mode 0.
    int initialised = 0, shutDown = 0, previous = 0, next = 0, restored = 0, gameMode = -1, section = 0;
    // -1 until the window first says anything, then 0 for off or 1 for on.
    int lighting = -1;
    QStringList notified;
    std::vector<uint8_t> spectrum, levels;

    void initialise() override { ++initialised; }
    void shutdown() override { ++shutDown; }
    bool handleNotify(TNotifyUI& msg) override
    {
        // Stored as type and sender joined by a colon, so a click on key_12 is found as
        // "click:key_12".
        notified << msg.type + ":" + msg.senderName;
        return true;
    }
    bool hasCurrentDevice() const override { return current; }
    void selectPrevious() override { ++previous; }
    void selectNext() override { ++next; }
    int keyFunctionMode() const override { return mode; }
    // Goes to section, not to mode: keyFunctionMode() keeps answering what the test chose,
    // whatever the window sets.
    void setKeyFunctionMode(int s) override { section = s; }
    void applyLightingControl(bool on) override { lighting = on ? 1 : 0; }
    void showGameLighting(int m) override { gameMode = m; }
    void restoreLighting(int, int) override { ++restored; }
    int restoreDefaults(int, int) override
    {
        // The test picks the result beforehand, so a failed write can be played without any file;
        // the count shows whether the window got as far as asking.
        ++defaultsRestored;
        return defaultsResult;
    }
    int defaultsRestored = 0, defaultsResult = 1;
    bool hasFirstKeyboard() const override { return keyboard; }
    // Copies the bytes, so the record stays valid after the caller's buffer has gone.
    void setAudioSpectrum(const uint8_t* p, size_t n) override { spectrum.assign(p, p + n); }
    void setAudioLevels(const uint8_t* p, size_t n) override { levels.assign(p, p + n); }
};

// Turns the event loop until done() holds or ms have passed. done() is asked once more after the
// loop, so a condition met in the last slice still counts; it must therefore bear being called
// repeatedly. With a condition that is always false this serves as a pause during which sockets,
// timers and child processes are still handled.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Gives each test its own folders, a shown window with its devices started, and records of what
// the window asked, told or ended.
class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set in the process environment before the window exists, so that the window and any
        // program started by a test use the temporary folders and not the user's own.
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, QDir(dir.path()).filePath(QString::fromLatin1(var)).toUtf8());
        runtime = QDir(dir.path()).filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // The XDG rules want the runtime folder open to its owner alone, and Qt checks this when
        // it looks the folder up.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        userData = std::filesystem::path(dir.path().toStdString()) / "user";
        auto d = std::make_unique<FakeDevices>();
        // Taken before the move: the window owns the recorder from here on, and dev is valid only
        // while wnd lives.
        dev = d.get();
        wnd = std::make_unique<CMainWnd>(std::move(d));
        wnd->setUserFolders(userData, std::filesystem::path(KESTRUNE_SOURCE_DIR) / "data" / "DefaultData");
        // Only counts, so that closing the window does not end the test run.
        wnd->endProgram = [this] { ++ended; };
        // Reads answer at the time of the question, so a test can change it between two clicks.
        wnd->askUser = [this](const QString& key, int) {
            asked << key;
            return answer;
        };
        wnd->tellUser = [this](const QString& text) { told << text; };
        ASSERT_TRUE(wnd->Create(QStringLiteral("Kestrune")));
        wnd->show();
        // The tests start from a window whose devices are up, so counters such as initialised are
        // settled before the first check.
        ASSERT_TRUE(waitFor([this] { return wnd->devicesStarted(); }));
    }
    // The callbacks use asked and told, which are declared after wnd and would be destroyed before
    // it. Dropping the window here ends it while they still exist.
    void TearDown() override { wnd.reset(); }

    // Calls Notify directly instead of queuing an event, so the tests check the outcome right
    // after it without turning the event loop.
    void send(const char* type, const char* name, qintptr wParam = 0)
    {
        QWidget* sender = wnd->FindControl(QString::fromLatin1(name));
        TNotifyUI msg{QString::fromLatin1(type), QString::fromLatin1(name), sender, wParam, 0};
        wnd->Notify(msg);
    }
    // Qt's isVisible() is also false when a parent is hidden, so this tells whether the control
    // can really be seen, not just its own flag.
    bool visible(const char* name) { return wnd->FindControl(QString::fromLatin1(name))->isVisible(); }
    // Stores both close options: closeWnd is 1 to exit and 0 for the tray; showCloseWnd is 1 to
    // act without asking and 0 to ask.
    void writeOptions(int closeWnd, int showCloseWnd)
    {
        writeCloseOption(wnd->closeOptionsFile(), "IsCloseWnd", closeWnd);
        writeCloseOption(wnd->closeOptionsFile(), "IsShowCloseWnd", showCloseWnd);
    }

    // Declared first and so destroyed last: the folder is removed after everything that uses it.
    QTemporaryDir dir;
    QString runtime;
    std::filesystem::path userData;
    FakeDevices* dev = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    int ended = 0;
    // What askUser returns: 1 agrees, 0 declines.
    int answer = 1;
    QStringList asked, told;
};
}  // namespace

TEST_F(MainWndTest, BuildsFromTheSkinAndCopiesTheUserSettings)
{
    for (const char* name : {"root", "closebtn", "minbtn", "setbtn", "homebtn", "control_light_status",
                             "device_select_layout", "device_switch", "SetWndUIItem", "No_device_Link"})
        EXPECT_NE(wnd->FindControl(QString::fromLatin1(name)), nullptr) << name;
    // Exactly once, although the window has been created, shown and pumped by now.
    EXPECT_EQ(dev->initialised, 1);
    // Neither file was in the fresh user folder; creating the window brought them from
    // DefaultData.
    EXPECT_TRUE(std::filesystem::exists(userData / "OtherSetFile.json"));
    EXPECT_TRUE(std::filesystem::exists(userData / "AudioFile.json"));
    EXPECT_FALSE(wnd->otherSettings().isNull());
}

// The fixture's window has already put a default copy in the user folder. This overwrites it with
// a recognisable value and creates a second window over the same folders, which must read the 7
// and leave the file as it is.
TEST_F(MainWndTest, UserCopyIsKeptWhenPresent)
{
    Json::Value mine;
    mine["OtherSet"]["Mine"] = 7;
    ASSERT_TRUE(writeJsonFile(userData / "OtherSetFile.json", mine));
    CMainWnd second;
    second.setUserFolders(userData, std::filesystem::path(KESTRUNE_SOURCE_DIR) / "data" / "DefaultData");
    ASSERT_TRUE(second.Create(QStringLiteral("Kestrune")));
    EXPECT_EQ(second.otherSettings()["Mine"].asInt(), 7);
    EXPECT_EQ(readJsonFile(userData / "OtherSetFile.json")["OtherSet"]["Mine"].asInt(), 7);
}

TEST_F(MainWndTest, CloseButtonFollowsTheStoredChoiceOrAsks)
{
    // In the two confirmed rows the stored closeWnd is the opposite of the pick in the dialog, so
    // a window that acted on the value read before the dialog would fail. In the cancelled row
    // both say exit, yet nothing may end.
    const struct {
        const char* what;
        int closeWnd, showCloseWnd;  // stored before the click
        int dialogChoice;            // -1: not asked; else what the user picks in the dialog
        int dialogResult;            // 1 confirmed, 0 cancelled
        bool ends, staysShown;
    } cases[] = {
        {"stored exit, no question", 1, 1, -1, 0, true, false}, {"stored tray, no question", 0, 1, -1, 0, false, false},
        {"asked, exit confirmed", 0, 0, 1, 1, true, false},     {"asked, tray confirmed", 1, 0, 0, 1, false, false},
        {"asked, cancelled", 1, 0, 1, 0, false, true},
    };
    for (const auto& c : cases) {
        writeOptions(c.closeWnd, c.showCloseWnd);
        ended = 0;
        // The case before may have left the window hidden or minimised.
        wnd->showNormal();
        // A count of dialogs for this case; it hides the fixture's list of the same name.
        int asked = 0;
        wnd->runCloseDialog = [&](CCloseDialog& dialog) {
            ++asked;
            // Stands in for the user's pick by writing it to the options file, where the window
            // must look again once the dialog returns.
            writeCloseOption(wnd->closeOptionsFile(), "IsCloseWnd", c.dialogChoice);
            (void)dialog;
            return c.dialogResult;
        };
        send("click", "closebtn");
        EXPECT_EQ(asked, c.dialogChoice >= 0 ? 1 : 0) << c.what;
        EXPECT_EQ(ended, c.ends ? 1 : 0) << c.what;
        if (!c.ends) {
            // Going to the tray may mean hidden or minimised; either one counts as no longer
            // shown.
            EXPECT_EQ(wnd->isVisible() && !wnd->isMinimized(), c.staysShown) << c.what;
        }
        if (!c.ends && c.dialogChoice < 0) {
            // When the close went by the stored choice without asking, the button that brings the
            // question back must be available.
            EXPECT_TRUE(wnd->FindControl(QStringLiteral("setwnd_guide_show_btn"))->isEnabled()) << c.what;
        }
    }
}

TEST_F(MainWndTest, GuideButtonAsksAgainNextTime)
{
    writeOptions(0, 1);
    // Enabled by hand first, so that finding it disabled at the end can only come from the click.
    wnd->FindControl(QStringLiteral("setwnd_guide_show_btn"))->setEnabled(true);
    send("click", "setwnd_guide_show_btn");
    // The click sets the stored 1 back to 0, so the next close asks again.
    EXPECT_EQ(readCloseOptions(wnd->closeOptionsFile()).isShowCloseWnd, 0);
    EXPECT_FALSE(wnd->FindControl(QStringLiteral("setwnd_guide_show_btn"))->isEnabled());
}

TEST_F(MainWndTest, LightingControlTogglesFromButtonAndOtherPrograms)
{
    // Lighting control is on in a fresh window, so the first click turns it off.
    send("click", "control_light_status");
    EXPECT_FALSE(wnd->lightingControl());
    EXPECT_EQ(dev->lighting, 0);
    EXPECT_EQ(uiTextKey(wnd->FindControl(QStringLiteral("control_light_status"))),
              QStringLiteral("light_control_off_text"));

    // The fields are name, wParam, lParam and data; here lParam carries the flag, 1 for on.
    IpcMessage m{IpcName::kLightingControl, 1, 1, {}};
    wnd->handleIpcMessage(m, nullptr);
    EXPECT_TRUE(wnd->lightingControl());
    EXPECT_EQ(dev->lighting, 1);
    m.lParam = 5;  // not a flag: ignored
    wnd->handleIpcMessage(m, nullptr);
    EXPECT_TRUE(wnd->lightingControl());

    // Suspend hands the lighting back without forgetting the choice; resume takes it again.
    wnd->setPowerState(false);
    // The device side is told "off" while lightingControl() stays true; that remembered choice is
    // what the resume below applies again.
    EXPECT_EQ(dev->lighting, 0);
    EXPECT_TRUE(wnd->lightingControl());
    wnd->setPowerState(true);
    EXPECT_EQ(dev->lighting, 1);
}

TEST_F(MainWndTest, SettingsPanelOpensAndCloses)
{
    // With this mode, Vex_Layer is the page expected back once the panel closes.
    dev->mode = 2;
    send("click", "setbtn");
    EXPECT_TRUE(visible("device_setwndui"));
    EXPECT_FALSE(visible("LOGO"));
    EXPECT_FALSE(visible("Vex_Layer"));
    EXPECT_TRUE(visible("homebtn"));
    EXPECT_EQ(uiImage(wnd->FindControl(QStringLiteral("root")), QStringLiteral("bkimage")),
              QStringLiteral("file='main/setwnd_background1.png'"));
    send("click", "homebtn");
    EXPECT_FALSE(visible("device_setwndui"));
    EXPECT_TRUE(visible("LOGO"));
    EXPECT_TRUE(visible("Vex_Layer"));  // the keys page of the current device
    EXPECT_TRUE(visible("setbtn"));
    // Choosing a device while the panel is open brings the device pages back.
    send("click", "setbtn");
    ASSERT_TRUE(wnd->settingsPanelOpen());
    // The panel must close by itself here, without a click on homebtn.
    send("click", "device_select_next");
    EXPECT_FALSE(wnd->settingsPanelOpen());
    EXPECT_FALSE(visible("device_setwndui"));
    EXPECT_TRUE(visible("setbtn"));
}

TEST_F(MainWndTest, LanguageSwitchRetextsAndSwapsTheNoDeviceImage)
{
    // Both languages are set explicitly, so the test does not depend on the one the window started
    // with.
    wnd->languageChanged(0);
    EXPECT_EQ(uiImage(wnd->FindControl(QStringLiteral("No_device_Link")), QStringLiteral("bkimage")),
              QStringLiteral("file='main/NoDeviceLinkBack.png'"));
    const QString chinese = uiText(wnd->FindControl(QStringLiteral("default_btn")));
    wnd->languageChanged(1);
    EXPECT_EQ(uiImage(wnd->FindControl(QStringLiteral("No_device_Link")), QStringLiteral("bkimage")),
              QStringLiteral("file='main/NoDeviceLinkBackEn.png'"));
    // Only a difference is asked for, so the translations can be reworded without touching this
    // test.
    EXPECT_NE(uiText(wnd->FindControl(QStringLiteral("default_btn"))), chinese);
}

TEST_F(MainWndTest, NotificationsReachTheirHandlers)
{
    send("click", "device_select_prev");
    send("click", "device_select_next");
    EXPECT_EQ(dev->previous, 1);
    EXPECT_EQ(dev->next, 1);
    send("click", "key_12");
    EXPECT_TRUE(dev->notified.contains(QStringLiteral("click:key_12")));
    send("selectchanged", "cursor_Op_tab", 1);
    // The tab index is not passed on as it is: index 1 arrives at the device side as section 5.
    EXPECT_EQ(dev->section, 5);

    // Declining keeps this to the first question; what follows an agreement has its own test
    // below.
    answer = 0;
    send("click", "default_btn");
    EXPECT_EQ(asked, QStringList{QStringLiteral("message_text_22")});
}

TEST_F(MainWndTest, GameEventsShowAModeThenRestoreTheLighting)
{
    // wParam 1 is within the accepted 0..2, and lParam 3 is the mode that reaches the device side.
    wnd->handleIpcMessage({IpcName::kGameKill, 1, 3, {}}, nullptr);
    EXPECT_EQ(dev->gameMode, 3);
    QWidget* root = wnd->FindControl(QStringLiteral("root"));
    EXPECT_TRUE(wnd->PaintManager().HasTimer(root, TIMER_GAME_LIGHTING));
    // Delivers the timer's notification by hand instead of waiting for it to run out. The handler
    // must restore the lighting and also stop the timer, or the restore would repeat.
    wnd->PaintManager().SendNotify(root, UiNotify::kTimer, TIMER_GAME_LIGHTING);
    EXPECT_EQ(dev->restored, 1);
    EXPECT_FALSE(wnd->PaintManager().HasTimer(root, TIMER_GAME_LIGHTING));

    // Back to the "never called" value. The message after this carries the same mode 3 as before,
    // so wParam 7 alone has to get it ignored.
    dev->gameMode = -1;
    wnd->handleIpcMessage({IpcName::kGameStart, 7, 3, {}}, nullptr);  // wParam outside 0..2
    EXPECT_EQ(dev->gameMode, -1);
}

TEST_F(MainWndTest, AudioDataGoesToTheFirstKeyboard)
{
    wnd->handleIpcMessage({IpcName::kCopyData, kCopyDataAudioLevels, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, nullptr);
    // The levels always go out as six bytes: the eight sent here are cut after the sixth, and the
    // single byte below is filled up with zeros.
    EXPECT_EQ(dev->levels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    wnd->handleIpcMessage({IpcName::kCopyData, kCopyDataAudioLevels, 0, {9}}, nullptr);  // short block
    EXPECT_EQ(dev->levels, (std::vector<uint8_t>{9, 0, 0, 0, 0, 0}));

    std::vector<uint8_t> frame(2000);
    for (int f = 0; f < 3; ++f) {
        // Checked before each send: still empty after the first and the second frame, so the block
        // can come only from the third.
        EXPECT_TRUE(dev->spectrum.empty()) << "only every third frame";
        wnd->handleIpcMessage({IpcName::kCopyData, kCopyDataAudioFrame, 0, frame}, nullptr);
    }
    EXPECT_EQ(dev->spectrum.size(), CAudioFrameReducer::kSamples);

    dev->keyboard = false;
    // Cleared so that the earlier levels cannot pass for new ones; without a first keyboard the
    // message has to be dropped.
    dev->levels.clear();
    wnd->handleIpcMessage({IpcName::kCopyData, kCopyDataAudioLevels, 0, {1, 2, 3, 4, 5, 6}}, nullptr);
    EXPECT_TRUE(dev->levels.empty());
}

// Feeds two frames of zeros and then a ramp of 500 32-bit values 0, 4, 8 and so on. The change
// between frames is then the ramp itself, and the results can be worked out by hand.
TEST(AudioFrames, MeansAndDeviationsOfTheChange)
{
    CAudioFrameReducer reducer;
    std::vector<uint8_t> zero(2000), ramp(2000);
    for (uint32_t i = 0; i < 500; ++i) {
        const uint32_t v = 4 * i;
        std::memcpy(ramp.data() + 4 * i, &v, 4);
    }
    // The first two frames yield no block; the third does.
    EXPECT_FALSE(reducer.addFrame(zero.data(), zero.size()));
    EXPECT_FALSE(reducer.addFrame(zero.data(), zero.size()));
    const auto block = reducer.addFrame(ramp.data(), ramp.size() + 0);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 2000u);
    for (uint32_t j = 0; j < 25; ++j) {
        uint32_t mean;
        std::memcpy(&mean, block->data() + 4 * j, 4);
        // For j = 1 the differences are 20, 24, 28 and 32, which add up to 104 and give a mean of
        // 26.
        EXPECT_EQ(mean, 20 * j + 6) << j;            // differences 20j, 20j+4, 20j+8, 20j+12
        // The four values lie 6, 2, 2 and 6 away from their mean. The squares add up to 80, and
        // dividing by 3, one less than the count, gives about 26.7, whose root 5.16 is cut to 5.
        EXPECT_EQ(reducer.deviations()[j], 5) << j;  // sqrt(80 / 3), truncated
    }
    // The 25 means take 4 bytes each, so they fill the first 100 bytes; the rest of the block must
    // be zero.
    for (size_t i = 100; i < block->size(); ++i) ASSERT_EQ((*block)[i], 0) << i;
    // The next frame is compared with the ramp: a block larger than a frame is cut.
    std::vector<uint8_t> big(5000);
    reducer.addFrame(big.data(), big.size());
    // Going from the ramp back to zeros turns the sign of the differences, yet the mean expected
    // for group 1 is again 20 * 1 + 6 = 26.
    EXPECT_EQ(reducer.means()[1], 26);
}

TEST_F(MainWndTest, MessagesFromASecondProcess)
{
    // Without a path the server takes its place in the runtime folder set by the fixture, where
    // kestrunectl looks as well.
    CInstanceServer server;
    ASSERT_EQ(server.claim(), CInstanceServer::Claim::Owner);
    wnd->setInstanceServer(&server);
    const QString ctl = QStringLiteral(KESTRUNE_BINARY_DIR "/kestrunectl");

    QProcess off;
    off.start(ctl, {QStringLiteral("send"), QStringLiteral("lighting-control"), QStringLiteral("0")});
    // Waits with the event loop turning instead of blocking on the process: the server that must
    // answer kestrunectl runs in this same thread.
    EXPECT_TRUE(waitFor([&] { return dev->lighting == 0; }));
    EXPECT_TRUE(waitFor([&] { return off.state() == QProcess::NotRunning; }));
    EXPECT_EQ(off.exitCode(), 0);

    QProcess list;
    list.start(ctl, {QStringLiteral("send"), QStringLiteral("device-list")});
    EXPECT_TRUE(waitFor([&] { return list.state() == QProcess::NotRunning; }));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    EXPECT_TRUE(list.readAllStandardOutput().startsWith("version 2.3.0.2\n"));

    // A peer that sends rubbish is dropped; the next one is served.
    QLocalSocket rubbish;
    rubbish.connectToServer(server.socketPath());
    ASSERT_TRUE(rubbish.waitForConnected(2000));
    // Thirteen bytes: four of 0xff, the eight characters of " garbage" and the closing zero of the
    // literal.
    rubbish.write(QByteArray("\xff\xff\xff\xff garbage", 13));
    rubbish.flush();
    EXPECT_TRUE(waitFor([&] { return rubbish.state() == QLocalSocket::UnconnectedState; }));

    QProcess game;
    game.start(ctl, {QStringLiteral("send"), QStringLiteral("game"), QStringLiteral("death"), QStringLiteral("0"),
                     QStringLiteral("4")});
    // The last argument, 4, is the mode to show. A message served now also proves that the rubbish
    // peer did not harm the server.
    EXPECT_TRUE(waitFor([&] { return dev->gameMode == 4; }));
    // Lets the program finish by itself; destroying a QProcess that still runs kills it.
    waitFor([&] { return game.state() == QProcess::NotRunning; });
}

TEST_F(MainWndTest, SecondStartActivatesTheFirstAndExitsZero)
{
    // The test itself plays the running copy. The server is not handed to the window, so the
    // message is only recorded and nothing acts on it.
    CInstanceServer server;
    ASSERT_EQ(server.claim(), CInstanceServer::Claim::Owner);
    IpcMessage got;
    QObject::connect(&server, &CInstanceServer::messageReceived, [&](const IpcMessage& m, QLocalSocket*) { got = m; });

    QProcess second;
    second.start(QStringLiteral(KESTRUNE_BINARY_DIR "/kestrune"), {});
    // The end of the process and the arrival of its message are seen in no fixed order, so both
    // are waited for.
    EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning && !got.name.empty(); }, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(got.name, IpcName::kActivate);
    EXPECT_EQ(got.lParam, 1);
    // Said, not silent: a start from a terminal shows why no second window came.
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));

    // A claim while this copy runs is refused; once it is gone, its left-over socket file is taken over.
    const QString path = QDir(runtime).filePath(QStringLiteral("Kestrune"));
    CInstanceServer again(path);
    // The explicit path is the one the server above took by default, so this claim meets the lock
    // that server holds.
    EXPECT_EQ(again.claim(), CInstanceServer::Claim::AnotherRunning);
    {
        // A plain file under the socket's name with nobody holding a lock for it, as a copy that
        // ended abruptly might leave behind. The lock decides ownership, so the file's mere
        // presence must not block the claim.
        QFile leftOver(QDir(runtime).filePath(QStringLiteral("Stale")));
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    CInstanceServer afterCrash(QDir(runtime).filePath(QStringLiteral("Stale")));
    EXPECT_EQ(afterCrash.claim(), CInstanceServer::Claim::Owner);
}

// A copy that is ending holds the lock but no longer listens. A start meanwhile waits for it to go
// and runs itself; it neither hands over to it nor ends silently. One that holds the lock and
// never answers nor ends is reported, with a failing status.
TEST_F(MainWndTest, SecondStartWaitsForAnEndingCopyOrSaysWhy)
{
    // The lock lies beside the socket, under the socket's name with ".lock" added.
    const std::filesystem::path lockFile = QDir(runtime).filePath(QStringLiteral("Kestrune.lock")).toStdString();
    const QString program = QStringLiteral(KESTRUNE_BINARY_DIR "/kestrune");
    auto environment = QProcessEnvironment::systemEnvironment();
    // Makes the program write "window shown" to standard error, the sign that it went on to run
    // itself.
    environment.insert(QStringLiteral("KESTRUNE_REPORT_SHOWN"), QStringLiteral("1"));
    QByteArray errors;
    // Gathers the output as it arrives, so a test can wait for a phrase while the program is still
    // running.
    auto collect = [&errors](QProcess& p) {
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] { errors += p.readAllStandardError(); });
    };

    int ending = -1;
    // Holding the lock with no socket to connect to is just the state of a copy that is ending.
    ASSERT_TRUE(CFileLock::tryLock(lockFile, ending));
    QProcess next;
    next.setProcessEnvironment(environment);
    collect(next);
    next.start(program, {});
    ASSERT_TRUE(next.waitForStarted(5000));
    // Keeps the lock held for a second after the start, so the program meets it taken and has to
    // wait.
    waitFor([] { return false; }, 1000);
    ::close(ending);  // the ending copy has gone
    EXPECT_TRUE(waitFor([&] { return errors.contains("window shown"); }, 20000)) << errors.toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
    // Sends SIGTERM, which must lead to an orderly end with status 0. The wait for that end also
    // matters to the next part, which takes the same lock again.
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(10000));
    EXPECT_EQ(next.exitCode(), 0);

    errors.clear();
    int stuck = -1;
    ASSERT_TRUE(CFileLock::tryLock(lockFile, stuck));
    QProcess refused;
    refused.setProcessEnvironment(environment);
    collect(refused);
    refused.start(program, {});
    // Longer than the other waits, since the program first has to give up on the silent holder by
    // itself.
    EXPECT_TRUE(waitFor([&] { return refused.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
    // A failing status, unlike the 0 of a start that activated a running copy.
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(errors.contains("did not answer")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("window shown"));
    ::close(stuck);
}

// A program whose standard error nobody reads any more (a launcher or a `| grep -m1` that has
// gone) keeps running: its next warning or --debug line must not end it silently (SIGPIPE).
TEST_F(MainWndTest, AClosedStandardErrorDoesNotEndTheProgram)
{
    // Carries the child's standard error to this test, which reads it for a while and then closes
    // its end.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The fixture's window has no instance server, so the lock and the socket in the runtime
    // folder are free for the child to take.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only arranges its descriptors and environment before it becomes the program. If
    // that fails, _exit(127) leaves without running the test process's own cleanup a second time.
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv("KESTRUNE_REPORT_SHOWN", "1", 1);
        ::execl(KESTRUNE_BINARY_DIR "/kestrune", "kestrune", "--debug", "--simulate", "keyboard",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string seen;
    char buffer[512];
    // Searches all the text so far, because the phrase may be split between two reads. The
    // parent's write end is closed by now, so a child that ends early brings end of file and the
    // loop stops instead of blocking.
    while (seen.find("window shown") == std::string::npos) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    ASSERT_NE(seen.find("window shown"), std::string::npos) << seen;

    // Something for the program to write about after its reader has gone.
    IpcMessage activate;
    activate.name = IpcName::kActivate;
    activate.lParam = 1;
    IpcMessage answer;
    std::string error;
    // Asking for the answer shows that the program still serves its socket after its reader has
    // gone.
    EXPECT_TRUE(ipcSendMessage(QDir(runtime).filePath(QStringLiteral("Kestrune")).toStdString(), activate, &answer,
                               5000, &error))
        << error;
    // Leaves the program time to write to the closed pipe, and to be ended by it if SIGPIPE were
    // not dealt with.
    waitFor([] { return false; }, 1000);
    int status = 0;
    // With WNOHANG, 0 means the child is still running. If it had ended, its pid would come back
    // and status would name the signal.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A 2560x1440 screen gives 144, which is 96 * 1.5. The 1201-line case shows that a little more
// height at the same width is not enough, and the last one that a large screen the desktop already
// scales by 2 stays at 96.
TEST(WindowDpi, ChosenByMonitorSize)
{
    EXPECT_EQ(chooseWindowDpi({2560, 1440}, 1.0), 144);
    EXPECT_EQ(chooseWindowDpi({1920, 1080}, 1.0), 96);
    EXPECT_EQ(chooseWindowDpi({1920, 1201}, 1.0), 96);
    EXPECT_EQ(chooseWindowDpi({3840, 2160}, 2.0), 96);  // the desktop scales already
}

// The scale is applied again a moment after the start: a window already at its screen's scale
// reports no change (and is not repainted); one at another scale is brought back to it.
TEST_F(MainWndTest, ApplyingTheScaleAgainChangesNothingUnlessTheScaleDiffers)
{
    // Brings the window to its screen's scale first, whatever the start did, so the next call must
    // find nothing to change.
    wnd->applyScale();
    const int dpi = wnd->GetDPI();
    const QSize size = wnd->size();
    EXPECT_FALSE(wnd->applyScale());
    EXPECT_EQ(wnd->GetDPI(), dpi);
    EXPECT_EQ(wnd->size(), size);

    // Picks whichever of 96 and 144 is not in use, so the scale really differs on any screen the
    // test runs on.
    wnd->SetDPI(dpi == 96 ? 144 : 96);
    EXPECT_NE(wnd->size(), size);
    EXPECT_TRUE(wnd->applyScale());
    EXPECT_EQ(wnd->GetDPI(), dpi);
    EXPECT_EQ(wnd->size(), size);
}

TEST_F(MainWndTest, UpdateButtonsAskBeforeOpeningTheUpdateWindow)
{
    int opened = 0;
    // Takes the place of the update window and counts how often it would have opened.
    wnd->runUpdateWindow = [&opened](CSetWnd&) { ++opened; };
    const struct {
        const char* button;
        int answer;
        int opened;
    } cases[] = {{"software_update_btn", 0, 0},
                 {"firmware_update_btn", 0, 0},
                 {"software_update_btn", 1, 1},
                 {"firmware_update_btn", 1, 1}};
    for (const auto& c : cases) {
        asked.clear();
        opened = 0;
        answer = c.answer;
        send("click", c.button);
        // The question comes exactly once whatever the answer; the answer decides only whether the
        // window opens.
        EXPECT_EQ(asked, QStringList{QStringLiteral("setwnd_msg_text")}) << c.button;
        EXPECT_EQ(opened, c.opened) << c.button << " answered " << c.answer;
    }
}

TEST_F(MainWndTest, DefaultButtonAsksThenReloadsAndReportsAFailedWrite)
{
    // Results are played through the recorder: 1 is success, -1 leads to a second question,
    // message_text_7, and other values are shown to the user as a number. The first row has a good
    // result but a declined question, so no restore may be made.
    struct Case {
        int answer;
        int result;
        int restores;
        QStringList asked;
        QString told;  // part of the text shown after the write, empty: nothing shown
    } cases[] = {
        {0, 1, 0, {"message_text_22"}, ""},
        {1, 1, 1, {"message_text_22"}, ""},
        {1, -1, 1, {"message_text_22", "message_text_7"}, ""},
        {1, -102, 1, {"message_text_22"}, "-102"},
        {1, 0, 1, {"message_text_22"}, "0"},
    };
    for (const Case& c : cases) {
        asked.clear();
        told.clear();
        answer = c.answer;
        dev->defaultsRestored = 0;
        dev->defaultsResult = c.result;
        send("click", "default_btn");
        // Stays at 1 even for -1, where the second question is answered with 1 as well: agreeing
        // to it must not start another restore.
        EXPECT_EQ(dev->defaultsRestored, c.restores) << c.result;
        EXPECT_EQ(asked, c.asked) << c.result;
        if (c.told.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << c.result;
        } else {
            ASSERT_EQ(told.size(), 1) << c.result;
            EXPECT_TRUE(told[0].contains(c.told)) << told[0].toStdString();
            // The number must have been put into the text, so no "%d" placeholder may be left.
            EXPECT_FALSE(told[0].contains("%d")) << told[0].toStdString();
        }
    }
    // Without a current device nothing is asked.
    dev->current = false;
    asked.clear();
    send("click", "default_btn");
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MainWndTest, RelayReachesTheSettingsPanelOnlyWhileItIsOpen)
{
    auto* panel = wnd->FindControl<CSetWndUI>(QStringLiteral("SetWndUIItem"));
    ASSERT_NE(panel, nullptr);
    QList<QPair<qint64, qint64>> relayed;
    // Collects the pairs the panel passes on, so both their number and their exact values can be
    // compared.
    QObject::connect(panel, &CSetWndUI::relayReceived, [&](qint64 w, qint64 l) { relayed.append(qMakePair(w, l)); });
    wnd->handleIpcMessage({IpcName::kRelay, 2, 5, {}}, nullptr);
    EXPECT_TRUE(relayed.isEmpty());

    send("click", "setbtn");
    ASSERT_TRUE(wnd->settingsPanelOpen());
    wnd->handleIpcMessage({IpcName::kRelay, 2, 5, {}}, nullptr);
    // A negative value and the largest positive 32-bit one show that neither the sign nor the size
    // is lost on the way.
    wnd->handleIpcMessage({IpcName::kRelay, -1, 0x7FFFFFFF, {}}, nullptr);
    EXPECT_EQ(relayed, (QList<QPair<qint64, qint64>>{{2, 5}, {-1, 0x7FFFFFFF}}));  // unchanged

    send("click", "homebtn");
    EXPECT_FALSE(wnd->settingsPanelOpen());
    wnd->handleIpcMessage({IpcName::kRelay, 3, 3, {}}, nullptr);
    // Still the two pairs from the open panel: a relay that comes after closing is dropped, not
    // kept for later.
    EXPECT_EQ(relayed.size(), 2);
}

namespace {
// Records the calls as text, such as "install 0 1 1 1" for value 0, mode 1, keyboard and mouse,
// and counts as installed only when the chosen result is 1.
struct FakeHook : IInputHook {
    QStringList calls;
    bool installed = false;
    int currentMode = 0;
    int installResult = 1;
    int install(int value, int mode, bool keyboard, bool mouse) override
    {
        calls << QString("install %1 %2 %3 %4").arg(value).arg(mode).arg(keyboard).arg(mouse);
        installed = installResult == 1;
        currentMode = mode;
        return installResult;
    }
    int uninstall() override
    {
        calls << "uninstall";
        installed = false;
        return 1;
    }
    bool isInstalled() const override { return installed; }
    int mode() const override { return currentMode; }
};
}  // namespace

TEST_F(MainWndTest, HookMessagesInstallAndUninstallUnlessSuspendedOrAbsent)
{
    wnd->hookMessage(1);  // no hook component: ignored
    FakeHook hook;
    wnd->setInputHook(&hook);

    // The steps share one window and one hook, so their order matters: each starts from the state
    // the step before it left, and calls holds only what that step may cause.
    struct Step {
        std::function<void()> act;
        QStringList calls;
    } steps[] = {
        {[&] { send("setfocus", "keyset_keyboard_text_edit"); }, {"install 0 1 1 1"}},
        {[&] { wnd->hookMessage(0); }, {"uninstall"}},
        {[&] { wnd->hookMessage(7); }, {}},
        {[&] {
             // The hook was already removed two steps earlier, so suspending has nothing to
             // uninstall, and neither request may reach the hook until the resume.
             wnd->setPowerState(false);
             wnd->hookMessage(1);
             wnd->hookMessage(0);
         },
         {}},
        {[&] {
             wnd->setPowerState(true);
             wnd->hookMessage(1);
         },
         {"install 0 1 1 1"}},
        {[&] { wnd->shutdown(); }, {"uninstall"}},
        {[&] { wnd->hookMessage(1); }, {}},  // after shutdown
    };
    int n = 0;
    for (const Step& step : steps) {
        // Emptied before each step, so an empty expected list means that this step made no call at
        // all.
        hook.calls.clear();
        step.act();
        EXPECT_EQ(hook.calls, step.calls) << "step " << n;
        ++n;
    }
    EXPECT_FALSE(hook.installed);
    // The hook is a local of this test while the window lives on until TearDown, so the window
    // must let go of the pointer first.
    wnd->setInputHook(nullptr);
}
