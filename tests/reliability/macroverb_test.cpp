// kestrunectl macro works on the folder the window uses for a device: the profile folder of the
// device it is given (device 0 unless --device N says otherwise), or the folder --device-name names.
#include <gtest/gtest.h>

#include <regex>

#include "macro/macrofiles.h"
#include "profiles/jsonfile.h"
#include "reliabilitytest.h"

namespace fs = std::filesystem;

namespace {
struct FolderCase {
    const char* devices;  // the --simulate list
    const char* options;
    int status;
    const char* folder;  // the folder under the user data folder that gets the macro; none on failure
};

const FolderCase kFolderCases[] = {
    {"keyboard", "", 0, "Ardent"},  // the emulated keyboard's model
    {"keyboard,mouse", "--device 1", 0, "Mouse"},
    {"mouse-receiver", "", 0, "Mouse"},
    {"keyboard", "--device-name Corin", 0, "Corin"},
    {"mousepad", "", 2, nullptr},  // no macros on a mouse pad
    {"keyboard", "--device 3", 1, nullptr},
    {"keyboard", "--device x", 2, nullptr},
    {"keyboard", "--device 0 --device-name Ardent", 2, nullptr},
};
}  // namespace

class MacroVerb : public reliability::FolderTest {};

TEST_F(MacroVerb, ImportsIntoTheProfileFolderOfTheDevice)
{
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    const fs::path file = write("in/typed.mac", R"({"MacroName":"typed","Guid":"x","Version":64,"Events":[
        {"Action":"down","Button":4,"Type":10,"Delay":"50"},{"Action":"up","Button":4,"Type":10,"Delay":"0"}]})");
    int n = 0;
    for (const FolderCase& c : kFolderCases) {
        const fs::path home = dir / std::to_string(n++);
        fs::create_directories(home);
        const std::string args =
            std::string("--simulate ") + c.devices + " macro " + c.options + " import '" + file.string() + "'";
        const reliability::CtlRun r = reliability::runCtl(home, args);
        EXPECT_EQ(r.status, c.status) << args << "\n" << r.out;
        std::vector<std::string> folders;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home / "Kestrune", ec))
            if (fs::exists(e.path() / "macro.config")) folders.push_back(e.path().filename().string());
        if (c.folder) {
            EXPECT_EQ(folders, std::vector<std::string>{c.folder}) << args << "\n" << r.out;
            EXPECT_EQ(readMacroList(home / "Kestrune" / c.folder).size(), 1u) << args;
        } else {
            EXPECT_TRUE(folders.empty()) << args << "\n" << r.out;
            EXPECT_NE(r.out.find("macro"), std::string::npos) << args << "\n" << r.out;  // one line saying why
        }
    }
}

TEST_F(MacroVerb, KeysPlayTheMacrosOfTheDevicesFolder)
{
    // A macro imported for the keyboard is one "keys" can assign by name.
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    const fs::path file = write("in/typed.mac", R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"0"}]})");
    ASSERT_EQ(reliability::runCtl(dir, "--simulate keyboard macro import '" + file.string() + "'").status, 0);
    const reliability::CtlRun set = reliability::runCtl(dir, "--simulate keyboard keys set F4=macro:macro_1");
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_NE(set.out.find("macro:macro_1"), std::string::npos) << set.out;
    // Kept in the keyboard's selected profile (each run has an emulator of its own, so the
    // keyboard itself starts afresh every time).
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir / "Kestrune" / "Ardent"))
        if (e.path().extension() == ".Json") {
            const Json::Value profile = readJsonFile(e.path());
            for (const Json::Value& k : profile["Device"][0]["KeyList"])
                kept = kept || (k["Assignment"].asUInt() >> 16) == 0x70;
        }
    EXPECT_TRUE(kept);
}

TEST_F(MacroVerb, DeleteWritesTheDeviceAndSaysWhenItRefused)
{
    // F4 plays the second macro; deleting the first moves it to number 0 in the profile and sends
    // the keyboard its key map (0x09; each run's emulated keyboard starts afresh, so it plays no
    // macro and gets no macro block). A keyboard that refuses the write gives a failing status,
    // and the files keep the change all the same.
    if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
    const struct {
        const char* devices;
        int status;
        const char* mentions;
    } cases[] = {{"keyboard", 0, "macros and keys written to the device"},
                 {"keyboard:fault=ff@0x09", 1, "write of the macros and keys to the device failed"}};
    const fs::path file = write("in/typed.mac", R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"0"}]})");
    int n = 0;
    for (const auto& c : cases) {
        const fs::path home = dir / std::to_string(n++);
        fs::create_directories(home);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(reliability::runCtl(home, "--simulate keyboard macro import '" + file.string() + "'").status, 0);
        ASSERT_EQ(reliability::runCtl(home, "--simulate keyboard keys set F4=macro:macro_2").status, 0);
        const reliability::CtlRun r =
            reliability::runCtl(home, std::string("--simulate ") + c.devices + " --debug macro delete macro_1");
        EXPECT_EQ(r.status, c.status) << c.devices << "\n" << r.out;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.devices << "\n" << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)04 [0-9a-f]{2} [0-9a-f]{2} 09 ")))
            << c.devices << ": no key map was sent\n"
            << r.out;
        std::vector<uint32_t> macroKeys;
        for (const auto& e : fs::directory_iterator(home / "Kestrune" / "Ardent"))
            if (e.path().extension() == ".Json") {
                const Json::Value profile = readJsonFile(e.path());
                for (const Json::Value& k : profile["Device"][0]["KeyList"])
                    if ((k["Assignment"].asUInt() >> 16) == 0x70) macroKeys.push_back(k["Assignment"].asUInt());
            }
        EXPECT_EQ(macroKeys, std::vector<uint32_t>{0x700000u}) << c.devices;
    }
}
