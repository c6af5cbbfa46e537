// Layouts become widgets named after their controls, and user actions arrive as {type, name}.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include "guitestutil.h"
#include "ui/controlfactory.h"
#include "ui/uicontrols.h"

namespace {
// Several tests share this layout and rely on its numbers: the 80 wide button, the floater at
// 10,20,30,40, two combo items, and option 0 selected with page 0 shown. Changing a value here
// means changing the expectations that quote it.
const QByteArray kLayout = R"(
<Window size="400,300" caption="0,0,0,30">
  <VerticalLayout name="root" inset="4,4,4,4" childpadding="2">
    <HorizontalLayout name="bar" height="30">
      <Label name="title" rawtext="Plain" width="100"/>
      <Button name="key_butt_keysave" width="80" text="no_such_key" tooltip="no_tip"/>
      <Button name="hidden_btn" visible="false"/>
      <Button name="off_btn" enabled="false"/>
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Option name="deng_Op_tab" group="tabs" selected="true" bindtab="pages" bindindex="0"/>
      <Option name="key_Op_tab" group="tabs" bindtab="pages" bindindex="1"/>
      <CheckBox name="scrolls_page_check"/>
    </HorizontalLayout>
    <TabLayout name="pages" selectedid="0">
      <Container name="page0">
        <Button name="floater" float="true" pos="10,20,30,40"/>
      </Container>
      <VerticalLayout name="page1"/>
    </TabLayout>
    <Combo name="device_profile_combo" height="24"><Item rawtext="A"/><Item rawtext="B"/></Combo>
    <Slider name="deng_light_slider" height="20" min="0" max="4" value="1"/>
    <Edit name="macrobuilt_edit_macroname" height="24"/>
    <DeviceKeyButton name="key_12" width="40" height="40"/>
    <NoSuchControl name="ghost"/>
  </VerticalLayout>
</Window>)";
}  // namespace

