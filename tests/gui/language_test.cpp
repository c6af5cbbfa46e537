// Language list, the stored choice, and switching every open window's texts at run time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "guitestutil.h"
#include "platform/fileutil.h"
#include "ui/inifile.h"
#include "ui/languagesettings.h"
#include "ui/resourcemanager.h"
#include "ui/setwnd.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {
// Two tiny languages and a list of up to 16 entries in a temporary folder.
struct LanguageFixture : ::testing::Test {
    // Deleted with its contents when the fixture is destroyed, which happens after each test.
    QTemporaryDir dir;
    // `list` is written by SetUp. `choice` is only a path at first: neither the file nor its conf
    // folder exists until a test or the controller writes it.
    fs::path list, choice;
    // The resource manager is one object shared by all tests of the program, so the language file
    // loaded before the test is remembered here and put back in TearDown.
    QString savedFile;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // invalid folder.
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        writeFileAtomic((root + "/one.xml").toStdString(),
                        "<Language name=\"One\"><Text key=\"greet\">Hello</Text><Text key=\"tip\">Tip one</Text>"
                        "<Text key=\"item\">Item one</Text></Language>");
        writeFileAtomic((root + "/two.xml").toStdString(),
                        "<Language name=\"Two\"><Text key=\"greet\">Bonjour</Text><Text key=\"tip\">Tip two</Text>"
                        "<Text key=\"item\">Item two</Text></Language>");
        std::string json = "{\"Language\":[";
        // Even entries use one.xml and odd ones two.xml, so neighbouring indexes differ in their
        // texts. The ID is 520 for entry 0 and 1000 + i for the others, so ID 1005 means index 5.
        for (int i = 0; i < 16; ++i) {
            const std::string file = (root + (i % 2 ? "/two.xml" : "/one.xml")).toStdString();
            json += (i ? "," : "") + std::string("{\"Language_name\":\"L") + std::to_string(i) +
                    "\",\"Language_file\":\"" + file + "\",\"Language_text\":\"Lang " + std::to_string(i) +
                    "\",\"Language_ID\":" + std::to_string(i == 0 ? 520 : 1000 + i) + "}";
        }
        json += "]}";
        list = fs::path(root.toStdString()) / "Language.config";
        choice = fs::path(root.toStdString()) / "conf" / "Kestrune.conf";
        writeFileAtomic(list, json);
        // Must be read before the test body loads another language.
        savedFile = CResourceManager::GetInstance().LanguageFile();
    }
    void TearDown() override
    {
        // An empty name means that no language file was loaded before the test, which leaves
        // nothing to restore.
        if (!savedFile.isEmpty()) CResourceManager::GetInstance().LoadLanguage(savedFile);
    }
};
}  // namespace

TEST_F(LanguageFixture, StoredIndexFollowsTheStoredId)
{
    const auto languages = loadLanguageList(list);
    ASSERT_EQ(languages.size(), 16);
    EXPECT_EQ(languages[3].text, "Lang 3");
    // Nothing stored: 520, which the first entry carries.
    EXPECT_EQ(storedLanguageId(choice), 520);
    EXPECT_EQ(storedLanguageIndex(languages, choice), 0);
    // Index 0 is the fallback for an unknown ID, a value that is not a number and an empty file.
    // The last case holds a valid ID (1003 would be index 3), but inside a section, and only a key
    // outside all sections counts.
    const struct {
        const char* stored;
        int index;
    } cases[] = {
        {"LANGUAGE=1005\n", 5}, {"LANGUAGE=77\n", 0}, {"LANGUAGE=abc\n", 0}, {"", 0}, {"[x]\nLANGUAGE=1003\n", 0}};
    for (const auto& c : cases) {
        fs::create_directories(choice.parent_path());
        writeFileAtomic(choice, c.stored);
        EXPECT_EQ(storedLanguageIndex(languages, choice), c.index) << c.stored;
    }
    EXPECT_TRUE(loadLanguageList(list.parent_path() / "missing.config").isEmpty());
    // Valid JSON whose "Language" is not an array gives an empty list, just like a missing file.
    writeFileAtomic(list, "{\"Language\": 3}");
    EXPECT_TRUE(loadLanguageList(list).isEmpty());
    // Even an empty list yields index 0, so a caller must check the list before using the index on
    // it.
    EXPECT_EQ(storedLanguageIndex({}, choice), 0);
}

