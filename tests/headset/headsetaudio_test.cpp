// The headset audio operations against an in-process library: endpoint choice, features,
// value conversions and what each change writes.
#include <gtest/gtest.h>

#include "common/casename.h"
#include "fakeaudiolib.h"
#include "headset/headsetaudio.h"

namespace {

// Expected results are given as ids. 0 can mean none because no listed device uses it and an
// endpoint not found keeps id 0.
struct EndpointCase {
    const char* what;
    std::vector<OsConfDevice> playback;
    std::vector<OsConfDevice> capture;
    uint32_t playbackId;  // 0: none chosen
    uint32_t captureId;
};

class EndpointChoice : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointChoice, PicksPreferredActiveEndpoints)
{
    const EndpointCase& c = GetParam();
    FakeAudioLib lib;
    lib.playbackDevices = c.playback;
    lib.captureDevices = c.capture;
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    EXPECT_EQ(audio.playback().device.id, c.playbackId) << c.what;
    EXPECT_EQ(audio.playback().found, c.playbackId != 0) << c.what;
    EXPECT_EQ(audio.capture().device.id, c.captureId) << c.what;
}

// Playback is chosen by type before position: with type 4 first and type 7 second, the second
// wins. The last number of an entry is its state, which must be 1 for playback, while a capture
// device of type 2 is taken even with 0.
INSTANTIATE_TEST_SUITE_P(
    Headset, EndpointChoice,
    ::testing::Values(
        EndpointCase{"type 1 beats an earlier type 12", {{10, 12, 0, 1}, {11, 1, 0, 1}}, {{20, 2, 0, 1}}, 11, 20},
        EndpointCase{"inactive type 1 is passed over", {{10, 1, 0, 0}, {11, 12, 0, 1}}, {{20, 2, 0, 1}}, 11, 20},
        EndpointCase{"then 7, then 4", {{10, 4, 0, 1}, {11, 7, 0, 1}}, {{20, 2, 0, 1}}, 11, 20},
        EndpointCase{"no matching output", {{10, 3, 0, 1}}, {{20, 2, 0, 1}}, 0, 20},
        EndpointCase{"capture state is not checked", {{10, 1, 0, 1}}, {{20, 5, 0, 1}, {21, 2, 0, 0}}, 10, 21},
        EndpointCase{"no capture of type 2", {{10, 1, 0, 1}}, {{20, 5, 0, 1}}, 10, 0}),
    [](const auto& info) { return testCaseName(info.param.what); });

TEST(HeadsetAudio, StartUpReportsFailuresAndCarriesOn)
{
    FakeAudioLib lib;
    lib.initResult = 3;
    // Three items are too few for a feature list, so the read itself succeeds and the parsing
    // fails.
    lib.replies["GetSupportFeature"] = "1,2,3";
    CHeadsetAudio audio(&lib);
    std::vector<std::string> messages;
    EXPECT_TRUE(audio.startUp(&messages));
    EXPECT_EQ(messages, (std::vector<std::string>{kConfLibInitFailedText, kFeatureReadFailedText}));
    EXPECT_FALSE(audio.voiceChangerAvailable());
    // Every property whose read failed got its initial value: 10 bands + 14 others.
    EXPECT_EQ(lib.writes().size(), 24u);
    for (const auto& w : lib.writes()) EXPECT_EQ(w.intValue(), 0) << w.property;
}

TEST(HeadsetAudio, StartUpWithoutPlaybackDeviceStops)
{
    FakeAudioLib lib;
    lib.playbackDevices.clear();
    CHeadsetAudio audio(&lib);
    std::vector<std::string> messages;
    EXPECT_FALSE(audio.startUp(&messages));
    // Without a playback endpoint, start-up must stop before it touches any property.
    EXPECT_TRUE(lib.calls.empty());
    CHeadsetAudio none(nullptr);
    EXPECT_FALSE(none.startUp(&messages));
    // Both attempts share the list, so neither a missing device nor a null library may add a
    // message.
    EXPECT_TRUE(messages.empty());
}

TEST(HeadsetAudio, FeatureListKeepsItemsZeroFourSix)
{
    FakeAudioLib lib;
    // All items differ, so picking a wrong position would show. 131073 in place of 131072 also
    // shows that the first item is not simply compared with one value.
    lib.replies["GetSupportFeature"] = "131073,1,2,3,44,5,66,7";
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    EXPECT_TRUE(audio.readFeatures());
    EXPECT_EQ(audio.capture().features, (std::array<int, 3>{131073, 44, 66}));
    EXPECT_TRUE(audio.voiceChangerAvailable());
}

