// The binding loaded for real with dlopen: the project's substitute library and faulty copies.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/casename.h"
#include "headset/audiolibrary.h"
#include "headset/headsetaudio.h"

namespace fs = std::filesystem;

namespace {

// Entry 1 of the candidate list is the substitute, so this depends on the order in which
// audioLibraryCandidates returns its paths and on there being at least two. The index is not
// checked.
fs::path substitutePath()
{
    return audioLibraryCandidates(fs::path(KESTRUNE_BINARY_DIR) / "data")[1];
}
// The faulty copies all keep the real file name, so each one needs a folder of its own.
fs::path variantPath(const char* name)
{
    return fs::path(KESTRUNE_BINARY_DIR) / "testlibs" / name / "libosConfLib.so";
}

// Each test gets its own state folder, so the substitute starts from its defaults.
class AudioLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kestrune-osconf-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The value is copied before setenv runs, because setenv may invalidate the pointer from
        // getenv. The flag tells an unset variable from one set to an empty text, so TearDown can
        // restore either.
        const char* old = std::getenv("XDG_STATE_HOME");
        m_oldState = old ? old : "";
        m_hadState = old != nullptr;
        setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadState)
            setenv("XDG_STATE_HOME", m_oldState.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        // With an error code the removal does not throw, so a leftover folder cannot fail a test
        // that passed.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Loads the substitute into `lib`, runs the start-up on `audio` and reads the state.
    HeadsetAudioState startAndRead(CAudioConfLibrary& lib, CHeadsetAudio& audio)
    {
        // EXPECT rather than ASSERT, since a fatal assertion contains a plain return and does not
        // compile in a function that returns a value. The steps after a failed load therefore
        // still run.
        EXPECT_TRUE(lib.load(substitutePath())) << lib.lastError();
        audio.setLibrary(&lib);
        EXPECT_TRUE(audio.startUp(nullptr));
        HeadsetAudioState s;
        audio.readState(s);
        return s;
    }
    fs::path m_dir;
    std::string m_oldState;
    bool m_hadState = false;
};

TEST_F(AudioLibrary, SubstituteIsFoundInTheProgramDataFolder)
{
    CAudioConfLibrary lib;
    ASSERT_TRUE(lib.loadFromProgramData(fs::path(KESTRUNE_BINARY_DIR) / "data")) << lib.lastError();
    // Pins down which candidate was taken: finding some library is not enough, it must be the one
    // the other tests load directly.
    EXPECT_EQ(lib.loadedPath(), substitutePath());
    for (int i = 0; i < kOsConfEntryCount; ++i) EXPECT_TRUE(lib.hasEntry(i)) << kOsConfEntryNames[i];
}

