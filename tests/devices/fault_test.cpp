// Device objects when the device misbehaves: refusals, silence, replies for another command and
// unplugging in the middle of a load or an apply. Every operation ends with the right result,
// closes its transfer where the link is open, and the object works again afterwards.
#include <gtest/gtest.h>

#include "devicelink/commands.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "devices/mousedevice.h"
#include "devicetestkit.h"

namespace {
struct KeyboardFaults : testing::Test {
    EmulatedBench bench{"keyboard"};
    TempFolder folder;
    std::unique_ptr<CTalvaneKeyboardDevice> kb = bench.open<CTalvaneKeyboardDevice>();
    sim::CEmulatedDevice& dev() { return *bench.sim(); }
    void SetUp() override
    {
        ASSERT_TRUE(kb);
        kb->setDataFolder(folder.path);
        kb->loadFromDevice();
        kb->stopLightingThread();
        dev().clearFrames();
    }
    static sim::FaultSettings refuse(uint8_t command, uint8_t status)
    {
        sim::FaultSettings f;
        f.statusFrames = 1;
        f.forcedStatus = status;
        f.onlyCommand = command;
        return f;
    }
};
}  // namespace

TEST_F(KeyboardFaults, RefusedWritesReportTheRefusalAndStillCloseTheTransfer)
{
    struct Case {
        uint8_t command, status;
        int expected;
    } cases[] = {
        {CMD_WRITE_KEY_MAP, 0xFF, LINK_REFUSED_FF},
        {CMD_WRITE_KEY_MAP, 0xFE, LINK_REFUSED_FE},
        {CMD_BEGIN_TRANSFER, 0xFF, LINK_REFUSED_FF},
        {CMD_END_TRANSFER, 0xFE, LINK_REFUSED_FE},
    };
    const std::vector<KeyEntry> keys(126);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " status " << int(c.status));
        dev().clearFrames();
        dev().setFaults(refuse(c.command, c.status));
        EXPECT_EQ(kb->writeKeyMap(0, keys), c.expected);
        auto seq = commandSequence(dev());
        ASSERT_FALSE(seq.empty());
        EXPECT_EQ(seq.back(), CMD_END_TRANSFER);
        // A refused first frame ends the chunked write: no further key-map frames.
        const auto keyMapFrames = std::count(seq.begin(), seq.end(), CMD_WRITE_KEY_MAP);
        if (c.command == CMD_WRITE_KEY_MAP) {
            EXPECT_EQ(keyMapFrames, 1);
        }
        if (c.command == CMD_BEGIN_TRANSFER) {
            EXPECT_EQ(keyMapFrames, 0);
        }
        dev().clearFaults();
        EXPECT_EQ(kb->writeKeyMap(0, keys), 1);
        EXPECT_FALSE(dev().transferOpen());
    }
    dev().setFaults(refuse(CMD_WRITE_SETTINGS, 0xFE));
    EXPECT_EQ(kb->writeSettings(0, 0), LINK_REFUSED_FE);
    dev().setFaults(refuse(CMD_WRITE_FN_MAP, 0xFF));
    EXPECT_EQ(kb->writeFnMap(0, std::vector<KeyEntry>(126)), LINK_REFUSED_FF);
    EXPECT_EQ(commandSequence(dev()).back(), CMD_END_TRANSFER);
}

TEST_F(KeyboardFaults, ReplyForAnotherCommandIsSkippedOnce)
{
    sim::FaultSettings f;
    f.foreignFrames = 1;
    f.onlyCommand = CMD_WRITE_SETTINGS;
    dev().setFaults(f);
    EXPECT_EQ(kb->writeSettings(1, 1), 1);
    f.foreignRepliesPerFrame = 2;  // two foreign replies: no answer, and the write is not taken as done
    dev().setFaults(f);
    EXPECT_EQ(kb->writeSettings(1, 1), LINK_FOREIGN_REPLY);
    EXPECT_EQ(commandSequence(dev()).back(), CMD_END_TRANSFER);
    dev().clearFaults();
    EXPECT_EQ(kb->writeSettings(1, 1), 1);
}

TEST_F(KeyboardFaults, SilentReadDuringLoadKeepsPreviousContents)
{
    const KeyPositionMaps before = kb->positionMaps();
    sim::FaultSettings f;
    f.silentFrames = 1;
    f.onlyCommand = CMD_READ_DEFAULT_KEY_MAP;
    dev().setFaults(f);
    kb->loadFromDevice();
    kb->stopLightingThread();
    // The failed read kept the buffer from the previous load, so the maps did not change.
    EXPECT_EQ(kb->positionMaps().keySlot, before.keySlot);
    auto seq = commandSequence(dev());
    EXPECT_EQ(std::count(seq.begin(), seq.end(), CMD_END_TRANSFER), 1);
    EXPECT_FALSE(dev().transferOpen());
    dev().clearFaults();
    EXPECT_EQ(kb->writeSettings(0, 0), 1);
}

TEST_F(KeyboardFaults, UnpluggedDuringApplyThenBackAgain)
{
    Json::Value doc = templateProfile("Ardent");
    const auto file = folder.path / "p.Json";
    ASSERT_TRUE(writeJsonFile(file, doc));
    auto unplugged = bench.sim();
    sim::FaultSettings f;
    f.removeAfterFrames = 40;  // inside the load that starts the apply
    unplugged->setFaults(f);
    std::vector<ApplyStep> steps;
    EXPECT_FALSE(applyProfileFile(*kb, file, 1, 0, 0, [&](const ApplyStep& s) { steps.push_back(s); }));
    ASSERT_FALSE(steps.empty());
    for (const ApplyStep& s : steps) {
        // No macros: nothing was to be sent.
        if (s.what != "macros") {
            EXPECT_FALSE(s.ok) << s.what;
        }
    }
    EXPECT_FALSE(unplugged->plugged());

    // Plugged in again: the same object takes the new interface and works.
    std::string error;
    ASSERT_GT(bench.emulator->plug("keyboard", &error), 0) << error;
    kb->closeCommandInterface();
    ASSERT_TRUE(kb->openCommandInterface(bench.found().record.path, false));
    EXPECT_TRUE(applyProfileFile(*kb, file, 1, 0, 0, {}));
}

TEST(MouseFaults, UnpluggedDuringLoadLeavesTheButtonMap)
{
    EmulatedBench bench("mouse");
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->loadFromDevice();
    mouse->stopLightingThread();
    const auto before = mouse->buttonPositionMap();
    sim::FaultSettings f;
    f.removeAfterFrames = 2;
    bench.sim()->setFaults(f);
    mouse->loadFromDevice();
    mouse->stopLightingThread();
    EXPECT_EQ(mouse->buttonPositionMap(), before);
    EXPECT_EQ(mouse->readSettings(), 0);
    EXPECT_EQ(mouse->writeKeyMap(0, std::vector<KeyEntry>(11)), -1);
}
