#include "ostestutil.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <csignal>
#include <cstring>

int RunInChild(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int rc = fn();
        ::_exit(rc);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int RunWithFileSizeLimit(long limit, const std::function<int()>& fn) {
    return RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
        return fn();
    });
}

uid_t OrdinaryUid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
gid_t OrdinaryGid() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

void GiveToOrdinaryUser(const QStringList& paths) {
    if (::geteuid() != 0) return;
    for (const QString& path : paths)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), OrdinaryUid(), OrdinaryGid()), 0)
            << path.toStdString();
}

bool BecomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(OrdinaryGid()) == 0 &&
           ::setuid(OrdinaryUid()) == 0 && ::geteuid() != 0;
}

int RunAsOrdinaryUser(const std::function<int()>& fn) {
    return RunInChild([&] { return BecomeOrdinaryUser() ? fn() : 98; });
}

int RunOnSmallDisk(const QString& dir, const char* type, long bytes,
                   const std::function<int()>& fn) {
    return RunInChild([&] {
        // Private mounts, so that nothing of this reaches the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kNoSmallDisk;
        const QByteArray options = std::strcmp(type, "tmpfs") == 0
                                       ? "size=" + QByteArray::number(qint64(bytes)) + ",mode=0755"
                                       : QByteArray("mode=0755");
        if (::mount(type, QFile::encodeName(dir).constData(), type, 0, options.constData()) != 0)
            return kNoSmallDisk;
        return fn();
    });
}
