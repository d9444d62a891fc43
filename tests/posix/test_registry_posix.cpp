// The store cases that need POSIX means: file size limits, forked writers,
// symbolic links, pipes and the user's configuration folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <vector>

#include "platform/core/registry.h"
#include "support/testutil.h"
#include "test_registry.h"

namespace {

// The rewrite is all or nothing: a store that cannot grow keeps its old
// text and no half-written file is left beside it. The writes before the
// one that does not fit are still stored, and closing says not all were.
TEST(Store, RefusedRewriteKeepsOldStore) {
    StoreFixture fx;
    const QByteArray before = kUnit1WithValues;
    WriteAll(fx.Store(), before);
    const int rc = RunWithFileSizeLimit(before.size(), [] {
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        if (!reg.OpenKey(kUnit1, false)) return 2;
        try {
            reg.WriteInteger("Top", 11);   // same length: fits
            reg.WriteInteger("Extra", 1);  // grows past the limit
            reg.WriteInteger("Left", 12);  // would fit, but comes after it
        } catch (const ERegistryException&) {
            return 3;
        }
        if (reg.ReadInteger("Extra") != 1) return 4;
        return reg.CloseKey() ? 5 : 0;
    });
    EXPECT_EQ(rc, 0);
    QByteArray expected = before;
    expected.replace("dword:0000000a", "dword:0000000b");
    EXPECT_EQ(ReadAll(fx.Store()), expected);
    EXPECT_EQ(fx.Entries(), (QStringList{"registry.reg", "registry.reg.lock"}));
}

// Two programs writing at once: each re-reads the store under the lock, so
// neither loses the other's values.
TEST(Store, ConcurrentWritersLoseNothing) {
    StoreFixture fx;
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                TRegistry reg;
                reg.SetRootKey(TRootKey::LocalMachine);
                if (!reg.OpenKey(w % 2 ? kUnit1 : kAboutman, true)) {
                    ++failures;
                    continue;
                }
                try {
                    reg.WriteInteger(QString("W%1V%2").arg(w).arg(i), w * 1000 + i);
                } catch (const ERegistryException&) {
                    ++failures;
                }
            }
            ::_exit(failures ? 1 : 0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(w % 2 ? kUnit1 : kAboutman, false));
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(reg.ReadInteger(QString("W%1V%2").arg(w).arg(i)), w * 1000 + i);
    }
    // Each parent key was created once, not once per writer.
    EXPECT_EQ(ReadAll(fx.Store()).count("[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL]"), 1);
}

// A link to the store stays a link, however many lead to it; the file at
// the end of the chain is rewritten.
TEST(Store, LinkedStoreStaysLinked) {
    for (const int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        StoreFixture fx;
        const QString target = fx.Dir() + "/real.reg";
        WriteAll(target, kUnit1WithValues);
        QStringList links;
        QString next = target;
        for (int i = depth; i > 0; --i) {
            links.prepend(fx.Dir() + QString("/link%1.reg").arg(i));
            ASSERT_TRUE(QFile::link(next, links.first()));
            next = links.first();
        }
        fx.UseStore(links.first());
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kUnit1, false));
        reg.WriteInteger("Top", 1);
        EXPECT_TRUE(reg.CloseKey());
        for (const QString& link : links)
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
        QByteArray expected = kUnit1WithValues;
        expected.replace("dword:0000000a", "dword:00000001");
        EXPECT_EQ(ReadAll(target), expected);
        ASSERT_TRUE(reg.OpenKey(kUnit1, false));
        EXPECT_EQ(reg.ReadInteger("Top"), 1);
    }
}

