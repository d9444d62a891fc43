/*
 * Gives tests the file conditions of a Linux system: size limits, a small disk, another user, a
 * file that cannot be read. Limits, mounts and changes of user run inside a forked child, since
 * they cannot be undone or would touch the rest of the test run, and the child's exit status alone
 * carries the result back. The numbers 76, 77, 98 and 99 report a failed setup there, so callbacks
 * should not return them. UnreadableFile instead works in the test's own thread and undoes its
 * change in the destructor.
 */
#include "ostestutil.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/loop.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstddef>
#include <cstring>

// The child has a copy of the memory, so variables that fn changes and gtest failures that it
// records stay there. An exit status keeps eight bits: a result of 256 arrives as 0. Leaving by
// _exit skips exit handlers and the flushing of copied stdio buffers.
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
        // The default action of this signal ends the process, and RunInChild would then give -1
        // instead of fn's result.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)
        };
        // The hard limit goes down with the soft one, so fn cannot simply raise it again without
        // privilege. 99 means that the limit was not set and fn never ran.
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
        return fn();
    });
}

// Both answers stay the same after BecomeOrdinaryUser: before it root is mapped to 65534, and
// after it the process's own ids are 65534.
uid_t OrdinaryUid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
gid_t OrdinaryGid() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

void GiveToOrdinaryUser(const QStringList& paths) {
    if (::geteuid() != 0) return;
    // A link changes owner itself, not its target, and a folder's contents are left alone. The
    // first failure ends the loop.
    for (const QString& path : paths)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), OrdinaryUid(), OrdinaryGid()), 0)
            << path.toStdString();
}

bool BecomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    // The user id goes last, because dropping groups and setting the group id need root's rights.
    // As root, setuid replaces the real, effective and saved ids, so there is no way back.
    return ::setgroups(0, nullptr) == 0 && ::setgid(OrdinaryGid()) == 0 &&
           ::setuid(OrdinaryUid()) == 0 && ::geteuid() != 0;
}

int RunAsOrdinaryUser(const std::function<int()>& fn) {
    return RunInChild([&] { return BecomeOrdinaryUser() ? fn() : 98; });
}

