#pragma once
// Readable names for the cases of a parameterised test (ctest shows them instead of a dump of the
// parameter's bytes): every character other than a letter or a digit becomes '_'.
//     INSTANTIATE_TEST_SUITE_P(Cases, Fixture, ::testing::Values(...),
//                              [](const auto& info) { return testCaseName(info.param.name); });
#include <cctype>
#include <string>
#include <string_view>

inline std::string testCaseName(std::string_view text)
{
    std::string name;
    for (char c : text) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (keep)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? std::string("empty") : name;
}
