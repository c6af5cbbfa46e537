// Hot-plug sequences against the emulator, on the real main layout: entries, link modes, selection,
// the no-device notice and the device pages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QStackedWidget>
#include <QThread>
#include <functional>
#include <memory>

#include "controls/devicekeybutton.h"
#include "devices/catalogue.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/usbdevice.h"
#include "shell/devicemanager.h"
#include "shell/deviceoption.h"
#include "shell/pages/devicepage.h"
#include "sim/emulator.h"
#include "tests/shelldevices/eventwait.h"
#include "ui/dialogbuilder.h"
#include "ui/notify.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {

// Drives a device manager by plugging and unplugging emulated devices, then checks its entries,
// links, pages and interface table. The fixture builds the main layout, the emulator and the
// manager afresh for each test, and its plug and unplug helpers ask for a scan right after the
// change, so what the scan does can be checked on the next line. What depends on a timer or on an
// answer from the device is awaited with waitFor, which keeps the event loop running. The manager
// reports to an owner that merely counts the calls and supplies a language index. One test stands
// outside the fixture and lets the manager find the devices without being told to scan.
struct OwnerRecorder : IDeviceManagerOwner {
    int broughtToFront = 0;
    int childWindowsClosed = 0;
    int firstScans = 0;
    // Handed to the manager through languageIndex(). The tests expect 0 to give the notice image
    // NoDeviceLinkBack.png and 1 to give NoDeviceLinkBackEn.png.
    int language = 0;
    void bringToFront() override { ++broughtToFront; }
    void closeChildWindows() override { ++childWindowsClosed; }
    void firstScanComplete() override { ++firstScans; }
    int languageIndex() const override { return language; }
};

class HotPlug : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp early and gtest then skips the test body, but TearDown
    // still runs; it copes because resetting an empty unique_ptr does nothing.
    void SetUp() override
    {
        emu = std::make_shared<sim::CEmulator>();
        CDialogBuilder builder;
        root.reset(builder.Create("main.xml", &pm));
        ASSERT_TRUE(root) << builder.ErrorString().toStdString();
        // The root is set before the manager is built, because the manager is given this paint
        // manager and the controls it works on belong to the layout.
        pm.SetRoot(root.get());
        manager = std::make_unique<CDeviceManager>(pm, emu, &owner);
        // With false the tests ask for every scan themselves through scanNow(), which keeps the
        // sequences repeatable. The thread test below passes true and never calls scanNow().
        ASSERT_TRUE(manager->initialise(false));
        advanceEntries = manager->entryCount();
    }
    void TearDown() override
    {
        // The manager goes first, while the widgets, the emulator and the owner it was given still
        // exist. The widgets follow while their paint manager is still alive.
        manager.reset();
        root.reset();
    }

    // Returns the emulator's id for the device, needed later for unplug() and pathOf(). The name
    // can carry options after a colon, as in "keyboard-receiver:asleep" or
    // "keyboard-receiver:product=0x5112". A failed plug is reported with EXPECT, so the test
    // carries on with the id it got.
    int plug(const std::string& name)
    {
        std::string error;
        const int id = emu->plug(name, &error);
        EXPECT_GT(id, 0) << error;
        manager->scanNow();
        return id;
    }
    // The ASSERT ends only this helper: after a failure no scan is made, but the calling test goes
    // on.
    void unplug(int id)
    {
        ASSERT_TRUE(emu->unplug(id));
        manager->scanNow();
    }
    // Finds the keyboard by its product id and not by its place in the list, since another
    // keyboard product may be present. It gives nullptr until that product has arrived, and one
    // test relies on this to show that no such keyboard was made.
    CTalvaneKeyboardDevice* keyboard024F() const
    {
        for (auto* kb : manager->keyboards())
            if (kb->deviceRecord().productId == 0x024F) return kb;
        return nullptr;
    }
    // Goes from device to index to entry. It still works after an unplug, because the device
    // object and its entry stay and the entry is merely hidden.
    CDeviceOptionUI* entryOf(const CTalvaneUSBDevice* device) const
    {
        return manager->entry(manager->entryIndexOf(device));
    }
    // isVisible() is true only if all parent widgets are shown too, so a test that expects the
    // notice must call root->show() first.
    bool noDeviceShown() const { return pm.FindControl("No_device_Link")->isVisible(); }
    // Counts the interfaces the manager has claimed. A cable keyboard takes two rows, one for
    // commands and one for notifications, so two such keyboards give 4.
    int rowsInUse() const
    {
        int n = 0;
        for (const auto& e : manager->interfaceTable()) n += e.inUse ? 1 : 0;
        return n;
    }
    // Returns the path of one collection of a plugged device, or an empty string if there is none.
    // Collection 4 looks for "&col04"; the fixed zero means that only single-digit collections can
    // be found. Comparing paths is how the tests tell two units of the same product apart.
    std::string pathOf(int id, int collection) const
    {
        for (const auto& p : emu->device(id)->paths())
            if (p.find("&col0" + std::to_string(collection)) != std::string::npos) return p;
        return {};
    }

    // Declared first so that it is destroyed last, after the widgets and the manager that refer to
    // it.
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::shared_ptr<sim::CEmulator> emu;
    OwnerRecorder owner;
    std::unique_ptr<CDeviceManager> manager;
    int advanceEntries = 0;
};

