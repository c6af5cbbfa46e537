// kestrunectl macro works on the folder the window uses for a device: the profile folder of the
// device it is given (device 0 unless --device N says otherwise), or the folder --device-name names.
#include <gtest/gtest.h>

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
