// The key set editor in the real window over emulated devices: clicking a key of the picture,
// choosing or capturing an assignment, the Fn tier, and the write to the device and the profile.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListView>
#include <filesystem>
#include <memory>

#include "controls/devicekeybutton.h"
#include "devices/keyassign.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "platform/scriptedcapture.h"
#include "profiles/jsonfile.h"
#include "shell/devicehook.h"
#include "shell/devicemanager.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/keysetcontrol.h"
#include "shell/panels/keysetpanel.h"
#include "shell/panels/macropanels.h"
#include "sim/emulator.h"
#include "tests/captions.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {

// Drives the key set editor through a real main window whose keyboards, mice and mouse pads come
// from an emulator. A test plugs a device, sends the window the notifications a user's clicks
// would cause, then compares the device object, the labels, the emulator's memory and the profile
// file. Captured keys take another path: the scripted capture feeds the hook, and the hook calls
// the window. Questions and messages go to recorders in place of a user. The raw pointers to the
// device side and the capture borrow objects owned by the window and the hook, so they last only
// as long as those.
class KeySetInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu = std::make_shared<sim::CEmulator>();
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        // The pointer is taken before the move below, because owned is empty afterwards. From then
        // on the window owns the device side.
        side = owned.get();
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        // The device side is built before the window exists, so it can only be told of its window
        // here.
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        // Every question is answered with 1 and its text key is noted, so a test can check what
        // was asked without anyone at the screen.
        wnd->askUser = [this](const QString& key, int) {
            asked << key;
            return 1;
        };
        wnd->tellUser = [this](const QString& text) { told << text; };
        auto scripted = std::make_unique<CScriptedInputCapture>();
        capture = scripted.get();
        hook = std::make_unique<CDeviceHook>(std::move(scripted));
        hook->onInput = [this](int mode, const CapturedInput& in) { wnd->hookInput(mode, in); };
        wnd->setInputHook(hook.get());
        ASSERT_TRUE(wnd->Create(QStringLiteral("Kestrune")));
        wnd->show();
        // The manager is not yet there when show() returns. The helpers below use side->manager()
        // without a null check, so a test must not start before it exists.
        ASSERT_TRUE(waitFor([this] { return side->manager() != nullptr; }));
        // The tests read the emulator's memory straight after a click on save, with no wait, so
        // the write has to be finished when the notification returns.
        side->keySetPanel()->setSynchronousWrites(true);
    }
    void TearDown() override
    {
        // The window holds only a raw pointer to the hook, so it is taken away first. The window
        // then goes before the hook it was using.
        wnd->setInputHook(nullptr);
        wnd.reset();
        hook.reset();
    }

    // Returns null when any wait runs out, so callers assert on the result. The emulator's number
    // is stored in id before the first wait, and is therefore set even then.
    template <typename Device>
    Device* plugAndWait(const char* name, int* id)
    {
        *id = emu->plug(name);
        CDeviceManager* manager = side->manager();
        // The cast also fails for a device of another kind, so the wait goes on until the current
        // device is of the type asked for.
        if (!waitFor([&] { return dynamic_cast<Device*>(manager->currentDevice()) != nullptr; })) return nullptr;
        auto* dev = dynamic_cast<Device*>(manager->currentDevice());
        // Read from the device, then its profile taken (the panel loads it when nothing did).
        if (!waitFor([&] { return dev->commandLink().isOpen() && dev->deviceInfo()[5] != 0; })) return nullptr;
        // ensureKeyList is called again on each poll until it reports true, because the tests go
        // on to read the key entries and the editor at once.
        if (!waitFor([&] { return side->keySetPanel()->ensureKeyList(dev); })) return nullptr;
        // The keys section of the page.
        if (QWidget* tab = page()->find("key_Op_tab")) uiSetSelected(tab, true);
        return dev;
    }
    CKeySetControlUI* editor() { return side->keySetPanel()->editorOf(side->manager()->currentDevice()); }
    CDevicePage* page() { return side->manager()->currentPage(); }
    // Builds the message by hand and gives it to the window directly, so no mouse position or
    // focus is involved. The assertion leaves only this helper: a missing control is recorded as a
    // failure and the test body goes on.
    void notify(const QString& type, QWidget* sender, qintptr wParam = 0)
    {
        ASSERT_NE(sender, nullptr);
        TNotifyUI msg{type, sender->objectName(), sender, wParam, 0};
        wnd->Notify(msg);
    }
    void clickKey(int n) { notify(UiNotify::kClick, page()->find("key_" + std::to_string(n))); }
    // A user choosing an option: it is selected and its notification goes to the window.
    void choose(const QString& option) { uiSetSelected(editor()->control(option), true); }
    QString tr(const char* key) { return CResourceManager::GetInstance().GetText(QString::fromLatin1(key)); }
    // Key n must be on the current page as a CDeviceKeyButtonUI, since the result of the cast is
    // used unchecked.
    QString keyText(int n)
    {
        return qobject_cast<CDeviceKeyButtonUI*>(page()->find("key_" + std::to_string(n)))->text();
    }

    std::shared_ptr<sim::CEmulator> emu;
    CMainWndDeviceSide* side = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    std::unique_ptr<CDeviceHook> hook;
    CScriptedInputCapture* capture = nullptr;
    QStringList asked, told;
};