TEST_F(HotPlug, NoEntryBeforeAnyDeviceAndTheNoticeCoversThePages)
{
    // Entries and pages are built as their products arrive: none at start, the notice shows.
    EXPECT_EQ(advanceEntries, 0);
    EXPECT_TRUE(manager->keyboards().empty());
    EXPECT_EQ(manager->shownEntryCount(), 0);
    EXPECT_EQ(manager->currentDevice(), nullptr);
    root->show();
    EXPECT_TRUE(noDeviceShown());
}

TEST_F(HotPlug, CableKeyboardIsShownSelectedAndOpenWired)
{
    root->show();
    plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(manager->entryCount(), 1);  // one entry for the product
    EXPECT_EQ(manager->currentDevice(), kb);
    EXPECT_TRUE(kb->commandLink().isOpen());
    // False means that the link runs over the cable; true means that it goes through the receiver.
    EXPECT_FALSE(kb->commandLink().receiverMode());
    EXPECT_TRUE(kb->notificationOpen(false));
    EXPECT_FALSE(noDeviceShown());
    // Only that the window came forward matters here, not how many times, so this is a lower
    // bound.
    EXPECT_GE(owner.broughtToFront, 1);
    EXPECT_EQ(rowsInUse(), 2);  // command and notification rows
    // The activation timer reads the keyboard and starts the light frames.
    EXPECT_TRUE(entryOf(kb)->isTimerArmed(TIMER_ACTIVATION));
    // The timer can fire only while events are processed, hence the wait instead of a direct
    // check.
    EXPECT_TRUE(waitFor([&] { return entryOf(kb)->isTimerArmed(TIMER_LIGHT_FRAME); }));
}

TEST_F(HotPlug, ReceiverBesideCableThenCableLeaves)
{
    const int cable = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    const int receiver = plug("keyboard-receiver");
    // Cable and receiver are two ways to reach one product, so they share a device object and an
    // entry.
    EXPECT_EQ(manager->entryCount(), 1);
    EXPECT_FALSE(kb->commandLink().receiverMode());  // the cable keeps the link

    unplug(cable);
    // The same device object switches its link from cable to receiver within the scan, so the kb
    // pointer stays valid and the entry does not vanish in between.
    EXPECT_TRUE(kb->commandLink().isOpen());
    EXPECT_TRUE(kb->commandLink().receiverMode());
    EXPECT_EQ(manager->entryCount(), 1);
    EXPECT_TRUE(entryOf(kb)->isShown());
    // The link watch is expected to be armed now that the keyboard is reached through its
    // receiver.
    EXPECT_TRUE(entryOf(kb)->isTimerArmed(TIMER_LINK_WATCH));

    unplug(receiver);
    EXPECT_FALSE(kb->commandLink().isOpen());
    EXPECT_FALSE(entryOf(kb)->isShown());
    // entryCount() counts the entries built and shownEntryCount() those visible. With both links
    // gone the entry is hidden, so this count falls to 0.
    EXPECT_EQ(manager->shownEntryCount(), 0);
}

