#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <ostream>

// Readable QStrings in test failure messages.
void PrintTo(const QString& s, std::ostream* os);

// Points the window placement store at a file in a fresh folder for the
// fixture's lifetime, so no test touches the user's own configuration.
class StoreFixture {
public:
    StoreFixture();
    ~StoreFixture();
    QString Dir() const { return m_dir.path(); }
    QString Store() const { return m_store; }
    void UseStore(const QString& path);
    // The folder's entries, hidden ones included, by name.
    QStringList Entries() const;

private:
    QTemporaryDir m_dir;
    QString m_store;
    QByteArray m_old;
    bool m_hadOld;
};

// Reads a whole file; an empty array when it cannot be read.
QByteArray ReadAll(const QString& path);
// Writes a whole file; fails the test when it cannot.
void WriteAll(const QString& path, const QByteArray& bytes);
// Bytes 0, 1, 2, ... (mod 251), so every position holds a telling value.
QByteArray Pattern(qsizetype size);

// A file's access and modification times, to the unit the system keeps.
struct FileTimes {
    std::int64_t AccessSec = 0, AccessNsec = 0;
    std::int64_t ModifiedSec = 0, ModifiedNsec = 0;
};
// Reads them; fails the test when it cannot.
FileTimes GetFileTimes(const QString& path);
// Sets both; fails the test when it cannot.
void SetFileTimes(const QString& path, const FileTimes& times);

// A file name that a label would take for markup, as far as the system's
// names allow it.
QString MarkupLikeFileName();

// Whether a name in a folder can be spelled so on this system's disks
// (Windows' names hold none of <>:"/\|?* and end in no dot or blank).
bool SystemHoldsFileName(const QString& name);
// Whether names that differ in case only name the same file.
bool FileNamesIgnoreCase();

// A file that this process cannot open for reading while the object lives:
// held open without sharing on Windows, as the game holds its save; on
// POSIX without its read permission (root's thread sets aside its right to
// read any file meanwhile). Made() is false where neither can be done.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    bool Made() const { return m_made; }

private:
    QString m_path;
    void* m_handle = nullptr;
    bool m_made = false;
};

// The helpers that only one operating system has.
#include "ostestutil.h"

// How a run of this test program in a child process went.
struct ChildRun {
    bool Finished = false;  // it ran to its end, crashed or not, in time
    bool Crashed = false;
    int ExitCode = -1;
    QByteArray Output;  // what it printed, both streams together
    QString Problem;    // why it did not finish, for the failure message
};
class QProcessEnvironment;
// Runs this test program again on the tests that FILTER selects, with the
// environment ENV, and waits up to TIMEOUTMS for it. The child's output
// goes through a file rather than pipes, and a start that the system
// refused is tried twice more, so that what the test sees is the child's
// own result.
ChildRun RunThisProgramAgain(const QString& filter, const QProcessEnvironment& env,
                             int timeoutMs = 60000);
// The same child's result as a gtest verdict: it finished with code 0 and
// passed at least one test.
::testing::AssertionResult ChildPassed(const ChildRun& run);
