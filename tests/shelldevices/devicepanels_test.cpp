// The headset page's voice and voice-changer panels and the mouse page's recoil editor, built from
// their layouts and driven by notifications as the main window passes them on: what reaches the
// audio library, the pattern files and the emulated mouse.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "devices/devicefactory.h"
#include "devices/mousedevice.h"
#include "eventwait.h"
#include "headset/de6533device.h"
#include "headset/fakeaudiolib.h"
#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/devicepanels.h"
#include "shell/panels/magiccontrol.h"
#include "shell/panels/shootcontrol.h"
#include "shell/panels/voice6533control.h"
#include "sim/emulator.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {

// A page built from its layout; notifications go straight to the panels' handlers.
struct Page {
    // The order of these three members matters: the view goes first, then the widgets it was made
    // from, then the paint manager.
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<CDevicePage> view;
    explicit Page(const char* layout)
    {
        // Must come before Create, so that the builder knows the panel classes named in the
        // layout. It runs for each page built and so has to bear repetition.
        registerDevicePanels();
        CDialogBuilder builder;
        root.reset(builder.Create(QString::fromLatin1(layout), &pm));
        // With a layout that failed to build, root and view both stay null. The tests assert root
        // before they use the page, since find dereferences it.
        if (root) view = std::make_unique<CDevicePage>(root.get());
    }
    QWidget* find(const QString& name) const { return root->findChild<QWidget*>(name); }
    // Builds the notification by hand. The sender is looked up by name and is null if the page has
    // no such control; wParam carries the new state, value or index.
    TNotifyUI message(const QString& type, const QString& name, qintptr wParam = 0) const
    {
        return TNotifyUI{type, name, find(name), wParam, 0};
    }
};

// Runs the headset page on a fake audio library. The library is declared before the headset object
// that points to it, so it is destroyed after it.
class HeadsetPanels : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(page.root);
        headset = std::make_unique<CTalvaneDE6533Device>(nullptr, &lib);
        headset->setView(page.view.get());
        headset->initPage();
        headset->refreshPage();
        // initPage and refreshPage may have used the library already; clearing the record leaves
        // only what a test's own steps cause.
        lib.calls.clear();
    }
    // The page belongs to the fixture and not to the headset, so the headset lets go of the view
    // while both still exist.
    void TearDown() override { headset->setView(nullptr); }

    // Offers the message to the voice panel first and to the voice changer only if the first did
    // not take it. The result tells whether either of them did.
    bool send(const QString& type, const QString& name, qintptr wParam = 0)
    {
        TNotifyUI msg = page.message(type, name, wParam);
        // Replaces the question box: it notes the message key and answers 1 at once, so no test
        // waits for a user.
        auto ask = [this](const QString& key, int) {
            asked << key;
            return 1;
        };
        return CVoice6533ControlUI::handleNotify(msg, *headset, page.root.get(), ask) ||
               CMagicControlUI::handleNotify(msg, *headset);
    }
    // The user picks an option of a group / ticks a check box.
    void choose(const QString& name, bool on = true)
    {
        // The state is set before the message goes out, so the handler finds the control as the
        // user would have left it. It may then set it back, as the refused writes below show.
        uiSetSelected(page.find(name), on, false);
        send(UiNotify::kSelectChanged, name, on ? 1 : 0);
    }
    void moveSlider(const QString& name, int value)
    {
        auto* s = qobject_cast<QAbstractSlider*>(page.find(name));
        ASSERT_NE(s, nullptr) << name.toStdString();
        {
            // Blocks the slider's own signal while its value changes, so that the handler sees the
            // move once, through the message sent after this block.
            const QSignalBlocker block(s);
            s->setValue(value);
        }
        send(UiNotify::kValueChanged, name, value);
    }
    void saveCurve(const QString& name)
    {
        uiSetText(page.find("custom_eq_name_edit"), name);
        send(UiNotify::kClick, "hs_EQ_btn_save");
    }
    // Gives the writes in call order as "property=value". It reads whole numbers only; the
    // microphone level, a float, is checked on lib.writes() directly.
    std::vector<std::string> writes() const
    {
        std::vector<std::string> out;
        for (const auto& w : lib.writes()) out.push_back(w.property + "=" + std::to_string(w.intValue()));
        return out;
    }
    bool selected(const char* name) const { return uiIsSelected(page.find(name)); }
    int comboCount() const { return uiItemCount(page.find("custom_eq_name_combo")); }
    int comboSelection() const { return uiCurSel(page.find("custom_eq_name_combo")); }

    Page page{"XML/DeviceXml/de6533device.xml"};
    FakeAudioLib lib;
    std::unique_ptr<CTalvaneDE6533Device> headset;
    QStringList asked;
};