TEST_F(HotPlug, ReceiverOnlyKeyboardAppearsWhenTheReceiverAnswersAndCableTakesOver)
{
    plug("keyboard-receiver");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(manager->entryCount(), 1);  // the entry of its cable form
    EXPECT_TRUE(kb->commandLink().receiverMode());
    EXPECT_FALSE(entryOf(kb)->isShown());  // until the receiver reports its keyboard
    ASSERT_TRUE(waitFor([&] { return entryOf(kb)->isShown(); }));
    EXPECT_EQ(manager->currentDevice(), kb);

    // The cable wins over a receiver already in use, so the order of arrival does not decide which
    // link is taken.
    plug("keyboard");
    EXPECT_TRUE(kb->commandLink().isOpen());
    EXPECT_FALSE(kb->commandLink().receiverMode());
    EXPECT_TRUE(entryOf(kb)->isShown());
}

TEST_F(HotPlug, ReceiverWithSleepingKeyboardStaysHidden)
{
    // Which keyboard a receiver serves is asked of the keyboard itself: while it sleeps the
    // receiver is left unclaimed and nothing is shown.
    const int id = plug("keyboard-receiver:asleep");
    EXPECT_EQ(manager->entryCount(), 0);
    EXPECT_EQ(manager->shownEntryCount(), 0);
    EXPECT_EQ(rowsInUse(), 0);

    // Once it answers the receiver is claimed and the entry appears.
    emu->device(id)->setAsleep(false);
    // Waking the keyboard changes nothing in the manager by itself; it takes another scan to ask
    // the receiver again.
    manager->scanNow();
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    EXPECT_TRUE(kb->commandLink().isOpen());
    EXPECT_TRUE(kb->commandLink().receiverMode());
    ASSERT_TRUE(waitFor([&] { return entryOf(kb)->isShown(); }));
    EXPECT_TRUE(owner.broughtToFront >= 1);
}

TEST_F(HotPlug, KeyboardFallingAsleepBehindItsReceiverHidesAndRetries)
{
    const int id = plug("keyboard-receiver");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_TRUE(waitFor([&] { return entryOf(kb)->isShown(); }));
    emu->device(id)->setAsleep(true);
    // Calling the timer handler directly saves waiting for the real interval to pass.
    kb->onTimer(TIMER_ACTIVATION);  // the next activation finds no keyboard and tries again later
    // The retry interval is in milliseconds, so the next attempt comes three seconds later.
    EXPECT_EQ(entryOf(kb)->timerInterval(TIMER_ACTIVATION), 3000);
    EXPECT_TRUE(waitFor([&] { return !entryOf(kb)->isShown(); }));
    // Hiding the entry does not close the link: the receiver is still plugged in and is needed for
    // the retry.
    EXPECT_TRUE(kb->commandLink().isOpen());
}

TEST_F(HotPlug, SecondKeyboardWaitsAndTakesOverWhenTheFirstLeaves)
{
    const int first = plug("keyboard");
    const int second = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(manager->entryCount(), 1);
    EXPECT_EQ(rowsInUse(), 4);  // rows 0, 1 and the second slots 11, 12
    // This is a copy of the table, so it shows the rows as they were before the third keyboard is
    // plugged in.
    const auto table = manager->interfaceTable();
    EXPECT_TRUE(table[11].inUse);
    EXPECT_TRUE(table[12].inUse);
    // Both units have the same product id, so only the path proves which of them is being used.
    EXPECT_EQ(kb->commandLink().wiredInterface().path(), pathOf(first, 4));

    // A third finds no free row and is ignored.
    plug("keyboard");
    EXPECT_EQ(rowsInUse(), 4);

    unplug(first);
    EXPECT_TRUE(kb->commandLink().isOpen());
    // The link has moved to the waiting unit: same device object, but now the path of the second
    // keyboard.
    EXPECT_EQ(kb->commandLink().wiredInterface().path(), pathOf(second, 4));
    EXPECT_TRUE(entryOf(kb)->isShown());
    EXPECT_TRUE(kb->notificationOpen(false));
}

TEST_F(HotPlug, SecondKeyboardLeavingDoesNotTouchTheFirst)
{
    plug("keyboard");
    const int second = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    unplug(second);
    // The second unit has the same product id as the first. Its removal must be matched by
    // interface and not by product, or the working link would be closed.
    EXPECT_TRUE(kb->commandLink().isOpen());
    EXPECT_TRUE(kb->notificationOpen(false));
    EXPECT_TRUE(entryOf(kb)->isShown());
}

