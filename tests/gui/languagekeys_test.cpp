// Language completeness: every text key that the skin's layouts or the program's code use is in
// every language file, and every key of a language file is used by something.
//
// Keys reach the window in three ways: a layout attribute ("text", "tooltip", an item's "text"),
// a string literal handed to the texting functions (uiSetTextKey, GetText, ...), or a string in a
// table of the code (device names, effect names) that is looked up later. The last cannot be told
// from any other string, so the rules are:
//   missing: a layout's text or tooltip, a literal given to a texting function, or a literal shaped
//            like a key ("..._text", "..._tip", "..._title", "..._text_N") that names no control;
//   unused:  a key that no layout attribute, no string of the code or of the default data holds,
//            and that no literal prefix ("message_text_" followed by a number) or format
//            ("message_text_%d") can make.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "ui/resourcemanager.h"

namespace {
const QString kSource = QStringLiteral(KESTRUNE_SOURCE_DIR);

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Files below the source tree with one of the suffixes, leaving out build trees, tests and the
// other programs that never show a text.
QStringList sourceFiles(const QStringList& patterns, const QStringList& skipFolders)
{
    QStringList out;
    QDirIterator it(kSource, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(kSource).relativeFilePath(path);
        const QString top = rel.section('/', 0, 0);
        if (top.startsWith(QLatin1String("build")) || top.startsWith('.') || skipFolders.contains(top)) continue;
        out << path;
    }
    out.sort();
    return out;
}

// The string literals of C++ code, with comments and character literals skipped and raw strings
// read whole. Adjacent literals are not joined (keys are never split).
QStringList stringLiterals(const QString& code)
{
    QStringList out;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            i = code.indexOf('\n', i);
            if (i < 0) break;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            i = code.indexOf(QLatin1String("*/"), i + 2);
            if (i < 0) break;
            ++i;
        } else if (c == 'R' && i + 1 < n && code[i + 1] == '"' && (i == 0 || !code[i - 1].isLetterOrNumber())) {
            const qsizetype open = code.indexOf('(', i + 2);
            if (open < 0) break;
            const QString close = ')' + code.mid(i + 2, open - i - 2) + '"';
            const qsizetype end = code.indexOf(close, open + 1);
            if (end < 0) break;
            out << code.mid(open + 1, end - open - 1);
            i = end + close.size() - 1;
        } else if (c == '"') {
            QString text;
            qsizetype j = i + 1;
            for (; j < n && code[j] != '"' && code[j] != '\n'; ++j) {
                if (code[j] == '\\' && j + 1 < n) ++j;
                text += code[j];
            }
            out << text;
            i = j;
        } else if (c == '\'' && !(i > 0 && code[i - 1].isLetterOrNumber())) {  // not a digit separator
            qsizetype j = i + 1;
            for (; j < n && code[j] != '\'' && code[j] != '\n'; ++j)
                if (code[j] == '\\') ++j;
            i = j;
        }
    }
    return out;
}

QHash<QString, QString> languageFile(const QString& name)
{
    QFile f(kSource + "/skin/" + name);
    QHash<QString, QString> texts;
    if (f.open(QIODevice::ReadOnly)) parseLanguageXml(f.readAll(), texts);
    return texts;
}

struct Uses {
    QSet<QString> required;  // must be in every language file: key -> where
    QHash<QString, QString> requiredWhere;
    QSet<QString> strings;  // every string that may name a key
    QStringList prefixes;   // literals that a number completes into a key
    QStringList suffixes;   // literals that end keys made from a name ("_device_name_text")
    QSet<QString> dataStrings;
    QList<QRegularExpression> formats;
    QSet<QString> controlNames;
};

void require(Uses& uses, const QString& key, const QString& where)
{
    uses.required.insert(key);
    if (!uses.requiredWhere.contains(key)) uses.requiredWhere.insert(key, where);
}

void scanLayouts(Uses& uses)
{
    static const QRegularExpression attribute(QStringLiteral("\\b([A-Za-z]+)=\"([^\"]*)\""));
    for (const QString& path : sourceFiles({"*.xml"}, {"tests", "data", "packaging"})) {
        if (QFileInfo(path).fileName().startsWith(QLatin1String("lan_"))) continue;
        const QString rel = QDir(kSource).relativeFilePath(path);
        auto m = attribute.globalMatch(readText(path));
        while (m.hasNext()) {
            const auto match = m.next();
            const QString name = match.captured(1);
            // Attribute values as the builder reads them: with XML's character references undone.
            QString value = match.captured(2);
            value.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&apos;"), QLatin1String("'"))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            uses.strings.insert(value);
            if (name == QLatin1String("name")) uses.controlNames.insert(value);
            if ((name == QLatin1String("text") || name == QLatin1String("tooltip")) && !value.isEmpty())
                require(uses, value, rel);
        }
    }
}

