// The device list entry: icon sets by device type, the synchronised icon set, tab binding and the
// timers that drive a device object.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <thread>

#include "devices/usbdevice.h"
#include "shell/deviceoption.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {

// One list entry built from its real layout. Members are destroyed in reverse order, so the widget
// tree in holder goes before the paint manager it was built with.
struct BuiltEntry {
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> holder;
    CDeviceOptionUI* item = nullptr;
    BuiltEntry()
    {
        CDialogBuilder builder;
        QWidget* w = builder.Create("XML/CustomControlXML/DeviceOption.xml", &pm);
        holder.reset(w);
        pm.SetRoot(w);
        // A second, non-owning view of the widget in holder. It is null if the build failed or the
        // layout's root is of another class, which is why the first test asserts it.
        item = qobject_cast<CDeviceOptionUI*>(w);
    }
    QWidget* icon() const { return item->findChild<QWidget*>("device_select"); }
};

// The variant decides only for type 3, where 0 gives "hard_mp" and 1 gives "soft_mp". Types 4 and
// 7 share the "hd" icons, and types 0 and 9 fall back to "unknow", spelled that way in the file
// names too.
TEST(DeviceOption, IconSetFollowsTypeAndVariant)
{
    struct Case {
        int type, variant;
        const char* prefix;
        const char* tooltip;
    } cases[] = {
        {1, 0, "kb", "kb_device_name_text"},           {2, 0, "ms", "ms_device_name_text"},
        {3, 0, "hard_mp", "hard_mp_device_name_text"}, {3, 1, "soft_mp", "soft_mp_device_name_text"},
        {4, 0, "hd", "hd_device_name_text"},           {7, 0, "hd", "hd_device_name_text"},
        {5, 0, "hub", "hub_device_name_text"},         {0, 0, "unknow", "unknow_device_name_text"},
        {9, 3, "unknow", "unknow_device_name_text"},
    };
    for (const Case& c : cases) {
        // A new entry for each row, because setDeviceType can keep the icons of an earlier call,
        // as the next test shows.
        BuiltEntry e;
        ASSERT_NE(e.item, nullptr);
        e.item->setDeviceType(c.type, c.variant);
        const QString base = QString("common/device_ico/") + c.prefix;
        // The order of the list is part of the check: normal, selected, then the same two for the
        // synchronised state.
        EXPECT_EQ(e.item->iconNames(),
                  QStringList({base + "_device_normal.png", base + "_device_selected.png",
                               base + "_device_synchro_normal.png", base + "_device_synchro_selected.png"}))
            << c.type << "/" << c.variant;
        // Setting the type alone shows the plain pair; the synchronised pair is only held ready.
        EXPECT_EQ(uiImage(e.icon(), "normalimage"), base + "_device_normal.png");
        EXPECT_EQ(uiImage(e.icon(), "selectedimage"), base + "_device_selected.png");
    }
}

TEST(DeviceOption, PadOfAnUnknownVariantKeepsItsIcons)
{
    BuiltEntry e;
    e.item->setDeviceType(3, 1);
    // Variant 2 of type 3 has no icons, so the call leaves both the stored variant and the
    // pictures as variant 1 set them.
    e.item->setDeviceType(3, 2);
    EXPECT_EQ(e.item->deviceVariant(), 1);
    EXPECT_EQ(uiImage(e.icon(), "normalimage"), "common/device_ico/soft_mp_device_normal.png");
}

TEST(DeviceOption, SynchronisedSwitchesBothIcons)
{
    BuiltEntry e;
    e.item->setDeviceType(2, 0);
    e.item->showSynchroMarker(true);
    e.item->setSynchronised(true);
    EXPECT_TRUE(e.item->isSynchronised());
    EXPECT_EQ(uiImage(e.icon(), "normalimage"), "common/device_ico/ms_device_synchro_normal.png");
    EXPECT_EQ(uiImage(e.icon(), "selectedimage"), "common/device_ico/ms_device_synchro_selected.png");
    // Going back must restore the plain "ms" pair without another setDeviceType call.
    e.item->setSynchronised(false);
    EXPECT_EQ(uiImage(e.icon(), "normalimage"), "common/device_ico/ms_device_normal.png");
    EXPECT_EQ(uiImage(e.icon(), "selectedimage"), "common/device_ico/ms_device_selected.png");
}

