// The list, info, light and dump verbs of kestrunectl, run on emulated devices.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

// The status stays -1 when the command could not be started or did not exit normally.
struct CtlRun {
    int status = -1;
    std::string out;
};

// Runs kestrunectl with the arguments (standard error folded into the output).
CtlRun ctl(const std::string& args)
{
    CtlRun r;
    // The shell splits this line at blanks, so an argument that contains one needs its own quotes.
    std::string cmd = std::string(KESTRUNE_BINARY_DIR) + "/kestrunectl " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output has been read to its end by now, so the child was never held up by a full pipe
    // while pclose() waits for it.
    int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

// Collects the number in the second column of each line after the first. Lines without one are
// skipped, and the set drops order and duplicates.
std::set<int> listedRows(const std::string& out)
{
    std::set<int> rows;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dev;
        int row = -1;
        if (fields >> dev >> row) rows.insert(row);
    }
    return rows;
}

class Kestrunectl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(KESTRUNE_BINARY_DIR) + "/kestrunectl"))
            GTEST_SKIP() << "kestrunectl not built";
        // The child inherits the environment, so values set in the calling shell could change
        // which devices it sees or what it prints.
        unsetenv("KESTRUNE_SIMULATE");
        unsetenv("KESTRUNE_DEBUG");
    }
};

}  // namespace

TEST_F(Kestrunectl, ListShowsTheTableRowsOfEachForm)
{
    struct Case {
        const char* devices;
        std::set<int> rows;
    };
    // Two equal keyboards must not share rows: the first has 0 and 1, the second 11 and 12.
    for (const Case& c :
         {Case{"keyboard,mouse,headset", {0, 1, 4, 5, 10}}, Case{"mousepad", {8, 9}}, Case{"mouse-receiver", {6, 7}},
          Case{"keyboard,keyboard", {0, 1, 11, 12}}, Case{"keyboard-5112,keyboard-receiver", {15, 16, 2, 3}}}) {
        CtlRun r = ctl(std::string("--simulate ") + c.devices + " list");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(listedRows(r.out), c.rows) << c.devices << "\n" << r.out;
    }
}

// The fifth byte of a frame is the length and the sixth the low address byte. By cable one frame
// asks for 0x22 bytes; through the receiver the same 34 bytes are split into 0x18 at address 0 and
// 0x0a at address 0x18.
TEST_F(Kestrunectl, InfoReadsTheBlockInOneOrTwoFrames)
{
    CtlRun wired = ctl("--simulate keyboard --debug info");
    ASSERT_EQ(wired.status, 0) << wired.out;
    EXPECT_NE(wired.out.find("key slots:          126"), std::string::npos) << wired.out;
    EXPECT_NE(wired.out.find("命令\n04 25 00 03   22 00 00 00"), std::string::npos) << wired.out;  // 34 bytes

    CtlRun receiver = ctl("--simulate keyboard-receiver --debug info");
    ASSERT_EQ(receiver.status, 0) << receiver.out;
    EXPECT_NE(receiver.out.find("命令\n04 1b 00 03   18 00 00 00"), std::string::npos) << receiver.out;  // 24 at 0
    EXPECT_NE(receiver.out.find("命令\n04 25 00 03   0a 18 00 00"), std::string::npos) << receiver.out;  // 10 at 24
}

// Covers an index out of range, one that is not a number, a sleeping device, a kind the verb
// refuses and a surplus argument. Standard error is part of the output, so the single newline
// counts for both streams.
TEST_F(Kestrunectl, InfoErrorsAreOneLineAndFail)
{
    for (const char* args :
         {"--simulate keyboard info --device 7", "--simulate keyboard info --device x",
          "--simulate mouse-receiver:asleep info", "--simulate headset info", "--simulate keyboard info extra"}) {
        CtlRun r = ctl(args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << "\n" << r.out;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(r.out.rfind("kestrunectl: ", 0), 0u) << r.out;
    }
}

TEST_F(Kestrunectl, LightStreamsFramesByCableOnly)
{
    CtlRun wired = ctl("--simulate keyboard light 30 --seconds 1");
    ASSERT_EQ(wired.status, 0) << wired.out;
    // This rules out a count of zero and the next check requires the count line to exist. Together
    // they prove that frames arrived without fixing a number that depends on timing.
    EXPECT_EQ(wired.out.find("emulated keyboard received 0 light frames"), std::string::npos) << wired.out;
    EXPECT_NE(wired.out.find("emulated keyboard received "), std::string::npos) << wired.out;

    CtlRun receiver = ctl("--simulate keyboard-receiver light 30 --seconds 1");
    ASSERT_EQ(receiver.status, 0) << receiver.out;
    EXPECT_NE(receiver.out.find("preview only"), std::string::npos) << receiver.out;

    CtlRun asleep = ctl("--simulate keyboard-receiver:asleep light 30 --seconds 1");
    EXPECT_NE(asleep.status, 0) << asleep.out;
    EXPECT_NE(asleep.out.find("did not answer"), std::string::npos) << asleep.out;
}

TEST_F(Kestrunectl, DumpReachesTheHeadset)
{
    // Device numbers start at 0, so 1 selects the headset, the second in the list.
    CtlRun r = ctl("--simulate keyboard,headset dump --device 1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"kind\" : \"headset\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"LightInfo\""), std::string::npos) << r.out;
}

TEST_F(Kestrunectl, HelpColumnsLineUpAndTheManualPageListsTheSameVerbs)
{
    CtlRun help = ctl("--help");
    ASSERT_EQ(help.status, 0) << help.out;
    std::istringstream in(help.out);
    std::string line;
    std::set<std::string> verbs;
    std::set<size_t> columns;
    bool inVerbs = false;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 100u) << line;
        if (line == "verbs:" || line == "options:") {
            inVerbs = line == "verbs:";
            continue;
        }
        if (line.size() < 3 || line[0] != ' ') continue;
        // A verb starts after exactly two blanks and runs to the next blank; deeper lines continue
        // a description.
        if (inVerbs && line[2] != ' ') verbs.insert(line.substr(2, line.find(' ', 2) - 2));
        // Where the description starts: after the synopsis and two spaces, or at the indent of a
        // line that holds only description.
        const size_t firstText = line.find_first_not_of(' ');
        // Two blanks in a row end the synopsis; single blanks may occur inside it. A line with no
        // such gap and a shallow indent adds no column.
        const size_t gap = line.find("  ", firstText);
        if (firstText > 4)
            columns.insert(firstText);
        else if (gap != std::string::npos)
            columns.insert(line.find_first_not_of(' ', gap));
    }
    EXPECT_EQ(columns.size(), 1u) << "descriptions start in different columns:\n" << help.out;
    for (const char* verb : {"list", "info", "dump", "version", "profile", "send"})
        EXPECT_TRUE(verbs.count(verb)) << verb;

    CtlRun man = ctl("--man");
    ASSERT_EQ(man.status, 0);
    EXPECT_EQ(man.out.rfind(".TH KESTRUNECTL 1", 0), 0u) << man.out.substr(0, 80);
    // Goes through the verbs found in the help text, so a new verb without a manual entry fails
    // here.
    for (std::string verb : verbs) {
        // The page writes a hyphen as a backslash and a hyphen. The insertion moves the hyphen one
        // place on, so the search resumes at at + 2; resuming any earlier would find the same
        // hyphen again.
        for (size_t at = verb.find('-'); at != std::string::npos; at = verb.find('-', at + 2)) verb.insert(at, "\\");
        EXPECT_NE(man.out.find("\\fB" + verb), std::string::npos) << verb;
    }
}
