/*
 * Checks the frame layout on its own and then how a DeviceLink carries out one exchange with a
 * scripted device. transact marks the link busy, writes one 64-byte frame and reads at most two
 * reports, judging them by command byte and address. transactDirect writes to the wired interface,
 * reads once and accepts what it gets without setting the busy mark. A link has to be opened
 * first; before that both return LINK_NO_REPLY and write nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>

#include "linkfixture.h"
#include "platform/debugout.h"

using fakehid::echoReply;
using Replies = std::deque<std::vector<uint8_t>>;

namespace {
std::vector<uint8_t> request(uint8_t command)
{
    std::vector<uint8_t> f(64, 0);
    buildFrame(f.data(), command, 0, 0, nullptr, 0);
    return f;
}
// Address and status are patched in after buildFrame, so the checksum in bytes 1 and 2 remains
// that of the unpatched frame.
std::vector<uint8_t> replyFor(uint8_t command, uint8_t status = 0, uint16_t address = 0)
{
    auto r = request(command);
    r[5] = uint8_t(address);
    r[6] = uint8_t(address >> 8);
    r[7] = status;
    return r;
}
}  // namespace

TEST(CommandFrame, BeginTransferFrameAndChecksum)
{
    uint8_t f[kFrameSize];
    buildFrame(f, CMD_BEGIN_TRANSFER, 0, 0, nullptr, 0);
    // With no data, length or address, the sum is just the command byte, hence 01 00 in bytes 1
    // and 2. The array starts uninitialised, so the zeros checked after it must come from
    // buildFrame.
    const uint8_t head[] = {0x04, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(f, head, sizeof head));
    EXPECT_TRUE(std::all_of(f + 8, f + 64, [](uint8_t b) { return b == 0; }));
}

TEST(CommandFrame, PayloadLengthAddressAndChecksumOverBytes3To63)
{
    uint8_t payload[60];
    // The values run from 200 to 255 over the 56 bytes that fit and wrap to 0 to 3 in the four
    // that do not, so the last byte of the frame must be 255.
    std::iota(payload, payload + 60, 200);  // longer than a frame holds: only 56 bytes go in
    uint8_t f[kFrameSize];
    buildFrame(f, 0x09, 56, 0x02CA, payload, sizeof payload);
    EXPECT_EQ(f[4], 56);
    EXPECT_EQ(f[5], 0xCA);
    EXPECT_EQ(f[6], 0x02);
    EXPECT_EQ(f[63], payload[55]);
    uint32_t sum = 0;
    for (int i = 3; i < 64; ++i) sum += f[i];
    // Data 12740, command 9, length 56 and address bytes 202 and 2 add up to 13009, or 0x32D1,
    // stored as D1 32.
    EXPECT_EQ(f[1] | (f[2] << 8), static_cast<int>(sum & 0xFFFF));
    EXPECT_EQ(frameChecksum(f), static_cast<uint16_t>(sum));
}

TEST(CommandFrame, DumpLineGroupsFourBytes)
{
    uint8_t bytes[32];
    std::iota(bytes, bytes + 32, 0);
    // Groups are three spaces apart in the first half and two from the middle onwards, with none
    // at the end. A line holds 32 bytes, so a frame takes two.
    EXPECT_EQ(formatFrameLine(bytes),
              "00 01 02 03   04 05 06 07   08 09 0a 0b   0c 0d 0e 0f  10 11 12 13  14 15 16 17  18 19 1a 1b  "
              "1c 1d 1e 1f");
}

TEST_F(LinkTest, StartsClosedWithFullKeyMapAndReceiverChunk)
{
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.keyMapLength(), 512);
    EXPECT_EQ(link.chunkSize(), 24);
    uint8_t reply[64];
    // A start value other than 0 shows that the count is reset even when nothing is sent.
    uint32_t got = 99;
    auto req = request(CMD_BEGIN_TRANSFER);
    EXPECT_EQ(link.transact(req.data(), req.size(), reply, 64, &got), LINK_NO_REPLY);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(link.transactDirect(req.data(), req.size(), reply, 64, &got), LINK_NO_REPLY);
    EXPECT_TRUE(frames().empty());
    EXPECT_FALSE(link.isBusy());
}

// 2 is the receiver; the other values tried, including 0 and -1, are treated as wired.
TEST_F(LinkTest, ModesSetChunkSizeAndTimeout)
{
    link.setConnectionMode(2);
    EXPECT_TRUE(link.receiverMode());
    EXPECT_EQ(link.chunkSize(), 24);
    EXPECT_EQ(link.timeoutMs(), 5000);
    for (int wired : {0, 1, 3, -1}) {
        link.setConnectionMode(wired);
        EXPECT_FALSE(link.receiverMode());
        EXPECT_EQ(link.chunkSize(), 56);
        EXPECT_EQ(link.timeoutMs(), 1000);
    }
}

TEST_F(LinkTest, KeyMapLengthIsBoundedBy512)
{
    EXPECT_TRUE(link.setKeyMapLength(378));
    // A refused length leaves the earlier one in force.
    EXPECT_FALSE(link.setKeyMapLength(513));
    EXPECT_EQ(link.keyMapLength(), 378);
    EXPECT_TRUE(link.setKeyMapLength(512));
    EXPECT_EQ(link.keyMapLength(), 512);
}

TEST_F(LinkTest, ShortRequestIsPaddedAndLongOneCut)
{
    openLink(1);
    // The two 9s are no valid checksum, yet they must arrive unchanged: transact pads or cuts a
    // request but does not rebuild it.
    const uint8_t shortReq[5] = {4, 9, 9, 0x33, 7};
    uint8_t reply[64];
    uint32_t got = 0;
    EXPECT_EQ(link.transact(shortReq, 5, reply, 64, &got), LINK_OK);
    EXPECT_EQ(got, 64u);
    std::vector<uint8_t> longReq(80, 0x11);
    longReq[0] = kCommandReportId;
    EXPECT_EQ(link.transact(longReq.data(), longReq.size(), reply, 64, &got), LINK_OK);
    auto f = frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].size(), 64u);
    EXPECT_TRUE(std::equal(shortReq, shortReq + 5, f[0].begin()));
    EXPECT_TRUE(std::all_of(f[0].begin() + 5, f[0].end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(f[1].size(), 64u);
    EXPECT_TRUE(std::all_of(f[1].begin() + 1, f[1].end(), [](uint8_t b) { return b == 0x11; }));
}

// How transact judges the reports that arrive after its frame.
struct ReplyCase {
    const char* name;
    int mode;
    // An empty list stands for a device that does not answer.
    std::vector<std::vector<uint8_t>> replies;  // queued after the write
    int expected;
    // 0 where no reply is handed back, because the buffer is cleared in that case.
    uint8_t expectedCommandByte;  // byte 3 of the reply handed back
    int expectedReads;
};

class TransactReplies : public LinkTest, public ::testing::WithParamInterface<ReplyCase> {};

// The replies are queued together on the write, so the read count shows where the link itself
// decided to stop.
TEST_P(TransactReplies, ReadsAtMostTwiceAndJudgesByCommandByte)
{
    const ReplyCase& c = GetParam();
    openLink(c.mode);
    device->responder = [&](const std::vector<uint8_t>&, Replies& out) {
        for (const auto& r : c.replies) out.push_back(r);
    };
    auto req = request(0x05);
    uint8_t reply[64];
    // The filler makes a buffer that was left untouched differ from one that was zeroed.
    std::memset(reply, 0x5A, sizeof reply);
    uint32_t got = 0;
    EXPECT_EQ(link.transact(req.data(), req.size(), reply, 64, &got), c.expected);
    EXPECT_EQ(reply[3], c.expectedCommandByte);
    EXPECT_EQ(device->reads, c.expectedReads);
    EXPECT_FALSE(link.isBusy());
}

// The late chunks have the right command but address 0x38 or 0x70 instead of the requested 0, so
// they count as strays. After a stray followed by silence the result is LINK_NO_REPLY and the
// stray's bytes are gone, while two strays hand back the last one. A 0xAA reply ends the exchange
// only in receiver mode. The four-byte reply is accepted although its checksum bytes are zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactReplies,
    ::testing::Values(
        ReplyCase{"Match", 1, {replyFor(0x05)}, LINK_OK, 0x05, 1},
        ReplyCase{"StrayThenMatch", 1, {replyFor(0x07), replyFor(0x05)}, LINK_OK, 0x05, 2},
        ReplyCase{"TwoStraysAreNoAnswer", 1, {replyFor(0x07), replyFor(0x08)}, LINK_FOREIGN_REPLY, 0x08, 2},
        ReplyCase{"Silence", 1, {}, LINK_NO_REPLY, 0x00, 2},
        ReplyCase{"LateChunkThenMatch", 1, {replyFor(0x05, 0, 0x38), replyFor(0x05)}, LINK_OK, 0x05, 2},
        ReplyCase{"TwoLateChunks", 1, {replyFor(0x05, 0, 0x38), replyFor(0x05, 0, 0x70)}, LINK_FOREIGN_REPLY, 0x05, 2},
        ReplyCase{"StrayThenSilence", 1, {replyFor(0x07)}, LINK_NO_REPLY, 0x00, 2},
        ReplyCase{"ReceiverAnswers", 2, {replyFor(0xAA)}, LINK_RECEIVER_ONLY, 0xAA, 1},
        ReplyCase{"StrayThenReceiver", 2, {replyFor(0x07), replyFor(0xAA)}, LINK_RECEIVER_ONLY, 0xAA, 2},
        ReplyCase{"AaIsOrdinaryWhenWired", 1, {replyFor(0xAA), replyFor(0x05)}, LINK_OK, 0x05, 2},
        ReplyCase{"ShortReplyReadsAsZeros", 1, {{0x04, 0x00, 0x00, 0x05}}, LINK_OK, 0x05, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, FailedWriteReadsNothing)
{
    openLink(1);
    device->writeFails = true;
    auto req = request(0x05);
    uint8_t reply[64];
    uint32_t got = 0;
    EXPECT_EQ(link.transact(req.data(), req.size(), reply, 64, &got), LINK_WRITE_FAILED);
    EXPECT_EQ(device->reads, 0);
    EXPECT_EQ(link.transactDirect(req.data(), req.size(), reply, 64, &got), LINK_WRITE_FAILED);
}

TEST_F(LinkTest, BusyOnlyDuringFullTransaction)
{
    openLink(1);
    bool busyInside = false;
    device->responder = [&](const std::vector<uint8_t>& f, Replies& out) {
        busyInside = link.isBusy();
        out.push_back(echoReply(f));
    };
    auto req = request(0x05);
    uint8_t reply[64];
    uint32_t got;
    link.transact(req.data(), req.size(), reply, 64, &got);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(link.isBusy());
    link.transactDirect(req.data(), req.size(), reply, 64, &got);
    // The responder has set the flag again during the direct call, so this value belongs to that
    // call. Code that relies on isBusy does not see direct transactions.
    EXPECT_FALSE(busyInside);
}

TEST_F(LinkTest, DirectTransactionUsesWiredInterfaceAndReadsOnce)
{
    openLink(2);
    link.receiverInterface().close();  // would fail if used
    device->responder = [](const std::vector<uint8_t>&, Replies& out) { out.push_back(replyFor(0x07)); };
    auto req = request(0x12);
    uint8_t reply[64];
    uint32_t got = 0;
    // The reply carries command 0x07 for a request of 0x12 and is still accepted, so judging it is
    // left to the caller.
    EXPECT_EQ(link.transactDirect(req.data(), req.size(), reply, 64, &got), LINK_OK);
    EXPECT_EQ(reply[3], 0x07);
    EXPECT_EQ(device->reads, 1);
}

TEST_F(LinkTest, FramesAndRepliesAreDumped)
{
    openLink(1);
    setDebugOutputEnabled(true);
    ::testing::internal::CaptureStderr();
    BeginTransfer(link);
    std::string out = ::testing::internal::GetCapturedStderr();
    // The switch outlasts this test, so it is turned off again.
    setDebugOutputEnabled(false);
    const std::string frameLine =
        "04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00";
    const std::string zeros =
        "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00";
    // The reply dump follows the matched part, which is why the test searches for the text instead
    // of comparing all of it.
    EXPECT_NE(out.find("命令\n" + frameLine + "\n" + zeros + "\n返回\n"), std::string::npos) << out;
}
