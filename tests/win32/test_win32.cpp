// The Win32 implementations against the system's own services: the named
// mutex, the registry (read back with reg.exe), the read-only attribute, a
// file held open by another process, Japanese and long names, a full disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <future>
#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>

#include "components/qelbkup.h"
#include "components/qelfileio.h"
#include "editor/Unit1.h"
#include "placement/placement.h"
#include "platform/core/handover.h"
#include "platform/core/instance.h"
#include "platform/core/registry.h"
#include "platform/core/safewrite.h"
#include "platform/core/storefile.h"
#include "platform/widgets/desktop.h"
#include "support/fakeplacement.h"
#include "support/testutil.h"
#include "support/widgetcheck.h"
#include "winsys.h"

namespace {

// These texts are compared exactly with what ErrMsg() returns, so a change of wording in the
// program has to be made here too; %1 takes the path just as it was given to SetFileName, forward
// slashes included.
const QString kCreateFailed = QStringLiteral("ﾌｧｲﾙ %1 を作成できません");
const QString kWriteError = QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ");
const QString kBackUpFailed = QStringLiteral("バックアップ処理でエラーが発生しました。");

// The holder program beside this one, started and holding what it was told.
class THolder {
public:
    // A negative ms leaves the third argument out, so the holder keeps its hold until its input is
    // closed; 0 or more makes it let go by itself after that many milliseconds.
    THolder(const QString& what, const QString& name, int ms = -1) {
        QStringList args{what, QDir::toNativeSeparators(name)};
        if (ms >= 0) args << QString::number(ms);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" WIN32_HOLDER),
                        args);
        // The holder prints its line only once its handle is open, so waiting for it here keeps a
        // test from running ahead of the hold. If the program can't start or exits early there is
        // no line, and m_ready stays false.
        m_ready = m_process.waitForReadyRead(20000) && m_process.readLine().startsWith("ready");
    }
    ~THolder() { Release(); }
    bool Ready() const { return m_ready; }
    // Ends the holder and waits for it to be gone.
    void Release() {
        // Makes a second call harmless, as when a test calls Release() and the destructor follows.
        if (m_process.state() == QProcess::NotRunning) return;
        // The end of its input breaks the holder's ReadFile loop, after which it closes its handle
        // and exits. A holder started with ms doesn't read its input, so for that one the wait
        // below lasts until its sleep is over.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000)) m_process.kill();
        // Collects the process after a kill; when it has already finished this returns at once.
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

TEST(Win32Instance, AnotherProcessHoldingTheMutexRefusesTheStartUntilItEnds) {
    // The process id keeps two test runs on one machine from meeting in the same mutex name.
    const QString name = QStringLiteral("robna_e-test-%1").arg(CurrentProcessId());
    THolder holder(QStringLiteral("mutex"), name);
    ASSERT_TRUE(holder.Ready());
    EXPECT_EQ(TInstanceGuard::Acquire(name), TInstanceGuard::Result::AlreadyRunning);
    // Release() waits for the process to end, so the holder's handle to the mutex is closed before
    // the next Acquire.
    holder.Release();
    EXPECT_EQ(TInstanceGuard::Acquire(name), TInstanceGuard::Result::Acquired);
    // This process holds it now, for good.
    EXPECT_EQ(TInstanceGuard::Acquire(name), TInstanceGuard::Result::AlreadyRunning);
}

// Only our user may open the pipe of the hand-over, and a pipe of its name
// that was there first keeps the program from listening on it: a sender
// never talks to someone else's.
TEST(Win32HandOver, OnlyTheUserMayOpenTheChannelAndNobodyMayTakeItsName) {
    const QString name = QStringLiteral("robna_e-test-%1").arg(CurrentProcessId());
    {
        THandOver door;
        ASSERT_TRUE(door.Listen(name));
        EXPECT_EQ(PipeAccess(HandOverPipe(name)),
                  QStringList{QStringLiteral("allow ") + UserSidString()});
    }
    TOtherPipe squatter(HandOverPipe(name));
    ASSERT_TRUE(squatter.Made());
    THandOver door;
    EXPECT_FALSE(door.Listen(name));
}

// ---------------------------------------------------------------------------

const QString kTestRoot = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E_TEST");

// Takes ROBNA_E_REGISTRY out of the environment while a test runs, because with it set the
// program's code uses a store file in place of the registry, and puts the former value back
// afterwards.
class Win32Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so the
        // flag remembers which it was.
        m_hadStore = qEnvironmentVariableIsSet("ROBNA_E_REGISTRY");
        m_store = qgetenv("ROBNA_E_REGISTRY");
        qunsetenv("ROBNA_E_REGISTRY");
        // Cleaning first as well removes what an interrupted run left behind.
        Clean();
    }
    void TearDown() override {
        Clean();
        if (m_hadStore) qputenv("ROBNA_E_REGISTRY", m_store);
    }
    static void Clean() {
        DeleteKeyTree(THive::User, kTestRoot);
        DeleteKeyTree(THive::Machine, kTestRoot);
    }
    // What reg.exe says of the key: its value lines.
    static QString RegQuery(const QString& key) {
        QProcess reg;
        reg.start(QStringLiteral("reg.exe"), {QStringLiteral("query"), key});
        if (!reg.waitForFinished(30000)) return QStringLiteral("(reg.exe did not finish)");
        // simplified() folds the columns and line breaks of reg.exe into single spaces, so that a
        // value can be searched for as "Top REG_DWORD 0xa".
        return QString::fromLocal8Bit(reg.readAllStandardOutput()).simplified();
    }
    const QString m_key = kTestRoot + QStringLiteral("\\UNIT1");

private:
    bool m_hadStore = false;
    QByteArray m_store;
};

