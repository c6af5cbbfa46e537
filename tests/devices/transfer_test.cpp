// Keyboard, mouse and mouse pad device objects against the emulator: loading, writes frame by
// frame, apply and dump round trips, macros, receiver mode, notifications and the option item's
// timers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "devicelink/commands.h"
#include "devices/devicetool.h"
#include "devices/keyboarddevice.h"
#include "devices/macrowrite.h"
#include "devices/mousedevice.h"
#include "devices/mousepaddevice.h"
#include "devices/workerthread.h"
#include "devicetestkit.h"
#include "macro/macrofiles.h"
#include "platform/fileutil.h"

namespace {
using namespace std::chrono_literals;

// Waits (bounded) for something a device thread does.
template <class F>
bool eventually(F condition)
{
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

EffectTable identityTable(int n)
{
    EffectTable t;
    for (int i = 0; i < n; ++i) t.push_back(i);
    return t;
}

Json::Value macroEvent(const char* action, int type, int button, const char* delay)
{
    Json::Value e(Json::objectValue);
    e["Action"] = action;
    e["Type"] = type;
    e["Button"] = button;
    e["Delay"] = delay;
    return e;
}

// "macro.config" with `count` macros; macro i has `events[i]` events (the first one a press of
// the left button after 300 ms), the rest of the list has one event each.
void writeMacros(const std::filesystem::path& folder, int count, const std::vector<int>& events = {})
{
    Json::Value list(Json::objectValue);
    for (int i = 0; i < count; ++i) {
        const std::string guid = "2024_01_01_00_00_00_00" + std::to_string(i);
        Json::Value entry(Json::objectValue);
        entry["MacroName"] = "m" + std::to_string(i);
        entry["Guid"] = guid;
        list["MacroInfo"].append(entry);
        Json::Value mac(Json::objectValue);
        mac["Guid"] = guid;
        const int n = size_t(i) < events.size() ? events[size_t(i)] : 1;
        for (int e = 0; e < n; ++e) mac["Events"].append(macroEvent("down", 1, 4 + i, "300"));
        writeJsonFile(folder / (guid + ".mac"), mac);
    }
    writeJsonFile(folder / "macro.config", list);
}

KeyEntry keyEntry(uint32_t current, uint32_t defaultValue)
{
    return KeyEntry{KeyAssignment::fromValue(0, current), KeyAssignment::fromValue(0, defaultValue)};
}

// The dump entry of the key slot that serves a page position.
Json::Value atPosition(const Json::Value& map, int position)
{
    for (const Json::Value& e : map)
        if (e.isMember("position") && e["position"].asInt() == position) return e;
    return Json::Value();
}

struct KeyboardFixture : testing::Test {
    EmulatedBench bench{"keyboard"};
    TempFolder folder;
    CRecordingView view;
    std::unique_ptr<CTalvaneKeyboardDevice> kb = bench.open<CTalvaneKeyboardDevice>();
    void SetUp() override
    {
        ASSERT_TRUE(kb);
        kb->setView(&view);
        kb->setDataFolder(folder.path);
        kb->setEffectTable(identityTable(49));
        view.addPanel("keyboard_device_key_light_2", 126, 126);
    }
    sim::CEmulatedDevice& dev() { return *bench.sim(); }
};
}  // namespace

TEST_F(KeyboardFixture, PreviewPaceFollowsWhatThePageShows)
{
    // Lights that differ from key to key are followed every 48 ms; one colour all over (here the
    // lights, then the black keys of the key-setting tab) every 64 ms; every device's light-frame
    // timer keeps to the pace of the page on screen.
    kb->loadFromDevice();
    kb->stopLightingThread();
    CSteppedDeviceHost host(kb.get());
    kb->setHost(&host);
    kb->setKeyFunctionMode(1);  // the lighting tab: the lights show
    const struct {
        const char* what;
        uint32_t second;  // LED 1's record; every other LED is red
        int keyFunctionMode;
        int pace;
    } cases[] = {
        {"one colour", 0xFF'00'00'FFu, 1, kUniformPreviewFramePeriodMs},
        {"two colours", 0xFF'00'FF'00u, 1, kPreviewFramePeriodMs},
        {"key tab, keys black", 0xFF'00'FF'00u, 2, kUniformPreviewFramePeriodMs},
    };
    for (const auto& c : cases) {
        kb->setKeyFunctionMode(c.keyFunctionMode);
        for (int led = 0; led < 126; ++led) kb->setLedRecord(led, led == 1 ? c.second : 0xFF'00'00'FFu);
        kb->previewFrameReady();
        host.armTimer(TIMER_LIGHT_FRAME, 0);
        host.advance(0);
        EXPECT_EQ(previewFramePeriodMs(), c.pace) << c.what;
        EXPECT_EQ(host.dueIn(TIMER_LIGHT_FRAME), c.pace) << c.what;
    }
    setPreviewUniform(false);
}

TEST_F(KeyboardFixture, LoadReadsEverythingInOneTransfer)
{
    kb->loadFromDevice();
    kb->stopLightingThread();
    EXPECT_EQ(kb->slotCount(), 126);
    ASSERT_TRUE(kb->model());
    EXPECT_EQ(kb->model()->index, MODEL_ARDENT);
    EXPECT_EQ(currentKeyboardModelName(), "Ardent");
    EXPECT_EQ(view.tabs["keyboard_device_key_layout"], MODEL_ARDENT);
    EXPECT_EQ(view.colours.count("light_5"), 1u);  // LED controls of the model's panel were bound
    EXPECT_EQ(kb->positionMaps().keySlot[0], 0);
    EXPECT_EQ(kb->positionMaps().ledNumber[75], 75);
    EXPECT_EQ(kb->positionMaps().keySlot[110], 110);
    EXPECT_FALSE(kb->fnData().fnPositions.empty());
    EXPECT_EQ(kb->defaultFnMap()[3 * kb->fnData().fnPositions[0]] != 0, true);

    std::vector<uint8_t> seq = commandSequence(dev());
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq.front(), CMD_BEGIN_TRANSFER);
    auto end = std::find(seq.begin(), seq.end(), CMD_END_TRANSFER);
    ASSERT_NE(end, seq.end());
    // Everything of the load is inside the transfer; the settings are read after it.
    for (uint8_t c : {CMD_READ_DEVICE_INFO, CMD_READ_DEFAULT_KEY_MAP, CMD_READ_KEY_MAP, CMD_READ_LED_INDEX_TABLE,
                      CMD_READ_DEFAULT_FN_MAP, CMD_READ_FN_MAP})
        EXPECT_NE(std::find(seq.begin(), end, c), end) << int(c);
    EXPECT_EQ(std::count(seq.begin(), end, CMD_READ_KEY_MAP), 3 * 7);
    EXPECT_EQ(std::count(end, seq.end(), CMD_READ_SETTINGS), 2);
    // The emulator's factory settings: effect 19 (spectrum), brightness 4, speed byte 1, red.
    LightSetting l = kb->lightingRecord();
    EXPECT_EQ(l.mode, 19);
    EXPECT_EQ(l.speed, 2);
    EXPECT_EQ(l.red, 0xFF);
}

TEST_F(KeyboardFixture, UnknownModelKeepsThePage)
{
    EmulatedBench other{"keyboard:version=900"};
    auto kb900 = other.open<CTalvaneKeyboardDevice>();
    CRecordingView v;
    kb900->setView(&v);
    kb900->loadFromDevice();
    kb900->stopLightingThread();
    EXPECT_FALSE(kb900->model());
    EXPECT_EQ(v.tabs.count("keyboard_device_key_layout"), 0u);
    EXPECT_EQ(kb900->slotCount(), 126);
}

// A keyboard that does not name a model of its own (unknown, or its read failed) gets the
// panel of its product's usual model; one that names its model gets that model's panel only.
TEST_F(KeyboardFixture, WithoutAModelOfItsOwnThePageShowsTheFallbackPanel)
{
    const struct {
        const char* what;
        const char* device;  // null: the keyboard does not answer
        int shownModel;
        bool ledsKnown;  // the keyboard told its LEDs: the panel's LED controls are bound
    } cases[] = {{"names its model", "keyboard", MODEL_ARDENT, true},
                 {"unknown model", "keyboard:version=900", MODEL_CORIN, true},
                 {"no answer", nullptr, MODEL_CORIN, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<EmulatedBench> bench;
        std::unique_ptr<CTalvaneKeyboardDevice> keyboard;
        if (c.device) {
            bench = std::make_unique<EmulatedBench>(c.device);
            keyboard = bench->open<CTalvaneKeyboardDevice>();
        } else {
            keyboard = std::make_unique<CTalvaneKeyboardDevice>(nullptr);
        }
        ASSERT_TRUE(keyboard);
        CRecordingView v;
        v.addPanel("keyboard_device_key_light_0", 104, 104);
        v.addPanel("keyboard_device_key_light_2", 126, 126);
        keyboard->setView(&v);
        keyboard->setFallbackKeyLayout(MODEL_CORIN);
        EXPECT_EQ(v.tabs.count("keyboard_device_key_layout"), 0u);  // nothing before the read
        keyboard->loadFromDevice();
        keyboard->stopLightingThread();
        EXPECT_EQ(v.tabs["keyboard_device_key_layout"], c.shownModel);
        EXPECT_EQ(v.colours.count("light_5"), c.ledsKnown ? 1u : 0u);
    }
}

TEST_F(KeyboardFixture, KeyMapGoesOutInChunksInsideOneTransfer)
{
    kb->loadFromDevice();
    kb->stopLightingThread();
    dev().clearFrames();
    std::vector<KeyEntry> keys(126, keyEntry(0x200004, 0x200004));
    ASSERT_EQ(kb->writeKeyMap(1, keys), 1);
    auto frames = dev().commandFrames();
    size_t begin = frames.size(), endAt = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].command() == CMD_BEGIN_TRANSFER) begin = i;
        if (frames[i].command() == CMD_END_TRANSFER) endAt = i;
    }
    ASSERT_LT(begin, endAt);
    std::vector<int> addresses, lengths;
    for (size_t i = begin + 1; i < endAt; ++i) {
        EXPECT_EQ(frames[i].command(), CMD_WRITE_KEY_MAP);
        addresses.push_back(frames[i].address());
        lengths.push_back(frames[i].payloadLength());
    }
    EXPECT_EQ(addresses, (std::vector<int>{378, 434, 490, 546, 602, 658, 714}));
    EXPECT_EQ(lengths, (std::vector<int>{56, 56, 56, 56, 56, 56, 42}));
    EXPECT_GE(frames[endAt].time - frames[endAt - 1].time, 10ms);
    // Every position with a key slot now holds 'A'; the Wren-WK copy of position 63 is not made here.
    EXPECT_EQ(dev().memory(sim::Area::KeyMap, 378 + 3 * 87, 3), (std::vector<uint8_t>{0x20, 0x00, 0x04}));
}

TEST_F(KeyboardFixture, NoKeySlotsNoKeyMapTransfer)
{
    ASSERT_TRUE(dev().setMemory(sim::Area::DeviceInfo, 5, {0}));
    kb->loadFromDevice();
    kb->stopLightingThread();
    dev().clearFrames();
    EXPECT_EQ(kb->writeKeyMap(0, std::vector<KeyEntry>(126)), 1);
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_KEY_MAP).size(), 0u);
}

