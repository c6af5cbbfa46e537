// The profile panel and the system settings of the device pages, driven through the real main
// window over the emulator: what the user's clicks do to the profile files and to the device.
#include <gtest/gtest.h>

#include <set>

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "platform/paths.h"
#include "profiles/devicenames.h"
#include "profiles/jsonfile.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/colorselectwnd.h"
#include "shell/panels/deviceprofileui.h"
#include "shell/panels/profilepanel.h"
#include "shell/panels/systemsettingspanel.h"
#include "sim/emulator.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {

// Fixture that runs the real main window with its device side over an emulator. The window's
// questions and messages land in asked and told, so a test compares text keys instead of facing a
// dialog. side and manager are plain pointers into objects that wnd keeps alive, so they must not
// be used after TearDown.
class ProfileWindow : public ::testing::Test {
protected:
    // The hooks are set before Create, so nothing the window does while it is built can open a
    // real dialog. A failed ASSERT here keeps the test body from running, so the tests may use
    // manager without checking it.
    void SetUp() override
    {
        // Every test starts without profiles.
        std::error_code ec;
        // Clears the whole data folder, not just one device's, because tests count profiles and
        // store folders exactly. With the error code a failed removal does not throw.
        fs::remove_all(userDataFolder(), ec);
        emu = std::make_shared<sim::CEmulator>();
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        // Kept before the move below, which hands the object to the window; owned is empty
        // afterwards.
        side = owned.get();
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        // Records the text key, not the translated text, and replies with answer: 1 confirms, 0
        // cancels. The default of 1 lets every question through unless a test changes it.
        wnd->askUser = [this](const QString& key, int) {
            asked << key;
            return answer;
        };
        wnd->tellUser = [this](const QString& text) { told << text; };
        // The flag is ignored, so import and export both get chosenFile; a test sets it before the
        // click.
        wnd->chooseProfileFile = [this](bool) { return chosenFile; };
        ASSERT_TRUE(wnd->Create(QStringLiteral("Kestrune")));
        wnd->show();
        // The manager does not exist as soon as show() returns, so events have to run until the
        // device side has made it.
        ASSERT_TRUE(waitFor([this] { return side->manager() != nullptr; }));
        manager = side->manager();
    }
    // The window has to go first. Members are destroyed in reverse order, so asked and told would
    // otherwise be gone while the window, whose hooks write to them, was still closing.
    void TearDown() override { wnd.reset(); }

    // Plugs a device and waits until it has read itself and taken its profile.
    CTalvaneUSBDevice* plugAndLoad(const char* name, int* id = nullptr)
    {
        const int plugged = emu->plug(name);
        if (id) *id = plugged;
        // Stays null when the wait runs out, so callers check the result before using it.
        CTalvaneUSBDevice* found = nullptr;
        waitFor([&] {
            for (int i = 0; i < manager->entryCount(); ++i) {
                CDeviceOptionUI* item = manager->entry(i);
                if (!item || !item->isShown()) continue;
                CTalvaneUSBDevice* dev = item->boundDevice();
                // A non-empty profile path is the sign that the device has taken its profile. The
                // kind picks the right device when several are plugged, but two keyboards look
                // alike here: the later entry wins.
                if (dev && dev->profileDataObject() && !dev->profileDataObject()->getProfilePath().empty() &&
                    dev->kind() == kindOf(name))
                    found = dev;
            }
            return found != nullptr;
        });
        return found;
    }
    // Names not listed fall through to keyboard, which also covers variants such as
    // "keyboard-5112".
    static int kindOf(const std::string& name)
    {
        if (name == "mouse") return KIND_MOUSE;
        if (name == "mousepad") return KIND_MOUSEPAD;
        if (name == "headset") return KIND_HEADSET;
        return KIND_KEYBOARD;
    }
    void select(CTalvaneUSBDevice* dev) { manager->showEntry(manager->entryIndexOf(dev), true, true); }
    CDeviceProfileUI* panel(CTalvaneUSBDevice* dev) { return side->profilePanel()->panelOf(dev); }
    // Searches only this device's page, since every page carries controls with the same names.
    QWidget* control(CTalvaneUSBDevice* dev, const char* name) { return manager->pageOf(dev)->find(name); }

