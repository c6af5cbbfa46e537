#pragma once
// The program's local socket: it makes the program single-instance (a second start finds it,
// sends the activation message and ends) and carries the messages of companion programs. Only
// peers of the same user are served; each frame is bounded and a malformed one drops its sender.
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/ipcframe.h"

class QLocalServer;
class QLocalSocket;

class CInstanceServer : public QObject {
    Q_OBJECT
public:
    enum class Claim { Owner, AnotherRunning, Failed };

    explicit CInstanceServer(QString socketPath = QString::fromStdString(instanceSocketPath()),
                             QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Becomes the single instance: listens on the socket (mode 0600), replacing a stale socket file
    // that nobody answers on. AnotherRunning when a running program answers.
    Claim claim();
    QString socketPath() const { return m_path; }
    QString errorText() const { return m_error; }

    // Sends a message back to the client that sent a request (the device-list reply).
    void reply(QLocalSocket* client, const IpcMessage& message);
    // Sends a message to every connected client (the lighting-control announcement).
    void announce(const IpcMessage& message);
    int clientCount() const { return static_cast<int>(m_readers.size()); }

signals:
    void messageReceived(const IpcMessage& message, QLocalSocket* client);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_path;
    QString m_error;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, std::shared_ptr<IpcFrameReader>> m_readers;
};

// The uid of a connected local-socket peer, or -1 when it cannot be told.
long long localPeerUid(qintptr socketDescriptor);
