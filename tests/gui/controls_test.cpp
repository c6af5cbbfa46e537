// The program's own controls: key light and marks, the rubber band, the power indicator, the
// circular progress and the draggable picture window.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include "controls/circleprogress.h"
#include "controls/devicekeybutton.h"
#include "controls/imagebuttons.h"
#include "controls/mpdevicepower.h"
#include "controls/selectpanel.h"
#include "guitestutil.h"
#include "ui/imagedraw.h"
#include "ui/resourcemanager.h"
#include "ui/uicontrols.h"

namespace {
// Counts paint events of a widget.
struct PaintCounter : QObject {
    // One counter may be installed on several widgets; it then holds their sum.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

// Leaves the key panels' way of putting frames on screen to their own choice again.
struct DirectPresentRestored {
    // The setting is static and shared by all panels. Doing this in a destructor restores it even
    // when a failed ASSERT leaves the test early, so later tests do not inherit it.
    ~DirectPresentRestored() { CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Auto); }
};

// How a control paints itself over the panels' background colour in these tests.
QImage ownPainting(QWidget* w)
{
    QImage own(w->size(), QImage::Format_ARGB32_Premultiplied);
    // The same colour as bkcolor="#FF202830" in the layouts, so that translucent parts of a key
    // blend over the same ground here as in the window.
    own.fill(QColor(0x20, 0x28, 0x30));
    // Passing DrawChildren alone leaves out DrawWindowBackground, which is on by default and would
    // paint over the fill.
    w->render(&own, QPoint(), QRegion(), QWidget::DrawChildren);
    return own;
}

// The largest difference of a channel between own within part and what shown holds there, own's
// origin lying at `at` in shown.
int worstDifference(const QImage& shown, QPoint at, const QImage& own, const QRect& part)
{
    int worst = 0;
    // QRect's bottom() and right() are the last row and column inside, hence <=. The part must lie
    // within own, and within shown once moved by at, because QImage::pixel() is not valid outside
    // the picture.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = shown.pixel(at.x() + x, at.y() + y), q = own.pixel(x, y);
            // Alpha is left out; only the three colour channels count.
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}
}  // namespace

TEST(DeviceKeyButton, LightAndMarks)
{
    CDeviceKeyButtonUI key;
    // Light colours keep red in the lowest byte, so the default of 255 is full red.
    EXPECT_EQ(key.lightColour(), 255u);
    EXPECT_EQ(key.lightLevel(), 200);
    EXPECT_TRUE(key.isLit());
    key.setLight(0x00FF8040, 128, false);
    EXPECT_EQ(key.lightColour(), 0x00FF8040u);
    EXPECT_EQ(key.lightLevel(), 128);
    EXPECT_FALSE(key.isLit());
    key.setLight(0xAA123456, 999, true);  // colour keeps 24 bits, level stays a byte
    EXPECT_EQ(key.lightColour(), 0x123456u);
    // The level is clamped, not cut to its low byte: 999 & 0xFF would give 231.
    EXPECT_EQ(key.lightLevel(), 255);

    key.resize(40, 40);
    key.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&key));
    PaintCounter counter;
    key.installEventFilter(&counter);
    // Paint events still pending from showing the key are handled before the counter is set to
    // zero, otherwise they would be taken for repaints caused by the setters.
    QCoreApplication::processEvents();
    counter.paints = 0;
    key.setDefaultMark(1);  // unchanged: no repaint
    key.setKeyStateTwo(1);
    key.setKeyStateThree(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    key.setDefaultMark(0);
    QCoreApplication::processEvents();
    // At least one, not exactly one: how many paint events a change turns into is up to Qt and the
    // platform.
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(key.defaultMark(), 0);
}

TEST(DeviceKeyButton, LongLabelsFitTheirKey)
{
    // A label wider than its key breaks at its spaces or after a slash when the key is tall enough,
    // else shrinks, and is elided only past two thirds of its size. It always fits the key.
    const struct {
        const char* text;
        QSize key;
        bool broken;  // on more than one line
        bool elided;
    } cases[] = {
        {"Esc", {40, 36}, false, false},       {"Num Enter", {36, 76}, true, false},
        {"Play/Pause", {36, 36}, true, false}, {"Battery level", {36, 36}, true, false},
        {"Backspace", {76, 36}, false, false}, {"Supercalifragilistic", {36, 36}, false, true},
    };
    for (const auto& c : cases) {
        CDeviceKeyButtonUI key;
        QFont font = key.font();
        // A size in pixels keeps the text width independent of the screen's resolution, so the key
        // sizes in the table have a fixed relation to the labels.
        font.setPixelSize(12);
        key.setFont(font);
        key.setText(QString::fromLatin1(c.text));
        key.resize(c.key);
        key.grab();  // paints, which lays the label out
        // labelSize() and labelShown() describe the last layout, which is why the key is painted
        // before they are read.
        const QSizeF size = key.labelSize();
        EXPECT_LE(size.width(), c.key.width()) << c.text;
        EXPECT_LE(size.height(), c.key.height()) << c.text;
        // One line is about one line spacing high and two lines about two, so 1.5 separates them.
        // Shrinking a label on one line only lowers its height and cannot look like a break. The
        // spacing is that of the original 12 pixel font.
        EXPECT_EQ(size.height() > QFontMetricsF(font).lineSpacing() * 1.5, c.broken) << c.text << " " << size.height();
        // U+2026 is the ellipsis that eliding puts in place of the missing text.
        EXPECT_EQ(key.labelShown().contains(QChar(0x2026)), c.elided) << c.text;
        EXPECT_EQ(key.text(), QString::fromLatin1(c.text));  // the name stays whole for screen readers
    }
}