// One run of the equaliser: the steps to take and the state expected afterwards in the model, the
// controls and the library.
struct EqualiserCase {
    const char* what;
    std::function<void(HeadsetPanels&)> steps;
    // Also names the option that must be selected, since the check builds "6533_eq_option_" plus
    // this number.
    int eqType;
    bool customEnabled;
    int curves;
    // Index in the combo of saved curves, counted from 0; -1 means that none is selected.
    int selection;
    std::vector<std::string> lastWrites;  // the library writes of the last step (empty: not checked)
    // Keys of the questions put to the user. Unlike lastWrites this list is compared in each case,
    // so an empty one demands silence.
    QStringList asked;
};

}  // namespace

TEST_F(HeadsetPanels, EqualiserRules)
{
    const EqualiserCase cases[] = {
        {"band moved under a preset: custom, nothing selected, one band written",
         [](HeadsetPanels& t) {
             t.choose("6533_eq_option_4");
             t.lib.calls.clear();
             // Sliders count from 0 and library properties from 1, so slider 3 is written as
             // EQ_Slider4. Moving it under preset 4 also switches the type to custom.
             t.moveSlider("6533_eq_hz_slider_3", 6);
         },
         kEqTypeCustom,
         true,
         0,
         -1,
         {"EQ_Slider4=6"},
         {}},
        {"21st curve: nothing happens, nothing said",
         [](HeadsetPanels& t) {
             t.choose("6533_eq_option_13");
             // Twenty curves are the limit. "Curve 0" to "Curve 19" are kept and the last one
             // stays selected at index 19; "Curve 20" is dropped without a question.
             for (int i = 0; i < 21; ++i) t.saveCurve(QStringLiteral("Curve %1").arg(i));
         },
         kEqTypeCustom,
         true,
         20,
         19,
         {},
         {}},
        {"name taken in another letter case: message_text_5",
         [](HeadsetPanels& t) {
             t.choose("6533_eq_option_13");
             t.saveCurve("Mine");
             // Names are compared without case, so "MINE" collides with "Mine": one question is
             // put, and the list still holds a single curve.
             t.saveCurve("MINE");
         },
         kEqTypeCustom,
         true,
         1,
         0,
         {},
         {"message_text_5"}},
        {"deleting the only curve: preset 1, custom controls off",
         [](HeadsetPanels& t) {
             t.choose("6533_eq_option_13");
             t.moveSlider("6533_eq_hz_slider_0", 4);
             t.saveCurve("Only");
             // No question is expected before a delete. With the list empty there is no custom
             // curve left to show, so the type falls back to preset 1 and the custom controls are
             // disabled.
             t.send(UiNotify::kClick, "hs_EQ_btn_delete");
         },
         1,
         false,
         0,
         -1,
         {},
         {}},
        {"picking a saved curve writes its ten bands",
         [](HeadsetPanels& t) {
             t.choose("6533_eq_option_13");
             t.moveSlider("6533_eq_hz_slider_9", -7);
             t.saveCurve("First");
             t.moveSlider("6533_eq_hz_slider_9", 3);
             t.saveCurve("Second");
             // Forgets the writes made while the two curves were set up, so that the list below
             // holds only those caused by the pick.
             t.lib.calls.clear();
             // Goes back to "First", saved with slider 9 at -7, while the sliders still show
             // "Second" with 3. EQ_Slider10=-7 proves that the stored values are written and not
             // the current ones.
             uiSelectItem(t.page.find("custom_eq_name_combo"), 0, false);
             t.send(UiNotify::kItemSelect, "custom_eq_name_combo", 0);
         },
         kEqTypeCustom,
         true,
         2,
         0,
         {"Enable_EQ_GFX=1", "EQ_Slider1=0", "EQ_Slider2=0", "EQ_Slider3=0", "EQ_Slider4=0", "EQ_Slider5=0",
          "EQ_Slider6=0", "EQ_Slider7=0", "EQ_Slider8=0", "EQ_Slider9=0", "EQ_Slider10=-7"},
         {}},
    };
    for (const EqualiserCase& c : cases) {
        // The framework has already called SetUp once; calling it again gives each case a new
        // headset object. The page and the fake library are shared by the cases, so initPage and
        // refreshPage must bring the controls back in line.
        SetUp();
        // SetUp does not reset this list, so questions of the previous case would otherwise count
        // here.
        asked.clear();
        c.steps(*this);
        EXPECT_EQ(headset->audio().block().eqType, c.eqType) << c.what;
        EXPECT_TRUE(selected(("6533_eq_option_" + std::to_string(c.eqType)).c_str())) << c.what;
        EXPECT_EQ(page.find("custom_eq_option_layout")->isEnabled(), c.customEnabled) << c.what;
        EXPECT_EQ(comboCount(), c.curves) << c.what;
        EXPECT_EQ(comboSelection(), c.selection) << c.what;
        if (!c.lastWrites.empty()) {
            EXPECT_EQ(writes(), c.lastWrites) << c.what;
        }
        EXPECT_EQ(asked, c.asked) << c.what;
        // Each band slider says its frequency and its value.
        auto* band = page.find("6533_eq_hz_slider_2");
        // The text must follow the slider's present value in each case, whether that came from a
        // preset, a saved curve or a move.
        EXPECT_EQ(band->accessibleDescription(),
                  QStringLiteral("125 Hz %1 dB").arg(qobject_cast<QAbstractSlider*>(band)->value()))
            << c.what;
        TearDown();
    }
}

