#include "app/SingleInstance.h"

#include "common/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {

namespace {
// A message is a 4-byte big-endian length and that many bytes of a JSON array of strings;
// the answer is one byte.
constexpr char kAck = 'k';
// A client that connects and never finishes its message is dropped after this.
constexpr int kServeTimeoutMs = 5000;
// How soon accepting is tried again once descriptors ran out and none of ours could go.
constexpr int kAcceptAgainMs = 250;
constexpr int kBacklog = 32;

QByteArray encode(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

// The socket's address. A socket address holds a path of at most 107 bytes; a deeper
// runtime folder is reached through a descriptor of the folder (/proc/self/fd/N/…), so the
// socket stays in the user's own folder under its permissions (an abstract name instead
// would be open to every user on the machine, and could be taken first by any of them).
struct SocketAddress {
    sockaddr_un addr{};
    socklen_t length = 0;
    int folderFd = -1;
    int error = 0;

    SocketAddress(const QString &folder, const QString &name)
    {
        addr.sun_family = AF_UNIX;
        QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        if (path.size() >= qsizetype(sizeof addr.sun_path)) {
            folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folderFd < 0) {
                error = errno;
                return;
            }
            path = "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + QFile::encodeName(name);
            if (path.size() >= qsizetype(sizeof addr.sun_path)) {
                error = ENAMETOOLONG;
                return;
            }
        }
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    }
    ~SocketAddress()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&addr); }
};
} // namespace

SingleInstance::SingleInstance(const QString &runtimeDir, QObject *parent)
    : QObject(parent),
      m_dir(runtimeDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : runtimeDir)
{
    m_acceptAgain.setSingleShot(true);
    m_acceptAgain.setInterval(kAcceptAgainMs);
    connect(&m_acceptAgain, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
        acceptPending();
    });
}

SingleInstance::~SingleInstance()
{
    m_notifier.reset();
    stopListening(); // removes the socket file, before the lock goes
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int timeoutMs)
{
    if (m_dir.isEmpty() || !QDir().mkpath(m_dir)) {
        qCWarning(lcState) << "No runtime folder; a second launch will not find this instance";
        return Role::Primary;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Stale only when its process is gone, never by age: a long run is no reason to take over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Role::Primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A folder we cannot write must not keep the app from starting.
        qCWarning(lcState) << "Cannot take the instance lock" << lockPath() << "- running without it";
        m_lock.reset();
        return Role::Primary;
    }
    m_lock.reset();
    return handOver(arguments, timeoutMs);
}

void SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(socketPath());
    // We hold the lock, so a socket file left here belongs to an instance that is gone.
    ::unlink(path.constData());
    const SocketAddress address(m_dir, QStringLiteral("corvane.sock"));
    int error = address.error;
    const int fd = error ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (!error && fd < 0)
        error = errno;
    // The folder is the user's alone; the socket is made so as well.
    if (!error && (::bind(fd, address.get(), address.length) != 0 || ::chmod(path.constData(), 0600) != 0
                   || ::listen(fd, kBacklog) != 0))
        error = errno;
    if (error) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.constData());
        }
        qCWarning(lcState).noquote() << "Cannot listen on" << socketPath() << ":" << qt_error_string(error)
                                     << "- a second launch will not reach this instance";
        return;
    }
    m_listenFd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
}

void SingleInstance::stopListening()
{
    m_acceptAgain.stop();
    if (m_notifier) {
        // Also called from the notifier's own signal: it goes once that has returned.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_listenFd < 0)
        return;
    ::unlink(QFile::encodeName(socketPath()).constData());
    ::close(m_listenFd);
    m_listenFd = -1;
}

bool SingleInstance::cutOldestClient()
{
    while (!m_clients.isEmpty()) {
        if (QLocalSocket *oldest = m_clients.takeFirst()) {
            oldest->abort(); // its descriptor goes now
            oldest->deleteLater();
            return true;
        }
    }
    return false;
}

void SingleInstance::acceptPending()
{
    while (m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (!m_loggedErrors.contains(error)) {
                m_loggedErrors << error;
                qCWarning(lcState).noquote() << "A launch's connection could not be taken:" << qt_error_string(error);
            }
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // A silent client gives its descriptor to the newcomer; with none of ours
                // to give, the connection waits in the queue until descriptors are free.
                if (cutOldestClient())
                    continue;
                m_notifier->setEnabled(false);
                m_acceptAgain.start();
                return;
            }
            // The listening socket itself is broken: a new one takes its place.
            stopListening();
            listen();
            return;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        if (m_clients.size() >= kMaxClients)
            cutOldestClient();
        m_clients.append(socket);
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket *socket)
{
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(kServeTimeoutMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this] { m_clients.removeAll(nullptr); });
    auto read = [this, socket] {
        if (socket->bytesAvailable() < 4)
            return;
        QByteArray head = socket->peek(4);
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < 4 + qint64(length))
            return;
        m_clients.removeAll(socket); // heard from: no longer one to cut
        socket->read(4);
        const QJsonDocument doc = QJsonDocument::fromJson(socket->read(length));
        QStringList arguments;
        if (doc.isArray()) {
            for (const QJsonValue &v : doc.array())
                if (v.isString())
                    arguments << v.toString();
        }
        socket->disconnect(this); // one message per connection
        emit argumentsReceived(arguments);
        socket->write(&kAck, 1);
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}

SingleInstance::Role SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray message = encode(arguments);
    auto remaining = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    bool reached = false;
    // The instance takes the lock a moment before it listens, and one flooded with other
    // connections may cut ours: try again until it answers or the time is up.
    for (;; QThread::msleep(50)) {
        if (deadline.hasExpired()) {
            if (reached)
                return Role::NoAnswer;
            m_reason = socketPath() + QStringLiteral(": ") + m_reason;
            return Role::Unreachable;
        }
        const SocketAddress address(m_dir, QStringLiteral("corvane.sock"));
        if (address.error) {
            m_reason = qt_error_string(address.error);
            continue;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, address.get(), address.length) != 0) {
            m_reason = qt_error_string(errno);
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        reached = true;
        QLocalSocket socket;
        if (!socket.setSocketDescriptor(fd)) {
            ::close(fd);
            continue;
        }
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining())) {
        }
        while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState
               && socket.waitForReadyRead(remaining())) {
        }
        char answer = 0;
        if (socket.read(&answer, 1) == 1)
            return answer == kAck ? Role::HandedOver : Role::NoAnswer;
        if (socket.state() == QLocalSocket::ConnectedState)
            return Role::NoAnswer; // connected, and silent until the time ran out
    }
}

} // namespace corvane