TEST_F(HotPlug, UnplugSelectedDeviceSelectsAnotherOrShowsTheNotice)
{
    root->show();
    const int kbId = plug("keyboard");
    const int mouseId = plug("mouse");
    ASSERT_EQ(manager->mice().size(), 1u);
    CTalvaneMouseDevice* mouse = manager->mice().front();
    EXPECT_EQ(manager->shownEntryCount(), 2);
    EXPECT_EQ(manager->currentDevice(), keyboard024F());  // the first one stays selected

    unplug(kbId);
    EXPECT_EQ(manager->currentDevice(), mouse);
    // The child windows are closed once, when the selected device leaves. The count is checked
    // here, before the second unplug can add to it.
    EXPECT_EQ(owner.childWindowsClosed, 1);
    // An entry knows the index of its page in the device stack, so the current tab shows whether
    // page and selection moved together.
    EXPECT_EQ(uiCurrentTab(pm.FindControl("device_switch")),
              manager->pageOf(mouse) ? entryOf(mouse)->boundTabIndex() : -1);
    EXPECT_TRUE(pm.FindControl("device_power_switch")->isVisible());  // the mouse reports its battery

    owner.language = 0;
    unplug(mouseId);
    EXPECT_EQ(manager->currentDevice(), nullptr);
    EXPECT_TRUE(noDeviceShown());
    EXPECT_EQ(uiImage(pm.FindControl("No_device_Link"), "bkimage"), "file='main/NoDeviceLinkBack.png'");
    // With no device left both stacks go back to tab 0, so neither the page nor the battery area
    // of the last device stays on view.
    EXPECT_EQ(uiCurrentTab(pm.FindControl("device_switch")), 0);
    EXPECT_EQ(uiCurrentTab(pm.FindControl("device_power_switch")), 0);
}

TEST_F(HotPlug, NoticeImageFollowsTheLanguage)
{
    owner.language = 1;
    // Changing the language alone does not alter the image; the manager reads the index when it
    // refreshes the notice.
    manager->refreshNoDeviceIndicator();
    EXPECT_EQ(uiImage(pm.FindControl("No_device_Link"), "bkimage"), "file='main/NoDeviceLinkBackEn.png'");
}

TEST_F(HotPlug, MouseReceiverAndPadAreToldApart)
{
    plug("mouse");
    plug("mousepad");
    plug("headset");
    ASSERT_EQ(manager->mice().size(), 1u);
    ASSERT_EQ(manager->mousePads().size(), 1u);
    ASSERT_EQ(manager->headsets().size(), 1u);
    // The type numbers expected here are 2 for the mouse, 3 for the mouse pad and 7 for the
    // headset.
    EXPECT_EQ(entryOf(manager->mice().front())->deviceType(), 2);
    EXPECT_EQ(entryOf(manager->mousePads().front())->deviceType(), 3);
    EXPECT_EQ(entryOf(manager->headsets().front())->deviceType(), 7);
    const auto table = manager->interfaceTable();
    for (int row : {4, 5, 8, 9, 10}) EXPECT_TRUE(table[size_t(row)].inUse) << "row " << row;
    // Row 6 stays free until the mouse's receiver is plugged in below, which shows that cable and
    // receiver have separate rows.
    EXPECT_FALSE(table[6].inUse);

    // The mouse's receiver beside the cable is the same product: no new entry.
    const int before = manager->entryCount();
    plug("mouse-receiver");
    EXPECT_EQ(manager->entryCount(), before);
    EXPECT_TRUE(manager->interfaceTable()[6].inUse);
    EXPECT_FALSE(manager->mice().front()->commandLink().receiverMode());
}

TEST_F(HotPlug, PreviousAndNextStepThroughShownEntries)
{
    plug("keyboard");
    plug("mouse");
    plug("mousepad");
    CTalvaneUSBDevice* kb = keyboard024F();
    EXPECT_EQ(manager->currentDevice(), kb);
    manager->selectPrevious();  // at the start: nothing changes
    EXPECT_EQ(manager->currentDevice(), kb);
    // Goes the way a click on the arrow button does: the manager picks the action by the control's
    // name, so no sender is needed. The later steps call selectNext() directly.
    TNotifyUI next{UiNotify::kClick, "device_select_next", nullptr, 0, 0};
    EXPECT_TRUE(manager->handleNotify(next));
    EXPECT_EQ(manager->currentDevice(), manager->mice().front());
    manager->selectNext();
    EXPECT_EQ(manager->currentDevice(), manager->mousePads().front());
    // The selection stops at the last entry and does not wrap round to the first.
    manager->selectNext();  // at the end
    EXPECT_EQ(manager->currentDevice(), manager->mousePads().front());
    manager->selectPrevious();
    EXPECT_EQ(manager->currentDevice(), manager->mice().front());
}

