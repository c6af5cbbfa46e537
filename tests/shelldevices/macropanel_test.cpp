// The macro section of a keyboard page over the emulator: recording from a (scripted) capture,
// editing, saving, the write to the keyboard, deletion re-pointing the keys, refused imports.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <mutex>

#include "devices/keyboarddevice.h"
#include "macro/macrolibrary.h"
#include "profiles/jsonfile.h"
#include "shell/devicemanager.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "shell/pages/devicepage.h"
#include "shell/panels/macroactionlist.h"
#include "shell/panels/macrocontrol.h"
#include "shell/panels/macropanels.h"
#include "sim/emulator.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {

// A capture the test drives: what it is given is what the sink gets, on the test's thread.
struct ScriptedCapture : IInputCapture {
    Sink sink;
    bool on = false;
    bool fail = false;
    bool start(bool, bool, bool, Sink s, std::string* error) override
    {
        if (fail) {
            if (error) *error = "no display";
            return false;
        }
        sink = std::move(s);
        return on = true;
    }
    void stop() override { on = false; }
    bool running() const override { return on; }
    bool global() const override { return true; }
};

CapturedInput key(bool down, uint8_t scan, uint64_t t)
{
    CapturedInput in;
    in.kind = down ? CapturedKind::KeyDown : CapturedKind::KeyUp;
    in.scanCode = scan;
    in.timeMs = t;
    return in;
}

CapturedInput click(bool down, uint64_t t)
{
    CapturedInput in;
    in.kind = down ? CapturedKind::ButtonDown : CapturedKind::ButtonUp;
    in.button = 1;
    in.x = 5000;  // far from the window's buttons
    in.y = 5000;
    in.timeMs = t;
    return in;
}

class MacroPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu = std::make_shared<sim::CEmulator>();
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        side = owned.get();
        side->setMacroCapture([this]() -> std::unique_ptr<IInputCapture> {
            auto c = std::make_unique<ScriptedCapture>();
            c->fail = captureFails;
            capture = c.get();
            return c;
        });
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        wnd->askUser = [this](const QString& key, int) {
            asked << key;
            return answer;
        };
        wnd->tellUser = [this](const QString& text) { told << text; };
        ASSERT_TRUE(wnd->Create(QStringLiteral("Kestrune")));
        wnd->show();
        ASSERT_TRUE(waitFor([this] { return side->manager() != nullptr; }));
        id = emu->plug("keyboard");
        CDeviceManager* manager = side->manager();
        ASSERT_TRUE(waitFor([&] { return manager->currentDevice() != nullptr; }));
        kb = dynamic_cast<CTalvaneKeyboardDevice*>(manager->currentDevice());
        ASSERT_NE(kb, nullptr);
        ASSERT_TRUE(waitFor([&] { return kb->model().has_value(); }));
        kb->loadProfile(manager->profileFileOf(kb));
        panel = side->macroPanels()->panelOf(kb);
        ASSERT_NE(panel, nullptr);
        // Start from an empty macro folder.
        for (int i = int(panel->entries().size()) - 1; i >= 0; --i) removeMacroRecord(panel->folder(), i);
        panel->reload();
    }
    void TearDown() override { wnd.reset(); }

    QWidget* control(const char* name) { return panel->root()->findChild<QWidget*>(QString::fromLatin1(name)); }
    void notify(const QString& type, const char* name, qintptr w = 0)
    {
        TNotifyUI msg{type, QString::fromLatin1(name), control(name), w, 0};
        wnd->Notify(msg);
    }
    void clickOn(const char* name) { notify(UiNotify::kClick, name); }
    void feed(const CapturedInput& in)
    {
        ASSERT_TRUE(capture && capture->on);
        capture->sink(in);
        QCoreApplication::processEvents();
    }
    void waitWritten()
    {
        ASSERT_TRUE(waitFor([&] { return !panel->writing(); }));
        panel->waitForWrite();
    }
    // The first key position that has a slot in the key map.
    // Deleting asks twice (a key plays the macro), writes, and leaves the list empty.
    void deleteTheOnlyMacroAKeyPlays()
    {
        asked.clear();
        notify(UiNotify::kItemSelect, "macro_list", 0);
        clickOn("MacronItemNameDeleteBtn");
        EXPECT_EQ(asked, (QStringList{"message_text_4", "message_text_2"}));
        waitWritten();
        EXPECT_TRUE(panel->entries().empty());
    }
    int firstMappedKey()
    {
        const auto& keySlots = kb->positionMaps().keySlot;
        for (size_t i = 0; i < keySlots.size() && i < kb->keyRecords().size(); ++i)
            if (keySlots[i] != kNoSlot) return int(i);
        return -1;
    }
    void newMacroRecorded(const char* name)
    {
        clickOn("add_macro_list_btn");
        qobject_cast<QLineEdit*>(control("macrobuilt_edit_macroname"))->setText(QString::fromLatin1(name));
        notify(UiNotify::kReturn, "macrobuilt_edit_macroname");
        clickOn("macro_starredio_btn");
        feed(key(true, 0x1E, 1000));  // A
        feed(key(false, 0x1E, 1100));
        feed(key(true, 0x30, 1300));  // B
        feed(key(false, 0x30, 1340));
        feed(click(true, 1500));
        feed(click(false, 1560));
        clickOn("macro_stopredio_btn");
    }

    std::shared_ptr<sim::CEmulator> emu;
    CMainWndDeviceSide* side = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    CTalvaneKeyboardDevice* kb = nullptr;
    CMacroControlUI* panel = nullptr;
    ScriptedCapture* capture = nullptr;
    bool captureFails = false;
    int id = 0;
    int answer = 1;
    QStringList asked, told;
};

