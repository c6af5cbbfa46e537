// The main window with its real device side over the emulator: what the window's own buttons do
// to the current device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>

#include "devices/keyboarddevice.h"
#include "shell/devicemanager.h"
#include "shell/mainwnd.h"
#include "shell/mainwnddeviceside.h"
#include "sim/emulator.h"
#include "tests/captions.h"
#include "tests/shelldevices/eventwait.h"

namespace {

class WindowWithDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        emu = std::make_shared<sim::CEmulator>();
        auto owned = std::make_unique<CMainWndDeviceSide>(emu);
        side = owned.get();
        wnd = std::make_unique<CMainWnd>(std::move(owned));
        side->attachWindow(wnd.get());
        wnd->endProgram = [] {};
        wnd->askUser = [this](const QString& key, int) {
            asked << key;
            return 1;
        };
        wnd->tellUser = [this](const QString& text) { told << text; };
        ASSERT_TRUE(wnd->Create(QStringLiteral("Kestrune")));
        wnd->show();
        ASSERT_TRUE(waitFor([this] { return side->manager() != nullptr; }));
    }
    void TearDown() override { wnd.reset(); }

    void click(const char* name)
    {
        TNotifyUI msg{UiNotify::kClick, QString::fromLatin1(name), wnd->FindControl(QString::fromLatin1(name)), 0, 0};
        wnd->Notify(msg);
    }

    std::shared_ptr<sim::CEmulator> emu;
    CMainWndDeviceSide* side = nullptr;
    std::unique_ptr<CMainWnd> wnd;
    QStringList asked, told;
};

TEST_F(WindowWithDevices, DefaultButtonReloadsTheProfileFileAndWritesItToTheKeyboard)
{
    const int id = emu->plug("keyboard");
    CDeviceManager* manager = side->manager();
    ASSERT_TRUE(waitFor([&] { return manager->currentDevice() != nullptr; }));
    auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(manager->currentDevice());
    ASSERT_NE(kb, nullptr);
    ASSERT_TRUE(waitFor([&] { return kb->model().has_value(); })) << "keyboard not read";

    // The profile the keyboard works with is a file in its profile folder.
    const std::filesystem::path file = manager->profileFileOf(kb);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    kb->loadProfile(file);
    const KeyboardSystemSettings stored = kb->systemSettings();

    // A change made on the page but never saved is dropped: the file is what the device gets.
    KeyboardSystemSettings changed = stored;
    changed.pollingRate = uint16_t((stored.pollingRate + 1) % 4);
    changed.repeatDelay = uint16_t((stored.repeatDelay + 1) % 4);
    kb->profileData().setSystemStages(changed);
    kb->setSystemSettings(changed);
    emu->device(id)->clearFrames();
    click("default_btn");
    EXPECT_EQ(asked, QStringList{"message_text_22"});
    EXPECT_EQ(kb->systemSettings(), stored);
    EXPECT_EQ(kb->profileData().getProfilePath(), file);
    EXPECT_FALSE(emu->device(id)->commandFrames(0x09).empty()) << "key map not written";
    EXPECT_FALSE(emu->device(id)->commandFrames(0x06).empty()) << "settings not written";
    EXPECT_TRUE(told.isEmpty());

    // A keyboard that refuses the write: the user is told, with the code.
    sim::FaultSettings refuse;
    refuse.statusFrames = -1;
    refuse.forcedStatus = 0xFF;
    refuse.onlyCommand = 0x09;
    emu->device(id)->setFaults(refuse);
    click("default_btn");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("-102")) << told[0].toStdString();
}

TEST_F(WindowWithDevices, SelectedDeviceLeavingEndsAKeyCapture)
{
    struct Hook : IInputHook {
        bool installed = false;
        int install(int, int, bool, bool) override { return (installed = true), 1; }
        int uninstall() override { return (installed = false), 1; }
        bool isInstalled() const override { return installed; }
        int mode() const override { return HOOK_SINGLE_KEY; }
    } hook;
    wnd->setInputHook(&hook);
    const int kb = emu->plug("keyboard");
    const int mouse = emu->plug("mouse");
    CDeviceManager* manager = side->manager();
    ASSERT_TRUE(waitFor([&] { return manager->shownEntryCount() == 2; }));

    // A device that is not the selected one leaving changes nothing.
    wnd->hookMessage(1);
    ASSERT_TRUE(hook.installed);
    emu->unplug(mouse);
    ASSERT_TRUE(waitFor([&] { return manager->shownEntryCount() == 1; }));
    EXPECT_TRUE(hook.installed);

    emu->unplug(kb);
    ASSERT_TRUE(waitFor([&] { return manager->shownEntryCount() == 0; }));
    EXPECT_FALSE(hook.installed);
    wnd->setInputHook(nullptr);
}

}  // namespace

namespace {

// Every button of every section of every device page shows its whole caption, in every language
// (the key set editor's pages: KeySetInWindow).
TEST_F(WindowWithDevices, EveryButtonOfEveryPageShowsItsWholeCaption)
{
    for (const char* name : {"keyboard", "mouse", "mousepad", "headset"}) emu->plug(name);
    CDeviceManager* manager = side->manager();
    // Every device read: the sections a page shows depend on what its device reports (the
    // headset's voice sections come last).
    ASSERT_TRUE(waitFor([&] {
        for (auto* tab : wnd->findChildren<QAbstractButton*>("6533_voice_Op_tab"))
            if (!tab->isHidden()) return true;
        return false;
    }));
    QStringList clipped;
    int sections = 0;
    inEveryLanguage([&](const QString& language) {
        for (int i = 0; i < manager->entryCount(); ++i) {
            if (!manager->entry(i)->isShown()) continue;
            manager->showEntry(i, true, true);
            waitFor([] { return false; }, 30);
            QList<QAbstractButton*> tabs;
            for (auto* b : wnd->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->objectName().endsWith("_Op_tab")) tabs << b;
            for (auto* tab : tabs) {
                uiSetSelected(tab, true);
                waitFor([] { return false; }, 30);
                ++sections;
                for (const QString& c : clippedCaptions(wnd.get())) clipped << language + ": " + c;
            }
        }
    });
    EXPECT_GE(sections, 2 * 14);  // keyboard 4, mouse 5 and more, pad 1, headset 3, both languages
    clipped.removeDuplicates();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}

}  // namespace
