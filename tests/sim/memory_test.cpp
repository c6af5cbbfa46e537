// Stored memory of the emulated devices over a restart of the emulator.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "simtest.h"

namespace {

namespace fs = std::filesystem;
using simtest::commandPath;
using simtest::makeFrame;
using simtest::transact;

// Checks that the memory of emulated devices survives a restart when the emulator has a folder,
// and is factory-fresh when it has none. The tests change memory by command or directly, let the
// emulator end or save while it runs, and read the result through a second emulator on the same
// folder. Damaged files must give factory memory and be kept under another name. A MemoryFolder
// has to be declared before the emulators that use it: locals are destroyed in reverse order, and
// an emulator still writes its files when it ends.
struct MemoryFolder {
    MemoryFolder()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kestrune-simmemory-XXXXXX";
        root = ::mkdtemp(tmpl);
        // Only a name at this point. Just the root exists, and the emulator has to create the
        // folder itself when it saves.
        path = root / "emulated-devices";
    }
    ~MemoryFolder() { fs::remove_all(root); }
    fs::path root, path;
};

// Default options open a handle for reading alone, and a command written to such a handle returns
// -1.
HidOpenOptions writable()
{
    HidOpenOptions o;
    o.write = true;
    return o;
}

std::string slurp(const fs::path& p)
{
    // Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be
    // opened gives an empty string, so the searches for text in it fail.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text)
{
    // MemoryFolder does not create this folder, and an ofstream would not create it either.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Settings written over the protocol, a custom colour and a macro byte written as a tool would.
void changeKeyboard(sim::CEmulator& e, int id)
{
    // The ASSERT macros need a function returning void. A failed one leaves this helper but not
    // the test that called it.
    auto c = e.open(commandPath(e, id), writable());
    ASSERT_TRUE(c);
    // Four bytes from address 1 of the settings, so 7 lands in byte 1 and 2 in byte 2, where the
    // restart test looks for them.
    auto reply = transact(*c, makeFrame(0x06, 4, 1, {7, 2, 3, 0}));
    ASSERT_EQ(reply.length, 64);
    EXPECT_EQ(reply.status(), 0);  // effect 7, brightness 2
    // setMemory goes past the command protocol, so both ways of changing memory are covered by the
    // later restart.
    ASSERT_TRUE(e.device(id)->setMemory(sim::Area::CustomLighting, 3, {0x11, 0x22, 0x33}));
    ASSERT_TRUE(e.device(id)->setMemory(sim::Area::MacroMemory, 0, {0xAA}));
}

TEST(SimMemory, KeptOverARestartOnlyWithAFolder)
{
    MemoryFolder folder;
    {
        auto e = sim::createEmulatorFromList("keyboard,mouse", nullptr, folder.path);
        ASSERT_TRUE(e);
        // Ids count from 1 in the order of the list: the keyboard is 1, the mouse 2.
        changeKeyboard(*e, 1);
        ASSERT_TRUE(e->device(2)->setMemory(sim::Area::RecoilData, 10, {5, 6}));
        // Live frames are not memory.
        ASSERT_TRUE(e->device(1)->setMemory(sim::Area::LightFrame, 0, {9}));
    }  // the emulator ends: everything changed is written
    ASSERT_TRUE(fs::exists(folder.path / "keyboard.json"));
    ASSERT_TRUE(fs::exists(folder.path / "mouse.json"));

    auto e = sim::createEmulatorFromList("keyboard,mouse", nullptr, folder.path);
    auto kb = e->device(1);
    EXPECT_EQ(kb->memory(sim::Area::Settings, 1, 2), (std::vector<uint8_t>{7, 2}));
    EXPECT_EQ(kb->memory(sim::Area::CustomLighting, 3, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(kb->memory(sim::Area::MacroMemory, 0, 1), (std::vector<uint8_t>{0xAA}));
    // The 9 stored before the restart must be gone, because live light frames are left out of the
    // saved memory.
    EXPECT_EQ(kb->memory(sim::Area::LightFrame, 0, 1), (std::vector<uint8_t>{0}));
    EXPECT_EQ(e->device(2)->memory(sim::Area::RecoilData, 10, 2), (std::vector<uint8_t>{5, 6}));

    // Built directly (as tests do), a device is factory-fresh whatever a folder holds.
    auto fresh = sim::createEmulatorFromList("keyboard", nullptr);
    // The folder holds 7 and 2 for these bytes. The factory values 19 and 4 show that an emulator
    // without a folder does not look there.
    EXPECT_EQ(fresh->device(1)->memory(sim::Area::Settings, 1, 2), (std::vector<uint8_t>{19, 4}));
    fresh.reset();
    // Both emulators have ended before the file is read, so it is in its final state and must
    // still hold the settings.
    e.reset();
    EXPECT_NE(slurp(folder.path / "keyboard.json").find("\"settings\""), std::string::npos);
}

TEST(SimMemory, SavedSoonAfterABurstOfChanges)
{
    MemoryFolder folder;
    auto e = sim::createEmulatorFromList("keyboard", nullptr, folder.path);
    auto c = e->open(commandPath(*e, 1), writable());
    // Five writes to the same byte, 0 to 4. Only a save made after the last of them can give back
    // 4.
    for (uint8_t b = 0; b <= 4; ++b) ASSERT_EQ(transact(*c, makeFrame(0x06, 1, 2, {b})).status(), 0);
    // Written once the burst has been quiet for the save delay, while the emulator runs on.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The emulator stays alive during the wait, so the file cannot come from the save at its end.
    // The deadline turns a missing save into a failed assertion instead of an endless loop.
    while (!fs::exists(folder.path / "keyboard.json") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(folder.path / "keyboard.json"));
    auto restarted = sim::createEmulatorFromList("keyboard", nullptr, folder.path);
    EXPECT_EQ(restarted->device(1)->memory(sim::Area::Settings, 2, 1), (std::vector<uint8_t>{4}));
}

TEST(SimMemory, ChangesThatNeverPauseAreStillSaved)
{
    MemoryFolder folder;
    auto e = sim::createEmulatorFromList("keyboard", nullptr, folder.path);
    // A change every 100 ms, for longer than the latest a save may wait.
    const auto end = std::chrono::steady_clock::now() + sim::CEmulator::kMemorySaveLatest + std::chrono::seconds(2);
    bool saved = false;
    // b wraps to 0 after 255, but neighbouring values still differ, so each call really changes
    // the byte. The loop stops at the first save it sees.
    for (uint8_t b = 0; std::chrono::steady_clock::now() < end && !saved; ++b) {
        e->device(1)->setMemory(sim::Area::CustomLighting, 0, {b});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        saved = fs::exists(folder.path / "keyboard.json");
    }
    EXPECT_TRUE(saved);
}

TEST(SimMemory, TwoDevicesOfOneNameAndAReplug)
{
    MemoryFolder folder;
    {
        auto e = sim::createEmulatorFromList("keyboard,keyboard", nullptr, folder.path);
        // The values 1 and 3 differ from each other and from the factory's 4, so a mix-up of the
        // two keyboards or a lost save would be noticed.
        e->device(1)->setMemory(sim::Area::Settings, 2, {1});
        e->device(2)->setMemory(sim::Area::Settings, 2, {3});
        // Unplugged and plugged again: the same keyboard, the same memory.
        ASSERT_TRUE(e->unplug(1));
        // The new device must take over the memory of the first keyboard, which was unplugged, and
        // not that of the second, which is still in use.
        int again = e->plug("keyboard");
        EXPECT_EQ(e->device(again)->memory(sim::Area::Settings, 2, 1), (std::vector<uint8_t>{1}));
    }
    auto e = sim::createEmulatorFromList("keyboard,keyboard", nullptr, folder.path);
    // After a restart the position in the list decides: the first keyboard gets 1 back, the second
    // 3.
    EXPECT_EQ(e->device(1)->memory(sim::Area::Settings, 2, 1), (std::vector<uint8_t>{1}));
    EXPECT_EQ(e->device(2)->memory(sim::Area::Settings, 2, 1), (std::vector<uint8_t>{3}));
}

TEST(SimMemory, DamagedFileGivesTheFactoryAndIsKept)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Ends inside the quoted value, so each case that uses it adds its own digits and then the
    // closing quote and braces.
    const std::string goodStart = R"({"format":1,"device":"keyboard","areas":{"settings":")";
    const Case cases[] = {
        {"not JSON", "{\"format\":1,"},
        {"empty", ""},
        {"wrong format", R"({"format":9,"device":"keyboard","areas":{}})"},
        {"another device", R"({"format":1,"device":"mouse","areas":{}})"},
        {"short area", goodStart + "0011\"}}"},
        {"not hex", goodStart + std::string(384, 'z') + "\"}}"},
        {"profile out of range", goodStart + "07" + std::string(382, '0') + "\"}}"},
        {"area of another type", R"({"format":1,"device":"keyboard","areas":{"keymap":5}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFolder folder;
        writeFile(folder.path / "keyboard.json", c.text);
        {
            // The fault option shows that what the list asks for still applies when the stored
            // file is refused.
            auto e = sim::createEmulatorFromList("keyboard:fault=latency@1", nullptr, folder.path);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->device(1)->memory(sim::Area::Settings, 0, 3), (std::vector<uint8_t>{0, 19, 4}));
            EXPECT_EQ(e->device(1)->faults().latencyMs, 1);
        }
        // An empty file has no contents worth keeping, so no copy is looked for.
        if (!c.text.empty()) {
            EXPECT_EQ(slurp(folder.path / "keyboard.json.bad"), c.text);
        }
        // The factory memory replaced the file, which now reads back.
        auto e = sim::createEmulatorFromList("keyboard", nullptr, folder.path);
        EXPECT_EQ(e->device(1)->memory(sim::Area::Settings, 1, 1), (std::vector<uint8_t>{19}));
        EXPECT_NE(slurp(folder.path / "keyboard.json").find("\"keyboard\""), std::string::npos);
    }
}

}  // namespace
