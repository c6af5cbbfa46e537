/*
 * Checks the report descriptor parser on handwritten byte sequences. Some tests call
 * parseReportDescriptor() directly and look at the collections, capabilities, bit offsets and
 * lengths it produces. Others put the bytes into the fake backend's State and open a HidInterface
 * on it, which shows the data items built from them and the values unpacked from a report.
 * Malformed input must be refused with an error text.
 */
#include <gtest/gtest.h>

#include "devicelink/hidinterface.h"
#include "devicelink/reportdescriptor.h"
#include "fakehid.h"

namespace {
// A mouse: report 1 with buttons 1..5 (+3 padding bits), X/Y/wheel (usages 0x30..0x32, the
// range form) as signed bytes, and a physical range on a 16-bit value (usage 0x38).
const std::vector<uint8_t> kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // generic desktop, mouse, application
    0x85, 0x01,                          // report 1
    0x05, 0x09, 0x19, 0x01, 0x29, 0x05,  // buttons 1..5
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x05, 0x81, 0x02, 0x95, 0x03, 0x81, 0x01,  // padding
    0x05, 0x01, 0x19, 0x30, 0x29, 0x32,                                                  // X, Y, Z (range)
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0x09, 0x38, 0x15, 0x00,
    0x26, 0xFF, 0x00,              // wheel 0..255 ...
    0x35, 0x00, 0x46, 0xE8, 0x03,  // ... read as 0..1000
    0x75, 0x10, 0x95, 0x01, 0x81, 0x02, 0xC0,
};
}  // namespace

TEST(ReportDescriptor, MouseCapabilities)
{
    HidReportDescriptor d;
    std::string error;
    ASSERT_TRUE(parseReportDescriptor(kMouse.data(), kMouse.size(), d, &error)) << error;
    ASSERT_EQ(d.collections.size(), 1u);
    const auto& c = d.collections[0];
    EXPECT_EQ(c.usagePage, 0x01);
    EXPECT_EQ(c.usage, 0x02);
    EXPECT_TRUE(d.usesReportIds);
    EXPECT_EQ(c.reportByteLength[HID_INPUT], 1 + 1 + 3 + 2);  // ID, buttons, X/Y/Z, 16-bit value
    EXPECT_EQ(c.reportByteLength[HID_OUTPUT], 0);
    // The three padding bits are a constant field: they fill up the button byte in the length
    // above but add no capability.
    ASSERT_EQ(c.buttonCaps[HID_INPUT].size(), 1u);
    EXPECT_TRUE(c.buttonCaps[HID_INPUT][0].isRange);
    EXPECT_EQ(c.buttonCaps[HID_INPUT][0].usageMax, 5);
    // X, Y and Z stay together as one range; usage 0x38 is the second entry.
    ASSERT_EQ(c.valueCaps[HID_INPUT].size(), 2u);
    EXPECT_EQ(c.valueCaps[HID_INPUT][0].usageMin, 0x30);
    EXPECT_EQ(c.valueCaps[HID_INPUT][0].usageMax, 0x32);
    // Each button has its own bit, so all five can be reported at once.
    EXPECT_EQ(c.maxUsageListLength(HID_INPUT, 0x09), 5u);
}

TEST(ReportDescriptor, ValueRangeGivesOneItemPerUsageAndUnpacks)
{
    auto backend = std::make_shared<fakehid::Backend>();
    backend->state()->descriptor = kMouse;
    HidInterface itf(backend);
    // The mouse descriptor has a single top-level collection, so the path ending in col02 must
    // fail although the backend knows it.
    ASSERT_TRUE(itf.open("fake:0#vid_05ac&pid_024f&mi_01&col02", true, false, true, false) == false);
    ASSERT_TRUE(itf.open(fakehid::Backend::kConsumerPath, true, false, true, false));  // col01
    const auto& items = itf.inputDataItems();
    // One item for all the buttons, one for each of the three usages in the range and one for
    // usage 0x38.
    ASSERT_EQ(items.size(), 1u + 3u + 1u);
    EXPECT_EQ(items[1].usage, 0x30);
    EXPECT_EQ(items[3].usage, 0x32);
    EXPECT_EQ(items[4].usage, 0x38);

    // 0x05 has bits 0 and 2 set, which are buttons 1 and 3. 0xFF and 0x81 are -1 and -127 as
    // signed bytes. The last two bytes are 255, low byte first, the top of 0..255 and therefore
    // 1000 on the physical scale.
    const uint8_t report[] = {0x01, 0x05, 0xFF, 0x02, 0x81, 0xFF, 0x00};
    ASSERT_TRUE(itf.unpackInputReport(report, sizeof report));
    EXPECT_EQ(items[0].usageList[0], 1);  // buttons 1 and 3
    EXPECT_EQ(items[0].usageList[1], 3);
    // A zero ends the list of pressed buttons.
    EXPECT_EQ(items[0].usageList[2], 0);
    EXPECT_EQ(items[1].scaledValue, -1);
    EXPECT_EQ(items[2].rawValue, 2u);
    EXPECT_EQ(items[3].scaledValue, -127);
    EXPECT_EQ(items[4].rawValue, 255u);
    EXPECT_EQ(items[4].scaledValue, 1000);
    EXPECT_TRUE(items[4].dataSet);

    const uint8_t otherReport[] = {0x02, 0xFF};
    EXPECT_TRUE(itf.unpackInputReport(otherReport, sizeof otherReport));  // no item has report 2
    // Holds the buttons and X, but Y, Z and the 16-bit value are cut off.
    const uint8_t truncated[] = {0x01, 0x01, 0x05};
    EXPECT_FALSE(itf.unpackInputReport(truncated, sizeof truncated));  // values past the end
}