TEST_F(AudioLibrary, SubstituteStartsWithUsableDefaults)
{
    CAudioConfLibrary lib;
    ASSERT_TRUE(lib.load(substitutePath())) << lib.lastError();
    CHeadsetAudio audio(&lib);
    std::vector<std::string> messages;
    ASSERT_TRUE(audio.startUp(&messages));
    // Start-up returns true even when a step was reported, so only the empty list shows that
    // initialising and reading the features both worked.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(audio.playback().device.type, 1u);
    EXPECT_EQ(audio.capture().device.type, 2u);
    EXPECT_TRUE(audio.voiceChangerAvailable());

    HeadsetAudioState s;
    audio.readState(s);
    // micInSelect is 1 while the microphone is on, the opposite sense of the MuteControl property.
    EXPECT_EQ(s.block.micInSelect, 1);
    EXPECT_EQ(s.block.micInValue, 75);
    EXPECT_EQ(s.block.micMonitorSelect, 0);
    EXPECT_EQ(s.block.micMonitorValue, 50);
    EXPECT_EQ(s.block.magicType, 1);
    // The start-up gave the effect properties their initial value.
    int value = -1;
    EXPECT_TRUE(audio.readInt(true, "Enable_RFX_GFX", nullptr, value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(audio.readInt(true, "EQ_Slider10", nullptr, value));
    // Values the substitute does not take.
    EXPECT_FALSE(audio.writeInt(false, "MagicVoice_Selection", 4));
    // Levels travel as a fraction with 1.0 for level 100, so 1.5 is past the top. Voices 1 to 4
    // travel as 0 to 3, which makes the 4 above one too many.
    EXPECT_FALSE(audio.writeFloat(false, "VolumeScalarControl", 1.5f));
    EXPECT_FALSE(audio.writeInt(false, "GetMaxVol", 1));
    EXPECT_FALSE(audio.writeInt(true, "MuteControl", 1));  // a capture property on the playback endpoint
    EXPECT_FALSE(audio.writeInt(false, "NoSuchProperty", 1));
}

// Run 1 in a child process, run 2 here: the values come back from the state file.
TEST_F(AudioLibrary, SettingsSurviveARestart)
{
    // The first run needs its own process: a library loaded again in this one could still hold the
    // values in memory and hide a state file that was never written. The child inherits
    // XDG_STATE_HOME, so both runs use the same folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CAudioConfLibrary lib;
        // Failed expectations in the child would not reach the parent's result, so the exit code
        // names the step: 10 for loading, 11 for start-up, 12 for a refused setting.
        if (!lib.load(substitutePath())) _exit(10);
        CHeadsetAudio audio(&lib);
        if (!audio.startUp(nullptr)) _exit(11);
        HeadsetAudioState s;
        // The chain stops at the first setting that is refused. Each value differs from the
        // substitute's default, so the parent cannot mistake a default for a restored value.
        bool ok = audio.setMicrophoneLevel(s, 37) && audio.setMicrophoneOn(s, false) &&
                  audio.setMonitoringOn(s, true) && audio.setMonitoringLevel(s, 64) &&
                  audio.setVoiceChangerOn(s, true) && audio.selectVoice(s, 3) && audio.writeEqualiser(kEqPresets[1]);
        // _exit leaves without running destructors or the test framework's own exit code. The
        // settings must therefore be in the state file by the time the write calls return.
        _exit(ok ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code is only meaningful after a normal exit, so a child killed by a signal is
    // caught here first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    CAudioConfLibrary lib;
    CHeadsetAudio audio;
    HeadsetAudioState s = startAndRead(lib, audio);
    EXPECT_EQ(s.block.micInValue, 37);
    EXPECT_EQ(s.block.micInSelect, 0);
    EXPECT_EQ(s.block.micMonitorSelect, 1);
    EXPECT_EQ(s.block.micMonitorValue, 64);
    EXPECT_EQ(s.block.magicEnable, 1);
    EXPECT_EQ(s.block.magicType, 3);
    for (int i = 0; i < kEqBandCount; ++i) {
        int band = 99;
        // The property names count bands from 1 and the preset array from 0: i = 0 compares
        // EQ_Slider1 with the preset's element 0.
        EXPECT_TRUE(audio.readInt(true, ("EQ_Slider" + std::to_string(i + 1)).c_str(), nullptr, band));
        EXPECT_EQ(band, kEqPresets[1][static_cast<size_t>(i)]);
    }
}

TEST_F(AudioLibrary, DamagedStateFileFallsBackToDefaults)
{
    fs::create_directories(m_dir / "Kestrune");
    FILE* f = std::fopen((m_dir / "Kestrune" / "osConfLib-substitute.json").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The text breaks off inside an array, so it is not valid JSON, and the values before the
    // break are unusable too. Had the 7 been taken as a fraction, the level would read as 100 and
    // not the default 75.
    std::fputs("{\"capture\": {\"VolumeScalarControl\": 7, \"MuteControl\": \"x\"}, \"playback\": [", f);
    std::fclose(f);
    CAudioConfLibrary lib;
    CHeadsetAudio audio;
    HeadsetAudioState s = startAndRead(lib, audio);
    EXPECT_EQ(s.block.micInValue, 75);
    EXPECT_EQ(s.block.micInSelect, 1);
}

// When loads is false the test returns early, so messages and voiceChanger count only for variants
// that load.
struct FaultyCase {
    const char* variant;  // nullptr: a file that does not exist
    bool loads;
    std::vector<std::string> messages;
    bool voiceChanger;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from AudioLibrary.
class FaultyLibrary : public AudioLibrary, public ::testing::WithParamInterface<FaultyCase> {};

TEST_P(FaultyLibrary, IsRefusedOrReported)
{
    const FaultyCase& c = GetParam();
    CAudioConfLibrary lib;
    // The state folder was created empty for this test, so the path below it cannot exist.
    fs::path file = c.variant ? variantPath(c.variant) : m_dir / "SDK" / "libosConfLib.so";
    ASSERT_EQ(lib.load(file), c.loads) << lib.lastError();
    if (!c.loads) {
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_FALSE(lib.lastError().empty());
        uint32_t count = 0;
        // A binding that failed to load still has to answer calls, with -1, and not jump through
        // an unset entry.
        EXPECT_EQ(lib.getDeviceCount(0, &count), -1);
        return;
    }
    CHeadsetAudio audio(&lib);
    std::vector<std::string> messages;
    // Both reported failures leave start-up successful with a playback endpoint chosen; they only
    // add a message.
    EXPECT_TRUE(audio.startUp(&messages));
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(audio.playback().found);
    EXPECT_EQ(audio.voiceChangerAvailable(), c.voiceChanger);
}

// A missing file and the noproperty variant are refused at load. A failed initialisation still
// lets the features be read, so the voice changer stays available, while a failed feature read
// turns it off.
INSTANTIATE_TEST_SUITE_P(Headset, FaultyLibrary,
                         ::testing::Values(FaultyCase{nullptr, false, {}, false},
                                           FaultyCase{"noproperty", false, {}, false},
                                           FaultyCase{"initfails", true, {kConfLibInitFailedText}, true},
                                           FaultyCase{"fewfeatures", true, {kFeatureReadFailedText}, false}),
                         [](const auto& info) {
                             // The missing-file case has a null variant, which cannot serve as
                             // text, so it gets a name here.
                             return testCaseName(info.param.variant ? info.param.variant : "missing");
                         });

}  // namespace