TEST(DeviceOption, WithoutItsPartsTheGettersSayNothing)
{
    // Created directly instead of through the builder, so it has no child controls. The binding
    // made next has nowhere to go, and the getters answer -1, empty or false.
    CDeviceOptionUI bare;
    bare.bindTab("device_switch", 3);
    EXPECT_EQ(bare.boundTabIndex(), -1);
    EXPECT_TRUE(bare.boundTabName().isEmpty());
    EXPECT_FALSE(bare.isSynchronised());
    EXPECT_FALSE(bare.isSelected());
    bare.setSynchronised(true);  // nothing to do, nothing breaks
    bare.setDeviceType(1, 0);
}

TEST(DeviceOption, TabBindingAndVisibilityFlag)
{
    BuiltEntry e;
    e.item->bindTab("device_switch", 2);
    EXPECT_EQ(e.item->boundTabIndex(), 2);
    EXPECT_EQ(e.item->boundTabName(), "device_switch");
    e.item->setNameAndIndex("device_switch", -1);  // a negative index is not stored
    EXPECT_EQ(e.item->itemIndex(), -1);
    e.item->setNameAndIndex("device_switch", 4);
    EXPECT_EQ(e.item->itemIndex(), 4);
    // One call must clear both flags, the entry's own and that of its option.
    e.item->SetVisible(false);
    EXPECT_FALSE(e.item->isShown());
    EXPECT_FALSE(e.item->isOptionShown());
}

TEST(DeviceOption, TimersCallTheDeviceOnTheUiThread)
{
    // A device object without a link: timer 1002 asks for a resync, which must run on the UI
    // thread even when a worker thread arms it.
    struct Probe : CTalvaneUSBDevice {
        Qt::HANDLE firedOn = nullptr;
        int resyncs = 0;
        // Stands in for the real resync and records how often and on which thread the timer
        // handler ran.
        void resyncFromDevice() override
        {
            ++resyncs;
            firedOn = QThread::currentThreadId();
        }
    } device;
    BuiltEntry e;
    // Binding works both ways: the entry learns its device, and the device reports the entry as
    // its host.
    e.item->bindDevice(&device);
    EXPECT_EQ(device.host(), e.item);
    std::thread worker([&] { e.item->armTimer(TIMER_RESYNC, 10); });
    // Joined before events are processed, so the worker is gone when the timer fires and the call
    // can only come from this thread's event loop.
    worker.join();
    // Nothing else runs the event loop here, so the test pumps it itself, for five seconds at most
    // if the timer never fires.
    QElapsedTimer t;
    t.start();
    while (device.resyncs == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(device.resyncs, 1);
    EXPECT_EQ(device.firedOn, QThread::currentThreadId());
    EXPECT_FALSE(e.item->isTimerArmed(TIMER_RESYNC));  // one-shot: the handler re-arms when it wants
    e.item->bindDevice(nullptr);
}

TEST(DeviceOption, LinkWatchNeedsAnOpenLink)
{
    CTalvaneUSBDevice device;
    BuiltEntry e;
    e.item->bindDevice(&device);
    // A default-constructed device has no open link, so the request is dropped and no timer is
    // left running. The activation timer below has no such condition and starts at 500 ms.
    e.item->armLinkWatch(2000);
    EXPECT_FALSE(e.item->isTimerArmed(TIMER_LINK_WATCH));
    e.item->startActivation();
    EXPECT_EQ(e.item->timerInterval(TIMER_ACTIVATION), 500);
    e.item->stopTimers();
    EXPECT_FALSE(e.item->isTimerArmed(TIMER_ACTIVATION));
    e.item->bindDevice(nullptr);
}

}  // namespace
