/*
 * Lets one copy of the program own a socket path and serves the clients that connect to it. A
 * start calls claim, and the holder of the lock file becomes the listener; a later start uses
 * handOver to activate the running copy or take its place. Each accepted client has a frame reader
 * in m_readers and a time in m_lastActive, entered and removed together. A socket missing from
 * m_readers counts as gone, which is why handlers look there again after calling out.
 */
#include "shell/instanceserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/debugout.h"
#include "platform/filelock.h"

namespace {
qint64 monotonicMs()
{
    // Starts at the first call and counts from there, so a change of the system time does not make
    // clients look idle.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
}  // namespace

long long localPeerUid(qintptr socketDescriptor)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    // Every failure gives -1. A real user id is unsigned and fits the wider type, so it cannot be
    // mistaken for -1.
    if (socketDescriptor < 0 ||
        ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return -1;
    return static_cast<long long>(peer.uid);
}

CInstanceServer::CInstanceServer(QString socketPath, QObject* parent) : QObject(parent), m_path(std::move(socketPath))
{
}

CInstanceServer::~CInstanceServer()
{
    if (m_server) m_server->close();  // also removes the socket file
    // Closing the descriptor gives up the lock. It comes after the server is closed, so that the
    // next owner's new socket file is not the one removed.
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void CInstanceServer::setLimits(const Limits& limits)
{
    m_limits = limits;
    // Idle clients are looked for every quarter of the idle time, kept within 50 to 10000 ms: an
    // idle time of 8000 gives 2000, 100 gives 50 and 60000 gives 10000.
    if (m_idleTimer) m_idleTimer->setInterval(std::max(50, std::min(m_limits.idleMs / 4, 10000)));
}

CInstanceServer::Claim CInstanceServer::claim()
{
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no private folder for the program's socket");
        return Claim::Failed;
    }
    // The lock decides, not whether the socket answers in time: a program that is busy (its
    // listen queue full) still holds it, and a program that is gone no longer does.
    if (m_lockFd < 0) {
        const std::filesystem::path lockFile = (m_path + QStringLiteral(".lock")).toStdString();
        if (!CFileLock::tryLock(lockFile, m_lockFd)) {
            // errno must be read directly after tryLock, before another call can change it. This
            // value means that another program holds the lock.
            if (errno == EWOULDBLOCK) return Claim::AnotherRunning;
            m_error = QStringLiteral("cannot use the lock file %1").arg(QString::fromStdString(lockFile.string()));
            return Claim::Failed;
        }
    }
    // Ours now: a socket file there was left by a program that ended without removing it.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    // Set before listen, because it decides the access rights the socket file is created with.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    if (m_server->listen(m_path)) {
        connect(m_server, &QLocalServer::newConnection, this, &CInstanceServer::onNewConnection);
        m_idleTimer = new QTimer(this);
        m_idleTimer->setInterval(std::max(50, std::min(m_limits.idleMs / 4, 10000)));
        connect(m_idleTimer, &QTimer::timeout, this, &CInstanceServer::dropIdleClients);
        m_idleTimer->start();
        return Claim::Owner;
    }
    m_error = m_server->errorString();
    return Claim::Failed;
}

CInstanceServer::Handover CInstanceServer::handOver(int waitMs)
{
    QElapsedTimer waited;
    // One clock covers both the wait for the answer and the polling below, so waitMs limits them
    // together.
    waited.start();
    IpcMessage activate;
    activate.name = IpcName::kActivate;
    activate.lParam = 1;
    IpcMessage answer;
    std::string error;
    // One activation only: a busy copy that answers late still comes to the front once.
    if (ipcSendMessage(m_path.toStdString(), activate, &answer, std::max(0, waitMs), &error) &&
        answer.name == IpcName::kActivate)
        return Handover::Activated;
    debugOut("the running copy did not answer the activation (" + error + "); waiting for it to end");
    // The claim is tried at least once, even when the wait for the answer used up the time. If
    // sending failed after 200 of 1000 ms, about 800 ms remain for a try every 50 ms.
    for (;;) {
        switch (claim()) {
            case Claim::Owner:
                return Handover::TookOver;
            case Claim::Failed:
                return Handover::Failed;
            case Claim::AnotherRunning:
                break;
        }
        if (waited.elapsed() >= waitMs) return Handover::NotAnswering;
        ::usleep(50 * 1000);
    }
}