TEST(DeviceKeyButton, ImageRectangleDependsOnTheTransparentColour)
{
    CDeviceKeyButtonUI key;
    key.setImageRect(QRect(2, 3, 10, 20));  // transparent colour off: a placement
    // The rectangle is given by size but written by edges: 2 + 10 = 12 and 3 + 20 = 23.
    EXPECT_EQ(key.imagePlacement(), "dest='2,3,12,23'");
    EXPECT_TRUE(key.imageRect().isNull());
    // The overload with four numbers takes edges, so 5,5,5,9 has no width and counts as empty.
    key.setImageRect(5, 5, 5, 9);  // empty: both cleared
    EXPECT_TRUE(key.imagePlacement().isEmpty());
    // From here on the same setter fills imageRect() and leaves the placement string empty. The
    // edges 1,2,31,42 become a rectangle of 30 × 40.
    key.setTransparentColor(0x00FF00FF);
    key.setImageRect(1, 2, 31, 42);
    EXPECT_EQ(key.imageRect(), QRect(1, 2, 30, 40));
    EXPECT_TRUE(key.imagePlacement().isEmpty());
    // Painting with the rectangle (and the centring) must not fail on any size.
    key.setStateImage("normalimage", "key/key.svg");
    key.setCentred(1);
    // The sizes cover a square key, a tall one and a single pixel, which leaves next to no room
    // for centring. The picture is not examined; painting only has to come through.
    for (QSize s : {QSize(40, 40), QSize(60, 120), QSize(1, 1)}) {
        key.resize(s);
        QImage img(s, QImage::Format_ARGB32);
        key.render(&img);
    }
}

