#include "platform/core/handover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "platform/core/instance.h"
#include "platform/core/posix/posixfile.h"

// The sender writes the path's bytes and shuts its side; the copy that runs
// answers one byte, kTaken, once it has the whole path, and uses the path
// only when that answer reached a sender still waiting for it.

namespace {

constexpr char kTaken = 1;
// A sender that has not said all by then is dropped.
constexpr int kPeerTimeoutMs = 5000;

// The socket beside the guard's lock, in the guard's private folder.
bool SocketAddress(const QString& name, sockaddr_un& address) {
    const QString folder = TInstanceGuard::Folder();
    if (folder.isEmpty()) return false;
    QByteArray path;
    if (!EncodePath(folder + u'/' + name + QStringLiteral(".sock"), path)) return false;
    if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return true;
}

// The other end is a process of our own user. The folder keeps others
// out, unless it is one that others may enter; this holds either way.
bool PeerIsOurs(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

// Waits until fd is ready for events or the deadline has passed.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, int(deadline.remainingTime()));
        if (rc > 0) return true;
        if (rc == 0 || errno != EINTR) return false;
    }
}

// One sender, from its connect until its path has been taken or refused.
class TPeer : public QObject {
public:
    TPeer(int fd, THandOver* owner) : QObject(owner), m_fd(fd), m_owner(owner) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
        QTimer::singleShot(kPeerTimeoutMs, this, [this] { Finish(false); });
    }

private:
    void Read() {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd.Get(), chunk, sizeof(chunk), MSG_DONTWAIT);
            if (got > 0) {
                m_data.append(chunk, got);
                if (m_data.size() > THandOver::kMaxMessage) return Finish(false);
            } else if (got == 0) {
                return Finish(true);
            } else if (errno != EINTR) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) Finish(false);
                return;
            }
        }
    }

    void Finish(bool whole) {
        if (m_fd.Get() < 0) return;
        m_notifier->setEnabled(false);
        const QString path = m_data.contains('\0') ? QString() : QFile::decodeName(m_data);
        bool taken = whole && AcceptableHandedOverPath(path);
        if (taken) taken = ::send(m_fd.Get(), &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
        m_fd.Close();
        deleteLater();
        if (taken) emit m_owner->Received(path);
    }

    TFd m_fd;
    THandOver* m_owner;
    QSocketNotifier* m_notifier;
    QByteArray m_data;
};

}  // namespace

struct THandOver::TChannel {
    TFd Listener;
    QByteArray Path;
    QSocketNotifier* Notifier = nullptr;

    ~TChannel() {
        // Nobody else listens under the name while we hold the guard.
        if (Listener.Get() >= 0) ::unlink(Path.constData());
    }
};

THandOver::THandOver(QObject* parent) : QObject(parent) {}

THandOver::~THandOver() {
    // Nothing may watch the socket once it is closed.
    if (m_channel) delete m_channel->Notifier;
}

bool THandOver::Listen(const QString& name) {
    sockaddr_un address{};
    if (m_channel || !SocketAddress(name, address)) return false;
    auto channel = std::make_unique<TChannel>();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    TFd listener(fd);
    // A socket left by a holder that crashed.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
    ::chmod(address.sun_path, 0600);
    if (::listen(fd, 8) != 0) {
        ::unlink(address.sun_path);
        return false;
    }
    channel->Path = address.sun_path;
    channel->Listener = std::move(listener);
    channel->Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(channel->Notifier, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int peer = ::accept4(m_channel->Listener.Get(), nullptr, nullptr,
                                       SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (PeerIsOurs(peer))
                new TPeer(peer, this);
            else
                ::close(peer);
        }
    });
    m_channel = std::move(channel);
    return true;
}

bool THandOver::Send(const QString& name, const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address{};
    if (!SocketAddress(name, address)) return false;
    const QByteArray bytes = QFile::encodeName(path);
    TFd fd;
    for (;;) {
        TFd attempt(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (attempt.Get() < 0) return false;
        if (::connect(attempt.Get(), reinterpret_cast<const sockaddr*>(&address),
                      sizeof(address)) == 0) {
            fd = std::move(attempt);
            break;
        }
        // Not listening yet: the copy that holds the guard may be starting.
        const bool later = errno == ENOENT || errno == ECONNREFUSED || errno == EINTR;
        if (!later || deadline.hasExpired()) return false;
        ::usleep(50 * 1000);
    }
    // A socket of someone else's would learn the path.
    if (!PeerIsOurs(fd.Get())) return false;
    for (qsizetype sent = 0; sent < bytes.size();) {
        if (!WaitFor(fd.Get(), POLLOUT, deadline)) return false;
        const ssize_t n = ::send(fd.Get(), bytes.constData() + sent, size_t(bytes.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
    }
    if (::shutdown(fd.Get(), SHUT_WR) != 0) return false;
    for (;;) {
        if (!WaitFor(fd.Get(), POLLIN, deadline)) return false;
        char answer = 0;
        const ssize_t n = ::recv(fd.Get(), &answer, 1, MSG_DONTWAIT);
        if (n == 1) return answer == kTaken;
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
}
