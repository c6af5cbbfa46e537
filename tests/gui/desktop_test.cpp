// What a desktop user meets first: every language file draws with the fonts at hand (no empty
// boxes), the tray menu reads on a light and on a dark panel, and the program's icon is square
// and still shows something at the tray's 16 pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <cmath>

#include "ui/languagesettings.h"
#include "ui/resourcemanager.h"

namespace {
const QString kSkinFolder = QStringLiteral(KESTRUNE_SOURCE_DIR "/skin");

double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Contrast ratio of two colours (1 to 21); 4.5 is the usual floor for body text.
double contrast(QColor a, QColor b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The most frequent colour of an image region (its background) and the colour farthest from it
// in contrast (its text).
std::pair<QColor, QColor> backgroundAndInk(const QImage& image, QRect area)
{
    QHash<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++count[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = count.constBegin(); it != count.constEnd(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    QColor ink = QColor(background);
    for (auto it = count.constBegin(); it != count.constEnd(); ++it)
        if (contrast(QColor(it.key()), QColor(background)) > contrast(ink, QColor(background))) ink = QColor(it.key());
    return {QColor(background), ink};
}
}  // namespace

TEST(Desktop, EveryLanguageFileDrawsWithTheFontTable)
{
    auto& rm = CResourceManager::GetInstance();
    const auto languages =
        loadLanguageList(QStringLiteral(KESTRUNE_SOURCE_DIR "/data/DefaultData/Language.config").toStdString());
    ASSERT_FALSE(languages.isEmpty());
    for (int index = 0; index < languages.size(); ++index) {
        QFile file(kSkinFolder + "/" + languages[index].file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << languages[index].file.toStdString();
        QHash<QString, QString> texts;
        ASSERT_TRUE(parseLanguageXml(file.readAll(), texts));
        texts.insert(QStringLiteral("(name in the selector)"), languages[index].text);
        rm.BuildFontTable(fontFamilyForLanguage(index), mediumFontFamily());
        for (int fontId : {0, 1, 13}) {
            // The metrics answer for the font with every family it falls back to, as drawing does.
            const QFontMetrics metrics(rm.GetFont(fontId));
            QString missing;
            for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
                for (const char32_t c : it.value().toUcs4()) {
                    const QString glyph = QString::fromUcs4(&c, 1);
                    if (!QChar::isSpace(c) && !metrics.inFontUcs4(c) && !missing.contains(glyph)) missing += glyph;
                }
            }
            EXPECT_TRUE(missing.isEmpty()) << languages[index].file.toStdString() << ", font " << fontId
                                           << " has no glyph for: " << missing.toStdString()
                                           << " (install fonts-noto-cjk: scripts/install-deps.sh)";
        }
    }
    rm.BuildFontTable(fontFamilyForLanguage(0), mediumFontFamily());
}

TEST(Desktop, TrayMenuReadsOnLightAndDarkPanels)
{
    // The desktop's palette differs from panel to panel; the menu must not take its surface from
    // it while taking its text colour from the skin.
    for (const QColor panel : {QColor(Qt::white), QColor(0x20, 0x20, 0x20)}) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, panel);
        palette.setColor(QPalette::Base, panel);
        palette.setColor(QPalette::Button, panel);
        QMenu menu;
        menu.setPalette(palette);
        menu.addAction(QStringLiteral("Settings"));
        menu.addAction(QStringLiteral("About"));
        menu.addAction(QStringLiteral("Exit"));
        menu.ensurePolished();
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QRect item = menu.actionGeometry(menu.actions().first()).intersected(image.rect());
        ASSERT_FALSE(item.isEmpty());
        const auto [background, ink] = backgroundAndInk(image, item);
        EXPECT_GE(contrast(background, ink), 4.5)
            << "menu text " << ink.name().toStdString() << " on " << background.name().toStdString() << " (panel "
            << panel.name().toStdString() << ")";
    }
}

TEST(Desktop, ProgramIconIsSquareAndShowsAtTraySize)
{
    QSvgRenderer icon(kSkinFolder + "/common/appicon.svg");
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.defaultSize().width(), icon.defaultSize().height());
    QImage small(16, 16, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    QPainter painter(&small);
    icon.render(&painter, QRectF(0, 0, 16, 16));
    painter.end();
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) covered += qAlpha(small.pixel(x, y)) > 200;
    EXPECT_GT(covered, 16 * 16 * 6 / 10) << "the icon should fill its square, not be a thin strip";
    // Its mark stands out from its own tile at that size.
    const auto [tile, mark] = backgroundAndInk(small, QRect(2, 2, 12, 12));
    EXPECT_GE(contrast(tile, mark), 3.0);
}