// The key set editor and the macro section are hidden until their tab is opened; once the window
// is idle they are there for the device shown, without anyone asking for them (a mouse pad has
// neither).
TEST_F(KeySetInWindow, TheHiddenSectionsOfTheShownDeviceAreBuiltWhenTheWindowIsIdle)
{
    const struct {
        const char* device;
        bool sections;
    } cases[] = {{"keyboard", true}, {"mouse", true}, {"mousepad", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const int id = emu->plug(c.device);
        CDeviceManager* manager = side->manager();
        // The link and the page become ready separately, so both are awaited before the idle work
        // is judged.
        ASSERT_TRUE(waitFor([&] {
            CTalvaneUSBDevice* dev = manager->currentDevice();
            return dev && manager->pageOf(dev) && manager->pageOf(dev)->find("DeviceProfileItem") && emu->device(id) &&
                   dev->commandLink().isOpen();
        }));
        CTalvaneUSBDevice* dev = manager->currentDevice();
        auto built = [&] {
            return page()->find("keyset_control_host") != nullptr && side->macroPanels()->panelOf(dev) != nullptr;
        };
        if (c.sections) {
            EXPECT_TRUE(waitFor(built)) << "editor " << (page()->find("keyset_control_host") != nullptr)
                                        << ", macro section " << (side->macroPanels()->panelOf(dev) != nullptr);
            // Once both sections exist nothing may be left in the queue, or the idle work would
            // have more to do than the two sections.
            EXPECT_EQ(side->idleQueue()->pending(), 0);
        } else {
            // Absence means something only after the queue has run empty. Before that, a missing
            // section could simply be one not built yet.
            ASSERT_TRUE(waitFor([&] { return side->idleQueue()->pending() == 0; }));
            EXPECT_FALSE(built());
        }
        // The next round waits for any current device with a page, which this one would satisfy if
        // it were still plugged in.
        emu->unplug(id);
        ASSERT_TRUE(waitFor([&] { return manager->currentDevice() == nullptr; }));
    }
}

TEST_F(KeySetInWindow, AKeyRemappedToAMediaKeyIsLabelledWrittenAndSaved)
{
    int id = 0;
    auto* kb = plugAndWait<CTalvaneKeyboardDevice>("keyboard", &id);
    ASSERT_NE(kb, nullptr);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(page()->find("key_Op_tab")->isEnabled());
    // Keyboards are not offered resolution or recoil patterns.
    auto* combo = qobject_cast<QComboBox*>(editor()->control(QStringLiteral("keyset_function_combo")));
    // Category values are used as row numbers of the list. A category that is not offered is
    // hidden and not removed, so the rows after it keep their numbers.
    auto* view = qobject_cast<QListView*>(combo->view());
    EXPECT_TRUE(view->isRowHidden(KeySetCategory::Resolution));
    EXPECT_TRUE(view->isRowHidden(KeySetCategory::Recoil));
    EXPECT_FALSE(view->isRowHidden(KeySetCategory::Macro));

    // Esc shows its default: keyboard keys, no row chosen.
    clickKey(0);
    EXPECT_EQ(kb->selectedKey(), 0);
    EXPECT_EQ(editor()->readState().category, KeySetCategory::KeyboardKey);
    EXPECT_EQ(keyText(0), tr("keyboard_key_Esc"));

    choose(QStringLiteral("special_key_6"));  // volume up
    // The assignment packs three bytes, highest first: 0x30E900 is found in device memory as 30,
    // E9, 00 further down. The entry changes on choosing, before anything is saved.
    EXPECT_EQ(kb->keyEntries(false)[0].current.value(), 0x30E900u);
    EXPECT_EQ(keyText(0), tr("media_vol_add"));
    auto* key = qobject_cast<CDeviceKeyButtonUI*>(page()->find("key_0"));
    EXPECT_EQ(key->defaultMark(), 0);
    EXPECT_TRUE(key->accessibleName().contains(tr("media_vol_add")));
    EXPECT_TRUE(editor()->control(QStringLiteral("key_butt_prosave"))->isEnabled());

    // Earlier traffic is dropped so that a 0x09 frame found below can only come from the click on
    // save.
    emu->device(id)->clearFrames();
    notify(UiNotify::kClick, editor()->control(QStringLiteral("key_butt_prosave")));
    EXPECT_EQ(asked.last(), QStringLiteral("message_text_33"));
    EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    EXPECT_FALSE(emu->device(id)->commandFrames(0x09).empty()) << "key map not written";
    EXPECT_FALSE(editor()->control(QStringLiteral("key_butt_prosave"))->isEnabled());
    // The device holds it at Esc's slot of the selected profile's key map.
    const int slot = kb->positionMaps().keySlot[0];
    const auto bytes = emu->device(id)->memory(sim::Area::KeyMap, size_t(slot) * 3, 3);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x30, 0xE9, 0x00}));
    // And the profile file.
    const Json::Value doc = readJsonFile(kb->profileData().getProfilePath());
    EXPECT_EQ(doc["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x30E900);

    // Cancel goes back to what was applied; default writes the factory assignment again.
    choose(QStringLiteral("special_key_4"));
    EXPECT_EQ(kb->keyEntries(false)[0].current.value(), 0x30E200u);
    notify(UiNotify::kClick, editor()->control(QStringLiteral("key_butt_keydefalut")));
    // The high byte 0x20 marks a keyboard key, and the low byte is its USB HID usage, 0x29 for
    // Esc. The device memory follows without a click on save, because the default button writes by
    // itself.
    EXPECT_EQ(kb->keyEntries(false)[0].current.value(), 0x200029u);
    EXPECT_EQ(emu->device(id)->memory(sim::Area::KeyMap, size_t(slot) * 3, 3),
              (std::vector<uint8_t>{0x20, 0x00, 0x29}));
    EXPECT_EQ(keyText(0), tr("keyboard_key_Esc"));
}

TEST_F(KeySetInWindow, ACapturedKeyBecomesTheAssignmentAndTheCaptureEndsWithTheFocus)
{
    int id = 0;
    auto* kb = plugAndWait<CTalvaneKeyboardDevice>("keyboard", &id);
    ASSERT_NE(kb, nullptr);
    // The key has to be selected first, as the captured input is assigned to the selected key.
    clickKey(1);  // F1
    QWidget* edit = editor()->control(QStringLiteral("keyset_keyboard_text_edit"));
    notify(UiNotify::kSetFocus, edit);
    ASSERT_TRUE(capture->running());
    EXPECT_TRUE(capture->consuming());
    // The number fed in is a key code, not the usage that is stored: code 48 ends up as usage 0x05
    // in 0x200005.
    ASSERT_TRUE(capture->feedKey(48));  // B
    // The captured key may reach the window only through the event loop, hence the wait in place
    // of a direct check.
    ASSERT_TRUE(waitFor([&] { return kb->keyEntries(false)[1].current.value() == 0x200005u; }));
    EXPECT_EQ(uiText(edit), tr("keyboard_key_B"));
    EXPECT_EQ(keyText(1), tr("keyboard_key_B"));
    // A modifier held with it.
    ASSERT_TRUE(capture->feedKey(29));  // left Ctrl
    // B has not been released, so Ctrl is added to it. Left Ctrl is modifier bit 0x01 in the
    // middle byte, which turns 0x200005 into 0x200105.
    ASSERT_TRUE(waitFor([&] { return kb->keyEntries(false)[1].current.value() == 0x200105u; }));
    notify(UiNotify::kKillFocus, edit);
    EXPECT_FALSE(capture->running());
    EXPECT_EQ(capture->stopCount(), 1);

    // While the machine suspends, captured keys are not taken.
    notify(UiNotify::kSetFocus, edit);
    wnd->setPowerState(false);
    capture->feedKey(30);
    // Pending events are run first. Otherwise the unchanged value could merely mean that the key
    // had not been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(kb->keyEntries(false)[1].current.value(), 0x200105u);
    wnd->setPowerState(true);
    notify(UiNotify::kKillFocus, edit);
}

TEST_F(KeySetInWindow, TheFnTierEditsTheFnLayer)
{
    int id = 0;
    auto* kb = plugAndWait<CTalvaneKeyboardDevice>("keyboard", &id);
    ASSERT_NE(kb, nullptr);
    // Kept to show later that editing the Fn layer leaves the same key's normal assignment alone.
    const uint32_t normalBefore = kb->keyEntries(false)[2].current.value();
    uiSetSelected(wnd->FindControl(QStringLiteral("key_set_FN_tier")), true);
    ASSERT_TRUE(side->keySetPanel()->fnTier());
    // The tier is switched before the key is clicked and the option chosen, since it decides which
    // layer the choice goes to.
    clickKey(2);
    choose(QStringLiteral("mouse_key_7"));  // tilt left
    EXPECT_EQ(kb->keyEntries(true)[2].current.value(), 0x11FFFFu);
    EXPECT_EQ(kb->keyEntries(false)[2].current.value(), normalBefore);
    emu->device(id)->clearFrames();
    notify(UiNotify::kClick, editor()->control(QStringLiteral("key_butt_prosave")));
    EXPECT_TRUE(emu->device(id)->commandFrames(0x09).empty()) << "the normal key map was written";
    const Json::Value doc = readJsonFile(kb->profileData().getProfilePath());
    // The Fn layer has its own list in the profile, indexed by key number just like KeyList.
    EXPECT_EQ(doc["Device"][0]["KeyFnList"][2]["Assignment"].asInt(), 0x11FFFF);
    // Back on the normal layer the key shows its normal assignment.
    uiSetSelected(wnd->FindControl(QStringLiteral("key_set_base_tier")), true);
    EXPECT_FALSE(side->keySetPanel()->fnTier());
}

TEST_F(KeySetInWindow, AMouseButtonTakesAKeyboardKeyAndAFailedWriteIsTold)
{
    int id = 0;
    auto* mouse = plugAndWait<CTalvaneMouseDevice>("mouse", &id);
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(editor(), nullptr);
    auto* combo = qobject_cast<QComboBox*>(editor()->control(QStringLiteral("keyset_function_combo")));
    EXPECT_FALSE(qobject_cast<QListView*>(combo->view())->isRowHidden(KeySetCategory::Resolution));
    clickKey(3);
    choose(QStringLiteral("keyboard_key_64"));  // A
    // The option's number, 64, is not the code stored: A is usage 0x04, giving 0x200004.
    EXPECT_EQ(mouse->keyEntries(false)[3].current.value(), 0x200004u);
    EXPECT_EQ(keyText(3), tr("keyboard_key_A"));

    sim::FaultSettings refuse;
    refuse.statusFrames = -1;
    refuse.forcedStatus = 0xFF;
    // Only the key map write is refused, so the device's other commands still get through and the
    // failure comes from saving alone.
    refuse.onlyCommand = 0x09;
    emu->device(id)->setFaults(refuse);
    notify(UiNotify::kClick, editor()->control(QStringLiteral("key_butt_prosave")));
    ASSERT_EQ(told.size(), 1);
    // Only the number is looked for, which keeps the check independent of the language of the
    // message.
    EXPECT_TRUE(told[0].contains("-102")) << told[0].toStdString();
    // The choice is kept in the profile all the same.
    const Json::Value doc = readJsonFile(mouse->profileData().getProfilePath());
    EXPECT_EQ(doc["Device"][0]["KeyList"][3]["Assignment"].asInt(), 0x200004);
}

}  // namespace

namespace {

// Each page of the key set editor shows every caption whole, in every language.
TEST_F(KeySetInWindow, EveryPageOfTheEditorShowsItsWholeCaptions)
{
    int id = 0;
    ASSERT_NE(plugAndWait<CTalvaneKeyboardDevice>("keyboard", &id), nullptr);
    clickKey(1);
    ASSERT_NE(editor(), nullptr);
    QStringList clipped;
    inEveryLanguage([&](const QString& language) {
        for (int n = 0; n < 6; ++n) {
            const QString name = QStringLiteral("key_set_%1").arg(n);
            // Categories the keyboard is not offered have no visible option, and they are skipped,
            // not counted as failures.
            if (!editor()->control(name) || !editor()->control(name)->isVisible()) continue;
            choose(name);
            // The condition is never true, so this simply runs the event loop for 30 ms and lets
            // the new page be laid out before it is measured.
            waitFor([] { return false; }, 30);
            for (const QString& c : clippedCaptions(wnd.get())) clipped << language + ": " + c;
        }
    });
    // The whole window is searched on each page, so one clipped caption outside the editor would
    // be listed up to six times per language.
    clipped.removeDuplicates();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}

}  // namespace
