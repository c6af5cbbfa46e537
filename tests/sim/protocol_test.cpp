// The firmware side of the command protocol: replies, memory areas, chunked transfers, refusals.
#include "simtest.h"

using namespace simtest;
using sim::Area;

namespace {

// Exercises the command protocol from the device's side: frames go out through an open handle, and
// the tests compare the replies with the memory of the device object. A reply repeats the command,
// length and address of its frame and carries data from byte 8 on. Payloads come from pattern,
// whose bytes rise by 7 and wrap at 256, so seed 1 gives 1, 8, 15 and a chunk stored in the wrong
// place shows up. Refused frames must leave memory as it was, and the record of received frames is
// checked for order and size.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 7 * i);
    return v;
}

TEST(SimProtocol, ReplyEchoesCommandLengthAddressWithChecksum)
{
    OneDevice d("keyboard");
    Reply r = d.send(0x05, 10, 64);
    ASSERT_EQ(r.length, 64);
    EXPECT_EQ(r.bytes[0], 4);
    EXPECT_EQ(r.command(), 0x05);
    EXPECT_EQ(r.bytes[4], 10);
    // The address follows the length with its low byte first, so address 64 appears as 64 and 0.
    EXPECT_EQ(r.bytes[5], 64);
    EXPECT_EQ(r.bytes[6], 0);
    EXPECT_EQ(r.status(), 0);
    // The checksum covers bytes 3 to 63, leaving out the report id and the checksum itself, and is
    // stored low byte first in bytes 1 and 2. The largest sum, 61 * 255 = 15555, fits in 16 bits.
    unsigned sum = 0;
    for (int i = 3; i < 64; ++i) sum += r.bytes[i];
    EXPECT_EQ(r.bytes[1] | (r.bytes[2] << 8), static_cast<int>(sum & 0xFFFF));
    EXPECT_EQ(r.data(10), d.device->memory(Area::Settings, 64, 10));
}

TEST(SimProtocol, DeviceInformationInOneOrTwoChunks)
{
    OneDevice d("keyboard:variant=2");
    // The same 34 bytes are read at once and then as 24 plus 10 from address 24. The way a caller
    // splits the read must not change what it gets.
    std::vector<uint8_t> whole = d.send(0x03, 34, 0).data(34);
    std::vector<uint8_t> chunked = d.send(0x03, 24, 0).data(24);
    auto tail = d.send(0x03, 10, 24).data(10);
    chunked.insert(chunked.end(), tail.begin(), tail.end());
    EXPECT_EQ(whole, chunked);
    EXPECT_EQ(whole[5], 126);  // key slots
    EXPECT_EQ(whole[7], 2);    // variant
}

// Write/read pairs: what a chunked write stores, the matching read returns.
struct RoundTrip {
    const char* device;
    uint8_t writeCommand, readCommand;
    Area area;
    uint16_t base;
    // total need not be a multiple of chunk: 378 bytes in chunks of 56 make six full ones and a
    // last one of 42.
    size_t total, chunk;
};