TEST_F(LanguageFixture, SwitchingRetextsOpenWindowsAndStoresTheChoice)
{
    // `text`, `tooltip` and an item's text are language keys looked up again on each switch;
    // `rawtext` is shown as it stands.
    BuiltLayout a(
        "<VerticalLayout name=\"root\"><Label name=\"hello\" text=\"greet\" tooltip=\"tip\"/>"
        "<Combo name=\"combo\"><Item text=\"item\"/></Combo><Label name=\"plain\" rawtext=\"fixed\"/>"
        "</VerticalLayout>");
    // A second layout with its own paint manager, to show that a switch goes beyond the window
    // that was built first.
    BuiltLayout b("<VerticalLayout name=\"root\"><Button name=\"other\" text=\"greet\"/></VerticalLayout>");
    ASSERT_TRUE(a.root && b.root);
    CLanguageController languages(list, choice);
    ASSERT_TRUE(languages.ApplyLanguage(0));
    EXPECT_EQ(uiText(a.find("hello")), "Hello");
    EXPECT_EQ(a.find("hello")->toolTip(), "Tip one");
    EXPECT_EQ(static_cast<QComboBox*>(a.find("combo"))->itemText(0), "Item one");

    ASSERT_TRUE(languages.ApplyLanguage(1));
    EXPECT_EQ(uiText(a.find("hello")), "Bonjour");
    EXPECT_EQ(a.find("hello")->toolTip(), "Tip two");
    EXPECT_EQ(static_cast<QComboBox*>(a.find("combo"))->itemText(0), "Item two");
    EXPECT_EQ(uiText(b.find("other")), "Bonjour");  // every window, not only one
    EXPECT_EQ(uiText(a.find("plain")), "fixed");    // plain texts are left alone
    // The entry's ID is stored, not its index: index 1 becomes 1001. The write also had to create
    // the conf folder.
    EXPECT_EQ(readIniValue(choice, "", "LANGUAGE"), std::optional<std::string>("1001"));
    EXPECT_EQ(languages.storedIndex(), 1);

    // The current index again changes nothing; an index past the list keeps the texts and the choice.
    EXPECT_FALSE(languages.ApplyLanguage(1));
    // 40 lies past the 16 entries. The call still returns true, so true does not prove that the
    // texts or the stored choice changed.
    EXPECT_TRUE(languages.ApplyLanguage(40));
    EXPECT_EQ(uiText(a.find("hello")), "Bonjour");
    EXPECT_EQ(languages.storedIndex(), 1);
}

TEST_F(LanguageFixture, AccessibleNamesFollowTheCaptionOrTheTooltip)
{
    BuiltLayout a(
        "<VerticalLayout name=\"root\"><Button name=\"icon\" tooltip=\"tip\"/>"
        "<Button name=\"captioned\" text=\"greet\" tooltip=\"tip\"/>"
        "<Slider name=\"level\" min=\"0\" max=\"4\" tooltip=\"tip\"/>"
        "<Edit name=\"edit\" text=\"greet\" tooltip=\"tip\"/>"
        "<Button name=\"named\" tooltip=\"tip\"/></VerticalLayout>");
    ASSERT_TRUE(a.root);
    CLanguageController languages(list, choice);
    // Set before the first language is applied, so both switches below get the chance to overwrite
    // it, and neither may.
    a.find("named")->setAccessibleName("Chosen by code");
    ASSERT_TRUE(languages.ApplyLanguage(0));
    EXPECT_EQ(a.find("icon")->accessibleName(), "Tip one");   // no caption: the tooltip
    EXPECT_EQ(a.find("captioned")->accessibleName(), "");     // the caption speaks for itself
    EXPECT_EQ(a.find("level")->accessibleName(), "Tip one");  // a value control: the tooltip
    EXPECT_EQ(a.find("edit")->accessibleName(), "Tip one");   // not the text typed into it
    EXPECT_EQ(a.find("named")->accessibleName(), "Chosen by code");
    ASSERT_TRUE(languages.ApplyLanguage(1));
    EXPECT_EQ(a.find("icon")->accessibleName(), "Tip two");
    EXPECT_EQ(a.find("level")->accessibleName(), "Tip two");
    EXPECT_EQ(a.find("named")->accessibleName(), "Chosen by code");
    // No language is applied after this line: the accessible name has to follow the caption at
    // once.
    uiSetText(a.find("captioned"), QString());  // caption gone: the tooltip takes over
    EXPECT_EQ(a.find("captioned")->accessibleName(), "Tip two");
}