TEST_F(HotPlug, KeyboardsLeadTheListWhenEverTheyArriveAndTheArrowsFollowTheList)
{
    plug("mouse");
    const int id5112 = plug("keyboard-5112");
    plug("keyboard");
    ASSERT_EQ(manager->keyboards().size(), 2u);
    CTalvaneKeyboardDevice* kb024F = keyboard024F();
    // The list is known to hold exactly two keyboards, so the one that is not the 024F must be the
    // 5112.
    CTalvaneKeyboardDevice* kb5112 =
        manager->keyboards()[0] == kb024F ? manager->keyboards()[1] : manager->keyboards()[0];
    CTalvaneUSBDevice* mouse = manager->mice().front();
    // The position in this layout is the order on screen, which differs from the order of arrival:
    // the devices came as mouse, 5112, 024F, but the list reads 024F, 5112, mouse.
    QLayout* list = pm.FindControl("device_select_layout")->layout();
    EXPECT_LT(list->indexOf(entryOf(kb024F)), list->indexOf(entryOf(kb5112)));  // the catalogue's order
    EXPECT_LT(list->indexOf(entryOf(kb5112)), list->indexOf(entryOf(mouse)));
    EXPECT_EQ(manager->currentDevice(), mouse);  // the first to arrive
    manager->selectNext();                       // the mouse is last in the list
    EXPECT_EQ(manager->currentDevice(), mouse);
    manager->selectPrevious();
    EXPECT_EQ(manager->currentDevice(), kb5112);
    manager->selectPrevious();
    EXPECT_EQ(manager->currentDevice(), kb024F);
    manager->selectNext();
    EXPECT_EQ(manager->currentDevice(), kb5112);
    unplug(id5112);  // the next shown entry to its right in the list takes over
    EXPECT_EQ(manager->currentDevice(), mouse);
}

TEST_F(HotPlug, ClickingAnEntrySelectsItsPage)
{
    plug("keyboard");
    plug("mouse");
    CDeviceOptionUI* mouseEntry = entryOf(manager->mice().front());
    QWidget* icon = mouseEntry->findChild<QWidget*>("device_select");
    ASSERT_NE(icon, nullptr);
    uiSetSelected(icon, true, true);  // as a click does: the window routes the notification here
    TNotifyUI msg{UiNotify::kSelectChanged, "device_select", icon, 1, 0};
    EXPECT_TRUE(manager->handleNotify(msg));
    EXPECT_EQ(manager->currentDevice(), manager->mice().front());
    EXPECT_EQ(uiCurrentTab(pm.FindControl("device_switch")), mouseEntry->boundTabIndex());
    // Selection is exclusive: choosing the mouse must also clear the mark on the keyboard, which
    // was current until now.
    EXPECT_FALSE(entryOf(keyboard024F())->isSelected());
}

TEST_F(HotPlug, KeyboardPagePreviewsTheLedColours)
{
    plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    // The model is read after the plug, while events run. The page's lights can be looked up only
    // once the keyboard's own key panel is known.
    ASSERT_TRUE(waitFor([&] { return kb->model().has_value(); })) << "keyboard not read";
    CDevicePage* page = manager->pageOf(kb);
    ASSERT_NE(page, nullptr);
    kb->setSoftwareLighting(true);
    // With the thread still running, its next frame could overwrite the records set below before
    // they are checked.
    kb->stopLightingThread();  // the records below stand for what it renders
    struct Case {
        int led;
        uint32_t packed;  // red, green, blue, alpha, lowest byte first
        // The lowest 24 bits of the packed value, with red still in the lowest byte: 0x8000FF00
        // has red 00, green FF and blue 00, which gives 0x00FF00.
        quint32 bgr;
        // The top byte of the packed value, the alpha, taken as brightness: 0x80 gives 128 and
        // 0x40 gives 64.
        int level;
    } cases[] = {{0, 0xFF0000FFu, 0x0000FFu, 255}, {22, 0x8000FF00u, 0x00FF00u, 128}, {64, 0x40FF0000u, 0xFF0000u, 64}};
    for (const Case& c : cases) kb->setLedRecord(c.led, c.packed);
    // One frame step, called by hand, carries the records to the buttons on the page.
    kb->onTimer(TIMER_LIGHT_FRAME);
    for (const Case& c : cases) {
        auto* button = qobject_cast<CDeviceKeyButtonUI*>(page->find("light_" + std::to_string(c.led)));
        ASSERT_NE(button, nullptr) << c.led;
        EXPECT_EQ(button->lightColour(), c.bgr) << c.led;
        EXPECT_EQ(button->lightLevel(), c.level) << c.led;
    }
}