TEST(SimProtocol, ChunkedWritesReadBackAndLandInMemory)
{
    const RoundTrip cases[] = {
        {"keyboard", 0x09, 0x08, Area::KeyMap, 378, 378, 56},  // key map of profile 1, wired chunks
        {"keyboard", 0x09, 0x08, Area::KeyMap, 756, 378, 24},  // profile 2, receiver chunks
        {"keyboard", 0x27, 0x26, Area::FnMap, 0, 378, 56},     // Fn map of profile 0
        {"keyboard", 0x06, 0x05, Area::Settings, 64, 44, 56},  // settings of profile 1
        {"mouse", 0x06, 0x05, Area::Settings, 256, 66, 24},    // mouse settings of profile 2
        {"mouse", 0x09, 0x08, Area::KeyMap, 378, 48, 56},      // mouse buttons of profile 1
        {"keyboard-5112", 0x09, 0x08, Area::KeyMap, 0, 378, 56}, {"headset", 0x06, 0x05, Area::Settings, 128, 21, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " command " + std::to_string(c.writeCommand));
        OneDevice d(c.device);
        // The seed is the low byte of the base address: 378 gives 122, and 756 gives 244.
        auto data = pattern(c.total, static_cast<uint8_t>(c.base));
        for (size_t off = 0; off < c.total; off += c.chunk) {
            // Shortens the last chunk to what is left. With chunks of 24 the 378 bytes end in one
            // of 18, and a full one would run past the data.
            size_t n = std::min(c.chunk, c.total - off);
            std::vector<uint8_t> part(data.begin() + static_cast<long>(off), data.begin() + static_cast<long>(off + n));
            Reply r = d.send(c.writeCommand, static_cast<uint8_t>(n), static_cast<uint16_t>(c.base + off), part);
            ASSERT_EQ(r.length, 64);
            ASSERT_EQ(r.status(), 0);
        }
        // Checked in the device before the read command is used. If write and read shifted the
        // address in the same way, the round trip alone would not show it.
        EXPECT_EQ(d.device->memory(c.area, c.base, c.total), data);
        std::vector<uint8_t> back;
        for (size_t off = 0; off < c.total; off += c.chunk) {
            size_t n = std::min(c.chunk, c.total - off);
            auto part = d.send(c.readCommand, static_cast<uint8_t>(n), static_cast<uint16_t>(c.base + off)).data(n);
            back.insert(back.end(), part.begin(), part.end());
        }
        EXPECT_EQ(back, data);
    }
}

TEST(SimProtocol, WriteOnlyAreasStoreTheirPayload)
{
    struct Case {
        const char* device;
        uint8_t command;
        Area area;
        uint16_t address;
    };
    const Case cases[] = {
        {"keyboard", 0x15, Area::MacroMemory, 112}, {"keyboard", 0x0B, Area::CustomLighting, 2 * 512 + 56},
        {"keyboard", 0x12, Area::LightFrame, 0},    {"mouse", 0x17, Area::RecoilData, 560},
        {"mouse", 0x15, Area::MacroMemory, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        OneDevice d(c.device);
        // Seeding with the command number gives the areas different contents. The result is read
        // from the device object because this table has no read command to pair with.
        auto data = pattern(56, c.command);
        EXPECT_EQ(d.send(c.command, 56, c.address, data).status(), 0);
        EXPECT_EQ(d.device->memory(c.area, c.address, 56), data);
    }
}

TEST(SimProtocol, ReadOnlyAreasMatchFactoryContents)
{
    struct Case {
        uint8_t command;
        Area area;
    };
    const Case cases[] = {{0x07, Area::DefaultKeyMap},
                          {0x25, Area::DefaultFnMap},
                          {0x1B, Area::LedIndexTable},
                          {0x1A, Area::Status},
                          {0x03, Area::DeviceInfo}};
    OneDevice d("keyboard");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Reply r = d.send(c.command, 6, 0);
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(r.data(6), d.device->memory(c.area, 0, 6));
    }
    // Factory key map: slot 0 is Escape, and every profile starts as the default map.
    EXPECT_EQ(d.device->memory(Area::DefaultKeyMap, 0, 3), (std::vector<uint8_t>{0x20, 0x00, 0x29}));
    // The map of a profile takes 378 bytes, so this compares the whole of profile 2, from byte
    // 756, with the default.
    EXPECT_EQ(d.device->memory(Area::KeyMap, 2 * 378, 378), d.device->memory(Area::DefaultKeyMap, 0, 378));
}

TEST(SimProtocol, MouseInformationDescribesTheSensor)
{
    // The sensor number appears in bytes 9 and 10 with its low byte first: 0x60, then 0x33. The
    // values after it are only required not to be zero.
    OneDevice d("mouse:sensor=0x3360");
    auto info = d.send(0x03, 34, 0).data(34);
    EXPECT_EQ(info[9] | (info[10] << 8), 0x3360);
    EXPECT_GT(info[11], 0);                    // resolution step
    EXPECT_GT(info[12] | (info[13] << 8), 0);  // number of steps
    EXPECT_GT(info[14] | (info[15] << 8), 0);  // lowest resolution
}

