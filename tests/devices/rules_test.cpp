// Rules of the device objects that need no device: model recognition, the reference layout and
// position maps, the settings blocks, resolution conversions and the page display rules.
#include <gtest/gtest.h>

#include "devices/keyboarddevice.h"
#include "devices/keyboardmodels.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/settingsblock.h"
#include "devicetestkit.h"

// Known inputs go into the lookup, layout, settings and conversion functions, and the results are
// compared with values worked out by hand. Encoding turns profile fields into the bytes a device
// gets, with an effect table translating the mode, and decoding goes the other way; several tests
// run both to show that they agree. The page tests use a recording view that keeps the texts,
// selections and tabs set on it. Device objects built here are never opened, so calls that would
// reach a device return 0.
TEST(KeyboardModels, RecognisedFromProductVersionAndVariant)
{
    // For product 0x024F with variant 0 the version decides: 255 is still Corin and 256 is already
    // Brisk. Variant 1 gives Fable at both 600 and 900, although 900 with variant 0 matches
    // nothing. For 0x5112 the rows with version 0 are told apart by variant alone.
    struct Case {
        uint16_t product, version;
        uint8_t variant;
        int index;  // -1: none
    } cases[] = {
        {0x024F, 1, 0, MODEL_CORIN},
        {0x024F, 255, 0, MODEL_CORIN},
        {0x024F, 256, 0, MODEL_BRISK},
        {0x024F, 600, 0, MODEL_ARDENT},
        {0x024F, 600, 2, MODEL_LUMEN},
        {0x024F, 600, 1, MODEL_FABLE},
        {0x024F, 1300, 0, MODEL_QUILL},
        {0x024F, 1700, 0, MODEL_WREN},
        {0x024F, 900, 0, -1},
        {0x024F, 0, 0, -1},
        {0x024F, 900, 1, MODEL_FABLE},
        {0x024F, 2000, 0, -1},
        {0x5112, 600, 1, MODEL_PAIR},
        {0x5112, 0, 2, MODEL_ARDENT_ARGB},
        {0x5112, 0, 3, -1},
        {0x5112, 0, 4, MODEL_SABLE},
        {0x5112, 0, 6, MODEL_WREN_HHKB},
        {0x5112, 0, 7, MODEL_WREN_WK},
        {0x5112, 0, 8, MODEL_TUNDRA},
        {0x1234, 600, 1, -1},
    };
    for (const Case& c : cases) {
        auto m = identifyModel(c.product, c.version, c.variant);
        SCOPED_TRACE(testing::Message() << std::hex << c.product << " v" << std::dec << c.version << " var"
                                        << int(c.variant));
        if (c.index < 0) {
            EXPECT_FALSE(m);
        } else {
            // Must stop the test on no match, because the next lines dereference the result.
            ASSERT_TRUE(m);
            EXPECT_EQ(m->index, c.index);
            EXPECT_STREQ(m->name, keyboardModelName(c.index));
        }
    }
    // Checks one name against a literal. The loop compares two lookups with each other, which
    // would still agree if both gave the same wrong name.
    EXPECT_STREQ(identifyModel(0x024F, 600, 2)->name, "Lumen");
}