TEST_F(HeadsetPanels, MicrophoneAndMonitoringKeepWhatTheLibraryRefused)
{
    choose("6533_MicIn_option", false);
    // The option means "microphone on" while the property means "muted", so switching it off
    // writes 1.
    EXPECT_EQ(writes(), std::vector<std::string>{"MuteControl=1"});
    EXPECT_FALSE(selected("6533_MicIn_option"));
    EXPECT_EQ(headset->audio().block().micInSelect, 0);

    lib.calls.clear();
    moveSlider("6533_MicIn_slider", 37);
    // Fatal on purpose, because the next line indexes the list.
    ASSERT_EQ(lib.writes().size(), 1u);
    // The slider runs in percent and the library takes a fraction: 37 becomes 0.37, while the
    // model keeps 37.
    EXPECT_FLOAT_EQ(lib.writes()[0].floatValue(), 0.37f);
    EXPECT_EQ(headset->audio().block().micInValue, 37);

    // A refused write leaves the model and puts the control back.
    lib.writeResults["AAMuteControl"] = 5;
    // A result other than 0 makes the fake library refuse the write to that property.
    lib.writeResults["AAVolumeScalarControl"] = 5;
    // The starting level and switch are read instead of assumed, so the test holds whatever the
    // fake library reports at first.
    const int level = headset->audio().block().micMonitorValue;
    const bool on = headset->audio().block().micMonitorSelect != 0;
    // Asks for the opposite of the present state; asking for the same state would prove nothing
    // about putting it back.
    choose("6533_MicMoniter_option", !on);
    EXPECT_EQ(selected("6533_MicMoniter_option"), on);
    // Picks a target that is sure to differ from the current level: 20 if that is 80, otherwise
    // 80.
    moveSlider("6533_MicMoniter_slider", level == 80 ? 20 : 80);
    EXPECT_EQ(qobject_cast<QAbstractSlider*>(page.find("6533_MicMoniter_slider"))->value(), level);
    EXPECT_EQ(headset->audio().block().micMonitorValue, level);
}