TEST_F(Win32Registry, PlacementGoesToTheUsersKeyAsDwordsAndComesBack) {
    FakeWindow saved(10, -20, 300, 200);
    SaveWindowPlacement(saved, m_key);

    const QString values = RegQuery(QStringLiteral("HKCU\\") + m_key);
    EXPECT_TRUE(values.contains(QStringLiteral("Top REG_DWORD 0xa"))) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Left REG_DWORD 0xffffffec")))
        << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Width REG_DWORD 0x12c"))) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Height REG_DWORD 0xc8"))) << values.toStdString();
    EXPECT_FALSE(KeyExists(THive::Machine, m_key));

    FakeWindow restored(0, 0, 0, 0);
    RestoreWindowPlacement(restored, m_key);
    EXPECT_EQ(restored.Values(), (std::array{10, -20, 300, 200}));
    EXPECT_EQ(restored.CurrentPosition(), poDesigned);
}

TEST_F(Win32Registry, MachineValuesServeUntilTheUserHasAny) {
    int n = 0;
    for (const char* name : {"Top", "Left", "Width", "Height"})
        ASSERT_TRUE(SetDword(THive::Machine, m_key, QString::fromLatin1(name), std::uint32_t(++n)));
    FakeWindow fromMachine(0, 0, 0, 0);
    RestoreWindowPlacement(fromMachine, m_key);
    EXPECT_EQ(fromMachine.Values(), (std::array{1, 2, 3, 4}));
    EXPECT_EQ(fromMachine.CurrentPosition(), poDesigned);

    FakeWindow saved(50, 50, 50, 50);
    SaveWindowPlacement(saved, m_key);
    FakeWindow fromUser(0, 0, 0, 0);
    RestoreWindowPlacement(fromUser, m_key);
    EXPECT_EQ(fromUser.Values(), (std::array{50, 50, 50, 50}));
    // The machine's values are never written.
    EXPECT_TRUE(
        RegQuery(QStringLiteral("HKLM\\") + m_key).contains(QStringLiteral("Top REG_DWORD 0x1")));
}

TEST_F(Win32Registry, AValueOfAnotherTypeStopsTheRestoreThereSilently) {
    FakeWindow saved(7, 8, 0, 0);
    SaveWindowPlacement(saved, m_key);
    ASSERT_TRUE(SetString(THive::User, m_key, QStringLiteral("Width"), QStringLiteral("300")));

    FakeWindow restored(0, 0, 0, 0);
    RestoreWindowPlacement(restored, m_key);
    // Top and Left read and applied before the failure.
    EXPECT_EQ(restored.Values(), (std::array{7, 8, 0, 0}));
    EXPECT_EQ(restored.CurrentPosition(), poScreenCenter);

    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    EXPECT_FALSE(reg.OpenKey(kTestRoot + QStringLiteral("\\Missing"), false));
    EXPECT_FALSE(reg.HasCurrentKey());
}