TEST_F(LanguageFixture, FontTableIsRebuiltOnlyAroundTheScriptLanguages)
{
    CLanguageController languages(list, choice);
    // The steps form one walk, so each expectation depends on the language before it and the order
    // matters. Moves among the ordinary entries (3 to 4, 5 to 6) keep the table, while entering or
    // leaving 15 or 2 rebuilds it. The texts do not decide this: 15 and 5 share two.xml, yet going
    // from one to the other rebuilds.
    const struct {
        int to;
        bool rebuilt;
    } steps[] = {{3, true} /* from none */,
                 {4, false},
                 {15, true},
                 {5, true} /* leaving 15 */,
                 {6, false},
                 {2, true},
                 {0, true},
                 {7, true}};
    for (const auto& s : steps) {
        languages.ApplyLanguage(s.to);
        EXPECT_EQ(languages.lastRebuiltFonts(), s.rebuilt) << "to " << s.to;
    }
    // After all those rebuilds the table must still give the designed pixel sizes, with the second
    // argument of GetFont scaling them.
    EXPECT_EQ(CResourceManager::GetInstance().GetFont(5).pixelSize(), 20);
    EXPECT_EQ(CResourceManager::GetInstance().GetFont(13, 1.5).pixelSize(), 36);
}

TEST_F(LanguageFixture, SettingsPanelReportsOnlyAnotherLanguage)
{
    BuiltLayout l(
        "<VerticalLayout name=\"root\"><SetWnd name=\"SetWndUIItem\">"
        "<Combo name=\"Language_combox_info1\"/></SetWnd></VerticalLayout>");
    ASSERT_TRUE(l.root);
    auto* panel = static_cast<CSetWndUI*>(l.find("SetWndUIItem"));
    // BuiltLayout registers only its recorder, so the panel is added by hand to receive
    // notifications from the paint manager.
    l.pm.AddNotifier(panel);
    QVector<int> chosen;
    // Installed before the list is filled, so a report caused by setLanguages itself would show up
    // in `chosen`.
    panel->onLanguageChosen = [&](int i) { chosen.push_back(i); };
    panel->setLanguages(loadLanguageList(list), 2);
    auto* combo = static_cast<QComboBox*>(l.find("Language_combox_info1"));
    EXPECT_EQ(combo->count(), 16);
    EXPECT_EQ(combo->currentIndex(), 2);
    // Choosing the entry that is already current must stay silent; only the move to 4 is reported.
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(4);
    EXPECT_EQ(chosen, QVector<int>{4});
}

TEST(LanguageFiles, BadFilesKeepTheCurrentTexts)
{
    QHash<QString, QString> texts{{"k", "v"}};
    // Empty input, an unclosed element, a wrong root element and bytes that are not valid XML.
    // Each must fail and leave the caller's map as it was.
    const QByteArray bad[] = {"", "<Language>", "<Other><Text key=\"a\">b</Text></Other>", "\xff\xfe<"};
    for (const QByteArray& xml : bad) {
        EXPECT_FALSE(parseLanguageXml(xml, texts)) << xml.constData();
        EXPECT_EQ(texts.value("k"), "v");
    }
    ASSERT_TRUE(parseLanguageXml("<Language><Text key=\"a\">x &amp; y</Text><Text>no key</Text></Language>", texts));
    // Success replaces the map and does not merge into it: the old "k" is gone, and the Text
    // without a key was skipped, which leaves one entry.
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.value("a"), "x & y");
    EXPECT_FALSE(CResourceManager::GetInstance().LoadLanguage("../../etc/passwd"));
}

TEST(IniFiles, SettingOneValueKeepsTheRest)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so the first write has to create it along with the
    // file.
    const fs::path file = fs::path(dir.path().toStdString()) / "sub" / "main.ini";
    ASSERT_TRUE(writeIniValue(file, "SKINIMAGE", "FLAGS", "1"));
    ASSERT_TRUE(writeIniValue(file, "SKINIMAGE", "IMAGE", "skinbg/bg_2.svg"));
    // Written when a section is already in the file. It has to land ahead of the first section
    // header, or it would read back as a member of that section.
    ASSERT_TRUE(writeIniValue(file, "", "LANGUAGE", "520"));
    ASSERT_TRUE(writeIniValue(file, "Other", "x", "y"));
    // Section and key match regardless of case, so this changes the existing FLAGS from 1 to 0, as
    // the next read with capitals shows.
    ASSERT_TRUE(writeIniValue(file, "skinimage", "flags", "0"));
    EXPECT_EQ(readIniValue(file, "SKINIMAGE", "FLAGS"), std::optional<std::string>("0"));
    EXPECT_EQ(readIniValue(file, "SKINIMAGE", "IMAGE"), std::optional<std::string>("skinbg/bg_2.svg"));
    EXPECT_EQ(readIniValue(file, "", "LANGUAGE"), std::optional<std::string>("520"));
    EXPECT_EQ(readIniValue(file, "Other", "x"), std::optional<std::string>("y"));
    // FLAGS exists under SKINIMAGE only, so a lookup must not run on into another section.
    EXPECT_EQ(readIniValue(file, "Other", "FLAGS"), std::nullopt);
    EXPECT_EQ(readIniValue(file.parent_path() / "none.ini", "", "LANGUAGE"), std::nullopt);
}