    // Hands the notification straight to the window, so its handler has run when this returns.
    // With a null device the control is looked up in the whole window, for buttons that belong to
    // no page.
    void notify(const QString& type, CTalvaneUSBDevice* dev, const char* name, intptr_t wParam = 0)
    {
        TNotifyUI msg{type, QString::fromLatin1(name), dev ? control(dev, name) : wnd->FindControl(name), wParam, 0};
        wnd->Notify(msg);
    }
    void click(CTalvaneUSBDevice* dev, const char* name) { notify(UiNotify::kClick, dev, name); }
    // An option or check box the user sets, and its notification.
    void choose(CTalvaneUSBDevice* dev, const char* name, bool on = true)
    {
        // The notification alone does not change the widget, so the selected state is set first,
        // as a real click would leave it.
        uiSetSelected(control(dev, name), on, false);
        notify(UiNotify::kSelectChanged, dev, name, on ? 1 : 0);
    }
    // Returns true at once if no transfer has started. Where the work begins later, on a timer, a
    // test must first wait for another sign of it, as the quick choice test does with
    // storePosition().
    bool waitIdle()
    {
        return waitFor([this] { return !side->profilePanel()->transfer().busy(); });
    }

    // Reads the file afresh on each call, so a check sees what was saved and not what the device
    // holds in memory.
    Json::Value profileFile(CTalvaneUSBDevice* dev) { return readJsonFile(dev->profileDataObject()->getProfilePath()); }

    std::shared_ptr<sim::CEmulator> emu;
    CMainWndDeviceSide* side = nullptr;
    CDeviceManager* manager = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    // Both lists grow through the whole test; clear them before a step whose messages are compared
    // exactly.
    QStringList asked, told;
    int answer = 1;
    QString chosenFile;
};

TEST_F(ProfileWindow, EachDeviceWorksInItsOwnProfileFolderWithItsProfileLoadedOnArrival)
{
    int mouseId = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard");
    CTalvaneUSBDevice* mouse = plugAndLoad("mouse", &mouseId);
    ASSERT_TRUE(kb && mouse);
    EXPECT_EQ(kb->dataFolder(), profileFolderFor(kb->profileDeviceName()));
    // The keyboard's folder depends on the name the device gives for its profiles, while the mouse
    // uses one fixed name.
    EXPECT_EQ(mouse->dataFolder(), profileFolderFor(kMouseDeviceName));
    EXPECT_EQ(mouse->profileDataObject()->getDefaultProfilePath(), defaultProfileFileFor(kMouseDeviceName));
    // The panel's store exists and the device works with its current profile.
    ASSERT_TRUE(panel(mouse)->hasStore());
    EXPECT_EQ(panel(mouse)->profileCount(), 3);
    EXPECT_EQ(mouse->profileDataObject()->getProfilePath(), panel(mouse)->currentProfilePath());
    EXPECT_TRUE(fs::exists(profileFolderFor(kMouseDeviceName) / CProfileStore::kListFileName));

    // A game's lighting restored on the mouse sends the profile's stages, not zeros.
    select(mouse);
    emu->device(mouseId)->clearFrames();
    auto* ms = dynamic_cast<CTalvaneMouseDevice*>(mouse);
    const auto stages = ms->stages();
    // Without this check a block of zeros would equal a profile of zeros and the comparison below
    // would pass for nothing.
    ASSERT_GT(stages[0].dpiX, 0) << "the default profile has resolution stages";
    side->restoreLighting(1920, 1080);
    const auto frames = emu->device(mouseId)->commandFrames(0x06);
    ASSERT_FALSE(frames.empty());
    const auto block = emu->device(mouseId)->memory(sim::Area::Settings, 0, 66);
    // The resolution of stage n sits at byte 14 + 9 * n + 2, low byte first. For stage 0 that is
    // bytes 16 and 17, so 0x20 and 0x03 would read as 0x0320, or 800.
    EXPECT_EQ(block[16] | block[17] << 8, stages[0].dpiX);
}

