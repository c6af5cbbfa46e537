// The shipped skin: every layout builds with the controls the program looks for, both languages
// hold the same keys and every key the layouts use, and a rendering of the main window and the
// dialogs for the eye (build/screenshots/).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

#include "controls/devicekeybutton.h"
#include "controls/mpdevicepower.h"
#include "controls/registercontrols.h"
#include "tests/captions.h"
#include "ui/dialogs.h"
#include "ui/languagesettings.h"
#include "ui/resourcemanager.h"
#include "ui/skinframe.h"
#include "ui/uicontrols.h"
#include "ui/windowimplbase.h"

namespace {
// Adjacent literals are joined at compile time, so KESTRUNE_SOURCE_DIR has to expand to a string
// literal. The tests read the skin straight from the source tree.
const QString kSkin = QStringLiteral(KESTRUNE_SOURCE_DIR "/skin");

// A main window reduced to its layout: the three overrides give it the XML_MAIN layout, a class
// name and the custom controls, and the tests fill in device entries, power state and keys by
// hand.
class TestMainWnd : public WindowImplBase {
public:
    QString GetSkinFile() const override { return QStringLiteral("XML_MAIN"); }
    QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }
    // Without this override the main layout's custom tags would not go through
    // createCustomControlForTag, and the check that SetWndUIItem is a CSetWndUI depends on that.
    QWidget* CreateControl(const QString& tag) override { return createCustomControlForTag(tag); }
};

// Builds whichever layout it is given, with the base class's own CreateControl, so one class
// serves the whole table of layouts in the first test.
class LayoutProbe : public WindowImplBase {
public:
    explicit LayoutProbe(QString file) : m_file(std::move(file)) {}
    QString GetSkinFile() const override { return m_file; }
    QString GetWindowClassName() const override { return QStringLiteral("Probe"); }

private:
    QString m_file;
};

// A file that cannot be opened gives an empty hash, not an error, so callers have to check for
// emptiness before they loop over the result.
QHash<QString, QString> languageTexts(const QString& file)
{
    QFile f(kSkin + "/" + file);
    QHash<QString, QString> texts;
    if (f.open(QIODevice::ReadOnly)) parseLanguageXml(f.readAll(), texts);
    return texts;
}

// mkpath creates missing parents and accepts a folder that already exists, so repeated runs
// overwrite their pictures in the build tree. Its result is not looked at here; a folder that
// cannot be written shows up when the main window's picture fails to save.
QString screenshotFolder()
{
    const QString folder = QStringLiteral(KESTRUNE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}
}  // namespace