TEST(KeyboardLayout, PositionsFindTheirSlotsAndLeds)
{
    uint8_t map[512] = {};
    uint8_t leds[512] = {};
    // Slot 3 holds Escape (position 0), slot 1 holds F1 (position 1); Escape also in slot 5
    // (the first slot wins); the Fn key (position 110) is nowhere.
    const uint8_t esc[3] = {0x20, 0x00, 0x29}, f1[3] = {0x20, 0x00, 0x3A};
    // A key map entry is three bytes, so slot n starts at 3 * n: offset 9 is slot 3, 15 is slot 5
    // and 3 is slot 1.
    std::memcpy(map + 9, esc, 3);
    std::memcpy(map + 15, esc, 3);
    std::memcpy(map + 3, f1, 3);
    // The LED table has one byte per slot, so it is indexed by the slot itself, not by three times
    // the slot.
    leds[3] = 40;
    leds[1] = 7;
    // Six slots means 0 to 5, so the second Escape in slot 5 is within reach and the first-slot
    // rule is really tested.
    KeyPositionMaps m = buildKeyPositionMaps(map, 6, leds);
    EXPECT_EQ(m.keySlot[0], 3);
    EXPECT_EQ(m.ledNumber[0], 40);
    EXPECT_EQ(m.keySlot[1], 1);
    EXPECT_EQ(m.ledNumber[1], 7);
    EXPECT_EQ(m.keySlot[110], kNoSlot);
    EXPECT_EQ(m.ledNumber[110], kNoSlot);
    // Slots at or beyond the slot count are not looked at.
    EXPECT_EQ(buildKeyPositionMaps(map, 3, leds).keySlot[0], kNoSlot);

    uint8_t fn[512] = {};
    fn[9] = 0x30;  // slot 3 (Escape) has an Fn function
    fn[3] = 0xFF;  // slot 1: 255 means none
    // The Fn layer is found through the key slots in m. Slot 3 belongs to position 0, so only that
    // position is listed; slot 1 is left out because its first byte is 255.
    FnLayerData d = buildFnLayerData(m, fn, 6);
    EXPECT_EQ(d.fnPositions, std::vector<int>{0});
    EXPECT_EQ(d.fnSlot[0], 3);
    EXPECT_EQ(d.fnSlot[1], kNoSlot);
}

TEST(KeyboardLayout, ModelCorrectionsOfCustomColourLeds)
{
    std::array<uint8_t, kKeyPositionCount> leds;
    // The filler 9 is none of the corrected values, so an entry that still holds 9 was not
    // touched.
    leds.fill(9);
    applyCustomColourLedCorrections(leds, 0x024F, 1600, "Wren");
    EXPECT_EQ(leds[0], 1);
    EXPECT_EQ(leds[21], 0);
    leds.fill(9);
    applyCustomColourLedCorrections(leds, 0x5112, 0, "Ardent-ARGB");
    // Positions 35, 56, 37 and 58 get LEDs 13, 42, 43 and 70. Position 0 keeps its 9, which shows
    // that the Wren correction is not applied to this model.
    EXPECT_EQ((std::array<int, 4>{leds[35], leds[56], leds[37], leds[58]}), (std::array<int, 4>{13, 42, 43, 70}));
    EXPECT_EQ(leds[0], 9);
    // The whole name counts: Wren-WK has no key preview but Wren does, so matching on the
    // beginning of the name would be wrong.
    EXPECT_TRUE(modelHasNoKeyPreview("Wren-WK"));
    EXPECT_FALSE(modelHasNoKeyPreview("Wren"));
}

namespace {
EffectTable shiftedTable()
{
    // Shifting by 100 makes the lookup visible: mode 5 must appear as 105, so a mode sent
    // untranslated would be caught. Entries 29 and 30, the host-driven effects, map to themselves.
    EffectTable t;
    for (int i = 0; i < 32; ++i) t.push_back(i + 100);
    t[29] = 29;
    t[30] = 30;
    return t;
}
}  // namespace

