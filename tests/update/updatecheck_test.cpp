// The update window's work below its controls: items, product keys, the check sequence, the
// check date file and the installer path.
#include <gtest/gtest.h>
#include <cctype>

#include <cstdlib>
#include <filesystem>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "update/updatecheck.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder and points TMPDIR at it, so that installer paths and
// the date file stay out of the real folders.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kestrune-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The data folder is not created here; writing the date file has to make it.
        m_dateFile = m_dir / "data" / "updatetime.config";
        const char* tmp = std::getenv("TMPDIR");
        // Copied at once, because setenv below may invalidate the pointer from getenv.
        m_oldTmp = tmp ? tmp : "";
        setenv("TMPDIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
    fs::path m_dateFile;
    std::string m_oldTmp;
};

// The list holds open products with a known index, in table order and once each, followed by the
// application.
TEST_F(UpdateCheck, ItemsComeFromConnectedProductsAndTheApplication)
{
    std::vector<UpdateItem> onlyApp = buildUpdateItems({}, 100);
    ASSERT_EQ(onlyApp.size(), 1u);
    EXPECT_STREQ(onlyApp[0].record.projectCode, "ALL");

    // Headset 3 is given before keyboard 1 but comes out after it. The second entry for 1 is
    // dropped, so 0x0201 stays and 0x0999 is ignored; indexes 9 and -1 match no product.
    std::vector<UpdateItem> items = buildUpdateItems(
        {{3, true, 0x0102}, {0, false, 0x0100}, {1, true, 0x0201}, {1, true, 0x0999}, {9, true, 5}, {-1, true, 5}},
        100);
    ASSERT_EQ(items.size(), 3u);  // keyboard, headset, application; the closed mouse is left out
    EXPECT_STREQ(items[0].record.model, "Keyboard");
    EXPECT_EQ(items[0].record.installedVersion, 0x0201);
    EXPECT_STREQ(items[1].record.model, "Headset");
    EXPECT_EQ(items[2].record.installedVersion, 100);
    // An application version of 0 yields no application row, so the list is empty.
    EXPECT_TRUE(buildUpdateItems({}, 0).empty());
}

// The key is built from the product's table record; an item that is not present gives the text
// NULL instead.
TEST_F(UpdateCheck, ProductKey)
{
    UpdateItem item;
    item.record = kUpdateProductTable[3];
    EXPECT_EQ(updateProductKey(item), "Kestrune_1_DE6533_KESTRUNE_4");
    item.present = false;
    EXPECT_EQ(updateProductKey(item), "NULL");
}

