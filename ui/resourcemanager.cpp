/*
 * Turns the names used by layouts and code into layout files, picture files, texts, fonts and a
 * style sheet. One shared instance holds the skin folder, and relative paths start there. Changing
 * the folder therefore drops the layout list and the resolved pictures, while texts and fonts
 * stay. A language change takes two calls: LoadLanguage swaps the texts, then ReloadText passes
 * the change to the registered paint managers.
 */
#include "ui/resourcemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "platform/debugout.h"
#include "platform/paths.h"
#include "ui/paintmanager.h"

CResourceManager& CResourceManager::GetInstance()
{
    static CResourceManager manager;
    return manager;
}

CResourceManager::CResourceManager()
{
    // The path must be set first, because LoadResourceList reads from it. With empty families,
    // GetFont leaves the family at Qt's default.
    m_resourcePath = QString::fromStdString((programDataFolder() / "skin").string());
    BuildFontTable(QString(), QString());
    LoadResourceList();
}

void CResourceManager::SetResourcePath(const QString& folder)
{
    m_resourcePath = QDir::cleanPath(folder);
    // Both maps belong to the old folder. LoadResourceList keeps the existing entries when it
    // fails, so without this a folder lacking a readable list would inherit the old layouts.
    m_layouts.clear();
    m_resolved.clear();
    LoadResourceList();
}

bool CResourceManager::LoadResourceList(const QString& file)
{
    QFile f(m_resourcePath + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader reader(&f);
    // Collected aside and moved in only after an error-free parse, so a broken list leaves the
    // present one in place. A repeated name takes its last file.
    QHash<QString, QString> layouts;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QStringLiteral("Layout")) {
            const QString name = reader.attributes().value(QStringLiteral("name")).toString();
            const QString target = reader.attributes().value(QStringLiteral("file")).toString();
            if (!name.isEmpty() && !target.isEmpty()) layouts.insert(name, target);
        }
    }
    if (reader.hasError()) return false;
    m_layouts = std::move(layouts);
    return true;
}

QString CResourceManager::LayoutFile(const QString& nameOrFile) const
{
    return m_layouts.value(nameOrFile, nameOrFile);
}

QString CResourceManager::GetResourcePath() const
{
    return m_resourcePath;
}

QString CResourceManager::ImageDescriptionValue(const QString& description, const QString& key)
{
    if (!description.contains(QLatin1Char('='))) return {};
    // Matches key='value' pairs. In "file='a.png' dest='0,0,8,8'" the key "DEST" gives "0,0,8,8";
    // the first pair with a matching key wins.
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s*=\\s*'([^']*)'"));
    auto it = re.globalMatch(description);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).compare(key, Qt::CaseInsensitive) == 0) return m.captured(2);
    }
    return {};
}

QString CResourceManager::ResolveImage(const QString& description) const
{
    // Key pictures are painted many times a second: remember what each description resolved to.
    auto cached = m_resolved.constFind(description);
    if (cached != m_resolved.constEnd()) return cached.value();
    QString resolved = resolveImageUncached(description);
    // Misses are stored too, as empty strings, so a picture added later can stay unseen until the
    // map is cleared. Emptying it whole past 4096 entries bounds its growth and costs only fresh
    // look-ups.
    if (m_resolved.size() > 4096) m_resolved.clear();
    m_resolved.insert(description, resolved);
    return resolved;
}

QString CResourceManager::resolveImageUncached(const QString& description) const
{
    QString file = description.trimmed();
    if (file.isEmpty()) return {};
    if (file.contains(QLatin1Char('='))) file = ImageDescriptionValue(file, QStringLiteral("file"));
    if (file.isEmpty()) return {};
    // Must come before the split at '/', so that ".." between backslashes is recognised as a path
    // part too.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo given(file);
    QStringList candidates;
    if (given.isAbsolute()) {
        candidates << file;
    } else {
        // Layouts and the code name images relative to the skin folder; nothing may climb out of it.
        if (file.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return {};
        candidates << m_resourcePath + QLatin1Char('/') + file;
    }
    const QString first = candidates.first();
    // The bitmap stays first, so the .svg is used only when there is no .png. For "main/x.png" the
    // last four characters go and "main/x.svg" is tried next.
    if (first.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        candidates << first.left(first.size() - 4) + QStringLiteral(".svg");
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return c;
    return {};
}

bool parseLanguageXml(const QByteArray& xml, QHash<QString, QString>& out, QString* error)
{
    QXmlStreamReader reader(xml);
    QHash<QString, QString> texts;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        if (!sawRoot) {
            if (reader.name() != QStringLiteral("Language")) {
                if (error) *error = QStringLiteral("the root element is not <Language>");
                return false;
            }
            sawRoot = true;
            continue;
        }
        if (reader.name() == QStringLiteral("Text")) {
            // The key is read before readElementText, which moves the reader on to the closing
            // tag. A repeated key keeps its last value.
            const QString key = reader.attributes().value(QStringLiteral("key")).toString();
            const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!key.isEmpty()) texts.insert(key, value);
        }
    }
    // An XML error also ends the loop, so it is told apart from a normal end here, before `out` is
    // touched.
    if (reader.hasError() || !sawRoot) {
        if (error) *error = reader.hasError() ? reader.errorString() : QStringLiteral("empty document");
        return false;
    }
    out = std::move(texts);
    return true;
}

