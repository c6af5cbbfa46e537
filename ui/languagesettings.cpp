/*
 * Loads the list of offered languages, keeps the chosen ID in an INI file and switches the running
 * program to another language. The list position selects fonts and the current language, while the
 * stored choice is the entry's ID, so the choice survives a reordering of the list. ApplyLanguage
 * ties these together: font table, texts, the managers' fonts, then the stored ID.
 */
#include "ui/languagesettings.h"

#include "platform/debugout.h"
#include "platform/paths.h"
#include "profiles/jsonaccess.h"
#include "profiles/jsonfile.h"
#include "ui/inifile.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

namespace {
const char* const kChoiceSection = "";
const char* const kChoiceKey = "LANGUAGE";

bool needsFontRebuild(int index)
{
    // -1 is the controller's starting index, so the first switch to a language builds the table.
    return index == 0 || index == 2 || index == 15 || index == -1;
}
}  // namespace

std::filesystem::path languageListPath()
{
    return defaultDataFolder() / "Language.config";
}
std::filesystem::path languageChoicePath()
{
    return configFolder() / "Kestrune.conf";
}

QVector<LanguageEntry> loadLanguageList(const std::filesystem::path& file)
{
    QVector<LanguageEntry> out;
    const Json::Value doc = readJsonFile(file);
    if (!doc.isObject()) return out;
    const Json::Value& list = doc["Language"];
    if (!list.isArray()) return out;
    for (const Json::Value& e : list) {
        LanguageEntry entry;
        if (e.isObject()) {
            if (e["Language_name"].isString()) entry.name = QString::fromStdString(e["Language_name"].asString());
            if (e["Language_file"].isString()) entry.file = QString::fromStdString(e["Language_file"].asString());
            if (e["Language_text"].isString()) entry.text = QString::fromStdString(e["Language_text"].asString());
            if (e["Language_ID"].isIntegral()) entry.id = static_cast<int>(jsonx::toInt(e["Language_ID"]));
        }
        // Elements that are not objects are added as empty entries too, since dropping one would
        // shift the indexes that choose the fonts.
        out.append(entry);
    }
    return out;
}

int storedLanguageId(const std::filesystem::path& choiceFile)
{
    const auto value = readIniValue(choiceFile, kChoiceSection, kChoiceKey);
    if (!value) return kDefaultLanguageId;
    try {
        size_t used = 0;
        const long v = std::stol(*value, &used, 10);
        // Rejects trailing characters: "12abc" parses as 12 with 2 of 5 characters used. The range
        // test matters where long is wider than int.
        if (used != value->size() || v < INT32_MIN || v > INT32_MAX) return kDefaultLanguageId;
        return static_cast<int>(v);
    } catch (...) {
        return kDefaultLanguageId;
    }
}

bool storeLanguageId(const std::filesystem::path& choiceFile, int id)
{
    return writeIniValue(choiceFile, kChoiceSection, kChoiceKey, std::to_string(id));
}

int storedLanguageIndex(const QVector<LanguageEntry>& list, const std::filesystem::path& choiceFile)
{
    const int id = storedLanguageId(choiceFile);
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return 0;
}

QString fontFamilyForLanguage(int index)
{
    if (index == 2) return QStringLiteral("Noto Sans CJK TC Regular");
    if (index == 15) return QStringLiteral("Noto Sans Thai");
    return QString::fromUtf8("阿里巴巴普惠体");
}

QString mediumFontFamily()
{
    return QString::fromUtf8("阿里巴巴普惠体 Medium");
}

CLanguageController::CLanguageController(std::filesystem::path listFile, std::filesystem::path choiceFile)
    : m_listFile(std::move(listFile)), m_choiceFile(std::move(choiceFile))
{
    reloadList();
}

void CLanguageController::reloadList()
{
    m_list = loadLanguageList(m_listFile);
}

bool CLanguageController::ApplyLanguage(int index)
{
    // Reset before the early return, so lastRebuiltFonts() is false after a call that changed
    // nothing.
    m_rebuiltFonts = false;
    if (index == m_current) return false;
    auto& rm = CResourceManager::GetInstance();
    // m_current still holds the language being left, which matters as much as the new one: 3 to 15
    // builds the Thai table and 15 to 3 must restore the main family, while 1 to 3 keeps the
    // table.
    if (needsFontRebuild(index) || needsFontRebuild(m_current)) {
        rm.BuildFontTable(fontFamilyForLanguage(index), mediumFontFamily());
        m_rebuiltFonts = true;
    }
    m_current = index;
    const LanguageEntry entry = index >= 0 && index < m_list.size() ? m_list[index] : LanguageEntry{};
    rm.SetLanguage(entry.name);
    rm.LoadLanguage(entry.file);
    rm.ReloadText();
    if (m_rebuiltFonts)
        for (CPaintManagerUI* pm : rm.Managers()) pm->ReloadFonts();
    // An index outside the list leaves the stored choice alone. A failed write does not undo the
    // switch.
    if (index >= 0 && index < m_list.size()) {
        if (storeLanguageId(m_choiceFile, entry.id)) debugOut("写成功！");
    }
    return true;
}