TEST_F(KeyboardFixture, MacroNumbersStayThoseOfTheListAndUnknownMacrosFallBack)
{
    writeMacros(folder.path, 5);
    kb->loadFromDevice();
    kb->stopLightingThread();
    std::vector<KeyEntry> keys(126);
    for (int i = 0; i < 126; ++i) keys[size_t(i)] = keyEntry(0x200000 | uint32_t(4 + i % 20), 0x200029);
    keys[10] = keyEntry(0x700401, 0x200043);  // macro 4
    keys[20] = keyEntry(0x710203, 0x200035);  // macro 2, repeated
    keys[30] = keyEntry(0x700401, 0x200026);  // macro 4 again
    keys[40] = keyEntry(0x710700, 0x200055);  // macro 7 of 5: the key's default instead
    kb->setKeyRecords(keys);
    EXPECT_EQ(kb->getMacroList(), (std::vector<int>{2, 4}));
    dev().clearFrames();
    ASSERT_EQ(kb->writeCurrentKeyMap(0), 1);
    auto at = [&](int slot) { return dev().memory(sim::Area::KeyMap, size_t(3 * slot), 3); };
    EXPECT_EQ(at(10), (std::vector<uint8_t>{0x70, 0x04, 0x01}));
    EXPECT_EQ(at(20), (std::vector<uint8_t>{0x71, 0x02, 0x03}));
    EXPECT_EQ(at(30), (std::vector<uint8_t>{0x70, 0x04, 0x01}));
    EXPECT_EQ(at(40), (std::vector<uint8_t>{0x20, 0x00, 0x55}));

    ASSERT_EQ(kb->writeMacros(kb->getMacroList()), 0);
    EXPECT_EQ(kb->lastTransferResult(), 1);
    // Blob: header, five records 0..4; 0, 1 and 3 are empty, 2 is macro 2 (button 6), 4 macro 4
    // (button 8).
    auto blob = dev().memory(sim::Area::MacroMemory, 0, 16 + 10 + 5 * 4 + 2 * 4);
    EXPECT_EQ(blob[0] | blob[1] << 8, 0x55AA);
    EXPECT_EQ(blob[2] | blob[3] << 8, 16 + 5 * 6 + 2 * 4);
    EXPECT_EQ(blob[4], 5);
    auto record = [&](int n) { return size_t(blob[16 + 2 * n] | blob[17 + 2 * n] << 8); };
    for (int n : {0, 1, 3}) EXPECT_EQ(blob[record(n)], 0) << n;
    EXPECT_EQ(record(0), 26u);
    EXPECT_EQ(blob[record(2)], 1);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + long(record(2)) + 4, blob.begin() + long(record(2)) + 8),
              (std::vector<uint8_t>{0x2C, 0x01, 0x81, 0x06}));
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + long(record(4)) + 4, blob.begin() + long(record(4)) + 8),
              (std::vector<uint8_t>{0x2C, 0x01, 0x81, 0x08}));
}