TEST_F(MacroPanelTest, RecordEditSaveAssignWriteAndDelete)
{
    newMacroRecorded("Combo");
    auto* table = qobject_cast<CMacroActionListUI*>(control("macro_action_list"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 6);
    EXPECT_EQ(table->item(0, 2)->text(), "100");
    EXPECT_EQ(table->item(2, 2)->text(), "40");
    EXPECT_FALSE(table->item(0, 0)->data(Qt::AccessibleTextRole).toString().isEmpty());
    // A delay typed into a row.
    table->item(3, 2)->setText("250");
    EXPECT_EQ(panel->editor().actions().rows[3].event.delay, 250);

    clickOn("save_macro_list_btn");
    waitWritten();
    ASSERT_EQ(panel->entries().size(), 1u);
    EXPECT_EQ(panel->entries()[0].name, "Combo");
    const auto rows = loadMacroActions(panel->folder(), panel->entries()[0].guid);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].event.delay, 250);
    EXPECT_EQ(rows[4].event, (MacroEvent{true, 1, MacroEventType::MouseButton, 60}));

    // Assigned to a key (as the key set editor does) and written: the keyboard holds the macro.
    const int k = firstMappedKey();
    ASSERT_GE(k, 0);
    std::vector<KeyEntry> keys = kb->keyRecords();
    const KeyAssignment original = keys[size_t(k)].current;
    keys[size_t(k)].defaultAssignment = original;
    keys[size_t(k)].current = KeyAssignment::fromValue(uint16_t(k), 0x700001);
    kb->setKeyRecords(keys);
    kb->profileData().setKeyList(keys);
    kb->saveCurrentProfile();
    emu->device(id)->clearFrames();
    panel->writeDevice();
    waitWritten();
    EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    const auto memory = emu->device(id)->memory(sim::Area::MacroMemory, 0, 16 + 6 + 6 * 4);
    ASSERT_GE(memory.size(), 46u);
    EXPECT_EQ(memory[0], 0xAA);
    EXPECT_EQ(memory[1], 0x55);
    EXPECT_EQ(memory[4], 1);  // one macro
    // The record's first action: delay 100, press of A.
    EXPECT_EQ(memory[22], 100);
    EXPECT_EQ(memory[24], 0x8A);
    EXPECT_EQ(memory[25], 0x04);
    EXPECT_FALSE(emu->device(id)->commandFrames(0x09).empty()) << "key map not written";

    // Deleting asks twice (the key uses it) and gives the key its default back, in the file too.
    deleteTheOnlyMacroAKeyPlays();
    EXPECT_EQ(kb->keyRecords()[size_t(k)].current, original);
    const Json::Value profile = readJsonFile(side->manager()->profileFileOf(kb));
    EXPECT_EQ(profile["Device"][0]["KeyList"][k]["Assignment"].asUInt(), original.value());
}

TEST_F(MacroPanelTest, MacrosLiveWhereTheKeyboardsProfilesAre)
{
    // The section is built when the page first shows, before the keyboard has told its model; once
    // it has, the macros are those of the model's folder, where the profiles and the key set
    // editor are.
    const fs::path folder = side->manager()->profileFileOf(kb).parent_path();
    EXPECT_EQ(folder.filename().string(), kb->modelName());
    EXPECT_EQ(panel->folder(), folder);
    EXPECT_EQ(kb->dataFolder(), folder);
    newMacroRecorded("Combo");
    clickOn("save_macro_list_btn");
    waitWritten();
    EXPECT_EQ(readMacroList(folder).size(), 1u);
    EXPECT_EQ(kb->macroNames(), (std::vector<std::string>{"Combo"}));
}

