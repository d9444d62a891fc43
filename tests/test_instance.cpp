/*
 * Checks that a named guard admits one holder at a time, goes when its process ends, and reports
 * an unusable folder as a separate result. The fixture points the guard at a new temporary folder
 * through an environment variable, so each test begins without a lock file. Competing starts
 * mostly run in child processes, whose end also ends their guard.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/instance.h"
#include "testutil.h"

namespace {

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qunsetenv("ROBNA_E_INSTANCE_DIR"); }

    // A child process takes the guard, tells us, and holds it until we close the pipe.
    pid_t HoldInChild(const QString& name, int& releaseFd) {
        // The child sends one byte through ready once it has tried the guard. Nothing is written
        // to release: closing it is the signal to end.
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        const pid_t pid = ::fork();
        // Each side closes the ends it does not use. A copy of release[1] left open in the child
        // would keep its read from ever seeing the end of the pipe.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char ok =
                TInstanceGuard::Acquire(name) == TInstanceGuard::Result::Acquired ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            // Returns once the parent closes its end.
            char c;
            const ssize_t got = ::read(release[0], &c, 1);
            ::_exit(got < 0 ? 1 : 0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char ok = 0;
        // Blocks until the child has tried, so the caller's next step cannot run ahead of it.
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_TRUE(ok);
        ::close(ready[0]);
        releaseFd = release[1];
        return pid;
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(InstanceGuardTest, SecondStartIsRefusedUntilTheFirstEnds) {
    int release = -1;
    const pid_t first = HoldInChild(QStringLiteral("AppMutex"), release);

    EXPECT_EQ(RunInChild([] {
                  return static_cast<int>(TInstanceGuard::Acquire(QStringLiteral("AppMutex")));
              }),
              static_cast<int>(TInstanceGuard::Result::AlreadyRunning));
    // Another name is another guard.
    EXPECT_EQ(RunInChild([] {
                  return static_cast<int>(TInstanceGuard::Acquire(QStringLiteral("Other")));
              }),
              static_cast<int>(TInstanceGuard::Result::Acquired));

    ::close(release);
    // Closing the pipe only asks the child to end; the wait makes sure its lock is gone before the
    // next try.
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_EQ(RunInChild([] {
                  return static_cast<int>(TInstanceGuard::Acquire(QStringLiteral("AppMutex")));
              }),
              static_cast<int>(TInstanceGuard::Result::Acquired));
}

TEST_F(InstanceGuardTest, AnyHolderOfTheNameRefusesAStart) {
    // Not a copy of the program: any process holding the lock counts.
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("AppMutex.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    // cppcheck-suppress resourceLeak ; ASSERT returns only when nothing was opened
    ASSERT_GE(fd, 0);
    // flock ties a lock to the opened file, not to the process, so this one conflicts with a
    // separate open even inside the same process.
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(TInstanceGuard::Acquire(QStringLiteral("AppMutex")),
              TInstanceGuard::Result::AlreadyRunning);
    ::close(fd);
}

TEST_F(InstanceGuardTest, CrashedHolderLeavesNoGuard) {
    EXPECT_EQ(RunInChild([] {
                  TInstanceGuard::Acquire(QStringLiteral("AppMutex"));
                  ::abort();
                  // Never reached; it gives the lambda its int return type.
                  return 0;
              }),
              -1);
    EXPECT_EQ(RunInChild([] {
                  return static_cast<int>(TInstanceGuard::Acquire(QStringLiteral("AppMutex")));
              }),
              static_cast<int>(TInstanceGuard::Result::Acquired));
}

TEST_F(InstanceGuardTest, UnusableFolderRunsWithoutGuard) {
    const QString file = m_dir.filePath(QStringLiteral("plain"));
    WriteAll(file, "x");
    qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(file));  // a folder under a regular file
    EXPECT_EQ(TInstanceGuard::Acquire(QStringLiteral("AppMutex")), TInstanceGuard::Result::NoGuard);
}
