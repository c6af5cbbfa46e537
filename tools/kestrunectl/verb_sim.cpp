// "sim": plug and unplug emulated devices of a running program through its emulator's control
// channel. "sim-dump": print the devices of --simulate and their HID records.
#include <signal.h>

#include <cstdio>

#include "sim/emulator.h"
#include "tools/kestrunectl/ctl.h"

namespace {

// Builds one text line for the control channel and prints the reply unchanged. NAME, ID and AREA
// are not checked here; they go to the emulator as typed.
int verbSim(CtlContext& ctx)
{
    std::string socketPath;
    if (!ctx.takeOption("--socket", socketPath)) socketPath = sim::defaultControlSocketPath();
    const auto& a = ctx.args;
    std::string line;
    if (a.size() == 2 && a[0] == "plug") {
        line = "plug " + a[1];
    } else if (a.size() == 2 && a[0] == "unplug") {
        line = "unplug " + a[1];
    } else if (a.size() == 1 && a[0] == "list") {
        line = "list";
    } else if (a.size() == 2 && a[0] == "state") {
        // The exact argument counts in these tests send a command with a missing or extra word to
        // the usage text.
        line = "state " + a[1];
    } else if (a.size() >= 3 && a.size() <= 5 && a[0] == "read") {
        line = "read";
        // Two to four words follow "read", since OFFSET and LENGTH are optional. They are joined
        // by single spaces, so read 1 AREA 0 16 is sent as "read 1 AREA 0 16".
        for (size_t i = 1; i < a.size(); ++i) line += " " + a[i];
    } else {
        return ctlUsage(
            "usage: kestrunectl sim plug NAME | unplug ID|NAME | list | state ID|NAME | "
            "read ID|NAME AREA [OFFSET [LENGTH]] [--socket PATH]");
    }
    std::string reply, error;
    if (!sim::sendControlLine(socketPath, line, reply, &error)) return ctlFail(error);
    std::fputs(reply.c_str(), stdout);
    return 0;
}

int verbSimDump(CtlContext& ctx)
{
    if (ctx.simulateList.empty()) return ctlFail("sim-dump needs --simulate LIST");
    // The backend is asked for first and its failure ends the command, because the emulator is
    // used below without a test of its own.
    if (!ctx.backend()) return 1;
    auto emulator = ctx.emulator();
    for (const auto& d : emulator->devices()) {
        std::printf("device %d: %s  %04x:%04x  version %04x%s\n", d->id(), d->name().c_str(), d->vendorId(),
                    d->productId(), d->version(),
                    d->isReceiver() ? (d->asleep() ? "  receiver, device asleep" : "  receiver, device awake") : "");
        // Asks for 34 bytes from offset 0, but prints as many as come back.
        auto info = d->memory(sim::Area::DeviceInfo, 0, 34);
        std::printf("  device information:");
        for (uint8_t b : info) std::printf(" %02x", b);
        std::printf("\n");
    }
    std::printf("records:\n");
    // The records are listed apart from the devices because each has its own path, interface,
    // collection and usage numbers.
    for (const auto& r : emulator->enumerate()) {
        std::printf("  %-44s  %04x:%04x  version %04x  interface %d  collection %d  usage %04x:%04x\n", r.path.c_str(),
                    r.vendorId, r.productId, r.version, r.interfaceNumber, r.collectionNumber, r.usagePage, r.usage);
    }
    return 0;
}

// Keeps the emulated devices of --simulate plugged, with the control channel open, until
// interrupted: a stand-in for a running program when trying "sim" by hand.
int verbSimServe(CtlContext& ctx)
{
    if (ctx.simulateList.empty()) return ctlFail("sim-serve needs --simulate LIST");
    std::string socketPath;
    ctx.takeOption("--socket", socketPath);
    if (!ctx.backend()) return 1;
    // A new thread inherits the signal mask of the one that starts it. With both signals blocked
    // beforehand, the server thread cannot be ended by them and they are left for sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server thread starts
    std::string error;
    if (!ctx.emulator()->startControlServer(socketPath, &error)) return ctlFail(error);
    // The path is read back from the emulator after the start, so the line shows the socket really
    // in use, with or without --socket.
    std::printf("emulator control channel on %s (Ctrl+C ends)\n", ctx.emulator()->controlSocketPath().c_str());
    // Output to a pipe is buffered in blocks, so without the flush the line could stay unseen for
    // as long as sigwait blocks.
    std::fflush(stdout);
    int received = 0;
    // A signal that came in after the mask was set is still pending, so sigwait returns at once
    // and the server is stopped in the normal way.
    sigwait(&signals, &received);
    ctx.emulator()->stopControlServer();
    return 0;
}

}  // namespace

KESTRUNECTL_VERB("sim-serve", "sim-serve [--socket PATH]  keep the --simulate devices plugged, controllable by sim",
                 verbSimServe);
KESTRUNECTL_VERB("sim",
                 "sim plug NAME[:key=value...]|unplug ID|NAME|list|state ID|NAME|read ID|NAME AREA [OFFSET [LENGTH]] "
                 "[--socket PATH]  drive a running emulator, read its memory",
                 verbSim);
KESTRUNECTL_VERB("sim-dump", "sim-dump                print the emulated devices of --simulate and their records",
                 verbSimDump);