TEST(SelectPanel, RubberBandSelectsTheKeysItTouches)
{
    // The keys cover 40 pixels from their position, so key_1 spans 10 to 49 both ways. The label
    // lies in the panel as well, but the band is meant for keys.
    BuiltLayout l(R"(<SelectPanel name="device_key_light" width="300" height="200">
        <DeviceKeyButton name="key_1" float="true" pos="10,10,40,40"/>
        <DeviceKeyButton name="key_2" float="true" pos="100,10,40,40"/>
        <DeviceKeyButton name="key_3" float="true" pos="10,100,40,40"/>
        <Label name="not_a_key" float="true" pos="200,10,40,40"/>
      </SelectPanel>)");
    ASSERT_TRUE(l.root);
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    // Names are gathered in a fixed order, so the expected lists do not depend on the direction of
    // the drag.
    auto selected = [&] {
        QStringList out;
        for (const char* n : {"key_1", "key_2", "key_3"})
            if (static_cast<CDeviceKeyButtonUI*>(l.find(n))->isSelected()) out << n;
        return out;
    };
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(l.root.get(), Qt::LeftButton, Qt::NoModifier, from);
        // The event is built by hand so that it carries the left button as held during the move,
        // and it is sent directly to the panel without depending on the real pointer.
        QMouseEvent move(QEvent::MouseMove, to, l.root->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(l.root.get(), &move);
        QTest::mouseRelease(l.root.get(), Qt::LeftButton, Qt::NoModifier, to);
    };
    // The limits follow from key_1 ending at pixel 49: a band from x = 50 only touches it, one
    // from 49,49 shares a single pixel. The backward drag from 60,150 to 5,60 has to be normalised
    // first and then covers y 60 to 150, where only key_3 lies.
    const struct {
        const char* what;
        QPoint from, to;
        QStringList expected;
    } cases[] = {
        {"over the first two keys", {5, 5}, {120, 30}, {"key_1", "key_2"}},
        {"dragged backwards", {60, 150}, {5, 60}, {"key_3"}},
        {"zero height", {5, 30}, {290, 30}, {}},
        {"touching an edge only", {50, 5}, {100, 60}, {}},
        {"one pixel inside", {49, 49}, {60, 60}, {"key_1"}},
    };
    for (const auto& c : cases) {
        l.recorder.seen.clear();
        drag(c.from, c.to);
        // Each drag replaces the selection of the one before, as the rows expecting an empty list
        // after a hit show.
        EXPECT_EQ(selected(), c.expected) << c.what;
        // The end of a drag is reported once, even when the band caught no key.
        EXPECT_EQ(l.recorder.of("click_select_end"), QStringList{"click_select_end:device_key_light"}) << c.what;
    }
    // A press and release without a move keeps the selection and reports nothing.
    l.recorder.seen.clear();
    QTest::mouseClick(l.root.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    // This is the selection left by the last row of the table.
    EXPECT_EQ(selected(), QStringList{"key_1"});
    EXPECT_TRUE(l.recorder.of("click_select_end").isEmpty());
}

TEST(SelectPanel, KeysDrawTheLightLyingOnThem)
{
    // light_1 has exactly the place of key_1 and forms a pair with it. light_2 starts at x = 150,
    // past key_2's last pixel at 139, so it has no key to draw it.
    BuiltLayout l(R"(<SelectPanel name="device_key_light" width="200" height="60">
        <DeviceKeyButton name="key_1" float="true" pos="10,10,40,40" normalimage="key/key.svg"/>
        <DeviceKeyButton name="light_1" float="true" pos="10,10,40,40" lightimage="key/light.svg" mouse="false"/>
        <DeviceKeyButton name="key_2" float="true" pos="100,10,40,40" normalimage="key/key.svg"/>
        <DeviceKeyButton name="light_2" float="true" pos="150,10,40,40" lightimage="key/light.svg" mouse="false"/>
      </SelectPanel>)");
    ASSERT_TRUE(l.root);
    auto button = [&](const char* name) { return static_cast<CDeviceKeyButtonUI*>(l.find(name)); };
    for (const char* led : {"light_1", "light_2"}) button(led)->setLight(0x0000FF00, 255, true);  // green
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    QCoreApplication::processEvents();
    // The link is held on both sides: the key knows the light it draws, and the light knows the
    // key that draws it, or null when it paints itself.
    EXPECT_EQ(button("key_1")->drawnOverlay(), button("light_1"));
    EXPECT_EQ(button("light_2")->drawingKey(), nullptr);  // not on a key: paints itself
    auto greenAt = [&](QPoint p) {
        const QColor c = l.root->grab().toImage().pixelColor(p);
        // Green has to be strong in itself and more than twice the red, so a grey or white key
        // picture does not pass for a lit one.
        return c.green() > 100 && c.green() > 2 * c.red();
    };
    // The rows build on each other: every change starts from the state the row before left behind.
    const struct {
        const char* what;
        std::function<void()> change;
        bool key1Green, light2Green;
    } cases[] = {
        {"paired and lone lights show", [] {}, true, true},
        {"a light turned off", [&] { button("light_1")->setLight(0x0000FF00, 255, false); }, false, true},
        {"lit again", [&] { button("light_1")->setLight(0x0000FF00, 255, true); }, true, true},
        {"the light hidden", [&] { button("light_1")->hide(); }, false, true},
        {"shown again", [&] { button("light_1")->show(); }, true, true},
        {"the key hidden", [&] { button("key_1")->hide(); }, true, true},
        {"moved off its key", [&] { button("light_1")->move(10, 60); }, false, true},
    };
    for (const auto& c : cases) {
        c.change();
        QCoreApplication::processEvents();
        // Both points are the centres of 40 pixel controls: 10 + 20 = 30 for key_1 and 150 + 20 =
        // 170 for light_2.
        EXPECT_EQ(greenAt({30, 30}), c.key1Green) << c.what;
        EXPECT_EQ(greenAt({170, 30}), c.light2Green) << c.what;
    }
    // Repaint requests of a paired light reach the key that draws it.
    button("key_1")->show();
    button("light_1")->move(10, 10);
    QCoreApplication::processEvents();
    // A full paint before counting, so that the pair is in use when the repaint is requested.
    l.root->grab();
    ASSERT_EQ(button("light_1")->drawingKey(), button("key_1"));
    PaintCounter counter;
    // The key, or the panel once it draws the key itself.
    button("key_1")->installEventFilter(&counter);
    l.find("device_key_light")->installEventFilter(&counter);
    button("light_1")->setLight(0x000000FF, 255, true);
    // setLight changes the values; the repaint is requested here. The light does not draw itself
    // while paired, so the request must end up at the key or at the panel.
    button("light_1")->repaintLight();
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

TEST(SelectPanel, DrawsLitKeysFromItsPicture)
{
    // key_1 has its own pictures for hover and the key-set mark, which the later changes need;
    // key_2 has only the normal one.
    BuiltLayout l(R"(<SelectPanel name="panel" width="200" height="60" bkcolor="#FF202830">
        <DeviceKeyButton name="key_1" float="true" pos="10,10,40,40" rawtext="A" normalimage="key/key.svg" hotimage="key/key_hot.svg" keysetimage="key/keyset.svg"/>
        <DeviceKeyButton name="light_1" float="true" pos="10,10,40,40" lightimage="key/light.svg" mouse="false"/>
        <DeviceKeyButton name="key_2" float="true" pos="60,10,40,40" rawtext="B" normalimage="key/key.svg"/>
        <DeviceKeyButton name="light_2" float="true" pos="60,10,40,40" lightimage="key/light.svg" mouse="false"/>
      </SelectPanel>)");
    ASSERT_TRUE(l.root);
    auto button = [&](const char* name) { return static_cast<CDeviceKeyButtonUI*>(l.find(name)); };
    auto* panel = static_cast<CSelectPanelUI*>(l.find("panel"));
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    QCoreApplication::processEvents();
    panel->repaint();  // the first paint keeps the backdrop
    panel->repaint();
    // A picture whose lights are only set now and then is left to the keys; once the lights
    // keep changing the panel draws the lit keys.
    for (int paint = 1; paint <= CSelectPanelUI::kMovingAfterPaints; ++paint) {
        // Checked before each paint, so the panel must not take over early: the keys still paint
        // themselves until kMovingAfterPaints paints with a changed light have passed.
        EXPECT_FALSE(button("key_1")->drawnByPanel()) << paint;
        button("light_1")->repaintLight();
        // repaint() paints at once, whereas update() could merge several requests into one paint
        // and spoil the count.
        panel->repaint();
    }
    ASSERT_TRUE(button("key_1")->drawnByPanel());
    // Both keys move over together, although only light_1 kept asking for repaints.
    EXPECT_EQ(panel->keysDrawnByPanel(), 2);

    // What the panel shows of a lit key is what the key paints itself (its middle is opaque).
    auto worstInMiddle = [](const QImage& shown, const QImage& own, QPoint at) {
        // The rectangle is the inner 20 × 20 of a 40 pixel key. Near the edge the result also
        // depends on what lies under the key.
        return worstDifference(shown, at, own, QRect(10, 10, 20, 20));
    };
    // Each key in a light of its own (blended as the picture is put together), then both in one
    // light (kept once for both).
    for (bool alike : {false, true}) {
        // The second colour reads, from the lowest byte up, red 255, green 192 and blue 64, so a
        // mix-up of red and blue shows.
        for (quint32 bgr : {0x000000FFu, 0x0040C0FFu}) {
            for (int level : {255, 90}) {
                button("light_1")->setLight(bgr, level, true);
                // When alike is false, light_2 always differs from light_1 in colour and level,
                // which keeps the two keys from sharing one prepared picture.
                button("light_2")->setLight(alike ? bgr : 0x00FF8000u, alike ? level : 200, true);
                button("light_1")->repaintLight();
                button("light_2")->repaintLight();
                QCoreApplication::processEvents();
                // Drawn for a grab (through a picture of its own) and on screen (straight into
                // the window's backing store).
                const QImage grabbed = panel->grab().toImage();
                const QImage screen = l.root->screen()->grabWindow(l.root->winId()).toImage();
                for (auto [name, at] : {std::pair{"key_1", QPoint(10, 10)}, std::pair{"key_2", QPoint(60, 10)}}) {
                    const QImage own = ownPainting(button(name));
                    // A difference of up to 3 per channel allows for rounding, because the panel
                    // and the key reach the colour through different blending steps.
                    EXPECT_LE(worstInMiddle(grabbed, own, at), 3)
                        << name << std::hex << " " << bgr << std::dec << " level " << level << " alike " << alike;
                    // The screen picture starts at the window's corner, so the key's place in the
                    // panel is mapped to the window first.
                    EXPECT_LE(worstInMiddle(screen, own, panel->mapTo(l.root.get(), at)), 3)
                        << name << std::hex << " " << bgr << std::dec << " level " << level << " alike " << alike
                        << " on screen";
                }
            }
        }
    }

    // Changes of the key's own look reach the screen although the key no longer paints itself.
    const QImage before = panel->grab().toImage().copy(10, 10, 40, 40);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"key-set mark", [&] { button("key_1")->setDefaultMark(0); }},
        {"text", [&] { button("key_1")->setText("Z"); }},
        {"disabled", [&] { button("key_1")->setEnabled(false); }},
    };
    // The changes add up, so a later row differs from the first picture anyway. For those rows the
    // comparison with the key's own painting is what shows that the new look has reached the
    // panel.
    for (const auto& c : changes) {
        c.change();
        QCoreApplication::processEvents();
        EXPECT_NE(panel->grab().toImage().copy(10, 10, 40, 40), before) << c.what;
        EXPECT_LE(worstInMiddle(panel->grab().toImage(), ownPainting(button("key_1")), {10, 10}), 3) << c.what;
    }

    // A key that leaves its pair paints itself again.
    button("light_2")->move(60, 20);
    QCoreApplication::processEvents();
    panel->repaint();
    EXPECT_FALSE(button("key_2")->drawnByPanel());
    // Qt does not paint a widget whose updates are disabled, so they must be on for the key to
    // show itself again.
    EXPECT_TRUE(button("key_2")->updatesEnabled());
    // Only the pair that broke up is given back; key_1 stays with the panel.
    EXPECT_EQ(panel->keysDrawnByPanel(), 1);
}

