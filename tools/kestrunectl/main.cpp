#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/debugout.h"
#include "platform/linux/hidrawbackend.h"
#include "sim/emulator.h"
#include "tools/kestrunectl/ctl.h"

namespace {
struct VerbEntry {
    std::string usage;
    CtlVerbFunction function;
};

std::map<std::string, VerbEntry>& verbs()
{
    static std::map<std::string, VerbEntry> table;
    return table;
}

void printUsage(FILE* out)
{
    std::fprintf(out, "usage: kestrunectl [--simulate LIST] [--debug] VERB [ARGS]\n\nverbs:\n");
    for (const auto& [name, entry] : verbs()) std::fprintf(out, "  %s\n", entry.usage.c_str());
    std::fprintf(out,
                 "\n--simulate LIST  use emulated devices instead of real ones (comma-separated:\n"
                 "                 keyboard, keyboard-receiver, keyboard-5112, mouse, mouse-receiver,\n"
                 "                 mousepad, headset); also read from KESTRUNE_SIMULATE. Faults for\n"
                 "                 trying failure paths: NAME:fault=silent@CMD, ff@CMD, fe@CMD,\n"
                 "                 stray@CMD, unplug@N, latency@MS (e.g. keyboard:fault=silent@0x07)\n"
                 "--debug          print diagnostics and every command frame on standard error\n");
}
}  // namespace

CtlVerbRegistrar::CtlVerbRegistrar(const char* name, const char* usage, CtlVerbFunction function)
{
    verbs()[name] = VerbEntry{usage, function};
}

int ctlFail(const std::string& message)
{
    std::fprintf(stderr, "kestrunectl: %s\n", message.c_str());
    return 1;
}

std::shared_ptr<HidBackend> CtlContext::backend()
{
    if (m_backendTried) return m_backend;
    m_backendTried = true;
    if (!simulateList.empty()) {
        std::string error;
        m_emulator = sim::createEmulatorFromList(simulateList, &error);
        if (!m_emulator) {
            ctlFail(error.empty() ? "invalid --simulate list" : error);
            return nullptr;
        }
        m_backend = sim::asBackend(m_emulator);
    } else {
        m_backend = createHidrawBackend();
    }
    setHidBackend(m_backend);
    return m_backend;
}

std::shared_ptr<sim::CEmulator> CtlContext::emulator()
{
    backend();
    return m_emulator;
}

bool CtlContext::takeOption(const std::string& name, std::string& value)
{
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
    if (const char* env = std::getenv("KESTRUNE_SIMULATE"); env && *env) ctx.simulateList = env;
    int i = 1;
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
        } else if (!a.empty() && a[0] == '-') {
            printUsage(stderr);
            return ctlFail("unknown option " + a);
        } else {
            break;
        }
    }
    if (ctx.debug) setDebugOutputEnabled(true);
    if (i >= argc) {
        printUsage(stderr);
        return 2;
    }
    std::string verb = argv[i++];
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
