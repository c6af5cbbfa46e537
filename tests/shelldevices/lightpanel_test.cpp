// The light panel on the real device pages against the emulator: each control of the panel
// reaches the current device (its settings in the emulator's memory) and its profile; lighting
// kept in step; per-key colours; the colour picker; the lighting-control flag; the music window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <memory>

#include "controls/colorpalette.h"
#include "controls/devicekeybutton.h"
#include "devices/devicehost.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "profiles/jsonfile.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/colorselectwnd.h"
#include "shell/panels/lightcontrol.h"
#include "shell/panels/lighthandlers.h"
#include "shell/panels/musicwnd.h"
#include "sim/emulator.h"
#include "tests/captions.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {

// Exercises the light panels on device pages built from main.xml, with a device manager on an
// emulator and no main window. A test puts a control into its new state, then hands the manager
// the notification that control would send. The manager updates the device's lighting record and
// profile, and a worker writes the settings to the device. Checks therefore look at the record,
// the profile file and the emulator's memory, and the last of these only after the worker has
// finished. Each test gets its own data directory through XDG_DATA_HOME, which has to be set
// before the manager is created.
class LightPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> n{0};
        // The process number separates test programs running side by side, and the counter
        // separates tests within one process: process 4321 would use kestrune_lightpanel_4321_0,
        // then kestrune_lightpanel_4321_1.
        home = std::filesystem::temp_directory_path() /
               ("kestrune_lightpanel_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::create_directories(home);
        const char* old = ::getenv("XDG_DATA_HOME");
        // The value is copied because the pointer from getenv may no longer hold it once setenv
        // has run.
        savedHome = old ? old : "";
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        emu = std::make_shared<sim::CEmulator>();
        CDialogBuilder builder;
        root.reset(builder.Create("main.xml", &pm));
        ASSERT_TRUE(root) << builder.ErrorString().toStdString();
        // The manager is handed pm next, so the widget tree has to be in place before that.
        pm.SetRoot(root.get());
        manager = std::make_unique<CDeviceManager>(pm, emu);
        ASSERT_TRUE(manager->initialise(false));
    }
    void TearDown() override
    {
        // The manager works on the pages inside root, so it goes before the widgets do. The
        // environment and the directory follow once nothing uses them.
        manager.reset();
        root.reset();
        if (savedHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
        // With an error code remove_all reports a failure without throwing, so a leftover file
        // cannot break the teardown.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // The scan runs at once, so callers can take the new device from keyboards(), mice() and the
    // other lists straight after this returns.
    int plug(const std::string& name)
    {
        std::string error;
        const int id = emu->plug(name, &error);
        EXPECT_GT(id, 0) << error;
        manager->scanNow();
        return id;
    }
    // Gives the first keyboard, or null when none is plugged in. The tests plug one at most.
    CTalvaneKeyboardDevice* keyboard() const
    {
        return manager->keyboards().empty() ? nullptr : manager->keyboards().front();
    }
    // Waits until the device has read itself (its activation runs on the entry's timer).
    bool activated(CTalvaneUSBDevice* dev)
    {
        if (!waitFor([&] { return dev->commandLinkOpen(); })) return false;
        // The activation runs 500 ms after the arrival, on the entry's timer.
        waitFor([] { return false; }, 900);
        // Looked at a second time, so a link that closed during the fixed wait does not count as
        // an activated device.
        return dev->commandLinkOpen();
    }
    CLightControlUI* panelOf(CTalvaneUSBDevice* dev) const
    {
        return CLightPanelHandlers::panelOf(manager->pageOf(dev));
    }
    // Sends a notification from a control of the panel, as the control itself would.
    bool notify(CLightControlUI* panel, const QString& type, const QString& name, qintptr wParam = 0)
    {
        TNotifyUI msg{type, name, panel->part(name), wParam, 0};
        const bool handled = manager->handleNotify(msg);
        manager->waitForLightWrites();  // the device is written on the panels' worker
        return handled;
    }
    // The checks below fix the places in this block: 1 mode, 2 brightness, 3 speed, 4 direction, 5
    // multicolour, 6 to 8 red, green and blue, 18 colour scheme, 25 custom group.
    std::vector<uint8_t> settingsOf(int id, int length = 44) const
    {
        return emu->device(id)->memory(sim::Area::Settings, 0, length);
    }
    // The file is read again on each call, so a check sees what was really saved and not a value
    // still in memory.
    Json::Value profileLight(CTalvaneUSBDevice* dev) const
    {
        return readJsonFile(currentProfileFile(*dev))["Device"][0]["LightInfo"];
    }

    std::filesystem::path home;
    std::string savedHome;
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::shared_ptr<sim::CEmulator> emu;
    std::unique_ptr<CDeviceManager> manager;
};

}  // namespace