// The steps run in order on one headset: switch on, pick a voice, switch off. Switching on also
// turns the microphone echo off, but switching off does not bring it back.
TEST_F(HeadsetPanels, VoiceChangerSwitchesEchoOffOnlyWhenTurnedOn)
{
    struct Step {
        const char* control;
        bool on;
        std::vector<std::string> writes;
        bool layoutEnabled;
    } steps[] = {
        {"magic_enable_option", true, {"Enable_MAGICVOICE=1", "Enable_MICECHO=0"}, true},
        {"magic_option_3", true, {"MagicVoice_Selection=2"}, true},
        {"magic_enable_option", false, {"Enable_MAGICVOICE=0"}, false},
    };
    for (const Step& s : steps) {
        lib.calls.clear();
        // "magic_option_3" is written as MagicVoice_Selection=2, because the options count from 1
        // and the library from 0.
        choose(s.control, s.on);
        EXPECT_EQ(writes(), s.writes) << s.control << " " << s.on;
        EXPECT_EQ(page.find("magic_option_layout")->isEnabled(), s.layoutEnabled) << s.control;
    }
    // Switching the changer off keeps the chosen voice, so it is there for the next time.
    EXPECT_EQ(headset->audio().block().magicType, 3);
    EXPECT_TRUE(selected("magic_option_3"));
}

TEST(HeadsetPanelsWithoutLibrary, PageSaysSoOnceAndSwitchesTheSoundSectionsOff)
{
    Page page("XML/DeviceXml/de6533device.xml");
    ASSERT_TRUE(page.root);
    // Both rounds use the same page, first with a working library and then without, so the second
    // has to switch off what the first left enabled.
    for (bool present : {true, false}) {
        FakeAudioLib lib;
        if (!present) lib.playbackDevices.clear();  // nothing usable behind the library
        lib.initResult = present ? 0 : 3;
        CTalvaneDE6533Device headset(nullptr, &lib);
        headset.setView(page.view.get());
        headset.initPage();
        showHeadsetAudioAvailability(headset, *page.view);
        QWidget* banner = page.find("headset_audio_banner");
        // isHidden instead of isVisible: the page is never shown, and a child of an unshown window
        // is not visible in either case.
        EXPECT_EQ(banner->isHidden(), present);
        EXPECT_EQ(page.find("6533_voice_Op_tab")->isEnabled(), present);
        EXPECT_EQ(page.find("Voice6533ControlItem")->isEnabled(), present);
        EXPECT_EQ(page.find("MagicControlItem")->isEnabled(), present);
        if (!present) {
            // The banner has to name the library call that failed and also say something about
            // lighting, which goes on working.
            EXPECT_TRUE(uiText(banner).contains("ConfLibInit called failed!")) << uiText(banner).toStdString();
            EXPECT_TRUE(uiText(banner).contains("lighting")) << uiText(banner).toStdString();
        }
        // The lighting section stays.
        EXPECT_TRUE(page.find("deng_Op_tab")->isEnabled());
        // Headset and library live for one round only, while the page stays for the next, so the
        // view is detached before they go.
        headset.setView(nullptr);
    }
}

// ---- the recoil editor

