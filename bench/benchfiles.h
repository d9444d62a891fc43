#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

// The files a benchmark measures with, in one folder of its own that lives
// as long as the program.
inline QTemporaryDir& BenchDir() {
    static QTemporaryDir dir;
    return dir;
}

// A file of size bytes in that folder, each byte telling its place (i * 7).
inline QString MakeBenchFile(const char* name, qsizetype size) {
    const QString path = BenchDir().filePath(QString::fromLatin1(name));
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size) std::abort();
    return path;
}