TEST_F(Win32Registry, TextsAreStoredAsStrings) {
    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(m_key, true));
    reg.WriteString(QStringLiteral("LastFolder"), QStringLiteral("C:\\セーブ"));
    reg.CloseKey();
    QString value;
    bool isString = false;
    ASSERT_TRUE(GetString(THive::User, m_key, QStringLiteral("LastFolder"), value, isString));
    EXPECT_TRUE(isString);
    EXPECT_EQ(value, QStringLiteral("C:\\セーブ"));
}

TEST_F(Win32Registry, NamedStoreFileIsUsedInsteadOfTheRegistry) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("registry.reg"));
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(store));
    FakeWindow saved(33, 0, 0, 0);
    SaveWindowPlacement(saved, m_key);
    EXPECT_TRUE(ReadAll(store).contains("\"Top\"=dword:00000021")) << ReadAll(store).constData();
    EXPECT_FALSE(KeyExists(THive::User, m_key));
    FakeWindow restored(0, 0, 0, 0);
    RestoreWindowPlacement(restored, m_key);
    EXPECT_EQ(restored.Values(), (std::array{33, 0, 0, 0}));
    qunsetenv("ROBNA_E_REGISTRY");
}

// ---------------------------------------------------------------------------

// Loads the file, puts image over its first bytes and saves it.
bool Save(const QString& path, const QByteArray& image, QString* error = nullptr) {
    TQelFileDump dump;
    dump.SetFileName(path);
    // A failed load returns before error is filled in, so the caller's string stays as it was.
    if (!dump.LoadFile()) return false;
    for (qsizetype i = 0; i < image.size(); ++i)
        dump.SetByte(static_cast<unsigned char>(image[i]), std::int32_t(i));
    // Bytes beyond the end of image keep their loaded values, so a 16-byte image on a 64 KiB file
    // still saves all 64 KiB.
    const bool ok = dump.SaveFile();
    if (error) *error = dump.ErrMsg();
    return ok;
}

class Win32Files : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString P(const QString& name) const { return m_dir.filePath(name); }
    QStringList Entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QTemporaryDir m_dir;
};

TEST_F(Win32Files, ReadOnlySaveAndBackUpAreRefusedAndKept) {
    const QString save = P(QStringLiteral("robna01.dat"));
    const QString bak = P(QStringLiteral("robna01.BAK"));
    WriteAll(save, "old save");
    WriteAll(bak, "old backup");

    ASSERT_TRUE(SetReadOnly(bak, true));
    TQelBackUpFile backUp;
    backUp.SetOrgFileName(save);
    EXPECT_FALSE(backUp.BackUp());
    EXPECT_EQ(backUp.ErrMsg(), kBackUpFailed);
    EXPECT_EQ(ReadAll(bak), "old backup");

    ASSERT_TRUE(SetReadOnly(save, true));
    QString error;
    EXPECT_FALSE(Save(save, "new save", &error));
    EXPECT_EQ(error, kCreateFailed.arg(QDir::toNativeSeparators(save)));
    EXPECT_EQ(ReadAll(save), "old save");
    EXPECT_EQ(Entries(),
              QStringList({QStringLiteral("robna01.BAK"), QStringLiteral("robna01.dat")}));
    SetReadOnly(save, false);
    SetReadOnly(bak, false);
}

TEST_F(Win32Files, SaveHeldWithoutSharingIsWaitedForThenReported) {
    const QString save = P(QStringLiteral("robna01.dat"));
    WriteAll(save, "old save");
    TQelFileDump dump;
    dump.SetFileName(save);
    // Loaded before the holder starts, since its handle shares nothing and would keep a reader out
    // as well.
    ASSERT_TRUE(dump.LoadFile());
    dump.SetByte('N', 0);
    {
        // The game holds the save while the editor writes.
        THolder holder(QStringLiteral("file"), save);
        ASSERT_TRUE(holder.Ready());
        EXPECT_FALSE(dump.SaveFile());
        // A file in use gives the write error, where a read-only one gives the message that it
        // can't be created.
        EXPECT_EQ(dump.ErrMsg(), kWriteError);
    }
    EXPECT_EQ(ReadAll(save), "old save");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("robna01.dat")});

    // One that lets go within the wait is written.
    THolder brief(QStringLiteral("file"), save, 300);
    // The 300 ms count from about the ready line, so SaveFile() starts while the file is still
    // held and succeeds only if it keeps trying for longer than that.
    ASSERT_TRUE(brief.Ready());
    EXPECT_TRUE(dump.SaveFile()) << dump.ErrMsg().toStdString();
    // The dump kept its changed byte through the failed save, so "old save" with N at index 0 is
    // written now.
    EXPECT_EQ(ReadAll(save), "Nld save");
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("robna01.dat")});
}

