/*
 * Checks the small text helpers and the timestamp identifiers, the latter against a fixed moment
 * in a fixed time zone.
 */
#include "profiles/profileutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/fileutil.h"

TEST(ProfileHelpers, TextRules)
{
    for (const char* blank : {"", " ", "\t \n"}) EXPECT_TRUE(isBlank(blank)) << blank;
    for (const char* text : {"a", " a "}) EXPECT_FALSE(isBlank(text)) << text;
    EXPECT_TRUE(equalsIgnoreCase("Profile2", "pROFILE2"));
    EXPECT_TRUE(equalsIgnoreCase("Ärger Профиль", "ärger профиль"));
    EXPECT_FALSE(equalsIgnoreCase("profile", "profile "));
    // Neither byte is valid UTF-8, so two different broken texts must not fold to the same thing.
    EXPECT_FALSE(equalsIgnoreCase("\xff", "\xfe"));
    EXPECT_EQ(splitIndexedName("light_modeSelect_12"),
              std::make_optional(std::make_pair(std::string("light_modeSelect_"), 12)));
    for (const char* bad : {"nounderscore", "trailing_", "x_1a"}) EXPECT_FALSE(splitIndexedName(bad)) << bad;
}

TEST(ProfileHelpers, TimestampIdentifierFormat)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 1706691907042 ms is 2024-01-31 09:05:07.042 in UTC, hence the zone set above.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1706691907042LL));
    EXPECT_EQ(makeTimestampId(when), "2024_01_31_09_05_07_042");
    const std::string now = makeTimestampId();
    // 17 digits and 6 underscores make 23.
    EXPECT_EQ(now.size(), 23u);
    EXPECT_TRUE(isPlainFileName(now));
}