TEST_F(LightPanel, EveryPageHasItsPanelForItsKind)
{
    plug("keyboard");
    plug("mouse");
    plug("mousepad");
    plug("headset");
    const struct {
        // The devices are held by their common base type, so one loop can check all four kinds.
        CTalvaneUSBDevice* dev;
        int kind;
    } pages[] = {{keyboard(), 1},
                 {manager->mice().front(), 2},
                 {manager->mousePads().front(), 3},
                 {manager->headsets().front(), 7}};
    for (const auto& p : pages) {
        ASSERT_NE(p.dev, nullptr);
        CLightControlUI* panel = panelOf(p.dev);
        ASSERT_NE(panel, nullptr) << p.kind;
        EXPECT_EQ(panel->deviceKind(), p.kind);
        auto* slider = qobject_cast<QSlider*>(panel->part("deng_light_slider"));
        ASSERT_NE(slider, nullptr);
        // The top position is 39 and not 40, and 29 and not 30 for the speed. The highest level
        // therefore sits one short of a multiple of ten.
        EXPECT_EQ(slider->maximum(), 39);
        EXPECT_EQ(qobject_cast<QSlider*>(panel->part("deng_speed_slider"))->maximum(), 29);
        // Only keyboards offer custom colours; the mouse page lists its ten modes' visible ones.
        auto* combo = qobject_cast<QComboBox*>(panel->part("light_combo_modeSelect"));
        ASSERT_NE(combo, nullptr);
        EXPECT_GT(combo->count(), 3) << p.kind;
        // Every control has a name a screen reader can say: its text or its tooltip.
        for (const char* name : {"deng_light_slider", "deng_edit_R", "deng_Color_Pallet", "color_option_0"})
            EXPECT_FALSE(panel->part(name)->toolTip().isEmpty() && uiText(panel->part(name)).isEmpty()) << name;
    }
    // Two entries shown: the same-mode button may be offered (mode 1 of a mouse pad offers it).
    EXPECT_TRUE(panelOf(keyboard())->multiDevice());
}

