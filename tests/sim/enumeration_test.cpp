// What discovery sees: records per top-level collection, identifiers, descriptor shapes.
#include <set>

#include "sim/descriptor.h"
#include "simtest.h"

using namespace simtest;

namespace {

// Checks what a program sees when it searches for the emulated devices: the identifiers, usages
// and path text of each record, whether listed paths open, and which reports the descriptors
// declare. A table of expected collections drives the first test, with a fresh emulator for each
// row. The later tests open handles through the enumerated paths, then feed a device's own
// descriptor, the headset's and deliberately broken byte lists to the same scanner.
struct Expected {
    const char* name;
    uint16_t vendorId, productId;
    int versionHighByte;  // -1: any
    int interfaceNumber, collectionNumber;
    uint16_t usagePage, usage;
};

// The records discovery matches: command and notification collections of every product.
const Expected kExpected[] = {
    {"keyboard", 0x05AC, 0x024F, -1, 1, 4, 0xFF1C, 0x92},
    {"keyboard", 0x05AC, 0x024F, -1, 1, 3, 0x000C, 0x01},
    {"keyboard-receiver", 0x05AC, 0x0000, -1, 1, 4, 0xFF1C, 0x92},
    {"keyboard-receiver", 0x05AC, 0x0000, -1, 1, 3, 0x000C, 0x01},
    {"keyboard-5112", 0x320F, 0x5112, -1, 1, 4, 0xFF1C, 0x92},
    {"keyboard-5112", 0x320F, 0x5112, -1, 1, 3, 0x000C, 0x01},
    {"mouse", 0x320F, 0x0000, 0x01, 1, 4, 0xFF1C, 0x92},
    {"mouse", 0x320F, 0x0000, 0x01, 1, 3, 0x000C, 0x01},
    {"mouse-receiver", 0x320F, 0x0000, 0x02, 1, 4, 0xFF1C, 0x92},
    {"mouse-receiver", 0x320F, 0x0000, 0x02, 1, 3, 0x000C, 0x01},
    {"mousepad", 0x320F, 0x0000, 0x03, 1, 4, 0xFF1C, 0x92},
    {"mousepad", 0x320F, 0x0000, 0x03, 1, 3, 0x000C, 0x01},
    {"headset", 0x0C76, 0x0000, -1, 3, 0, 0x000C, 0x01},
};

TEST(SimEnumeration, EveryProductShowsTheCollectionsDiscoveryMatches)
{
    // A row stands for one collection, not one product, so a product with two rows is plugged
    // twice, each time into an empty emulator.
    for (const auto& x : kExpected) {
        SCOPED_TRACE(x.name);
        sim::CEmulator e;
        ASSERT_GT(e.plug(x.name), 0);
        bool found = false;
        for (const auto& r : e.enumerate()) {
            // Interface and collection number select the record, and the other fields are asserted
            // afterwards. A wrong usage therefore fails with both values shown instead of passing
            // as a missing record.
            if (r.interfaceNumber != x.interfaceNumber || r.collectionNumber != x.collectionNumber) continue;
            found = true;
            EXPECT_EQ(r.vendorId, x.vendorId);
            EXPECT_EQ(r.productId, x.productId);
            // The mouse, mouse-receiver and mousepad rows share vendor 0x320F and product 0, so
            // the high byte of the version is what tells them apart: 1, 2 or 3.
            if (x.versionHighByte >= 0) {
                EXPECT_EQ(r.version >> 8, x.versionHighByte);
            }
            EXPECT_EQ(r.usagePage, x.usagePage);
            EXPECT_EQ(r.usage, x.usage);
            // The identifiers are also in the path, as a Windows HID path carries them.
            char keys[64];
            // Lower-case hex of fixed width: the first keyboard row gives
            // "vid_05ac&pid_024f&mi_01".
            std::snprintf(keys, sizeof keys, "vid_%04x&pid_%04x&mi_%02x", x.vendorId, x.productId, x.interfaceNumber);
            EXPECT_NE(r.path.find(keys), std::string::npos) << r.path;
            // Collection 4 must appear as "&col04". Collection number 0 is used for the headset,
            // whose interface has a single top-level collection, and its path must carry no such
            // part.
            if (x.collectionNumber) {
                std::snprintf(keys, sizeof keys, "&col%02x", x.collectionNumber);
                EXPECT_NE(r.path.find(keys), std::string::npos) << r.path;
            } else {
                EXPECT_EQ(r.path.find("&col"), std::string::npos) << r.path;
            }
        }
        // Without this a product that lacks the collection would pass, because the checks inside
        // the loop would not run.
        EXPECT_TRUE(found);
    }
}

TEST(SimEnumeration, PathsAreUniqueAndEveryRecordOpens)
{
    // The keyboard is listed twice so that two devices with equal identifiers must still get
    // different paths.
    std::string error;
    auto e = sim::createEmulatorFromList("keyboard,keyboard,keyboard-receiver,mouse,mouse-receiver,mousepad,headset",
                                         &error);
    ASSERT_TRUE(e) << error;
    std::set<std::string> paths;
    for (const auto& r : e->enumerate()) {
        EXPECT_TRUE(paths.insert(r.path).second) << r.path;
        EXPECT_TRUE(openPath(*e, r.path)) << r.path;
    }
    // Carrying a keyboard's identifiers is not enough: the leading part must also match a device
    // of this emulator.
    EXPECT_FALSE(openPath(*e, "sim:99.1#vid_05ac&pid_024f&mi_01&col04"));
    EXPECT_FALSE(openPath(*e, ""));
}

TEST(SimEnumeration, OpenHandleReportsAttributesAndDescriptor)
{
    // The version option replaces the version number seen through the handle, and the variant is
    // found in byte 7 of the device information.
    OneDevice d("keyboard:version=0x0101:variant=3");
    EXPECT_EQ(d.link->vendorId(), 0x05AC);
    EXPECT_EQ(d.link->productId(), 0x024F);
    EXPECT_EQ(d.link->versionNumber(), 0x0101);
    EXPECT_EQ(d.device->memory(sim::Area::DeviceInfo, 7, 1), std::vector<uint8_t>{3});
    std::vector<uint8_t> descriptor;
    ASSERT_TRUE(d.link->reportDescriptor(descriptor));
    bool ok = false;
    auto collections = sim::scanTopLevelCollections(descriptor, &ok);
    ASSERT_TRUE(ok);
    // Must hold before the indexes below are used. The vector counts from 0 while the records
    // count collections from 1, so index 2 is the collection with "&col03" and index 3 the one
    // with "&col04".
    ASSERT_EQ(collections.size(), 4u);
    // Consumer collection: a 16-bit usage in report 3. Vendor collection: report 4, 63 bytes each way.
    EXPECT_EQ(collections[2].input.at(3).bits, 16u);
    EXPECT_EQ(collections[3].input.at(4).bytes(), 63u);
    EXPECT_EQ(collections[3].output.at(4).bytes(), 63u);
}

TEST(SimEnumeration, HeadsetCollectionCarriesCommandAndLightReports)
{
    bool ok = false;
    auto collections = sim::scanTopLevelCollections(sim::headsetInterfaceDescriptor(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections[0].output.at(4).bytes(), 63u);
    // The size leaves out the report id, so a light report is written as 17 bytes: the id 0xFF and
    // these 16.
    EXPECT_EQ(collections[0].output.at(0xFF).bytes(), 16u);
    EXPECT_EQ(collections[0].input.at(1).bits, 16u);
}

TEST(SimDescriptorScan, MalformedDescriptorsEndTheScanWithoutHarm)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},                              // empty
        {0x05},                          // item without its data
        {0x06, 0x1C},                    // two-byte item cut short
        {0xA1, 0x01},                    // collection never closed
        {0xC0},                          // end without collection
        {0xB4},                          // pop without push
        {0x81, 0x02},                    // input outside any collection
        {0xFE, 0xFF},                    // long item cut short
        {0x0F, 0x00, 0x00, 0x00, 0x00},  // reserved item type
    };
    for (const auto& c : cases) {
        bool ok = true;
        sim::scanTopLevelCollections(c, &ok);
        // ok starts as true, so the scan itself has to clear it. The empty list is the one case
        // that keeps it, since it holds nothing malformed.
        EXPECT_EQ(ok, c.empty()) << "case of " << c.size() << " bytes";
    }
    // Absurd sizes are kept bounded instead of overflowing.
    bool ok = false;
    auto huge = sim::scanTopLevelCollections(
        {0x75, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 0x01, 0x81, 0x02, 0x81, 0x02, 0xC0}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(huge.size(), 1u);
    // Oversized counts do not make a descriptor malformed: ok is true, and the bit total of report
    // 0 stops at 0xFFFFFF although the list holds two input items.
    EXPECT_EQ(huge[0].input.at(0).bits, 0xFFFFFFu);
}

}  // namespace