TEST_F(ProfileWindow, SectionTabsFollowTheKindOfDevice)
{
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard");
    CTalvaneUSBDevice* mouse = plugAndLoad("mouse");
    CTalvaneUSBDevice* pad = plugAndLoad("mousepad");
    ASSERT_TRUE(kb && mouse && pad);
    struct Case {
        CTalvaneUSBDevice* dev;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {kb, {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab"}, {"cursor_Op_tab", "magic_Op_tab"}},
        {mouse, {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab"}, {"6533_voice_Op_tab"}},
        {pad, {"deng_Op_tab"}, {"key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab", "Virtual7.1_Op_tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dev->GetClass());
        // isHidden() tells whether the tab itself was hidden. isVisible() would also be false for
        // tabs on a page that is not the current one, and two of the three pages are not.
        for (const char* name : c.shown) EXPECT_FALSE(control(c.dev, name)->isHidden()) << name;
        for (const char* name : c.hidden) EXPECT_TRUE(control(c.dev, name)->isHidden()) << name;
    }
    // Each page keeps its own tab: choosing the mouse's pointer section leaves the keyboard alone.
    select(mouse);
    choose(mouse, "cursor_Op_tab");
    // The pointer tab counts as 5; the keyboard page still reports 1, the tab it had before.
    EXPECT_EQ(panel(mouse)->selectedTab(), 5);
    EXPECT_EQ(panel(kb)->selectedTab(), 1);
    // The pointer section shows the resolution stages.
    auto* sections = qobject_cast<QStackedWidget*>(control(mouse, "device_function_switch"));
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->currentWidget()->objectName(), QStringLiteral("mouse_cursor_section"));
}

TEST_F(ProfileWindow, ProfileCommandsChangeTheListAndAskFirst)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    CDeviceProfileUI* p = panel(kb);
    auto* combo = qobject_cast<QComboBox*>(control(kb, "device_profile_combo"));
    ASSERT_TRUE(p && combo);
    // Reads the names from the combo box, so the checks cover what the user sees and not only the
    // store.
    auto names = [combo] {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    };
    const fs::path folder = profileFolderFor(kb->profileDeviceName());
    // The files to import lie beside the device's profile folder, not in it, so they are not
    // mistaken for profiles the store already has.
    const fs::path good = folder.parent_path() / "Game.json";
    const fs::path bad = folder.parent_path() / "Broken.json";
    // The content is a copy of the first profile, so the name "Game" that the import must show can
    // only come from the file name.
    ASSERT_TRUE(writeJsonFile(good, readJsonFile(p->profilePathAt(0))));
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the import reads the file.
        std::ofstream(bad) << "{ not json";
    }
    const fs::path exported = folder.parent_path() / "out.json";

    // The cases run in order and each starts from the list the one before it left, so moving or
    // removing one changes the expected names of those after it.
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList names;
        QStringList asked;
        int told = 0;
    } cases[] = {
        {"new",
         [&] { click(kb, "device_add_btn"); },
         {"profile1", "profile2", "profile3", "profile4"},
         {"message_text_27"}},
        {"copy",
         [&] { click(kb, "device_copy_btn"); },
         {"profile1", "profile2", "profile3", "profile4", "profile1 copy"},
         {"message_text_26"}},
        {"cancelled delete",
         [&] { answer = 0, click(kb, "device_sub_btn"), answer = 1; },
         {"profile1", "profile2", "profile3", "profile4", "profile1 copy"},
         {"message_text_29"}},
        {"rename to a taken name",
         [&] {
             // Upper case on purpose: "PROFILE2" must clash with "profile2", so names are compared
             // without regard to case.
             uiSetText(control(kb, "device_profile_name_edit"), "PROFILE2");
             click(kb, "device_profile_edit_save_btn");
         },
         {"profile1", "profile2", "profile3", "profile4", "profile1 copy"},
         {"message_text_5"}},
        {"rename",
         [&] {
             // Renames the first profile, which shows that creating and copying left "profile1"
             // chosen.
             uiSetText(control(kb, "device_profile_name_edit"), "Main");
             click(kb, "device_profile_edit_save_btn");
         },
         {"Main", "profile2", "profile3", "profile4", "profile1 copy"},
         {}},
        {"empty name does nothing",
         [&] {
             // An empty name is dropped silently: the list stays as it is and no question appears.
             uiSetText(control(kb, "device_profile_name_edit"), "");
             click(kb, "device_profile_edit_save_btn");
         },
         {"Main", "profile2", "profile3", "profile4", "profile1 copy"},
         {}},
        {"import a profile",
         [&] {
             chosenFile = QString::fromStdString(good.string());
             click(kb, "device_import_btn");
         },
         {"Main", "profile2", "profile3", "profile4", "profile1 copy", "Game"},
         {}},
        {"import a damaged file is refused and told",
         [&] {
             // A file that does not parse adds nothing to the list, and the refusal arrives
             // through askUser, so it is found in asked.
             chosenFile = QString::fromStdString(bad.string());
             click(kb, "device_import_btn");
         },
         {"Main", "profile2", "profile3", "profile4", "profile1 copy", "Game"},
         {"profile_import_bad_text"}},
        {"export",
         [&] {
             chosenFile = QString::fromStdString(exported.string());
             click(kb, "device_export_btn");
         },
         {"Main", "profile2", "profile3", "profile4", "profile1 copy", "Game"},
         {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the comparison sees only the questions this action raised.
        asked.clear();
        c.act();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(asked, c.asked);
    }
    // "Main" and not "Game": the export takes the chosen profile, and importing did not change the
    // choice.
    EXPECT_EQ(readJsonFile(exported)["profilename"].asString(), "Main");
    // Three to begin with, plus the new one, the copy and the imported one.
    EXPECT_EQ(p->profileCount(), 6);

    // Deleting the first profile: the list shows its neighbour and the keyboard takes it.
    emu->device(id)->clearFrames();
    // Goes through this time because the cancelled case set answer back to 1.
    click(kb, "device_sub_btn");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names().front(), QStringLiteral("profile2"));
    EXPECT_EQ(combo->currentIndex(), 0);
    // Position 0 now belongs to the former second profile, so the device must have changed file
    // although the index stayed the same.
    EXPECT_EQ(kb->profileDataObject()->getProfilePath(), p->profilePathAt(0));
    EXPECT_FALSE(emu->device(id)->commandFrames(0x06).empty()) << "settings of the profile now chosen";
    EXPECT_TRUE(told.isEmpty()) << told.join(';').toStdString();

    // The menu opens and closes.
    EXPECT_FALSE(p->isMenuShown());
    click(kb, "profile_fun_spread_btn");
    EXPECT_TRUE(p->isMenuShown());
}

TEST_F(ProfileWindow, QuickChoicesApplyOnlyTheLastProfile)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    auto* combo = qobject_cast<QComboBox*>(control(kb, "device_profile_combo"));
    ASSERT_NE(combo, nullptr);
    // Profiles that differ in what reaches the keyboard.
    for (int position = 0; position < 3; ++position) {
        const fs::path file = panel(kb)->profilePathAt(position);
        Json::Value doc = readJsonFile(file);
        // Only the last profile locks the Windows key, so a flag of 1 on the keyboard can come
        // from no other profile.
        doc["Device"][0]["SystemStages"]["WinFlag"] = position == 2 ? 1 : 0;
        ASSERT_TRUE(writeJsonFile(file, doc));
    }
    // Drops the traffic of the keyboard's arrival, so that the exact count below covers the
    // choices alone.
    emu->device(id)->clearFrames();
    // Starting from 0, each step is a real change (0 to 1, 1 to 0, 0 to 2). A combo box reports
    // nothing when the index it already has is set again.
    for (int position : {1, 0, 2}) {
        combo->setCurrentIndex(position);  // the user's choice: an "itemselect" each time
        QCoreApplication::processEvents();
    }
    // The choice is applied with a delay, so the store's position is awaited first; waitIdle()
    // alone could return before the transfer had begun.
    ASSERT_TRUE(waitFor([&] { return panel(kb)->storePosition() == 2; }, 3000));
    ASSERT_TRUE(waitIdle());
    waitFor([] { return false; }, 500);  // no second application follows
    EXPECT_EQ(emu->device(id)->commandFrames(0x06).size(), 1u) << "one profile applied, the last one chosen";
    auto* kbd = dynamic_cast<CTalvaneKeyboardDevice*>(kb);
    EXPECT_EQ(kbd->systemSettings().winFlag, 1);
    EXPECT_TRUE(uiIsSelected(control(kb, "winlockflag_option")));
    // The choice is also kept in the list file, as the position counted from 0.
    EXPECT_EQ(readJsonFile(profileFolderFor(kb->profileDeviceName()) / "ProfileList.ini")["profileselect"].asInt(), 2);
}

TEST_F(ProfileWindow, LayerOptionsSwitchTheFnTierOrTheProfile)
{
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard");
    ASSERT_TRUE(kb);
    const fs::path before = kb->profileDataObject()->getProfilePath();
    choose(kb, "Layer_1");
    EXPECT_TRUE(uiIsSelected(wnd->FindControl("key_set_FN_tier")));
    EXPECT_EQ(kb->profileDataObject()->getProfilePath(), before) << "the Fn layer is no profile of its own";

    // Layer_3 stands for list position 2, and choosing it must also leave the Fn tier that Layer_1
    // switched on.
    choose(kb, "Layer_3");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(uiIsSelected(wnd->FindControl("key_set_FN_tier")));
    EXPECT_EQ(panel(kb)->storePosition(), 2);
    EXPECT_EQ(kb->profileDataObject()->getProfilePath(), panel(kb)->profilePathAt(2));
    EXPECT_TRUE(uiIsSelected(control(kb, "Layer_3")));
    EXPECT_FALSE(uiIsSelected(control(kb, "Layer_0")));
}

TEST_F(ProfileWindow, KeyboardSettingsAreKeptAndReachTheKeyboard)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    emu->device(id)->clearFrames();
    choose(kb, "winlockflag_option");
    choose(kb, "polling_rate_option_3");
    choose(kb, "repeat_delay_check_2");
    const Json::Value system = profileFile(kb)["Device"][0]["SystemStages"];
    EXPECT_EQ(system["WinFlag"].asInt(), 1);
    EXPECT_EQ(system["PollingRate"].asInt(), 3);
    EXPECT_EQ(system["RepeatDelay"].asInt(), 2);
    // The flag and the delay are written; the report rate is kept in the profile only.
    EXPECT_EQ(emu->device(id)->commandFrames(0x06).size(), 2u);
    // Option 2 is kept as the number 2 in the profile, while the label shows the value it stands
    // for, 750.
    EXPECT_EQ(uiText(control(kb, "repeat_delay_time_label1")).contains(QStringLiteral("750")), true);

    // The same control with a mouse current changes nothing on the keyboard.
    CTalvaneUSBDevice* mouse = plugAndLoad("mouse");
    // Settings are taken only from the page of the current device, so the keyboard's rate must
    // stay at 3 after the mouse is selected.
    select(mouse);
    choose(kb, "polling_rate_option_1");
    EXPECT_EQ(profileFile(kb)["Device"][0]["SystemStages"]["PollingRate"].asInt(), 3);
}

TEST_F(ProfileWindow, MouseStageSliderChangesTheStageSavesAndWritesWithTheScreenSize)
{
    int id = 0;
    CTalvaneUSBDevice* mouse = plugAndLoad("mouse", &id);
    ASSERT_TRUE(mouse);
    auto* ms = dynamic_cast<CTalvaneMouseDevice*>(mouse);
    select(mouse);
    emu->device(id)->clearFrames();
    // The value passed is the slider's step, which is also what the stage and the file keep; the
    // edit box shows it converted to a resolution.
    notify(UiNotify::kValueChanged, mouse, "DPI_slider_2", 20);
    EXPECT_EQ(ms->stages()[2].dpiX, 20);
    EXPECT_EQ(profileFile(mouse)["Device"][0]["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt(), 20);
    ASSERT_FALSE(emu->device(id)->commandFrames(0x06).empty());
    const QSize screen = wnd->screenSize();
    const auto block = emu->device(id)->memory(sim::Area::Settings, 0, 66);
    // Stage 2 gives 14 + 18 + 2, so its step is in bytes 34 and 35, low byte first. The screen's
    // width and height follow the same byte order at 60 and 62.
    EXPECT_EQ(block[14 + 9 * 2 + 2] | block[14 + 9 * 2 + 3] << 8, 20);
    EXPECT_EQ(block[60] | block[61] << 8, screen.width());
    EXPECT_EQ(block[62] | block[63] << 8, screen.height());
    // The edit box shows the resolution the step stands for.
    EXPECT_EQ(uiText(control(mouse, "DPI_edit_2")), QString::number(ms->stepToResolution(20)));

    // A typed resolution goes through the mouse's step rules.
    uiSetText(control(mouse, "DPI_edit_1"), QString::number(ms->stepToResolution(7)));
    // A typed value is taken when the box loses the focus. The resolution of step 7 goes in and
    // must come back as step 7.
    notify(UiNotify::kKillFocus, mouse, "DPI_edit_1");
    EXPECT_EQ(ms->stages()[1].dpiX, 7);

    // A pointer value is saved only.
    emu->device(id)->clearFrames();
    notify(UiNotify::kValueChanged, mouse, "pointer_speed_slider", 12);
    EXPECT_EQ(profileFile(mouse)["Device"][0]["SystemStages"]["MouseSpeed"].asInt(), 12);
    EXPECT_TRUE(emu->device(id)->commandFrames(0x06).empty());

    // The stage colour, through the lighting's colour picker: it opens on the stage's colour and
    // offers no multicoloured choice; cancelled it changes nothing, confirmed the mouse takes it.
    const DpiStage before = ms->stages()[4];
    // Packs the stage's colour as the picker holds it, opaque and with red highest: red 1, green 2
    // and blue 3 make 0xFF010203.
    const quint32 shown = 0xFF000000u | (quint32(before.red) << 16) | (quint32(before.green) << 8) | before.blue;
    quint32 opened = 0;
    // Starts as the wrong answer, like opened, so the checks fail if the picker never runs.
    bool multicolourOffered = true;
    int verdict = 0;
    // Stands in for running the picker: the returned value ends it, 0 as cancelled and 1 as
    // confirmed.
    colourPickerRunner() = [&](CColorSelectWnd& picker) {
        opened = picker.getColour();
        QWidget* multicolour = picker.FindControl(QStringLiteral("7color"));
        multicolourOffered = multicolour && multicolour->isEnabled();
        // Set in the cancelled run too, so the unchanged stage proves that the picked colour was
        // thrown away.
        picker.setColour(0xFF010203u);
        return verdict;
    };
    click(mouse, "DPI_color_option_4");
    EXPECT_EQ(opened, shown);
    EXPECT_FALSE(multicolourOffered);
    EXPECT_EQ(ms->stages()[4].red, before.red) << "a cancelled picker changes nothing";
    emu->device(id)->clearFrames();
    verdict = 1;
    click(mouse, "DPI_color_option_4");
    // The runner outlives this test, and the lambda refers to its local variables, so it must be
    // removed before they go.
    colourPickerRunner() = nullptr;
    EXPECT_EQ(ms->stages()[4].red, 1);
    EXPECT_EQ(ms->stages()[4].blue, 3);
    EXPECT_FALSE(emu->device(id)->commandFrames(0x06).empty()) << "the settings block is written";
    EXPECT_EQ(profileFile(mouse)["Device"][0]["DPIStages"]["StageDPIs"][4]["StageColorR"].asInt(), 1) << "and saved";
}

TEST_F(ProfileWindow, DesktopSettingsOpenTheFirstProgramFoundOrSaySoWhenNone)
{
    CTalvaneUSBDevice* mouse = plugAndLoad("mouse");
    ASSERT_TRUE(mouse);
    CSystemSettingsPanel* settings = side->settingsPanel();
    QStringList started;
    // Only notes the command line, so no program is really started on the machine running the
    // test.
    settings->launch = [&](const QString& program, const QStringList& args) {
        started << program + " " + args.join(' ');
        return true;
    };
    // Just the two Xfce programs are found, so the panel has to pass over any others it tries and
    // still pick the mouse's one for a mouse.
    settings->findProgram = [](const QString& program) {
        return program == "xfce4-mouse-settings" || program == "xfce4-keyboard-settings" ? "/usr/bin/" + program
                                                                                         : QString();
    };
    click(mouse, "windowdeviceset_1");
    // The space at the end comes from joining an empty argument list to the program's name.
    EXPECT_EQ(started, QStringList{"/usr/bin/xfce4-mouse-settings "});
    // With nothing to be found, the click must end in a message instead of a launch.
    settings->findProgram = [](const QString&) { return QString(); };
    click(mouse, "windowdeviceset_1");
    EXPECT_EQ(asked, QStringList{"desktop_settings_missing_text"});
}

TEST_F(ProfileWindow, WindowMessagesAndTimersDoTheirWork)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    emu->device(id)->clearFrames();
    EXPECT_TRUE(wnd->appMessage(3096, 0, 0));  // the colour picker's OK: settings written 10 ms later
    EXPECT_TRUE(waitFor([&] { return !emu->device(id)->commandFrames(0x06).empty(); }, 2000));
    EXPECT_TRUE(wnd->appMessage(3072, 0, 0));
    // Asks whether the bar would show within the window, which does not depend on the window
    // itself being on the screen.
    EXPECT_TRUE(wnd->FindControl("setting_progress")->isVisibleTo(wnd.get()));
    // False tells the caller that the window has no handling for this message number.
    EXPECT_FALSE(wnd->appMessage(3000, 0, 0));

    asked.clear();
    TNotifyUI guide{UiNotify::kClick, "setwnd_guide_show_btn", wnd->FindControl("setwnd_guide_show_btn"), 0, 0};
    wnd->Notify(guide);
    EXPECT_EQ(asked, QStringList{"message_text_32"});

    // The no-device picture follows the language.
    wnd->languageChanged(0);
    EXPECT_EQ(side->languageIndex(), 0);
    wnd->languageChanged(1);
    EXPECT_EQ(side->languageIndex(), 1);
}

}  // namespace

namespace {

TEST_F(ProfileWindow, KeyboardPagesGetTheStoreOfTheModelTheKeyboardNames)
{
    // The store comes once the keyboard has said its model: no store is made under the model its
    // product number suggests (the emulated "keyboard" is an Ardent on a Corin's product number).
    emu->plug("keyboard");
    // Both are plugged before any event is handled, so the two keyboards come up together and
    // their stores must not be mixed.
    emu->plug("keyboard-5112");
    ASSERT_TRUE(waitFor([&] { return manager->keyboards().size() == 2; }));
    std::set<std::string> models;
    for (CTalvaneKeyboardDevice* kb : manager->keyboards()) {
        ASSERT_NE(panel(kb), nullptr);
        ASSERT_TRUE(waitFor([&] { return panel(kb)->hasStore(); }));
        SCOPED_TRACE(kb->profileDeviceName());
        EXPECT_FALSE(kb->modelName().empty());
        EXPECT_EQ(panel(kb)->profileCount(), 3);
        EXPECT_EQ(kb->dataFolder(), profileFolderFor(kb->modelName()));
        models.insert(kb->modelName());
    }
    std::set<std::string> stores;
    // Only folders with a list file count as stores. As SetUp emptied the data folder, a store
    // made under a wrong model name would turn up here as an extra entry.
    for (const auto& e : fs::directory_iterator(userDataFolder()))
        if (fs::exists(e.path() / CProfileStore::kListFileName)) stores.insert(e.path().filename().string());
    EXPECT_EQ(stores, models);
}

TEST_F(ProfileWindow, AKeyboardPluggedAgainShowsWhatItHolds)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    EXPECT_FALSE(uiIsSelected(control(kb, "winlockflag_option")));
    emu->unplug(id);
    // Waits until the entry has gone, so that what follows is seen as a new arrival.
    ASSERT_TRUE(waitFor([&] { return manager->shownEntryCount() == 0; }));
    // The keyboard comes back with its Windows key locked (set on the keyboard itself).
    const int again = emu->plug("keyboard");
    // Byte 21 of the settings holds the Windows key lock. It is set right after plugging, before
    // this thread handles any event of the arrival.
    ASSERT_TRUE(emu->device(again)->setMemory(sim::Area::Settings, 21, {1}));
    // Still uses the pointer from before the unplugging: the device object and its page are
    // expected to serve the returning keyboard.
    EXPECT_TRUE(waitFor([&] { return uiIsSelected(control(kb, "winlockflag_option")); }));
    // What the keyboard holds wins over the profile, which had the key unlocked, and the file is
    // brought into line with it.
    EXPECT_EQ(profileFile(kb)["Device"][0]["SystemStages"]["WinFlag"].asInt(), 1);
}

TEST_F(ProfileWindow, SaveToDeviceWritesSettingsAndKeyMapAfterAsking)
{
    int id = 0;
    CTalvaneUSBDevice* kb = plugAndLoad("keyboard", &id);
    ASSERT_TRUE(kb);
    emu->device(id)->clearFrames();
    // The button belongs to the window and not to a page, hence no device; the save goes to the
    // keyboard that is current.
    click(nullptr, "prosavebtn");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(asked, QStringList{"message_text_33"});
    EXPECT_FALSE(emu->device(id)->commandFrames(0x06).empty());
    EXPECT_FALSE(emu->device(id)->commandFrames(0x09).empty());
    EXPECT_TRUE(told.isEmpty());

    // A keyboard that stops answering ends the transfer with a message, not a hang.
    sim::FaultSettings silent;
    silent.silentFrames = -1;
    emu->device(id)->setFaults(silent);
    // Cleared so that the confirmation is the first entry and the message about the failed
    // transfer the second.
    asked.clear();
    click(nullptr, "prosavebtn");
    // The long limit leaves the transfer time to give up on a keyboard that does not answer.
    EXPECT_TRUE(waitFor([&] { return asked.size() == 2; }, 15000));
    // value() gives an empty string when the entry is not there, so a wait that ran out shows as a
    // failed check and not as a crash.
    EXPECT_EQ(asked.value(1), QStringLiteral("message_text_7"));
}

}  // namespace
