// The update client against hostile servers: plain http refused, a server that trickles its
// reply cut off by the overall deadline, an unreadable reply reported as an error.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "update/testserver.h"
#include "update/updatecheck.h"
#include "update/updateclient.h"

namespace {
// Answers every connection with a header, then one byte of body every `everyMs`.
class TricklingServer {
public:
    explicit TricklingServer(int everyMs) : m_everyMs(everyMs)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Only loopback can reach the server. The port stays 0 from the zeroed address, so the
        // kernel picks a free one and parallel runs do not collide.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        // Reads back the port the kernel chose; url() depends on it.
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because serve() uses the listening socket as soon as it runs.
        m_thread = std::thread([this] { serve(); });
    }
    // The flag must be set before the join, or serve() would loop forever. The socket is closed
    // only after the join, so the thread never polls a closed descriptor.
    ~TricklingServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    // Serves one connection at a time; a second client waits in the listen backlog until the first
    // is done.
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms limit keeps the thread from blocking in accept(), so it notices m_stop
            // even when no client comes.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            // The body promises 100000 bytes. At one byte per 100 ms that would take close to
            // three hours, so the client has to end the transfer itself.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            // Ends when the client hangs up: MSG_NOSIGNAL turns the broken pipe into a failed send
            // instead of a SIGPIPE that would kill the test process. The wait is cut into 10 ms
            // slices so that the destructor is not held up for a whole interval.
            while (!m_stop && ::send(fd, " ", 1, MSG_NOSIGNAL) == 1)
                for (int waited = 0; waited < m_everyMs && !m_stop; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(fd);
        }
    }
    int m_everyMs;
    int m_listen = -1;
    int m_port = 0;
    // Written by the destructor's thread and read by serve(), hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class HostileUpdateServer : public ::testing::Test {
protected:
    // These settings outlive a single test, so they are put back even after a failed assertion.
    void TearDown() override
    {
        setHttpClientDefaults(HttpClientSettings{});
        resetHttpClientSettings();
        setUpdateServiceUrlOverride("");
        setUpdateAllowLoopbackHttp(false);
    }
};
}  // namespace

TEST_F(HostileUpdateServer, OnlyHttpsUnlessATestAllowsLoopbackHttp)
{
    TestHttpServer server([](const TestHttpRequest&) {
        return TestHttpResponse{R"({"version":"9999","name":"X","path":"http://evil.example/x.exe"})"};
    });
    struct Case {
        std::string url;
        bool allowLoopback;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.kestrune.com/", false, true},
        {"http://update.kestrune.com/", false, false},
        {"http://update.kestrune.com/", true, false},
        {server.url(), false, false},
        {server.url(), true, true},
        {"http://localhost:1/", true, true},
        {"http://[::1]:1/", true, true},
        {"http://127.evil.example/", true, false},
        {"http://127.0.0.1@evil.example/", true, false},
        {"ftp://127.0.0.1/", true, false},
        {"file:///etc/passwd", true, false},
        {"https://", false, false},
    };
    for (const Case& c : cases) {
        setUpdateAllowLoopbackHttp(c.allowLoopback);
        EXPECT_EQ(isAllowedUpdateUrl(c.url), c.allowed) << c.url << " loopback " << c.allowLoopback;
    }

    // Refused before anything is sent.
    setUpdateAllowLoopbackHttp(false);
    setUpdateServiceUrlOverride(server.url());
    UpdateResult r = QueryUpdate("KEY", 0x0105, true);
    // A count of 0 shows that the refusal came before any request, not from the reply.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(r.name, kNoLinkServer);
    EXPECT_EQ(r.displayVersion, "");
    EXPECT_FALSE(r.error.empty());

    // Allowed for the test; the reply's plain-http download is still not taken.
    setUpdateAllowLoopbackHttp(true);
    r = QueryUpdate("KEY", 0x0105, true);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(r.name, "X");
    EXPECT_EQ(r.downloadPath, "");
}

TEST_F(HostileUpdateServer, ATricklingServerIsCutOffAtTheDeadline)
{
    // With a byte every 100 ms and a total of 1500 ms, about 15 of the promised bytes arrive
    // before the cut.
    TricklingServer server(100);
    HttpClientSettings quick;
    quick.connectTimeoutMs = 2000;
    quick.receiveTimeoutMs = 1000;  // never reached: a byte comes every 100 ms
    quick.totalTimeoutMs = 1500;
    setHttpClientDefaults(quick);
    setUpdateAllowLoopbackHttp(true);
    setUpdateServiceUrlOverride(server.url());
    const UpdateResult r = QueryUpdate("KEY", 0x0105, true);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(LastHttpError(), CURLE_OPERATION_TIMEDOUT);
}

TEST_F(HostileUpdateServer, UnreadableRepliesAreErrorsNotEverythingCurrent)
{
    for (const std::string& reply : {std::string("<html>busy</html>"), std::string(5000, '['), std::string("[1,2]"),
                                     std::string("\"x\""), std::string(R"({"version":{"a":1},"device_id":"x"})")}) {
        const UpdateResult r = parseUpdateReply(reply, 0x0105, true);
        // Only the last reply starts with '{'. It counts as readable although its version has the
        // wrong type, but it must still not be taken for a newer version.
        const bool object = reply[0] == '{';
        EXPECT_EQ(r.error.empty(), object) << reply.substr(0, 40);
        EXPECT_NE(r.status, kUpdateStatusNewer) << reply.substr(0, 40);
    }
    std::vector<UpdateItem> items(1);
    items[0].record = UpdateProductRecord{0, 0, 100, "Kestrune", "ALL", "KESTRUNE", "AP", "1.0.0"};
    // The lambda takes the place of the network query, and the process id in the path keeps
    // parallel runs apart.
    const UpdateCheckOutcome out = runUpdateChecks(
        items, [](const std::string&, int, bool) { return parseUpdateReply("<html>", 1, true); },
        std::filesystem::temp_directory_path() / ("kestrune_rel_date_" + std::to_string(::getpid())));
    EXPECT_EQ(out.unreadable, 1);
    EXPECT_EQ(out.status, UPDATE_UNREACHABLE);
    std::filesystem::remove(std::filesystem::temp_directory_path() /
                            ("kestrune_rel_date_" + std::to_string(::getpid())));
}