TEST(SelectPanel, LightFramesGoStraightToTheWindow)
{
    // Declared first, so it is destroyed last, after the layout with its panel is gone.
    const DirectPresentRestored restored;
    // The inset puts the panel at 20,20 in the window. A frame written with panel coordinates
    // instead of window coordinates would land beside the keys and fail the comparison.
    BuiltLayout l(R"(<VerticalLayout name="root" width="240" height="100" inset="20,20,20,20" bkcolor="#FF202830">
        <SelectPanel name="panel" width="200" height="60">
          <DeviceKeyButton name="key_1" float="true" pos="10,10,40,40" rawtext="A" normalimage="key/key.svg"/>
          <DeviceKeyButton name="light_1" float="true" pos="10,10,40,40" lightimage="key/light.svg" mouse="false"/>
          <DeviceKeyButton name="key_2" float="true" pos="60,10,40,40" rawtext="B" normalimage="key/key.svg"/>
          <DeviceKeyButton name="light_2" float="true" pos="60,10,40,40" lightimage="key/light.svg" mouse="false"/>
        </SelectPanel>
      </VerticalLayout>)");
    ASSERT_TRUE(l.root);
    auto button = [&](const char* name) { return static_cast<CDeviceKeyButtonUI*>(l.find(name)); };
    auto* panel = static_cast<CSelectPanelUI*>(l.find("panel"));
    // A child of the panel and a widget beside it, both hidden until a case shows them over key_1.
    auto* note = new QLabel(QStringLiteral("!"), panel);
    note->setGeometry(15, 15, 20, 20);
    note->hide();
    // A sibling of the panel that no layout manages; its parent deletes it, as the panel does with
    // note.
    auto* cover = new QLabel(QStringLiteral("x"), l.root.get());
    cover->hide();
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    QCoreApplication::processEvents();
    // The panel has its final place only after the window was laid out, so the cover is positioned
    // here and not where it is created. Its 20 × 20 pixels lie within key_1.
    cover->setGeometry(QRect(panel->mapTo(l.root.get(), QPoint(15, 15)), QSize(20, 20)));
    panel->repaint();
    panel->repaint();
    for (int paint = 1; paint <= CSelectPanelUI::kMovingAfterPaints; ++paint) {
        button("light_1")->repaintLight();
        panel->repaint();
    }
    // One more paint after the threshold, so that the panel has put the lit keys on screen itself
    // before frames bypass painting.
    panel->repaint();
    ASSERT_EQ(panel->keysDrawnByPanel(), 2);

    // Only the values are set, without repaintLight(): the new light is meant to reach the window
    // through presentLights() and not through a paint event.
    auto light = [&](quint32 one, quint32 two) {
        button("light_1")->setLight(one, 255, true);
        button("light_2")->setLight(two, 200, true);
    };
    auto onScreen = [&](const char* name) {
        const QImage screen = l.root->screen()->grabWindow(l.root->winId()).toImage();
        return worstDifference(screen, button(name)->mapTo(l.root.get(), QPoint(0, 0)), ownPainting(button(name)),
                               QRect(10, 10, 20, 20));
    };
    // Offscreen the window's store is the program's own memory: frames are painted.
    light(0x000000FF, 0x00FF8000);
    // The result tells whether the frame was put on screen. On false the caller has to repaint
    // instead.
    EXPECT_FALSE(panel->presentLights(panel->rect()));

    // Forces the direct way that the automatic choice has just declined, so that it can be tested
    // here.
    CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Always);
    PaintCounter paints;
    panel->installEventFilter(&paints);
    l.root->installEventFilter(&paints);
    // First two different lights, then the same colour for both keys, though still at levels 255
    // and 200.
    for (auto [one, two] : {std::pair{0x000000FFu, 0x00FF8000u}, std::pair{0x0000FF00u, 0x0000FF00u}}) {
        light(one, two);
        ASSERT_TRUE(panel->presentLights(panel->rect())) << std::hex << one;
        // Any repaint the call might have scheduled would run here and be counted.
        QCoreApplication::processEvents();
        EXPECT_LE(onScreen("key_1"), 3) << std::hex << one;
        EXPECT_LE(onScreen("key_2"), 3) << std::hex << one;
    }
    // The pictures on screen changed twice while neither the panel nor the window got a paint
    // event.
    EXPECT_EQ(paints.paints, 0);

    // Nothing the panel does not draw is written over: each case is left to a repaint.
    const struct {
        const char* what;
        std::function<void()> make, undo;
        QRect changed;
    } declined[] = {
        {"a child over a key", [&] { note->show(); }, [&] { note->hide(); }, panel->rect()},
        {"a widget stacked above the panel",
         [&] {
             cover->show();
             cover->raise();
         },
         [&] { cover->hide(); }, panel->rect()},
        {"the window hidden", [&] { l.root->hide(); },
         [&] {
             l.root->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
         },
         panel->rect()},
    };
    for (const auto& c : declined) {
        c.make();
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel->presentLights(c.changed)) << c.what;
        c.undo();
        QCoreApplication::processEvents();
        // The frames declined left the window behind the lights' state; painting brings both
        // together before the next obstacle.
        panel->repaint();
    }
    // The child lies over key_1 only: key_2 alone still goes straight to the window.
    note->show();
    // The note covers x 15 to 34 and the rectangle x 60 to 99, so they do not meet. Only what
    // overlaps the changed area counts, not every child of the panel.
    EXPECT_TRUE(panel->presentLights(QRect(60, 10, 40, 40)));
    // A native window of the panel's own shows the store itself: frames are painted.
    panel->winId();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->presentLights(QRect(60, 10, 40, 40)));
}