// A store in a folder reached through a link keeps the name it was given:
// it is rewritten in the folder the link leads to, where its lock and its
// temporary lie too, whichever name a writer uses, and the link stays. The
// link leads one folder deeper than itself, so that a ".." after it goes
// where the system takes it, not where the name's text would.
TEST(Store, StoreThroughLinkedFolder) {
    StoreFixture fx;
    const QString real = fx.Dir() + "/deep/real";
    ASSERT_TRUE(QDir().mkpath(real));
    WriteAll(real + "/registry.reg", kUnit1WithValues);
    ASSERT_TRUE(QFile::link(real, fx.Dir() + "/linked"));
    for (const auto& [name, value] : {std::pair{"/linked/registry.reg", 1},
                                      {"/deep/real/registry.reg", 2},
                                      {"/linked/../real/registry.reg", 3}}) {
        SCOPED_TRACE(name);
        fx.UseStore(fx.Dir() + name);
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kUnit1, false));
        reg.WriteInteger("Top", value);
        EXPECT_TRUE(reg.CloseKey());
        EXPECT_TRUE(QFileInfo(fx.Dir() + "/linked").isSymLink());
        QByteArray expected = kUnit1WithValues;
        expected.replace("dword:0000000a", QByteArray("dword:0000000") + char('0' + value));
        EXPECT_EQ(ReadAll(real + "/registry.reg"), expected);
        EXPECT_EQ(QDir(real).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"registry.reg", "registry.reg.lock"}));
    }
}

