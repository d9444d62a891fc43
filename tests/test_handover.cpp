/*
 * Checks the hand-over of a file path from a second start to a running THandOver door. Send blocks
 * its caller while the door needs its own thread's events, so SendWhileListening puts the send on
 * a helper thread and runs events here until an answer is in. The tests then compare that answer
 * with the paths the door signalled, so a path counts as taken only when both sides agree.
 */
#include "test_handover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

#include "testutil.h"

// The process id keeps two test programs running at once off each other's channel.
HandOverTest::HandOverTest()
    : m_name(QStringLiteral("robna_e-test-%1").arg(QCoreApplication::applicationPid())) {}

void HandOverTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(m_dir.path()));
}

// The environment belongs to the whole process, and the folder goes away with the fixture.
void HandOverTest::TearDown() { qunsetenv("ROBNA_E_INSTANCE_DIR"); }

void HandOverTest::RunEventsUntil(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    // done() is asked first, so a condition already met runs no events.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool HandOverTest::SendWhileListening(THandOver* door, const QString& path, int timeoutMs,
                                      QStringList& received, int listenAfterMs) {
    // -1 means still sending, 0 refused, 1 taken; atomic because both threads use it.
    std::atomic<int> sent{-1};
    std::thread sender([&] { sent = THandOver::Send(m_name, path, timeoutMs) ? 1 : 0; });
    if (listenAfterMs > 0) {
        // Never done, so this runs the full delay while the sender is already trying.
        RunEventsUntil([] { return false; }, listenAfterMs);
        EXPECT_TRUE(door->Listen(m_name));
    }
    const QMetaObject::Connection c = QObject::connect(
        door, &THandOver::Received, [&received](const QString& p) { received << p; });
    // The extra ten seconds let Send reach its own timeout first.
    RunEventsUntil([&] { return sent >= 0; }, timeoutMs + 10000);
    // After the join, sent is 0 or 1, and the references the thread holds may go.
    sender.join();
    // The door can outlive received, which callers make afresh for each send.
    QObject::disconnect(c);
    return sent == 1;
}

namespace {

struct TPathCase {
    const char* Label;
    QString Path;
    bool Taken;
};

}  // namespace

// The copy that runs takes whole absolute paths, and nothing else.
TEST_F(HandOverTest, TakesWholeAbsolutePathsOnly) {
    const QString base = QDir::tempPath();
    // The last path exceeds kMaxMessage by the folder and slash, however short the folder is.
    const TPathCase cases[] = {
        {"Japanese, with blanks", base + QStringLiteral("/ゲーム の/ろびなPALS/robna01.dat"), true},
        {"long", base + u'/' + QString(3000, u'a') + QStringLiteral("/robna01.dat"), true},
        {"relative", QStringLiteral("save/robna01.dat"), false},
        {"with a NUL", base + QStringLiteral("/robna01.dat") + QChar(u'\0') + QStringLiteral("x"),
         false},
        {"longer than taken", base + u'/' + QString(THandOver::kMaxMessage, u'a'), false},
    };
    THandOver door;
    ASSERT_TRUE(door.Listen(m_name));
    for (const TPathCase& c : cases) {
        QStringList received;
        EXPECT_EQ(SendWhileListening(&door, c.Path, 5000, received), c.Taken) << c.Label;
        EXPECT_EQ(received, c.Taken ? QStringList{c.Path} : QStringList{}) << c.Label;
    }
}

TEST_F(HandOverTest, NoCopyListeningTakesNothing) {
    EXPECT_FALSE(
        THandOver::Send(m_name, QDir::temp().filePath(QStringLiteral("robna01.dat")), 300));
    {
        // The block ends this door before the next send.
        THandOver gone;
        ASSERT_TRUE(gone.Listen(m_name));
    }
    EXPECT_FALSE(
        THandOver::Send(m_name, QDir::temp().filePath(QStringLiteral("robna01.dat")), 300));
    // Another name is another channel.
    THandOver other;
    ASSERT_TRUE(other.Listen(m_name + QStringLiteral("-other")));
    EXPECT_FALSE(
        THandOver::Send(m_name, QDir::temp().filePath(QStringLiteral("robna01.dat")), 300));
}

// A second start just after the first: the channel opens while it waits.
TEST_F(HandOverTest, ACopyThatIsStillStartingTakesThePathOnceItListens) {
    const QString path = QDir::temp().filePath(QStringLiteral("robna01.dat"));
    THandOver door;
    QStringList received;
    // Listening begins about 400 ms into the 5000 ms allowed.
    EXPECT_TRUE(SendWhileListening(&door, path, 5000, received, 400));
    EXPECT_EQ(received, QStringList{path});
}

// The channel serves one start after another, and again after a new copy
// took the name over from one that ended.
TEST_F(HandOverTest, ServesOneStartAfterAnother) {
    const QString path = QDir::temp().filePath(QStringLiteral("robna01.dat"));
    for (int copy = 0; copy < 2; ++copy) {
        // Destroyed at the end of each pass, which frees the name for the second copy.
        THandOver door;
        ASSERT_TRUE(door.Listen(m_name)) << copy;
        for (int start = 0; start < 3; ++start) {
            QStringList received;
            EXPECT_TRUE(SendWhileListening(&door, path, 5000, received)) << copy << start;
            EXPECT_EQ(received, QStringList{path}) << copy << start;
        }
    }
}