TEST(SelectPanel, FocusMarkOfAKeyStaysInLightFrames)
{
    // The keyboard's focus on a key the panel draws: the mark is part of the key's look, so light
    // frames written straight to the window keep it, and it goes when the focus leaves.
    const DirectPresentRestored restored;
    BuiltLayout l(R"(<VerticalLayout name="root" width="240" height="100" inset="20,20,20,20" bkcolor="#FF202830">
        <SelectPanel name="panel" width="200" height="60">
          <DeviceKeyButton name="key_1" float="true" pos="10,10,40,40" rawtext="A" normalimage="key/key.svg"/>
          <DeviceKeyButton name="light_1" float="true" pos="10,10,40,40" lightimage="key/light.svg" mouse="false"/>
          <DeviceKeyButton name="key_2" float="true" pos="60,10,40,40" rawtext="B" normalimage="key/key.svg"/>
          <DeviceKeyButton name="light_2" float="true" pos="60,10,40,40" lightimage="key/light.svg" mouse="false"/>
        </SelectPanel>
      </VerticalLayout>)");
    ASSERT_TRUE(l.root);
    auto button = [&](const char* name) { return static_cast<CDeviceKeyButtonUI*>(l.find(name)); };
    auto* panel = static_cast<CSelectPanelUI*>(l.find("panel"));
    l.root->show();
    l.root->activateWindow();
    // A widget has the focus only in the active window, so being exposed is not enough for this
    // test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.root.get()));
    QCoreApplication::processEvents();
    panel->repaint();
    panel->repaint();
    for (int paint = 1; paint <= CSelectPanelUI::kMovingAfterPaints; ++paint) {
        button("light_1")->repaintLight();
        panel->repaint();
    }
    panel->repaint();
    ASSERT_EQ(panel->keysDrawnByPanel(), 2);
    CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Always);

    // The whole key is compared here, not just its middle, so a focus mark drawn along the edge is
    // included.
    const QRect whole(0, 0, 40, 40);
    auto onScreen = [&](const char* name) {
        const QImage screen = l.root->screen()->grabWindow(l.root->winId()).toImage();
        return worstDifference(screen, button(name)->mapTo(l.root.get(), QPoint(0, 0)), ownPainting(button(name)),
                               whole);
    };
    button("key_2")->setFocus(Qt::TabFocusReason);  // the window gave the first key the focus
    QCoreApplication::processEvents();
    // Taken while key_2 has the focus, as the reference for key_1 without a mark.
    const QImage unfocused = ownPainting(button("key_1"));
    button("key_1")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(button("key_1")->hasFocus());
    // Compares two paintings by the key itself. Without this check the frames below could match
    // although no mark was ever drawn.
    EXPECT_GT(worstDifference(ownPainting(button("key_1")), QPoint(0, 0), unfocused, whole), 100) << "a visible mark";
    // The count stays at 2, so gaining the focus must not make the panel hand the key back.
    EXPECT_EQ(panel->keysDrawnByPanel(), 2) << "nothing laid over the picture";
    // Red, white and green in turn: each frame rewrites the key's pixels, and the mark has to be
    // there again under every colour.
    for (quint32 colour : {0x000000FFu, 0x00FFFFFFu, 0x0000FF00u}) {
        button("light_1")->setLight(colour, 255, true);
        button("light_2")->setLight(colour, 255, true);
        ASSERT_TRUE(panel->presentLights(panel->rect())) << std::hex << colour;
        QCoreApplication::processEvents();
        EXPECT_LE(onScreen("key_1"), 3) << std::hex << colour;
        EXPECT_LE(onScreen("key_2"), 3) << std::hex << colour;
    }
    // The focus moves on: the mark goes with it through the panel's repaint.
    button("key_2")->setFocus(Qt::TabFocusReason);
    // The repaint that removes the mark from key_1 and draws it on key_2 runs here. The direct
    // frame after it must build on the new look and not bring the old mark back.
    QCoreApplication::processEvents();
    button("light_1")->setLight(0x00FF8000, 200, true);
    ASSERT_TRUE(panel->presentLights(panel->rect()));
    QCoreApplication::processEvents();
    EXPECT_LE(onScreen("key_1"), 3);
    EXPECT_LE(onScreen("key_2"), 3);
    EXPECT_FALSE(button("key_1")->hasFocus());
}

