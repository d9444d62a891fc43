/*
 * Gives the backup tests their expected error texts, a search for forgotten temporary files, and a
 * fixture with its own temporary folder that runs this search after each test.
 */
#pragma once

// What the backup tests of both systems share.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "testutil.h"

// The texts are compared with ErrMsg character for character, so a changed wording in the class
// must be repeated here.
inline const QString kNoBackUpSource =
    QStringLiteral("バックアップ対象のファイル名が指定されていません。");
inline const QString kWildcard = QStringLiteral("ファイル名にワイルドカードが含まれています。");
inline const QString kBackUpFailed = QStringLiteral("バックアップ処理でエラーが発生しました。");
inline const QString kNoRestoreTarget = QStringLiteral("復元先のファイル名が指定されていません。");
inline const QString kNoRestoreSource =
    QStringLiteral("復元もとのファイル名が指定されていません。");
inline const QString kRestoreFailed = QStringLiteral("復元処理でエラーが発生しました。");
inline const QString kNoDeleteName = QStringLiteral("削除するファイル名が指定されていません。");
inline const QString kDeleteFailed = QStringLiteral("削除処理でエラーが発生しました。");

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Temporary files the copy would leave behind if it failed to clean up.
inline QStringList Leftovers(const QString& root) {
    QStringList found;
    // The names searched for begin with a dot, so without Hidden they would be passed over on
    // Unix.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QStringLiteral(".qelcopy"))) found << it.filePath();
    }
    return found;
}

class BackUpFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    // Runs while m_root still exists; the member's destructor deletes the folder afterwards.
    void TearDown() override { EXPECT_EQ(Leftovers(m_root.path()), QStringList()); }
    QString P(const QString& name) const { return m_root.filePath(name); }

    QTemporaryDir m_root;
};
