// The local socket's single-instance lock and its bounds on clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ipcframe.h"
#include "shell/instanceserver.h"

namespace {
bool pumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A raw client socket that connects without the server accepting it.
int rawConnect(const QString& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(size_t(p.size()), sizeof addr.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

class InstanceServerTest : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    QString path() const { return runtime.filePath(QStringLiteral("Kestrune")); }
};

TEST_F(InstanceServerTest, ABusyRunningCopyKeepsItsSocket)
{
    CInstanceServer owner(path());
    ASSERT_EQ(owner.claim(), CInstanceServer::Claim::Owner);
    // The running copy is busy: it accepts nothing, and its listen queue fills up.
    std::vector<int> queued;
    for (int i = 0; i < 4096; ++i) {
        const int fd = rawConnect(path());
        if (fd < 0) break;
        queued.push_back(fd);
    }
    CInstanceServer second(path());
    EXPECT_EQ(second.claim(), CInstanceServer::Claim::AnotherRunning);
    EXPECT_GT(queued.size(), 8u);
    for (int fd : queued) ::close(fd);
    // Back at work, the copy drains its queue of (by now closed) connections.
    pumpUntil([] { return false; }, 1000);

    // The running copy still owns its socket: a client reaches it.
    bool received = false;
    QObject::connect(&owner, &CInstanceServer::messageReceived,
                     [&](const IpcMessage&, QLocalSocket*) { received = true; });
    QLocalSocket client;
    client.connectToServer(path());
    ASSERT_TRUE(pumpUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
    IpcMessage hello;
    hello.name = IpcName::kActivate;
    const auto frame = encodeIpcFrame(hello);
    client.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    client.flush();
    EXPECT_TRUE(pumpUntil([&] { return received; }));
}

TEST_F(InstanceServerTest, TheLockGoesWithItsHolder)
{
    {
        CInstanceServer first(path());
        ASSERT_EQ(first.claim(), CInstanceServer::Claim::Owner);
    }
    CInstanceServer next(path());
    EXPECT_EQ(next.claim(), CInstanceServer::Claim::Owner);
}

TEST_F(InstanceServerTest, ClientsBeyondTheBoundsAreDropped)
{
    CInstanceServer server(path());
    CInstanceServer::Limits limits;
    limits.maxClients = 4;
    limits.maxQueuedReplyBytes = 64 * 1024;
    limits.idleMs = 60000;
    server.setLimits(limits);
    ASSERT_EQ(server.claim(), CInstanceServer::Claim::Owner);
    // Every request is answered with a large reply.
    QObject::connect(&server, &CInstanceServer::messageReceived, [&](const IpcMessage&, QLocalSocket* c) {
        IpcMessage reply;
        reply.name = IpcName::kDeviceList;
        reply.data.assign(4000, 0x55);
        server.reply(c, reply);
    });

    // Too many clients: the ones past the bound are refused.
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(path());
        clients.back()->waitForConnected(1000);
    }
    pumpUntil([&] { return server.clientCount() >= 4; }, 2000);
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(server.clientCount(), 4);
    clients.clear();
    ASSERT_TRUE(pumpUntil([&] { return server.clientCount() == 0; }));

    // A client that sends requests and never reads the replies is dropped once they pile up.
    const int flooder = rawConnect(path());
    ASSERT_GE(flooder, 0);
    IpcMessage request;
    request.name = IpcName::kDeviceList;
    const auto frame = encodeIpcFrame(request);
    for (int i = 0; i < 2000; ++i) {
        if (::send(flooder, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) break;
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    EXPECT_TRUE(pumpUntil([&] { return server.clientCount() == 0; }));
    ::close(flooder);

    // A client that stays silent is dropped after the idle time.
    limits.idleMs = 400;
    server.setLimits(limits);
    QLocalSocket idle;
    idle.connectToServer(path());
    ASSERT_TRUE(idle.waitForConnected(1000));
    ASSERT_TRUE(pumpUntil([&] { return server.clientCount() == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return server.clientCount() == 0; }, 5000));
}

// A second start waits for the running copy's answer to its activation; a sender that does not
// wait (kestrunectl send activate) still activates it. A copy that is ending stops listening and
// so never answers, but keeps its lock until it has gone.
TEST_F(InstanceServerTest, ActivationIsAnsweredUntilTheCopyStopsListening)
{
    CInstanceServer server(path());
    ASSERT_EQ(server.claim(), CInstanceServer::Claim::Owner);
    int activations = 0;
    QObject::connect(&server, &CInstanceServer::messageReceived, [&](const IpcMessage& m, QLocalSocket*) {
        if (m.name == IpcName::kActivate) ++activations;
    });
    IpcMessage activate;
    activate.name = IpcName::kActivate;
    activate.lParam = 1;
    const std::vector<uint8_t> frame = encodeIpcFrame(activate);

    const int gone = rawConnect(path());
    ASSERT_GE(gone, 0);
    ASSERT_EQ(::write(gone, frame.data(), frame.size()), ssize_t(frame.size()));
    ::close(gone);
    EXPECT_TRUE(pumpUntil([&] { return activations == 1; }));

    QLocalSocket waiting;
    waiting.connectToServer(path());
    ASSERT_TRUE(waiting.waitForConnected(1000));
    waiting.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    ASSERT_TRUE(pumpUntil([&] { return waiting.bytesAvailable() > 0; }));
    IpcMessage answer;
    const QByteArray bytes = waiting.readAll();
    ASSERT_TRUE(decodeIpcFrame(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), answer));
    EXPECT_EQ(answer.name, IpcName::kActivate);
    EXPECT_TRUE(pumpUntil([&] { return activations == 2; }));

    server.stopListening();
    EXPECT_TRUE(pumpUntil([&] { return waiting.state() == QLocalSocket::UnconnectedState; }));
    std::string error;
    EXPECT_FALSE(ipcSendMessage(path().toStdString(), activate, nullptr, 0, &error));
    CInstanceServer next(path());
    EXPECT_EQ(next.claim(), CInstanceServer::Claim::AnotherRunning);
    EXPECT_EQ(next.handOver(300), CInstanceServer::Handover::NotAnswering);
}
