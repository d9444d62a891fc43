// The hand-over against another user, who must neither give our copy a
// path nor learn one from us.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "test_handover.h"
#include "testutil.h"

namespace {

// Runs fn in a child as the ordinary user while this process runs its
// events; the child's exit status, or -1.
int RunAsOtherUserWithEvents(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(BecomeOrdinaryUser() ? fn() : 98);
    int status = 0;
    pid_t done = 0;
    HandOverTest::RunEventsUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; },
                                 20000);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HandOverOtherUser : public HandOverTest {
protected:
    void SetUp() override {
        HandOverTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
        // A folder anyone may enter, as a shared one would be: the peers'
        // users alone must keep the other user out.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 01777), 0);
    }
    QString Socket() const { return m_dir.filePath(m_name + QStringLiteral(".sock")); }
};

}  // namespace

TEST_F(HandOverOtherUser, CannotHandOurCopyAPath) {
    THandOver door;
    ASSERT_TRUE(door.Listen(m_name));
    ASSERT_EQ(::chmod(QFile::encodeName(Socket()).constData(), 0777), 0);
    QStringList received;
    QObject::connect(&door, &THandOver::Received, [&](const QString& p) { received << p; });
    // Not through our own sender, which would not talk to our copy either.
    const QByteArray socket = QFile::encodeName(Socket());
    const int sent = RunAsOtherUserWithEvents([&socket] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket.constData(), size_t(socket.size()) + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 2;
        const char path[] = "/tmp/robna01.dat";
        (void)::send(fd, path, sizeof(path) - 1, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        return ::read(fd, &answer, 1) == 1 ? 1 : 0;
    });
    EXPECT_EQ(sent, 0);
    HandOverTest::RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(received, QStringList());
}

TEST_F(HandOverOtherUser, LearnsNoPathFromUs) {
    // The other user's socket under our copy's name; the child says how
    // many bytes it heard.
    const QByteArray path = QFile::encodeName(Socket());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (!BecomeOrdinaryUser()) ::_exit(98);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::chmod(path.constData(), 0777) != 0 || ::listen(fd, 1) != 0)
            ::_exit(97);
        if (::write(ready[1], "r", 1) != 1) ::_exit(96);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buffer[256];
        ssize_t heard = 0, n = 0;
        while ((n = ::read(peer, buffer, sizeof(buffer))) > 0) heard += n;
        const char taken = 1;
        (void)::send(peer, &taken, 1, MSG_NOSIGNAL);
        ::_exit(heard > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(THandOver::Send(m_name, QStringLiteral("/tmp/secret/robna01.dat"), 3000));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user heard the path";
}
