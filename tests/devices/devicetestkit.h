#pragma once
// Shared pieces of the device object tests: a page view that records what the device shows, an
// emulator with one device plugged, and a temporary folder for profile and macro files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/devicefactory.h"
#include "devices/deviceview.h"
#include "profiles/jsonfile.h"
#include "sim/emulator.h"

class CRecordingView : public CDevicePageView {
public:
    std::map<std::string, std::vector<std::string>> panels;  // panel -> key button names
    std::map<std::string, bool> selected, enabled, visible;
    std::map<std::string, std::string> texts, thumbs;
    std::map<std::string, int> values, tabs;
    std::map<std::string, std::pair<int, int>> ranges;
    std::map<std::string, uint32_t> colours;
    std::vector<std::array<uint8_t, 6>> powerStatus;
    std::atomic<int> refreshes{0};

    std::optional<std::vector<std::string>> keyButtonsIn(const std::string& panel) override
    {
        auto it = panels.find(panel);
        if (it == panels.end()) return std::nullopt;
        return it->second;
    }
    void setColour(const std::string& c, uint32_t argb) override { colours[c] = argb; }
    void setText(const std::string& c, const std::string& t) override { texts[c] = t; }
    void setVisible(const std::string& c, bool v) override { visible[c] = v; }
    void setEnabled(const std::string& c, bool v) override { enabled[c] = v; }
    void setSelected(const std::string& c, bool v) override { selected[c] = v; }
    void selectTab(const std::string& t, int i) override { tabs[t] = i; }
    void setValue(const std::string& c, int v) override { values[c] = v; }
    void setRange(const std::string& c, int lo, int hi) override { ranges[c] = {lo, hi}; }
    void setThumbImage(const std::string& c, const std::string& image) override { thumbs[c] = image; }
    std::string translate(const std::string& key) override { return "<" + key + ">"; }
    void showPowerStatus(const uint8_t s[6]) override { powerStatus.push_back({s[0], s[1], s[2], s[3], s[4], s[5]}); }
    void refresh() override { ++refreshes; }

    // A key panel with "key_0".."key_<keys-1>" and "light_0".."light_<leds-1>".
    void addPanel(const std::string& name, int keys, int leds)
    {
        auto& names = panels[name];
        for (int i = 0; i < keys; ++i) names.push_back("key_" + std::to_string(i));
        for (int i = 0; i < leds; ++i) names.push_back("light_" + std::to_string(i));
    }
};

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               ("kestrune_devices_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// An emulator with the devices of a --simulate list; device(0) is the first device object.
struct EmulatedBench {
    std::shared_ptr<sim::CEmulator> emulator;
    std::shared_ptr<HidBackend> backend;
    explicit EmulatedBench(const std::string& list)
    {
        std::string error;
        emulator = sim::createEmulatorFromList(list, &error);
        EXPECT_TRUE(emulator) << error;
        backend = sim::asBackend(emulator);
    }
    std::shared_ptr<sim::CEmulatedDevice> sim(int id = 1) const { return emulator->device(id); }
    FoundDevice found(int n = 0) const
    {
        auto all = findDevices(*backend);
        EXPECT_GT(all.size(), size_t(n));
        return all.size() > size_t(n) ? all[size_t(n)] : FoundDevice{};
    }
    template <class T>
    std::unique_ptr<T> open(int n = 0) const
    {
        auto device = createDeviceObject(found(n), backend);
        EXPECT_TRUE(device);
        auto* typed = dynamic_cast<T*>(device.get());
        EXPECT_TRUE(typed);
        if (!typed) return nullptr;
        device.release();
        return std::unique_ptr<T>(typed);
    }
};

// Command codes of the frames a device received, in order.
inline std::vector<uint8_t> commandSequence(const sim::CEmulatedDevice& d)
{
    std::vector<uint8_t> out;
    for (const auto& f : d.commandFrames()) out.push_back(f.command());
    return out;
}

// A profile file built from the shipped template of a device name, adjusted by the caller.
inline Json::Value templateProfile(const std::string& deviceName)
{
    return readJsonFile(std::filesystem::path(KESTRUNE_BINARY_DIR) / "data" / "DefaultData" / (deviceName + ".Json"));
}