TEST(SelectPanel, DrawsLightsOnTheirOwnFromItsPicture)
{
    const DirectPresentRestored restored;
    // Lights around a mouse's body: two on their own, one lying on a key.
    BuiltLayout l(R"(<VerticalLayout name="root" width="160" height="80" inset="20,20,20,20" bkcolor="#FF202830">
        <SelectPanel name="panel" width="120" height="40">
          <DeviceKeyButton name="light_0" float="true" pos="5,5,24,24" lightimage="key/light.svg" mouse="false"/>
          <DeviceKeyButton name="light_1" float="true" pos="35,5,24,24" lightimage="key/light.svg" mouse="false"/>
          <DeviceKeyButton name="key_0" float="true" pos="70,5,30,30" rawtext="L" normalimage="key/key.svg"/>
          <DeviceKeyButton name="light_2" float="true" pos="80,10,24,24" lightimage="key/light.svg" mouse="false"/>
        </SelectPanel>
      </VerticalLayout>)");
    ASSERT_TRUE(l.root);
    auto button = [&](const char* name) { return static_cast<CDeviceKeyButtonUI*>(l.find(name)); };
    auto* panel = static_cast<CSelectPanelUI*>(l.find("panel"));
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    QCoreApplication::processEvents();
    panel->repaint();
    // One pass more than the threshold, so the last paint is made after the panel took over.
    for (int paint = 1; paint <= CSelectPanelUI::kMovingAfterPaints + 1; ++paint) {
        button("light_0")->setLight(0x000000FF, 255, true);
        button("light_0")->repaintLight();
        panel->repaint();
    }
    EXPECT_TRUE(button("light_0")->drawnByPanel());
    // light_1 was never changed, yet it moves to the panel along with light_0.
    EXPECT_TRUE(button("light_1")->drawnByPanel());
    EXPECT_FALSE(button("light_2")->drawnByPanel());  // it lies above the key it overlaps
    EXPECT_TRUE(panel->drawsLightOf(button("light_0")));
    EXPECT_FALSE(panel->drawsLightOf(button("light_2")));
    // A key is not a light, so the answer is false for it even though it lies in the same panel.
    EXPECT_FALSE(panel->drawsLightOf(button("key_0")));

    // What the panel shows of a light is what the light paints itself.
    auto worst = [&](const QImage& shown, const char* name) {
        return worstDifference(shown, button(name)->mapTo(l.root.get(), QPoint(0, 0)), ownPainting(button(name)),
                               QRect(2, 2, 20, 20));
    };
    for (auto [bgr, level] : {std::pair{0x000000FFu, 255}, std::pair{0x0040C0FFu, 120}}) {
        for (const char* name : {"light_0", "light_1"}) button(name)->setLight(bgr, level, true);
        for (const char* name : {"light_0", "light_1"}) button(name)->repaintLight();
        QCoreApplication::processEvents();
        const QImage grabbed = l.root->grab().toImage();
        EXPECT_LE(worst(grabbed, "light_0"), 3) << std::hex << bgr;
        EXPECT_LE(worst(grabbed, "light_1"), 3) << std::hex << bgr;
    }
    CSelectPanelUI::setDirectPresent(CSelectPanelUI::DirectPresent::Always);
    button("light_0")->setLight(0x0000FF00, 200, true);
    button("light_1")->setLight(0x00FF0000, 255, true);
    // The rectangle ends at x = 59: it holds light_0 (5 to 28) and light_1 (35 to 58) and stays
    // clear of key_0 and light_2, which the panel does not draw as lone lights.
    ASSERT_TRUE(panel->presentLights(QRect(0, 0, 60, 30)));
    const QImage screen = l.root->screen()->grabWindow(l.root->winId()).toImage();
    EXPECT_LE(worst(screen, "light_0"), 3);
    EXPECT_LE(worst(screen, "light_1"), 3);
}

TEST(SelectPanel, KeyRowsAreDimmedAndLitByTheFormula)
{
    // A lit key pixel is key * (255 - share) / 255 + colour * share / 255 per channel, each part
    // rounded down; every width (the four-pixel steps and the rest) against the plain formula.
    const quint32 colours[] = {0x00000000u, 0x00FFFFFFu, 0x0080FF10u, 0x00123456u};
    // Width 0 checks that nothing is touched for an empty row, and 11 is two steps of four pixels
    // plus a rest of three.
    for (int width = 0; width <= 11; ++width)
        for (quint32 colour : colours) {
            std::vector<QRgb> key(static_cast<size_t>(width)), dimmed(static_cast<size_t>(width)),
                out(static_cast<size_t>(width));
            std::vector<uchar> share(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x) {
                // The first two pixels hold the extremes: share 0 leaves the key as it is, 255
                // replaces it by the light. The others rise from 57 to 241 at x = 10, so they stay
                // within a byte.
                share[size_t(x)] = uchar(x == 0 ? 0 : x == 1 ? 255 : x * 23 + 11);
                const uint u = uint(x * 37 + 200) & 0xFF;
                key[size_t(x)] = qRgb(int(u), int(255 - u), int(u / 2));
            }
            std::array<QRgb, 256> table{};
            // The table holds the light's part for each of the 256 shares in one colour, so a row
            // of lights becomes a lookup per pixel.
            lightShareTable(table.data(), colour);
            std::vector<QRgb> light(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x) light[size_t(x)] = table[share[size_t(x)]];
            dimKeyRow(dimmed.data(), key.data(), share.data(), width);
            // Copied now, because the last addLightRow overwrites dimmed. Blending straight from
            // the colour and adding prepared light are two ways to the same result.
            std::vector<QRgb> blended = dimmed;
            blendLightRow(blended.data(), blended.data(), share.data(), width, colour);  // in place
            addLightRow(out.data(), dimmed.data(), light.data(), width);
            addLightRow(dimmed.data(), dimmed.data(), light.data(), width);  // in place
            for (int x = 0; x < width; ++x) {
                const int s = share[size_t(x)], rest = 255 - s;
                const QRgb k = key[size_t(x)];
                // With colour 0x0080FF10, pixel 2 has share 57 and key red 18: 18 × 198 / 255 = 13
                // and 16 × 57 / 255 = 3, together 16. Rounding the sum once would give 17, so the
                // parts must be rounded separately. qRgb sets alpha to 255, and the comparison
                // includes it.
                const QRgb expected = qRgb(qRed(k) * rest / 255 + int(colour & 0xFF) * s / 255,
                                           qGreen(k) * rest / 255 + int((colour >> 8) & 0xFF) * s / 255,
                                           qBlue(k) * rest / 255 + int((colour >> 16) & 0xFF) * s / 255);
                EXPECT_EQ(out[size_t(x)], expected)
                    << "width " << width << " x " << x << std::hex << " colour " << colour;
                EXPECT_EQ(dimmed[size_t(x)], expected) << "in place, width " << width << " x " << x;
                EXPECT_EQ(blended[size_t(x)], expected) << "blended, width " << width << " x " << x;
            }
        }
}

