#pragma once
// Shared pieces of the reliability tests: a private folder per test, hostile JSON texts and a
// way to run kestrunectl as a user does.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fileutil.h"

namespace reliability {

// Text nested `depth` arrays deep, wrapped as the value of `key` in an object when key is given.
inline std::string deepJson(int depth, const char* key = nullptr)
{
    std::string text = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
    return key ? std::string("{\"") + key + "\":" + text + "}" : text;
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / ("kestrune_rel_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) const
    {
        std::filesystem::create_directories((dir / relative).parent_path());
        writeFileAtomic(dir / relative, text);
        return dir / relative;
    }

    std::filesystem::path dir;
};

struct CtlRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;  // standard output and error together
};

inline std::filesystem::path kestrunectlPath()
{
    return std::filesystem::path(KESTRUNE_BINARY_DIR) / "kestrunectl";
}

// Runs "kestrunectl ARGS" with XDG_DATA_HOME and XDG_CONFIG_HOME inside `home`, after the
// shell commands `prefix` (limits, traps), with the extra VAR=value settings of `env`.
inline CtlRun runCtl(const std::filesystem::path& home, const std::string& args, const std::string& env = {},
                     const std::string& prefix = {})
{
    const std::string command = prefix + " XDG_DATA_HOME='" + home.string() + "' XDG_CONFIG_HOME='" + home.string() +
                                "/config' KESTRUNE_SIMULATE= " + env + " '" + kestrunectlPath().string() + "' " + args +
                                " 2>&1";
    CtlRun r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), pipe)) r.out += buffer.data();
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace reliability
