// kestrunectl light EFFECT: hands a keyboard's lighting to the host and streams the effect's
// frames to it for a while, as the keyboard page does for the host-driven effects (29, 30).
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "devicelink/commands.h"
#include "devicelink/devicelink.h"
#include "devices/catalogue.h"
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

// The keyboard as the lighting thread sees it. Frames carry the LEDs in page-position order.
class CtlKeyboardHost : public ILightingHost {
public:
    CtlKeyboardHost(DeviceLink& link, const LightSetting& setting, int slots)
        : m_link(link), m_setting(setting), m_frameLength(std::min(3 * slots, 512))
    {
    }
    LightingForm lightingForm() const override { return LightingForm::Keyboard; }
    std::string modelName() const override { return {}; }
    bool modelHasLed(int led) const override { return led >= 0 && led < kMaxLeds; }
    int ledCount() const override { return kMaxLeds; }
    LedRecord* ledRecords() override { return m_records.data(); }
    IntensityBuffer& intensityBuffer() override { return m_buffer; }
    std::mutex& ledLock() override { return m_lock; }
    bool commandLinkOpen() const override { return m_link.isOpen(); }
    bool previewPaused() const override { return false; }
    LightSetting lightSetting() const override { return m_setting; }
    AudioLightSetting audioLightSetting() const override { return {}; }
    uint32_t lightingRevision() const override { return 1; }
    std::vector<CustomColour> customColours() const override { return {}; }
    std::vector<LightSetting> lightList() const override { return {}; }
    std::vector<LedEffectStep> effectSteps() const override { return {}; }
    void previewFrameReady() override {}
    int sendLightFrame() override
    {
        std::array<uint8_t, 512> frame{};
        {
            std::lock_guard l(m_lock);
            for (int i = 0; i < kMaxLeds && 3 * i + 2 < m_frameLength; ++i) {
                putScaledLed(m_records[size_t(i)], &frame[size_t(3 * i)]);
            }
        }
        const int result = WriteLightFrame(m_link, frame.data(), uint16_t(m_frameLength));
        if (result != LINK_OK) ++failures;
        return result;
    }
    int lightFramePeriodMs() const override { return m_link.receiverMode() ? 500 : 5; }

    int failures = 0;

private:
    DeviceLink& m_link;
    LightSetting m_setting;
    int m_frameLength;
    std::array<LedRecord, kMaxLeds> m_records{};
    IntensityBuffer m_buffer;
    std::mutex m_lock;
};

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

    const bool receiver = target->kind == KIND_KEYBOARD_RECEIVER;
    DeviceLink link(backend);
    {
        std::lock_guard io(link.ioLock());
        HidInterface& itf = receiver ? link.receiverInterface() : link.wiredInterface();
        if (!itf.open(target->record.path, true, true, true, false))
            return ctlFail("cannot open " + target->record.path + " (permissions? see the udev rule in data/udev)");
        link.setConnectionMode(receiver ? 2 : 1);
        link.setOpen(true);
    }

    // The keyboard's current settings block; its effect byte 0xFE hands the lighting to the host.
    uint8_t info[kDeviceInfoSize] = {};
    uint8_t active = 0;
    std::array<uint8_t, 44> block{};
    if (BeginTransfer(link) != LINK_OK || ReadDeviceInfo(link, info) != LINK_OK ||
        ReadSettings(link, 0, &active, 1) != LINK_OK ||
        ReadSettings(link, uint16_t(active * 64), block.data(), 44) != LINK_OK) {
        EndTransfer(link);
        return ctlFail("the keyboard did not answer");
    }
    link.setKeyMapLength(uint16_t(std::min(3 * info[5], 512)));
    const bool hostDriven = effect == 29 || effect == 30;
    if (hostDriven) {
        block[0] = active;
        block[1] = 0xFE;
        block[2] = uint8_t(brightness);
        block[3] = uint8_t(3 - speed);
        WriteSettings(link, uint16_t(active * 64), block.data(), 44);
    }
    EndTransfer(link);
    if (hostDriven && EnableSoftwareLighting(link) != LINK_OK) return ctlFail("the keyboard refused host lighting");

    LightSetting setting;
    setting.mode = uint8_t(effect);
    setting.brightness = uint8_t(brightness);
    setting.speed = uint8_t(speed);
    setting.direction = 1;
    setting.multiColor = single ? 0 : 1;
    setting.red = 255;
    CtlKeyboardHost host(link, setting, info[5]);
    LightingThread thread(host);
    std::printf("effect %d on device %d (%s), %d s%s\n", effect, target->device, deviceKindName(target->kind), seconds,
                hostDriven ? "" : " (preview only: the host drives effects 29 and 30)");
    const auto start = std::chrono::steady_clock::now();
    thread.start();
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s));
        std::printf("%3d s: %llu frames rendered, %llu sent\n", s, (unsigned long long)thread.framesRendered(),
                    (unsigned long long)thread.framesSent());
        std::fflush(stdout);
    }
    thread.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int period = host.lightFramePeriodMs();
    std::printf("frames sent %llu of %.0f due, %d failed\n", (unsigned long long)thread.framesSent(),
                hostDriven ? wall * 1000.0 / period : 0.0, host.failures);
    if (auto emulator = ctx.emulator()) {
        for (const auto& d : emulator->devices())
            if (d->plugged() &&
                (d->spec().product == sim::SimProduct::Keyboard || d->spec().product == sim::SimProduct::Keyboard5112 ||
                 d->spec().product == sim::SimProduct::KeyboardReceiver))
                std::printf("emulated %s received %llu light frames\n", d->name().c_str(),
                            (unsigned long long)d->lightFrameCount());
    }
    {
        std::lock_guard io(link.ioLock());
        link.setOpen(false);
        link.wiredInterface().close();
        link.receiverInterface().close();
    }
    return host.failures > 0 && thread.framesSent() == 0 ? 1 : 0;
}

}  // namespace

KESTRUNECTL_VERB("light",
                 "light EFFECT [--seconds S] [--speed 0-3] [--brightness 0-4] [--single-colour] [--device N]\n"
                 "                        stream a lighting effect (29, 30) to a keyboard",
                 verbLight);
