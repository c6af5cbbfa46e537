#pragma once
// The program's local socket: it carries the messages of companion programs and the activation
// message of a second start. Which start is the single instance is decided by a lock on a file
// beside the socket, held for the life of the program: a busy program keeps its socket. Only
// peers of the same user are served; each frame is bounded and a malformed one drops its sender;
// the number of clients, the reply bytes queued for one client and a client's idle time are
// bounded too, and a client that passes a bound is dropped.
#include <QHash>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "platform/ipcframe.h"

class QLocalServer;
class QLocalSocket;

class CInstanceServer : public QObject {
    Q_OBJECT
public:
    enum class Claim { Owner, AnotherRunning, Failed };
    // How a start that found another copy holding the lock ended up.
    enum class Handover {
        Activated,     // the running copy answered and comes to the front: this start ends
        TookOver,      // the copy that held the lock was ending and has gone: this start is the owner
        NotAnswering,  // another copy holds the lock but neither answered nor ended in time
        Failed,        // the lock itself could not be used (errorText())
    };
    struct Limits {
        int maxClients = 32;
        qint64 maxQueuedReplyBytes = 1 << 20;  // replies a client has not read yet
        int idleMs = 10 * 60 * 1000;           // a client that sends nothing this long is dropped
    };

    explicit CInstanceServer(QString socketPath = QString::fromStdString(instanceSocketPath()),
                             QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Becomes the single instance: takes the lock "<socket>.lock", then listens on the socket
    // (mode 0600), replacing a socket file left by a program that is gone. AnotherRunning when
    // another program holds the lock, however busy it is.
    Claim claim();
    // After claim() gave AnotherRunning: asks the running copy to come to the front and waits up
    // to waitMs for its answer. A copy that is ending no longer answers (it stops listening as it
    // shuts down, keeping the lock until its process ends): this start then waits for the lock to
    // be released and becomes the single instance itself, instead of handing over to a copy that
    // is about to go.
    Handover handOver(int waitMs);
    // Stops taking connections and drops the connected clients, keeping the lock: the program
    // calls it as it starts to shut down, so that a new start waits for it to end.
    void stopListening();
    void setLimits(const Limits& limits);
    const Limits& limits() const { return m_limits; }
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
    void send(QLocalSocket* client, const std::vector<uint8_t>& frame);
    void drop(QLocalSocket* client, const char* why);
    void dropIdleClients();

    QString m_path;
    QString m_error;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, std::shared_ptr<IpcFrameReader>> m_readers;
    QHash<QLocalSocket*, qint64> m_lastActive;  // monotonic milliseconds of the last request
    Limits m_limits;
    QTimer* m_idleTimer = nullptr;
    int m_lockFd = -1;
};

// The uid of a connected local-socket peer, or -1 when it cannot be told.
long long localPeerUid(qintptr socketDescriptor);
