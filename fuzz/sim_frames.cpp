// Arbitrary output reports, of any length and report ID, written to every emulated interface:
// the emulated firmware must answer or refuse them, never crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::shared_ptr<sim::CEmulator> emulator;
    static std::vector<std::unique_ptr<HidConnection>> handles;
    if (!emulator) {
        emulator = sim::createEmulatorFromList(
            "keyboard,keyboard-receiver,keyboard-5112,mouse,mouse-receiver,mousepad,headset", nullptr);
        HidOpenOptions o;
        o.write = true;
        for (const auto& r : emulator->enumerate()) handles.push_back(emulator->open(r.path, o));
    }
    // Each report: one byte choosing the handle, one byte of length, then the report.
    size_t i = 0;
    uint8_t drain[64];
    while (i + 2 <= size) {
        auto& h = handles[data[i] % handles.size()];
        size_t length = data[i + 1] % 66;
        i += 2;
        if (length > size - i) length = size - i;
        h->write(data + i, length, 0);
        i += length;
        while (h->read(drain, sizeof drain, 0) > 0) {
        }
    }
    return 0;
}
