/*
 * Pins down how a macro event moves between its JSON form, the MacroEvent struct and the four
 * bytes sent to the device. Packing works on the JSON directly and tolerates odd member types, so
 * much of the table is malformed input with an exact expected result. The last tests cover the
 * other sources of events: delay text, key table rows and mouse rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "keys/keycodes.h"
#include "macro/macroevent.h"
#include "profiles/jsonfile.h"

namespace {

// A parse failure is recorded but does not stop the caller, which then gets whatever value was
// left in v.
Json::Value json(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(parseJsonText(text, v)) << text;
    return v;
}

std::string hex(const PackedMacroEvent& p)
{
    // Four hex pairs and three spaces take 11 characters plus the terminator, so 16 bytes are
    // enough.
    char s[16];
    std::snprintf(s, sizeof s, "%02X %02X %02X %02X", p[0], p[1], p[2], p[3]);
    return s;
}

}  // namespace

// The bytes are delay low, delay high, type with 0x80 added for a press, and button. In the first
// row 300 is 0x012C, giving 2C 01, type 10 becomes 0x8A and button 4 stays 04. Numbers outside the
// int range saturate before the low bytes are taken: a type of -1e300 ends in 00 and packs as 80,
// while a button of 1e300 packs as FF. Text delays saturate the same way, so 70000, which fits,
// keeps its low 16 bits, 0x1170.
TEST(MacroEventPacking, BuildsTheFourDeviceBytes)
{
    struct Case {
        const char* event;
        const char* packed;
    } cases[] = {
        {R"({"Action":"down","Button":4,"Type":10,"Delay":"300"})", "2C 01 8A 04"},
        {R"({"Action":"up","Button":1,"Type":1,"Delay":"0"})", "00 00 01 01"},
        {R"({"Action":"down","Button":10,"Type":4,"Delay":"5"})", "05 00 84 0A"},
        {R"({"Action":"DOWN","Button":4,"Type":10,"Delay":"1"})", "01 00 0A 04"},    // only "down" presses
        {R"({"Action":"down","Button":1,"Type":1,"Delay":0})", "00 00 81 01"},       // integer delay
        {R"({"Action":"up","Button":4,"Type":10,"Delay":"70000"})", "70 11 0A 04"},  // low 16 bits
        {R"({"Action":"up","Button":4,"Type":10,"Delay":"120ms"})", "78 00 0A 04"},  // stops at a non-digit
        {R"({"Action":"up","Button":4,"Type":10,"Delay":"fast"})", "00 00 0A 04"},
        {R"({"Action":"up","Button":260,"Type":266,"Delay":" 7"})", "07 00 0A 04"},  // low bytes only
        {R"({"Action":"up","Button":"4","Type":"10","Delay":"1"})", "01 00 0A 04"},  // numbers as text
        {R"({"Action":true,"Button":[1],"Type":{"a":1},"Delay":null})", "00 00 00 00"},
        {R"({"Action":"down","Button":1e300,"Type":-1e300,"Delay":1.5e10})", "FF FF 80 FF"},
        {R"({"Action":"down","Button":18446744073709551615,"Type":1,"Delay":"99999999999999"})", "FF FF 81 FF"},
        {R"({})", "00 00 00 00"},
    };
    for (const auto& c : cases) {
        auto packed = packMacroEvent(json(c.event));
        ASSERT_TRUE(packed.has_value()) << c.event;
        EXPECT_EQ(hex(*packed), c.packed) << c.event;
    }
    // An empty object still packs to four zero bytes; only a value that is not an object gives no
    // event.
    for (const char* notAnObject : {"null", "[1,2]", "\"down\"", "4"})
        EXPECT_FALSE(packMacroEvent(json(notAnObject)).has_value()) << notAnObject;
}

TEST(MacroEventPacking, PacksAnEventsArraySkippingNonObjects)
{
    // The bare 5 leaves no gap, so the release that follows it becomes element 1.
    auto packed = packMacroEvents(json(R"([{"Action":"down","Button":4,"Type":10,"Delay":0}, 5,
                                         {"Action":"up","Button":4,"Type":10,"Delay":"120"}])"));
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(hex(packed[0]), "00 00 8A 04");
    EXPECT_EQ(hex(packed[1]), "78 00 0A 04");
    EXPECT_TRUE(packMacroEvents(json("{}")).empty());
}

TEST(MacroEventJson, RoundTripsWithDelayAsText)
{
    MacroEvent e{true, 0x2C, MacroEventType::Key, 250};
    Json::Value v = macroEventToJson(e);
    EXPECT_EQ(v["Action"].asString(), "down");
    ASSERT_TRUE(v["Delay"].isString());
    EXPECT_EQ(v["Delay"].asString(), "250");
    EXPECT_EQ(macroEventFromJson(v), e);
    // A default-constructed event counts as a release.
    EXPECT_EQ(macroEventToJson(MacroEvent{})["Action"].asString(), "up");
}

TEST(MacroDelay, DecimalConversionAndEditorRange)
{
    // Leading blanks and one sign are accepted, then digits up to the first other character; no
    // digits means 0. Values beyond 32 bits stop at the limits. The lowest one is written as a
    // subtraction because 2147483648 does not fit an int.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"50", 50},
                 {"  -12x", -12},
                 {"+8", 8},
                 {"", 0},
                 {"-", 0},
                 {"x9", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(decimalPrefixValue(c.text), c.value) << c.text;

    // Here a delay is held to 0..65535, whereas packing wraps: 70000 becomes 65535, not 4464.
    EXPECT_EQ(clampMacroDelay(70000), 65535);
    EXPECT_EQ(clampMacroDelay(65535), 65535);
    EXPECT_EQ(clampMacroDelay(65534), 65534);
    EXPECT_EQ(clampMacroDelay(-3), 0);
}

TEST(MacroRecordingEvents, KeysAndMouseRowsBecomeActions)
{
    // ADD_FAILURE does not leave the lambda, so the first table row is returned to keep the
    // reference valid.
    auto row = [](const char* name) -> const VirtualKeyRow& {
        for (const auto& r : kVirtualKeyTable)
            if (r.nameKey == name) return r;
        ADD_FAILURE() << name;
        return kVirtualKeyTable[0];
    };
    EXPECT_EQ(macroEventForKey(row("keyboard_key_A"), true), (MacroEvent{true, 4, MacroEventType::Key, 0}));
    EXPECT_EQ(macroEventForKey(row("keyboard_key_RAlt"), false),
              (MacroEvent{false, 0x40, MacroEventType::Modifier, 0}));
    // Media keys and M1 are in the key table but have no macro event.
    EXPECT_FALSE(macroEventForKey(row("media_mute"), true).has_value());
    EXPECT_FALSE(macroEventForKey(row("keyboard_key_M1"), true).has_value());

    // For the button rows, button is a bit value such as 1, 2, 8 or 16. For the move rows it holds
    // the distance, capped at 255 (400 becomes 255), and down holds the direction: true for left
    // and up, false for down. The wheel row and rows out of range give nothing.
    struct Case {
        int row;
        int distance;
        bool some;
        MacroEvent event;
    } cases[] = {
        {0, 0, true, {true, 1, MacroEventType::MouseButton, 0}},
        {3, 0, true, {false, 2, MacroEventType::MouseButton, 0}},
        {6, 0, true, {true, 16, MacroEventType::MouseButton, 0}},
        {9, 0, true, {false, 8, MacroEventType::MouseButton, 0}},
        {MouseRows::MoveLeft, 10, true, {true, 10, MacroEventType::MoveX, 0}},
        {MouseRows::MoveDown, 7, true, {false, 7, MacroEventType::MoveY, 0}},
        {MouseRows::MoveUp, 400, true, {true, 255, MacroEventType::MoveY, 0}},
        {MouseRows::Wheel, 0, false, {}},
        {15, 0, false, {}},
        {-1, 0, false, {}},
    };
    for (const auto& c : cases) {
        auto e = macroEventForMouseRow(c.row, c.distance);
        // Stops the test on a mismatch, so the dereference below never touches an empty optional.
        ASSERT_EQ(e.has_value(), c.some) << c.row;
        if (c.some) {
            EXPECT_EQ(*e, c.event) << c.row;
        }
    }
}