// Test names from the case descriptions ("not JSON" -> not_JSON).
std::string sequenceCaseName(const char* what)
{
    // gtest accepts only letters, digits and underscores in these names, and they must differ
    // within a suite, so descriptions need to stay distinct after the replacement.
    std::string name(what);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// One run of the check sequence: the scripted answers and the outcome expected from them. The last
// reply belongs to the application and those before it to products 0, 1 and so on; checked has one
// entry per reply.
struct SequenceCase {
    const char* what;
    std::vector<std::string> replies;  // per item: "new", "same", "down", "junk"
    int status;
    int unreachable;
    std::vector<bool> checked;
};

class UpdateSequence : public UpdateCheck, public ::testing::WithParamInterface<SequenceCase> {};

// Runs the whole sequence with a scripted query in place of the network, then compares the window
// status, the callbacks, the rows and the stored date.
TEST_P(UpdateSequence, RowsAndWindowStatus)
{
    const SequenceCase& c = GetParam();
    std::vector<ConnectedProduct> connected;
    // Stops one short, since buildUpdateItems adds the application itself. Three replies give
    // products 0 and 1 plus the application; a single reply gives the application alone.
    for (size_t i = 0; i + 1 < c.replies.size(); ++i) connected.push_back({static_cast<int>(i), true, 0x0100});
    std::vector<UpdateItem> items = buildUpdateItems(connected, 100);
    // The loops below index replies and checked by row, so a different size has to end the test
    // here.
    ASSERT_EQ(items.size(), c.replies.size());

    size_t call = 0;
    std::vector<std::string> keys;
    auto query = [&](const std::string& key, int version, bool hex) {
        keys.push_back(key);
        // Replies are handed out in call order, which ties reply i to row i only because items are
        // queried in list order.
        const std::string& kind = c.replies[call++];
        UpdateResult r;
        if (kind == "down") {
            // This name is how a result says that the server could not be reached.
            r.name = kNoLinkServer;
            return r;
        }
        if (kind == "junk") {
            r.error = "the update service's reply could not be read";
            return r;
        }
        // The counter has already moved on, so the first firmware reply is named FW1.
        r.name = hex ? "FW" + std::to_string(call) : "Kestrune";
        r.installedVersionText = hex ? "V0100" : "V100";
        r.displayVersion = "V0200";
        // Status 1 means a newer version is offered, 7 that there is none.
        r.status = kind == "new" ? 1 : 7;
        (void)version;
        return r;
    };
    std::vector<int> statuses;
    int rowEvents = 0;
    // The first callback receives window statuses, the second one call per row change.
    UpdateCheckObserver observer{[&](int s) { statuses.push_back(s); },
                                 [&](size_t, const UpdateItem&) { ++rowEvents; }};
    UpdateCheckOutcome out = runUpdateChecks(items, query, m_dateFile, observer);

    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.unreachable, c.unreachable) << c.what;
    // The window status changes exactly twice, to checking and then to the final one, with no step
    // in between for single rows.
    EXPECT_EQ(statuses, (std::vector<int>{UPDATE_CHECKING, c.status})) << c.what;
    // Each item reports three row changes, whatever its answer was.
    EXPECT_EQ(rowEvents, static_cast<int>(3 * items.size())) << c.what;
    // The application is asked last.
    EXPECT_EQ(keys.back(), "Kestrune_0_ALL_KESTRUNE_0");
    for (size_t i = 0; i < items.size(); ++i) {
        // Only rows with a newer version are ticked for installing.
        EXPECT_EQ(items[i].checked, c.checked[i]) << c.what << " row " << i;
        if (c.replies[i] == "down" || c.replies[i] == "junk") {
            // Unanswered rows keep the item's own texts.
            bool app = i + 1 == items.size();
            EXPECT_EQ(items[i].rowName, app ? "AP" : items[i].record.model);
            EXPECT_EQ(items[i].rowInstalledText, app ? items[i].record.versionText : "V0100");
            EXPECT_EQ(items[i].rowState, ROW_CURRENT);
        }
        // Each row says what its answer was.
        const int answer = c.replies[i] == "down"   ? ANSWER_UNREACHABLE
                           : c.replies[i] == "junk" ? ANSWER_UNREADABLE
                                                    : ANSWER_READ;
        EXPECT_EQ(items[i].answer, answer) << c.what << " row " << i;
        // The scripted reply carries V0200 even when nothing is newer, so a current row must drop
        // that text and not copy it.
        if (items[i].rowState == ROW_CURRENT) {
            EXPECT_EQ(items[i].rowNewVersionText, "");
        }
        EXPECT_EQ(fs::path(items[i].installerPath).parent_path(), m_dir / "UpdateData");
    }
    // The date is written in each of these cases, even when no server answered.
    EXPECT_EQ(readUpdateCheckDate(m_dateFile), todayUpdateDateText());
}