TEST(SimProtocol, RefusedFramesChangeNothing)
{
    struct Case {
        const char* what;
        Frame frame;
    };
    const auto payload = pattern(8, 1);
    // The false argument spoils the checksum of an otherwise good frame. The third case starts at
    // 2 * 378 + 512 - 4 = 1264 and is 8 bytes long, so it begins inside the area and has to be
    // refused whole, not stored up to the end.
    const Case cases[] = {
        {"bad checksum", makeFrame(0x09, 8, 0, payload, false)},
        {"length above 56", makeFrame(0x09, 57, 0, payload)},
        {"past the end of the area", makeFrame(0x09, 8, 2 * 378 + 512 - 4, payload)},
        {"unknown command", makeFrame(0x44, 8, 0, payload)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh device, so an earlier refusal cannot influence a later one.
        OneDevice d("keyboard");
        auto before = d.device->memory(Area::KeyMap, 0, 2000);
        Reply r = transact(*d.link, c.frame);
        ASSERT_EQ(r.length, 64);
        // A refusal is answered, not met with silence: the reply has full length, echoes the
        // command and carries status 0xFF.
        EXPECT_EQ(r.command(), c.frame[3]);
        EXPECT_EQ(r.status(), 0xFF);
        EXPECT_EQ(d.device->memory(Area::KeyMap, 0, 2000), before);
    }
    OneDevice pad("mousepad");
    EXPECT_EQ(pad.send(0x08, 24, 0).status(), 0xFF);  // a pad has no key map
}

TEST(SimProtocol, OutputReportsTheInterfaceDoesNotDeclareFail)
{
    OneDevice d("keyboard");
    Frame f = makeFrame(0x01);
    // Byte 0 is not part of the checksum, so the frame is otherwise good and the id alone makes
    // the write fail.
    f[0] = 5;  // no such output report
    EXPECT_EQ(d.link->write(f.data(), f.size(), 1000), -1);
    // One byte more than the report holds: the id and 63 bytes of data make 64.
    std::vector<uint8_t> tooLong(65, 0);
    tooLong[0] = 4;
    EXPECT_EQ(d.link->write(tooLong.data(), tooLong.size(), 1000), -1);
    EXPECT_EQ(d.link->write(f.data(), 0, 1000), -1);
    // A short report is padded with zeros: "04 01 00 01 00" is a whole BeginTransfer.
    const uint8_t shortBegin[5] = {4, 1, 0, 1, 0};
    // The result is the number of bytes handed in, not the padded size. The checksum still holds
    // because the added zeros do not change the sum of 1.
    EXPECT_EQ(d.link->write(shortBegin, 5, 1000), 5);
    Reply r = readReport(*d.link);
    EXPECT_EQ(r.command(), 0x01);
    EXPECT_EQ(r.status(), 0);
    EXPECT_TRUE(d.device->transferOpen());
}

TEST(SimProtocol, TransferStateSoftwareLightingAndLightFrames)
{
    OneDevice d("keyboard");
    EXPECT_FALSE(d.device->softwareLighting());
    d.send(0x01);
    EXPECT_TRUE(d.device->transferOpen());
    d.send(0x02);
    EXPECT_FALSE(d.device->transferOpen());
    d.send(0x1C);
    EXPECT_TRUE(d.device->softwareLighting());
    // Seven writes at addresses 0 to 336, the last with 42 bytes, cover the 378 bytes once. With
    // the extra write at address 0 there are eight commands but two light frames, one for each
    // pass begun at address 0.
    for (uint16_t off = 0; off < 378; off += 56) d.send(0x12, static_cast<uint8_t>(std::min(56, 378 - off)), off);
    d.send(0x12, 56, 0);
    EXPECT_EQ(d.device->lightFrameCount(), 2u);
}

TEST(SimProtocol, HeadsetLightReportsSetItsLeds)
{
    OneDevice d("headset");
    // Red of LEDs 0..6 then 7..12 on selector 0x22; green of LED 8 on selector 0x44.
    auto report = [&](uint8_t selector, uint8_t reg, std::vector<uint8_t> values) {
        // The id, 16 bytes of data and no checksum. The values start at byte 4, and unused places
        // stay 0.
        std::vector<uint8_t> r(17, 0);
        r[0] = 0xFF;
        r[1] = selector;
        r[2] = reg;
        for (size_t i = 0; i < values.size(); ++i) r[4 + i] = values[i];
        return d.link->write(r.data(), r.size(), 1000);
    };
    EXPECT_EQ(report(0x22, 0xAA, {10, 11, 12, 13, 14, 15, 16}), 17);
    EXPECT_EQ(report(0x22, 0xAD, {17, 18, 19, 20, 21, 22}), 17);
    // The 0 is for LED 7 and the 99 for LED 8. The checks below find it in the second colour of
    // that LED, with the first still 0, so the selector has to pick the colour.
    EXPECT_EQ(report(0x44, 0xAE, {0, 99}), 17);
    EXPECT_EQ(d.device->headsetLed(0, 0)[0], 10);
    EXPECT_EQ(d.device->headsetLed(0, 12)[0], 22);
    EXPECT_EQ(d.device->headsetLed(1, 8)[1], 99);
    EXPECT_EQ(d.device->headsetLed(1, 8)[0], 0);
    // Light reports are recorded like command frames even though nothing answers them.
    EXPECT_EQ(d.device->frames().size(), 3u);
    // The light reports get no reply; the command channel still answers.
    EXPECT_EQ(d.send(0x1A, 6, 0).status(), 0);
}

TEST(SimProtocol, FramesAreRecordedInOrderWithTimes)
{
    OneDevice d("keyboard");
    d.send(0x01);
    d.send(0x03, 34, 0);
    d.send(0x02);
    auto frames = d.device->commandFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command(), 0x01);
    EXPECT_EQ(frames[1].command(), 0x03);
    EXPECT_EQ(frames[1].payloadLength(), 34);
    EXPECT_EQ(frames[2].command(), 0x02);
    // Less or equal, because two frames may follow each other within one tick of the clock.
    EXPECT_LE(frames[0].time, frames[1].time);
    EXPECT_LE(frames[1].time, frames[2].time);
    EXPECT_EQ(d.device->commandFrames(0x03).size(), 1u);
    d.device->clearFrames();
    EXPECT_EQ(d.device->frameCount(), 0u);
}

