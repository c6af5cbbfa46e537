// The keyboard page holds one key panel per model; a panel's keys are built the first time the
// model is selected, and the page's lookups and colours then reach that panel and its preview.
#include <gtest/gtest.h>

#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <array>
#include <memory>

#include "controls/devicekeybutton.h"
#include "controls/selectpanel.h"
#include "devices/devicehost.h"
#include "devices/keyboarddevice.h"
#include "eventwait.h"
#include "shell/pages/devicepage.h"
#include "ui/dialogbuilder.h"
#include "ui/paintmanager.h"
#include "ui/uicontrols.h"

namespace {
// A page built from layout text whose key panel is named "panel".
struct PanelPage {
    CPaintManagerUI pm;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<CDevicePage> page;
    explicit PanelPage(const QByteArray& xml)
    {
        CDialogBuilder builder;
        root.reset(builder.CreateFromText(xml, &pm));
        if (root) page = std::make_unique<CDevicePage>(root.get());
    }
};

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
    ASSERT_EQ(tabs->count(), 16);
    for (int m = 0; m < 15; ++m) {
        ASSERT_NE(k.panel(m), nullptr) << m;
        EXPECT_EQ(tabs->indexOf(k.panel(m)), m);  // tab index = model index
    }
    // Until the keyboard names its model the last tab, empty, is shown: showing the page
    // builds no model's panel.
    EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("keyboard_device_key_waiting"));
    k.root->show();
    EXPECT_TRUE(tabs->isVisible());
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

// A frame of lights on the page: the lights the key panel draws itself go straight to the window,
// and a changed light it does not draw (here one lying over a key) is still painted.
TEST(KeyboardKeyPanels, LightsThePanelDoesNotDrawAreStillPainted)
{
    struct ModeGuard {
        ~ModeGuard() { CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Auto); }
    } guard;
    CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Always);
    const int pairs = CDevicePage::kWholePanelRepaint + 2;
    QByteArray xml = R"(<VerticalLayout name="root" width="700" height="100" bkcolor="#FF202830">
        <SelectPanel name="panel" width="680" height="80">)";
    for (int i = 0; i < pairs; ++i) {
        const QByteArray pos = QByteArray::number(5 + 25 * i) + ",5,22,22";
        xml += R"(<DeviceKeyButton name="key_)" + QByteArray::number(i) + R"(" float="true" pos=")" + pos +
               R"(" normalimage="key/key.svg"/><DeviceKeyButton name="light_)" + QByteArray::number(i) +
               R"(" float="true" pos=")" + pos + R"(" lightimage="key/light.svg" mouse="false"/>)";
    }
    xml += R"(<DeviceKeyButton name="key_x" float="true" pos="5,35,30,30" normalimage="key/key.svg"/>
        <DeviceKeyButton name="light_x" float="true" pos="15,40,22,22" lightimage="key/light.svg" mouse="false"/>
        </SelectPanel></VerticalLayout>)";
    PanelPage p(xml);
    ASSERT_TRUE(p.root && p.page->keyButtonsIn("panel").has_value());
    QWidget* const root = p.root.get();
    CDevicePage& page = *p.page;
    root->show();
    ASSERT_TRUE(waitFor([&] { return root->windowHandle() && root->windowHandle()->isExposed(); }));
    auto allLights = [&](uint32_t argb) {
        for (int i = 0; i < pairs; ++i) page.setColour("light_" + std::to_string(i), argb);
        page.setColour("light_x", argb);
        waitFor([] { return false; }, 2 * previewFramePeriodMs());
    };
    // Lights that keep changing: the panel takes over drawing the lit keys.
    for (int frame = 0; frame <= CSelectPanelUI::kMovingAfterPaints + 1; ++frame)
        allLights(frame % 2 ? 0xFFFF0000u : 0xFF0000FFu);
    auto* panel = static_cast<CSelectPanelUI*>(page.find("panel"));
    ASSERT_EQ(panel->keysDrawnByPanel(), pairs);
    ASSERT_FALSE(panel->drawsLightOf(page.find("light_x")));

    auto greenAt = [&](const char* name) {
        QWidget* w = page.find(name);
        const QImage screen = root->screen()->grabWindow(root->winId()).toImage();
        const QColor c = screen.pixelColor(w->mapTo(root, QPoint(w->width() / 2, w->height() / 2)));
        return c.green() > 60 && c.green() > 2 * c.red() && c.green() > 2 * c.blue();
    };
    allLights(0xFF00FF00u);
    EXPECT_TRUE(greenAt("light_0"));
    EXPECT_TRUE(greenAt("light_x"));
}

// A device recolours its lights by name, usually in the same order frame after frame; whatever
// the order (the same, reversed, some left out, another control in between), each colour reaches
// the button it names and no other.
TEST(KeyboardKeyPanels, ColoursReachTheButtonsTheyNameWhateverTheOrder)
{
    QByteArray xml = R"(<VerticalLayout name="root" width="200" height="60">
        <SelectPanel name="panel" width="200" height="40">)";
    for (int i = 0; i < 4; ++i)
        xml += R"(<DeviceKeyButton name="light_)" + QByteArray::number(i) + R"(" float="true" pos=")" +
               QByteArray::number(5 + 30 * i) + R"(,5,22,22" lightimage="key/light.svg" mouse="false"/>)";
    xml += R"(</SelectPanel><Button name="stage_colour" width="20" height="20"/></VerticalLayout>)";
    PanelPage p(xml);
    ASSERT_TRUE(p.root && p.page->keyButtonsIn("panel").has_value());
    CDevicePage& page = *p.page;
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 2, 3}, {1, 0, -1, 3, 2}, {0, 1, 2, 3}, {2}, {0, 1, 2, 3},
    };
    std::array<quint32, 4> expected{};
    uint32_t frame = 0;
    for (const auto& order : orders) {
        ++frame;
        for (int i : order) {
            if (i < 0) {
                page.setColour("stage_colour", 0xFF102030u);
                continue;
            }
            page.setColour("light_" + std::to_string(i), 0xFF000000u | frame << 8 | uint32_t(i));
            expected[size_t(i)] = quint32(i) << 16 | frame << 8;
        }
        for (int i = 0; i < 4; ++i) {
            auto* button = qobject_cast<CDeviceKeyButtonUI*>(page.find("light_" + std::to_string(i)));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->lightColour(), expected[size_t(i)]) << "frame " << frame << ", light " << i;
        }
    }
}
