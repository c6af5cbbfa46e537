#include "shell/instanceserver.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/debugout.h"

long long localPeerUid(qintptr socketDescriptor)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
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
}

CInstanceServer::Claim CInstanceServer::claim()
{
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no private folder for the program's socket");
        return Claim::Failed;
    }
    // Ask first: listening would quietly replace the socket of a running copy.
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(500)) {
            if (localPeerUid(probe.socketDescriptor()) == static_cast<long long>(::getuid()))
                return Claim::AnotherRunning;
            m_error = QStringLiteral("the socket %1 belongs to another user").arg(m_path);
            return Claim::Failed;
        }
    }
    // Nobody answers: a socket file left by a copy that crashed is removed.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    if (m_server->listen(m_path)) {
        connect(m_server, &QLocalServer::newConnection, this, &CInstanceServer::onNewConnection);
        return Claim::Owner;
    }
    m_error = m_server->errorString();
    return Claim::Failed;
}

void CInstanceServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (localPeerUid(socket->socketDescriptor()) != static_cast<long long>(::getuid())) {
            debugOut("local socket: a peer of another user was refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_readers.insert(socket, std::make_shared<IpcFrameReader>());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_readers.remove(socket);
            socket->deleteLater();
        });
    }
}

void CInstanceServer::onReadyRead(QLocalSocket* socket)
{
    auto it = m_readers.find(socket);
    if (it == m_readers.end()) return;
    std::shared_ptr<IpcFrameReader> reader = it.value();
    const QByteArray bytes = socket->readAll();
    reader->feed(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    for (;;) {
        IpcMessage message;
        const auto result = reader->next(message);
        if (result == IpcFrameReader::Result::NeedMore) return;
        if (result == IpcFrameReader::Result::Malformed) {
            debugOut("local socket: malformed message, connection dropped");
            m_readers.remove(socket);
            socket->abort();
            return;
        }
        emit messageReceived(message, socket);
        // The handler may have closed the connection.
        if (!m_readers.contains(socket)) return;
    }
}

void CInstanceServer::reply(QLocalSocket* client, const IpcMessage& message)
{
    if (!client || !m_readers.contains(client)) return;
    const std::vector<uint8_t> frame = encodeIpcFrame(message);
    client->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    client->flush();
}

void CInstanceServer::announce(const IpcMessage& message)
{
    const std::vector<uint8_t> frame = encodeIpcFrame(message);
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        it.key()->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        it.key()->flush();
    }
}