TEST_F(HotPlug, KeyboardSystemSettingsReachOnlyAKeyboard)
{
    plug("keyboard");
    plug("mouse");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    CDevicePage* page = manager->pageOf(kb);
    QWidget* rate = page->find("polling_rate_option_2");
    QWidget* winlock = page->find("winlockflag_option");
    ASSERT_TRUE(rate && winlock);

    uiSetSelected(rate, true, false);
    TNotifyUI pick{UiNotify::kSelectChanged, "polling_rate_option_2", rate, 1, 0};
    // The widget is selected first because the notification tells of a change that has already
    // happened. The option's number becomes the setting, so polling_rate_option_2 gives 2.
    EXPECT_TRUE(manager->handleNotify(pick));
    EXPECT_EQ(kb->systemSettings().pollingRate, 2);

    uiSetSelected(winlock, true, false);
    TNotifyUI lock{UiNotify::kSelectChanged, "winlockflag_option", winlock, 1, 0};
    EXPECT_TRUE(manager->handleNotify(lock));
    EXPECT_EQ(kb->systemSettings().winFlag, 1);

    // With the mouse current the same control changes nothing.
    manager->selectNext();
    ASSERT_EQ(manager->currentDevice(), manager->mice().front());
    // The name asks for option 3 while the keyboard holds 2, so the value would change if the
    // notification still reached the keyboard.
    TNotifyUI other{UiNotify::kSelectChanged, "polling_rate_option_3", rate, 1, 0};
    // The notification still counts as handled; it simply has no effect on the keyboard.
    EXPECT_TRUE(manager->handleNotify(other));
    EXPECT_EQ(kb->systemSettings().pollingRate, 2);
}

TEST_F(HotPlug, KeyboardPagesKeepTheirOwnChoices)
{
    plug("keyboard");
    plug("keyboard-5112");
    ASSERT_EQ(manager->keyboards().size(), 2u);
    QWidget* a = manager->pageOf(manager->keyboards()[0])->find("polling_rate_option_1");
    QWidget* b = manager->pageOf(manager->keyboards()[1])->find("polling_rate_option_3");
    ASSERT_TRUE(a && b);
    uiSetSelected(a, true, false);
    // If both pages shared one option group, selecting this option would clear the one chosen on
    // the first page.
    uiSetSelected(b, true, false);
    EXPECT_TRUE(uiIsSelected(a));  // the option groups belong to each page
    EXPECT_TRUE(uiIsSelected(b));
}

TEST_F(HotPlug, LightingInStepEndsWhenOnlyOneEntryIsShown)
{
    plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    EXPECT_FALSE(kb->multipleShown());

    const int mouseId = plug("mouse");
    CTalvaneMouseDevice* mouse = manager->mice().front();
    // The device and its entry each hold a flag of their own: the device's for the lighting, the
    // entry's for the highlight. The test sets both so that they start out agreeing.
    for (CTalvaneUSBDevice* dev : std::initializer_list<CTalvaneUSBDevice*>{kb, mouse}) {
        EXPECT_TRUE(dev->multipleShown());
        dev->setSynchronised(true);
        entryOf(dev)->setSynchronised(true);
    }
    // Choosing another entry keeps both in step and highlighted.
    manager->selectNext();
    EXPECT_TRUE(kb->isSynchronised() && mouse->isSynchronised());
    EXPECT_TRUE(entryOf(kb)->isSynchronised() && entryOf(mouse)->isSynchronised());
    // A device that leaves on its own loses only its own highlight.
    mouse->setSynchronised(false);
    // Brings the entries' highlights back in line with the devices' flags, so only the mouse's
    // goes out.
    manager->refreshSynchroHighlights();
    EXPECT_FALSE(entryOf(mouse)->isSynchronised());
    EXPECT_TRUE(entryOf(kb)->isSynchronised());
    // The third icon is the one shown while an entry is highlighted; the first one, checked at the
    // end, is the plain icon.
    EXPECT_EQ(entryOf(kb)->iconNames()[2], uiImage(entryOf(kb)->findChild<QWidget*>("device_select"), "normalimage"));

    // With one entry left every device leaves and no highlight stays.
    mouse->setSynchronised(true);
    // Only the keyboard is shown after this, and lighting in step needs at least two. The mouse
    // was put back in step just before, so the loop proves that the device that left is cleared as
    // well as the one that stayed.
    unplug(mouseId);
    for (CTalvaneUSBDevice* dev : std::initializer_list<CTalvaneUSBDevice*>{kb, mouse}) {
        EXPECT_FALSE(dev->multipleShown());
        EXPECT_FALSE(dev->isSynchronised());
        EXPECT_FALSE(entryOf(dev)->isSynchronised());
    }
    EXPECT_EQ(entryOf(kb)->iconNames()[0], uiImage(entryOf(kb)->findChild<QWidget*>("device_select"), "normalimage"));
}