TEST_F(KeyboardFixture, KeysNameTheSameMacroAfterWriteAndArrival)
{
    // Key A plays macro 3 and key B, later on the page, macro 1 (of four), on the normal layer; an
    // Fn-layer key plays macro 2. After the page writes macros and key maps and saves the profile,
    // a device object that arrives anew (reads the keyboard, then loads the profile) shows the
    // same macros on the same keys, and each number in the keyboard's maps plays that macro.
    writeMacros(folder.path, 4);  // macro i: "m<i>", one press of button 4 + i
    const auto file = folder.path / "profile.Json";
    ASSERT_TRUE(writeJsonFile(file, templateProfile("Ardent")));
    kb->loadFromDevice();
    kb->stopLightingThread();
    kb->loadProfile(file);
    const std::vector<int> fnPositions = kb->fnData().fnPositions;
    ASSERT_FALSE(fnPositions.empty());
    const int keyA = 10, keyB = 20, fnKey = fnPositions.front();
    auto playing = [](KeyEntry e, int macro) {
        e.current = KeyAssignment{e.current.keyIndex, 0x70, uint8_t(macro), 0};
        return e;
    };
    ASSERT_TRUE(kb->setKeyEntry(keyA, playing(kb->keyRecords().at(keyA), 3), false));
    ASSERT_TRUE(kb->setKeyEntry(keyB, playing(kb->keyRecords().at(keyB), 1), false));
    ASSERT_TRUE(kb->setKeyEntry(fnKey, playing(kb->fnKeyRecords().at(size_t(fnKey)), 2), true));
    kb->saveKeyEntries(false);
    kb->saveKeyEntries(true);
    ASSERT_EQ(writeMacrosAndKeyMap(*kb, 0), 1);

    const std::vector<MacroListEntry> macros = readMacroList(folder.path);
    auto nameOf = [&](const KeyAssignment& a) {
        return a.type == 0x70 && a.code1 < macros.size() ? macros[a.code1].name : std::string("not a macro");
    };
    // What the keyboard plays for a key: the first event's button of the blob record its map names.
    const auto blob = dev().memory(sim::Area::MacroMemory, 0, 512);
    auto buttonPlayed = [&](sim::Area area, int position) {
        const int slot = kb->positionMaps().keySlot[size_t(position)];
        const auto entry = dev().memory(area, size_t(3 * slot), 3);
        if (entry[0] != 0x70 || entry[1] >= blob[4]) return -1;
        const size_t record = size_t(blob[16 + 2 * entry[1]] | blob[17 + 2 * entry[1]] << 8);
        return blob[record] == 0 ? 0 : int(blob[record + 7]);
    };
    EXPECT_EQ(buttonPlayed(sim::Area::KeyMap, keyA), 4 + 3);
    EXPECT_EQ(buttonPlayed(sim::Area::KeyMap, keyB), 4 + 1);
    EXPECT_EQ(buttonPlayed(sim::Area::FnMap, fnKey), 4 + 2);

    auto fresh = bench.open<CTalvaneKeyboardDevice>();
    fresh->setView(&view);
    fresh->setDataFolder(folder.path);
    fresh->setEffectTable(identityTable(49));
    fresh->loadFromDevice();
    fresh->stopLightingThread();
    fresh->loadProfile(file);
    EXPECT_EQ(nameOf(fresh->keyRecords().at(keyA).current), "m3");
    EXPECT_EQ(nameOf(fresh->keyRecords().at(keyB).current), "m1");
    EXPECT_EQ(nameOf(fresh->fnKeyRecords().at(size_t(fnKey)).current), "m2");
    const Json::Value stored = readJsonFile(file)["Device"][0];
    auto storedAt = [&](const char* list, int position) {
        return KeyAssignment::fromValue(0, stored[list][position]["Assignment"].asUInt());
    };
    EXPECT_EQ(nameOf(storedAt("KeyList", keyA)), "m3");
    EXPECT_EQ(nameOf(storedAt("KeyList", keyB)), "m1");
    EXPECT_EQ(nameOf(storedAt("KeyFnList", fnKey)), "m2");
}

