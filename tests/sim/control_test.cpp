// The control channel: plug/unplug/list over a local socket.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "simtest.h"

namespace {

struct TempFolder {
    TempFolder()
    {
        char tmpl[] = "/tmp/kestrune-simtest-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

TEST(SimControl, LinesAndReplies)
{
    sim::CEmulator e;
    struct Case {
        const char* line;
        const char* replyStart;
    };
    const Case cases[] = {
        {"plug keyboard:variant=2", "plugged 1 keyboard:variant=2\nok\n"},
        {"plug mouse", "plugged 2 mouse\nok\n"},
        {"list", "1 keyboard 05ac:024f version 0200\n2 mouse 320f:0000 version 0105\nok\n"},
        {"unplug keyboard", "ok\n"},
        {"unplug 2", "ok\n"},
        {"unplug 2", "error: "},
        {"unplug", "error: "},
        {"plug toaster", "error: unknown device name 'toaster'"},
        {"format disk", "error: unknown command"},
        {"", "error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(e.handleControlLine(c.line).rfind(c.replyStart, 0), 0u) << e.handleControlLine("list");
    }
}

TEST(SimControl, ReadsMemoryAndState)
{
    sim::CEmulator e;
    ASSERT_GE(e.plug("keyboard"), 1);
    auto kb = e.findDevice("keyboard");
    ASSERT_TRUE(kb);
    ASSERT_TRUE(kb->setMemory(sim::Area::Settings, 16, {0xde, 0xad, 0xbe, 0xef}));
    const size_t infoSize = kb->areaSize(sim::Area::DeviceInfo);
    struct Case {
        std::string line;
        std::string reply;  // whole reply, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"read keyboard settings 16 4", "000010: de ad be ef\nok\n"},
        {"read 1 settings 0x10 2", "000010: de ad\nok\n"},
        {"read keyboard settings " + std::to_string(infoSize * 100) + " 1", "error: settings holds..."},
        {"read keyboard info " + std::to_string(infoSize) + " 1", "error: info holds..."},
        {"read keyboard info 0 " + std::to_string(infoSize + 1), "error: info holds..."},
        {"read keyboard info " + std::to_string(infoSize), "ok\n"},  // nothing after the end
        {"read keyboard info -1", "error: bad offset..."},
        {"read keyboard info 0 1x", "error: bad length..."},
        {"read keyboard flash", "error: unknown area 'flash'..."},
        {"read mouse info", "error: no plugged device 'mouse'\n"},
        {"read", "error: no plugged device ''\n"},
        {"state keyboard", "profile 0\nsoftware-lighting 0\ntransfer-open 0\n..."},
        {"state 9", "error: no plugged device '9'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string reply = e.handleControlLine(c.line);
        if (c.reply.size() > 3 && c.reply.ends_with("...")) {
            EXPECT_EQ(reply.rfind(c.reply.substr(0, c.reply.size() - 3), 0), 0u) << reply;
        } else {
            EXPECT_EQ(reply, c.reply);
        }
    }
    // A whole area comes back 16 bytes a line, every byte of it.
    const std::string whole = e.handleControlLine("read keyboard info");
    size_t bytes = 0;
    for (size_t i = 0; (i = whole.find(' ', i)) != std::string::npos; ++i) ++bytes;
    EXPECT_EQ(bytes, infoSize);
}

TEST(SimControl, SocketServesTheSameUserOnly)
{
    TempFolder folder;
    std::string path = folder.path + "/sim.sock";
    sim::CEmulator e;
    std::string error;
    ASSERT_TRUE(e.startControlServer(path, &error)) << error;
    EXPECT_EQ(e.controlSocketPath(), path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string reply;
    ASSERT_TRUE(sim::sendControlLine(path, "plug headset", reply, &error)) << error;
    EXPECT_EQ(reply, "plugged 1 headset\n");
    EXPECT_EQ(e.devices().size(), 1u);
    ASSERT_TRUE(sim::sendControlLine(path, "list", reply, &error));
    EXPECT_EQ(reply, "1 headset 0c76:0000 version 0100\n");
    EXPECT_FALSE(sim::sendControlLine(path, "unplug 7", reply, &error));
    EXPECT_NE(error.find("no plugged device"), std::string::npos);
    EXPECT_FALSE(sim::sendControlLine(path, "list\nplug mouse", reply, &error));

    // A second emulator cannot take the same socket while the first listens.
    sim::CEmulator other;
    EXPECT_FALSE(other.startControlServer(path, &error));
    e.stopControlServer();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(sim::sendControlLine(path, "list", reply, &error));
}

TEST(SimControl, StaleSocketIsReplacedOtherFilesAreNot)
{
    TempFolder folder;
    std::string stale = folder.path + "/stale.sock";
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);  // leaves the socket file behind, nobody listening
    }
    sim::CEmulator e;
    std::string error;
    EXPECT_TRUE(e.startControlServer(stale, &error)) << error;
    e.stopControlServer();

    std::string file = folder.path + "/notes.txt";
    std::ofstream(file) << "keep me";
    EXPECT_FALSE(e.startControlServer(file, &error));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(e.startControlServer(folder.path + "/" + std::string(200, 'x'), &error));
}

TEST(SimControl, IdleAndOverlongClientsDoNotBlockTheServer)
{
    TempFolder folder;
    std::string path = folder.path + "/sim.sock";
    sim::CEmulator e;
    ASSERT_TRUE(e.startControlServer(path));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string junk(4000, 'x');
    (void)!::write(fd, junk.data(), junk.size());
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    buffer[n] = 0;
    EXPECT_NE(std::string(buffer).find("error: line too long"), std::string::npos);
    ::close(fd);
    std::string reply, error;
    EXPECT_TRUE(sim::sendControlLine(path, "list", reply, &error)) << error;
}

}  // namespace
