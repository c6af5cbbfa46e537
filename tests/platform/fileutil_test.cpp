#include <gtest/gtest.h>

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
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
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