TEST_F(KeyboardFixture, MacrosTooLongForTheKeyboardAreNotSent)
{
    // 16 + 2 x 6 + 143 events x 4 = 600 bytes against 4 x 128.
    writeMacros(folder.path, 2, {100, 43});
    ASSERT_TRUE(dev().setMemory(sim::Area::DeviceInfo, 6, {4}));
    dev().clearFrames();
    EXPECT_EQ(kb->writeMacros({0, 1}), 23);
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_MACROS).size(), 0u);
    EXPECT_EQ(dev().commandFrames(CMD_BEGIN_TRANSFER).size(), 0u);
    // Nothing to do: no frames of the macro write either.
    EXPECT_EQ(kb->writeMacros({}), 0);
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_MACROS).size(), 0u);
    // Without a macro list there is nothing to send.
    TempFolder empty;
    kb->setDataFolder(empty.path);
    EXPECT_EQ(kb->writeMacros({0}), 0);
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_MACROS).size(), 0u);
}

TEST_F(KeyboardFixture, WrenWkRepeatsItsCapsKeyInSlot87)
{
    EmulatedBench wk{"keyboard-5112:variant=7"};
    auto k = wk.open<CTalvaneKeyboardDevice>();
    k->setDataFolder(folder.path);
    k->loadFromDevice();
    k->stopLightingThread();
    ASSERT_TRUE(k->model());
    EXPECT_STREQ(k->model()->name, "Wren-WK");
    // Positions 0-63 only, so that nothing after position 63 writes slot 87 again.
    std::vector<KeyEntry> keys(64);
    keys[63] = keyEntry(0x300000 | 0xE200, 0x200039);
    ASSERT_EQ(k->writeKeyMap(0, keys), 1);
    EXPECT_EQ(wk.sim()->memory(sim::Area::KeyMap, 261, 3), (std::vector<uint8_t>{0x30, 0xE2, 0x00}));
}

TEST_F(KeyboardFixture, SettingsFromTheProfileAndBack)
{
    kb->loadFromDevice();
    kb->stopLightingThread();
    LightSetting l = kb->lightingRecord();
    l.mode = 7;
    l.red = 1;
    l.green = 2;
    l.blue = 3;
    l.speed = 0;
    kb->setLightingRecordValue(l);
    KeyboardSystemSettings s{};
    s.winFlag = 1;
    s.pollingRate = 2;
    kb->setSystemSettings(s);
    dev().clearFrames();
    ASSERT_EQ(kb->writeSettings(2, 2), 1);
    EXPECT_EQ(commandSequence(dev()), (std::vector<uint8_t>{CMD_BEGIN_TRANSFER, CMD_WRITE_SETTINGS, CMD_END_TRANSFER}));
    auto block = dev().memory(sim::Area::Settings, 128, 44);
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[1], 7);
    EXPECT_EQ(block[3], 3);
    EXPECT_EQ(block[21], 1);
    EXPECT_EQ(block[22], 2);
    // Read back: the keyboard's active profile 0 block is untouched.
    ASSERT_TRUE(dev().setMemory(sim::Area::Settings, 0, {2}));
    int active = -1;
    kb->setLightingRecordValue(LightSetting{});
    EXPECT_EQ(kb->readSettings(&active), 1);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(kb->lightingRecord().mode, 7);
    EXPECT_EQ(kb->lightingRecord().speed, 0);
    EXPECT_EQ(kb->systemSettings().winFlag, 1);
}