TEST(KeyboardSettingsBlock, EncodesTheProfileFields)
{
    KeyboardSettingsBlock cache{};
    cache[10] = 0x5A;  // bytes the program does not own stay as read
    cache[16] = 7;
    LightSetting l{};
    l.mode = 5;
    l.brightness = 3;
    l.speed = 1;
    l.direction = 1;
    l.multiColor = 1;
    l.red = 10;
    l.green = 20;
    l.blue = 30;
    l.zzccMode = 4;
    l.customGroup = 2;
    KeyboardSystemSettings s{};
    s.wFlag = 1;
    s.key6Flag = 1;
    s.winFlag = 1;
    s.pollingRate = 3;
    // The encoder starts from the cached block and overwrites the bytes it owns. Byte 10 therefore
    // keeps 0x5A, while byte 16 becomes 0 although the cache held 7. The last argument ends up in
    // byte 0.
    KeyboardSettingsBlock b = encodeKeyboardSettings(cache, l, s, shiftedTable(), 2);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 105);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(b[3], 2);  // 3 - speed
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ((std::array<int, 3>{b[6], b[7], b[8]}), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(b[10], 0x5A);
    EXPECT_EQ(b[16], 0);
    // Bytes 18 to 22 hold zzccMode, the three flags and the polling rate, in that order.
    EXPECT_EQ((std::array<int, 5>{b[18], b[19], b[20], b[21], b[22]}), (std::array<int, 5>{4, 1, 1, 1, 3}));
    EXPECT_EQ(b[25], 2);

    // Modes above 30 count as mode 0; the host-driven effects are sent as "keep".
    l.mode = 40;
    EXPECT_EQ(encodeKeyboardSettings(cache, l, s, shiftedTable(), 0)[1], 100);
    l.mode = 29;
    // The table has 29 for this mode, but the encoder sends the keep value in its place.
    EXPECT_EQ(encodeKeyboardSettings(cache, l, s, shiftedTable(), 0)[1], kKeepEffect);
}

TEST(KeyboardSettingsBlock, DecodesBackIntoTheProfileFields)
{
    KeyboardSettingsBlock b{};
    b[1] = 105;
    b[2] = 2;
    b[3] = 1;
    b[18] = 3;
    b[19] = 1;
    b[21] = 1;
    b[25] = 4;
    LightSetting l{};
    KeyboardSystemSettings s{};
    // Both fields are set beforehand to show how decoding treats them: layerIndex is reset to 0,
    // while repeat keeps its 9.
    s.layerIndex = 2;
    s.repeat = 9;
    // Decoding searches the table backwards: 105 stands at index 5, so the mode is 5. The speed
    // byte 1 becomes 3 - 1 = 2.
    decodeKeyboardSettings(b, shiftedTable(), l, s);
    EXPECT_EQ(l.mode, 5);
    EXPECT_EQ(l.speed, 2);
    EXPECT_EQ(l.zzccMode, 3);
    EXPECT_EQ(l.customGroup, 4);
    EXPECT_EQ(s.wFlag, 1);
    EXPECT_EQ(s.winFlag, 1);
    EXPECT_EQ(s.layerIndex, 0);
    EXPECT_EQ(s.repeat, 9);

    // 0xFE keeps the effect in place.
    b[1] = kKeepEffect;
    // The mode is set first because a keep byte carries no effect number; decoding must leave the
    // 29 that is already there.
    l.mode = 29;
    decodeKeyboardSettings(b, shiftedTable(), l, s);
    EXPECT_EQ(l.mode, 29);

    // Speeds run 0-3 (sent as 3 - speed); a larger one is sent as the fastest, never wrapped to
    // 0xFF, and brightness is held at level 4.
    const struct {
        int speed, brightness;
        uint8_t speedByte, brightnessByte;
        int speedBack;
    } speeds[] = {{0, 0, 3, 0, 0}, {3, 4, 0, 4, 3}, {4, 5, 0, 4, 3}, {200, 255, 0, 4, 3}};
    for (const auto& c : speeds) {
        LightSetting in{};
        in.speed = uint8_t(c.speed);
        in.brightness = uint8_t(c.brightness);
        // A speed of 200 is held at 3 and sent as 0, which decodes to 3 again. Out-of-range input
        // thus comes back as the nearest valid value, not as it went in.
        const KeyboardSettingsBlock block = encodeKeyboardSettings({}, in, {}, shiftedTable(), 0);
        EXPECT_EQ(block[3], c.speedByte) << c.speed;
        EXPECT_EQ(block[2], c.brightnessByte) << c.brightness;
        LightSetting out{};
        decodeKeyboardSettings(block, shiftedTable(), out, s);
        EXPECT_EQ(out.speed, c.speedBack) << c.speed;
    }
}

