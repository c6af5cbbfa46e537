// kestrunectl light EFFECT: hands a keyboard's lighting to the host and streams the effect's
// frames to it for a while, as the keyboard page does for the host-driven effects (29, 30). The
// keyboard's own device object renders the frames and places each key's colour on its LED.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "devices/catalogue.h"
#include "devices/devicefactory.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "lighting/lightinghost.h"
#include "sim/emulator.h"
#include "tools/kestrunectl/ctl.h"
#include "tools/kestrunectl/interfacelist.h"

namespace {

bool parseNumber(const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return out >= low && out <= high;
}

int verbLight(CtlContext& ctx)
{
    std::string secondsArg = "3", speedArg = "2", brightArg = "4", deviceArg;
    ctx.takeOption("--seconds", secondsArg);
    ctx.takeOption("--speed", speedArg);
    ctx.takeOption("--brightness", brightArg);
    ctx.takeOption("--device", deviceArg);
    const bool single = ctx.takeFlag("--single-colour");
    int effect = 0, seconds = 0, speed = 0, brightness = 0, wanted = -1;
    if (ctx.args.size() != 1 || !parseNumber(ctx.args[0], 0, 255, effect))
        return ctlFail("light: give one effect number 0-255 (29 music, 30 host-driven)");
    if (!parseNumber(secondsArg, 1, 3600, seconds)) return ctlFail("light: --seconds takes 1 to 3600");
    if (!parseNumber(speedArg, 0, 3, speed)) return ctlFail("light: --speed takes 0 to 3");
    if (!parseNumber(brightArg, 0, 4, brightness)) return ctlFail("light: --brightness takes 0 to 4");
    if (!deviceArg.empty() && !parseNumber(deviceArg, 0, 9999, wanted))
        return ctlFail("light: --device needs a device number from 'kestrunectl list'");

    auto backend = ctx.backend();
    if (!backend) return 1;
    const ListedInterface* target = nullptr;
    auto listed = listSupportedInterfaces(*backend);
    for (const auto& li : listed) {
        if (li.device < 0 || (li.kind != KIND_KEYBOARD && li.kind != KIND_KEYBOARD_RECEIVER)) continue;
        if (wanted < 0 || li.device == wanted) {
            target = &li;
            break;
        }
    }
    if (!target) return ctlFail(wanted < 0 ? "no keyboard found" : "device " + deviceArg + " is not a keyboard");

    FoundDevice found;
    for (const FoundDevice& f : findDevices(*backend))
        if (f.record.path == target->record.path) found = f;
    auto device = found.record.path.empty() ? nullptr : createDeviceObject(found, backend);
    auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(device.get());
    if (!keyboard)
        return ctlFail("cannot open " + target->record.path + " (permissions? see the udev rule in data/udev)");

    LightSetting setting;
    setting.mode = uint8_t(effect);
    setting.brightness = uint8_t(brightness);
    setting.speed = uint8_t(speed);
    setting.direction = 1;
    setting.multiColor = single ? 0 : 1;
    setting.red = 255;
    const int started = startHostLighting(*keyboard, setting);
    if (started == LINK_NO_REPLY) return ctlFail("the keyboard did not answer");
    if (started != LINK_OK)
        return ctlFail(std::string("the keyboard refused host lighting: ") + linkResultText(started));

    // The keyboard takes live frames by cable only; through its receiver only the preview runs.
    const bool hostDriven = effect == 29 || effect == 30;
    const bool streams = hostDriven && !keyboard->commandLink().receiverMode();
    std::printf("effect %d on device %d (%s), %d s%s\n", effect, target->device, deviceKindName(target->kind), seconds,
                !hostDriven ? " (preview only: the host drives effects 29 and 30)"
                : !streams  ? " (preview only: the keyboard takes live frames by cable only)"
                            : "");
    constexpr auto kPeriod = std::chrono::milliseconds(5);
    uint64_t sent = 0, failed = 0, due = 0;
    auto rendered = [&] {
        LightingThread* thread = keyboard->lightingThread();
        return (unsigned long long)(thread ? thread->framesRendered() : 0);
    };
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (int s = 1; s <= seconds; ++s) {
        const auto secondEnd = start + std::chrono::seconds(s);
        while (streams && next + kPeriod <= secondEnd) {
            next += kPeriod;
            std::this_thread::sleep_until(next);
            ++due;
            const int r = keyboard->sendLightFrame();
            if (r == LINK_OK)
                ++sent;
            else if (r != LINK_NO_REPLY)
                ++failed;
        }
        std::this_thread::sleep_until(secondEnd);
        next = secondEnd;
        std::printf("%3d s: %llu frames rendered, %llu sent\n", s, rendered(), (unsigned long long)sent);
        std::fflush(stdout);
    }
    keyboard->stopThreads();
    std::printf("frames sent %llu of %llu due, %llu failed\n", (unsigned long long)sent, (unsigned long long)due,
                (unsigned long long)failed);
    if (auto emulator = ctx.emulator()) {
        for (const auto& d : emulator->devices())
            if (d->plugged() &&
                (d->spec().product == sim::SimProduct::Keyboard || d->spec().product == sim::SimProduct::Keyboard5112 ||
                 d->spec().product == sim::SimProduct::KeyboardReceiver))
                std::printf("emulated %s received %llu light frames\n", d->name().c_str(),
                            (unsigned long long)d->lightFrameCount());
    }
    keyboard->closeCommandInterface();
    return (streams && sent == 0) || failed > 0 ? 1 : 0;
}

}  // namespace

KESTRUNECTL_VERB("light",
                 "light EFFECT [--seconds S] [--speed 0-3] [--brightness 0-4] [--single-colour] [--device N]\n"
                 "                        stream a lighting effect (29, 30) to a keyboard",
                 verbLight);