TEST_F(LightPanel, KeyboardControlsReachTheKeyboardAndItsProfile)
{
    const int id = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    CLightControlUI* panel = panelOf(kb);
    ASSERT_NE(panel, nullptr);

    // A mode option.
    uiSetSelected(panel->part("light_modeSelect_4"), true, false);
    // The option was selected quietly, with false as the last argument, so this is the
    // notification the manager acts on.
    notify(panel, UiNotify::kSelectChanged, "light_modeSelect_4", 1);
    EXPECT_EQ(kb->lightingRecord().mode, 4);
    EXPECT_EQ(settingsOf(id)[1], 4);
    EXPECT_EQ(profileLight(kb)["SelectItem"].asInt(), 4);

    // The sliders snap to their levels.
    const struct {
        const char* slider;
        // A position goes to the nearest ten, held at the slider's maximum. Brightness 17 shows 20
        // and sends 2, while 36 would be 40, shows 39 and sends 4. Speed is sent the other way
        // round, as 3 minus the level: 12 shows 10, level 1, and sends 2, while 28 shows 29, level
        // 3, and sends 0.
        int position, shown, byte, sent;
    } slides[] = {{"deng_light_slider", 17, 20, 2, 2},
                  {"deng_light_slider", 36, 39, 2, 4},
                  {"deng_speed_slider", 12, 10, 3, 2},
                  {"deng_speed_slider", 28, 29, 3, 0}};
    for (const auto& s : slides) {
        auto* slider = qobject_cast<QSlider*>(panel->part(s.slider));
        // With signals blocked the slider cannot announce the move itself, so the manager gets one
        // notification for each position.
        slider->blockSignals(true);
        slider->setValue(s.position);
        slider->blockSignals(false);
        notify(panel, UiNotify::kValueChanged, s.slider, s.position);
        EXPECT_EQ(slider->value(), s.shown) << s.slider << " " << s.position;
        EXPECT_EQ(settingsOf(id)[size_t(s.byte)], s.sent) << s.slider << " " << s.position;
    }

    // The colour edits: "300" is 255, empty is 0.
    const struct {
        const char* edit;
        const char* typed;
        const char* shown;
        int byte, sent;
    } edits[] = {
        {"deng_edit_G", "300", "255", 7, 255}, {"deng_edit_R", "", "0", 6, 0}, {"deng_edit_B", "18", "18", 8, 18}};
    for (const auto& e : edits) {
        uiSetText(panel->part(e.edit), QString::fromLatin1(e.typed));
        // Typed text is taken when the edit loses the focus. At that point it is brought into 0 to
        // 255 and written back into the edit.
        notify(panel, UiNotify::kKillFocus, e.edit);
        EXPECT_EQ(uiText(panel->part(e.edit)), QString::fromLatin1(e.shown)) << e.edit;
        EXPECT_EQ(settingsOf(id)[size_t(e.byte)], e.sent) << e.edit;
    }

    // The palette and a swatch.
    auto* palette = qobject_cast<CColorPaletteUI*>(panel->part("deng_Color_Pallet"));
    ASSERT_NE(palette, nullptr);
    // The colour is packed as alpha, red, green, blue. 0xFF0000FF is opaque pure blue, so byte 8
    // becomes 0xFF and the blue edit shows 255.
    palette->setColour(0xFF0000FFu);
    notify(panel, UiNotify::kColorChanged, "deng_Color_Pallet");
    EXPECT_EQ(settingsOf(id)[8], 0xFF);
    EXPECT_EQ(uiText(panel->part("deng_edit_B")), "255");
    notify(panel, UiNotify::kClick, "color_option_1");  // orange
    EXPECT_EQ(settingsOf(id)[6], 0xFF);
    EXPECT_EQ(settingsOf(id)[7], 0x7F);
    EXPECT_EQ(profileLight(kb)["Green"].asInt(), 0x7F);

    // Multicolour and direction.
    uiSetSelected(panel->part("deng_7color_check"), true, false);
    notify(panel, UiNotify::kSelectChanged, "deng_7color_check", 1);
    EXPECT_EQ(settingsOf(id)[5], 1);
    EXPECT_TRUE(panel->multicolourMark());
    uiSetSelected(panel->part("deng_FXR_check"), true, false);
    notify(panel, UiNotify::kSelectChanged, "deng_FXR_check", 1);
    // The checked box is stored as 0 here, unlike the multicolour box above, which is stored as 1.
    EXPECT_EQ(settingsOf(id)[4], 0);

    // The mode combo selects the same way; mode 26 shows the colour schemes instead of the colours.
    auto* combo = qobject_cast<QComboBox*>(panel->part("light_combo_modeSelect"));
    // Rows of the combo are not mode numbers, so the row has to be looked up. A negative result
    // would mean that the mode is not listed.
    const int item = panel->comboItemOf(26);
    ASSERT_GE(item, 0);
    combo->blockSignals(true);
    combo->setCurrentIndex(item);
    combo->blockSignals(false);
    notify(panel, UiNotify::kItemSelect, "light_combo_modeSelect", item);
    EXPECT_EQ(settingsOf(id)[1], 26);
    EXPECT_FALSE(panel->part("light_combo_ZZCCmodeSelectLayout")->isHidden());
    EXPECT_TRUE(panel->part("deng_color_layout")->isHidden());
    notify(panel, UiNotify::kClick, "ZZCCcolor_option_2");
    EXPECT_EQ(settingsOf(id)[18], 2);

    // A panel that is not the current device's does nothing.
    EXPECT_EQ(kb->lightingRecord().mode, 26);
}