TEST_F(Win32Files, JapaneseAndLongNamesAreSavedWithTheirBackUp) {
    // A folder path well past MAX_PATH (260), in Japanese.
    QString folder = m_dir.path();
    // Each round adds one level of 23 characters, because MakeFolder creates a single folder at a
    // time. From a path of 40 characters, twelve rounds give 316.
    while (folder.size() < 300) {
        folder += QStringLiteral("/セーブデータのフォルダ_0123456789");
        ASSERT_TRUE(MakeFolder(folder));
    }
    const QString save = folder + QStringLiteral("/ろびな01.dat");
    // The length is passed because the literal contains a zero byte, at which QByteArray would
    // otherwise stop.
    ASSERT_TRUE(WriteFileLong(save, QByteArray("\x01\x02\x03\x1a\n\r\x00\xff", 8)));
    TQelFileDump dump;
    dump.SetFileName(save);
    ASSERT_TRUE(dump.LoadFile()) << dump.ErrMsg().toStdString();
    EXPECT_EQ(dump.GetSize(), 8);  // binary: 0x1A and the line ends count as bytes
    TQelBackUpFile backUp;
    backUp.SetOrgFileName(save);
    // The backup is made before the save, so it must hold the old first byte, 1, while the save
    // ends up with 0x41.
    ASSERT_TRUE(backUp.BackUp()) << backUp.ErrMsg().toStdString();
    EXPECT_EQ(backUp.BackUpFileName(), folder + QStringLiteral("/ろびな01.BAK"));
    dump.SetByte(0x41, 0);
    ASSERT_TRUE(dump.SaveFile()) << dump.ErrMsg().toStdString();
    // The dump must not take its own write for a change made by another program.
    EXPECT_FALSE(dump.FileChangedOnDisk());

    TQelFileDump bak;
    bak.SetFileName(backUp.BackUpFileName());
    ASSERT_TRUE(bak.LoadFile());
    EXPECT_EQ(bak.GetByte(0), 1);
    EXPECT_EQ(bak.GetByte(3), 0x1a);
    // A fresh object reads the bytes back from the disk, not from the memory of the one that wrote
    // them.
    TQelFileDump again;
    again.SetFileName(save);
    ASSERT_TRUE(again.LoadFile());
    EXPECT_EQ(again.GetByte(0), 0x41);
    EXPECT_EQ(again.GetByte(7), 0xff);
    EXPECT_EQ(again.GetSize(), 8);
}

// The name a write of target gives its temporary, which a write killed
// before the rename leaves behind: caught at the last look, then given up.
QString TemporaryOf(const QString& target) {
    const QDir folder = QFileInfo(target).dir();
    const auto names = [&] { return folder.entryList(QDir::Files | QDir::Hidden | QDir::System); };
    const QStringList before = names();
    QString made;
    ReplaceFileContent(target, "killed", {}, [&] {
        for (const QString& name : names())
            if (!before.contains(name)) made = folder.filePath(name);
        return false;
    });
    return made;
}

