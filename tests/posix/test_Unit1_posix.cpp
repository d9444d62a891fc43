// The editor window's cases that need POSIX means: what the program does at
// each fsync.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "editor/Unit1.h"
#include "scriptedui.h"
#include "test_Unit1.h"
#include "testutil.h"

// Run at each fsync of the program until it returns true: what the game
// does on the computer while the editor writes.
std::function<bool()> g_onSync;

extern "C" int fsync(int fd) {
    if (g_onSync && g_onSync()) g_onSync = nullptr;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// The game saves while the editor writes, after the backup and before the
// new save takes the file's name: its save stays, and the question comes.
TEST_F(EditorTest, AGameSaveDuringTheWriteIsKeptAndAskedAbout) {
    Open(m_save);
    Type(m_form->Edit1, "777");
    const QByteArray theirs = MakeSave({kP3, kP2, kP1, kP0});
    g_onSync = [&] {
        if (ReadAll(m_backup) != m_original) return false;  // not backed up yet
        WriteAll(m_save, theirs);
        return true;
    };
    TestUi().Clear();
    TestUi().Answers = {ScriptedUi::kReturn};
    m_form->Button3->click();
    const bool gameSaved = !g_onSync;
    g_onSync = nullptr;
    ASSERT_TRUE(gameSaved);
    EXPECT_EQ(TestUi().Texts(), QStringList({kChanged}));
    EXPECT_EQ(TestUi().Messages[0].Flags, unsigned{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
    EXPECT_EQ(ReadAll(m_save), theirs);
    EXPECT_EQ(ReadAll(m_backup), m_original);  // made before the game saved
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"robna01.BAK", "robna01.dat"}));

    // Yes: the game's save is backed up and the editor's goes over it.
    TestUi().Clear();
    TestUi().Answers = {IDYES};
    m_form->Button3->click();
    EXPECT_EQ(TestUi().Texts(), QStringList({kChanged, kWritten}));
    EXPECT_EQ(ReadAll(m_backup), theirs);
    QByteArray ours = m_original;
    Put(ours, 128 + 12, 777, 4);
    EXPECT_EQ(ReadAll(m_save), ours);
}

// A save in the home folder is shown from "~", as the desktop's own programs
// show it; a folder that only begins like the home folder is not the home.
TEST_F(EditorTest, TheStatusBarShowsASaveInTheHomeFolderFromTilde) {
    const QByteArray home = qgetenv("HOME");
    const QString folder = m_dir.filePath(QStringLiteral("ゲーム/ろびなPALS"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString save = folder + QStringLiteral("/robna01.dat");
    WriteAll(save, m_original);
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    Open(save);
    EXPECT_EQ(StatusText(), QStringLiteral("~/ゲーム/ろびなPALS/robna01.dat"));
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("ゲ"))));
    Open(save);
    EXPECT_EQ(StatusText(), save);
    qputenv("HOME", home);
}
