// Keyboard use of the skinned window: Tab reaches the entries of an option group (the device
// list), arrows move between them, Enter and Space press them, and the focused one wears a ring
// that a mouse click does not bring up.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