namespace {
// Runs the recoil editor on real files in a temporary folder. Questions, messages and results go
// into lists instead of dialogs.
class RecoilEditor : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(page.root);
        shoot = page.root->findChild<CShootControlUI*>(QStringLiteral("ShootControlItem"));
        ASSERT_NE(shoot, nullptr);
        folder = std::filesystem::path(dir.path().toStdString()) / "Mouse";
        defaults = std::filesystem::path(dir.path().toStdString()) / "DefaultData";
        std::filesystem::create_directories(defaults);
        // Each gun's default moves down by a different amount, g + 1, so a field shows which
        // pattern was loaded: gun 0 has 1, gun 2 has 3.
        for (int g = 0; g < 4; ++g)
            ASSERT_TRUE(writeJsonFile(patternFilePath(defaults, g), makePatternDocument({false, 1, false, g + 1, 50})));
        // Comes after the defaults are written, because binding fills the still missing pattern
        // folder from them and shows the first bullet.
        shoot->bind(folder, defaults);
        services.tellUser = [this](const QString& text) { told << text; };
        services.askUser = [this](const QString& key, int) { return (asked << key), 1; };
        services.reportResult = [this](int result) { results.push_back(result); };
    }
    bool send(const QString& type, const QString& name, qintptr wParam = 0)
    {
        TNotifyUI msg = page.message(type, name, wParam);
        return shoot->handleNotify(msg, *mouse, services);
    }
    // Setting the text alone changes nothing in the pattern; the loss of focus is what makes the
    // panel read, limit and store the field.
    void type(const char* edit, const char* text)
    {
        uiSetText(page.find(edit), QString::fromLatin1(text));
        send(UiNotify::kKillFocus, edit);
    }
    QString field(const char* edit) const { return uiText(page.find(edit)); }

    // Declared first and so destroyed last: the files outlive the page and its editor.
    QTemporaryDir dir;
    Page page{"XML/DeviceXml/mousedevice.xml"};
    // Owned by the page's widget tree, not by the fixture.
    CShootControlUI* shoot = nullptr;
    std::filesystem::path folder, defaults;
    // A mouse without a link is enough for editing. The saving test replaces it with one connected
    // to the emulator.
    std::unique_ptr<CTalvaneMouseDevice> mouse = std::make_unique<CTalvaneMouseDevice>();
    PanelServices services;
    QStringList told, asked;
    std::vector<int> results;
};
}  // namespace

TEST_F(RecoilEditor, PageStartMakesTheFilesAndShowsTheFirstBullet)
{
    for (int g = 0; g < 4; ++g) EXPECT_TRUE(readPatternFile(folder, g).has_value()) << g;
    EXPECT_EQ(shoot->currentGun(), 0);
    EXPECT_EQ(shoot->currentBullet(), 0);
    EXPECT_EQ(field("bullet_y_eidt"), "1");
    EXPECT_EQ(field("bullet_delay_eidt"), "50");
    // Bullets count from 0 inside and from 1 on the screen.
    EXPECT_EQ(uiText(page.find("bullet_select_index")), "1");
    // Each bullet says its move and its wait.
    EXPECT_EQ(page.find("bullet_op_4")->accessibleDescription(), "Move right 1, Move down 1, Wait 50 ms");

    uiSetSelected(page.find("shoot_gun_op_2"), true, false);
    send(UiNotify::kSelectChanged, "shoot_gun_op_2", 1);
    EXPECT_EQ(field("bullet_y_eidt"), "3");
    // The picture follows the gun: gun 2 shows tab 2 and draws into "shoot_path_2".
    EXPECT_EQ(uiCurrentTab(page.find("shoot_image_display_switch")), 2);
    auto* picture = page.root->findChild<CShootPathUI*>(QStringLiteral("shoot_path_2"));
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->path().size(), 30u);
    EXPECT_EQ(picture->path().back().y, 90);  // 30 bullets of 3 down
}

// Moves are limited to 0 to 255 and the wait to 0 to 65535. Leading digits count, so "12px" gives
// 12, and text without any gives 0. The field itself is rewritten with the value kept.
TEST_F(RecoilEditor, FieldsAreKeptToWhatTheMouseCarries)
{
    struct Case {
        const char* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"bullet_x_eidt", "300", "255"},         {"bullet_x_eidt", "-5", "0"},
        {"bullet_y_eidt", "abc", "0"},           {"bullet_y_eidt", "12px", "12"},
        {"bullet_delay_eidt", "99999", "65535"}, {"bullet_delay_eidt", "", "0"},
        {"bullet_delay_eidt", "90", "90"},
    };
    for (const Case& c : cases) {
        type(c.edit, c.typed);
        EXPECT_EQ(field(c.edit), QString::fromLatin1(c.shown)) << c.edit << " " << c.typed;
    }
    // Read back from the file. The rows all edit bullet 0 of gun 0, so the last one for each field
    // counts: x 0 from "-5", y 12 from "12px", wait 90.
    const auto saved = showBullet(folder, 0, 0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (BulletSettings{false, 0, false, 12, 90}));
}

