#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "platform/core/instance.h"
#include "test_instance.h"
#include "testutil.h"

// The guard between processes: this program run again plays the other copy.

namespace {

const char kRole[] = "ROBNA_E_GUARD_ROLE";
const char kName[] = "ROBNA_E_GUARD_NAME";

// Runs the other copy's part: `role` as InstanceGuardChild.PlaysItsRole reads it.
ChildRun RunOtherCopy(const QString& role, const QString& name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRole), role);
    env.insert(QString::fromLatin1(kName), name);
    return RunThisProgramAgain(QStringLiteral("InstanceGuardChild.PlaysItsRole"), env);
}

}  // namespace

void InstanceGuardTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(m_dir.path()));
    // On Windows the names are shared by the whole session.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_name = QStringLiteral("robna_e-test-%1-%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QString::fromLatin1(test->name()));
}

void InstanceGuardTest::TearDown() { qunsetenv("ROBNA_E_INSTANCE_DIR"); }

// The other copy: takes the guard of the parent's name and then, by its role,
// expects it refused (and another name free), ends, or crashes holding it.
TEST(InstanceGuardChild, PlaysItsRole) {
    const QString role = qEnvironmentVariable(kRole);
    const QString name = qEnvironmentVariable(kName);
    if (role.isEmpty()) GTEST_SKIP() << "run by the guard's cases";
    if (role == QLatin1String("refused")) {
        EXPECT_EQ(TInstanceGuard::Acquire(name), TInstanceGuard::Result::AlreadyRunning);
        EXPECT_EQ(TInstanceGuard::Acquire(name + QStringLiteral("-other")),
                  TInstanceGuard::Result::Acquired);
        return;
    }
    ASSERT_EQ(TInstanceGuard::Acquire(name), TInstanceGuard::Result::Acquired);
    if (role == QLatin1String("crashes")) {
        std::fputs("holding the guard\n", stdout);
        std::fflush(stdout);
        std::abort();
    }
}

TEST_F(InstanceGuardTest, ASecondStartIsRefusedWhileTheFirstRuns) {
    ASSERT_EQ(TInstanceGuard::Acquire(m_name), TInstanceGuard::Result::Acquired);
    EXPECT_TRUE(ChildPassed(RunOtherCopy(QStringLiteral("refused"), m_name)));
    // Once taken, the guard stays this process's for good.
    EXPECT_EQ(TInstanceGuard::Acquire(m_name), TInstanceGuard::Result::AlreadyRunning);
}

TEST_F(InstanceGuardTest, TheGuardGoesWithItsHolderEvenACrashedOne) {
    EXPECT_TRUE(ChildPassed(RunOtherCopy(QStringLiteral("ends"), m_name)));
    const ChildRun crashed = RunOtherCopy(QStringLiteral("crashes"), m_name + QStringLiteral("-c"));
    ASSERT_TRUE(crashed.Finished) << crashed.Problem.toStdString();
    EXPECT_TRUE(crashed.Output.contains("holding the guard") && !crashed.Output.contains("PASSED"))
        << crashed.Output.toStdString();
    EXPECT_EQ(TInstanceGuard::Acquire(m_name), TInstanceGuard::Result::Acquired);
    EXPECT_EQ(TInstanceGuard::Acquire(m_name + QStringLiteral("-c")),
              TInstanceGuard::Result::Acquired);
}