bool CResourceManager::LoadLanguage(const QString& file)
{
    if (file.isEmpty()) return false;
    QString path = file;
    if (QFileInfo(file).isRelative()) {
        if (file.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."))) return false;
        path = m_resourcePath + QLatin1Char('/') + file;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        debugOut("language file not found: " + path.toStdString());
        return false;
    }
    QHash<QString, QString> texts;
    QString error;
    if (!parseLanguageXml(f.readAll(), texts, &error)) {
        debugOut("language file " + path.toStdString() + " is not readable: " + error.toStdString());
        return false;
    }
    m_texts = std::move(texts);
    m_languageFile = file;
    return true;
}

QString CResourceManager::GetText(const QString& key, bool* found) const
{
    auto it = m_texts.constFind(key);
    if (found) *found = it != m_texts.constEnd();
    return it == m_texts.constEnd() ? key : it.value();
}

void CResourceManager::ReloadText()
{
    // Iterates over a copy, so a change to the list during a ReloadText call does not disturb the
    // loop.
    const auto managers = m_managers;
    for (CPaintManagerUI* pm : managers) pm->ReloadText();
}

void CResourceManager::RemoveAllFonts()
{
    m_fonts.clear();
}

void CResourceManager::AddFont(int id, const QString& family, int pixelSize, bool bold)
{
    m_fonts.insert(id, FontEntry{family, pixelSize, bold});
}

QFont CResourceManager::GetFont(int id, double scale) const
{
    auto it = m_fonts.constFind(id);
    // An unknown id takes the default font's entry; if that is missing too, a plain QFont is
    // returned unscaled.
    if (it == m_fonts.constEnd()) it = m_fonts.constFind(m_defaultFont);
    QFont font;
    if (it == m_fonts.constEnd()) return font;
    if (!it->family.isEmpty()) {
        // Fall back through the families the skin ships, then the desktop's own sans serif.
        font.setFamilies({it->family, QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    }
    // Adding 0.5 rounds to the nearest pixel: size 11 at scale 1.25 is 13.75 and gives 14. The
    // minimum of 1 is there because QFont needs a size above zero.
    font.setPixelSize(std::max(1, static_cast<int>(it->pixelSize * scale + 0.5)));
    font.setBold(it->bold);
    return font;
}

void CResourceManager::BuildFontTable(const QString& family, const QString& mediumFamily)
{
    RemoveAllFonts();
    struct Row {
        int id;
        bool medium;
        int size;
    };
    static const Row rows[] = {{0, false, 12}, {1, true, 12},  {2, false, 12},  {3, false, 12},
                               {4, false, 12}, {5, false, 20}, {6, false, 22},  {7, false, 14},
                               {8, false, 12}, {9, false, 11}, {10, false, 10}, {11, false, 16},
                               {12, true, 12}, {13, true, 24}, {14, true, 16},  {50, false, 18}};
    // Emphasis comes from the family alone, since bold is false for the whole table. Entries added
    // earlier through AddFont are gone by now.
    for (const Row& r : rows) AddFont(r.id, r.medium ? mediumFamily : family, r.size, false);
    SetDefaultFont(0);
}

QString CResourceManager::StyleSheet() const
{
    QFile f(m_resourcePath + QStringLiteral("/style.qss"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString qss = QString::fromUtf8(f.readAll());
    qss.replace(QStringLiteral("$SKIN"), m_resourcePath);
    return qss;
}

void CResourceManager::RegisterManager(CPaintManagerUI* pm)
{
    // Keeps one entry per manager, so ReloadText calls it once. The list holds plain pointers and
    // does not own them.
    if (!m_managers.contains(pm)) m_managers.append(pm);
}

void CResourceManager::UnregisterManager(CPaintManagerUI* pm)
{
    m_managers.removeAll(pm);
}
