#include "platform/core/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>

namespace {

bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

QString TInstanceGuard::Folder() {
    const QString overridden = qEnvironmentVariable("ROBNA_E_INSTANCE_DIR");
    if (!overridden.isEmpty()) return overridden;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(QFile::encodeName(runtime))) return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/robna_e-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(fallback);
    ::mkdir(native.constData(), 0700);
    // Someone else's folder (or a link) in the shared /tmp is not ours to trust.
    return IsPrivateFolder(native) ? fallback : QString();
}

TInstanceGuard::Result TInstanceGuard::Acquire(const QString& name) {
    const QString folder = Folder();
    if (folder.isEmpty()) return Result::NoGuard;
    const QByteArray path = QFile::encodeName(folder + u'/' + name + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::NoGuard;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyRunning : Result::NoGuard;
    }
    // cppcheck-suppress resourceLeak ; the open lock is the guard
    return Result::Acquired;  // fd deliberately kept open until the process ends
}