TEST(MouseSettingsBlock, StagesScreenAndCorrection)
{
    MouseSettingsInput in;
    in.light.mode = 12;  // 10 and above count as 0
    in.light.speed = 0;
    in.stages = {DpiStage{1, 0, 3, 3, 255, 0, 0}, DpiStage{1, 1, 0x0102, 0x0304, 0, 255, 0},
                 DpiStage{0, 0, 47, 47, 0, 0, 255}};
    in.activeStage = 1;
    in.reportRate = 2;
    in.corrections = {CorrectionEntry{5, 6, 0, "a"}};
    EffectTable t = {50, 51, 52};
    auto b = encodeMouseSettings(in, t, 1, 1, 2560, 1440);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 50);
    EXPECT_EQ(b[3], 3);
    EXPECT_EQ(b[11], 2);
    EXPECT_EQ(b[12], 1);
    // Each stage takes nine bytes: two flags, two resolution values with the low byte first, then
    // red, green and blue. Stage 1 starts at 23, so 0x0102 goes out as 0x02, 0x01.
    EXPECT_EQ((std::array<int, 9>{b[23], b[24], b[25], b[26], b[27], b[28], b[29], b[30], b[31]}),
              (std::array<int, 9>{1, 1, 0x02, 0x01, 0x04, 0x03, 0, 255, 0}));
    // Three stages fill the bytes up to 40. The 18 after them are room for two more stages and
    // must be zero when those are not given.
    for (int i = 41; i <= 58; ++i) EXPECT_EQ(b[size_t(i)], 0) << i;
    EXPECT_EQ(b[59], 1);
    // The screen size is sent low byte first: 2560 is 0x0A00, so byte 60 is 0 and byte 61 is 10.
    EXPECT_EQ(b[60] | b[61] << 8, 2560);
    EXPECT_EQ(b[62] | b[63] << 8, 1440);
    EXPECT_EQ(b[64], 0);  // no correction selected
    EXPECT_EQ(b[65], 0);
    // This entry has its third field set to 1, which marks it as the selected one. Its two values
    // go out in reverse order, 9 in byte 64 and 8 in byte 65.
    in.corrections.push_back(CorrectionEntry{8, 9, 1, "b"});
    b = encodeMouseSettings(in, t, 1, 1, 0, 0);
    EXPECT_EQ(b[64], 9);
    EXPECT_EQ(b[65], 8);

    uint8_t block[kMouseSettingsReadSize] = {};
    block[1] = 52;
    block[3] = 0;
    block[9] = 7;
    block[12] = 3;
    block[68] = 0x11;
    block[70] = 0x22;
    LightSetting l{};
    uint8_t stage = 0;
    // Effect byte 52 is at index 2 of the table and speed byte 0 means 3. Byte 9 is cleared in the
    // cache even though the device reported 7, and bytes 68 and 70 are handed back separately.
    MouseSettingsRead r = decodeMouseSettings(block, t, l, stage);
    EXPECT_EQ(l.mode, 2);
    EXPECT_EQ(l.speed, 3);
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(r.cache[9], 0);
    EXPECT_EQ(r.extra[0], 0x11);
    EXPECT_EQ(r.byte70, 0x22);
}