void CInstanceServer::stopListening()
{
    if (m_idleTimer) m_idleTimer->stop();
    // A copy of the keys, since drop removes entries from m_readers during the loop. The lock is
    // not given up here, so another start still finds this copy running.
    const auto clients = m_readers.keys();
    for (QLocalSocket* client : clients) drop(client, "the program is ending");
    if (m_server) m_server->close();  // also removes the socket file
}

void CInstanceServer::onNewConnection()
{
    // Several connections may be waiting at one signal, so they are taken until none is left.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A peer whose user id cannot be read gives -1, which matches no user, and is refused too.
        if (localPeerUid(socket->socketDescriptor()) != static_cast<long long>(::getuid())) {
            debugOut("local socket: a peer of another user was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_readers.size() >= m_limits.maxClients) {
            debugOut("local socket: too many clients, a new one was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_readers.insert(socket, std::make_shared<IpcFrameReader>());
        m_lastActive.insert(socket, monotonicMs());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // The abort in drop can also lead here; removing a missing key and a second
            // deleteLater change nothing.
            m_readers.remove(socket);
            m_lastActive.remove(socket);
            socket->deleteLater();
        });
    }
}

void CInstanceServer::onReadyRead(QLocalSocket* socket)
{
    auto it = m_readers.find(socket);
    if (it == m_readers.end()) return;
    // This copy keeps the reader alive if a message handler drops the client and its map entry
    // goes.
    std::shared_ptr<IpcFrameReader> reader = it.value();
    m_lastActive[socket] = monotonicMs();
    const QByteArray bytes = socket->readAll();
    // One read may bring part of a message or several. The reader keeps an unfinished rest for the
    // next read, and the loop takes out each complete message.
    reader->feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    for (;;) {
        IpcMessage message;
        const auto result = reader->next(message);
        if (result == IpcFrameReader::Result::NeedMore) return;
        if (result == IpcFrameReader::Result::Malformed) {
            drop(socket, "malformed message");
            return;
        }
        emit messageReceived(message, socket);
        // The handler may have closed the connection.
        if (!m_readers.contains(socket)) return;
        if (message.name == IpcName::kActivate) {
            // The answer a second start waits for: this copy runs and takes over the start. (A
            // sender that did not wait for it has gone: the write fails and drops it.)
            IpcMessage answer;
            answer.name = IpcName::kActivate;
            send(socket, encodeIpcFrame(answer));
            // send may itself have dropped the client because of its full reply queue.
            if (!m_readers.contains(socket)) return;
        }
    }
}

void CInstanceServer::drop(QLocalSocket* client, const char* why)
{
    debugOut(std::string("local socket: ") + why + ", connection dropped");
    // The entries go before the abort, so that whatever the abort sets off already finds the
    // client gone. deleteLater is used because this can run inside one of the socket's own
    // signals.
    m_readers.remove(client);
    m_lastActive.remove(client);
    client->abort();
    client->deleteLater();
}

void CInstanceServer::send(QLocalSocket* client, const std::vector<uint8_t>& frame)
{
    // A client that does not read its replies is not allowed to pile them up here.
    if (client->bytesToWrite() + static_cast<qint64>(frame.size()) > m_limits.maxQueuedReplyBytes) {
        // With a limit of 1000 and 900 bytes still waiting, a frame of 100 bytes is sent and one
        // of 101 drops the client.
        drop(client, "client does not read its replies");
        return;
    }
    client->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    client->flush();
}

void CInstanceServer::dropIdleClients()
{
    const qint64 now = monotonicMs();
    const auto clients = m_lastActive.keys();
    for (QLocalSocket* client : clients) {
        // Only connecting and sending bytes count as activity; replies and announcements to a
        // client do not renew its time.
        if (now - m_lastActive.value(client) > m_limits.idleMs) drop(client, "idle client");
    }
}

void CInstanceServer::reply(QLocalSocket* client, const IpcMessage& message)
{
    // The pointer is looked up before it is used, so a late reply to a dropped client is ignored.
    if (!client || !m_readers.contains(client)) return;
    send(client, encodeIpcFrame(message));
}

void CInstanceServer::announce(const IpcMessage& message)
{
    const std::vector<uint8_t> frame = encodeIpcFrame(message);
    const auto clients = m_readers.keys();
    // send may drop a client that is too far behind; the loop runs over a copy of the keys, so the
    // others still get the frame.
    for (QLocalSocket* client : clients) send(client, frame);
}
