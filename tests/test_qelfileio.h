#pragma once

// What the file image tests of both systems share.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "components/qelfileio.h"
#include "testutil.h"

inline const QString kOpenFailed = QStringLiteral("ﾌｧｲﾙ %1 は開けません");
inline const QString kCreateFailed = QStringLiteral("ﾌｧｲﾙ %1 を作成できません");
inline const QString kWriteError = QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ");

class FileDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // An image loaded from a file of the given bytes.
    void Load(const QByteArray& bytes, const QString& name = QStringLiteral("in.dat")) {
        WriteAll(Path(name), bytes);
        m_dump.SetFileName(Path(name));
        ASSERT_TRUE(m_dump.LoadFile());
    }
    // Names nothing in the folder but the given files (no temporary left behind).
    QStringList Entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    TQelFileDump m_dump;
};