TEST(MouseResolution, StepsAndCountsPerInch)
{
    // The numbers after the sensor are the increment per step, the highest step and the resolution
    // at step 0. For the second sensor, step 10 gives 100 + 10 * 50 = 600.
    MouseResolution s3325{kSensor3325, 100, 73, 200};
    MouseResolution other{0x1234, 50, 100, 100};
    struct Case {
        const MouseResolution* r;
        int step, cpi;
    } shown[] = {{&s3325, 60, 7400}, {&s3325, 40, 4200}, {&s3325, 48, 5000}, {&other, 10, 600}, {&other, 0, 100}};
    // With the first sensor, steps up to 48 add 100 each, so step 48 is 200 + 4800 = 5000. Later
    // steps add 200 each, so step 60 is 5000 + 12 * 200 = 7400.
    for (const Case& c : shown) EXPECT_EQ(c.r->stepToResolution(c.step), c.cpi) << c.step;
    struct Typed {
        const MouseResolution* r;
        int cpi, step;
    } typed[] = {{&s3325, 3000, 28}, {&s3325, 7400, 60},  {&s3325, 5000, 48}, {&s3325, 5199, 48},
                 {&s3325, 50, 0},    {&s3325, 99999, 73}, {&other, 50, 0},    {&other, 600, 10}};
    // A resolution between two steps goes down to the lower one, so 5199 gives step 48. Values
    // below the range give step 0 and values above it give the highest step, 73.
    for (const Typed& c : typed) EXPECT_EQ(c.r->resolutionToStep(c.cpi), c.step) << c.cpi;
    // Every step shown converts back to itself.
    for (int s = 0; s <= 73; ++s) EXPECT_EQ(s3325.resolutionToStep(s3325.stepToResolution(s)), s);
    // Text that is empty or not a number falls back to step 0, the lowest resolution.
    EXPECT_EQ(s3325.resolutionTextToStep(""), 0);
    EXPECT_EQ(s3325.resolutionTextToStep("abc"), 0);
    EXPECT_EQ(s3325.resolutionTextToStep("3000"), 28);
}

TEST(PadSettingsBlock, RecordRoundTrip)
{
    EffectTable t = {0, 11, 12, 13};
    PadRecord r{};
    r[0] = 1;
    r[1] = 2;
    r[3] = 2;
    r[4] = 0x33;
    // Byte 1 is looked up in the table, so index 2 becomes 12. Byte 3 is sent as 3 - speed, and
    // byte 4 passes through unchanged.
    PadRecord b = encodePadSettings(r, t);
    EXPECT_EQ(b[1], 12);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[4], 0x33);
    uint8_t block[kPadSettingsReadSize] = {};
    // The block read from a pad has its own size, so only the bytes of the record are copied and
    // the rest stays zero.
    std::memcpy(block, b.data(), b.size());
    PadRecord back = decodePadSettings(block, t);
    EXPECT_EQ(back, r);
    // A speed above 3 (a file, lighting in step) is sent as the fastest, not wrapped to 0xFF.
    r[3] = 4;
    EXPECT_EQ(encodePadSettings(r, t)[3], 0);
    block[1] = 77;  // not in the table: kept as read
    EXPECT_EQ(decodePadSettings(block, t)[1], 77);
}

TEST(DevicePage, SystemSettingsDisplay)
{
    CRecordingView v;
    v.showRepeatDelay(2);
    EXPECT_EQ(v.texts["repeat_delay_time_label1"], "<Repeat_Delay_Time>750ms");
    EXPECT_TRUE(v.selected["repeat_delay_check_2"]);
    EXPECT_FALSE(v.selected["repeat_delay_check_0"]);
    // An index out of range is shown as the first choice. The same view is used again, so this
    // also checks that the earlier option is switched off.
    v.showRepeatDelay(5);
    EXPECT_EQ(v.texts["repeat_delay_time_label1"], "<Repeat_Delay_Time>250ms");
    EXPECT_TRUE(v.selected["repeat_delay_check_0"]);
    EXPECT_FALSE(v.selected["repeat_delay_check_2"]);
    v.showReportRate(-1);
    EXPECT_TRUE(v.selected["polling_rate_option_0"]);
    v.showReportRate(3);
    EXPECT_TRUE(v.selected["polling_rate_option_3"]);
    EXPECT_FALSE(v.selected["polling_rate_option_0"]);
    v.showWinLock(true);
    v.showSixKeyFlag(false);
    EXPECT_TRUE(v.selected["winlockflag_option"]);
    EXPECT_FALSE(v.selected["6flag_option"]);
}

