/*
 * Looks up the device catalogue with literal HID keys and compares the answers with literal row
 * numbers and kinds. Identity keys lead to an interface row, shared keys plus a version lead to a
 * kind, and a row leads on to its device option. The tests open no device and share no state, but
 * they fix table positions, so inserting or reordering rows changes the numbers expected here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devices/catalogue.h"

// A row of -1 means that no match is expected, and kind and role are then not compared.
struct MatchCase {
    uint16_t vendor, product;
    int interface, collection;
    uint16_t page, usage, version;
    int row, kind, role;
};

class InterfaceMatching : public ::testing::TestWithParam<MatchCase> {};

// Both lookups must agree on whether there is a match, so keys that match with a wrong usage
// cannot be a case here; KeysMatchButUsageDoesNot covers that.
TEST_P(InterfaceMatching, SixKeysAndTheVersionRule)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(matchInterfaceKeys(c.vendor, c.product, c.interface, c.collection), c.row >= 0);
    InterfaceMatch m = matchInterface(c.vendor, c.product, c.interface, c.collection, c.page, c.usage, c.version);
    EXPECT_EQ(m.row, c.row);
    if (c.row >= 0) {
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.role, c.role);
    }
}

// The 0x320F/0x0000 cases differ by the version's high byte: 0x0100 gives row 4, 0x0200 row 6 and
// 0x0301 row 8. The low byte has no say, as 0x0105 still gives kind 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceMatching,
    ::testing::Values(MatchCase{0x05AC, 0x024F, 1, 4, 0xFF1C, 0x92, 0x0100, 0, 1, 0},
                      MatchCase{0x05AC, 0x024F, 1, 3, 0x000C, 0x01, 0x0100, 1, 1, 255},
                      MatchCase{0x05AC, 0x0000, 1, 4, 0xFF1C, 0x92, 0x0100, 2, 9, 0},
                      MatchCase{0x320F, 0x0000, 1, 4, 0xFF1C, 0x92, 0x0100, 4, 2, 0},
                      MatchCase{0x320F, 0x0000, 1, 3, 0x000C, 0x01, 0x0105, 5, 2, 255},
                      MatchCase{0x320F, 0x0000, 1, 4, 0xFF1C, 0x92, 0x0200, 6, 6, 0},
                      MatchCase{0x320F, 0x0000, 1, 3, 0x000C, 0x01, 0x0200, 7, 6, 255},
                      MatchCase{0x320F, 0x0000, 1, 4, 0xFF1C, 0x92, 0x0301, 8, 3, 0},
                      MatchCase{0x320F, 0x0000, 1, 3, 0x000C, 0x01, 0x0300, 9, 3, 255},
                      MatchCase{0x320F, 0x0000, 1, 4, 0xFF1C, 0x92, 0x0400, 4, 2, 0},  // unknown: first row
                      MatchCase{0x0C76, 0x0000, 3, 0, 0x000C, 0x01, 0x0100, 10, 7, 0},
                      MatchCase{0x320F, 0x5112, 1, 4, 0xFF1C, 0x92, 0x0100, 15, 1, 0},
                      MatchCase{0x05AC, 0x024F, 1, 2, 0xFF1C, 0x92, 0x0100, -1, 0, 0},  // collection 2
                      MatchCase{0x0C76, 0x0000, 3, 1, 0x000C, 0x01, 0x0100, -1, 0, 0},
                      MatchCase{0x1234, 0x5678, 1, 4, 0xFF1C, 0x92, 0x0100, -1, 0, 0}),
    [](const auto& info) {
        const MatchCase& c = info.param;
        char name[64];
        // The version has to be in the name, because some cases differ in nothing else and gtest
        // rejects duplicate names. The first case becomes
        // vid05AC_pid024F_if1_col4_usageFF1C_92_ver0100, 45 characters, which fits the buffer.
        std::snprintf(name, sizeof name, "vid%04X_pid%04X_if%d_col%d_usage%04X_%02X_ver%04X", c.vendor, c.product,
                      c.interface, c.collection, c.page, c.usage, c.version);
        return std::string(name);
    });

TEST(Catalogue, KeysMatchButUsageDoesNot)
{
    EXPECT_TRUE(matchInterfaceKeys(0x05AC, 0x024F, 1, 4));
    EXPECT_EQ(matchInterface(0x05AC, 0x024F, 1, 4, 0x000C, 0x01).row, -1);
}

TEST(Catalogue, SharedKeysRuleOnlyForTheMouseFamily)
{
    // 0x02FF still counts as version 2. A result of 0 means the rule gives no kind: version
    // 0x0000, product 0x5112 and vendor 0x05AC all end there.
    EXPECT_EQ(sharedKeysKind(0x320F, 0x0000, 0x0100), KIND_MOUSE);
    EXPECT_EQ(sharedKeysKind(0x320F, 0x0000, 0x02FF), KIND_MOUSE_RECEIVER);
    EXPECT_EQ(sharedKeysKind(0x320F, 0x0000, 0x0300), KIND_MOUSEPAD);
    EXPECT_EQ(sharedKeysKind(0x320F, 0x0000, 0x0000), 0);
    EXPECT_EQ(sharedKeysKind(0x320F, 0x5112, 0x0300), 0);
    EXPECT_EQ(sharedKeysKind(0x05AC, 0x0000, 0x0200), 0);
}

TEST(Catalogue, SecondSlotsRepeatTheFirst)
{
    // The interface number is not compared between the two slots.
    for (auto [second, first] : {std::pair{11, 0}, {12, 1}, {13, 2}, {14, 3}}) {
        const auto& a = kInterfaceTable[second];
        const auto& b = kInterfaceTable[first];
        EXPECT_EQ(a.vendorId, b.vendorId);
        EXPECT_EQ(a.productId, b.productId);
        EXPECT_EQ(a.collectionNumber, b.collectionNumber);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.usagePage, b.usagePage);
    }
    // Links are symmetric.
    for (int i = 0; i < kInterfaceRowCount; ++i) {
        const auto& r = kInterfaceTable[i];
        if (!r.linked) {
            EXPECT_EQ(r.linkedRow, kNoLinkedRow);
            continue;
        }
        // The assertion ends the test before a row past the table is used as an index below.
        ASSERT_LT(r.linkedRow, kInterfaceRowCount);
        EXPECT_EQ(kInterfaceTable[r.linkedRow].linkedRow, i) << i;
    }
}

TEST(Catalogue, DeviceOptions)
{
    // The result is an index into the option table, or -1; changing just the last argument from 0
    // to 1 turns 4 into -1.
    EXPECT_EQ(findDeviceOption(0x320F, 0x5112, KIND_KEYBOARD, 0), 4);
    EXPECT_EQ(findDeviceOption(0x05AC, 0x024F, KIND_KEYBOARD, 0), 1);
    EXPECT_EQ(findDeviceOption(0x320F, 0x0000, KIND_MOUSEPAD, 0), 2);
    EXPECT_EQ(findDeviceOption(0x05AC, 0x0000, KIND_KEYBOARD_RECEIVER, 0), -1);
    EXPECT_EQ(findDeviceOption(0x320F, 0x5112, KIND_KEYBOARD, 1), -1);
    // Model of each command row: the mouse behind its receiver is the wired mouse.
    EXPECT_EQ(deviceOptionForInterface(6), 0);
    EXPECT_EQ(deviceOptionForInterface(4), 0);
    EXPECT_EQ(deviceOptionForInterface(8), 2);
    EXPECT_EQ(deviceOptionForInterface(0), 1);
    EXPECT_EQ(deviceOptionForInterface(15), 4);
    EXPECT_EQ(deviceOptionForInterface(10), 3);
    EXPECT_EQ(deviceOptionForInterface(2), -1);
    EXPECT_EQ(deviceOptionForInterface(99), -1);
    EXPECT_STREQ(kDeviceOptionTable[2].typeWord, "MousePad");
    EXPECT_EQ(kDevicePageTable[0].powerPanel, 1);
    EXPECT_STREQ(kDevicePageTable[3].pageSkinFile, "XML\\DeviceXml\\de6533device.xml");
}