TEST(LayoutBuilder, BuildsNamedWidgetsWithAttributes)
{
    // The tests below reach the widget tree through l.root, the manager through l.pm and the
    // notifications through l.recorder. Asserting root first ends the test before a null tree is
    // dereferenced.
    BuiltLayout l(kLayout);
    ASSERT_TRUE(l.root);
    // The Window element itself becomes no widget of its own here: the root returned is its child
    // layout.
    EXPECT_EQ(l.root->objectName(), "root");
    for (const char* name : {"bar", "title", "key_butt_keysave", "deng_Op_tab", "pages", "page0", "floater",
                             "device_profile_combo", "deng_light_slider", "macrobuilt_edit_macroname", "key_12"})
        EXPECT_NE(l.find(name), nullptr) << name;
    EXPECT_EQ(l.find("ghost"), nullptr);  // unknown tags are skipped, the rest still builds
    EXPECT_EQ(uiText(l.find("title")), "Plain");
    // A key missing from the language shows the key itself, so the gap is visible.
    EXPECT_EQ(uiText(l.find("key_butt_keysave")), "no_such_key");
    // The number is compared unscaled, so this holds only at the DPI where one layout unit is one
    // pixel; ScalingFollowsTheDpi covers the other case.
    EXPECT_EQ(l.find("key_butt_keysave")->width(), 80);
    // isHidden() reports an explicit hide. isVisible() would not do here, because it is false for
    // any widget whose window has not been shown.
    EXPECT_TRUE(l.find("hidden_btn")->isHidden());
    EXPECT_FALSE(l.find("off_btn")->isEnabled());
    // The four numbers of pos are left, top, width and height, as in QRect, so the button covers x
    // 10 to 39 and not 10 to 30. They count from the corner of page0, its parent.
    EXPECT_EQ(l.find("floater")->geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(l.find("floater")->parentWidget(), l.find("page0"));
    // className() returns a char pointer; wrapping the expected name in a QByteArray makes this
    // compare text instead of addresses. The short tag DeviceKeyButton has to give the full class
    // name.
    EXPECT_EQ(l.find("key_12")->metaObject()->className(), QByteArray("CDeviceKeyButtonUI"));
    EXPECT_TRUE(uiIsSelected(l.find("deng_Op_tab")));
    EXPECT_EQ(uiItemCount(l.find("device_profile_combo")), 2);
}

// The recorder is cleared only twice in this test, so most counts below are running totals.
// of(type) picks one type out and renders each entry as "type:name".
TEST(LayoutBuilder, UserActionsArriveAsTypeAndName)
{
    BuiltLayout l(kLayout);
    ASSERT_TRUE(l.root);
    l.root->resize(400, 300);
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    // Whatever building and showing the window may have reported is dropped, so that the lists
    // below hold user actions only.
    l.recorder.seen.clear();

    QTest::mouseClick(static_cast<QPushButton*>(l.find("key_butt_keysave")), Qt::LeftButton);
    EXPECT_EQ(l.recorder.of("click"), QStringList{"click:key_butt_keysave"});

    // Choosing another option of a group reports only the new one, and turns the bound tab.
    QTest::mouseClick(static_cast<QPushButton*>(l.find("key_Op_tab")), Qt::LeftButton);
    EXPECT_EQ(l.recorder.of("selectchanged"), QStringList{"selectchanged:key_Op_tab"});
    // The option carries bindtab="pages" and bindindex="1", so selecting it moves the tab from
    // page 0 to page 1 without any handler in the test.
    EXPECT_EQ(uiCurrentTab(l.find("pages")), 1);
    EXPECT_FALSE(uiIsSelected(l.find("deng_Op_tab")));
    // A stand-alone check box reports both directions.
    auto* check = static_cast<QCheckBox*>(l.find("scrolls_page_check"));
    check->click();
    check->click();
    // One notification is left from key_Op_tab and each of the two clicks adds one: 1 + 2 = 3.
    EXPECT_EQ(l.recorder.of("selectchanged").size(), 3);

    auto* combo = static_cast<QComboBox*>(l.find("device_profile_combo"));
    // Cleared so that seen.back() below can only be something the combo caused.
    l.recorder.seen.clear();
    combo->setCurrentIndex(1);
    combo->setCurrentIndex(1);  // choosing the current item again reports nothing
    // An assertion rather than an expectation, since back() on an empty list is undefined.
    ASSERT_EQ(l.recorder.of("itemselect").size(), 1);
    // wParam carries the index of the chosen item, 1 for "B", while lParam is -1 for this
    // notification.
    EXPECT_EQ(l.recorder.seen.back().wParam, 1);
    EXPECT_EQ(l.recorder.seen.back().lParam, -1);

    auto* slider = static_cast<QSlider*>(l.find("deng_light_slider"));
    // A change while the handle is not held is final at once and arrives as valuechanged.
    slider->setValue(3);
    EXPECT_EQ(l.recorder.of("valuechanged"), QStringList{"valuechanged:deng_light_slider"});
    // While the handle is down, the step from 3 to 2 counts as movement and arrives as
    // movevaluechanged. Letting go then adds one valuechanged, which brings that total to 2.
    slider->setSliderDown(true);
    slider->setValue(2);
    slider->setSliderDown(false);
    EXPECT_EQ(l.recorder.of("movevaluechanged"), QStringList{"movevaluechanged:deng_light_slider"});
    EXPECT_EQ(l.recorder.of("valuechanged").size(), 2);  // the release reports the final value

    auto* edit = static_cast<QLineEdit*>(l.find("macrobuilt_edit_macroname"));
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    // Each typed character is a change of its own, and Return adds none: "ab" gives two.
    EXPECT_EQ(l.recorder.of("textchanged").size(), 2);
    EXPECT_EQ(l.recorder.of("return"), QStringList{"return:macrobuilt_edit_macroname"});
    // The edit loses the focus here, and this is the one killfocus expected. The next move goes
    // from the button to key_12, and clearFocus() on an edit that no longer has the focus must not
    // report a second one.
    static_cast<QPushButton*>(l.find("key_butt_keysave"))->setFocus();
    l.find("key_12")->setFocus();
    edit->clearFocus();
    EXPECT_EQ(l.recorder.of("killfocus"), QStringList{"killfocus:macrobuilt_edit_macroname"});
}

// The last argument of uiSetSelected and uiSelectItem turns the notification off. The recorder is
// not cleared first, so the layout must also come out of its construction with nothing recorded.
TEST(LayoutBuilder, SilentSelectionChangesDoNotNotify)
{
    BuiltLayout l(kLayout);
    ASSERT_TRUE(l.root);
    uiSetSelected(l.find("key_Op_tab"), true, false);
    uiSetSelected(l.find("key_Op_tab"), false, false);  // even the checked member of a group
    uiSelectItem(l.find("device_profile_combo"), 1, false);
    EXPECT_TRUE(l.recorder.seen.isEmpty());
    // Qt's exclusive button groups ignore an attempt to uncheck their checked member, so this
    // state needs more than a plain setChecked(false) on a grouped button.
    EXPECT_FALSE(uiIsSelected(l.find("key_Op_tab")));
    EXPECT_EQ(uiCurSel(l.find("device_profile_combo")), 1);
}

TEST(LayoutBuilder, ControlTimersSendTimerNotificationsUntilKilled)
{
    BuiltLayout l(kLayout);
    ASSERT_TRUE(l.root);
    QWidget* item = l.find("title");
    // Two timers on one control are told apart by their id, which comes back as wParam of the
    // notification.
    ASSERT_TRUE(l.pm.SetTimer(item, 1000, 5));
    ASSERT_TRUE(l.pm.SetTimer(item, 1001, 5));
    bool saw1000 = false, saw1001 = false;
    // Wait for both (generously: a busy machine may run timers late).
    (void)QTest::qWaitFor(
        [&] {
            // The condition is polled again and again over the whole list, so the flags only ever
            // go from false to true.
            for (const auto& n : l.recorder.seen) {
                saw1000 |= n.wParam == 1000;
                saw1001 |= n.wParam == 1001;
            }
            return saw1000 && saw1001;
        },
        10000);
    EXPECT_TRUE(saw1000 && saw1001);
    // Every entry is checked, not just the first two: a notification of another type or control
    // fails the test.
    for (const auto& n : l.recorder.seen) {
        EXPECT_EQ(n.type, "timer");
        EXPECT_EQ(n.name, "title");
    }
    EXPECT_TRUE(l.pm.KillTimer(item, 1000));
    // The result tells whether there was a timer to stop, so a second kill of the same id returns
    // false. Timer 1001 has to survive both calls.
    EXPECT_FALSE(l.pm.KillTimer(item, 1000));
    EXPECT_FALSE(l.pm.HasTimer(item, 1000));
    EXPECT_TRUE(l.pm.HasTimer(item, 1001));
    // Deleting a child also takes it out of its parent, so root does not delete it again. The list
    // is cleared after this, and the wait of 20 spans several intervals of 5, enough for a
    // surviving timer to show up.
    delete item;  // a destroyed control's timers go with it
    l.recorder.seen.clear();
    QTest::qWait(20);
    EXPECT_TRUE(l.recorder.seen.isEmpty());
}

TEST(LayoutBuilder, BadLayoutsFailWithoutCrashing)
{
    // Nothing stands for a null result; EmptyContainer for a root that is built although its
    // content or attributes were refused.
    enum Outcome { Nothing, EmptyContainer };
    const struct {
        const char* what;
        QByteArray xml;
        Outcome outcome;
    } cases[] = {
        {"empty", "", Nothing},
        {"not xml", "<<<>>", Nothing},
        {"window without root", "<Window size=\"10,10\"/>", Nothing},
        {"unknown root", "<Nothing/>", Nothing},
        {"include outside the skin", "<VerticalLayout><Include source=\"../../etc/passwd\"/></VerticalLayout>",
         EmptyContainer},
        {"include of a missing file", "<VerticalLayout><Include source=\"none.xml\"/></VerticalLayout>",
         EmptyContainer},
        {"bad numbers", "<VerticalLayout width=\"x\" pos=\"1,2\" inset=\"a,b,c,d\"/>", EmptyContainer},
    };
    for (const auto& c : cases) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        // The caller owns the returned widget. It is declared after pm, so it is destroyed before
        // the manager it was built with.
        std::unique_ptr<QWidget> w(builder.CreateFromText(c.xml, &pm));
        if (c.outcome == Nothing) {
            EXPECT_EQ(w, nullptr) << c.what;
        } else {
            ASSERT_NE(w, nullptr) << c.what;
            // findChildren searches recursively, so this rules out widgets at any depth.
            EXPECT_TRUE(w->findChildren<QWidget*>().isEmpty()) << c.what;
        }
    }
    // Far too deep nesting is refused rather than recursed into.
    QByteArray deep;
    // The text is well formed, so its depth of 200 levels is the only thing left to refuse.
    for (int i = 0; i < 200; ++i) deep += "<VerticalLayout>";
    for (int i = 0; i < 200; ++i) deep += "</VerticalLayout>";
    CPaintManagerUI pm;
    CDialogBuilder builder;
    EXPECT_EQ(builder.CreateFromText(deep, &pm), nullptr);
}

