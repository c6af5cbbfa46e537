#pragma once
// Skin resources shared by every window: the skin folder, image look-up, the current language's
// texts, the font table and the skin's style sheet. Windows register their paint managers here so
// a language change re-texts every open window at once.
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class CPaintManagerUI;

class CResourceManager {
public:
    static CResourceManager& GetInstance();

    // The skin folder (absolute). Defaults to programDataFolder()/"skin".
    void SetResourcePath(const QString& folder);
    QString GetResourcePath() const;

    // The skin's resource list ("res.xml": <Res><Layout name="XML_MAIN" file="main.xml"/>...</Res>),
    // which gives layouts names the code uses. False when it is missing or unreadable.
    bool LoadResourceList(const QString& file = QStringLiteral("res.xml"));
    // The layout file for a resource name; names that are not in the list are taken as file names.
    QString LayoutFile(const QString& nameOrFile) const;

    // Resolves an image description — a plain relative path or the "file='main/x.png' ..." form —
    // to an absolute file in the skin folder. A ".png" name that is not present falls back to the
    // ".svg" of the same name, so the vector artwork can stand in for any bitmap name. Empty when
    // nothing is found.
    QString ResolveImage(const QString& description) const;
    // The value of one key of an image description ("file", "dest", "source", ...), or empty.
    static QString ImageDescriptionValue(const QString& description, const QString& key);

    // Language: the name is informative; LoadLanguage reads a language file of the skin folder (or an
    // absolute path). A file that is missing or malformed leaves the current texts as they were and
    // returns false.
    void SetLanguage(const QString& name) { m_languageName = name; }
    QString GetLanguage() const { return m_languageName; }
    bool LoadLanguage(const QString& file);
    QString LanguageFile() const { return m_languageFile; }
    // The text of a key; the key itself when the current language lacks it (and *found = false).
    QString GetText(const QString& key, bool* found = nullptr) const;
    bool HasText(const QString& key) const { return m_texts.contains(key); }
    // Re-texts every registered window from the current language.
    void ReloadText();

    // Font table: ids as the layouts' "font" attribute uses them. Sizes are pixel sizes at 96 DPI.
    void RemoveAllFonts();
    void AddFont(int id, const QString& family, int pixelSize, bool bold = false);
    void SetDefaultFont(int id) { m_defaultFont = id; }
    int GetDefaultFontId() const { return m_defaultFont; }
    bool HasFont(int id) const { return m_fonts.contains(id); }
    // The font at a scale (DPI / 96). Unknown ids give the default font.
    QFont GetFont(int id, double scale = 1.0) const;
    // Rebuilds the standard table with one family F for texts and M for emphasised texts.
    void BuildFontTable(const QString& family, const QString& mediumFamily);

    // The skin's style sheet ("style.qss"), with "$SKIN" replaced by the skin folder.
    QString StyleSheet() const;

    void RegisterManager(CPaintManagerUI* pm);
    void UnregisterManager(CPaintManagerUI* pm);
    QList<CPaintManagerUI*> Managers() const { return m_managers; }

private:
    CResourceManager();
    QString resolveImageUncached(const QString& description) const;
    struct FontEntry {
        QString family;
        int pixelSize = 12;
        bool bold = false;
    };
    QString m_resourcePath;
    QHash<QString, QString> m_layouts;
    mutable QHash<QString, QString> m_resolved;  // image description -> file, per skin folder
    QString m_languageName;
    QString m_languageFile;
    QHash<QString, QString> m_texts;
    QMap<int, FontEntry> m_fonts;
    int m_defaultFont = 0;
    QList<CPaintManagerUI*> m_managers;
};

// Parses a language file of our own format:
//   <Language name="English"><Text key="message_text_5">That name is already taken.</Text>...</Language>
// False (and `out` untouched) when the text is not such a document.
bool parseLanguageXml(const QByteArray& xml, QHash<QString, QString>& out, QString* error = nullptr);