TEST(DeviceKeyButton, LightLooksAsTheTintedImage)
{
    // The light is the image's shape in the light colour at the light level.
    const QSize size(40, 40);
    for (quint32 bgr : {0x000000FFu, 0x0080FF10u, 0x00FFFFFFu}) {
        for (int level : {255, 128, 7}) {
            // A new control for each combination, so nothing prepared for an earlier colour or
            // level can be reused.
            CDeviceKeyButtonUI light;
            light.setUiAttribute("lightimage", "key/light.svg");
            light.setLight(bgr, level, true);
            light.resize(size);
            QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
            // On black the light's strength shows directly as brightness, which makes level 7
            // comparable as well.
            drawn.fill(Qt::black);
            light.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            QImage expected(size, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::black);
            {
                // The block ends the painter before the picture is read.
                QPainter p(&expected);
                // The light's lowest byte is red, while QColor takes red, green, blue in that
                // order.
                const QColor colour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
                uiDrawImage(p, QRect(QPoint(), size), "key/light.svg", UiImageDraw{colour, level});
            }
            int worst = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            // A smaller allowance than for the panel's pictures: both sides draw the same image at
            // the same size and differ only by rounding.
            EXPECT_LE(worst, 2) << std::hex << bgr << std::dec << " level " << level;
        }
    }
}

TEST(PaintManager, BackgroundSetAfterBuildIsPainted)
{
    BuiltLayout l(R"(<VerticalLayout width="60" height="40"><Control name="area"/></VerticalLayout>)");
    ASSERT_TRUE(l.root);
    l.root->resize(60, 40);
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    const struct {
        quint32 argb;
        QColor expected;
    } cases[] = {{0xFFFF0000, QColor(255, 0, 0)}, {0xFF0000FF, QColor(0, 0, 255)}};
    // These values are in the order alpha, red, green, blue, so 0xFFFF0000 is red, the reverse of
    // the key lights.
    for (const auto& c : cases) {
        uiSetBkColor(l.find("area"), c.argb);
        QCoreApplication::processEvents();
        // 30,20 is the middle of the 60 × 40 window, which the area fills.
        EXPECT_EQ(l.root->grab().toImage().pixelColor(30, 20), c.expected) << std::hex << c.argb;
    }
    uiSetBkColor(l.find("area"), 0);  // cleared: no longer painted
    QCoreApplication::processEvents();
    // Blue was the last colour painted, so any other colour shows that the area is no longer
    // filled with it.
    EXPECT_NE(l.root->grab().toImage().pixelColor(30, 20), QColor(0, 0, 255));
}

TEST(PowerIndicator, StatusBlocks)
{
    BuiltLayout l("<Include source=\"XML/CustomControlXML/MpDevicePower.xml\"/>");
    ASSERT_TRUE(l.root);
    // The included layout has the indicator as its root element, so root itself is the control
    // under test.
    auto* power = qobject_cast<CMpDevicePowerUI*>(l.root.get());
    ASSERT_NE(power, nullptr);
    auto* bar = qobject_cast<QProgressBar*>(l.find("device_Power_progress"));
    ASSERT_NE(bar, nullptr);
    QWidget* logo = l.find("device_wuxian_logo");
    QWidget* status = l.find("device_power_status");
    QWidget* phone = l.find("device_phone_type");

    // Byte 0 is the percentage, byte 1 picks the status picture, byte 3 tells wireless and byte 5
    // the phone. The bar shows what is missing: 55 gives 100 - 55 = 45. Bytes a short block lacks
    // count as zero.
    const struct {
        int kind;
        std::vector<std::uint8_t> block;
        int progress;
        QString label;
        bool wireless;
        QString statusImage;  // empty = unchanged from the previous row
        QString phoneTip;     // empty = unchanged
    } rows[] = {
        {1, {100, 0, 0, 1, 0, 0}, 0, "100%", true, "file='power/powered.png'", ""},
        {1, {0, 1}, 100, "0%", false, "file='power/powering.png'", ""},  // 3 bytes short: wired
        {2, {55, 1, 0, 1}, 45, "55%", true, "file='power/wuxian_powering.png'", ""},
        {2, {60, 3, 0, 0}, 40, "60%", false, "", ""},  // unknown power state keeps the image
        {2, {80, 2, 0, 0, 0, 3}, 20, "80%", false, "file='power/power.png'", ""},  // phone ignored
        {3, {70, 0, 0, 0, 0, 0}, 30, "70%", false, "file='power/powered.png'", "Phone_type_no_device"},
        {3, {70, 0, 0, 0, 0, 1}, 30, "70%", false, "", "Phone_type_iphone"},
        {3, {70, 0, 0, 0, 0, 2}, 30, "70%", false, "", "Phone_type_samsung"},
        {3, {250, 0, 0, 0, 0, 3}, 0, "250%", false, "", "Phone_type_other"},  // out of range: bar stays in range
    };
    // These carry the last expected picture from row to row, because an empty entry in the table
    // means that the control must still show the earlier one.
    QString lastStatus, lastPhone;
    for (const auto& r : rows) {
        power->setKind(r.kind, 0);
        power->showPowerStatus(r.block.data(), static_cast<int>(r.block.size()));
        // For 250 percent the difference would be -150; the bar stays at 0 while the label shows
        // the number as received.
        EXPECT_EQ(bar->value(), r.progress) << r.label.toStdString();
        EXPECT_EQ(uiText(l.find("device_power_value")), r.label);
        EXPECT_EQ(power->isWireless(), r.wireless) << r.label.toStdString();
        // Rows of kind 3 say nothing about the logo, so it is looked at for kinds 1 and 2 only.
        if (r.kind != 3) {
            EXPECT_EQ(!logo->isHidden(), r.wireless) << r.label.toStdString();
        }
        if (!r.statusImage.isEmpty()) lastStatus = r.statusImage;
        EXPECT_EQ(uiImage(status, "bkimage"), lastStatus) << r.label.toStdString();
        if (!r.phoneTip.isEmpty()) lastPhone = r.phoneTip;
        // Nothing is expected of the phone picture until the first row of kind 3 has named one.
        if (!lastPhone.isEmpty()) {
            EXPECT_EQ(uiImage(phone, "bkimage"), "file='power/" + lastPhone + ".png'");
        }
    }
    power->showPowerStatus(nullptr, 0);  // nothing given: all zero
    // A percentage of zero leaves all 100 missing.
    EXPECT_EQ(bar->value(), 100);
    power->showPowerLayout(0);
    EXPECT_TRUE(l.find("device_power_Layout")->isHidden());
    power->showPowerLayout(1);
    EXPECT_FALSE(l.find("device_power_Layout")->isHidden());

    // Without its children an indicator shows nothing and does not fail.
    CMpDevicePowerUI bare;
    const std::uint8_t block[6] = {50, 1, 0, 1, 0, 1};
    bare.setKind(3, 0);
    bare.showPowerStatus(block, 6);
    bare.showPowerLayout(1);
}