TEST(LayoutBuilder, WindowCallbackComesBeforeTheFactory)
{
    struct Callback : IDialogBuilderCallback {
        QWidget* CreateControl(const QString& tag) override
        {
            // The layout spells the tag "pageprobe", hence the comparison without case. Returning
            // null passes a tag on to the factory, which is how SelectPanel gets built.
            return tag.compare("PageProbe", Qt::CaseInsensitive) == 0 ? new QLabel("from window") : nullptr;
        }
    } callback;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<QWidget> w(builder.CreateFromText(
        "<VerticalLayout><pageprobe name=\"probe\"/><SelectPanel name=\"device_key_light\"/></VerticalLayout>", &pm,
        &callback));
    ASSERT_TRUE(w);
    // Lookups by name below go through pm, so it is given the root first.
    pm.SetRoot(w.get());
    // The text shows that the callback made the control, and finding it by name shows that
    // attributes are applied to such controls too.
    EXPECT_EQ(uiText(pm.FindControl("probe")), "from window");
    ASSERT_NE(pm.FindControl("device_key_light"), nullptr);
    EXPECT_EQ(pm.FindControl("device_key_light")->metaObject()->className(), QByteArray("CSelectPanelUI"));
}

TEST(LayoutBuilder, ScalingFollowsTheDpi)
{
    BuiltLayout l(kLayout);
    ASSERT_TRUE(l.root);
    l.pm.SetDPI(144);
    // 144 / 96 = 1.5, so 80 becomes 120 and the position 10,20,30,40 becomes 15,30,45,60. Going
    // back to 96 must restore the numbers of the layout.
    EXPECT_EQ(l.find("key_butt_keysave")->width(), 120);
    EXPECT_EQ(l.find("floater")->geometry(), QRect(15, 30, 45, 60));
    l.pm.SetDPI(96);
    EXPECT_EQ(l.find("floater")->geometry(), QRect(10, 20, 30, 40));
}