TEST_F(MacroPanelTest, DeletingClearsTheCurrentProfileFileWhereTheKeyboardDiffered)
{
    // The current profile file names the macro on a key for which the keyboard reported its own
    // function (the page shows that): after the deletion the file names no macro either.
    newMacroRecorded("Combo");
    clickOn("save_macro_list_btn");
    waitWritten();
    const int k = firstMappedKey();
    ASSERT_GE(k, 0);
    const fs::path file = side->manager()->profileFileOf(kb);
    Json::Value doc = readJsonFile(file);
    doc["Device"][0]["KeyList"][k]["Assignment"] = 0x700000;
    ASSERT_TRUE(writeJsonFile(file, doc));
    const uint32_t shown = kb->keyRecords()[size_t(k)].current.value();
    ASSERT_NE(shown >> 16, 0x70u);

    deleteTheOnlyMacroAKeyPlays();
    EXPECT_EQ(readJsonFile(file)["Device"][0]["KeyList"][k]["Assignment"].asUInt(), shown);
}

TEST_F(MacroPanelTest, RecordingLocksTheDeviceListUntilItEnds)
{
    QWidget* deviceList = wnd->FindControl(QStringLiteral("device_select_layout"));
    ASSERT_NE(deviceList, nullptr);
    clickOn("add_macro_list_btn");
    qobject_cast<QLineEdit*>(control("macrobuilt_edit_macroname"))->setText("x");
    notify(UiNotify::kReturn, "macrobuilt_edit_macroname");
    clickOn("macro_starredio_btn");
    ASSERT_TRUE(panel->editor().recording());
    EXPECT_FALSE(deviceList->isEnabled());
    EXPECT_FALSE(control("macro_list_column")->isEnabled());
    // The capture dies: the recording ends and everything is usable again.
    capture->on = false;
    ASSERT_TRUE(waitFor([&] { return !panel->editor().recording(); }));
    EXPECT_TRUE(deviceList->isEnabled());
    EXPECT_EQ(told.size(), 1);

    clickOn("macro_starredio_btn");
    ASSERT_TRUE(panel->editor().recording());
    emu->unplug(id);  // the device leaves
    ASSERT_TRUE(waitFor([&] { return !panel->editor().recording(); }));
    EXPECT_TRUE(deviceList->isEnabled());

    captureFails = true;
    clickOn("macro_starredio_btn");
    EXPECT_FALSE(panel->editor().recording());
    EXPECT_TRUE(deviceList->isEnabled());
}

TEST_F(MacroPanelTest, ListOperationsAndRefusedImports)
{
    clickOn("macro_btn_name_add");
    clickOn("macro_btn_name_add");
    waitWritten();
    ASSERT_EQ(panel->macroNames(), (QStringList{"macro_1", "macro_2"}));
    // A rename to a name in use (any case) is refused with the message.
    notify(UiNotify::kItemSelect, "macro_list", 1);
    qobject_cast<QLineEdit*>(control("macro_edit_macroname"))->setText("MACRO_1");
    clickOn("macro_btn_name_edit");
    EXPECT_TRUE(asked.contains("message_text_5"));
    qobject_cast<QLineEdit*>(control("macro_edit_macroname"))->setText("Reload");
    clickOn("macro_btn_name_edit");
    waitWritten();
    EXPECT_EQ(panel->macroNames(), (QStringList{"macro_1", "Reload"}));

    // Moves and inserted buttons are kept at once.
    panel->editor().insertAction(MacroEvent{true, 2, MacroEventType::MouseButton, 0});
    panel->editor().insertAction(MacroEvent{false, 2, MacroEventType::MouseButton, 0});
    clickOn("macro_btn_uptop");
    waitWritten();
    auto rows = loadMacroActions(panel->folder(), panel->entries()[1].guid);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].event.down);
    EXPECT_EQ(rows[0].event.delay, 50);

    const fs::path bad = panel->folder() / "bad.mac";
    ASSERT_TRUE(writeJsonFile(bad, Json::Value("text")));
    told.clear();
    EXPECT_FALSE(panel->importFile(QString::fromStdString(bad.string())));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(panel->macroNames().size(), 2);

    // A macro whose file went missing shows as damaged instead of failing the page.
    fs::remove(*macroFilePath(panel->folder(), panel->entries()[0].guid));
    panel->reload(0);
    EXPECT_TRUE(qobject_cast<QListWidget*>(control("macro_list"))->item(0)->text().contains("damaged"));
    EXPECT_EQ(qobject_cast<CMacroActionListUI*>(control("macro_action_list"))->rowCount(), 0);
}

TEST_F(MacroPanelTest, MacroTabStartsANewMacroWhenThereIsNone)
{
    QWidget* tab = side->manager()->pageOf(kb)->find("macro_Op_tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isEnabled());
    TNotifyUI select{UiNotify::kSelectChanged, QStringLiteral("macro_Op_tab"), tab, 1, 0};
    wnd->Notify(select);
    EXPECT_EQ(uiCurrentTab(control("macro_built_setup_tab")), 0);  // naming a new macro

    // A macro added by another program shows up the next time the tab is chosen.
    ASSERT_TRUE(addMacroRecord(panel->folder(), "outside"));
    wnd->Notify(select);
    EXPECT_EQ(panel->macroNames(), QStringList{"outside"});
}

}  // namespace
