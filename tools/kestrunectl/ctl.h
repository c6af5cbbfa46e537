#pragma once
// kestrunectl: verbs register themselves with KESTRUNECTL_VERB in their own source file.
#include <memory>
#include <string>
#include <vector>

#include "platform/hidbackend.h"

namespace sim {
class CEmulator;
}

struct CtlContext {
    std::vector<std::string> args;  // the verb's own arguments (after the verb)
    std::string simulateList;       // --simulate LIST or KESTRUNE_SIMULATE; empty for real devices
    bool debug = false;

    // The HID backend: the emulator when simulating, else the hidraw backend. Created on first
    // use and also installed as the process-wide backend. nullptr (with a message printed) when
    // the --simulate list is invalid.
    std::shared_ptr<HidBackend> backend();
    // The emulator, when simulating (after backend() was called); else nullptr.
    std::shared_ptr<sim::CEmulator> emulator();

    // Option helpers over args: "--name VALUE". Returns true and removes both when present.
    bool takeOption(const std::string& name, std::string& value);
    bool takeFlag(const std::string& name);

private:
    std::shared_ptr<HidBackend> m_backend;
    std::shared_ptr<sim::CEmulator> m_emulator;
    bool m_backendTried = false;
};

using CtlVerbFunction = int (*)(CtlContext&);

struct CtlVerbRegistrar {
    CtlVerbRegistrar(const char* name, const char* usage, CtlVerbFunction function);
};

#define KESTRUNECTL_VERB_CAT2(a, b) a##b
#define KESTRUNECTL_VERB_CAT(a, b) KESTRUNECTL_VERB_CAT2(a, b)
#define KESTRUNECTL_VERB(name, usage, function) \
    static CtlVerbRegistrar KESTRUNECTL_VERB_CAT(g_ctlVerb_, __LINE__)(name, usage, function)

// Prints "kestrunectl: <message>" on standard error and returns 1, for one-line error exits.
int ctlFail(const std::string& message);
// The same for a usage error or an unknown name: prints the message and returns 2.
int ctlUsage(const std::string& message);