TEST(ControlFactory, ClassAndShortNamesCreateTheSameControl)
{
    auto& f = CControlFactory::GetInstance();
    // The list mixes full class names, the short form without C and UI, and a lower-case spelling;
    // each has to produce a control.
    for (const char* name : {"CDeviceKeyButtonUI", "DeviceKeyButton", "devicekeybutton", "CSelectPanelUI",
                             "CMpDevicePowerUI", "CCircleProgressUI", "CHandImgButtonUI", "CHandImgSelectButtonUI",
                             "CRedioMacroButtonUI", "CComboEditContainerElementUI", "CCloudShareListItemUI",
                             "CAudioRecordUI", "CWndUI", "CChartViewUI", "CSetWndUI"}) {
        std::unique_ptr<QWidget> w(f.CreateControl(name));
        EXPECT_NE(w, nullptr) << name;
    }
    EXPECT_EQ(f.CreateControl("CNotAControlUI"), nullptr);
}

// A tile layout packs its visible children row by row: hiding one closes the hole, and the
// layout asks for the height its rows need at the width it gets.
TEST(LayoutBuilder, TileLayoutPacksVisibleChildrenIntoRows)
{
    BuiltLayout l(R"(
<Window size="200,300">
  <VerticalLayout name="root">
    <TileLayout name="tiles" childpadding="4">
      <Button name="t0" width="60" height="20"/>
      <Button name="t1" width="60" height="20"/>
      <Button name="t2" width="60" height="20"/>
      <Button name="t3" width="60" height="20"/>
      <Button name="t4" width="60" height="20" visible="false"/>
    </TileLayout>
    <Button name="below" height="20"/>
    <Control/>
  </VerticalLayout>
</Window>)");
    ASSERT_TRUE(l.root);
    l.root->resize(200, 300);
    l.root->show();
    // Layouts do their work when events are processed, so geometry is read only after this call.
    QApplication::processEvents();
    QWidget* tiles = l.find("tiles");
    ASSERT_NE(tiles, nullptr);
    // 3 × 60 + 2 × 4 = 188 fit in 200: three on the first row, the fourth on the second.
    EXPECT_EQ(l.find("t0")->geometry().topLeft(), QPoint(0, 0));
    // Each tile takes 60 + 4, so the third starts at 2 × 64 = 128. A fourth would end at 192 + 60
    // = 252, beyond 200, and goes to y = 20 + 4 = 24. Two rows need 20 + 4 + 20 = 44; the hidden
    // t4 takes no place.
    EXPECT_EQ(l.find("t2")->geometry().topLeft(), QPoint(128, 0));
    EXPECT_EQ(l.find("t3")->geometry().topLeft(), QPoint(0, 24));
    EXPECT_EQ(tiles->layout()->heightForWidth(200), 44);
    EXPECT_GE(l.find("below")->y(), tiles->y() + 44) << "the next control sits under both rows";

    l.find("t1")->hide();
    QApplication::processEvents();
    EXPECT_EQ(l.find("t2")->geometry().topLeft(), QPoint(64, 0));
    EXPECT_EQ(l.find("t3")->geometry().topLeft(), QPoint(128, 0));
    EXPECT_EQ(tiles->layout()->heightForWidth(200), 20);
    // With t1 still hidden, t4 is the fourth visible tile and opens the second row.
    l.find("t4")->show();
    QApplication::processEvents();
    EXPECT_EQ(l.find("t4")->geometry().topLeft(), QPoint(0, 24));
}