TEST_F(RecoilEditor, BulletStepsStopAtTheEnds)
{
    // Stepping back from the first bullet and forward from the last stays where it is; there is no
    // wrapping round.
    send(UiNotify::kClick, "bullet_selected_prev");
    EXPECT_EQ(shoot->currentBullet(), 0);
    uiSetSelected(page.find("bullet_op_29"), true, false);
    send(UiNotify::kSelectChanged, "bullet_op_29", 1);
    send(UiNotify::kClick, "bullet_selected_next");
    EXPECT_EQ(shoot->currentBullet(), 29);
    EXPECT_TRUE(uiIsSelected(page.find("bullet_op_29")));
    EXPECT_EQ(uiText(page.find("bullet_select_index")), "30");
}

TEST_F(RecoilEditor, DirectionIsKeptAtOnceAndImportRefusesWhatIsNotAPattern)
{
    uiSetSelected(page.find("bullet_x_check"), true, false);
    send(UiNotify::kSelectChanged, "bullet_x_check", 1);
    EXPECT_EQ(uiTextKey(page.find("bullet_x_check")), "mouse_move_to_left_text");
    // Read from the pattern file without a click on save: that button is for sending to the mouse,
    // while edits go to disk at once.
    EXPECT_TRUE(showBullet(folder, 0, 0)->xLeft);

    const std::string before = readWholeFile(patternFilePath(folder, 0)).value_or("");
    const std::filesystem::path bad = std::filesystem::path(dir.path().toStdString()) / "bad.shoot";
    Json::Value outOfRange = makePatternDocument();
    // Otherwise a well-formed pattern, so only a check of the single values can refuse it. The
    // other two texts fail earlier, as no JSON and as an incomplete event.
    outOfRange["Events"][9]["Button"] = 400;
    for (const std::string& text :
         {std::string("not json"), std::string(R"({"Events":[{"Action":"down"}]})"), outOfRange.toStyledString()}) {
        ASSERT_TRUE(writeFileAtomic(bad, text));
        // Takes the place of the file dialog and returns the bad file.
        shoot->chooseFile = [&](bool) { return QString::fromStdString(bad.string()); };
        told.clear();
        send(UiNotify::kClick, "shootdate_import_btn");
        ASSERT_EQ(told.size(), 1) << text;
        EXPECT_TRUE(told[0].contains("nothing was changed")) << told[0].toStdString();
        // A refused import must leave the pattern file the same to the byte.
        EXPECT_EQ(readWholeFile(patternFilePath(folder, 0)).value_or(""), before);
    }
}

TEST_F(RecoilEditor, SavingSendsTheFourPatternsToTheMouseWithProgress)
{
    auto emu = std::make_shared<sim::CEmulator>();
    const int id = emu->plug("mouse");
    auto backend = sim::asBackend(emu);
    auto found = findDevices(*backend);
    ASSERT_EQ(found.size(), 1u);
    std::unique_ptr<CTalvaneUSBDevice> object = createDeviceObject(found[0], backend);
    ASSERT_TRUE(object);
    // Hands ownership from the base pointer to the fixture's typed one; the assertion after it
    // catches an object of another class.
    mouse.reset(dynamic_cast<CTalvaneMouseDevice*>(object.release()));
    ASSERT_TRUE(mouse);

    type("bullet_x_eidt", "12");
    send(UiNotify::kClick, "shootdate_save_btn");
    // Still disabled when the click returns, because the transfer goes on afterwards. This also
    // keeps a second one from being started meanwhile.
    EXPECT_FALSE(page.find("shootdate_save_btn")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    // Exactly one report for the whole transfer, not one for each of the four patterns.
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_TRUE(page.find("shootdate_save_btn")->isEnabled());
    EXPECT_TRUE(page.find("shootdate_save_progress")->isHidden());

    const auto blob = buildRecoilBlob(folder);
    ASSERT_TRUE(blob);
    // The expected bytes are built from the same pattern files, so the edit made above has to be
    // in the emulated memory as well.
    EXPECT_EQ(emu->device(id)->memory(sim::Area::RecoilData, 0, blob->size()), *blob);
    // Ends the panel's transfer while the mouse still exists; the fixture destroys the mouse
    // before the page that holds the editor.
    shoot->finishTransfer();
}
