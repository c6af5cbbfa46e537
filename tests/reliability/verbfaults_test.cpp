// Every device verb of kestrunectl under each injected device fault: whenever the device did not
// do what was asked the exit status is not 0 and standard error says what failed.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "reliabilitytest.h"

namespace fs = std::filesystem;

namespace {
struct VerbFault {
    const char* devices;  // the --simulate list, faults included
    const char* verb;     // "apply" gets the keyboard template and --slot 1
    bool fails;
    const char* mentions;  // a piece of the output that names the failure ("" for none)
};

const VerbFault kCases[] = {
    // Control: no fault, every verb works.
    {"keyboard", "info", false, ""},
    {"keyboard", "dump", false, ""},
    {"keyboard", "apply", false, "applied"},
    {"keyboard", "light 30 --seconds 1", false, ""},
    // The device information (0x03) is what every verb reads first.
    {"keyboard:fault=silent@0x03", "info", true, "ReadDeviceInfo"},
    {"keyboard:fault=silent@0x03", "dump", true, "device information"},
    {"keyboard:fault=silent@0x03", "apply", true, "command 0x03"},
    {"keyboard:fault=ff@0x03", "info", true, "0xFF"},
    {"keyboard:fault=ff@0x03", "dump", true, "device information"},
    {"keyboard:fault=ff@0x03", "apply", true, "command 0x03"},
    {"keyboard:fault=stray@0x03", "info", true, "ReadDeviceInfo"},
    {"keyboard:fault=stray@0x03", "dump", true, "other commands"},
    {"keyboard:fault=stray@0x03", "apply", true, "command 0x03"},
    // The default maps decide which key slot is which: apply must not write from a guess.
    {"keyboard:fault=silent@0x07", "dump", true, "default key map"},
    {"keyboard:fault=silent@0x07", "apply", true, "command 0x07"},
    {"keyboard:fault=fe@0x25", "dump", true, "default Fn map"},
    {"keyboard:fault=fe@0x25", "apply", true, "command 0x25"},
    {"keyboard:fault=silent@0x25", "apply", true, "command 0x25"},
    // Writes refused, and the device pulled out during the first transfer.
    {"keyboard:fault=ff@0x09", "apply", true, "refused"},
    {"keyboard:fault=ff@0x06", "light 30 --seconds 1", true, "refused"},
    {"keyboard:fault=unplug@2", "info", true, ""},
    {"keyboard:fault=unplug@2", "dump", true, ""},
    {"keyboard:fault=unplug@2", "apply", true, ""},
    {"keyboard:fault=unplug@2", "light 30 --seconds 1", true, ""},
    // A receiver whose device sleeps.
    {"keyboard-receiver:asleep", "info", true, "asleep"},
    {"keyboard-receiver:asleep", "dump", true, "asleep"},
    {"keyboard-receiver:asleep", "apply", true, "does not answer"},
    {"mouse-receiver:asleep", "dump", true, "asleep"},
    // Other devices.
    {"mouse:fault=silent@0x07", "dump", true, "default button map"},
    {"mouse:fault=silent@0x07", "apply", true, "command 0x07"},
    {"mousepad:fault=ff@0x05", "dump", true, "settings"},
    {"mousepad:fault=ff@0x06", "apply", true, "refused"},
};
}  // namespace

class VerbFaults : public reliability::FolderTest, public ::testing::WithParamInterface<VerbFault> {};

TEST_P(VerbFaults, ExitStatusTellsWhetherTheDeviceDidWhatWasAsked)
{
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    const VerbFault& c = GetParam();
    std::string args = std::string("--simulate ") + c.devices + " " + c.verb;
    if (std::string(c.verb) == "apply") {
        const bool mouse =
            std::string(c.devices).rfind("mouse", 0) == 0 && std::string(c.devices).rfind("mousepad", 0) != 0;
        const bool pad = std::string(c.devices).rfind("mousepad", 0) == 0;
        const char* model = mouse ? "Mouse.Json" : pad ? "MousePad.Json" : "Ardent.Json";
        fs::copy_file(defaultDataFolder() / model, dir / "profile.Json");
        args += " '" + (dir / "profile.Json").string() + "' --slot 1";
    }
    const reliability::CtlRun r = reliability::runCtl(dir, args);
    if (c.fails)
        EXPECT_NE(r.status, 0) << args << "\n" << r.out;
    else
        EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.mentions), std::string::npos) << args << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Table, VerbFaults, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.verb + "_" + info.param.devices;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(FaultOption, BadFaultSettingsAreRefusedWithOneLine)
{
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    for (const char* devices : {"keyboard:fault=boom", "keyboard:fault=ff", "keyboard:fault=silent@0x1FF",
                                "keyboard:fault=ff@0x03:fault=fe@0x05", "keyboard:fault=unplug@x"}) {
        const reliability::CtlRun r =
            reliability::runCtl("/nonexistent", std::string("--simulate ") + devices + " list");
        EXPECT_NE(r.status, 0) << devices << "\n" << r.out;
        EXPECT_NE(r.out.find("fault"), std::string::npos) << devices << "\n" << r.out;
    }
}

TEST(ProfileKind, ApplyRefusesAProfileOfAnotherKindOfDevice)
{
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    struct Case {
        const char* devices;
        const char* profile;
    };
    for (const Case c :
         {Case{"keyboard", "Mouse.Json"}, Case{"keyboard", "MousePad.Json"}, Case{"mouse", "Ardent.Json"},
          Case{"mousepad", "Headset.Json"}, Case{"headset", "Mouse.Json"}}) {
        const reliability::CtlRun r =
            reliability::runCtl("/nonexistent", std::string("--simulate ") + c.devices + " --debug apply '" +
                                                    (defaultDataFolder() / c.profile).string() + "' --slot 0");
        EXPECT_EQ(r.status, 1) << c.devices << " " << c.profile << "\n" << r.out;
        EXPECT_NE(r.out.find("profile, the device is a"), std::string::npos) << r.out;
        // Nothing was sent: no transfer was begun.
        EXPECT_EQ(r.out.find("命令"), std::string::npos) << r.out;
    }
}
