// Device object transfers against the emulator at 1 ms reply latency: a keyboard's full load and
// a full profile apply, a mouse's full apply. Counters: frames sent, the ideal time (frames x
// latency + the 10 ms pause before each EndTransfer) and the ratio measured / ideal.
#include "bench/devicerig.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"

namespace {
using namespace bench;

void BM_KeyboardLoadFromDevice(benchmark::State& state)
{
    Rig rig("keyboard");
    auto* kb = static_cast<CTalvaneKeyboardDevice*>(rig.object.get());
    measure(state, rig, [&] {
        kb->loadFromDevice();
        kb->stopLightingThread();
    });
}
BENCHMARK(BM_KeyboardLoadFromDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_KeyboardApplyProfile(benchmark::State& state)
{
    Rig rig("keyboard");
    const auto file = profileFile("Ardent");
    rig.object->setDataFolder(file.parent_path());
    measure(state, rig, [&] { applyProfileFile(*rig.object, file, 1, 0, 0, {}); });
}
BENCHMARK(BM_KeyboardApplyProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MouseApplyProfile(benchmark::State& state)
{
    Rig rig("mouse");
    const auto file = profileFile("Mouse");
    rig.object->setDataFolder(file.parent_path());
    measure(state, rig, [&] { applyProfileFile(*rig.object, file, 1, 1920, 1080, {}); });
}
BENCHMARK(BM_MouseApplyProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}  // namespace