TEST_F(HotPlug, WirelessKeyboardShowsItsBatteryCableKeyboardShowsNone)
{
    root->show();
    const int cable = plug("keyboard");
    CTalvaneKeyboardDevice* kb = keyboard024F();
    ASSERT_NE(kb, nullptr);
    QWidget* powerArea = pm.FindControl("device_power_switch");
    ASSERT_NE(powerArea, nullptr);
    EXPECT_FALSE(powerArea->isVisible());  // a cable keyboard reports no battery

    const int receiver = plug("keyboard-receiver");
    // The status is set while the cable still has the link, so it is already in place when the
    // receiver takes over. The first byte is the charge: 57 appears as "57%" below.
    ASSERT_TRUE(emu->device(receiver)->setMemory(sim::Area::Status, 0, {57, 2, 0, 0, 9, 0}));
    unplug(cable);  // the receiver takes over: the status is read and shown
    ASSERT_TRUE(waitFor([&] { return powerArea->isVisible(); }));
    EXPECT_EQ(uiCurrentTab(powerArea), entryOf(kb)->powerTabIndex());
    auto* stack = qobject_cast<QStackedWidget*>(powerArea);
    ASSERT_NE(stack, nullptr);
    // Searches only the widget now on top of the stack, so the text checked is the one the user
    // sees.
    QWidget* value = stack->currentWidget()->findChild<QWidget*>("device_power_value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(uiText(value), "57%");
    QWidget* wireless = stack->currentWidget()->findChild<QWidget*>("device_wuxian_logo");
    ASSERT_NE(wireless, nullptr);
    EXPECT_FALSE(wireless->isHidden());
}

TEST_F(HotPlug, EachKeyboardIsServedThroughItsOwnReceiver)
{
    const int cable024F = plug("keyboard");
    const int receiver024F = plug("keyboard-receiver");
    const int cable5112 = plug("keyboard-5112");
    const int receiver5112 = plug("keyboard-receiver:product=0x5112");
    ASSERT_EQ(manager->keyboards().size(), 2u);
    EXPECT_EQ(manager->entryCount(), 2);
    CTalvaneKeyboardDevice* kb024F = keyboard024F();
    CTalvaneKeyboardDevice* kb5112 =
        manager->keyboards()[0] == kb024F ? manager->keyboards()[1] : manager->keyboards()[0];
    const auto table = manager->interfaceTable();
    // Each product has receiver rows of its own: row 2 for the 024F, and rows 17 and 18 for
    // collections 4 and 3 of the 5112's receiver. Finding the right paths there shows that the two
    // receivers were not mixed up.
    EXPECT_EQ(table[2].path, pathOf(receiver024F, 4));
    EXPECT_EQ(table[17].path, pathOf(receiver5112, 4));
    EXPECT_EQ(table[18].path, pathOf(receiver5112, 3));
    EXPECT_FALSE(table[13].inUse);

    // Either cable leaving hands its keyboard to its own receiver; the other keyboard is untouched.
    struct Case {
        int cable, receiver;
        CTalvaneKeyboardDevice *kb, *other;
    } cases[] = {{cable5112, receiver5112, kb5112, kb024F}, {cable024F, receiver024F, kb024F, kb5112}};
    // The first round pulls the 5112's cable and the second the 024F's. The receivers arrived in
    // the opposite order, so simply taking the first receiver present would fail in the first
    // round.
    for (const Case& c : cases) {
        unplug(c.cable);
        EXPECT_TRUE(c.kb->commandLink().receiverMode());
        EXPECT_EQ(c.kb->commandLink().receiverInterface().path(), pathOf(c.receiver, 4));
        EXPECT_TRUE(c.kb->notificationOpen(true));
    }
    // A receiver leaving closes only its own keyboard.
    unplug(receiver5112);
    EXPECT_FALSE(kb5112->commandLink().isOpen());
    EXPECT_TRUE(kb024F->commandLink().isOpen());
    // The 024F must still be on its own receiver after the other one has gone.
    EXPECT_EQ(kb024F->commandLink().receiverInterface().path(), pathOf(receiver024F, 4));
}

TEST_F(HotPlug, ReceiverOfA5112KeyboardAloneServesThatKeyboard)
{
    plug("keyboard-receiver:product=0x5112");
    CTalvaneKeyboardDevice* kb5112 = nullptr;
    // No cable form of this keyboard was ever plugged in, so its product id can only have been
    // learnt through the receiver.
    for (auto* kb : manager->keyboards())
        if (kb->deviceRecord().productId == 0x5112) kb5112 = kb;
    ASSERT_NE(kb5112, nullptr);
    EXPECT_TRUE(kb5112->commandLink().isOpen());
    EXPECT_TRUE(kb5112->commandLink().receiverMode());
    EXPECT_EQ(keyboard024F(), nullptr);  // the other keyboard product is not there: no page for it
    ASSERT_TRUE(waitFor([&] { return entryOf(kb5112)->isShown(); }));
    EXPECT_EQ(manager->currentDevice(), kb5112);
}

TEST(HotPlugThread, DiscoveryThreadReportsPlugAndUnplug)
{
    auto emu = std::make_shared<sim::CEmulator>();
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<QWidget> root(builder.Create("main.xml", &pm));
    ASSERT_TRUE(root);
    pm.SetRoot(root.get());
    // Declared outside the inner block so that it outlives the manager, which reports to it, and
    // can still be read after the manager is gone.
    OwnerRecorder owner;
    {
        CDeviceManager manager(pm, emu, &owner);
        ASSERT_TRUE(manager.initialise(true));
        // The first scan is awaited before anything is plugged in, so that the mouse counts as a
        // later arrival.
        ASSERT_TRUE(waitFor([&] { return owner.firstScans == 1; }));
        const int id = emu->plug("mouse");
        // The scan is not driven by the test here, so each change shows up only after a while and
        // has to be awaited.
        ASSERT_TRUE(waitFor([&] { return manager.shownEntryCount() == 1; }));
        emu->unplug(id);
        ASSERT_TRUE(waitFor([&] { return manager.shownEntryCount() == 0; }));
        emu->plug("mouse");  // a plug event pending while the window closes must not hold it up
        manager.shutdown();
    }
    // The plugs and unplugs after the first scan, and the shutdown, must not report it a second
    // time.
    EXPECT_EQ(owner.firstScans, 1);
}

}  // namespace