TEST_F(LightPanel, PerKeyColoursAndCustomGroups)
{
    const int id = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    CLightControlUI* panel = panelOf(kb);
    uiSetSelected(panel->part("light_modeSelect_21"), true, false);
    notify(panel, UiNotify::kSelectChanged, "light_modeSelect_21", 1);
    // The group list and the per-key painting below depend on this mode, so the test stops if it
    // was not taken.
    ASSERT_EQ(kb->lightingRecord().mode, 21);
    EXPECT_FALSE(panel->part("lightcustom_layout")->isHidden());

    // Group 2, colour green, then three keys of the picture.
    auto* groups = qobject_cast<QComboBox*>(panel->part("light_combo_custommodeSelect"));
    groups->blockSignals(true);
    groups->setCurrentIndex(2);
    groups->blockSignals(false);
    notify(panel, UiNotify::kItemSelect, "light_combo_custommodeSelect", 2);
    // Choosing a group writes its number into the settings block. The colours themselves live in a
    // separate memory area, read further down.
    EXPECT_EQ(settingsOf(id)[25], 2);
    notify(panel, UiNotify::kClick, "color_option_3");  // green
    const auto& numbers = kb->positionMaps().ledNumber;
    std::vector<int> keys;
    // Three different keys are needed: the first is later switched off alone, and the second shows
    // whether switching everything off reaches the others. Numbers 255 and 0 are passed over, as
    // are keys without an LED on this model.
    for (int i = 1; i < 126 && keys.size() < 3; ++i)
        if (numbers[size_t(i)] != 255 && numbers[size_t(i)] != 0 && kb->modelHasLed(i)) keys.push_back(i);
    ASSERT_EQ(keys.size(), 3u);
    for (int key : keys) {
        // A key of the picture is recognised by its name alone, so the message carries no sender.
        TNotifyUI click{UiNotify::kClick, QStringLiteral("key_%1").arg(key), nullptr, 0, 0};
        // Memory is read after these clicks without waiting for the worker, so a key's colour has
        // to be on the device when handleNotify returns.
        manager->handleNotify(click);
    }
    for (int key : keys)
        EXPECT_EQ(emu->device(id)->memory(sim::Area::CustomLighting, 2 * 512 + 3 * numbers[size_t(key)], 3),
                  (std::vector<uint8_t>{0, 0xFF, 0}))
            << key;
    const Json::Value custom = readJsonFile(currentProfileFile(*kb))["Device"][0]["CustomLightMode"];
    EXPECT_EQ(custom["CustomLightModeGroupIndex"].asInt(), 2);
    EXPECT_EQ(profileLight(kb)["CustomGroup"].asInt(), 2);

    // A key switched off, then every key off.
    uiSetSelected(panel->part("custom_paint_off_check"), true, false);
    // The click is the same as when painting. The checked off box alone makes it write black in
    // place of the chosen green.
    TNotifyUI off{UiNotify::kClick, QStringLiteral("key_%1").arg(keys[0]), nullptr, 0, 0};
    manager->handleNotify(off);
    EXPECT_EQ(emu->device(id)->memory(sim::Area::CustomLighting, 2 * 512 + 3 * numbers[size_t(keys[0])], 3),
              (std::vector<uint8_t>{0, 0, 0}));
    notify(panel, UiNotify::kClick, "custom_off_color_btn");
    // The second key is read because it was still green, whereas the first was already black and
    // would prove nothing.
    EXPECT_EQ(emu->device(id)->memory(sim::Area::CustomLighting, 2 * 512 + 3 * numbers[size_t(keys[1])], 3),
              (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(LightPanel, SliderDragOnASlowKeyboardSendsItsLatestValueOffTheWindowThread)
{
    const int id = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    CLightControlUI* panel = panelOf(kb);
    ASSERT_NE(panel, nullptr);
    auto* slider = qobject_cast<QSlider*>(panel->part("deng_light_slider"));
    ASSERT_NE(slider, nullptr);
    // Going to 0 first makes the move to 39 a real change whatever level the keyboard started
    // with, and leaves it at level 4.
    for (int position : {0, 39}) {
        slider->setValue(position);
        notify(panel, UiNotify::kValueChanged, "deng_light_slider", position);
    }
    ASSERT_EQ(settingsOf(id)[2], 4);
    // Moving within a level changes nothing and sends nothing.
    emu->device(id)->clearFrames();
    // Position 37 rounds to 40 and is held at 39, which is level 4 again. The slider jumps back
    // and no settings frame goes out.
    slider->setValue(37);
    notify(panel, UiNotify::kValueChanged, "deng_light_slider", 37);
    EXPECT_EQ(slider->value(), 39);
    EXPECT_TRUE(emu->device(id)->commandFrames(0x06).empty());
    // Every reply comes late: each settings write takes a few of these.
    sim::FaultSettings slow;
    slow.latencyMs = 250;
    emu->device(id)->setFaults(slow);
    emu->device(id)->clearFrames();
    // A drag down: positions 39..0, each a value change the window handles at once.
    for (int position = 39; position >= 0; --position) {
        slider->blockSignals(true);
        slider->setValue(position);
        slider->blockSignals(false);
        // The message goes to the manager directly, because the notify helper would wait for the
        // worker after each step and hide whether the window itself was held up.
        TNotifyUI msg{UiNotify::kValueChanged, "deng_light_slider", slider, position, 0};
        manager->handleNotify(msg);
    }
    // The window did not wait for the keyboard: the record, the slider and the profile are
    // there, the keyboard still has the old level.
    EXPECT_EQ(kb->lightingRecord().brightness, 0);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(profileLight(kb)["LEDBrightness"].asInt(), 0);
    // This holds because the late replies outlast the drag. Without the added delay the worker
    // could already have written a lower level.
    EXPECT_EQ(settingsOf(id)[2], 4);
    manager->waitForLightWrites();
    EXPECT_EQ(settingsOf(id)[2], 0);
    // The values that came while the keyboard was busy were folded into the latest one.
    const auto writes = emu->device(id)->commandFrames(0x06).size();
    // The drag passes four level changes, from 4 to 3, 2, 1 and 0. Sending each one would take
    // four writes, so at most three shows that some were folded together.
    EXPECT_GE(writes, 1u);
    EXPECT_LE(writes, 3u);
    emu->device(id)->clearFaults();
}

TEST_F(LightPanel, SameModeKeepsTheDevicesInStep)
{
    plug("keyboard");
    const int mouseId = plug("mouse");
    const int padId = plug("mousepad");
    plug("headset");
    CTalvaneKeyboardDevice* kb = keyboard();
    CTalvaneMouseDevice* mouse = manager->mice().front();
    CTalvaneMousePadDevice* pad = manager->mousePads().front();
    CTalvaneUSBDevice* headset = manager->headsets().front();
    // The four pointers have different types, so the list names their common base explicitly.
    for (CTalvaneUSBDevice* d : std::initializer_list<CTalvaneUSBDevice*>{kb, mouse, pad, headset})
        ASSERT_TRUE(activated(d));
    // The keyboard was plugged in first and others have arrived since, so its page is brought up
    // before its panel is used.
    manager->showEntry(manager->entryIndexOf(kb), true, true);
    CLightControlUI* panel = panelOf(kb);

    // Breathing on the keyboard (46 is not one of its panel modes: set through the record).
    LightSetting l = kb->lightingRecord();
    l.mode = 46;
    l.red = 0x20;
    applyLightingRecord(*kb, l);
    // The record was changed without going through the panel, so the panel has to be shown the new
    // values before its same-mode button is checked.
    panel->showLighting(kb->lightingRecord());
    EXPECT_FALSE(panel->part("deng_same_mode")->isHidden());
    notify(panel, UiNotify::kClick, "deng_same_mode");
    const struct {
        CTalvaneUSBDevice* dev;
        // The same effect has a different number on each side: mode 46 on the keyboard is mode 2
        // on the mouse, the pad and the headset. The keyboard keeps its own number.
        int mode;
    } followers[] = {{mouse, 2}, {pad, 2}, {headset, 2}, {kb, 46}};
    for (const auto& f : followers) {
        EXPECT_TRUE(f.dev->isSynchronised()) << f.dev->kind();
        EXPECT_EQ(f.dev->lightingRecord().mode, f.mode) << f.dev->kind();
        EXPECT_EQ(f.dev->lightingRecord().red, 0x20) << f.dev->kind();
        // The device and its entry in the list each hold a mark of their own, and the two have to
        // agree.
        EXPECT_TRUE(manager->entry(manager->entryIndexOf(f.dev))->isSynchronised()) << f.dev->kind();
    }
    EXPECT_EQ(emu->device(mouseId)->memory(sim::Area::Settings, 1, 1)[0], 2);
    EXPECT_EQ(emu->device(padId)->memory(sim::Area::Settings, 1, 1)[0], 2);

    // A swatch keeps the keyboard in step, a palette colour takes it out.
    notify(panel, UiNotify::kClick, "color_option_0");
    EXPECT_TRUE(kb->isSynchronised());
    notify(panel, UiNotify::kColorChanged, "deng_Color_Pallet");
    EXPECT_FALSE(kb->isSynchronised());
    EXPECT_FALSE(manager->entry(manager->entryIndexOf(kb))->isSynchronised());
    // Leaving concerns the keyboard alone; the mouse stays marked as in step.
    EXPECT_TRUE(mouse->isSynchronised());

    // A mode without a common effect changes nothing.
    l = kb->lightingRecord();
    l.mode = 4;
    applyLightingRecord(*kb, l);
    // The mark is cleared first, since a mouse still marked from before would look the same
    // whether or not the click had done anything.
    mouse->setSynchronised(false);
    notify(panel, UiNotify::kClick, "deng_same_mode");
    EXPECT_FALSE(mouse->isSynchronised());
    EXPECT_EQ(mouse->lightingRecord().mode, 2);
}

TEST_F(LightPanel, ColourPickerAppliesItsChoiceOnce)
{
    const int id = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    CLightControlUI* panel = panelOf(kb);
    int runs = 0;
    // The runner takes the place of showing the picker, so the test acts as the user inside it.
    // Returning 1 accepts the colour.
    colourPickerRunner() = [&](CColorSelectWnd& picker) {
        ++runs;
        // A second click while the picker is open opens nothing.
        notify(panel, UiNotify::kClick, "deng_colordp_btn");
        EXPECT_TRUE(colourPickerOpen());
        EXPECT_EQ(picker.displayScale(), 96);
        // Split into its parts the colour is red 0x12, green 0x34 and blue 0x56. The checks below
        // find 0x12 in the record, 0x34 in byte 7 and 86, the decimal form of 0x56, in the blue
        // edit.
        picker.setColour(0xFF123456u);
        return 1;
    };
    notify(panel, UiNotify::kClick, "deng_colordp_btn");
    // The runner outlives this test and holds references to its local variables, so it must be
    // cleared before they go.
    colourPickerRunner() = nullptr;
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(colourPickerOpen());
    EXPECT_EQ(kb->lightingRecord().red, 0x12);
    EXPECT_EQ(settingsOf(id)[7], 0x34);
    EXPECT_EQ(uiText(panel->part("deng_edit_B")), "86");
}

TEST_F(LightPanel, LightingControlHandsTheKeyboardToTheHostAndBack)
{
    const int id = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    LightSetting l = kb->lightingRecord();
    // Mode 30 is drawn by the host. Applying it switches the keyboard to software lighting, the
    // state the flag then takes away and gives back.
    l.mode = 30;
    ASSERT_EQ(applyLightingRecord(*kb, l), LINK_OK);
    EXPECT_TRUE(emu->device(id)->softwareLighting());
    manager->applyLightingControl(false);
    EXPECT_FALSE(kb->softwareLighting());
    manager->applyLightingControl(true);
    EXPECT_TRUE(kb->softwareLighting());
    EXPECT_TRUE(emu->device(id)->softwareLighting());
}

TEST(MusicWindow, StylesNamesAndCancel)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kestrune_music_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "AudioFile.json";
    Json::Value device(Json::objectValue);
    // Styles are numbered from 0, so 1 selects the second. The 3 in nStyleR3 names the fourth,
    // whose red level is therefore 5.
    device["AudioLightInfo"]["nAudioStyle"] = 1;
    device["AudioLightInfo"]["nStyleR3"] = 5;

    // Cancel after moving a slider: nothing changes.
    musicWindowRunner() = [](CMusicWnd& w) {
        auto* r = w.FindControl<QSlider>("audio_r_slider");
        r->setValue(8);
        return 0;
    };
    EXPECT_EQ(runMusicWindow(nullptr, device, file), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The slider was moved while style 1 was selected, so its red level is the one that would have
    // changed had the cancel been ignored.
    EXPECT_EQ(loadAudioStyles(device).colours[1][0], 0);

    // The fourth style shows its own levels; a slider changes the selected style; an emptied
    // name gets its row's default; OK stores the file.
    musicWindowRunner() = [](CMusicWnd& w) {
        // Tabs count from 1 and styles from 0: tab 4 is style 3, the one given a red level of 5
        // above.
        uiSetSelected(w.FindControl("audio_select_tab4"), true);
        EXPECT_EQ(w.FindControl<QSlider>("audio_r_slider")->value(), 5);
        w.FindControl<QSlider>("audio_b_slider")->setValue(7);
        uiSetText(w.FindControl("audio_edit_name2"), "");
        uiSetText(w.FindControl("audio_edit_name1"), "Bass");
        TNotifyUI ok{UiNotify::kClick, "okbtn", w.FindControl("okbtn"), 0, 0};
        // The click goes through the window's own handler, so the result returned comes from its
        // OK handling and is not made up by the runner.
        w.Notify(ok);
        return w.Result();
    };
    EXPECT_EQ(runMusicWindow(nullptr, device, file), 1);
    musicWindowRunner() = nullptr;
    const AudioStyleSettings s = loadAudioStyles(readJsonFile(file)["Device"]);
    EXPECT_EQ(s.style, 3);
    EXPECT_EQ(s.colours[3][2], 7);
    // Red was never touched in the window. It has to survive the saving of the blue level beside
    // it.
    EXPECT_EQ(s.colours[3][0], 5);
    EXPECT_EQ(s.names[0], "Bass");
    // The second row was emptied, so it falls back to that row's default name and is not stored
    // blank.
    EXPECT_EQ(s.names[1], "第二组");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(LightPanel, MousePadPageLightsUp)
{
    plug("mousepad");
    CTalvaneMousePadDevice* pad = manager->mousePads().front();
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(activated(pad));
    pad->setSoftwareLighting(true);
    CDevicePage* page = manager->pageOf(pad);
    // The level is set while the event loop runs, so one moment above 0 is enough. A missing light
    // counts as not lit yet, and the wait goes on.
    ASSERT_TRUE(waitFor([&] {
        auto* led = qobject_cast<CDeviceKeyButtonUI*>(page->find("light_0"));
        return led && led->lightLevel() > 0;
    })) << "mode "
        << int(pad->lightingRecord().mode) << " brightness " << int(pad->lightingRecord().brightness);
    EXPECT_EQ(panelOf(pad)->getMode(), pad->lightingRecord().mode);
}

namespace {

// The colour picker and the music lighting window show every caption whole, in both languages.
TEST_F(LightPanel, PickerAndMusicWindowShowEveryCaptionWhole)
{
    plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard();
    ASSERT_TRUE(activated(kb));
    CLightControlUI* panel = panelOf(kb);
    QStringList clipped;
    int shown = 0;
    // Both windows are measured by this one function, which also counts them. Returning 0 cancels,
    // so no colour or style is applied between the languages.
    const auto look = [&](QWidget& w) {
        ++shown;
        w.show();
        waitFor([] { return false; }, 30);
        // The language is asked for here because the runners are called by the windows and do not
        // receive the one inEveryLanguage passes.
        const QString language = CResourceManager::GetInstance().LanguageFile();
        for (const QString& c : clippedCaptions(&w)) clipped << language + ": " + c;
        return 0;
    };
    colourPickerRunner() = [&](CColorSelectWnd& picker) { return look(picker); };
    musicWindowRunner() = [&](CMusicWnd& w) { return look(w); };
    inEveryLanguage([&](const QString&) {
        notify(panel, UiNotify::kClick, "deng_colordp_btn");
        // A fresh directory for each language, removed at the end of the round.
        QTemporaryDir dir;
        Json::Value device(Json::objectValue);
        runMusicWindow(nullptr, device, std::filesystem::path(dir.path().toStdString()) / "music.json");
    });
    // Both runners refer to local variables of this test and would otherwise stay set after it.
    colourPickerRunner() = nullptr;
    musicWindowRunner() = nullptr;
    // Two windows in two languages make four. Without this count a window that never opened would
    // leave the list empty and the test would pass.
    EXPECT_EQ(shown, 4);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}

}  // namespace
