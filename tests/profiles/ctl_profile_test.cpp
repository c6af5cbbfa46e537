// kestrunectl profile, run as the user runs it, against a private data folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "profiles/jsonfile.h"
#include "profiletestutil.h"

namespace fs = std::filesystem;

// Runs the built kestrunectl through a shell with XDG_DATA_HOME set to the test's own folder, so
// profiles land under dir/Kestrune/<device name> and the user's real data stays out of it. State
// passes from one run to the next only through those files.
class CtlProfileTest : public TempFolderTest {
protected:
    struct Run {
        // The wait status from pclose, not the exit code: use WIFEXITED and WEXITSTATUS to get the
        // code. It is -1 when the pipe could not be opened.
        int status;
        std::string out;
    };
    void SetUp() override
    {
        // The base class goes first, because the command line built in run needs its folder.
        TempFolderTest::SetUp();
        ctl = fs::path(KESTRUNE_BINARY_DIR) / "kestrunectl";
        if (!fs::exists(ctl)) GTEST_SKIP() << "kestrunectl is not built";
    }
    Run run(const std::string& args, const std::string& verb = "profile")
    {
        // The arguments reach the shell as they are, so a caller must quote blanks and paths
        // itself. Standard error is joined to the output, so message checks and line counts cover
        // both streams.
        const std::string command =
            "XDG_DATA_HOME='" + dir.string() + "' '" + ctl.string() + "' " + verb + " " + args + " 2>&1";
        Run r{-1, {}};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 512> buffer;
        while (std::fgets(buffer.data(), int(buffer.size()), pipe)) r.out += buffer.data();
        // pclose waits for the command to end, so the files it wrote can be read as soon as run
        // returns.
        r.status = ::pclose(pipe);
        return r;
    }
    fs::path ctl;
};

TEST_F(CtlProfileTest, ListOnAnEmptyFolderCreatesThreeProfiles)
{
    const Run r = run("--device-name Corin list");
    ASSERT_EQ(r.status, 0) << r.out;
    // The asterisk marks the selected profile; the others have a blank in its place.
    EXPECT_NE(r.out.find("* 0  profile1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  2  profile3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("selected: 0"), std::string::npos) << r.out;
    const Json::Value list = readJsonFile(dir / "Kestrune" / "Corin" / "ProfileList.ini");
    ASSERT_EQ(list["profilelist"].size(), 3u);
    // The shipped template gave the profiles their settings.
    const std::string id = list["profilelist"][0]["profileUUID"].asString();
    EXPECT_EQ(readJsonFile(dir / "Kestrune" / "Corin" / (id + ".Json"))["Device"][0]["KeyList"].size(), 126u);
}

TEST_F(CtlProfileTest, ImportThreeTimesThenSurviveADamagedList)
{
    // The imported profile must take its name from the file, Game, and not from the profilename
    // "x" inside it.
    const fs::path game = writeText("Game.json", R"({"profilename":"x","profileUUID":"y","Device":[{}]})");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run("--device-name Corin import '" + game.string() + "'").status, 0);
    Run r = run("--device-name Corin list");
    // A taken name gets a suffix added to the name just tried: Game, then Game(1), then
    // Game(1)(2). The imports follow the three profiles made at first use, so they start at
    // position 3.
    for (const char* name : {"3  Game  ", "4  Game(1)  ", "5  Game(1)(2)  "})
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;

    // This is no JSON, so the names expected below cannot come from the list and must be recovered
    // from the rest of the folder.
    writeFileAtomic(dir / "Kestrune" / "Corin" / "ProfileList.ini", "\x01garbage");
    r = run("--device-name Corin list");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"profile1", "profile2", "profile3", "Game(1)(2)"})
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rebuilt"), std::string::npos) << r.out;
}

TEST_F(CtlProfileTest, SelectionCarriesOverAndErrorsAreOneLine)
{
    // The selection is made in one process and used by the next, so it has to be read back from
    // disk. The rename names no position and must act on the selected profile, 2.
    ASSERT_EQ(run("--device-name Corin select 2").status, 0);
    Run r = run("--device-name Corin rename Main");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("* 2  Main"), std::string::npos) << r.out;

    struct Case {
        const char* args;
        const char* message;
    };
    // PROFILE1 clashes with profile1 because names are compared without regard to case. The last
    // row leaves out the device name altogether.
    const Case cases[] = {
        {"--device-name Corin rename '  '", "blank"},
        {"--device-name Corin rename PROFILE1", "already named"},
        {"--device-name Corin select 9", "no profile at position 9"},
        {"--device-name Corin select x", "no profile at position x"},
        {"--device-name Corin frobnicate", "unknown operation"},
        {"--device-name Corin import /nonexistent.json", "cannot read"},
        {"--device-name ../x list", "not a usable device name"},
        {"list", "--device-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Exactly one line break means that no usage text or second message follows the error.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}

TEST_F(CtlProfileTest, UnknownDeviceNameIsRefusedWithoutMakingAFolder)
{
    const Run r = run("--device-name Keyboard99 list");
    // The exit code has a meaning only if the process ended normally, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 2) << r.out;
    EXPECT_NE(r.out.find("is no device's name"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_FALSE(fs::exists(dir / "Kestrune" / "Keyboard99"));
}

// `kestrunectl keys` works in the keyboard's own profile folder, as the window does: the macros
// there are the ones a key can be given.
TEST_F(CtlProfileTest, KeysFindTheMacrosOfTheKeyboardsOwnFolder)
{
    // The simulated keyboard uses the folder Ardent. Only the macro files are put there
    // beforehand; the run itself creates the profile list read below.
    const fs::path folder = dir / "Kestrune" / "Ardent";
    fs::create_directories(folder);
    writeText("Kestrune/Ardent/macro.config", R"({"MacroInfo":[{"MacroName":"Jump","Guid":"m1"}]})");
    writeText("Kestrune/Ardent/m1.mac", R"({"MacroName":"Jump","Guid":"m1","Events":[
        {"Action":"down","Button":4,"Type":10,"Delay":0},{"Action":"up","Button":4,"Type":10,"Delay":120}]})");
    const Run r = run("keys set F1=macro:Jump", "--simulate keyboard");
    ASSERT_EQ(r.status, 0) << r.out;
    const Json::Value list = readJsonFile(folder / "ProfileList.ini");
    const std::string id = list["profilelist"][0]["profileUUID"].asString();
    // Position 1 in the key list is F1.
    const Json::Value f1 = readJsonFile(folder / (id + ".Json"))["Device"][0]["KeyList"][1];
    EXPECT_NE(f1["Assignment"], f1["DefaultAssignment"]) << "F1 carries the macro in the selected profile";
}
