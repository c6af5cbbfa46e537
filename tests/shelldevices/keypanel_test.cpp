// The keyboard page holds one key panel per model; a panel's keys are built the first time the
// model is selected, and the page's lookups and colours then reach that panel.
#include <gtest/gtest.h>

#include <QStackedWidget>
#include <memory>

#include "controls/devicekeybutton.h"
#include "devices/keyboarddevice.h"
#include "shell/pages/devicepage.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {
struct KeyboardPage {
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<CDevicePage> page;
    KeyboardPage()
    {
        CDialogBuilder builder;
        root.reset(builder.Create(QStringLiteral("XML/DeviceXml/keyboarddevice.xml"), &pm));
        if (root) page = std::make_unique<CDevicePage>(root.get());
    }
    QWidget* panel(int model) const
    {
        return root->findChild<QWidget*>(QStringLiteral("keyboard_device_key_light_%1").arg(model));
    }
    int builtPanels() const
    {
        int n = 0;
        for (int m = 0; m < 15; ++m) n += CDialogBuilder::IsDeferred(panel(m)) ? 0 : 1;
        return n;
    }
};
}  // namespace

TEST(KeyboardKeyPanels, EveryModelPanelWaitsInItsTab)
{
    KeyboardPage k;
    ASSERT_TRUE(k.root);
    auto* tabs = k.root->findChild<QStackedWidget*>(QStringLiteral("keyboard_device_key_layout"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 15);
    for (int m = 0; m < 15; ++m) {
        ASSERT_NE(k.panel(m), nullptr) << m;
        EXPECT_EQ(tabs->indexOf(k.panel(m)), m);  // tab index = model index
    }
    EXPECT_EQ(k.builtPanels(), 0);
    EXPECT_TRUE(k.root->findChildren<CDeviceKeyButtonUI*>().isEmpty());
}

TEST(KeyboardKeyPanels, AModelsPanelIsBuiltWhenTheKeyboardAsksForIt)
{
    KeyboardPage k;
    ASSERT_TRUE(k.root);
    CTalvaneKeyboardDevice kb(nullptr);
    kb.setView(k.page.get());
    struct Case {
        int model;
        const char* presentKey;
        const char* absentKey;  // a position the model's keyboard does not have
    } cases[] = {{MODEL_CORIN, "key_119", nullptr}, {MODEL_WREN, "key_56", "key_0"}, {MODEL_QUILL, "key_0", "key_119"}};
    int built = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(kb.buildKeyLayout(c.model)) << c.model;
        ++built;
        EXPECT_EQ(k.builtPanels(), built) << c.model;
        EXPECT_EQ(uiCurrentTab(k.root->findChild<QWidget*>(QStringLiteral("keyboard_device_key_layout"))), c.model);
        EXPECT_EQ(k.page->previewPanel(), k.panel(c.model));
        // Names resolve in the model's own panel, though earlier panels use the same names.
        QWidget* key = k.page->find(c.presentKey);
        ASSERT_NE(key, nullptr) << c.model;
        EXPECT_TRUE(k.panel(c.model)->isAncestorOf(key)) << c.model;
        QWidget* led = k.page->find(std::string("light_") + (c.presentKey + 4));
        ASSERT_NE(led, nullptr);
        EXPECT_TRUE(k.panel(c.model)->isAncestorOf(led));
        if (c.absentKey) {
            QWidget* other = k.page->find(c.absentKey);
            EXPECT_TRUE(!other || !k.panel(c.model)->isAncestorOf(other)) << c.model;
        }
        // The preview colours land on the panel that is shown.
        k.page->setColour(std::string("light_") + (c.presentKey + 4), 0xFF00FF00u);
        EXPECT_EQ(qobject_cast<CDeviceKeyButtonUI*>(led)->lightColour(), 0x00FF00u);
    }
    // Back to a panel built before: nothing is built again, and it is the one used.
    ASSERT_TRUE(kb.buildKeyLayout(MODEL_CORIN));
    EXPECT_EQ(k.builtPanels(), built);
    EXPECT_EQ(k.page->previewPanel(), k.panel(MODEL_CORIN));
    EXPECT_TRUE(k.panel(MODEL_CORIN)->isAncestorOf(k.page->find("key_0")));
    kb.setView(nullptr);
}
