// kestrunectl light EFFECT: hands a keyboard's lighting to the host and streams the effect's
// frames to it for a while, as the keyboard page does for the host-driven effects (29, 30). The
// keyboard's own device object renders the frames and places each key's colour on its LED.
//
// kestrunectl lighting: shows and changes a device's lighting, its per-key colours and the
// lighting kept in step, through the same device operations as the light panel (the device's
// record, its current profile, then the device).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "devices/catalogue.h"
#include "devices/devicefactory.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "devices/lightingcontrol.h"
#include "lighting/lightinghost.h"
#include "lighting/synclighting.h"
#include "platform/paths.h"
#include "profiles/jsonfile.h"
#include "profiles/profiledata.h"
#include "sim/emulator.h"
#include "tools/kestrunectl/ctl.h"
#include "tools/kestrunectl/interfacelist.h"

namespace {

// Takes digits only, at most six of them, so std::stoi can neither throw nor overflow and signs or
// spaces are refused. out is also written when the number is out of range, so it counts only after
// true.
bool parseNumber(const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return out >= low && out <= high;
}

// Checks the options, finds the keyboard, starts host lighting and then sends frames on a fixed
// schedule for the given seconds. When nothing can be streamed it still runs for the full time and
// reports the frames rendered for the preview.
int verbLight(CtlContext& ctx)
{
    std::string secondsArg = "3", speedArg = "2", brightArg = "4", deviceArg;
    ctx.takeOption("--seconds", secondsArg);
    ctx.takeOption("--speed", speedArg);
    ctx.takeOption("--brightness", brightArg);
    ctx.takeOption("--device", deviceArg);
    const bool single = ctx.takeFlag("--single-colour");
    // wanted stays -1 when --device is absent, and the search below then takes the first keyboard
    // or keyboard receiver.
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
    // The interface list supplies the device number, while createDeviceObject needs a FoundDevice,
    // so the two are matched by path. If the path no longer turns up, found keeps its empty path,
    // device becomes null, the cast gives null as well, and the one test below covers every case.
    for (const FoundDevice& f : findDevices(*backend))
        if (f.record.path == target->record.path) found = f;
    auto device = found.record.path.empty() ? nullptr : createDeviceObject(found, backend);
    auto* keyboard = dynamic_cast<CTalvaneKeyboardDevice*>(device.get());
    if (!keyboard)
        return ctlFail("cannot open " + target->record.path + " (permissions? see the udev rule in data/udev)");

    LightSetting setting;
    // The casts lose nothing, because parseNumber has limited the effect to 0..255, the speed to
    // 0..3 and the brightness to 0..4.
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
    // One frame every 5 ms makes 200 per second, so a run of 3 seconds has 600 frames due.
    constexpr auto kPeriod = std::chrono::milliseconds(5);
    uint64_t sent = 0, failed = 0, due = 0;
    auto rendered = [&] {
        // The thread is fetched anew at each call and may be null, in which case 0 is reported.
        LightingThread* thread = keyboard->lightingThread();
        return (unsigned long long)(thread ? thread->framesRendered() : 0);
    };
    const auto start = std::chrono::steady_clock::now();
    // The schedule is counted from start and not from the moment a frame went out, so delays do
    // not add up. After a slow send, sleep_until returns at once for times already past and the
    // loop catches up.
    auto next = start;
    for (int s = 1; s <= seconds; ++s) {
        const auto secondEnd = start + std::chrono::seconds(s);
        // The last frame of a second falls exactly on its end: next runs from 5 ms to 1000 ms in
        // the first second, which is 200 frames. Without streaming the loop is skipped and only
        // the sleep to the end of the second remains.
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
    // The threads are stopped before the final counts are printed and before the command interface
    // is closed below, so that no thread is left working with a closed interface.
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
    // Status 1 means that streaming was possible but no frame got through, or that at least one
    // frame failed. A run that only shows the preview ends with 0.
    return (streams && sent == 0) || failed > 0 ? 1 : 0;
}

// Usage errors end with status 2 and one line on standard error.
int usageFail(const std::string& message)
{
    // Only the message is wanted here. ctlFail's return value is dropped because usage errors have
    // their own status.
    ctlFail(message);
    return 2;
}

// Device number n opened and read as the program reads it on arrival, its profile loaded.
std::unique_ptr<CTalvaneUSBDevice> openForLighting(std::shared_ptr<HidBackend> backend, int n, std::string& error)
{
    FoundDevice found;
    // backend is this function's own copy of the shared pointer, so moving it on leaves the
    // caller's pointer usable. The sync operation depends on that, as it calls this function once
    // for each further device.
    auto device = openDeviceNumber(std::move(backend), n, &found, &error);
    if (!device) return nullptr;
    device->setPreviewEnabled(false);
    // The folder the window gives this device (known again once a keyboard has named its model).
    device->bindProfileFolder();
    device->loadLightingLists();
    device->loadFromDevice();
    device->stopLightingThread();
    // The second call is needed because the first one ran before loadFromDevice, when a keyboard
    // may not have named its model yet. It must come before ensureProfileLoaded, which would
    // otherwise work with the earlier folder.
    device->bindProfileFolder();
    ensureProfileLoaded(*device);
    return device;
}

// Builds the JSON printed by show and, after a successful write, by set and keys, so all three
// report in the same form. Only a keyboard gets customColours.
Json::Value lightingJson(CTalvaneUSBDevice& device, int n)
{
    Json::Value out(Json::objectValue);
    out["device"] = n;
    out["kind"] = device.kind();
    out["LightInfo"] = lightInfoJson(device.lightingRecord());
    out["profile"] = currentProfileFile(device).string();
    if (auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(&device)) {
        Json::Value colours(Json::arrayValue);
        for (CustomColour c : kb->currentCustomColours()) {
            char hex[8];
            // A colour holds red in its lowest byte, then green, then blue, and is printed in
            // RRGGBB order: 0x332211 comes out as "112233".
            std::snprintf(hex, sizeof hex, "%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                          unsigned((c >> 16) & 0xFF));
            colours.append(hex);
        }
        out["customColours"] = colours;
    }
    return out;
}

// Checks the operation and its arguments in full, opens device n, then runs show, set or keys and
// returns; what is left after those is sync. Usage errors and a device that cannot be opened
// return 2.
int verbLighting(CtlContext& ctx)
{
    std::string deviceArg = "0";
    ctx.takeOption("--device", deviceArg);
    int n = 0;
    if (!parseNumber(deviceArg, 0, 999, n)) return usageFail("lighting: --device expects a device number");
    auto& a = ctx.args;
    if (a.empty()) return usageFail("lighting: say show, set NAME=VALUE..., keys LED=RRGGBB... or sync on|off");
    const std::string op = a[0];
    if (op != "show" && op != "set" && op != "keys" && op != "sync")
        return usageFail("lighting: unknown operation \"" + op + "\" (show, set, keys, sync)");
    if (op == "show" && a.size() != 1) return usageFail("lighting show: takes no argument");
    if ((op == "set" || op == "keys") && a.size() < 2) return usageFail("lighting " + op + ": nothing to set");
    if (op == "sync" && (a.size() != 2 || (a[1] != "on" && a[1] != "off")))
        return usageFail("lighting sync: say on or off");

    // Every argument is checked before anything reaches a device.
    std::vector<std::string> settings(a.begin() + 1, a.end());
    std::vector<std::pair<int, uint32_t>> keys;
    if (op == "set") {
        // A trial run on a scratch record. The same strings are applied to the device's real
        // record later, where the error text is no longer looked at because they have passed here.
        LightSetting probe;
        std::string error;
        for (const auto& s : settings)
            if (!applyLightingAssignment(probe, s, error)) return usageFail("lighting set: " + error);
    } else if (op == "keys") {
        for (const auto& s : settings) {
            const size_t eq = s.find('=');
            int led = 0;
            uint32_t rgb = 0;
            // Only the form and the range 0..255 can be checked at this point. Whether the
            // keyboard has such a light is known once the device is open, and is tested before
            // each paint.
            if (eq == std::string::npos || !parseNumber(s.substr(0, eq), 0, 255, led) ||
                !parseRgb(s.substr(eq + 1), rgb))
                return usageFail("lighting keys: '" + s + "' is not LED=RRGGBB (LED the key's light number)");
            keys.emplace_back(led, rgb);
        }
    }

    auto backend = ctx.backend();
    if (!backend) return 1;
    std::string error;
    auto device = openForLighting(backend, n, error);
    if (!device) return usageFail("lighting: " + error);

    if (op == "show") {
        std::fputs(styledJson(lightingJson(*device, n)).c_str(), stdout);
        return 0;
    }
    if (op == "set") {
        // Starts from the device's present record, so fields that are not named keep their values:
        // speed=3 alone leaves mode, colour and brightness as they were.
        LightSetting light = device->lightingRecord();
        std::string unused;
        for (const auto& s : settings) applyLightingAssignment(light, s, unused);
        const int r = applyLightingRecord(*device, light, true);
        if (r != LINK_OK) return ctlFail(std::string("lighting set: the device did not take it: ") + linkResultText(r));
        std::fputs(styledJson(lightingJson(*device, n)).c_str(), stdout);
        return 0;
    }
    if (op == "keys") {
        auto* kb = dynamic_cast<CTalvaneKeyboardDevice*>(device.get());
        if (!kb) return usageFail("lighting keys: device " + deviceArg + " is not a keyboard");
        // Per-key colours are the custom colour effect.
        LightSetting light = kb->lightingRecord();
        int r = LINK_OK;
        // The mode is written only when it differs, so painting on a keyboard already in mode 21
        // sends no lighting record. If this write fails, r is no longer LINK_OK and the loop below
        // paints nothing.
        if (light.mode != 21) {
            light.mode = 21;
            r = applyLightingRecord(*kb, light, true);
        }
        // Keys are painted one by one in the order given. After the first failed paint r stops the
        // rest, and a light named twice ends with its last colour.
        for (const auto& [led, rgb] : keys)
            if (r == LINK_OK) {
                if (!kb->modelHasLed(led))
                    return usageFail("lighting keys: this keyboard has no light " + std::to_string(led));
                r = kb->paintCustomLeds({led}, rgb);
            }
        if (r != LINK_OK)
            return ctlFail(std::string("lighting keys: the keyboard did not take it: ") + linkResultText(r));
        std::fputs(styledJson(lightingJson(*kb, n)).c_str(), stdout);
        return 0;
    }
    // sync on: every device gets the lighting of device n in its own mode number, as
    // "deng_same_mode" does; the stepping itself runs only while the program runs.
    std::vector<std::unique_ptr<CTalvaneUSBDevice>> others;
    std::vector<std::unique_ptr<CSyncLightingDevice>> adapters;
    SyncLighting sync;
    CSyncLightingDevice* current = nullptr;
    const size_t count = findDevices(*backend).size();
    for (size_t i = 0; i < count; ++i) {
        CTalvaneUSBDevice* dev = device.get();
        // Device n is already open, so its object is used again instead of opening the same device
        // twice. The loop index serves as the device number.
        if (int(i) != n) {
            std::string ignored;
            others.push_back(openForLighting(backend, int(i), ignored));
            dev = others.back().get();
        }
        // A device that could not be opened leaves a null entry in others and gets no adapter, so
        // one unreachable device does not stop the others.
        if (!dev) continue;
        adapters.push_back(std::make_unique<CSyncLightingDevice>(*dev));
        sync.addDevice(adapters.back().get());
        if (int(i) == n) current = adapters.back().get();
    }
    if (a[1] == "off") {
        // Only the flag is cleared on each adapter; no lighting is written.
        for (auto& ad : adapters) ad->setSyncFlag(false);
        std::printf("lighting in step is off (the devices keep the lighting they have)\n");
        return 0;
    }
    if (!sync.captureAndApply(current))
        return ctlFail("lighting sync: device " + deviceArg + "'s effect has no common effect to keep in step");
    int failed = 0;
    for (auto& ad : adapters) {
        // Devices whose transport is not open are neither listed nor counted as failures.
        if (!ad->transportOpen()) continue;
        std::printf("device kind %d: mode %d%s\n", ad->deviceKind(), int(ad->lightingRecord().mode),
                    ad->lastWrite() == LINK_OK ? "" : " (not written)");
        // Each open device whose last write did not end in LINK_OK adds one. With three open
        // devices and one failed write the count is 1, and the verb returns 1 although the other
        // two were written.
        failed += ad->lastWrite() == LINK_OK ? 0 : 1;
    }
    return failed ? 1 : 0;
}

}  // namespace

KESTRUNECTL_VERB("lighting",
                 "lighting [--device N] show | set mode=N speed=0-3 brightness=0-4 colour=RRGGBB multicolour=0|1\n"
                 "                        direction=0|1 group=N scheme=N | keys LED=RRGGBB... | sync on|off\n"
                 "                        show or change a device's lighting, per-key colours, lighting in step",
                 verbLighting);

KESTRUNECTL_VERB("light",
                 "light EFFECT [--seconds S] [--speed 0-3] [--brightness 0-4] [--single-colour] [--device N]\n"
                 "                        stream a lighting effect (29, 30) to a keyboard",
                 verbLight);