namespace {

// Each page painted with its device present; the pictures go to build/screenshots/ for review.
TEST_F(HotPlug, EveryPagePaintsWithItsDevice)
{
    root->resize(1205, 843);
    root->show();
    plug("keyboard");
    plug("mouse");
    plug("mousepad");
    plug("headset");
    // Until the model is known the keyboard page has no key panel to show, and the picture would
    // lack its keys.
    ASSERT_TRUE(waitFor([&] { return keyboard024F()->model().has_value(); }));
    QDir().mkpath(KESTRUNE_BINARY_DIR "/screenshots");
    const char* names[] = {"keyboard", "mouse", "mousepad", "headset"};
    int shot = 0;
    for (int i = 0; i < manager->entryCount(); ++i) {
        // Hidden entries have no device present, so they are passed over and do not use up a
        // picture name.
        if (!manager->entry(i)->isShown()) continue;
        manager->showEntry(i, true, true);
        // The condition is never true, so this simply runs the event loop for about 150 ms.
        waitFor([] { return false; }, 150);  // let a few light frames reach the picture
        const QImage image = root->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Pictures are named by the order in which the entries are shown. The limit keeps the
        // index inside the four names: a fifth entry would write over the headset picture and then
        // fail the count below.
        image.save(QString(KESTRUNE_BINARY_DIR "/screenshots/page_%1.png").arg(names[std::min(shot, 3)]));
        ++shot;
    }
    EXPECT_EQ(shot, 4);
}

}  // namespace
