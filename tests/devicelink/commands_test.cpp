/*
 * Runs the command functions through a DeviceLink to a scripted fake device and checks the frames
 * that were written and the result code that came back. A test opens the link in mode 1 (wired) or
 * 2 (receiver), may replace the responder that queues replies, then calls a command and inspects
 * frames(). The mode decides how most transfers are cut up, 56 data bytes a frame when wired and
 * 24 through the receiver. kData is the common source of writes and buffer the common target of
 * reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "linkfixture.h"
#include "platform/debugout.h"

using fakehid::echoReply;
using Replies = std::deque<std::vector<uint8_t>>;

namespace {
// The pattern lets a chunk taken from the wrong offset show up: byte 0 is 3, while byte 56 is 395
// mod 256 = 139. It repeats after 256 bytes, so a shift by exactly that much would go unnoticed.
const std::vector<uint8_t> kData = [] {
    std::vector<uint8_t> d(1024);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 7 + 3);
    return d;
}();
// A place for reads to land; no test compares what is in it, and it is not cleared between tests.
std::vector<uint8_t> buffer(2048, 0);
}  // namespace

// The frames of a chunked command: where each one points and how much it carries.
struct ChunkCase {
    const char* name;
    // 1 opens the wired link, 2 the receiver link.
    int mode;
    uint16_t keyMapLength;
    std::function<int(DeviceLink&)> run;
    uint8_t command;
    // Entry i belongs to frame i. Lengths needs as many entries as addresses, because the test
    // asserts the size of addresses alone and then indexes both.
    std::vector<uint16_t> addresses;
    std::vector<uint8_t> lengths;
};

// LinkTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ChunkWalk : public LinkTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkWalk, FramesCarryAddressAndLength)
{
    const ChunkCase& c = GetParam();
    openLink(c.mode);
    // A new link assumes 512 bytes, so the length must be set before the command runs; it decides
    // both the number of frames and where profile 1 begins.
    ASSERT_TRUE(link.setKeyMapLength(c.keyMapLength));
    EXPECT_EQ(c.run(link), LINK_OK);
    auto f = frames();
    ASSERT_EQ(f.size(), c.addresses.size());
    size_t offset = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i][0], kCommandReportId);
        EXPECT_EQ(f[i][3], c.command);
        EXPECT_EQ(address(f[i]), c.addresses[i]);
        EXPECT_EQ(f[i][4], c.lengths[i]);
        // The checksum is stored low byte first in bytes 1 and 2.
        EXPECT_EQ(f[i][1] | (f[i][2] << 8), frameChecksum(f[i].data()));
        // Writes carry the caller's bytes at their offset; nothing after the length.
        if (c.command == CMD_WRITE_KEY_MAP || c.command == CMD_WRITE_RECOIL_DATA || c.command == CMD_WRITE_MACROS) {
            EXPECT_TRUE(std::equal(f[i].begin() + 8, f[i].begin() + 8 + c.lengths[i], kData.begin() + offset));
            EXPECT_TRUE(std::all_of(f[i].begin() + 8 + c.lengths[i], f[i].end(), [](uint8_t b) { return b == 0; }));
        }
        // Counts from the start of the caller's data, unlike the address, which includes the base.
        // In WriteKeyMapWired the second frame has address 434 but carries the data from offset
        // 56.
        offset += c.lengths[i];
    }
}

namespace {
// walk(378, 378, 24) gives 16 addresses, from 378 to 378 + 360 = 738.
std::vector<uint16_t> walk(uint16_t base, uint16_t total, uint16_t chunk)
{
    std::vector<uint16_t> a;
    for (uint16_t o = 0; o < total; o += chunk) a.push_back(static_cast<uint16_t>(base + o));
    return a;
}
// Runs in step with walk, with the remainder in the last entry: sizes(378, 24) is fifteen times 24
// and then 18.
std::vector<uint8_t> sizes(uint16_t total, uint16_t chunk)
{
    std::vector<uint8_t> s;
    for (uint16_t o = 0; o < total; o += chunk) s.push_back(static_cast<uint8_t>(std::min<int>(chunk, total - o)));
    return s;
}
}  // namespace

// Bases follow from the arguments: with a length of 378, profile 1 starts at 378 and profile 2 at
// 756, while lighting group 2 starts at 1024. RecoilAlways56 keeps 56-byte chunks although it runs
// in receiver mode. MacrosEmpty expects success without a single frame, whereas BeginTransfer
// still sends one frame of length 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkWalk,
    ::testing::Values(
        ChunkCase{"WriteKeyMapWired",
                  1,
                  378,
                  [](DeviceLink& l) { return WriteKeyMap(l, 1, kData.data()); },
                  CMD_WRITE_KEY_MAP,
                  {378, 434, 490, 546, 602, 658, 714},
                  {56, 56, 56, 56, 56, 56, 42}},
        ChunkCase{"WriteKeyMapReceiver", 2, 378, [](DeviceLink& l) { return WriteKeyMap(l, 1, kData.data()); },
                  CMD_WRITE_KEY_MAP, walk(378, 378, 24), sizes(378, 24)},
        ChunkCase{"ReadDeviceInfoWired",
                  1,
                  378,
                  [](DeviceLink& l) { return ReadDeviceInfo(l, buffer.data()); },
                  CMD_READ_DEVICE_INFO,
                  {0},
                  {34}},
        ChunkCase{"ReadDeviceInfoReceiver",
                  2,
                  378,
                  [](DeviceLink& l) { return ReadDeviceInfo(l, buffer.data()); },
                  CMD_READ_DEVICE_INFO,
                  {0, 24},
                  {24, 10}},
        ChunkCase{"ReadLedIndexTable",
                  1,
                  378,
                  [](DeviceLink& l) { return ReadLedIndexTable(l, buffer.data()); },
                  CMD_READ_LED_INDEX_TABLE,
                  {0, 56, 112},
                  {56, 56, 14}},
        ChunkCase{"ReadFnMapProfile2", 1, 378, [](DeviceLink& l) { return ReadFnMap(l, 2, buffer.data()); },
                  CMD_READ_FN_MAP, walk(756, 378, 56), sizes(378, 56)},
        ChunkCase{"RecoilAlways56",
                  2,
                  378,
                  [](DeviceLink& l) { return WriteRecoilData(l, kData.data(), 130); },
                  CMD_WRITE_RECOIL_DATA,
                  {0, 56, 112},
                  {56, 56, 18}},
        ChunkCase{"SettingsAtBase",
                  1,
                  378,
                  [](DeviceLink& l) { return ReadSettings(l, 128, buffer.data(), 66); },
                  CMD_READ_SETTINGS,
                  {128, 184},
                  {56, 10}},
        ChunkCase{"CustomLightingGroup",
                  1,
                  378,
                  [](DeviceLink& l) { return WriteCustomLighting(l, 2, kData.data(), 60); },
                  CMD_WRITE_CUSTOM_LIGHTING,
                  {1024, 1080},
                  {56, 4}},
        ChunkCase{"MacrosEmpty",
                  1,
                  378,
                  [](DeviceLink& l) { return WriteMacros(l, kData.data(), 0); },
                  CMD_WRITE_MACROS,
                  {},
                  {}},
        ChunkCase{"StatusSingleFrame",
                  2,
                  378,
                  [](DeviceLink& l) { return ReadStatus(l, 0, buffer.data(), 6); },
                  CMD_READ_STATUS,
                  {0},
                  {6}},
        ChunkCase{
            "BeginTransfer", 1, 378, [](DeviceLink& l) { return BeginTransfer(l); }, CMD_BEGIN_TRANSFER, {0}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ChunkedReadPlacesEachChunkAtItsOffset)
{
    openLink(2);
    // The extra bytes act as a guard behind the block. Receiver mode is used because it splits the
    // 34 bytes into 24 and 10, so the second reply has to land at info[24].
    uint8_t info[kDeviceInfoSize + 4];
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(ReadDeviceInfo(link, info), LINK_OK);
    for (int i = 0; i < kDeviceInfoSize; ++i) EXPECT_EQ(info[i], i) << i;  // echo data is address + i
    EXPECT_EQ(info[kDeviceInfoSize], 0xEE);                                // nothing past the block
}

// Profiles 0 to 2 are the valid ones. The check comes before any write, and it has to catch
// negative numbers as well as large ones.
TEST_F(LinkTest, ProfileAbove2IsRefusedWithoutIo)
{
    openLink(1);
    for (int profile : {3, 7, -1}) {
        EXPECT_EQ(ReadKeyMap(link, profile, buffer.data()), LINK_BAD_PROFILE);
        EXPECT_EQ(WriteKeyMap(link, profile, kData.data()), LINK_BAD_PROFILE);
        EXPECT_EQ(ReadFnMap(link, profile, buffer.data()), LINK_BAD_PROFILE);
        EXPECT_EQ(WriteFnMap(link, profile, kData.data()), LINK_BAD_PROFILE);
    }
    EXPECT_TRUE(frames().empty());
}

TEST_F(LinkTest, RefusedFrameEndsTransferWithItsCode)
{
    openLink(1);
    ASSERT_TRUE(link.setKeyMapLength(378));
    // Each status has its own result code, so a caller can tell the two refusals apart.
    for (auto [status, code] : {std::pair{0xFF, LINK_REFUSED_FF}, std::pair{0xFE, LINK_REFUSED_FE}}) {
        // Without this the second round would also count the frames of the first.
        device->written.clear();
        int n = 0;
        // The init-capture copies status because C++17 does not let a lambda capture a structured
        // binding directly. The third of the seven frames is the one refused.
        device->responder = [&, status = status](const std::vector<uint8_t>& f, Replies& out) {
            out.push_back(echoReply(f, ++n == 3 ? static_cast<uint8_t>(status) : 0));
        };
        EXPECT_EQ(WriteKeyMap(link, 0, kData.data()), code);
        EXPECT_EQ(frames().size(), 3u);  // stops at the refused frame
    }
}

TEST_F(LinkTest, DeviceVanishingMidTransferFails)
{
    openLink(1);
    ASSERT_TRUE(link.setKeyMapLength(378));
    device->vanishAfterFrames = 2;  // the second frame's reply never comes
    // The loss is reported as a failed write and not as a missing reply, and the next command
    // fails with the same code.
    EXPECT_EQ(WriteKeyMap(link, 0, kData.data()), LINK_WRITE_FAILED);
    EXPECT_EQ(frames().size(), 2u);
    EXPECT_EQ(ReadDeviceInfo(link, buffer.data()), LINK_WRITE_FAILED);
}

// A closed link has no code of its own: it returns LINK_NO_REPLY, the same as a device that stays
// silent.
TEST_F(LinkTest, ClosedLinkCommandsFailWithoutIo)
{
    openLink(1);
    link.setOpen(false);
    EXPECT_EQ(BeginTransfer(link), LINK_NO_REPLY);
    EXPECT_EQ(ReadDeviceInfo(link, buffer.data()), LINK_NO_REPLY);
    EXPECT_TRUE(frames().empty());
}

TEST_F(LinkTest, EndTransferWaitsAfterThePreviousFrame)
{
    openLink(1);
    ASSERT_EQ(BeginTransfer(link), LINK_OK);
    ASSERT_EQ(EndTransfer(link), LINK_OK);
    // The test reads the list of written frames directly here, so it takes the mutex of the device
    // itself.
    std::lock_guard lock(device->mutex);
    ASSERT_EQ(device->written.size(), 2u);
    EXPECT_EQ(device->written[1].bytes[3], CMD_END_TRANSFER);
    // Only a lower bound is checked, so a slow machine cannot make the test fail.
    EXPECT_GE(device->written[1].at - device->written[0].at, std::chrono::milliseconds(10));
}

TEST_F(LinkTest, StatusReadCopiesAtMostOneFrameOfData)
{
    openLink(1);
    std::vector<uint8_t> out(300, 0xEE);
    // Asks for 200 bytes and still gets LINK_OK although just 56 are filled in; the result code
    // does not tell the caller that the rest was left alone. The echoed data counts up from the
    // address, so out[55] is 0x10 + 55.
    ASSERT_EQ(ReadStatus(link, 0x10, out.data(), 200), LINK_OK);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[55], 0x10 + 55);
    EXPECT_EQ(out[56], 0xEE);
}

struct QueryCase {
    const char* name;
    bool silent;
    uint8_t status;
    // First data byte of the reply: 0xFF for a device that is awake, 0x00 for one that is asleep.
    uint8_t byte8;
    bool expected;
};

class QueryReceiver : public LinkTest, public ::testing::WithParamInterface<QueryCase> {};

// The Silent case carries an otherwise good reply, status 0 and byte 8 of 0xFF, so its false
// result comes from the missing answer. One frame is expected even then, which means the query is
// not repeated.
TEST_P(QueryReceiver, TrueOnlyForAnAwakeDevice)
{
    const QueryCase& c = GetParam();
    openLink(2);
    device->silent = c.silent;
    device->responder = [&](const std::vector<uint8_t>& f, Replies& out) {
        auto r = echoReply(f, c.status);
        r[8] = c.byte8;
        out.push_back(r);
    };
    EXPECT_EQ(QueryReceiverLink(link), c.expected);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0][3], CMD_QUERY_RECEIVER_LINK);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryReceiver,
                         ::testing::Values(QueryCase{"Awake", false, 0, 0xFF, true},
                                           QueryCase{"Asleep", false, 0, 0x00, false},
                                           QueryCase{"RefusedFF", false, 0xFF, 0xFF, false},
                                           QueryCase{"RefusedFE", false, 0xFE, 0xFF, false},
                                           QueryCase{"Silent", true, 0, 0xFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a wired link the answer is true even after the link is closed, so true does not prove that
// the device can be reached.
TEST_F(LinkTest, QueryReceiverLinkWiredNeverTouchesDevice)
{
    openLink(1);
    EXPECT_TRUE(QueryReceiverLink(link));
    link.setOpen(false);
    EXPECT_TRUE(QueryReceiverLink(link));
    EXPECT_TRUE(frames().empty());
}

TEST_F(LinkTest, LightFramesGoDirectWhenWired)
{
    openLink(1);
    // 120 bytes are cut into 56, 56 and 8, which puts the last frame at address 112.
    ASSERT_EQ(WriteLightFrame(link, kData.data(), 120), LINK_OK);
    auto f = frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[2][3], CMD_WRITE_LIGHT_FRAME);
    EXPECT_EQ(address(f[2]), 112);
    EXPECT_EQ(f[2][4], 8);
    EXPECT_EQ(device->reads, 3);  // one read per frame
}

TEST_F(LinkTest, LightFramesAreNotSentThroughTheReceiver)
{
    openLink(2);
    // The skipped frame still counts as success, so a caller cannot learn from the result whether
    // the lights were updated.
    EXPECT_EQ(WriteLightFrame(link, kData.data(), 120), LINK_OK);
    EXPECT_TRUE(frames().empty());
}

// The responder runs while BeginTransfer is waiting for its reply, which makes this a call into a
// busy link. WriteLightFrame must give up at once: the running transaction cannot finish until
// this responder returns, so waiting for it would get nowhere.
TEST_F(LinkTest, LightFrameIsDroppedWhileATransactionRuns)
{
    openLink(1);
    int lightResult = 0;
    std::string log;
    device->responder = [&](const std::vector<uint8_t>& f, Replies& out) {
        if (f[3] == CMD_BEGIN_TRANSFER) {
            // Output is on just for the inner call, so the captured text holds the drop message
            // and not the dump of the outer frame.
            setDebugOutputEnabled(true);
            ::testing::internal::CaptureStderr();
            lightResult = WriteLightFrame(link, kData.data(), 40);  // the link is busy now
            log = ::testing::internal::GetCapturedStderr();
            setDebugOutputEnabled(false);
        }
        out.push_back(echoReply(f));
    };
    ASSERT_EQ(BeginTransfer(link), LINK_OK);
    EXPECT_EQ(lightResult, LINK_OK);
    EXPECT_EQ(log, "放弃灯光数据\n");
    // The one frame is that of BeginTransfer.
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(LinkTest, LightFrameReportsARefusal)
{
    openLink(1);
    device->responder = [](const std::vector<uint8_t>& f, Replies& out) { out.push_back(echoReply(f, 0xFF)); };
    // 100 bytes would take two frames, 56 and 44; the refusal of the first keeps the second from
    // being sent.
    EXPECT_EQ(WriteLightFrame(link, kData.data(), 100), LINK_REFUSED_FF);
    EXPECT_EQ(frames().size(), 1u);
}