// A section switch makes room for the page on screen: a tall hidden page (with wrapped text,
// whose height depends on its width) must not squeeze a fixed neighbour.
TEST(LayoutBuilder, TabLayoutSizesToItsCurrentPage)
{
    // The box is 200 high and the fixed control takes 120, leaving 80. The tall page needs at
    // least 150, so counting it while "short" is on screen would take height from the fixed
    // control.
    BuiltLayout l(R"(
<Window size="300,200">
  <VerticalLayout name="root">
    <VerticalLayout name="box" height="200">
      <Control name="fixed" height="120"/>
      <TabLayout name="pages" selectedid="0">
        <VerticalLayout name="short"><Text rawtext="Short."/></VerticalLayout>
        <VerticalLayout name="tall">
          <Text rawtext="A long text that wraps over several lines when the page is narrow enough to make it wrap."/>
          <Control height="150"/>
        </VerticalLayout>
      </TabLayout>
    </VerticalLayout>
    <Control/>
  </VerticalLayout>
</Window>)");
    ASSERT_TRUE(l.root);
    l.root->resize(300, 200);
    l.root->show();
    QApplication::processEvents();
    EXPECT_EQ(l.find("fixed")->height(), 120);
    EXPECT_GE(l.find("pages")->y(), 120) << "the switch sits under the fixed control, not over it";
}
