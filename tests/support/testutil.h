#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Reads a whole file; an empty array when it cannot be read.
QByteArray ReadAll(const QString& path);
// Writes a whole file; fails the test when it cannot.
void WriteAll(const QString& path, const QByteArray& bytes);
// Bytes 0, 1, 2, ... (mod 251), so every position holds a telling value.
QByteArray Pattern(qsizetype size);

// Runs fn in a forked child and returns its exit status (fn's result), or
// -1 when the child did not exit normally. The child may set resource
// limits that must not touch the test process (RLIMIT_FSIZE, say).
int RunInChild(const std::function<int()>& fn);

// Runs fn in a child whose files may grow to at most `limit` bytes; a write
// past it fails with EFBIG instead of killing the child.
int RunWithFileSizeLimit(long limit, const std::function<int()>& fn);