// One newer item decides the window status even beside failures. Otherwise a single current answer
// is enough for "all current", and "unreachable" remains when no row got a readable answer. The
// count covers unreachable rows only: the lone unreadable reply ends as UPDATE_UNREACHABLE with a
// count of 0.
INSTANTIATE_TEST_SUITE_P(
    Update, UpdateSequence,
    ::testing::Values(SequenceCase{"one newer", {"same", "new", "same"}, UPDATE_AVAILABLE, 0, {false, true, false}},
                      SequenceCase{"all unreachable", {"down", "down"}, UPDATE_UNREACHABLE, 2, {false, false}},
                      SequenceCase{"some unreachable", {"down", "same"}, UPDATE_ALL_CURRENT, 1, {false, false}},
                      SequenceCase{"app only, unreadable", {"junk"}, UPDATE_UNREACHABLE, 0, {false}},
                      SequenceCase{
                          "unreadable beside current", {"junk", "same"}, UPDATE_ALL_CURRENT, 0, {false, false}},
                      SequenceCase{"newer behind unreachable", {"down", "new"}, UPDATE_AVAILABLE, 1, {false, true}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return sequenceCaseName(info.param.what); });

// The flag is raised inside the first of three possible queries. That query finishes, no further
// one starts, and the outcome says it was stopped.
TEST_F(UpdateCheck, StopBetweenQueries)
{
    std::vector<UpdateItem> items = buildUpdateItems({{0, true, 1}, {1, true, 1}}, 100);
    std::atomic<bool> stop{false};
    int calls = 0;
    auto query = [&](const std::string&, int, bool) {
        ++calls;
        stop = true;
        return UpdateResult{};
    };
    // The empty braces pass an observer without callbacks, which the sequence has to accept.
    UpdateCheckOutcome out = runUpdateChecks(items, query, m_dateFile, {}, &stop);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(calls, 1);
}

// Covers the date's text form and the file through its states: missing, present, holding other
// members, and damaged.
TEST_F(UpdateCheck, DateFile)
{
    std::tm d{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 January 2026. Month and day are
    // written without leading zeros.
    d.tm_year = 2026 - 1900;
    d.tm_mon = 0;
    d.tm_mday = 5;
    EXPECT_EQ(updateDateText(d), "2026-1-5");

    EXPECT_EQ(readUpdateCheckDate(m_dateFile), "");
    EXPECT_EQ(ensureUpdateCheckDate(m_dateFile), todayUpdateDateText());  // first opening writes today
    ASSERT_TRUE(writeUpdateCheckDate(m_dateFile, "2020-2-3"));
    // A date already stored is kept and not replaced by today's.
    EXPECT_EQ(ensureUpdateCheckDate(m_dateFile), "2020-2-3");

    // Other members survive; a damaged file is replaced.
    Json::Value doc = readJsonFile(m_dateFile);
    doc["other"] = 7;
    writeJsonFile(m_dateFile, doc);
    writeUpdateCheckDate(m_dateFile, "2021-1-1");
    EXPECT_EQ(readJsonFile(m_dateFile)["other"].asInt(), 7);
    // Cut off in the middle of the object, this reads as no date, yet the next write succeeds.
    writeFileAtomic(m_dateFile, "{\"updatelasttime\": 5");
    EXPECT_EQ(readUpdateCheckDate(m_dateFile), "");
    EXPECT_TRUE(writeUpdateCheckDate(m_dateFile, "2022-2-2"));
    EXPECT_EQ(readUpdateCheckDate(m_dateFile), "2022-2-2");
}

// Slashes and backslashes become underscores, so the name stays a single path component even when
// its dots remain. An empty name or ".." cannot name a file and falls back to update.exe.
TEST_F(UpdateCheck, InstallerPathStaysInItsFolder)
{
    struct Case {
        const char* name;
        const char* file;
    };
    for (Case c : {Case{"Mouse", "Mouse.exe"}, Case{"../../etc/x", ".._.._etc_x.exe"}, Case{"a\\b", "a_b.exe"},
                   Case{"", "update.exe"}, Case{"..", "update.exe"}}) {
        fs::path p = updateInstallerPath(c.name);
        EXPECT_EQ(p, m_dir / "UpdateData" / c.file) << c.name;
    }
    // Asking for a path also creates the folder; nothing else in this test does.
    EXPECT_TRUE(fs::is_directory(m_dir / "UpdateData"));
}

}  // namespace