TEST(CircleProgress, SweepFollowsValueOverRange)
{
    CCircleProgressUI p;
    const struct {
        int min, max, value, sweep;
    } cases[] = {{0, 100, 0, 0}, {0, 100, 100, 360}, {0, 100, 25, 90}, {0, 3, 1, 120}, {10, 10, 10, 0}, {0, 7, 1, 51}};
    for (const auto& c : cases) {
        p.setRange(c.min, c.max);
        p.setValue(c.value);
        EXPECT_EQ(p.sweepDegrees(), c.sweep) << c.min << ".." << c.max << " = " << c.value;
        p.resize(30, 30);
        QImage img(p.size(), QImage::Format_ARGB32);
        // Each sweep is painted too, including none and the full circle; here only the painting
        // itself has to succeed.
        p.render(&img);
    }
    // A full ring: the bottom of the ring carries the value colour, the centre the inner colour.
    p.setRange(0, 100);
    p.setValue(100);
    p.setBkColor(0xFF000000);
    p.setForeColor(0xFF00FF00);
    p.setInnerColor(0xFFFFFFFF);
    p.resize(60, 60);
    QImage img(p.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    p.render(&img);
    // In a 60 pixel control y = 55 is 5 pixels above the lower edge, within the ring, and 30,30 is
    // its centre.
    EXPECT_EQ(img.pixelColor(30, 55), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(30, 30), QColor(255, 255, 255));
    p.setValue(0);
    // Cleared again, or the green ring of the first painting could still be there where the second
    // one leaves pixels alone.
    img.fill(Qt::transparent);
    p.render(&img);
    // With no sweep the ring shows the background colour. The expected black is opaque, so an
    // untouched transparent pixel would not equal it.
    EXPECT_EQ(img.pixelColor(30, 55), QColor(0, 0, 0));
}

TEST(HandImgSelectButton, WindowMovesWithinThePicture)
{
    CHandImgSelectButtonUI button;
    button.resize(100, 50);
    button.setHandImage("main/NoDeviceLinkBackEn.png");  // 520 x 300
    ASSERT_EQ(button.imageSize(), QSize(520, 300));
    // The window has the size of the button and starts at the picture's upper left corner.
    EXPECT_EQ(button.sourceWindow(), QRect(0, 0, 100, 50));
    EXPECT_TRUE(button.drawnDescription().contains("source='0,0,100,50'"));
    button.show();
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(50, 25));
    ASSERT_TRUE(button.isDragging());
    // Dragging left reveals the right of the picture until the window's edge reaches its width;
    // the step that reaches it is applied whole.
    int x = 50;
    // Each step moves the window 80 to the right. After five it spans 400 to 500, still short of
    // 520; the sixth brings it to 480, and the remaining four change nothing.
    for (int i = 0; i < 10; ++i) button.dragTo(QPoint(x -= 80, 25));
    EXPECT_EQ(button.sourceWindow().left(), 480);
    EXPECT_EQ(button.sourceWindow().width(), 100);
    // Dragging back stops at the left edge with the width kept.
    button.dragTo(QPoint(x += 30, 25));
    // 480 - 30 = 450: the step is measured from the last drag position, so the four drags that had
    // no effect still moved that reference.
    EXPECT_EQ(button.sourceWindow().left(), 450);
    button.dragTo(QPoint(x += 1000, 25));
    // The move of 1000 would lead to -550. The left edge is held at 0 and the width stays 100
    // instead of shrinking.
    EXPECT_EQ(button.sourceWindow(), QRect(0, 0, 100, 50));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(50, 25));
    EXPECT_FALSE(button.isDragging());

    // A picture that cannot be read leaves no window.
    button.setHandImage("no/such.png");
    // The earlier picture must not linger: a failed load leaves the description empty.
    EXPECT_TRUE(button.drawnDescription().isEmpty());
}

TEST(ControlNotifications, HoverDoubleClickAndActivation)
{
    BuiltLayout l(R"(<VerticalLayout name="root">
        <HandImgButton name="morvelms_key_3" height="30" handimage="key/keyset.svg"/>
        <HandImgButton name="morvelms_key_4" height="30" enabled="false"/>
        <DeviceKeyButton name="key_7" height="30"/>
        <MpDevicePower name="power_1" height="30"/>
      </VerticalLayout>)");
    ASSERT_TRUE(l.root);
    l.root->resize(200, 200);
    l.root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(l.root.get()));
    // Enter and leave are sent straight to the widget, so the result does not depend on where the
    // real pointer is.
    auto hover = [](QWidget* w) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    };
    hover(l.find("morvelms_key_3"));
    hover(l.find("morvelms_key_4"));  // disabled: silent
    // Exactly one entry each: the disabled button has been hovered as well and must not appear.
    EXPECT_EQ(l.recorder.of("msenter"), QStringList{"msenter:morvelms_key_3"});
    EXPECT_EQ(l.recorder.of("msleave"), QStringList{"msleave:morvelms_key_3"});

    QTest::mouseDClick(l.find("key_7"), Qt::LeftButton);
    EXPECT_EQ(l.recorder.of("dbclick"), QStringList{"dbclick:key_7"});
    l.find("key_7")->setEnabled(false);
    QTest::mouseDClick(l.find("key_7"), Qt::LeftButton);
    // The count stays at the one from before the key was disabled.
    EXPECT_EQ(l.recorder.of("dbclick").size(), 1);

    QTest::mouseClick(l.find("power_1"), Qt::LeftButton);
    // The power indicator reports a click as selectchanged, not as click, so a handler for it has
    // to listen for that type.
    EXPECT_EQ(l.recorder.of("selectchanged"), QStringList{"selectchanged:power_1"});
}