TEST_F(KeyboardFixture, AppliedProfileIsWhatDumpReadsBack)
{
    Json::Value doc = templateProfile("Ardent");
    ASSERT_TRUE(doc.isObject());
    Json::Value& e = doc["Device"][0];
    e["KeyList"][0]["Assignment"] = 0x20002B;  // Escape becomes Tab
    e["KeyList"][2]["Assignment"] = 0x700100;  // macro 1
    const int fnPos = 5;
    e["KeyFnList"][fnPos]["Assignment"] = 0x20001E;
    e["LightInfo"]["SelectItem"] = 9;
    e["LightInfo"]["Red"] = 12;
    e["LightInfo"]["Green"] = 34;
    e["LightInfo"]["Blue"] = 56;
    e["LightInfo"]["Speed"] = 1;
    e["SystemStages"]["WinFlag"] = 1;
    e["SystemStages"]["PollingRate"] = 3;
    writeMacros(folder.path, 2);
    const auto file = folder.path / "profile.Json";
    ASSERT_TRUE(writeJsonFile(file, doc));
    std::vector<std::string> steps;
    ASSERT_TRUE(applyProfileFile(*kb, file, 1, 0, 0, [&](const ApplyStep& s) { steps.push_back(s.what); }));
    EXPECT_EQ(steps, (std::vector<std::string>{"settings", "macros", "key map", "fn map"}));
    EXPECT_EQ(readJsonFile(file), doc);  // the file itself is not touched

    auto fresh = bench.open<CTalvaneKeyboardDevice>();
    fresh->setEffectTable(identityTable(49));
    Json::Value dump = dumpDevice(*fresh, bench.found());
    const Json::Value& p1 = dump["profiles"][1];
    EXPECT_EQ(atPosition(p1["KeyMap"], 0)["Assignment"].asUInt(), 0x20002Bu);
    EXPECT_EQ(atPosition(p1["KeyMap"], 0)["name"].asString(), "keyboard_key_Tab");
    EXPECT_EQ(atPosition(p1["KeyMap"], 2)["Assignment"].asUInt(), 0x700100u);  // record 1 of the blob
    EXPECT_EQ(atPosition(p1["FnMap"], fnPos)["Assignment"].asUInt(), 0x20001Eu);
    EXPECT_EQ(p1["LightInfo"]["SelectItem"].asInt(), 9);
    EXPECT_EQ(p1["LightInfo"]["Red"].asInt(), 12);
    EXPECT_EQ(p1["LightInfo"]["Blue"].asInt(), 56);
    EXPECT_EQ(p1["LightInfo"]["Speed"].asInt(), 1);
    EXPECT_EQ(p1["SystemStages"]["WinFlag"].asInt(), 1);
    EXPECT_EQ(p1["SystemStages"]["PollingRate"].asInt(), 3);
    // The other profiles keep their keys.
    EXPECT_EQ(atPosition(dump["profiles"][0]["KeyMap"], 0)["Assignment"].asUInt(), 0x200029u);
    EXPECT_EQ(dump["ledIndexTable"].size(), 126u);
    EXPECT_EQ(dump["model"].asString(), "Ardent");
}

TEST_F(KeyboardFixture, NotificationsFromTheDevice)
{
    CSteppedDeviceHost host(kb.get());
    kb->setHost(&host);
    kb->loadFromDevice();
    kb->stopLightingThread();
    const FoundDevice f = bench.found();
    ASSERT_FALSE(f.notificationPath.empty());
    ASSERT_TRUE(kb->openNotificationInterface(f.notificationPath, false));

    const int refreshes = view.refreshes.load();
    ASSERT_TRUE(dev().switchProfile(2, 0));  // 0x1102
    EXPECT_TRUE(eventually([&] { return kb->activeProfile() == 2; }));
    EXPECT_EQ(kb->secondSelector(), 0);
    EXPECT_TRUE(eventually([&] {
        host.advance(0);
        return view.refreshes.load() > refreshes;
    }));

    ASSERT_TRUE(dev().notifyResync());
    EXPECT_TRUE(eventually([&] { return host.isArmed(TIMER_RESYNC); }));
    EXPECT_EQ(host.dueIn(TIMER_RESYNC), 50);
    // The reader waits long for a report; stopping it cancels the wait.
    EXPECT_EQ(kb->stopNotificationThread(0, 200), CWorkerThread::StopResult::Ended);
    kb->closeNotificationInterface(false);
    EXPECT_FALSE(kb->notificationOpen(false));

    // Codes handed on directly: a second resync request re-arms the same timer; it fires once.
    kb->handleNotification(0x0401, false);
    host.advance(50);
    dev().clearFrames();
    kb->handleNotification(0x0401, false);
    kb->handleNotification(0x0401, false);
    EXPECT_EQ(host.advance(100), 1);
    EXPECT_EQ(dev().commandFrames(CMD_READ_SETTINGS).size(), 2u);
    kb->handleNotification(0x1235, false);  // neither 0x10 nor 0x11: ignored
    EXPECT_EQ(kb->activeProfile(), 2);
    kb->handleNotification(0x1021, false);
    EXPECT_EQ(kb->activeProfile(), 1);
}

TEST_F(KeyboardFixture, PowerStatusAndLightFrames)
{
    CSteppedDeviceHost host(kb.get());
    kb->setHost(&host);
    kb->loadFromDevice();
    kb->stopLightingThread();
    kb->refreshPowerStatus();
    ASSERT_EQ(view.powerStatus.size(), 1u);
    EXPECT_EQ(view.powerStatus[0][0], 100);
    EXPECT_EQ(view.powerStatus[0][3], 0);  // wired
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].message, MSG_POWER_STATUS);

    // Frames go to the keyboard only for the host-driven effects, placed by hardware LED number.
    dev().clearFrames();
    kb->setLedRecord(0, 0xFF'00'00'FFu);  // position 0: red at full alpha
    kb->sendLightFrame();
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_LIGHT_FRAME).size(), 0u);
    LightSetting l = kb->lightingRecord();
    l.mode = 30;
    kb->setLightingRecordValue(l);
    EXPECT_EQ(kb->sendLightFrame(), 1);
    EXPECT_EQ(dev().commandFrames(CMD_WRITE_LIGHT_FRAME).size(), 7u);
    EXPECT_EQ(dev().memory(sim::Area::LightFrame, 0, 3), (std::vector<uint8_t>{254, 0, 0}));
}