TEST(SimProtocol, RecordingKeepsTheNewestFramesOldestFirst)
{
    // Light reports stream in by the hundred a second: past the limit the oldest give way, and
    // the record still reads oldest first, also after it is cleared and filled again.
    OneDevice d("headset");
    const size_t limit = sim::CEmulatedDevice::kMaxRecordedFrames;
    // Numbers each report in bytes 4 to 6, low byte first, so that 300 is sent as 44, 1, 0.
    // numberOf puts the number together again from the recorded bytes.
    auto send = [&](size_t n) {
        std::vector<uint8_t> r(17, 0);
        r[0] = 0xFF;
        r[1] = 0x22;
        r[2] = 0xAA;
        r[4] = uint8_t(n);
        r[5] = uint8_t(n >> 8);
        r[6] = uint8_t(n >> 16);
        return d.link->write(r.data(), r.size(), 1000);
    };
    auto numberOf = [](const sim::RecordedFrame& f) {
        return size_t(f.bytes[4]) | size_t(f.bytes[5]) << 8 | size_t(f.bytes[6]) << 16;
    };
    // The second round starts after a clear and must give the same result, so clearing also has to
    // forget where the record had got to.
    for (size_t round = 0; round < 2; ++round) {
        for (size_t n = 0; n < limit + 5; ++n) ASSERT_EQ(send(n), 17);
        auto frames = d.device->frames();
        ASSERT_EQ(frames.size(), limit);
        // Numbers 0 to limit + 4 were sent, five more than fit. The oldest five, 0 to 4, are gone,
        // which leaves 5 at the front and limit + 4 at the back.
        EXPECT_EQ(numberOf(frames.front()), 5u);
        EXPECT_EQ(numberOf(frames.back()), limit + 4);
        // The two ends could be right with the middle out of order, so each number has to be one
        // more than the number before it.
        for (size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(numberOf(frames[i]), numberOf(frames[i - 1]) + 1) << i;
        d.device->clearFrames();
        EXPECT_EQ(d.device->frameCount(), 0u);
    }
    // One frame after the last clear checks a record that is far from full, where nothing left
    // from the earlier rounds may show.
    ASSERT_EQ(send(7), 17);
    ASSERT_EQ(d.device->frames().size(), 1u);
    EXPECT_EQ(numberOf(d.device->frames().front()), 7u);
}

}  // namespace
