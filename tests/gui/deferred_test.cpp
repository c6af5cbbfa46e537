// Controls marked deferred="true" are built without their children, which follow when the
// control is first shown or asked for, with the names, attributes and wiring they would have had.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "guitestutil.h"
#include "ui/uicontrols.h"

namespace {
const QByteArray kDeferredLayout = R"(
<Window size="400,300">
  <VerticalLayout name="root">
    <TabLayout name="panels" height="200">
      <Container name="panel_0" deferred="true">
        <Button name="key_1" float="true" pos="10,10,40,40" rawtext="A"/>
        <Button name="hidden_key" visible="false"/>
      </Container>
      <Container name="panel_1" deferred="true">
        <!-- a comment -->
        <Button name="key_1" float="true" pos="60,10,40,40" rawtext="B &amp; C"/>
        <VerticalLayout name="inner" deferred="true">
          <Option name="pick" group="g" selected="true"/>
        </VerticalLayout>
      </Container>
      <Container name="panel_2" deferred="true"/>
    </TabLayout>
    <Combo name="choices" deferred="true"><Item rawtext="x"/></Combo>
  </VerticalLayout>
</Window>)";

QWidget* childNamed(QWidget* parent, const char* name)
{
    return parent ? parent->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}
}  // namespace

TEST(DeferredLayout, ChildrenWaitUntilAskedForAndAreBuiltOnce)
{
    BuiltLayout l(kDeferredLayout);
    ASSERT_TRUE(l.root);
    QWidget* p0 = l.find("panel_0");
    QWidget* p1 = l.find("panel_1");
    ASSERT_TRUE(p0 && p1 && l.find("panel_2"));
    EXPECT_TRUE(CDialogBuilder::IsDeferred(p0));
    EXPECT_EQ(l.find("key_1"), nullptr);  // no panel has its keys yet
    EXPECT_EQ(uiCurrentTab(l.find("panels")), 0);

    ASSERT_TRUE(CDialogBuilder::BuildDeferred(p1));
    EXPECT_FALSE(CDialogBuilder::IsDeferred(p1));
    EXPECT_FALSE(CDialogBuilder::BuildDeferred(p1));  // built once; the children stay
    auto* key = qobject_cast<QPushButton*>(childNamed(p1, "key_1"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), "B & C");
    EXPECT_EQ(key->geometry(), QRect(60, 10, 40, 40));
    EXPECT_EQ(p1->findChildren<QPushButton*>(QStringLiteral("key_1")).size(), 1);
    EXPECT_EQ(childNamed(p0, "key_1"), nullptr);  // the other panel still waits

    // A deferred control inside deferred children waits in turn.
    QWidget* inner = childNamed(p1, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(CDialogBuilder::IsDeferred(inner));
    EXPECT_EQ(CDialogBuilder::BuildAllDeferred(l.root.get()), 3);  // inner, panel_0, panel_2
    EXPECT_EQ(CDialogBuilder::BuildAllDeferred(l.root.get()), 0);

    // Controls built late are wired like the others.
    QWidget* pick = childNamed(inner, "pick");
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(uiIsSelected(pick));
    QTest::mouseClick(static_cast<QPushButton*>(childNamed(p0, "key_1")), Qt::LeftButton);
    EXPECT_EQ(l.recorder.of("click"), QStringList{"click:key_1"});
    EXPECT_EQ(uiItemCount(l.find("choices")), 1);  // combos read their items at once
}

TEST(DeferredLayout, ShowingAPageBuildsItsChildren)
{
    BuiltLayout l(kDeferredLayout);
    ASSERT_TRUE(l.root);
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    // The current page was shown with the window; the others wait.
    QWidget* p0 = l.find("panel_0");
    QWidget* p1 = l.find("panel_1");
    EXPECT_FALSE(CDialogBuilder::IsDeferred(p0));
    QWidget* first = childNamed(p0, "key_1");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(childNamed(p0, "hidden_key")->isVisible());  // hidden by its layout stays hidden
    EXPECT_TRUE(CDialogBuilder::IsDeferred(p1));

    uiSelectTab(l.find("panels"), 1);  // selecting a tab shows its page
    EXPECT_FALSE(CDialogBuilder::IsDeferred(p1));
    QWidget* second = childNamed(p1, "key_1");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(CDialogBuilder::IsDeferred(l.find("panel_2")));
}

TEST(DeferredLayout, MalformedOrTooDeepDeferredTextIsRefused)
{
    // Nesting is counted across the deferred boundary as everywhere else.
    QByteArray deep = "<VerticalLayout name=\"top\"><Container name=\"d\" deferred=\"true\">";
    for (int i = 0; i < 80; ++i) deep += "<VerticalLayout>";
    for (int i = 0; i < 80; ++i) deep += "</VerticalLayout>";
    deep += "</Container></VerticalLayout>";
    CDialogBuilder::Node node;
    QString error;
    EXPECT_FALSE(CDialogBuilder::parse(deep, node, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CDialogBuilder::parse("<Container deferred=\"true\"><Button>", node, &error));
}

// One layout built twice (two device pages) with a group prefix each: every copy, deferred
// children included, gets option groups of its own, and building the second copy from the
// parsed layout leaves the first as it was.
TEST(DeferredLayout, CopiesOfOneLayoutGetGroupsOfTheirOwn)
{
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> copies[2];
    for (int n = 0; n < 2; ++n) {
        CDialogBuilder builder;
        builder.SetGroupPrefix(QStringLiteral("page%1_").arg(n));
        copies[n].reset(builder.CreateFromText(kDeferredLayout, &pm));
        ASSERT_TRUE(copies[n]);
        ASSERT_TRUE(CDialogBuilder::BuildDeferred(childNamed(copies[n].get(), "panel_1")));
        ASSERT_TRUE(CDialogBuilder::BuildDeferred(childNamed(copies[n].get(), "inner")));
    }
    auto* first = qobject_cast<QAbstractButton*>(childNamed(copies[0].get(), "pick"));
    auto* second = qobject_cast<QAbstractButton*>(childNamed(copies[1].get(), "pick"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->group(), pm.OptionGroup(QStringLiteral("page0_g")));
    EXPECT_EQ(second->group(), pm.OptionGroup(QStringLiteral("page1_g")));
    EXPECT_TRUE(first->isChecked() && second->isChecked());
    EXPECT_EQ(pm.OptionGroup(QStringLiteral("g"))->buttons().size(), 0);
    EXPECT_EQ(copies[0]->findChildren<QPushButton*>(QStringLiteral("key_1")).size(), 1);
}