TEST(MouseDevice, LightFramesTheDeviceShowsAreNotSentAgain)
{
    EmulatedBench bench("mouse");
    TempFolder folder;
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->setDataFolder(folder.path);
    mouse->loadFromDevice();
    mouse->stopLightingThread();
    auto sent = [&] { return bench.sim()->commandFrames(CMD_WRITE_LIGHT_FRAME).size(); };
    bench.sim()->clearFrames();
    mouse->setLedRecord(0, 0xFF'12'34'56u);  // a colour the lighting thread has not sent
    EXPECT_EQ(mouse->sendLightFrame(), LINK_OK);
    const size_t one = sent();
    ASSERT_GT(one, 0u);
    EXPECT_EQ(mouse->sendLightFrame(), LINK_OK);  // the same frame: the device already shows it
    EXPECT_EQ(sent(), one);
    mouse->setLedRecord(0, 0xFF'00'FF'00u);  // a new frame goes out at once
    EXPECT_EQ(mouse->sendLightFrame(), LINK_OK);
    EXPECT_EQ(sent(), 2 * one);
    // Now and then the device gets the same frame again, in case it lost it.
    std::this_thread::sleep_for(std::chrono::milliseconds(CTalvaneUSBDevice::kLightFrameRepeatMs + 20));
    EXPECT_EQ(mouse->sendLightFrame(), LINK_OK);
    EXPECT_EQ(sent(), 3 * one);
    // Switching host lighting on again sends the frame whatever the device showed.
    mouse->setSoftwareLighting(false);
    mouse->setSoftwareLighting(true);
    EXPECT_EQ(mouse->sendLightFrame(), LINK_OK);
    EXPECT_EQ(sent(), 4 * one);
}

TEST(MouseDevice, TheLightingThreadSendsItsFramesWithHostLightingOn)
{
    // No timer runs here: the frames the device gets come from the lighting thread alone.
    EmulatedBench bench("mouse");
    TempFolder folder;
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->setDataFolder(folder.path);
    mouse->loadFromDevice();
    auto sent = [&] { return bench.sim()->commandFrames(CMD_WRITE_LIGHT_FRAME).size(); };
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    EXPECT_EQ(mouse->lightFramePeriodMs(), kLightFramePeriodMs);
    EXPECT_TRUE(waitFor([&] { return sent() >= 3; }));  // the breathing effect moves on each frame

    mouse->setSoftwareLighting(false);  // the device runs its own effect: nothing more is sent
    EXPECT_EQ(mouse->lightFramePeriodMs(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bench.sim()->clearFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(sent(), 0u);
    mouse->stopLightingThread();
}

TEST(MouseDevice, LoadAndRoundTrip)
{
    EmulatedBench bench("mouse");
    TempFolder folder;
    CRecordingView view;
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->setView(&view);
    mouse->setDataFolder(folder.path);
    mouse->setEffectTable(identityTable(10));
    mouse->loadFromDevice();
    mouse->stopLightingThread();
    EXPECT_EQ(mouse->buttonPositionMap()[0], 0);
    EXPECT_EQ(mouse->buttonPositionMap()[10], 10);
    EXPECT_EQ(view.ranges["DPI_slider_4"], (std::pair<int, int>{0, 73}));
    EXPECT_EQ(view.ranges["DPI_edit_0"], (std::pair<int, int>{0, 7300}));
    EXPECT_EQ(mouse->stepToResolution(60), 7300);  // sensor 0x3325, step 100, minimum 100

    Json::Value doc = templateProfile("Mouse");
    Json::Value& e = doc["Device"][0];
    e["KeyList"][0]["Assignment"] = 0x100200;  // left button clicks right
    Json::Value stages = e["DPIStages"]["StageDPIs"];
    e["DPIStages"]["StageDPIs"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 3; ++i) e["DPIStages"]["StageDPIs"].append(stages[i]);
    e["DPIStages"]["StageDPIs"][1]["StageDPIX"] = 60;
    e["DPIStages"]["StageActive"] = 2;
    e["ReportStages"]["StageActive"] = 3;
    for (int g = 0; g < 4; ++g) {
        std::string name = "ShootData_" + std::to_string(g) + ".Shoot";
        std::filesystem::copy_file(std::filesystem::path(KESTRUNE_BINARY_DIR) / "data" / "DefaultData" / name,
                                   folder.path / name);
    }
    const auto file = folder.path / "mouse.Json";
    ASSERT_TRUE(writeJsonFile(file, doc));
    ASSERT_TRUE(applyProfileFile(*mouse, file, 2, 2560, 1440, {}));

    auto block = bench.sim()->memory(sim::Area::Settings, 256, 66);
    EXPECT_EQ(block[11], 3);
    EXPECT_EQ(block[12], 2);
    EXPECT_EQ(block[14 + 9 + 2], 60);
    for (int i = 41; i <= 58; ++i) EXPECT_EQ(block[size_t(i)], 0) << i;
    EXPECT_EQ(block[59], 1);
    EXPECT_EQ(block[60] | block[61] << 8, 2560);
    EXPECT_EQ(bench.sim()->memory(sim::Area::KeyMap, 2 * 378, 3), (std::vector<uint8_t>{0x10, 0x02, 0x00}));
    auto recoil = bench.sim()->memory(sim::Area::RecoilData, 0, 6);
    EXPECT_EQ(recoil[0] | recoil[1] << 8, 0x55AA);
    EXPECT_EQ(recoil[2] | recoil[3] << 8, 16 + 24 + 4 * 720);
    EXPECT_EQ(recoil[4], 4);
    for (const auto& f : bench.sim()->commandFrames(CMD_WRITE_RECOIL_DATA)) EXPECT_LE(f.payloadLength(), 56);

    Json::Value dump = dumpDevice(*bench.open<CTalvaneMouseDevice>(), bench.found());
    const Json::Value& p2 = dump["profiles"][2];
    EXPECT_EQ(p2["DPIStages"]["StageActive"].asInt(), 2);
    EXPECT_EQ(p2["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 60);
    EXPECT_EQ(p2["ReportStages"]["StageActive"].asInt(), 3);
    EXPECT_EQ(atPosition(p2["KeyMap"], 0)["name"].asString(), "mouse_key_right_click");
}

TEST(MouseDevice, AsleepBehindItsReceiverNothingButTheLinkQuery)
{
    EmulatedBench bench("mouse-receiver:asleep");
    TempFolder folder;
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->setDataFolder(folder.path);
    writeMacros(folder.path, 1);
    bench.sim()->clearFrames();
    EXPECT_FALSE(mouse->isReceiverLinkUp());
    EXPECT_EQ(mouse->readSettings(), 0);
    EXPECT_EQ(mouse->writeSettings(0, 0, 1, 1920, 1080), 0);
    EXPECT_EQ(mouse->writeKeyMap(0, std::vector<KeyEntry>(11)), 0);
    EXPECT_EQ(mouse->writeRecoilPatterns(), 0);
    EXPECT_EQ(mouse->writeMacros({0}), 0);
    for (uint8_t c : commandSequence(*bench.sim())) EXPECT_EQ(c, CMD_QUERY_RECEIVER_LINK);

    bench.sim()->setAsleep(false);
    EXPECT_EQ(mouse->readSettings(), 1);
    EXPECT_EQ(mouse->writeSettings(1, 1, 1, 1920, 1080), 1);
}

TEST(MouseDevice, ActivationThroughTheReceiverWaitsForTheMouse)
{
    EmulatedBench bench("mouse-receiver:asleep");
    TempFolder folder;
    auto mouse = bench.open<CTalvaneMouseDevice>();
    mouse->setDataFolder(folder.path);
    CSteppedDeviceHost host(mouse.get());
    mouse->setHost(&host);
    host.armTimer(TIMER_ACTIVATION, 500);
    host.advance(500);
    EXPECT_FALSE(host.isOptionShown());
    EXPECT_EQ(host.dueIn(TIMER_ACTIVATION), 3000);
    EXPECT_FALSE(host.isArmed(TIMER_LIGHT_FRAME));

    bench.sim()->setAsleep(false);
    host.advance(3000);
    mouse->stopLightingThread();
    EXPECT_TRUE(host.isOptionShown());
    EXPECT_EQ(host.messages().at(0), (CSteppedDeviceHost::Message{MSG_RECEIVER_LINK, 0, 1}));
    EXPECT_EQ(host.dueIn(TIMER_LIGHT_FRAME), 5);
    EXPECT_EQ(host.dueIn(TIMER_POWER), 50);
    EXPECT_EQ(host.dueIn(TIMER_LINK_WATCH), 2000);
    host.advance(5);
    EXPECT_EQ(host.dueIn(TIMER_LIGHT_FRAME), 500);  // receiver mode: a frame every 500 ms

    // The mouse goes away: the link watch hides the item and tells the main window.
    bench.sim()->setAsleep(true);
    host.advance(1995);
    EXPECT_FALSE(host.isOptionShown());
    EXPECT_EQ(host.messages().back(), (CSteppedDeviceHost::Message{MSG_RECEIVER_LINK, 0, 0}));
    EXPECT_EQ(host.dueIn(TIMER_LINK_WATCH), 3000);
}

TEST(MousePadDevice, SettingsAndResync)
{
    EmulatedBench bench("mousepad");
    auto pad = bench.open<CTalvaneMousePadDevice>();
    pad->setEffectTable({0, 11, 12, 13, 14, 15, 16, 17, 18});
    CSteppedDeviceHost host(pad.get());
    pad->setHost(&host);
    pad->loadFromDevice();
    pad->stopLightingThread();
    EXPECT_EQ(pad->ledCount(), 15);
    PadRecord r{};
    r[1] = 3;
    r[2] = 2;
    r[3] = 1;
    r[6] = 9;
    pad->setPadRecord(r);
    bench.sim()->clearFrames();
    ASSERT_EQ(pad->writeSettings(1), 1);
    ASSERT_EQ(pad->writeSettings(1), 1);
    auto writes = bench.sim()->commandFrames(CMD_WRITE_SETTINGS);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, writes[1].bytes);  // the record is not altered by a write
    EXPECT_EQ(writes[0].address(), 64);
    EXPECT_EQ(writes[0].payloadLength(), 21);
    EXPECT_EQ(writes[0].bytes[8 + 1], 13);
    EXPECT_EQ(writes[0].bytes[8 + 3], 2);

    ASSERT_TRUE(bench.sim()->setMemory(sim::Area::Settings, 0, {1}));
    pad->resyncFromDevice();
    EXPECT_EQ(pad->padRecord()[1], 3);
    EXPECT_EQ(pad->padRecord()[0], 1);
    EXPECT_EQ(host.messages().back(), (CSteppedDeviceHost::Message{MSG_PROFILE_SWITCHED, 1, 0}));
    // With the link closed the previous active profile is announced.
    pad->closeCommandInterface();
    pad->resyncFromDevice();
    EXPECT_EQ(host.messages().back(), (CSteppedDeviceHost::Message{MSG_PROFILE_SWITCHED, 1, 0}));
    EXPECT_EQ(pad->writeSettings(0), 0);
}

TEST(KeyboardCustomColours, SentOnlyInCustomModeWithTheModelsLedCorrections)
{
    EmulatedBench bench("keyboard:version=0x0650");  // a Wren: positions 0 and 21 swap LEDs
    auto kb = bench.open<CTalvaneKeyboardDevice>();
    kb->setEffectTable(identityTable(49));
    ASSERT_TRUE(bench.sim()->setMemory(sim::Area::LedIndexTable, 1, {50}));  // keep LED 1 free
    kb->loadFromDevice();
    kb->stopLightingThread();
    ASSERT_TRUE(kb->model());
    EXPECT_STREQ(kb->model()->name, "Wren");
    for (int i = 0; i < 126; ++i) kb->setLedRecord(i, 0);
    kb->setLedRecord(0, 0xFF'00'00'FFu);
    kb->setLedRecord(21, 0x80'00'FF'00u);
    kb->setLedRecord(5, 0xFF'FF'00'00u);
    bench.sim()->clearFrames();
    EXPECT_EQ(kb->writeCustomColours(), 0);  // not in the custom colour mode
    EXPECT_TRUE(bench.sim()->commandFrames().empty());

    LightSetting l = kb->lightingRecord();
    l.mode = 21;
    l.customGroup = 2;
    kb->setLightingRecordValue(l);
    EXPECT_EQ(kb->writeCustomColours(), 1);
    auto frames = bench.sim()->commandFrames(CMD_WRITE_CUSTOM_LIGHTING);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[0].address(), 2 * 512);
    auto map = bench.sim()->memory(sim::Area::CustomLighting, 2 * 512, 18);
    EXPECT_EQ(std::vector<uint8_t>(map.begin(), map.begin() + 6), (std::vector<uint8_t>{0, 127, 0, 254, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(map.begin() + 15, map.begin() + 18), (std::vector<uint8_t>{0, 0, 254}));
    EXPECT_EQ(kb->positionMaps().ledNumber[0], 1);  // the correction stays in the map
    // Sent again (the map already corrected): the same colours in the same places.
    ASSERT_TRUE(bench.sim()->setMemory(sim::Area::CustomLighting, 2 * 512, std::vector<uint8_t>(18, 0)));
    EXPECT_EQ(kb->writeCustomColours(), 1);
    EXPECT_EQ(bench.sim()->memory(sim::Area::CustomLighting, 2 * 512, 18), map);
}

TEST(WorkerThread, StopWaitsBoundedAndTheLateThreadIsJoinedLater)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> sawStop{false};
    {
        CWorkerThread t;
        ASSERT_TRUE(t.start(
            [&](const std::atomic<bool>& stop) {
                released.wait();  // a body stuck in a long call
                sawStop = stop.load();
            },
            "worker done"));
        EXPECT_TRUE(t.running());
        EXPECT_EQ(t.stop(20), CWorkerThread::StopResult::TimedOut);
        EXPECT_EQ(t.stop(20), CWorkerThread::StopResult::NotRunning);
        release.set_value();
    }  // the destructor waits for the late thread
    EXPECT_TRUE(sawStop);

    CWorkerThread quick;
    ASSERT_TRUE(quick.start(
        [](const std::atomic<bool>& stop) {
            while (!stop) std::this_thread::sleep_for(1ms);
        },
        "quick done"));
    EXPECT_EQ(quick.stop(), CWorkerThread::StopResult::Ended);
    EXPECT_FALSE(quick.running());

    // A body waiting on something only the wake ends.
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    CWorkerThread waiting;
    ASSERT_TRUE(waiting.start(
        [&](const std::atomic<bool>&) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return woken; });
        },
        "waiting done"));
    const auto wake = [&] {
        std::lock_guard lock(mutex);
        woken = true;
        cv.notify_all();
    };
    EXPECT_EQ(waiting.stop(5000, wake), CWorkerThread::StopResult::Ended);
}

TEST(MouseDevice, NotificationsSwitchProfileAndStage)
{
    EmulatedBench bench("mouse");
    auto mouse = bench.open<CTalvaneMouseDevice>();
    CSteppedDeviceHost host(mouse.get());
    mouse->setHost(&host);
    mouse->handleNotification(0x1132, false);  // profile 2, resolution stage 3
    EXPECT_EQ(mouse->activeProfile(), 2);
    EXPECT_EQ(mouse->activeStage(), 3);
    mouse->handleNotification(0x1001, false);  // profile 1, stage unchanged
    EXPECT_EQ(mouse->activeProfile(), 1);
    EXPECT_EQ(mouse->activeStage(), 3);
    mouse->handleNotification(0x0401, false);
    EXPECT_EQ(host.dueIn(TIMER_RESYNC), 50);
    mouse->handleNotification(0x0403, false);  // a button press only restarts the preview
    EXPECT_EQ(mouse->activeProfile(), 1);

    // With the command link closed the profile codes are ignored.
    mouse->closeCommandInterface();
    mouse->handleNotification(0x1000, false);
    EXPECT_EQ(mouse->activeProfile(), 1);
}
