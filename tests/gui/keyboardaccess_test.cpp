// Keyboard use of the skinned window: Tab reaches the entries of an option group (the device
// list), arrows move between them, Enter and Space press them, and the focused one wears a ring
// that a mouse click does not bring up. The keys of a device picture are one Tab stop, the arrows
// going to the nearest key in their direction.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/devicekeybutton.h"
#include "controls/selectpanel.h"
#include "guitestutil.h"
#include "ui/keyboardaccess.h"

namespace {
struct DeviceList {
    QWidget window;
    QLineEdit before{&window};
    QList<QPushButton*> entries;
    QButtonGroup group;
    int clicks = 0;

    DeviceList()
    {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(&before);
        for (const char* name : {"keyboard", "mouse", "headset"}) {
            auto* b = new QPushButton(QString::fromLatin1(name), &window);
            b->setCheckable(true);
            b->setFocusPolicy(Qt::TabFocus);  // as the skin builder gives buttons
            b->setFixedSize(56, 56);
            group.addButton(b);
            row->addWidget(b);
            QObject::connect(b, &QPushButton::clicked, [this] { ++clicks; });
            entries << b;
        }
        window.resize(400, 100);
        window.show();
        window.activateWindow();
        before.setFocus(Qt::OtherFocusReason);
    }
};
}  // namespace

TEST(KeyboardAccess, DeviceListIsReachableAndPressableByKeyboard)
{
    CKeyboardAccess* access = CKeyboardAccess::install();
    ASSERT_NE(access, nullptr);
    DeviceList list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.window));

    QTest::keyClick(&list.before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list.entries[0]);
    ASSERT_NE(access->ring(), nullptr);
    EXPECT_TRUE(access->ring()->isVisible());
    EXPECT_TRUE(access->ring()->geometry().contains(list.entries[0]->geometry()));
    EXPECT_EQ(access->ring()->parentWidget(), list.entries[0]->parentWidget());

    QTest::keyClick(list.entries[0], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), list.entries[1]);
    EXPECT_TRUE(access->ring()->geometry().contains(list.entries[1]->geometry()));

    QTest::keyClick(list.entries[1], Qt::Key_Return);
    QTest::qWait(200);  // the press is animated
    EXPECT_EQ(list.clicks, 1);
    EXPECT_TRUE(list.entries[1]->isChecked());

    // From the chosen entry an arrow chooses the next one too, as in any group of options.
    QTest::keyClick(list.entries[1], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), list.entries[2]);
    EXPECT_EQ(list.clicks, 2);
    EXPECT_TRUE(list.entries[2]->isChecked());
    QTest::keyClick(list.entries[2], Qt::Key_Left);
    QTest::keyClick(list.entries[1], Qt::Key_Space);
    EXPECT_EQ(list.clicks, 4);
    EXPECT_TRUE(list.entries[1]->isChecked());

    // A click into the text field moves the focus by mouse: no ring there.
    QTest::mouseClick(&list.before, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &list.before);
    EXPECT_FALSE(access->ring()->isVisible());
}