void scanCode(Uses& uses)
{
    // A literal handed straight to a function that looks a key up.
    static const QRegularExpression keyArgument(QStringLiteral(
        "\\b(?:uiSetTextKey|uiSetToolTipKey|uiAddItemKey|GetText)\\s*\\((?:[^;()]*?,\\s*)?"
        "(?:QStringLiteral|QString::fromLatin1|QString::fromUtf8|QLatin1String)?\\s*\\(?\\s*\"([^\"]+)\""));
    static const QRegularExpression keyShape(
        QStringLiteral("^[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)*_(?:text|tip|title)(?:_[0-9]+)?$"));
    static const QRegularExpression prefixShape(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*_$"));
    static const QRegularExpression suffixShape(QStringLiteral("^_[A-Za-z0-9_]*[A-Za-z0-9]$"));
    static const QRegularExpression formatShape(QStringLiteral("%[0-9]*[ds]|%[0-9]"));
    QList<QPair<QString, QString>> shaped;
    for (const QString& path : sourceFiles({"*.cpp", "*.h"}, {"tests", "bench", "fuzz"})) {
        const QString code = readText(path);
        const QString rel = QDir(kSource).relativeFilePath(path);
        auto m = keyArgument.globalMatch(code);
        while (m.hasNext()) require(uses, m.next().captured(1), rel);
        for (const QString& literal : stringLiterals(code)) {
            uses.strings.insert(literal);
            if (keyShape.match(literal).hasMatch()) shaped.append({literal, rel});
            if (prefixShape.match(literal).hasMatch()) uses.prefixes << literal;
            if (suffixShape.match(literal).hasMatch()) uses.suffixes << literal;
            if (literal.contains(formatShape) && !literal.contains(' ')) {
                QString pattern = QRegularExpression::escape(literal);
                pattern.replace(QRegularExpression(QStringLiteral("%[0-9]*[ds]|%[0-9]")), QStringLiteral(".+"));
                uses.formats << QRegularExpression('^' + pattern + '$');
            }
        }
    }
    // Default data names keys too (device names of the templates and lists), and its member
    // names ("Language_text") are no keys.
    static const QRegularExpression jsonString(QStringLiteral("\"([^\"\\\\]*)\""));
    for (const QString& path : sourceFiles({"*.json", "*.Json", "*.config"}, {"tests"})) {
        auto m = jsonString.globalMatch(readText(path));
        while (m.hasNext()) uses.dataStrings.insert(m.next().captured(1));
    }
    uses.strings += uses.dataStrings;
    for (const auto& [literal, where] : shaped)
        if (!uses.controlNames.contains(literal) && !uses.dataStrings.contains(literal)) require(uses, literal, where);
}

bool madeFromParts(const Uses& uses, const QString& key)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (const QString& prefix : uses.prefixes)
        if (key.startsWith(prefix) && digits.match(key.mid(prefix.size())).hasMatch()) return true;
    for (const QString& suffix : uses.suffixes)
        if (key.size() > suffix.size() && key.endsWith(suffix)) return true;
    for (const QRegularExpression& format : uses.formats)
        if (format.match(key).hasMatch()) return true;
    return false;
}

class LanguageKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_uses = new Uses;
        scanLayouts(*s_uses);
        scanCode(*s_uses);
        for (const char* file : {"lan_en.xml", "lan_cn.xml"}) s_languages.insert(file, languageFile(file));
    }
    static void TearDownTestSuite()
    {
        delete s_uses;
        s_uses = nullptr;
        s_languages.clear();
    }
    static Uses* s_uses;
    static QMap<QString, QHash<QString, QString>> s_languages;
};
Uses* LanguageKeys::s_uses = nullptr;
QMap<QString, QHash<QString, QString>> LanguageKeys::s_languages;
}  // namespace