namespace {

// A fresh ext4 of `bytes` in an image file, with no blocks kept back for
// root, so that every free block can be taken by anyone.
bool MakeExt4Image(const QByteArray& image, long bytes) {
    const int fd = ::open(image.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Growing the file this way writes no data, so the image starts as one hole of the wanted
    // size.
    const bool sized = ::ftruncate(fd, off_t(bytes)) == 0;
    ::close(fd);
    if (!sized) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // A successful execl does not return, so the second path is tried just when the first
        // cannot be run, and 127 is reached when neither can.
        for (const char* mkfs : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
            ::execl(mkfs, mkfs, "-q", "-F", "-m", "0", image.constData(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Mounts an image at dir through a loop device that goes when the mount does.
bool MountLoop(const QByteArray& image, const QByteArray& dir, const char* type) {
    const int file = ::open(image.constData(), O_RDWR | O_CLOEXEC);
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    bool mounted = false;
    // Another test may take the free device first; then the next one.
    for (int attempt = 0; file >= 0 && control >= 0 && attempt < 20 && !mounted; ++attempt) {
        // The number is not reserved by this call. Another process can take the device before
        // LOOP_CONFIGURE, which then fails with EBUSY.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) break;
        const QByteArray device = "/dev/loop" + QByteArray::number(number);
        const int loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (loop < 0) continue;
        struct loop_config config {};
        config.fd = static_cast<__u32>(file);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0)
            mounted = ::mount(device.constData(), dir.constData(), type, 0, nullptr) == 0;
        ::close(loop);  // with the mount gone too, the device is free again
        // EBUSY means that the device was taken meanwhile, so another is asked for; other errors
        // would only repeat.
        if (!mounted && errno != EBUSY) break;
    }
    if (control >= 0) ::close(control);
    if (file >= 0) ::close(file);
    return mounted;
}

}  // namespace

int RunOnSmallDisk(const QString& dir, const char* type, long bytes,
                   const std::function<int()>& fn) {
    // The mounts live in the child's own namespace and vanish with it, so there is no unmounting
    // to do.
    return RunInChild([&] {
        // Private mounts, so that nothing of this reaches the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kNoSmallDisk;
        const QByteArray where = QFile::encodeName(dir);
        if (std::strcmp(type, "ext4") == 0) {
            // The image lies beside the mount point: a folder /tmp/d gets /tmp/d.img. The folder
            // itself must already exist.
            const QByteArray image = where + ".img";
            if (!MakeExt4Image(image, bytes)) return kNoMkfs;
            const bool mounted = MountLoop(image, where, type);
            ::unlink(image.constData());  // the mount keeps it as long as needed
            if (!mounted) return kNoSmallDisk;
            // ext4 has no mount option for the mode of its root folder, unlike the two types
            // below.
            if (::chmod(where.constData(), 0755) != 0) return kNoSmallDisk;
            return fn();
        }
        // For tmpfs and 1048576 bytes this gives "size=1048576,mode=0755"; another type gets the
        // mode alone.
        const QByteArray options = std::strcmp(type, "tmpfs") == 0
                                       ? "size=" + QByteArray::number(qint64(bytes)) + ",mode=0755"
                                       : QByteArray("mode=0755");
        if (::mount(type, QFile::encodeName(dir).constData(), type, 0, options.constData()) != 0)
            return kNoSmallDisk;
        return fn();
    });
}

bool WithoutUnnamedFiles() {
    // The jump counts are relative to the next instruction: a call other than openat skips three,
    // to the final ALLOW. For openat the flags in args[2] are tested. O_TMPFILE includes the
    // O_DIRECTORY bit, which is masked out so that opening an ordinary folder still works.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {
        static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter
    };
    // Without no_new_privs an unprivileged process may not install a filter. Neither setting can
    // be taken back, and both pass to children.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

FileTimes GetFileTimes(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_atim.tv_sec, st.st_atim.tv_nsec, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void SetFileTimes(const QString& path, const FileTimes& times) {
    const struct timespec both[2] = {{times.AccessSec, times.AccessNsec},
                                     {times.ModifiedSec, times.ModifiedNsec}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, 0), 0)
        << path.toStdString();
}

// The bold tag stays open, since a closing one holds a slash and no name can.
QString MarkupLikeFileName() { return QStringLiteral("<b>robna02.dat"); }

bool SystemHoldsFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0));
}

bool FileNamesIgnoreCase() { return false; }

namespace {

// Root reads every file through these two; without them in its effective
// set (per thread, so only the test's own thread) it meets mode bits too.
bool DacOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // These are bits 1 and 2, a mask of 6, so they lie in data[0], the lower half of the 64-bit
    // sets.
    const __u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Switching off leaves the permitted set alone, which is what allows switching on later;
    // asking for a bit outside it would make capset fail.
    data[0].effective =
        on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

UnreadableFile::UnreadableFile(const QString& path) : m_path(path) {
    const QByteArray name = QFile::encodeName(path);
    if (::chmod(name.constData(), 0200) != 0) return;
    if (::geteuid() == 0) DacOverride(false);
    // Trying the open decides, rather than the mode, since some rights or file systems may still
    // let the read through. In that case everything is put back at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    m_made = fd < 0;
    if (fd >= 0) ::close(fd);
    if (!m_made) {
        if (::geteuid() == 0) DacOverride(true);
        ::chmod(name.constData(), 0644);
    }
}

// Must run in the thread that made the object, as the capabilities are per thread. The mode
// becomes 0644 whatever it was before.
UnreadableFile::~UnreadableFile() {
    if (!m_made) return;
    if (::geteuid() == 0) DacOverride(true);
    ::chmod(QFile::encodeName(m_path).constData(), 0644);
}
