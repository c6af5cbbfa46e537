// The headset's sound model: equaliser types, custom curves and what is stored.
#include <gtest/gtest.h>

#include "fakeaudiolib.h"
#include "headset/de6533audio.h"

namespace {

// Runs the sound model on the recording library. Only the endpoints are chosen, not the full
// start-up, because start-up writes initial values that would upset the write counts. lib is
// declared before control, which takes its address, and so is destroyed after it.
class De6533Audio : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.audio().chooseEndpoints();
        control.setStoreHandler([this](const CDe6533AudioControl&) { ++stores; });
    }
    std::vector<std::string> writtenProperties() const
    {
        std::vector<std::string> out;
        for (const auto& w : lib.writes()) out.push_back(w.property);
        return out;
    }
    // Curve number i has i in all ten bands, so a single band tells which curve is in use. The
    // calls and stores made while adding are wiped, and a test counts only what follows.
    void addCurves(int n)
    {
        for (int i = 0; i < n; ++i) {
            EqBands b{};
            b.fill(i);
            ASSERT_EQ(control.saveCustomCurve("Curve" + std::to_string(i), b), SaveCurveResult::Added);
        }
        lib.calls.clear();
        stores = 0;
    }
    FakeAudioLib lib;
    CDe6533AudioControl control{&lib};
    int stores = 0;
};

TEST_F(De6533Audio, PresetWritesAllBandsAndStores)
{
    EXPECT_TRUE(control.applyEqType(4));
    EXPECT_EQ(control.block().eqType, 4);
    EXPECT_EQ(control.bands(), kEqPresets[3]);
    // One write for Enable_EQ_GFX and ten for the bands.
    EXPECT_EQ(lib.writes().size(), 11u);
    EXPECT_EQ(stores, 1);
    // Types count from 1, so type 4 is kEqPresets[3]. 0 and 14 lie just outside the range that
    // ends with the custom type 13, and a refused type must not store.
    for (int bad : {0, 14, -1}) EXPECT_FALSE(control.applyEqType(bad));
    EXPECT_EQ(stores, 1);
}

TEST_F(De6533Audio, MovingABandUnderAPresetSwitchesToCustom)
{
    addCurves(2);
    control.applyEqType(4);
    lib.calls.clear();
    stores = 0;
    EXPECT_TRUE(control.moveBand(3, 6));
    EXPECT_EQ(control.block().eqType, kEqTypeCustom);
    // The bands now match no saved curve, so the selection is dropped although two curves exist.
    EXPECT_EQ(control.block().customEqSelectIndex, -1);
    // Only the moved band is written, index 3 as EQ_Slider4, with no enable write and no store.
    EXPECT_EQ(writtenProperties(), std::vector<std::string>{"EQ_Slider4"});
    EXPECT_EQ(control.bands()[3], 6);
    EXPECT_EQ(stores, 0);
    EXPECT_FALSE(control.moveBand(10, 1));
}

TEST_F(De6533Audio, CustomTypeAppliesTheSelectedCurve)
{
    addCurves(3);
    EXPECT_TRUE(control.applyCustomCurve(1));
    EXPECT_EQ(control.bands()[0], 1);
    EXPECT_EQ(control.block().customEqSelectIndex, 1);
    // With three curves the valid indexes are 0 to 2.
    EXPECT_FALSE(control.applyCustomCurve(3));
    EXPECT_FALSE(control.applyCustomCurve(-1));
    control.applyEqType(2);
    lib.calls.clear();
    // Type 13 carries no curve number. It goes back to the index remembered from
    // applyCustomCurve(1), which the preset in between left alone.
    EXPECT_TRUE(control.applyEqType(13));
    EXPECT_EQ(control.block().eqType, 13);
    EXPECT_EQ(writtenProperties().front(), "Enable_EQ_GFX");
    EXPECT_EQ(control.bands()[9], 1);
}