// A link that leads nowhere, or round in a circle, is no store: nothing
// opens, nothing is made, and the links stay as they are.
TEST(Store, BrokenLinksAreNoStore) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // name -> target
    } cases[] = {
        {"Dangling", {{"registry.reg", "missing.reg"}}},
        {"DanglingChain", {{"registry.reg", "link2"}, {"link2", "missing.reg"}}},
        {"Circle", {{"registry.reg", "link2"}, {"link2", "registry.reg"}}},
        {"OwnTarget", {{"registry.reg", "registry.reg"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fx;
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::symlink(target, QFile::encodeName(fx.Dir() + "/" + name).constData()), 0);
        const QStringList before = fx.Entries();
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        EXPECT_FALSE(reg.OpenKey(kUnit1, false));
        EXPECT_FALSE(reg.OpenKey(kUnit1, true));
        EXPECT_THROW(reg.WriteInteger("Top", 1), ERegistryException);
        EXPECT_TRUE(reg.CloseKey());
        EXPECT_EQ(fx.Entries(), before);
        for (const auto& [name, target] : c.links)
            EXPECT_EQ(QFileInfo(fx.Dir() + "/" + name).symLinkTarget(),
                      QFileInfo(fx.Dir() + "/" + target).absoluteFilePath());
    }
}

// A pipe at the store's name is no store either, and must not hold the
// window up: opening one to read would wait for a writer for ever.
TEST(Store, PipeAsStoreIgnoredAtOnce) {
    StoreFixture fx;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fx.Store()).constData(), 0666), 0);
    const QStringList before = fx.Entries();
    const int rc = RunInChild([] {
        ::alarm(20);  // a hang ends the child instead of the test
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        if (reg.OpenKey(kUnit1, false)) return 1;
        if (reg.OpenKey(kUnit1, true)) return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0) << "-1: the child hung and was killed";
    EXPECT_EQ(fx.Entries(), before);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fx.Store()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A writer killed while writing the store leaves nothing that lasts or that
// refuses a later save: no temporary at all where the file system has
// unnamed files, else a named one that the next save removes, as it removes
// the leftovers of earlier versions ("registry.reg.tmp-<pid>-<n>"), even one
// with the very name that version would have picked next.
class Leftovers : public ::testing::TestWithParam<bool> {};

TEST_P(Leftovers, NeverRefuseASaveAndGo) {
    const bool unnamed = GetParam();
    StoreFixture fx;
    // Larger than the killed writer may write.
    QByteArray before = kUnit1WithValues;
    while (before.size() < 20000) before += "; padding padding padding padding padding\n";
    WriteAll(fx.Store(), before);
    const auto save = [&](std::int32_t top) {
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        if (!reg.OpenKey(kUnit1, false)) return 1;
        reg.WriteInteger("Top", top);
        return reg.CloseKey() ? 0 : 2;
    };
    const int killed = RunInChild([&] {
        if (!unnamed && !WithoutUnnamedFiles()) return 99;
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit rl {
            8192, 8192
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 98;
        return save(1);
    });
    ASSERT_EQ(killed, -1) << "the writer was to be killed";
    EXPECT_EQ(ReadAll(fx.Store()), before);
    QStringList left = fx.Entries();
    left.removeAll("registry.reg");
    left.removeAll("registry.reg.lock");
    if (unnamed) {
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    } else {
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(left[0].startsWith(".qelcopy.")) << left[0].toStdString();
    }

    const int saved = RunInChild([&] {
        if (!unnamed && !WithoutUnnamedFiles()) return 99;
        for (int n = 0; n < 32; ++n)
            WriteAll(fx.Store() + QString(".tmp-%1-%2").arg(::getpid()).arg(n), "left over");
        WriteAll(fx.Store() + ".tmp-1-0", "left over");
        return save(2);
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(fx.Entries(), (QStringList{"registry.reg", "registry.reg.lock"}));
    QByteArray expected = before;
    expected.replace("dword:0000000a", "dword:00000002");
    EXPECT_EQ(ReadAll(fx.Store()), expected);
}

INSTANTIATE_TEST_SUITE_P(Store, Leftovers, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("WithUnnamedFiles") : std::string("WithoutUnnamedFiles");
});

// A rewritten store keeps the mode and the owner it had, whoever saves.
TEST(Store, RewriteKeepsModeAndOwner) {
    StoreFixture fx;
    WriteAll(fx.Store(), kUnit1WithValues);
    ASSERT_EQ(::chmod(QFile::encodeName(fx.Store()).constData(), 0640), 0);
    GiveToOrdinaryUser({fx.Store()});
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(fx.Store()).constData(), &before), 0);
    TRegistry reg;
    reg.SetRootKey(TRootKey::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(kUnit1, false));
    reg.WriteInteger("Top", 2);
    ASSERT_TRUE(reg.CloseKey());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(fx.Store()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// The lock file is the user's own whatever the umask, and a link planted at
// its name is never followed: the file it points to is not made, and the
// save gives up as on any other failure.
TEST(Store, LockFileIsPrivateAndNotFollowed) {
    StoreFixture fx;
    WriteAll(fx.Store(), kUnit1WithValues);
    GiveToOrdinaryUser({fx.Dir(), fx.Store()});
    const auto save = [] {
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        if (!reg.OpenKey(kUnit1, false)) return 1;
        reg.WriteInteger("Top", 2);
        return reg.CloseKey() ? 0 : 2;
    };
    EXPECT_EQ(RunAsOrdinaryUser([&] {
                  ::umask(0);
                  return save();
              }),
              0);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fx.Store() + ".lock").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(QFile::remove(fx.Store() + ".lock"));
    const QString planted = fx.Dir() + "/planted";
    ASSERT_TRUE(QFile::link(planted, fx.Store() + ".lock"));
    const QByteArray before = ReadAll(fx.Store());
    EXPECT_EQ(RunAsOrdinaryUser(save), 2);
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_EQ(ReadAll(fx.Store()), before);
}

// Another process keeping the lock (a shared one is enough) holds the save
// up for about two seconds, never for good: it then gives up, the store as
// it was.
TEST(Store, HeldLockIsWaitedForAWhileOnly) {
    StoreFixture fx;
    WriteAll(fx.Store(), kUnit1WithValues);
    WriteAll(fx.Store() + ".lock", QByteArray());
    const int lock = ::open(QFile::encodeName(fx.Store() + ".lock").constData(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_SH), 0);
    QElapsedTimer clock;
    clock.start();
    const int rc = RunInChild([] {
        ::alarm(30);  // a save that waits for good fails the test instead of hanging it
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        if (!reg.OpenKey(kUnit1, false)) return 1;
        reg.WriteInteger("Top", 2);
        return reg.CloseKey() ? 2 : 0;
    });
    const qint64 waited = clock.elapsed();
    ::close(lock);
    EXPECT_EQ(rc, 0);
    EXPECT_GE(waited, 1500);
    EXPECT_EQ(ReadAll(fx.Store()), kUnit1WithValues);
}

TEST(Store, LocationFromEnvironment) {
    StoreFixture fx;
    EXPECT_EQ(RegistryStorePath(), fx.Store());
    qunsetenv("ROBNA_E_REGISTRY");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fx.Dir() + "/config"));
    EXPECT_EQ(RegistryStorePath(), fx.Dir() + "/config/robna_e/registry.reg");
    {
        // The first save creates the folder too.
        TRegistry reg;
        reg.SetRootKey(TRootKey::LocalMachine);
        EXPECT_TRUE(reg.OpenKey(kUnit1, true));
        EXPECT_NO_THROW(reg.WriteInteger("Top", 1));
    }
    EXPECT_TRUE(QFileInfo::exists(fx.Dir() + "/config/robna_e/registry.reg"));
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