TEST(HeadsetAudio, ReadStateConvertsReplies)
{
    FakeAudioLib lib;
    // This replaces the whole table, so the feature list has to be given again.
    lib.replies = {{"GetSupportFeature", "131072,0,0,0,0,0,0"},
                   {"MuteControl", "1"},
                   {"VolumeScalarControl", "0.5"},
                   {"GetAAMaxVol", "6.0"},
                   {"AAMuteControl", "0"},
                   {"AAVolumeScalarControl", "0.37"},
                   {"Enable_MAGICVOICE", "1"},
                   {"MagicVoice_Selection", "3"}};
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    // Must come before readState, which reads the voice changer only when the features offer it.
    audio.readFeatures();
    HeadsetAudioState s;
    audio.readState(s);
    // Mute and select are opposites: microphone mute 1 gives select 0, and monitoring mute 0 gives
    // select 1.
    EXPECT_EQ(s.micMuted, 1);
    EXPECT_EQ(s.block.micInSelect, 0);
    EXPECT_EQ(s.block.micInValue, 50);
    EXPECT_EQ(s.block.micMonitorSelect, 1);
    EXPECT_EQ(s.block.micMonitorValue, 37);
    EXPECT_EQ(s.block.magicEnable, 1);
    // The library counts voices from 0 and the block from 1, so reply 3 becomes 4.
    EXPECT_EQ(s.block.magicType, 4);
}

TEST(HeadsetAudio, ReadStateLeavesFieldsOnBadOrMissingReplies)
{
    FakeAudioLib lib;
    lib.replies = {{"GetSupportFeature", "0,0,0,0,0,0,0"},  // no voice changer
                   {"MuteControl", "abc"},
                   {"VolumeScalarControl", "nan"},
                   {"Enable_MAGICVOICE", "1"},
                   {"MagicVoice_Selection", "7"}};
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    audio.readFeatures();
    HeadsetAudioState s;
    // Unusual values, some outside the valid ranges, so that any field written or tidied by
    // readState would stand out.
    s.block = {0, 2, 5, -1, 1, 42, 1, 9};
    HeadsetAudioState before = s;
    audio.readState(s);
    // "abc" is no number, and "nan" parses as one but gives no level. The voice replies are never
    // asked for, because the features lack the voice changer.
    EXPECT_EQ(s.block, before.block);
    // No GetAAMaxVol reply is listed, and that is what makes monitoring count as absent. The
    // recorded calls prove the properties were skipped, not read and ignored.
    for (const auto& c : lib.calls) EXPECT_NE(c.property, "AAMuteControl");  // monitoring absent
    for (const auto& c : lib.calls) EXPECT_NE(c.property, "Enable_MAGICVOICE");
}

TEST(HeadsetAudio, LevelAndMuteWrites)
{
    FakeAudioLib lib;
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    HeadsetAudioState s;
    ASSERT_TRUE(audio.setMicrophoneLevel(s, 37));
    auto w = lib.writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].property, "VolumeScalarControl");
    // Level 37 is sent as the fraction 37 / 100.
    EXPECT_FLOAT_EQ(w[0].floatValue(), 0.37f);
    EXPECT_EQ(w[0].param[0], -1);
    EXPECT_EQ(s.block.micInValue, 37);

    // 150 is cut to 100 before the conversion, so 1.0 is written and 100 is kept.
    ASSERT_TRUE(audio.setMonitoringLevel(s, 150));  // clamped
    EXPECT_FLOAT_EQ(lib.writes().back().floatValue(), 1.0f);
    EXPECT_EQ(lib.writes().back().param[0], 0);
    // The table has no reply for this read, so it fails, yet the setter still succeeds and keeps
    // the level.
    EXPECT_EQ(lib.calls.back().property, "AAVolumeControl");  // read back on channel 1
    EXPECT_EQ(lib.calls.back().param[0], 1);
    EXPECT_EQ(s.block.micMonitorValue, 100);

    ASSERT_TRUE(audio.setMicrophoneOn(s, false));
    EXPECT_EQ(lib.writes().back().property, "MuteControl");
    // Switching the microphone on or off is a write to its mute property, so off is sent as 1.
    EXPECT_EQ(lib.writes().back().intValue(), 1);
    EXPECT_EQ(s.micMuted, 1);
    EXPECT_EQ(s.block.micInSelect, 0);

    // A write the chip refuses leaves the state alone.
    lib.writeResults["AAMuteControl"] = 7;
    lib.writeResults["VolumeScalarControl"] = 7;
    HeadsetAudioState before = s;
    EXPECT_FALSE(audio.setMonitoringOn(s, true));
    EXPECT_FALSE(audio.setMicrophoneLevel(s, 10));
    // The state changes only after a successful write, so it keeps matching what the chip plays.
    EXPECT_EQ(s.block, before.block);
    EXPECT_EQ(s.monitorMuted, before.monitorMuted);
}