TEST_F(De6533Audio, SavingCurves)
{
    EqBands b{};
    b.fill(3);
    // An empty name means overwriting the selected curve, so without a selection there is nothing
    // to do.
    EXPECT_EQ(control.saveCustomCurve("", b), SaveCurveResult::Nothing);  // nothing selected
    EXPECT_EQ(control.saveCustomCurve("Bass", b), SaveCurveResult::Added);
    EXPECT_EQ(control.block().customEqSelectIndex, 0);
    // Names are compared without regard to case.
    EXPECT_EQ(control.saveCustomCurve("bASS", b), SaveCurveResult::Duplicate);
    b.fill(-2);
    EXPECT_EQ(control.saveCustomCurve("", b), SaveCurveResult::Updated);
    EXPECT_EQ(control.customCurves()[0].bands, b);
    EXPECT_EQ(control.customCurves().size(), 1u);

    // "Bass" plus these curves reach the limit exactly, and the helper checks that each one was
    // still added.
    addCurves(kMaxCustomEqCurves - 1);
    EXPECT_EQ(control.saveCustomCurve("Twenty-first", b), SaveCurveResult::Nothing);
    EXPECT_EQ(control.customCurves().size(), static_cast<size_t>(kMaxCustomEqCurves));
    // addCurves reset the counter, so this covers only the save refused at the limit.
    EXPECT_EQ(stores, 0);
}

TEST_F(De6533Audio, DeletingCurves)
{
    EXPECT_FALSE(control.deleteSelectedCurve());
    addCurves(2);
    control.applyEqType(13);
    control.applyCustomCurve(1);
    // Deleting index 1 of two moves the selection to index 0 and applies that curve at once.
    EXPECT_TRUE(control.deleteSelectedCurve());
    EXPECT_EQ(control.customCurves().size(), 1u);
    EXPECT_EQ(control.block().customEqSelectIndex, 0);
    EXPECT_EQ(control.bands()[0], 0);  // "Curve0" applied

    lib.calls.clear();
    EXPECT_TRUE(control.deleteSelectedCurve());  // the only one left
    EXPECT_TRUE(control.customCurves().empty());
    // With no curve left the custom type has nothing to play, so the model falls back to type 1
    // and its preset.
    EXPECT_EQ(control.block().eqType, 1);
    EXPECT_EQ(control.block().customEqSelectIndex, -1);
    EXPECT_EQ(control.bands(), kEqPresets[0]);
    EXPECT_EQ(lib.writes().size(), 11u);  // the chip plays preset 1 as shown
}

TEST_F(De6533Audio, RefusedLevelIsNotStoredButVoiceIs)
{
    // Any result other than 0 counts as a refusal.
    lib.writeResults["VolumeScalarControl"] = 1;
    lib.writeResults["MagicVoice_Selection"] = 1;
    EXPECT_FALSE(control.setMicrophoneLevel(20));
    EXPECT_EQ(stores, 0);
    // The call reports the refusal, yet the choice is kept and stored, unlike the level above.
    EXPECT_FALSE(control.selectVoice(2));
    EXPECT_EQ(control.block().magicType, 2);
    EXPECT_EQ(stores, 1);
    EXPECT_TRUE(control.setMonitoringLevel(20));
    EXPECT_EQ(stores, 2);
}

TEST_F(De6533Audio, LoadFromProfilePicksBandsInUse)
{
    std::vector<CustomEqCurve> curves{{"A", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"B", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}};
    std::vector<EqBands> presets(kEqPresets, kEqPresets + kEqPresetCount);
    // Entry 2 belongs to type 3. A first band of 9 proves that the bands came from the profile and
    // not from kEqPresets.
    presets[2].fill(9);  // the profile may carry its own preset values

    struct Case {
        int type, index;
        int firstBand;
        int indexAfter;
    };
    // With two curves, 13/1 takes curve B and 3/0 the profile's third preset. Types 0 and 20 are
    // out of range and use the first preset. Indexes 5 and 7 are past the end and become 0, so
    // 13/7 plays curve A, while -1 stays as no selection.
    for (Case c : {Case{13, 1, 2, 1}, Case{3, 0, 9, 0}, Case{0, -1, kEqPresets[0][0], -1},
                   Case{20, 5, kEqPresets[0][0], 0}, Case{13, 7, 1, 0}}) {
        HeadsetSystemSettings block;
        block.eqType = c.type;
        block.customEqSelectIndex = c.index;
        control.loadFromProfile(block, presets, curves);
        EXPECT_EQ(control.bands()[0], c.firstBand) << c.type << "/" << c.index;
        EXPECT_EQ(control.block().customEqSelectIndex, c.indexAfter) << c.type << "/" << c.index;
    }
}

}  // namespace
