// The profile store under killed and concurrent processes: every list entry keeps its file, no
// temporary file stays behind, no entry is lost, and a failed write is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "platform/filelock.h"
#include "profiles/jsonfile.h"
#include "profiles/profilestore.h"
#include "reliabilitytest.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {
struct StoreCheck {
    size_t entries = 0;
    std::vector<std::string> withoutFile;
    std::vector<std::string> temporaryFiles;
    std::vector<std::string> unlisted;  // profile files that no entry names
    std::set<std::string> ids;
};

StoreCheck checkStore(const fs::path& folder)
{
    StoreCheck c;
    const Json::Value list = readJsonFile(folder / "ProfileList.ini");
    for (const Json::Value& e : list["profilelist"]) {
        ++c.entries;
        const std::string id = e["profileUUID"].asString();
        c.ids.insert(id);
        if (!fs::is_regular_file(folder / (id + ".Json"))) c.withoutFile.push_back(id);
    }
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string name = f.path().filename().string();
        if (name.find(".tmp") != std::string::npos) c.temporaryFiles.push_back(name);
        if (f.path().extension() == ".Json" && !c.ids.count(f.path().stem().string())) c.unlisted.push_back(name);
    }
    return c;
}

pid_t spawnCtl(const fs::path& home, const std::vector<std::string>& args)
{
    std::vector<std::string> env = {"XDG_DATA_HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string() + "/config",
                                    "PATH=/usr/bin:/bin"};
    if (const char* data = std::getenv("KESTRUNE_DATA_DIR")) env.push_back(std::string("KESTRUNE_DATA_DIR=") + data);
    std::vector<std::string> argv = {reliability::kestrunectlPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process was killed.
int waitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

class StoreReliability : public reliability::FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        if (!fs::exists(reliability::kestrunectlPath())) GTEST_SKIP() << "kestrunectl is not built";
        folder = dir / "Kestrune" / "Corin";
    }
    fs::path folder;
};

TEST_F(StoreReliability, KilledStoreOperationsLeaveNoEntryWithoutFileAndNoTemporaryFile)
{
    ASSERT_EQ(reliability::runCtl(dir, "profile --device-name Corin list").status, 0);
    const char* const operations[] = {"new", "copy", "delete"};
    std::mt19937 random(12345);
    int killed = 0;
    // KESTRUNE_KILL_LOOPS=1000 for the long measurement; the test suite runs a short loop.
    const char* loopsText = std::getenv("KESTRUNE_KILL_LOOPS");
    const int loops = loopsText ? std::max(1, std::atoi(loopsText)) : 30;
    for (int i = 0; i < loops; ++i) {
        const char* op = operations[i % 3];
        const pid_t pid = spawnCtl(dir, {"profile", "--device-name", "Corin", op});
        ASSERT_GT(pid, 0);
        // A store operation takes a few hundred milliseconds (start, template, flushes): the
        // kill lands anywhere in it, or after it.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 700000));
        ::kill(pid, SIGKILL);
        if (waitExit(pid) < 0) ++killed;
    }
    // The next process to open the store repairs what the killed ones left.
    const reliability::CtlRun r = reliability::runCtl(dir, "profile --device-name Corin list");
    ASSERT_EQ(r.status, 0) << r.out;
    const StoreCheck c = checkStore(folder);
    EXPECT_GE(c.entries, 1u);
    EXPECT_TRUE(c.withoutFile.empty()) << c.withoutFile.size() << " entries without a file";
    EXPECT_TRUE(c.temporaryFiles.empty()) << c.temporaryFiles.front();
    EXPECT_TRUE(c.unlisted.empty()) << c.unlisted.front();
    RecordProperty("killed", killed);
    std::printf(
        "%d store operations, %d killed: %zu entries, %zu without a file, %zu temporary files left, %zu unlisted "
        "profile files\n",
        loops, killed, c.entries, c.withoutFile.size(), c.temporaryFiles.size(), c.unlisted.size());
}

TEST_F(StoreReliability, ConcurrentNewKeepsEveryEntryWithDistinctIdentifiers)
{
    ASSERT_EQ(reliability::runCtl(dir, "profile --device-name Corin list").status, 0);
    constexpr int kProcesses = 16;
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcesses; ++i) pids.push_back(spawnCtl(dir, {"profile", "--device-name", "Corin", "new"}));
    int succeeded = 0;
    for (pid_t pid : pids) succeeded += pid > 0 && waitExit(pid) == 0;
    EXPECT_EQ(succeeded, kProcesses);
    const StoreCheck c = checkStore(folder);
    EXPECT_EQ(c.entries, size_t(3 + succeeded));
    EXPECT_EQ(c.ids.size(), c.entries);
    EXPECT_TRUE(c.withoutFile.empty());
}

