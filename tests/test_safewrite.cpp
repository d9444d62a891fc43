// The writer's contract on every system; the cases that need one system's
// own means (forked children, other users, small disks, exchanges) are in
// tests/<system>/test_safewrite_<system>.cpp.

#include "platform/core/safewrite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "support/testutil.h"

namespace {

class SafeWriteContract : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString P(const QString& name) const { return m_root.filePath(name); }
    QStringList Entries() const {
        return QDir(m_root.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir m_root;
};

// Made, then replaced by longer, shorter and empty content, twice each as a
// user saves: the name holds each content whole and nothing is left beside.
TEST_F(SafeWriteContract, EachWriteLeavesTheNewContentAlone) {
    for (const QByteArray& content :
         {Pattern(5000), Pattern(300 * 1024 + 17), QByteArray("short"), QByteArray()}) {
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(ReplaceFileContent(P("save.dat"), content), TWriteFault::None);
            EXPECT_EQ(ReadAll(P("save.dat")), content);
            EXPECT_EQ(Entries(), QStringList({"save.dat"}));
        }
    }
}

// Content read through a reader, in pieces, is written as it reads; a
// reader that fails leaves the old file as it was and nothing beside it.
TEST_F(SafeWriteContract, ReadContentIsWrittenOrNothingChanges) {
    WriteAll(P("save.dat"), "old");
    const QByteArray source = Pattern(700 * 1024 + 3);
    const auto reader = [&](qint64 failAt) {
        return TContent([&source, failAt](std::int64_t at, char* into, std::int64_t room) {
            if (failAt >= 0 && at >= failAt) return std::int64_t(-1);
            const qsizetype n = qsizetype(qMin<std::int64_t>(room, source.size() - at));
            std::memcpy(into, source.constData() + at, size_t(n));
            return std::int64_t(n);
        });
    };
    EXPECT_EQ(ReplaceFileContent(P("save.dat"), reader(300 * 1024)), TWriteFault::WriteFailed);
    EXPECT_EQ(ReadAll(P("save.dat")), "old");
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    EXPECT_EQ(ReplaceFileContent(P("save.dat"), reader(-1)), TWriteFault::None);
    EXPECT_EQ(ReadAll(P("save.dat")), source);
    EXPECT_EQ(Entries(), QStringList({"save.dat"}));
}

TEST_F(SafeWriteContract, GivenTimesAreTheFilesOwn) {
    TWriteAttributes attributes;
    attributes.Times = TFileTimes{{981173045, 100}, {981173106, 123456700}};
    ASSERT_EQ(ReplaceFileContent(P("save.dat"), "x", attributes), TWriteFault::None);
    const FileTimes times = GetFileTimes(P("save.dat"));
    EXPECT_EQ(times.ModifiedSec, 981173106);
    EXPECT_EQ(times.ModifiedNsec, 123456700);
    EXPECT_EQ(times.AccessSec, 981173045);
}

// Names that are no file to write: nothing is made, nothing changes.
TEST_F(SafeWriteContract, NoFileToWriteChangesNothing) {
    ASSERT_TRUE(QDir(m_root.path()).mkdir("folder"));
    WriteAll(P("save.dat"), "kept");
    const struct {
        const char* Name;
        QString Target;
        TWriteFault Fault;
    } cases[] = {
        {"Empty", QString(), TWriteFault::BadName},
        {"EndsInSlash", P("new.dat/"), TWriteFault::BadName},
        {"WithNul", P("new.dat") + QChar(0) + "x", TWriteFault::BadName},
        {"Folder", P("folder"), TWriteFault::TargetIsFolder},
        {"FolderMissing", P("nowhere/new.dat"), TWriteFault::NoTemporary},
        {"UnderAFile", P("save.dat/new.dat"), TWriteFault::NoTemporary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReplaceFileContent(c.Target, "new"), c.Fault);
        EXPECT_EQ(Entries(), QStringList({"folder", "save.dat"}));
        EXPECT_EQ(ReadAll(P("save.dat")), "kept");
        EXPECT_TRUE(QDir(P("folder")).isEmpty());
    }
}

// The caller's last look, asked once while the old content is still at the
// name: no leaves it and the folder as they were.
TEST_F(SafeWriteContract, ALastLookCanStopTheReplacement) {
    WriteAll(P("save.dat"), Pattern(3000));
    for (const bool answer : {false, true}) {
        int asked = 0;
        const TWriteFault fault = ReplaceFileContent(P("save.dat"), Pattern(5000), {}, [&] {
            if (ReadAll(P("save.dat")) == Pattern(3000)) ++asked;
            return answer;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fault, answer ? TWriteFault::None : TWriteFault::Vetoed);
        EXPECT_EQ(ReadAll(P("save.dat")), answer ? Pattern(5000) : Pattern(3000));
        EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    }
}

// The look at the file that came out of the name sees the old file; no puts
// it back.
TEST_F(SafeWriteContract, WhatCameOutCanBePutBack) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "kept" : "put back");
        WriteAll(P("save.dat"), Pattern(3000));
        const std::optional<TFileStamp> before = RegularFileStamp(P("save.dat"));
        ASSERT_TRUE(before.has_value());
        int asked = 0;
        std::optional<TFileStamp> out;
        const TWriteFault fault = ReplaceFileContent(
            P("save.dat"), Pattern(5000), {}, [] { return true; },
            [&](const std::optional<TFileStamp>& old, QFile*) {
                ++asked;
                out = old;
                return answer;
            });
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->Size, 3000);
        EXPECT_EQ(out->Inode, before->Inode) << "the old file came out";
        EXPECT_EQ(fault, answer ? TWriteFault::None : TWriteFault::Vetoed);
        EXPECT_EQ(ReadAll(P("save.dat")), answer ? Pattern(5000) : Pattern(3000));
        EXPECT_EQ(Entries(), QStringList({"save.dat"}));
    }
}

}  // namespace