TEST_F(Win32Files, CleanUpTakesOnlyItsOwnTemporariesOfAFileThatIsThere) {
    const QString save = P(QStringLiteral("robna01.dat"));
    const QString other = P(QStringLiteral("robna02.dat"));
    WriteAll(save, "old save");
    WriteAll(other, "other save");
    const QString stale = TemporaryOf(save);
    const QString staleHeld = TemporaryOf(save);
    const QString ofOther = TemporaryOf(other);
    // Of a save that is gone: maybe the only copy of it that is left.
    const QString gone = P(QStringLiteral("robna03.dat"));
    WriteAll(gone, "gone");
    const QString ofGone = TemporaryOf(gone);
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_FALSE(stale.isEmpty());
    struct {
        QString Name;
        bool Kept;
    } const cases[] = {
        {stale, false},
        {staleHeld, true},  // another writer's, still being written
        {ofOther, true},    // made for another save
        {ofGone, true},
        // The user's own, or another program's written without a lock.
        {P(QStringLiteral(".qelcopy.Backup")), true},
        {P(QStringLiteral(".qelcopy.README")), true},
        {P(QStringLiteral(".qelcopy.123456")), true},
        {P(QStringLiteral(".qelcopy.a1B2c3")), true},
        {P(QStringLiteral(".qelcopy.") + QFileInfo(stale).fileName().mid(9, 6) +
           QStringLiteral(".00000000")),
         true},
    };
    for (const auto& c : cases) WriteAll(c.Name, "left " + c.Name.toUtf8());
    {
        const THeldFile held(staleHeld);
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(Save(save, "new save"));
    }
    for (const auto& c : cases) EXPECT_EQ(QFile::exists(c.Name), c.Kept) << c.Name.toStdString();
    for (const auto& c : cases) {
        if (c.Kept) {
            EXPECT_EQ(ReadAll(c.Name), "left " + c.Name.toUtf8()) << c.Name.toStdString();
        }
    }
    EXPECT_EQ(ReadAll(save), "new save");
}

TEST_F(Win32Files, SaveNamedLikeATemporaryIsBackedUpAndWrittenTwice) {
    const QString save = P(QStringLiteral(".qelcopy.Save01"));
    WriteAll(save, "old save");
    for (const char* image : {"new save", "Nex save"}) {
        const QByteArray before = ReadAll(save);
        TQelBackUpFile backUp;
        backUp.SetOrgFileName(save);
        ASSERT_TRUE(backUp.BackUp()) << backUp.ErrMsg().toStdString();
        EXPECT_TRUE(Save(save, image));
        EXPECT_EQ(ReadAll(save), image);
        EXPECT_EQ(ReadAll(P(QStringLiteral(".qelcopy.BAK"))), before);
    }
}

TEST_F(Win32Files, AReplacedFileKeepsItsAttributesAndAccessList) {
    const QString save = P(QStringLiteral("robna01.dat"));
    const QString bak = P(QStringLiteral("robna01.BAK"));
    WriteAll(save, "old save");
    WriteAll(bak, "old backup");
    const QString list = QStringLiteral("D:P(A;;FA;;;WD)");
    for (const QString& file : {save, bak}) {
        ASSERT_TRUE(SetAccessList(file, list));
        ASSERT_TRUE(SetHidden(file));
    }
    const QString before = AccessListOf(save);
    ASSERT_FALSE(before.isEmpty());
    TQelBackUpFile backUp;
    backUp.SetOrgFileName(save);
    ASSERT_TRUE(backUp.BackUp());
    ASSERT_TRUE(Save(save, "new save"));
    for (const QString& file : {save, bak}) {
        EXPECT_TRUE(IsHidden(file)) << file.toStdString();
        EXPECT_EQ(AccessListOf(file), before) << file.toStdString();
    }
    EXPECT_EQ(ReadAll(bak), "old save");
}

// A game that rewrites the save after the last look said yes, before the
// new file has the name, keeps its save: the old file, still reachable,
// shows the change and goes back. One left alone is replaced; either way
// nothing stays beside.
TEST_F(Win32Files, AGameWriteAfterTheLastLookIsPutBack) {
    const QString save = P(QStringLiteral("robna01.dat"));
    for (const bool gameWrites : {false, true}) {
        SCOPED_TRACE(gameWrites ? "game writes" : "nobody writes");
        WriteAll(save, "old save");
        int asked = 0;
        const TWriteFault fault = ReplaceFileContent(
            save, QByteArrayView("new save"), {},
            [&] {
                if (gameWrites) WriteAll(save, "game's save");
                return true;
            },
            [&](const std::optional<TFileStamp>& old, QFile* oldFile) {
                ++asked;
                return old && oldFile && oldFile->seek(0) && oldFile->readAll() == "old save";
            });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fault, gameWrites ? TWriteFault::Vetoed : TWriteFault::None);
        EXPECT_EQ(ReadAll(save), gameWrites ? "game's save" : "new save");
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("robna01.dat")});
    }
}

