// The guard's cases that need POSIX means: a lock file held by a process
// that is no copy of the program, and a folder that cannot hold one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

#include "platform/core/instance.h"
#include "test_instance.h"
#include "testutil.h"

TEST_F(InstanceGuardTest, AnyHolderOfTheNameRefusesAStart) {
    // Not a copy of the program: any process holding the lock counts.
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("AppMutex.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    // cppcheck-suppress resourceLeak ; ASSERT returns only when nothing was opened
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(TInstanceGuard::Acquire(QStringLiteral("AppMutex")),
              TInstanceGuard::Result::AlreadyRunning);
    ::close(fd);
}

TEST_F(InstanceGuardTest, UnusableFolderRunsWithoutGuard) {
    const QString file = m_dir.filePath(QStringLiteral("plain"));
    WriteAll(file, "x");
    qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(file));  // a folder under a regular file
    EXPECT_EQ(TInstanceGuard::Acquire(QStringLiteral("AppMutex")), TInstanceGuard::Result::NoGuard);
}
