// Which update records the connected products stand for, from an emulated bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/catalogue.h"
#include "sim/emulator.h"
#include "update/updateproducts.h"

namespace {

// Follows the path from an emulated bus to the update list: connected products become record
// numbers, which then become update items. The second test checks the mapping from single
// interface rows to a record, or to -1.
TEST(UpdateProducts, EmulatedProductsMapToTheirRecords)
{
    std::string error;
    auto emulator =
        sim::createEmulatorFromList("headset,mouse-receiver,mousepad,keyboard-5112,keyboard-receiver", &error);
    ASSERT_NE(emulator, nullptr) << error;
    std::vector<ConnectedProduct> found = connectedUpdateProducts(*sim::asBackend(emulator));
    std::vector<int> records;
    for (const ConnectedProduct& p : found) {
        EXPECT_TRUE(p.commandOpen);
        EXPECT_NE(p.firmwareVersion, 0);
        records.push_back(p.record);
    }
    // Sorted so that the check does not depend on the order in which the products were found.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<int>{2, 3, 4, kUpdateKeyboardReceiverRecord, kUpdateMouseReceiverRecord}));

    // Five products make six items, so the list is not simply one item per product.
    std::vector<UpdateItem> items = buildUpdateItems(found, 100);
    EXPECT_EQ(items.size(), 6u);
}

TEST(UpdateProducts, NotificationRowsAndUnknownRowsHaveNoRecord)
{
    EXPECT_EQ(updateRecordForInterface(1), -1);  // a notification interface
    EXPECT_EQ(updateRecordForInterface(-1), -1);
    // One past the last row; with -1 above, both ends of the range are covered.
    EXPECT_EQ(updateRecordForInterface(kInterfaceRowCount), -1);
    EXPECT_EQ(updateRecordForInterface(0), 1);   // the keyboard's command interface
    EXPECT_EQ(updateRecordForInterface(10), 3);  // the headset
}

}  // namespace