TEST(DevicePage, KeyFunctionModeSelectsTabs)
{
    struct Case {
        int mode;
        const char* tabs;
        int tab;
    } keyboardCases[] = {{2, "device_key_function_switch", 1}, {7, "device_key_function_switch", 2},
                         {4, "device_function_switch", 3},     {5, "device_function_switch", 2},
                         {10, "device_function_switch", 1},    {0, "device_key_function_switch", 0}};
    for (const Case& c : keyboardCases) {
        // A new view for each mode, since tabs recorded by an earlier case would otherwise satisfy
        // the count below.
        CRecordingView v;
        CTalvaneKeyboardDevice kb;
        kb.setView(&v);
        kb.setKeyFunctionMode(c.mode);
        EXPECT_EQ(kb.getKeyFunctionMode(), c.mode);
        // The count must be checked before the tab is read: operator[] inserts a 0 for a missing
        // key, which would let the last case pass with no tab recorded.
        ASSERT_EQ(v.tabs.count(c.tabs), 1u) << c.mode;
        EXPECT_EQ(v.tabs[c.tabs], c.tab) << c.mode;
    }
    CRecordingView v;
    CTalvaneMousePadDevice pad;
    pad.setView(&v);
    // The same mode lands elsewhere on a mouse pad: mode 4 is tab 2 of the key function tabs here,
    // but tab 3 of the other set on a keyboard.
    pad.setKeyFunctionMode(4);
    EXPECT_EQ(v.tabs["device_key_function_switch"], 2);
    EXPECT_EQ(v.tabs.count("device_function_switch"), 0u);
}

TEST(DeviceObject, LedRecordsAndLightingRecordWords)
{
    CTalvaneMousePadDevice pad;
    // Binding a row gives the object its LED count without any device. With 15 LEDs, 14 is the
    // last valid index.
    ASSERT_TRUE(pad.bindCatalogueRow(2));
    EXPECT_EQ(pad.ledCount(), 15);
    EXPECT_EQ(pad.keyCount(), 0);
    pad.setLedRecord(14, 0x80112233u);
    EXPECT_EQ(pad.getLedRecord(14), 0x80112233u);
    // The packed value is stored lowest byte first, so 0x80112233 becomes 0x33, 0x22, 0x11 and
    // then the alpha 0x80.
    EXPECT_EQ(pad.ledRecords()[14], (LedRecord{0x33, 0x22, 0x11, 0x80}));
    pad.setLedRecord(15, 1);  // out of range: ignored
    EXPECT_EQ(pad.getLedRecord(15), 0u);
    EXPECT_EQ(pad.getLedRecord(-1), 0u);

    // The words hold the record's bytes, lowest byte first. Word 0 gives bytes 4, 3, 2, 1, so mode
    // is 4 and direction 1; the top byte of word 1 is blue, 8; the top byte of word 2 is zzccMode;
    // the second byte of word 3 is oldMode.
    const uint32_t words[4] = {0x01020304, 0x08070605, 0x0B000000, 0x00000D0C};
    pad.setLightingRecord(words);
    LightSetting l = pad.lightingRecord();
    EXPECT_EQ(l.mode, 4);
    EXPECT_EQ(l.direction, 1);
    EXPECT_EQ(l.blue, 8);
    EXPECT_EQ(l.zzccMode, 0x0B);
    EXPECT_EQ(l.oldMode, 0x0D);
    // Comparing whole words also covers the bytes that are not checked one by one above.
    EXPECT_EQ(pad.getLightingRecordWords(), (std::array<uint32_t, 4>{words[0], words[1], words[2], words[3]}));
    // Operations that need the device do nothing while the link is closed.
    EXPECT_EQ(pad.sendLightFrame(), 0);
    EXPECT_EQ(pad.writeSettings(0), 0);
    EXPECT_STREQ(pad.GetClass(), "TalvaneMousePadDevice");
}
