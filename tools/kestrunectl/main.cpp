/*
 * Holds the verb table and takes the program from its command line to the function of one verb.
 * Registrar objects in the verbs' source files fill the table before main runs. main then reads
 * the options on both sides of the verb, leaves the remaining words in the context and returns the
 * verb's result as the exit status. The HID backend is created only when a verb asks for it, after
 * the simulate list is settled. The registered usage texts also supply the help and the manual
 * page.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "buildinfo.h"

#include "platform/debugout.h"
#include "platform/linux/hidrawbackend.h"
#include "platform/paths.h"
#include "sim/emulator.h"
#include "tools/kestrunectl/ctl.h"

namespace {
struct VerbEntry {
    std::string usage;
    CtlVerbFunction function;
};

// The table is built on the first call because registrars in other source files run during static
// initialization, in no fixed order between files; a plain global map might not exist yet. Its
// sorted keys also put the help in alphabetical order.
std::map<std::string, VerbEntry>& verbs()
{
    static std::map<std::string, VerbEntry> table;
    return table;
}

// One row of the help: the synopsis of a verb or option and what it does.
struct HelpRow {
    std::string synopsis;
    std::string description;
};

constexpr size_t kHelpWidth = 100;         // longest line of the help
constexpr size_t kDescriptionColumn = 28;  // where every description starts

// Strips spaces only, not tabs. Text made up of spaces alone gives an empty string.
std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A verb's usage text is its synopsis, two or more spaces, then what it does; lines after the
// first continue the description (or hold all of it when the synopsis fills the first line).
HelpRow parseUsage(const std::string& usage)
{
    HelpRow row;
    std::istringstream in(usage);
    std::string line;
    std::getline(in, line);
    // "apply FILE --slot N  write a profile" splits into "apply FILE --slot N" and "write a
    // profile". Without a double space, gap is npos and the whole line becomes the synopsis. A
    // double space inside a synopsis would therefore cut it short.
    const size_t gap = line.find("  ");
    row.synopsis = trimmed(line.substr(0, gap));
    if (gap != std::string::npos) row.description = trimmed(line.substr(gap));
    while (std::getline(in, line)) {
        const std::string more = trimmed(line);
        if (more.empty()) continue;
        if (!row.description.empty()) row.description += ' ';
        row.description += more;
    }
    return row;
}

// Splits text into lines of at most width characters, at spaces.
std::vector<std::string> wrapped(const std::string& text, size_t width)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        // The 1 is the joining space. A single word longer than width is not broken and gets an
        // overlong line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<HelpRow> verbRows()
{
    std::vector<HelpRow> rows;
    for (const auto& [name, entry] : verbs()) rows.push_back(parseUsage(entry.usage));
    return rows;
}

const std::vector<HelpRow>& optionRows()
{
    static const std::vector<HelpRow> rows = {
        {"--simulate LIST",
         "use emulated devices instead of real ones (comma-separated: keyboard, keyboard-receiver, "
         "keyboard-5112, mouse, mouse-receiver, mousepad, headset); also read from KESTRUNE_SIMULATE"},
        {"--debug", "print diagnostics and every command frame on standard error; also KESTRUNE_DEBUG=1"},
        {"-h, --help", "print this help"},
    };
    return rows;
}

// Rows in two columns: a synopsis that does not fit before the description column gets lines of
// its own, and the description starts below it, in the same column as every other.
void printRows(FILE* out, const std::vector<HelpRow>& rows)
{
    const size_t indent = 2;
    const std::string pad(kDescriptionColumn, ' ');
    for (const HelpRow& row : rows) {
        const auto text = wrapped(row.description, kHelpWidth - kDescriptionColumn);
        // Leaves room for the two extra spaces that continuation lines of a synopsis are indented
        // by: 100 - 2 - 2 = 96 characters.
        const auto synopsis = wrapped(row.synopsis, kHelpWidth - indent - 2);
        size_t first = 0;
        for (size_t i = 0; i < synopsis.size(); ++i) {
            // At least two spaces must separate the columns, so a synopsis of up to 24 characters
            // shares its line: 2 + 24 + 2 = 28.
            const bool shareLine = synopsis.size() == 1 && indent + synopsis[i].size() + 2 <= kDescriptionColumn;
            if (shareLine && !text.empty()) {
                // Two spaces plus a field padded to 26 characters bring the description to column
                // 28.
                std::fprintf(out, "  %-*s%s\n", int(kDescriptionColumn - indent), synopsis[i].c_str(), text[0].c_str());
                // The first description line is already out, so the loop below starts with the
                // second.
                first = 1;
            } else {
                std::fprintf(out, "  %s%s\n", i ? "  " : "", synopsis[i].c_str());
            }
        }
        for (size_t i = first; i < text.size(); ++i) std::fprintf(out, "%s%s\n", pad.c_str(), text[i].c_str());
    }
}

void printUsage(FILE* out)
{
    std::fprintf(out, "usage: kestrunectl [--simulate LIST] [--debug] VERB [ARGS]\n\nverbs:\n");
    printRows(out, verbRows());
    std::fprintf(out, "\noptions:\n");
    printRows(out, optionRows());
}

// Troff text of a manual page.
std::string manText(const std::string& text)
{
    std::string out;
    // A bare backslash would start a troff escape, and a bare hyphen may be set as a typographic
    // one that cannot be copied as an option.
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // troff takes a line that begins with a dot or an apostrophe as a request; the zero-width \&
    // in front prevents that. Checking the first character is enough because parseUsage has joined
    // each text into one line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The manual page, made from the same rows as the help so that the two always agree.
void printManPage(FILE* out)
{
    std::fprintf(out, ".TH KESTRUNECTL 1 \"\" \"Kestrune %s\" \"User Commands\"\n", KESTRUNE_VERSION);
    std::fprintf(
        out, ".SH NAME\nkestrunectl \\- configure Kestrune keyboards, mice, mouse pads and headsets from a terminal\n");
    std::fprintf(out,
                 ".SH SYNOPSIS\n.B kestrunectl\n[\\fB\\-\\-simulate\\fR \\fILIST\\fR] [\\fB\\-\\-debug\\fR] "
                 "\\fIVERB\\fR [\\fIARGS\\fR]\n");
    std::fprintf(out,
                 ".SH DESCRIPTION\n"
                 "\\fBkestrunectl\\fR reads and changes the settings of Kestrune peripherals over USB HID, "
                 "with the same rules as the \\fBkestrune\\fR window, and talks to a running \\fBkestrune\\fR. "
                 "It exits with 0 when the device or file did what was asked, 1 when it did not, "
                 "and 2 for a usage error or an unknown name.\n");
    // .TP takes the next line as the tag and what follows as its body, so a synopsis must stay on
    // one line.
    const auto section = [out](const char* title, const std::vector<HelpRow>& rows) {
        std::fprintf(out, ".SH %s\n", title);
        for (const HelpRow& row : rows)
            std::fprintf(out, ".TP\n\\fB%s\\fR\n%s\n", manText(row.synopsis).c_str(), manText(row.description).c_str());
    };
    section("VERBS", verbRows());
    section("OPTIONS", optionRows());
    std::fprintf(
        out,
        ".SH ENVIRONMENT\n.TP\n.B KESTRUNE_SIMULATE\nas \\fB\\-\\-simulate\\fR\n"
        ".TP\n.B KESTRUNE_DEBUG\nas \\fB\\-\\-debug\\fR when 1\n"
        ".TP\n.B KESTRUNE_DATA_DIR\nthe program data folder (default data, skin) instead of the installed one\n"
        ".SH FILES\n.TP\n.I $XDG_DATA_HOME/Kestrune\nprofiles, macros, light and pattern files, one folder per device\n"
        ".TP\n.I $XDG_CONFIG_HOME/Kestrune/Kestrune.conf\nsettings\n"
        ".TP\n.I /usr/lib/udev/rules.d/60\\-kestrune.rules\n"
        "gives the logged\\-in user access to the devices' hidraw nodes\n");
}
}  // namespace

CtlVerbRegistrar::CtlVerbRegistrar(const char* name, const char* usage, CtlVerbFunction function)
{
    // A second registration under the same name replaces the first.
    verbs()[name] = VerbEntry{usage, function};
}

int ctlFail(const std::string& message)
{
    std::fprintf(stderr, "kestrunectl: %s\n", message.c_str());
    return 1;
}

int ctlUsage(const std::string& message)
{
    ctlFail(message);
    return 2;
}

std::shared_ptr<HidBackend> CtlContext::backend()
{
    // Tests the flag and not the pointer, so that an invalid list is reported once and later calls
    // just return null again.
    if (m_backendTried) return m_backend;
    m_backendTried = true;
    if (!simulateList.empty()) {
        std::string error;
        m_emulator = sim::createEmulatorFromList(simulateList, &error);
        if (!m_emulator) {
            ctlFail(error.empty() ? "invalid --simulate list" : error);
            return nullptr;
        }
        // Both members share one emulator, so a change made through emulator() shows up in what
        // the backend reports.
        m_backend = sim::asBackend(m_emulator);
    } else {
        m_backend = createHidrawBackend();
    }
    setHidBackend(m_backend);
    return m_backend;
}

std::shared_ptr<sim::CEmulator> CtlContext::emulator()
{
    // Makes the order of calls irrelevant, but with real devices this creates the hidraw backend
    // just to return null.
    backend();
    return m_emulator;
}

bool CtlContext::takeOption(const std::string& name, std::string& value)
{
    // A name in last place has no value, so it is not matched and stays in args for the verb to
    // reject. From "p.json --slot 1", taking --slot yields "1" and leaves "p.json". Only the first
    // occurrence is removed.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return false;
}

bool CtlContext::takeFlag(const std::string& name)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv)
{
    CtlContext ctx;
    // An empty variable counts as unset. It is read before the options, so that --simulate
    // overrides it.
    if (const char* env = std::getenv("KESTRUNE_SIMULATE"); env && *env) ctx.simulateList = env;
    int i = 1;
    // Ends at the first word that is not an option, which is the verb.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--simulate") {
            if (i + 1 >= argc) return ctlFail("--simulate needs a list of device names");
            ctx.simulateList = argv[++i];
        } else if (a == "--debug") {
            ctx.debug = true;
        } else if (a == "-h" || a == "--help" || a == "help") {
            printUsage(stdout);
            return 0;
        } else if (a == "--man") {
            printManPage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            printUsage(stderr);
            return ctlFail("unknown option " + a);
        } else {
            break;
        }
    }
    // Has to come before the first debugOut; a --debug after the verb is read too late for that
    // line.
    if (ctx.debug) setDebugOutputEnabled(true);
    debugOut("program data: " + programDataFolder().string());
    if (i >= argc) {
        printUsage(stderr);
        return 2;
    }
    std::string verb = argv[i++];
    // Both options also work after the verb and are kept out of its arguments: "apply p.json
    // --simulate mouse --slot 1" leaves "p.json --slot 1". A --simulate in last place has no list
    // and is passed on to the verb like any other word.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--debug") {
            ctx.debug = true;
            setDebugOutputEnabled(true);
        } else if (a == "--simulate" && i + 1 < argc) {
            ctx.simulateList = argv[++i];
        } else {
            ctx.args.push_back(a);
        }
    }
    auto it = verbs().find(verb);
    if (it == verbs().end()) {
        printUsage(stderr);
        return ctlFail("unknown verb " + verb);
    }
    return it->second.function(ctx);
}
