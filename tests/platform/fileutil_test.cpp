/*
 * Exercises atomic file writing, whole-file reading and the plain-name check against a real folder
 * on disk. The fixture makes a folder named after the process id and removes it with its contents
 * after the test, so a test can count directory entries and compare inodes without other files in
 * the way. Most write checks read the file back as well, so a write that returns true but stores
 * the wrong bytes still fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fileutil.h"

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kestrune_fileutil_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FileUtilTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    fs::path f = dir / "a.json";
    ASSERT_TRUE(writeFileAtomic(f, "first contents that are long"));
    ASSERT_TRUE(writeFileAtomic(f, "short"));
    EXPECT_EQ(readWholeFile(f).value_or("?"), "short");
    int entries = 0;
    // The iterator lists whatever the folder holds, so a temporary left behind by either write
    // would raise the count to 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(FileUtilTest, WriteOfWhatTheFileHoldsLeavesItAloneAndAnyChangeIsWritten)
{
    // The file is replaced (a new inode) exactly when its bytes differ; a long file is compared
    // past the reader's buffer.
    const std::string big(200000, 'x');
    struct Case {
        const char* what;
        std::string before, after;
        bool replaced;
    } cases[] = {
        {"same bytes", "{\"a\":1}", "{\"a\":1}", false},
        {"same length, one byte differs", "{\"a\":1}", "{\"a\":2}", true},
        {"longer", "abc", "abcd", true},
        {"shorter", "abcd", "abc", true},
        {"emptied", "abc", "", true},
        {"empty stays empty", "", "", false},
        {"long, same", big, big, false},
        {"long, last byte differs", big, big.substr(0, big.size() - 1) + "y", true},
    };
    const fs::path f = dir / "profile.json";
    // Gives 0 when stat fails, so a file that vanished shows up as a changed inode.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    for (const Case& c : cases) {
        // Removing the file first makes the next write create it, so the contents of the previous
        // case cannot affect this one.
        fs::remove(f);
        ASSERT_TRUE(writeFileAtomic(f, c.before)) << c.what;
        const ino_t before = inode();
        ASSERT_TRUE(writeFileAtomic(f, c.after)) << c.what;
        EXPECT_EQ(readWholeFile(f).value_or("?"), c.after) << c.what;
        EXPECT_EQ(inode() != before, c.replaced) << c.what;
    }
    // A folder where the file should be is never taken for the file, even an empty one.
    fs::create_directory(dir / "folder");
    // Empty contents are the hard case: a comparison that took the folder for an empty file would
    // find equal bytes and report success.
    EXPECT_FALSE(writeFileAtomic(dir / "folder", ""));
}

TEST_F(FileUtilTest, WriteIntoMissingFolderFailsAndReadOfMissingFileIsEmpty)
{
    EXPECT_FALSE(writeFileAtomic(dir / "no" / "such" / "file", "x"));
    EXPECT_FALSE(readWholeFile(dir / "missing").has_value());
    EXPECT_FALSE(readWholeFile(dir).has_value());  // a folder is not a file
}

TEST(PlainFileName, AcceptsOnlySingleComponents)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"2024_01_02_03_04_05_006", true}, {"Game(1)", true}, {"", false}, {".", false},
                 {"..", false}, {"../x", false}, {"a/b", false}, {"a\\b", false}, {"a\nb", false}};
    for (const auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}