TEST(Skin, LayoutsHoldTheControlsTheProgramUses)
{
    // Object names that have to be found in each layout. When a control is renamed in a layout,
    // its name has to change here as well.
    const struct {
        const char* layout;
        QStringList names;
    } layouts[] = {
        {"XML_MAIN",
         {"root",
          "closebtn",
          "maxbtn",
          "restorebtn",
          "minbtn",
          "skinbtn",
          "gamemodebtn",
          "cloudbtn",
          "smarteyesbtn",
          "setbtn",
          "device_default_set_btn",
          "prosavebtn",
          "homebtn",
          "key_set_FN_tier",
          "SetWndUIItem",
          "device_select_layout",
          "device_select_prev",
          "device_select_next",
          "device_switch",
          "device_power_switch",
          "No_device_Link",
          "nodevice_ok_btn",
          "control_light_status",
          "device_setwndui",
          "Vex_Layer",
          "LOGO",
          "versions",
          "setting_progress",
          "deng_same_mode",
          "music_setting_btn",
          "default_btn",
          "Language_combox_info1",
          "setwnd_guide_show_btn",
          "software_update_btn",
          "firmware_update_btn",
          "setwnd_contact_us_btn"}},
        {"XML_MSG",
         {"MessageTitle", "MessageText", "MessageTextTip", "confirm_btn", "cancel_btn", "closebtn", "minbtn", "maxbtn",
          "restorebtn"}},
        {"CloseDialog.xml",
         {"closebtn", "maxbtn", "restorebtn", "confirm_btn", "cancel_btn", "Close_min_check", "Close_exit_check",
          "Close_not_reminding_check"}},
        {"AboutWnd.xml",
         {"closebtn", "maxbtn", "restorebtn", "minbtn", "menubtn", "software_ver_label", "text_test", "homepage_btn"}},
        {"skin.xml",
         {"skin_image", "skin_color", "skin_tab", "skin_image_btn", "skin_color_btn", "skin_reset", "skin_Custom"}},
    };
    // Each layout gets a fresh probe. A layout that does not build ends the test, while a missing
    // name is only recorded, so one run lists all the missing names of a layout.
    for (const auto& l : layouts) {
        LayoutProbe probe(l.layout);
        ASSERT_TRUE(probe.Create("probe")) << l.layout;
        for (const QString& name : l.names)
            EXPECT_NE(probe.FindControl(name), nullptr) << l.layout << ": " << name.toStdString();
    }
    // The main layout is built a second time, now with the custom controls.
    // metaObject()->className() names the nearest class declared with Q_OBJECT, so CSetWndUI needs
    // that macro for this comparison to hold.
    TestMainWnd main;
    ASSERT_TRUE(main.Create("Kestrune"));
    EXPECT_EQ(main.size(), QSize(1205, 843));
    EXPECT_STREQ(main.FindControl("SetWndUIItem")->metaObject()->className(), "CSetWndUI");
}

TEST(Skin, LanguagesHoldTheSameKeysAndEveryKeyTheLayoutsUse)
{
    const auto en = languageTexts("lan_en.xml");
    const auto cn = languageTexts("lan_cn.xml");
    // Two empty files would hold equal key sets and pass the loops below, so emptiness is ruled
    // out first.
    ASSERT_FALSE(en.isEmpty());
    ASSERT_FALSE(cn.isEmpty());
    for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
        EXPECT_TRUE(cn.contains(it.key())) << "missing in Chinese: " << it.key().toStdString();
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
    }
    // The loop above finds English keys that Chinese lacks, this one the reverse; only both
    // together prove the key sets equal.
    for (auto it = cn.constBegin(); it != cn.constEnd(); ++it)
        EXPECT_TRUE(en.contains(it.key())) << "missing in English: " << it.key().toStdString();

    // Keys used by the layouts and by the code of the shell's dialogs and pages.
    QStringList used = {"message_text_2",        "message_text_4",         "message_text_5",    "message_text_7",
                        "message_text_16",       "message_text_22",        "message_text_25",   "message_text_26",
                        "message_text_27",       "message_text_28",        "message_text_29",   "message_text_32",
                        "message_text_33",       "message_text_301",       "setwnd_msg_text",   "software_rev_text",
                        "light_control_on_text", "light_control_off_text", "Phone_type_iphone", "Phone_type_samsung",
                        "Phone_type_other",      "Phone_type_no_device"};
    // The word boundary keeps rawtext="..." from matching, because no boundary lies between "w"
    // and "t". Values with other characters, such as a space, and empty values do not match either
    // and so are not required as keys.
    const QRegularExpression attr(QStringLiteral("\\b(?:text|tooltip)=\"([A-Za-z0-9_]+)\""));
    QDirIterator files(kSkin, {"*.xml"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Language files lie in the same folder tree but define keys instead of using them.
        if (path.contains("/lan_")) continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto m = attr.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) used << m.next().captured(1);
    }
    // Looking in English alone is enough, since the loops above already report any key that only
    // one of the two languages has.
    for (const QString& key : used) EXPECT_TRUE(en.contains(key)) << key.toStdString();
    // The failure text is used as a format with the result code.
    EXPECT_TRUE(en.value("message_text_16").contains("%d"));
    // Equal key sets say nothing about the texts themselves, so the placeholder is checked in each
    // language separately.
    EXPECT_TRUE(cn.value("message_text_16").contains("%d"));
}

