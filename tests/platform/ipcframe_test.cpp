/*
 * Tests the framing that carries an IpcMessage over a byte stream, and the layout of the device
 * list block. Messages are encoded into frames, fed to an IpcFrameReader and taken out again with
 * next, which also reports a broken stream. The damaged frames are made by overwriting chosen
 * bytes of a valid one, so those cases depend on the exact position of the length fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ipcframe.h"

namespace {
IpcMessage sample(const std::string& name, int64_t w, int64_t l, std::vector<uint8_t> data = {})
{
    IpcMessage m;
    m.name = name;
    m.wParam = w;
    m.lParam = l;
    m.data = std::move(data);
    return m;
}
}  // namespace

TEST(IpcFrame, MessagesSurviveByteByByteDelivery)
{
    // The values cover a negative number and the full 64-bit range, and the last message carries
    // exactly the largest data length allowed.
    const std::vector<IpcMessage> sent = {sample("Kestrune", 0, 1), sample("Game_Kill", -1, INT64_MAX),
                                          sample("WM_COPYDATA", 2, 0, {1, 2, 3, 4, 5, 6}),
                                          sample("WM_COPYDATA", 1, 0, std::vector<uint8_t>(kIpcMaxDataLength, 7))};
    std::vector<uint8_t> stream;
    for (const auto& m : sent) {
        const auto f = encodeIpcFrame(m);
        ASSERT_FALSE(f.empty());
        stream.insert(stream.end(), f.begin(), f.end());
    }
    IpcFrameReader reader;
    std::vector<IpcMessage> received;
    // Asking for a message after each single byte makes the reader face every possible split of a
    // frame, including one inside a length field.
    for (uint8_t b : stream) {
        reader.feed(&b, 1);
        IpcMessage m;
        while (reader.next(m) == IpcFrameReader::Result::Message) received.push_back(m);
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(IpcFrame, RefusesToEncodeOversizedMessages)
{
    // An empty name is refused too. The name limit itself is still allowed; one character more is
    // not.
    EXPECT_TRUE(encodeIpcFrame(sample("", 0, 0)).empty());
    EXPECT_TRUE(encodeIpcFrame(sample(std::string(kIpcMaxNameLength + 1, 'n'), 0, 0)).empty());
    EXPECT_TRUE(encodeIpcFrame(sample("x", 0, 0, std::vector<uint8_t>(kIpcMaxDataLength + 1))).empty());
    EXPECT_FALSE(encodeIpcFrame(sample(std::string(kIpcMaxNameLength, 'n'), 0, 0)).empty());
}

TEST(IpcFrame, MalformedFramesBreakTheStream)
{
    const auto good = encodeIpcFrame(sample("Kestrune", 0, 1, {9, 9}));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        // The length is little-endian, so these four bytes read as 0x7FFFFFFF. The reader must
        // refuse it at once, not wait for that many bytes.
        b[0] = 0xFF, b[1] = 0xFF, b[2] = 0xFF, b[3] = 0x7F;  // body length far beyond the bound
        cases.push_back({"huge body", b});
    }
    {
        auto b = good;
        b[4] = 0;  // empty name
        cases.push_back({"empty name", b});
    }
    {
        auto b = good;
        // The name length is the single byte right after the four-byte body length.
        b[4] = 200;  // name longer than the body
        cases.push_back({"name overruns", b});
    }
    {
        auto b = good;
        // The frame ends with a four-byte data length and the two data bytes, so the low byte of
        // that length is six from the end.
        b[b.size() - 6] = 3;  // data length says 3, body holds 2
        cases.push_back({"data length mismatch", b});
    }
    for (const auto& c : cases) {
        IpcFrameReader reader;
        reader.feed(c.bytes);
        IpcMessage m;
        EXPECT_EQ(reader.next(m), IpcFrameReader::Result::Malformed) << c.what;
        // A valid frame after the bad one must not revive the reader, since the start of the next
        // frame can no longer be known.
        reader.feed(good);
        EXPECT_EQ(reader.next(m), IpcFrameReader::Result::Malformed) << c.what << ": stays broken";
        EXPECT_FALSE(decodeIpcFrame(c.bytes.data(), c.bytes.size(), m)) << c.what;
    }
}

TEST(IpcFrame, DeviceListBlockHoldsVersionAndModelRows)
{
    const auto block = buildDeviceListBlock();
    ASSERT_EQ(block.size(), kDeviceListBlockSize);
    // Reads the 32-bit word at index i; memcpy avoids an unaligned access into the byte block.
    auto word = [&](size_t i) {
        uint32_t v;
        std::memcpy(&v, block.data() + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(word(0), 2u);
    EXPECT_EQ(word(1), 3u);
    EXPECT_EQ(word(2), 0u);
    EXPECT_EQ(word(3), 2u);
    // One row per supported model: vendor, product, kind.
    const uint32_t models[][3] = {
        {0x320F, 0x0000, 2}, {0x05AC, 0x024F, 1}, {0x320F, 0x0000, 3}, {0x0C76, 0x0000, 7}, {0x320F, 0x5112, 1}};
    EXPECT_EQ(word(4), 5u);
    // Row m starts at word 5 + 3 * m, so the last row takes words 17 to 19 and the zero padding
    // starts at word 20.
    for (size_t m = 0; m < 5; ++m)
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(word(5 + 3 * m + k), models[m][k]) << m << "," << k;
    for (size_t i = 5 + 3 * 5; i < kDeviceListBlockSize / 4; ++i) ASSERT_EQ(word(i), 0u) << i;
}