TEST_F(StoreReliability, OpeningDropsEntriesWithoutFileAndRemovesStaleTemporaryFiles)
{
    CProfileStore store(folder, dir / "absent.Json", 1);
    ASSERT_TRUE(store.initialiseStore());
    const std::string gone = store.identifierAt(1);
    fs::remove(folder / (gone + ".Json"));
    // A writer that was killed (no such process) and one that still runs (this one).
    const fs::path stale = folder / "ProfileList.ini.tmp999999999_3";
    const fs::path live = folder / ("ProfileList.ini.tmp" + std::to_string(::getppid()) + "_0");
    write(stale.lexically_relative(dir), "x");
    write(live.lexically_relative(dir), "x");

    CProfileStore again(folder, dir / "absent.Json", 1);
    ASSERT_TRUE(again.initialiseStore(true));
    EXPECT_EQ(again.names(), (std::vector<std::string>{"profile1", "profile3"}));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    fs::remove(live);
    EXPECT_TRUE(checkStore(folder).withoutFile.empty());
}

TEST_F(StoreReliability, FailedListWriteIsReportedAndLeavesNoOrphanFile)
{
    CProfileStore store(folder, dir / "absent.Json", 1);
    ASSERT_TRUE(store.initialiseStore());
    const auto filesBefore = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    const std::string listBefore = *readWholeFile(folder / "ProfileList.ini");
    // Files above 200 bytes cannot be written (even by root): the list can no longer be
    // replaced, a new profile file (without a template, a few dozen bytes) still can.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"new", [&] { return store.createProfile(); }},
        {"copy", [&] { return store.copyProfile(); }},
        {"rename", [&] { return store.renameProfile("x") == CProfileStore::RENAME_DONE; }},
        {"select", [&] { return store.selectProfile(1); }},
        {"delete", [&] { return store.deleteProfile(); }},
    };
    std::vector<std::string> errors;
    for (const Case& c : cases) errors.push_back(c.run() ? std::string("reported success") : store.lastError());
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);

    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_NE(errors[i].find("cannot write"), std::string::npos) << cases[i].what << ": " << errors[i];
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), filesBefore);
    EXPECT_EQ(*readWholeFile(folder / "ProfileList.ini"), listBefore);
    EXPECT_EQ(store.names().size(), 3u);
}

TEST_F(StoreReliability, CommandLineReportsAFailedWrite)
{
    ASSERT_EQ(reliability::runCtl(dir, "profile --device-name Corin list").status, 0);
    // Profiles that differ from the defaults, so that the reset has something to write (a save of
    // what a file already holds writes nothing, and so cannot fail).
    for (const auto& f : fs::directory_iterator(folder)) {
        if (f.path().extension() != ".Json") continue;
        ASSERT_TRUE(writeFileAtomic(f.path(), *readWholeFile(f.path()) + "\n"));
    }
    const std::string listBefore = *readWholeFile(folder / "ProfileList.ini");
    for (const char* op : {"new", "copy", "delete", "rename other", "select 1", "reset"}) {
        // One block of file size: no profile file and no list can be written.
        const reliability::CtlRun r = reliability::runCtl(dir, std::string("profile --device-name Corin ") + op, "",
                                                          "trap '' XFSZ; ulimit -f 0;");
        EXPECT_EQ(r.status, 1) << op << ": " << r.out;
        EXPECT_NE(r.out.find("cannot write"), std::string::npos) << op << ": " << r.out;
    }
    EXPECT_EQ(*readWholeFile(folder / "ProfileList.ini"), listBefore);
    EXPECT_TRUE(checkStore(folder).temporaryFiles.empty());
}

TEST_F(StoreReliability, AnotherHolderOfTheFolderLockMakesOperationsWaitNotInterleave)
{
    CProfileStore store(folder, dir / "absent.Json", 1);
    ASSERT_TRUE(store.initialiseStore());
    auto holder = std::make_unique<CFileLock>(folder / CProfileStore::kLockFileName);
    ASSERT_TRUE(holder->locked());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    // Blocks until the other holder lets go, then works on the list as it is then.
    EXPECT_TRUE(store.createProfile());
    release.join();
    EXPECT_EQ(store.names().size(), 4u);
}
