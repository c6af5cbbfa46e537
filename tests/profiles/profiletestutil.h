/*
 * Fixture base that gives a test its own folder under the system temp path, empty at the start and
 * deleted at the end, with helpers to place files in it and parse JSON text.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small JSON helpers.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number keeps two runs of the same test at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("kestrune_" + std::string(info->test_suite_name()) + "_" +
                                                        info->name() + "_" + std::to_string(::getpid()));
        // A run that died before TearDown can leave files behind under a reused process number.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path file(const std::string& name) const { return dir / name; }
    std::filesystem::path writeText(const std::string& name, const std::string& text) const
    {
        writeFileAtomic(dir / name, text);
        return dir / name;
    }
    static Json::Value parse(const std::string& text)
    {
        Json::Value v;
        EXPECT_TRUE(parseJsonText(text, v)) << text;
        return v;
    }

    std::filesystem::path dir;
};