TEST(KeyboardAccess, DisabledAndDialogButtonsKeepTheirOwnEnter)
{
    CKeyboardAccess::install();
    DeviceList list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.window));
    list.entries[0]->setFocus(Qt::TabFocusReason);
    list.entries[0]->setEnabled(false);
    QTest::keyClick(list.entries[0], Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(list.clicks, 0);

    list.entries[1]->setAutoDefault(true);  // Qt presses it on Enter itself: once, not twice
    list.entries[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list.entries[1], Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(list.clicks, 1);
}

// A small key picture: three rows, the middle one shifted and with a wide key, a space bar below,
// and a key set apart at the right.
//   A  B        C
//    D  E______      G
//   F__________________
const QList<QRect> kPicture = {
    {10, 10, 40, 40},    // 0 A
    {60, 10, 40, 40},    // 1 B
    {150, 10, 40, 40},   // 2 C
    {20, 56, 40, 40},    // 3 D
    {70, 56, 90, 40},    // 4 E
    {10, 102, 180, 40},  // 5 F
    {230, 60, 40, 40},   // 6 G
};

TEST(KeyPicture, ArrowsLeadToTheNearestKeyThatWay)
{
    const struct {
        int from;
        Qt::Key arrow;
        int to;
        const char* why;
    } cases[] = {
        {0, Qt::Key_Right, 1, "the next key of the row"},
        {1, Qt::Key_Right, 2, "a key of the same row before a nearer one of the row below"},
        {2, Qt::Key_Right, 6, "at the row's end, the nearest key beside the row within the arrow's sweep"},
        {6, Qt::Key_Right, -1, "the picture's edge"},
        {0, Qt::Key_Left, -1, "the picture's edge"},
        {0, Qt::Key_Down, 3, "the key below"},
        {1, Qt::Key_Down, 4, "the key below, not the one whose edge only touches the column"},
        {4, Qt::Key_Up, 1, "of two keys above, the one more in line"},
        {5, Qt::Key_Up, 4, "from a wide key, the key above nearest its middle"},
        {3, Qt::Key_Left, -1, "nothing left in the row, and A lies more above than left"},
        {4, Qt::Key_Left, 3, "back along the row"},
        {5, Qt::Key_Down, -1, "the bottom row"},
        {2, Qt::Key_Down, 4, "down from the row's end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestKeyInDirection(kPicture[c.from], kPicture, c.arrow), c.to)
            << "from " << c.from << " arrow " << std::hex << c.arrow << ": " << c.why;
    EXPECT_EQ(nearestKeyInDirection(kPicture[0], kPicture, Qt::Key_Tab), -1);
    EXPECT_EQ(nearestKeyInDirection(kPicture[0], {}, Qt::Key_Right), -1);
}

namespace {
// A window with a button before and after a key picture of four keys, each with the light lying
// on it as in the skin's device pictures; the keys are built when the picture first shows, as the
// keyboard page's are.
const char kPictureLayout[] = R"(<VerticalLayout name="root" width="300" height="220">
  <Button name="before" height="30" rawtext="before"/>
  <SelectPanel name="picture" width="300" height="120" deferred="true">
    <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40" rawtext="Esc" normalimage="key/key.svg"/>
    <DeviceKeyButton name="light_0" float="true" pos="10,10,40,40" lightimage="key/light.svg" mouse="false"/>
    <DeviceKeyButton name="key_1" float="true" pos="60,10,40,40" rawtext="F1" normalimage="key/key.svg"/>
    <DeviceKeyButton name="light_1" float="true" pos="60,10,40,40" lightimage="key/light.svg" mouse="false"/>
    <DeviceKeyButton name="key_2" float="true" pos="20,56,40,40" rawtext="Q" normalimage="key/key.svg"/>
    <DeviceKeyButton name="light_2" float="true" pos="20,56,40,40" lightimage="key/light.svg" mouse="false"/>
    <DeviceKeyButton name="key_3" float="true" pos="70,56,40,40" rawtext="W" normalimage="key/key.svg"/>
    <DeviceKeyButton name="light_3" float="true" pos="70,56,40,40" lightimage="key/light.svg" mouse="false"/>
  </SelectPanel>
  <Button name="after" height="30" rawtext="after"/>
</VerticalLayout>)";
}  // namespace

TEST(KeyPicture, IsOneTabStopWhoseKeysTheArrowsAndEnterAndSpaceUse)
{
    CKeyboardAccess* access = CKeyboardAccess::install();
    BuiltLayout l(kPictureLayout);
    ASSERT_TRUE(l.root);
    l.root->show();
    l.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    auto* before = l.find("before");
    auto* after = l.find("after");
    auto key = [&](const char* name) { return l.find(name); };
    before->setFocus(Qt::OtherFocusReason);
    auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

    // Tab enters the picture at its first key (not a light), the next Tab leaves it.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(focusName().toStdString(), "key_0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName().toStdString(), "after");
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName().toStdString(), "key_0");

    // Arrows move by where the keys lie; at the edge the focus stays.
    const struct {
        Qt::Key arrow;
        const char* to;
    } moves[] = {{Qt::Key_Right, "key_1"}, {Qt::Key_Right, "key_1"}, {Qt::Key_Down, "key_3"},
                 {Qt::Key_Left, "key_2"},  {Qt::Key_Up, "key_0"},    {Qt::Key_Down, "key_2"}};
    for (const auto& m : moves) {
        QTest::keyClick(QApplication::focusWidget(), m.arrow);
        EXPECT_EQ(focusName().toStdString(), m.to) << std::hex << m.arrow;
    }
    // No ring laid over the picture: the key draws its focus itself. Assistive technology follows
    // the focus, the key named by its label.
    EXPECT_TRUE(!access->ring() || !access->ring()->isVisible());
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(key("key_2"));
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_EQ(focused->text(QAccessible::Name), "Q");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(key("key_0"))->state().focused);

    // Space and Enter act as a click on the focused key.
    l.recorder.seen.clear();
    QTest::keyClick(key("key_2"), Qt::Key_Space);
    EXPECT_EQ(l.recorder.of(UiNotify::kClick), QStringList{"click:key_2"});
    QTest::keyClick(key("key_2"), Qt::Key_Right);
    QTest::keyClick(key("key_3"), Qt::Key_Return);
    QTest::qWait(200);  // the press is animated
    EXPECT_EQ(l.recorder.of(UiNotify::kClick), (QStringList{"click:key_2", "click:key_3"}));

    // Leaving and coming back with Tab returns to the key last focused.
    QTest::keyClick(key("key_3"), Qt::Key_Tab);
    EXPECT_EQ(focusName().toStdString(), "after");
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName().toStdString(), "key_3");
    // A disabled key is passed over.
    QTest::keyClick(key("key_3"), Qt::Key_Up);
    EXPECT_EQ(focusName().toStdString(), "key_1");
    key("key_3")->setEnabled(false);
    QTest::keyClick(key("key_1"), Qt::Key_Down);
    EXPECT_EQ(focusName().toStdString(), "key_2");
}
