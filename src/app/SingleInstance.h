#pragma once
// One instance per user. The first launch holds a lock file in the user's runtime folder
// and listens on a local socket beside it; a later launch finds the lock held, hands its
// arguments to that instance over the socket and ends. A lock left by a crashed instance is
// recognised by its dead process and taken over, and the socket it left is replaced.
//
// The socket takes a short message per connection. Local programs that connect and say
// nothing are bounded: a few are served at once (a new one cuts the one waiting longest)
// and each has a deadline; running out of descriptors pauses accepting, never ends it.
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLocalSocket;
class QSocketNotifier;

namespace corvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process is the instance (also when no lock could be made at all)
        HandedOver,  // the running instance took the arguments: this process should end
        NoAnswer,    // an instance took the connection but did not confirm in time
        Unreachable, // an instance holds the lock but its socket could not be reached (reason())
    };

    // `runtimeDir` empty: the user's runtime folder.
    explicit SingleInstance(const QString &runtimeDir = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the instance, or hands `arguments` (the program path first) to the running
    // one and waits up to `timeoutMs` for it to confirm. Blocks; call before any window.
    Role claim(const QStringList &arguments, int timeoutMs = 5000);
    // After Unreachable: the socket and the system's reason.
    QString reason() const { return m_reason; }

    QString socketPath() const { return m_dir + QStringLiteral("/corvane.sock"); }
    QString lockPath() const { return m_dir + QStringLiteral("/corvane.lock"); }
    bool isListening() const { return m_listenFd >= 0; }

    // Largest message a launch may send; anything longer is dropped unread.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    // Connections served at once.
    static constexpr int kMaxClients = 8;

signals:
    // In the running instance: a later launch's arguments, the program path first.
    void argumentsReceived(const QStringList &arguments);

private:
    void listen();
    void stopListening();
    void acceptPending();
    bool cutOldestClient();
    void serve(QLocalSocket *socket);
    Role handOver(const QStringList &arguments, int timeoutMs);

    QString m_dir;
    QString m_reason;
    std::unique_ptr<QLockFile> m_lock;
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_acceptAgain;                  // after running out of descriptors
    QList<QPointer<QLocalSocket>> m_clients; // not yet heard from, oldest first
    QList<int> m_loggedErrors;
};

} // namespace corvane
