#pragma once
// The languages the program offers ("Language.config" of the default data folder), the user's
// choice (LANGUAGE in "Kestrune.conf"), and switching the language of every window at run time.
#include <QString>
#include <QVector>
#include <filesystem>
#include <functional>

struct LanguageEntry {
    QString name;  // "Language_name"
    QString file;  // "Language_file": a language file of the skin
    QString text;  // "Language_text": shown in the selector
    int id = 0;    // "Language_ID": what is stored
};

// The stored number when nothing is stored yet.
constexpr int kDefaultLanguageId = 520;

std::filesystem::path languageListPath();    // defaultDataFolder()/"Language.config"
std::filesystem::path languageChoicePath();  // configFolder()/"Kestrune.conf"

// The list in file order; empty when the file is missing or not the expected JSON. Entries with
// missing members read as "" and 0.
QVector<LanguageEntry> loadLanguageList(const std::filesystem::path& file);
// The stored language ID, or 520 when nothing (readable) is stored.
int storedLanguageId(const std::filesystem::path& choiceFile);
bool storeLanguageId(const std::filesystem::path& choiceFile, int id);
// The first index whose ID equals the stored one; 0 when none matches or the list is empty.
int storedLanguageIndex(const QVector<LanguageEntry>& list, const std::filesystem::path& choiceFile);

// The family of the main texts for a language index (the Thai and Traditional Chinese entries have
// their own script fonts).
QString fontFamilyForLanguage(int index);
QString mediumFontFamily();

class CLanguageController {
public:
    CLanguageController(std::filesystem::path listFile = languageListPath(),
                        std::filesystem::path choiceFile = languageChoicePath());

    const QVector<LanguageEntry>& languages() const { return m_list; }
    void reloadList();
    int currentIndex() const { return m_current; }
    int storedIndex() const { return storedLanguageIndex(m_list, m_choiceFile); }

    // Switches every window to the language at `index` and stores its ID. Nothing happens when the
    // index is the current one (false). An index outside the list applies an empty name and file,
    // which keeps the current texts. Returns true when the index changed.
    bool ApplyLanguage(int index);
    // Whether the last ApplyLanguage rebuilt the font table.
    bool lastRebuiltFonts() const { return m_rebuiltFonts; }

private:
    std::filesystem::path m_listFile;
    std::filesystem::path m_choiceFile;
    QVector<LanguageEntry> m_list;
    int m_current = -1;
    bool m_rebuiltFonts = false;
};