TEST_F(Win32Files, TheShellsFailureToOpenAFileIsReported) {
    // The file exists but its extension belongs to no program, while the second call below fails
    // on a file that isn't there.
    const QString kindless = P(QStringLiteral("help.robna_e_no_viewer"));
    WriteAll(kindless, "no program opens this kind");
    EXPECT_FALSE(OpenWithViewer(kindless, 1000));
    EXPECT_FALSE(OpenWithViewer(P(QStringLiteral("missing.HLP")), 1000));
}

// The store's lock held by another program (another user's, say) is waited
// for a while, then the store's save gives up, as its failures do.
TEST(Win32Store, ALockHeldElsewhereIsGivenUpAfterAWhile) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("registry.reg"));
    THolder holder(QStringLiteral("lock"), store + QStringLiteral(".lock"));
    ASSERT_TRUE(holder.Ready());
    auto taken = std::async(std::launch::async, [&] { return TStoreLock(store).Held(); });
    const bool ended = taken.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    holder.Release();  // lets a lock that waits for good go on, so the test ends
    EXPECT_TRUE(ended) << "still waiting for the lock after 15 s";
    EXPECT_FALSE(taken.get());
    EXPECT_TRUE(TStoreLock(store).Held());
}

// A link planted at the lock's name is never followed: the file it points
// to is not made, and the store's save gives up, the store as it was.
TEST(Win32Store, ALinkAtTheLocksNameIsNotFollowed) {
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("registry.reg"));
    const QString planted = dir.filePath(QStringLiteral("planted"));
    if (!MakeFileLink(store + QStringLiteral(".lock"), planted))
        GTEST_SKIP() << "this system makes no symbolic links for this user";
    EXPECT_FALSE(TStoreLock(store).Held());
    EXPECT_FALSE(QFile::exists(planted));
}

// The fonts here draw a face without a bold cut bold a pixel wider for
// every letter; the fixed layout must still show every text whole.
TEST(Win32Layout, CaptionsLabelsAndButtonsAreWhole) {
    TForm1 form;
    // Shown before measuring, so that style, fonts and geometry are the ones in effect on the
    // screen.
    form.show();
    form.TabControl1->show();
    QTabBar* bar = form.TabControl1->TabBar();
    ASSERT_EQ(form.TabControl1->width(), 233);
    ASSERT_EQ(bar->count(), 4);
    ExpectTabCaptionsWhole(bar);
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->objectName().startsWith(u"StatusPanel")) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->objectName().toStdString();
    }
    // A button's width includes its frame, so its text must be strictly narrower; a label is
    // measured by its contents rectangle and may fill it exactly.
    for (const QPushButton* button : form.findChildren<QPushButton*>())
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << button->objectName().toStdString();
}

// Run by fulldisk.sh on a small tmpfs, whose folder it names.
TEST(SmallDisk, FullDiskLeavesTheOldSaveWholeAndNothingBeside) {
    const QString disk = qEnvironmentVariable("ROBNA_E_SMALL_DISK");
    if (disk.isEmpty()) GTEST_SKIP() << "run by fulldisk.sh on a small disk";
    // Wine maps drive Z: to the Unix root by default, so a folder such as /mnt/small is reached as
    // Z:\mnt\small.
    const QString folder = QStringLiteral("Z:") + QDir::toNativeSeparators(disk);
    const QString save = folder + QStringLiteral("\\robna01.dat");
    const QByteArray old = Pattern(64 * 1024);
    WriteAll(save, old);
    // Fill the rest of the disk.
    const QString filler = folder + QStringLiteral("\\filler");
    // The save is written before this, while there is room; afterwards a new copy of its 64 KiB
    // finds no space.
    ASSERT_TRUE(FillDisk(filler));

    QByteArray changed = old;
    changed[0] = 'N';
    QString error;
    EXPECT_FALSE(Save(save, changed.left(16), &error));
    EXPECT_EQ(error, kWriteError);
    EXPECT_EQ(ReadAll(save), old);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, QStringList({QStringLiteral("filler"), QStringLiteral("robna01.dat")}));
    // Frees the space again, to show that the failed attempt left nothing that hinders the next
    // one.
    ASSERT_TRUE(QFile::remove(filler));
    // With room again the same write goes through.
    EXPECT_TRUE(Save(save, changed.left(16)));
    EXPECT_EQ(ReadAll(save).left(1), "N");
}

}  // namespace