TEST_F(LanguageKeys, TheScanFindsTheKeysItMustFind)
{
    // A check of the scanner itself on keys known to be used in each of the three ways.
    EXPECT_TRUE(s_uses->required.contains("close_dialog_title"));     // a layout's text
    EXPECT_TRUE(s_uses->required.contains("light_control_on_text"));  // uiSetTextKey(w, QStringLiteral(...))
    EXPECT_TRUE(madeFromParts(*s_uses, "kb_device_name_text"));       // prefix + "_device_name_text"
    Uses parts;
    parts.prefixes << "message_text_";
    parts.formats << QRegularExpression("^key_.+_text$");
    EXPECT_TRUE(madeFromParts(parts, "message_text_301"));
    EXPECT_FALSE(madeFromParts(parts, "message_text_x"));
    EXPECT_TRUE(madeFromParts(parts, "key_a_text"));
    const QStringList literals =
        stringLiterals(QStringLiteral("a = \"x\\\"y\"; // \"no\"\nb = R\"d(q\"r)d\"; c = '\"'; d = 1'000; e = \"z\";"));
    EXPECT_EQ(literals, (QStringList{"x\"y", "q\"r", "z"}));
}

TEST_F(LanguageKeys, EveryUsedKeyIsInEveryLanguageFile)
{
    for (auto lang = s_languages.constBegin(); lang != s_languages.constEnd(); ++lang) {
        ASSERT_FALSE(lang->isEmpty()) << lang.key().toStdString() << " could not be read";
        QStringList missing;
        for (const QString& key : s_uses->required)
            if (!lang->contains(key)) missing << key + " (" + s_uses->requiredWhere.value(key) + ")";
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << lang.key().toStdString() << " lacks: " << missing.join(", ").toStdString();
    }
}

TEST_F(LanguageKeys, LanguageFilesHoldTheSameKeysWithTexts)
{
    const auto& en = s_languages["lan_en.xml"];
    for (auto lang = s_languages.constBegin(); lang != s_languages.constEnd(); ++lang) {
        QStringList onlyHere, onlyEnglish, empty;
        for (auto it = lang->constBegin(); it != lang->constEnd(); ++it) {
            if (!en.contains(it.key())) onlyHere << it.key();
            if (it.value().trimmed().isEmpty()) empty << it.key();
        }
        for (auto it = en.constBegin(); it != en.constEnd(); ++it)
            if (!lang->contains(it.key())) onlyEnglish << it.key();
        onlyHere.sort();
        onlyEnglish.sort();
        EXPECT_TRUE(onlyHere.isEmpty()) << lang.key().toStdString()
                                        << " has keys English lacks: " << onlyHere.join(", ").toStdString();
        EXPECT_TRUE(onlyEnglish.isEmpty())
            << lang.key().toStdString() << " lacks English keys: " << onlyEnglish.join(", ").toStdString();
        EXPECT_TRUE(empty.isEmpty()) << lang.key().toStdString()
                                     << " has empty texts: " << empty.join(", ").toStdString();
    }
}

// Keys no code uses yet at this commit: texts of panels still being merged (lighting directions,
// key categories, profile and key confirmations) and of states the update window does not show
// yet. A key here that something uses fails the test too, so the list only shrinks; it is to be
// empty once those panels are in.
const QStringList kNotUsedYet = {"UpdateFailText", "UpdateOkText", "message_text_301"};

TEST_F(LanguageKeys, EveryKeyOfALanguageFileIsUsed)
{
    for (auto lang = s_languages.constBegin(); lang != s_languages.constEnd(); ++lang) {
        QStringList unused, usedNow;
        for (auto it = lang->constBegin(); it != lang->constEnd(); ++it) {
            const bool used = s_uses->strings.contains(it.key()) || madeFromParts(*s_uses, it.key());
            const bool listed = kNotUsedYet.contains(it.key());
            if (!used && !listed) unused << it.key();
            if (used && listed) usedNow << it.key();
        }
        unused.sort();
        usedNow.sort();
        EXPECT_TRUE(unused.isEmpty()) << lang.key().toStdString()
                                      << " has keys nothing uses: " << unused.join(", ").toStdString();
        EXPECT_TRUE(usedNow.isEmpty()) << "used now, take them off kNotUsedYet: " << usedNow.join(", ").toStdString();
    }
}

TEST_F(LanguageKeys, ChineseTextsAreWrittenInChinese)
{
    // A Chinese file that only copies the English texts is not a translation; names and numbers
    // may stay as they are.
    const auto& en = s_languages["lan_en.xml"];
    const auto& cn = s_languages["lan_cn.xml"];
    static const QRegularExpression latinWords(QStringLiteral("[A-Za-z]{3,}\\s+[A-Za-z]{3,}\\s+[A-Za-z]{3,}"));
    QStringList copied;
    for (auto it = cn.constBegin(); it != cn.constEnd(); ++it)
        if (it.value() == en.value(it.key()) && latinWords.match(it.value()).hasMatch()) copied << it.key();
    copied.sort();
    EXPECT_TRUE(copied.isEmpty()) << "English texts in lan_cn.xml: " << copied.join(", ").toStdString();
}