TEST(HeadsetAudio, VoiceChangerWrites)
{
    FakeAudioLib lib;
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    HeadsetAudioState s;
    audio.setVoiceChangerOn(s, true);
    auto w = lib.writes();
    // Switching on also turns the microphone echo off, as a second write.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].property, "Enable_MAGICVOICE");
    EXPECT_EQ(w[1].property, "Enable_MICECHO");
    EXPECT_EQ(w[1].intValue(), 0);
    audio.setVoiceChangerOn(s, false);
    EXPECT_EQ(lib.writes().size(), 3u);  // switching off leaves the echo alone
    EXPECT_EQ(s.block.magicEnable, 0);

    EXPECT_TRUE(audio.selectVoice(s, 3));
    EXPECT_EQ(lib.writes().back().property, "MagicVoice_Selection");
    // Voice 3 goes out as 2, the reverse of the step that readState makes.
    EXPECT_EQ(lib.writes().back().intValue(), 2);
    EXPECT_EQ(s.block.magicType, 3);
    EXPECT_FALSE(audio.selectVoice(s, 5));
    EXPECT_FALSE(audio.selectVoice(s, 0));
    // Two writes for on, one for off and one for voice 3: voices 5 and 0 were refused before
    // reaching the library.
    EXPECT_EQ(lib.writes().size(), 4u);
    // Refused by the chip: the choice is still kept.
    lib.writeResults["MagicVoice_Selection"] = 1;
    EXPECT_FALSE(audio.selectVoice(s, 1));
    EXPECT_EQ(s.block.magicType, 1);
}

TEST(HeadsetAudio, EqualiserWritesEnableThenBands)
{
    FakeAudioLib lib;
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    EXPECT_TRUE(audio.writeEqualiser(kEqPresets[3]));
    auto w = lib.writes();
    // The enable write comes first and the ten bands follow in order.
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[0].property, "Enable_EQ_GFX");
    EXPECT_EQ(w[0].intValue(), 1);
    for (int i = 0; i < kEqBandCount; ++i) {
        EXPECT_EQ(w[static_cast<size_t>(i + 1)].property, "EQ_Slider" + std::to_string(i + 1));
        EXPECT_EQ(w[static_cast<size_t>(i + 1)].intValue(), kEqPresets[3][static_cast<size_t>(i)]);
        // The equaliser belongs to the playback endpoint, unlike the microphone properties.
        EXPECT_TRUE(w[static_cast<size_t>(i + 1)].playback);
    }
    // Band indexes run from 0 to 9, and index 3 is EQ_Slider4.
    EXPECT_FALSE(audio.writeBand(10, 1));
    EXPECT_TRUE(audio.writeBand(3, -4));
    EXPECT_EQ(lib.writes().back().property, "EQ_Slider4");
}

TEST(HeadsetAudio, UnterminatedReplyIsCut)
{
    FakeAudioLib lib;
    // Fills the buffer to its last byte, so no terminating zero from the caller remains.
    lib.replies["GetMaxVol"] = std::string(kOsConfValueBufferSize, '7');
    CHeadsetAudio audio(&lib);
    audio.chooseEndpoints();
    std::string text;
    ASSERT_TRUE(audio.readText(false, "GetMaxVol", nullptr, text));
    // The last byte is given up for the terminator, so the text ends inside the buffer.
    EXPECT_EQ(text.size(), kOsConfValueBufferSize - 1);
}

TEST(HeadsetAudio, LevelFromFraction)
{
    struct Case {
        double fraction;
        int level;
    };
    // Fractions are cut, not rounded: 0.999 gives 99. The float 0.29 is slightly below 0.29 as a
    // double and would cut to 28, so a small tolerance must lift it to 29 without raising 99.9 to
    // 100. Values outside 0 to 1 are clamped.
    for (Case c : {Case{0.5, 50}, Case{0.37, 37}, Case{0.999, 99}, Case{0.0, 0}, Case{1.7, 100}, Case{-0.2, 0},
                   Case{static_cast<double>(0.29f), 29}}) {
        // -1 is no valid level, so a call that leaves it untouched fails the comparison.
        int level = -1;
        EXPECT_TRUE(levelFromFraction(c.fraction, level));
        EXPECT_EQ(level, c.level) << c.fraction;
    }
}

}  // namespace