TEST(Skin, ImagesTheCodeNamesExist)
{
    // The names are written in both forms, file='...' and a bare path, and ResolveImage has to
    // find an image for either. An empty result counts as a missing image.
    for (const char* image :
         {"file='main/background.png'", "file='main/setwnd_background1.png'", "file='main/NoDeviceLinkBack.png'",
          "file='main/NoDeviceLinkBackEn.png'", "common/background.png", "file='power/powered.png'",
          "file='power/powering.png'", "file='power/wuxian_powering.png'", "file='power/power.png'",
          "file='power/Phone_type_iphone.png'", "file='power/Phone_type_samsung.png'",
          "file='power/Phone_type_other.png'", "file='power/Phone_type_no_device.png'"})
        EXPECT_FALSE(CResourceManager::GetInstance().ResolveImage(image).isEmpty()) << image;
}

namespace {
// One element of a layout with its whole subtree. The stream reader only moves forward, while
// checkLayout has to add up and compare siblings, so the file is first read into this tree. A
// std::vector of the still incomplete type is allowed as a member since C++17.
struct LayoutNode {
    QString tag;
    QXmlStreamAttributes attributes;
    std::vector<LayoutNode> children;
    // The fallback applies only to an absent or empty attribute. A value that is not a plain
    // integer, such as "50%", becomes 0.
    int number(const char* name, int fallback = 0) const
    {
        const QStringView v = attributes.value(QLatin1String(name));
        return v.isEmpty() ? fallback : v.toInt();
    }
    // An absent attribute compares as an empty string, so a control without "visible" is not taken
    // as hidden and one without "float" is not taken as floating.
    bool is(const char* name, const char* value) const
    {
        return attributes.value(QLatin1String(name)).compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
    }
    QString name() const { return attributes.value(QLatin1String("name")).toString(); }
};

// The reader has to stand on a start element. readNextStartElement returns false at the end of the
// current element, so each call consumes exactly its own element and leaves the reader ready for
// the next sibling. A syntax error also returns false and ends the tree with what was read so far.
LayoutNode readLayout(QXmlStreamReader& xml)
{
    // Name and attributes are taken before the reader moves on, since reading the first child
    // replaces them. The tag is lower-cased because checkLayout compares it with a lower-case
    // name.
    LayoutNode node{xml.name().toString().toLower(), xml.attributes(), {}};
    while (xml.readNextStartElement()) node.children.push_back(readLayout(xml));
    return node;
}

// The widths a row's children ask for, side by side, with the padding between them.
int rowWidth(const LayoutNode& row)
{
    int total = 0, count = 0;
    for (const LayoutNode& c : row.children) {
        // Floating children are placed by position and hidden ones are left out of the row, so
        // neither adds width or padding.
        if (c.is("float", "true") || c.is("visible", "false")) continue;
        total += c.number("width");
        ++count;
    }
    // Children of 100 and 80 px and one without a width, with a childpadding of 5, give 180 + 5 *
    // 2 = 190: the child without a width still counts for padding. max keeps an empty row from
    // subtracting one padding.
    return total + row.number("childpadding") * std::max(0, count - 1);
}

// Walks the tree from the top and appends to faults without stopping, so one run reports
// everything. "available" is the width handed down by the parent, and 0 means unknown, which turns
// the row check off.
void checkLayout(const QString& file, const LayoutNode& node, int available, QStringList& faults)
{
    const int width = node.number("width", available);
    const bool row = node.tag == QLatin1String("horizontallayout");
    if (row && width > 0 && rowWidth(node) > width)
        faults << QStringLiteral("%1: row %2 needs %3 px of %4").arg(file, node.name()).arg(rowWidth(node)).arg(width);
    // Controls placed by position that take clicks (the keys of the device pictures) must not
    // cover each other.
    std::vector<std::pair<QRect, QString>> placed;
    for (const LayoutNode& c : node.children) {
        if (!c.is("float", "true") || c.is("mouse", "false")) continue;  // lights lie under the keys
        // The four numbers are used as x, y, width and height. "10,10,40,40" covers x from 10 to
        // 49, so a neighbour starting at x 50 only touches it, while one starting at 49 is
        // reported. An absent or incomplete pos is skipped.
        const QStringList v = c.attributes.value(QLatin1String("pos")).toString().split(',');
        if (v.size() != 4) continue;
        const QRect r(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        // Comparing with the earlier siblings only reports each overlapping pair once.
        for (const auto& [other, otherName] : placed)
            if (r.intersects(other)) faults << QStringLiteral("%1: %2 covers %3").arg(file, c.name(), otherName);
        placed.emplace_back(r, c.name());
    }
    // A row shares its width among its children, so none of them can assume the full width and
    // they get 0. In a 300 px vertical layout, a row without a width of its own is checked against
    // 300, but a row nested directly in that row is checked only if it states its width.
    for (const LayoutNode& c : node.children) checkLayout(file, c, row ? 0 : width, faults);
}
}  // namespace

// A row of fixed widths wider than its layout squeezes or hides its last controls, and device
// picture buttons placed over each other hide their labels: both are faults of the layouts.
TEST(Skin, FixedRowsFitTheirLayoutsAndPicturesDoNotOverlap)
{
    QStringList faults;
    int files = 0;
    QDirIterator it(kSkin, {"*.xml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(QLatin1String("lan_"))) continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&f);
        // A file without a root element has no layout to check and is not counted.
        if (!xml.readNextStartElement()) continue;
        checkLayout(QDir(kSkin).relativeFilePath(path), readLayout(xml), 0, faults);
        ++files;
    }
    // Guards against passing because the folder was wrong or nearly empty.
    EXPECT_GT(files, 10);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// Renders the main window with a keyboard page and the dialogs into build/screenshots/.
TEST(Skin, Screenshots)
{
    auto& rm = CResourceManager::GetInstance();
    // The resource manager is shared by all tests in the process, so the language is remembered
    // here and put back at the end.
    const QString savedLanguage = rm.LanguageFile();
    ASSERT_TRUE(rm.LoadLanguage("lan_en.xml"));
    rm.ReloadText();
    const QString folder = screenshotFolder();

    // Once at the normal scale and once at 150 % (144 / 96), each with a window built from
    // scratch.
    for (int dpi : {96, 144}) {
        TestMainWnd main;
        ASSERT_TRUE(main.Create("Kestrune"));
        CPaintManagerUI& pm = main.PaintManager();
        uiSetText(main.FindControl("versions"), "v" + CAboutWnd::VersionText());

        // Device strip: two entries and a power indicator.
        auto* strip = main.FindControl("device_select_layout");
        CDialogBuilder builder;
        const char* entries[][2] = {{"Kestrune K75 Pro", "true"}, {"Kestrune M3 Wireless", "false"}};
        for (auto& e : entries) {
            // The QByteArray around the first literal makes the following + operators join bytes;
            // two plain char pointers could not be added.
            builder.CreateFromText(QByteArray("<Option group=\"devices\" class=\"segment\" width=\"220\" height=\"52\" "
                                              "icon=\"common/keyboard.svg\" iconsize=\"22,22\" rawtext=\"") +
                                       e[0] + "\" selected=\"" + e[1] + "\"/>",
                                   &pm, nullptr, strip);
        }
        // The stretch comes after both entries and takes the remaining space, which keeps them
        // together at the start of the strip.
        static_cast<QBoxLayout*>(strip->layout())->addStretch(1);
        QWidget* powerTab = main.FindControl("device_power_switch");
        auto* power = qobject_cast<CMpDevicePowerUI*>(
            builder.Create("XML/CustomControlXML/MpDevicePower.xml", &pm, nullptr, powerTab));
        // qobject_cast gives null when the built control is of another class, so this has to come
        // before the first use of power.
        ASSERT_NE(power, nullptr);
        power->setKind(1, 0);
        const std::uint8_t status[6] = {76, 0, 0, 1, 0, 0};
        power->showPowerStatus(status, 6);
        powerTab->show();
        main.FindControl("Vex_Layer")->show();

        // The keyboard page with its key picture, lit in a rainbow.
        QWidget* page = builder.Create(QStringLiteral(KESTRUNE_SOURCE_DIR "/tests/gui/data/demo_page.xml"), &pm,
                                       nullptr, main.FindControl("device_switch"));
        ASSERT_NE(page, nullptr);
        QWidget* panel = main.FindControl("device_key_light");
        // Keys per row, 81 in all. index is not reset between rows, so the names run from key_0 to
        // key_80.
        const int rows[6] = {15, 15, 15, 14, 13, 9};
        int index = 0;
        for (int r = 0; r < 6; ++r) {
            int x = 16;
            for (int c = 0; c < rows[r]; ++c, ++index) {
                // Key widths: 226 for the fourth key of the last row, 62, 70, 78 and 86 for the
                // first keys of rows 2 to 5, and 40 for the rest.
                const int w = (r == 5 && c == 3) ? 226 : (c == 0 && r > 1 ? 62 + 8 * (r - 2) : 40);
                auto* key = new CDeviceKeyButtonUI(panel);
                key->setObjectName(QStringLiteral("key_%1").arg(index));
                key->setStateImage("normalimage", "key/key.svg");
                key->setStateImage("hotimage", "key/key_hot.svg");
                key->setStateImage("pushedimage", "key/key_pushed.svg");
                key->setUiAttribute("lightimage", "key/light.svg");
                key->setUiAttribute("keysetimage", "key/keyset.svg");
                // The hue follows the x position, and 12 more per row slants the bands. fmod keeps
                // it in the 0 to 1 range that fromHsvF takes: the last key of the top row, at x
                // 632, gives 1.019 and wraps to 0.019.
                const double hue = std::fmod((x + r * 12) / 620.0, 1.0);
                const QColor c2 = QColor::fromHsvF(hue, 0.85, 1.0);
                // The colour is packed with red in the lowest byte, the reverse of Qt's QRgb: red
                // 255, green 128, blue 0 becomes 0x0080FF.
                key->setLight(quint32(c2.red()) | quint32(c2.green()) << 8 | quint32(c2.blue()) << 16, 210, true);
                if (index % 11 == 3) key->setDefaultMark(0);
                if (r == 2 && c > 2 && c < 6) key->setSelected(1);
                UiDesignGeometry g;
                g.floating = true;
                // Rows are 48 apart and 42 high, with 12 extra below the top row, so the first
                // three start at y 40, 100 and 148.
                g.pos = QRect(x, 40 + r * 48 + (r > 0 ? 12 : 0), w, 42);
                pm.SetDesign(key, g);
                x += w + 4;
            }
        }
        // The window and its paint manager are each told the DPI, after all controls exist and
        // before the window is first shown.
        main.SetDPI(dpi);
        pm.SetDPI(dpi);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // Lets queued layout and paint events run, so that the picture shows the settled window.
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("%1/main_%2dpi.png").arg(folder).arg(dpi);
        ASSERT_TRUE(main.grab().save(file));
        // A blank window would compress to a very small PNG, so the size serves as a rough sign
        // that something was drawn.
        EXPECT_GT(QFileInfo(file).size(), 10000);

        // The other two panels are pictured at one scale only. Each is hidden before the next is
        // shown, and nothing is restored because the window is destroyed at the end of the pass.
        if (dpi == 96) {
            uiSetImage(main.FindControl("root"), "bkimage", "file='main/setwnd_background1.png'");
            main.FindControl("device_page")->hide();
            main.FindControl("device_setwndui")->show();
            QCoreApplication::processEvents();
            main.grab().save(folder + "/settings_panel.png");
            main.FindControl("device_setwndui")->hide();
            main.FindControl("No_device_Link")->show();
            QCoreApplication::processEvents();
            main.grab().save(folder + "/no_device.png");
        }
    }

    CMsgWnd box;
    ASSERT_TRUE(box.Create("msgwnd", true));
    box.Setup(QString(), "message_text_22", 96, true, 1);
    box.show();
    QCoreApplication::processEvents();
    box.grab().save(folder + "/message_box.png");

    // The dialog's settings path points into the screenshots folder, which keeps this run away
    // from a user's own settings. The skin window below is given its main.ini the same way.
    CCloseDialog close(nullptr, std::filesystem::path(folder.toStdString()) / "OtherSetFile.json");
    ASSERT_TRUE(close.Create("  ", true));
    close.show();
    QCoreApplication::processEvents();
    close.grab().save(folder + "/close_dialog.png");

    CAboutWnd about;
    ASSERT_TRUE(about.Create("  ", true));
    about.show();
    QCoreApplication::processEvents();
    about.grab().save(folder + "/about.png");

    CSkinFrame skin(nullptr, std::filesystem::path(folder.toStdString()) / "main.ini");
    ASSERT_TRUE(skin.Create("skin"));
    skin.show();
    QCoreApplication::processEvents();
    skin.grab().save(folder + "/skin_window.png");

    // An empty name means there was no earlier language to go back to, and English then stays
    // loaded.
    if (!savedLanguage.isEmpty()) rm.LoadLanguage(savedLanguage);
    rm.ReloadText();
}

TEST(Skin, EveryListedLanguageHasItsFile)
{
    const auto list = loadLanguageList(KESTRUNE_SOURCE_DIR "/data/DefaultData/Language.config");
    // Also keeps the loop from passing on a list that could not be read.
    ASSERT_GE(list.size(), 2);
    for (const LanguageEntry& e : list) {
        EXPECT_FALSE(languageTexts(e.file).isEmpty()) << e.file.toStdString();
        EXPECT_FALSE(e.text.isEmpty());
    }
}

// The main window's own panels (settings, no device) and the dialogs show every caption whole, in
// every language.
TEST(Skin, WindowsAndDialogsShowTheirWholeCaptions)
{
    QStringList clipped;
    // Shows the window and handles pending events before measuring, because captions can only be
    // judged once the layout has given the controls their sizes. The language goes in front of
    // each finding, since all languages share one list.
    const auto look = [&](const QString& language, QWidget* w) {
        w->show();
        QCoreApplication::processEvents();
        for (const QString& c : clippedCaptions(w)) clipped << language + ": " + c;
    };
    // The windows are created inside the callback, so each is built anew for the language in
    // force.
    inEveryLanguage([&](const QString& language) {
        TestMainWnd main;
        ASSERT_TRUE(main.Create("Kestrune"));
        main.FindControl("device_page")->hide();
        for (const char* panel : {"device_setwndui", "No_device_Link"}) {
            main.FindControl(panel)->show();
            look(language, &main);
            main.FindControl(panel)->hide();
        }
        CMsgWnd box;
        ASSERT_TRUE(box.Create("msgwnd", true));
        box.Setup(QString(), "message_text_22", 96, true, 1);
        look(language, &box);
        // Declared before the dialogs that get paths in it, so it is destroyed after them and the
        // folder outlives its users.
        QTemporaryDir folder;
        CCloseDialog close(nullptr, std::filesystem::path(folder.path().toStdString()) / "OtherSetFile.json");
        ASSERT_TRUE(close.Create("  ", true));
        look(language, &close);
        CAboutWnd about;
        ASSERT_TRUE(about.Create("  ", true));
        look(language, &about);
        CSkinFrame skin(nullptr, std::filesystem::path(folder.path().toStdString()) / "main.ini");
        ASSERT_TRUE(skin.Create("skin"));
        look(language, &skin);
    });
    // The main window is examined once per panel, so a clipped caption outside the panels is found
    // twice in each language.
    clipped.removeDuplicates();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}
