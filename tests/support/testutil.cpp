/*
 * Gives tests whole-file reading and writing, a placement store of their own and a second run of
 * the test program as a child. StoreFixture redirects the store through an environment variable,
 * which the whole process shares, so nested fixtures must end in reverse order.
 * RunThisProgramAgain fills a ChildRun, and ChildPassed turns that into a verdict with the child's
 * output attached.
 */
#include "testutil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves just this function; the calling test goes on unless it checks for the
    // failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Pattern(qsizetype size) {
    QByteArray b(size, '\0');
    // As 251 is prime, data shifted by a power of two does not match: position 256 holds 5, not 0.
    for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>(i % 251);
    return b;
}

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

StoreFixture::StoreFixture()
    : m_old(qgetenv("ROBNA_E_REGISTRY")), m_hadOld(qEnvironmentVariableIsSet("ROBNA_E_REGISTRY")) {
    UseStore(Dir() + "/registry.reg");
}

StoreFixture::~StoreFixture() {
    // An unset variable and an empty one both read as an empty array, so the flag tells which to
    // restore.
    if (m_hadOld)
        qputenv("ROBNA_E_REGISTRY", m_old);
    else
        qunsetenv("ROBNA_E_REGISTRY");
}

void StoreFixture::UseStore(const QString& path) {
    m_store = path;
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(path));
}

QStringList StoreFixture::Entries() const {
    return QDir(Dir()).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ChildRun RunThisProgramAgain(const QString& filter, const QProcessEnvironment& env, int timeoutMs) {
    ChildRun run;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        run.Problem = QStringLiteral("no folder for the child's output");
        return run;
    }
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    // One deadline covers the start attempts and the run together.
    const QDeadlineTimer deadline(timeoutMs);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(output);
    for (int attempt = 1;; ++attempt) {
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + filter});
        if (child.waitForStarted(static_cast<int>(deadline.remainingTime()))) break;
        run.Problem += QStringLiteral("start %1: %2; ").arg(attempt).arg(child.errorString());
        // After the third failed start Finished is still false, and Problem lists each attempt.
        if (attempt == 3 || deadline.hasExpired()) return run;
        QThread::msleep(200);
    }
    // A wait can end early on a signal or an interrupted system call; only
    // the deadline or the child's end stops it.
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired())
        child.waitForFinished(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    // A child that is killed here keeps Finished false, but what it printed so far is still read
    // below.
    if (child.state() != QProcess::NotRunning) {
        run.Problem += QStringLiteral("still running after %1 ms").arg(timeoutMs);
        child.kill();
        child.waitForFinished(5000);
    } else {
        run.Finished = true;
        run.Crashed = child.exitStatus() == QProcess::CrashExit;
        run.ExitCode = child.exitCode();
    }
    // Must be read before returning, as the temporary folder goes with this function.
    run.Output = ReadAll(output);
    return run;
}

::testing::AssertionResult ChildPassed(const ChildRun& run) {
    if (!run.Finished)
        return ::testing::AssertionFailure()
               << "the child did not finish: " << run.Problem.toStdString() << "\n"
               << run.Output.toStdString();
    // Exit code 0 is not enough: gtest also returns it when the filter matches nothing, and then
    // prints "[  PASSED  ] 0 tests". A crash is looked at first because the exit code means
    // nothing after one.
    const char* what =
        run.Crashed         ? "crashed"
        : run.ExitCode != 0 ? "failed"
        : !run.Output.contains("[  PASSED  ] ") || run.Output.contains("[  PASSED  ] 0 tests")
            ? "passed no test"
            : nullptr;
    if (what)
        return ::testing::AssertionFailure()
               << "the child " << what << " (exit code " << run.ExitCode << "):\n"
               << run.Output.toStdString();
    return ::testing::AssertionSuccess();
}