TEST(ReportDescriptor, ListedValueUsagesShareTheFieldAndLastTakesTheRest)
{
    const std::vector<uint8_t> desc = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x10, 0x09, 0x11, 0x15,
        0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02, 0xC0,
    };
    HidReportDescriptor d;
    ASSERT_TRUE(parseReportDescriptor(desc.data(), desc.size(), d));
    // Four 8-bit elements meet two listed usages: 0x10 takes the first element, and 0x11 takes the
    // other three, starting at bit 8.
    const auto& caps = d.collections[0].valueCaps[HID_FEATURE];
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].usageMin, 0x10);
    EXPECT_EQ(caps[0].reportCount, 1);
    EXPECT_EQ(caps[1].bitOffset, 8u);
    EXPECT_EQ(caps[1].reportCount, 3);
    EXPECT_FALSE(d.usesReportIds);
    EXPECT_EQ(d.collections[0].reportByteLength[HID_FEATURE], 5);  // the ID byte is counted
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadDescriptor {
    const char* name;
    std::vector<uint8_t> bytes;
};

class MalformedDescriptor : public ::testing::TestWithParam<BadDescriptor> {};

TEST_P(MalformedDescriptor, IsRejected)
{
    HidReportDescriptor d;
    std::string error;
    EXPECT_FALSE(parseReportDescriptor(GetParam().bytes.data(), GetParam().bytes.size(), d, &error));
    EXPECT_FALSE(error.empty());
}

// Among these, 0x26 announces two data bytes but has one, and the long item announces 16 but has
// one. HugeReport asks twice for 65535 fields of 255 bits, over 4 million bytes. In DeepNesting
// each 0xA1 takes the next as its data, so 200 bytes open 100 collections.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDescriptor,
    ::testing::Values(BadDescriptor{"Empty", {}}, BadDescriptor{"UnclosedCollection", {0xA1, 0x01}},
                      BadDescriptor{"EndWithoutCollection", {0xC0}},
                      BadDescriptor{"TruncatedItemData", {0x05, 0x01, 0x26, 0xFF}},
                      BadDescriptor{"TruncatedLongItem", {0xFE, 0x10, 0x00, 0x01}},
                      BadDescriptor{"PopWithoutPush", {0xB4}}, BadDescriptor{"ReportIdZero", {0x85, 0x00}},
                      BadDescriptor{"NoCollection", {0x05, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
                      BadDescriptor{"HugeReport",
                                    {0xA1, 0x01, 0x75, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0xC0}},
                      BadDescriptor{"DeepNesting", std::vector<uint8_t>(200, 0xA1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportDescriptor, WideRangesAreBoundedWhenItemsAreBuilt)
{
    // One value field claiming usages 0..0xFFFF with as many elements.
    const std::vector<uint8_t> desc = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x00, 0x2A,
                                       0xFF, 0xFF, 0x75, 0x02, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0xC0};
    auto backend = std::make_shared<fakehid::Backend>();
    backend->state()->descriptor = desc;
    HidInterface itf(backend);
    ASSERT_TRUE(itf.open(fakehid::Backend::kConsumerPath, true, false, true, false));
    // One item per usage would mean tens of thousands here, so the list must stop at the limit.
    EXPECT_EQ(itf.inputDataItems().size(), kMaxDataItemsPerReportType);
    // The report keeps its full length despite the shorter item list: 65535 fields of two bits
    // need 16384 bytes plus the ID byte. Unpacking must still accept it.
    std::vector<uint8_t> report(itf.inputReportLength(), 0xAA);
    EXPECT_TRUE(itf.unpackInputReport(report.data(), static_cast<uint32_t>(report.size())));
}
