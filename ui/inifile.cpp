/*
 * Treats an INI file as a list of text lines. Reading walks the lines, remembers the last section
 * header and returns the first matching key. Writing walks them the same way, replaces that first
 * match or inserts a new line, and then writes the whole list back, so lines it does not
 * understand survive. Section and key names are compared without regard to case.
 */
#include "ui/inifile.h"

#include <sstream>
#include <vector>

#include "platform/fileutil.h"
#include "platform/paths.h"

namespace {
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool sameKey(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> sectionOf(const std::string& line)
{
    const std::string t = trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
    return std::nullopt;
}

bool keyOf(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    // Only the first '=' separates: "a=b=c" gives key "a" and value "b=c". A comment after the
    // value is kept as part of it.
    const auto eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}
}  // namespace

std::optional<std::string> readIniValue(const std::filesystem::path& file, const std::string& section,
                                        const std::string& key)
{
    const auto text = readWholeFile(file);
    if (!text) return std::nullopt;
    std::string current;
    for (const std::string& line : lines(*text)) {
        if (auto s = sectionOf(line)) {
            current = *s;
            continue;
        }
        std::string k, v;
        if (keyOf(line, k, v) && sameKey(current, section) && sameKey(k, key)) return v;
    }
    return std::nullopt;
}

bool writeIniValue(const std::filesystem::path& file, const std::string& section, const std::string& key,
                   const std::string& value)
{
    std::vector<std::string> all;
    if (const auto text = readWholeFile(file)) all = lines(*text);
    std::string current;
    // -1 means the section was not seen. Otherwise this is the index after the section's last
    // non-blank line: for "[a]", "x=1", "", "[b]" and a new key in a, it goes 1, then 2, and the
    // key lands before the blank line.
    long sectionEnd = section.empty() ? 0 : -1;  // insertion point for a new key
    bool inSection = section.empty();
    bool done = false;
    for (size_t i = 0; i < all.size() && !done; ++i) {
        if (auto s = sectionOf(all[i])) {
            current = *s;
            inSection = sameKey(current, section);
            if (inSection) sectionEnd = static_cast<long>(i) + 1;
            continue;
        }
        if (!inSection) continue;
        std::string k, v;
        if (keyOf(all[i], k, v) && sameKey(k, key)) {
            // The line is rebuilt in the caller's spelling and without spaces around '=': "lang =
            // 1" becomes "LANG=2".
            all[i] = key + "=" + value;
            done = true;
        } else if (!trim(all[i]).empty()) {
            sectionEnd = static_cast<long>(i) + 1;
        }
    }
    if (!done) {
        if (sectionEnd < 0) {
            if (!all.empty() && !trim(all.back()).empty()) all.emplace_back();
            all.push_back("[" + section + "]");
            sectionEnd = static_cast<long>(all.size());
        }
        all.insert(all.begin() + sectionEnd, key + "=" + value);
    }
    std::string out;
    // Each line gets a plain "\n", the last one too; CRLF endings were removed by lines() and do
    // not come back.
    for (const std::string& line : all) out += line + "\n";
    if (file.has_parent_path()) ensureFolder(file.parent_path());
    return writeFileAtomic(file, out);
}
