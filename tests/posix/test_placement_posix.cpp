// The placement cases that need POSIX means: a file size limit in a child,
// inotify.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <utility>

#include "placement/placement.h"
#include "support/testutil.h"
#include "test_placement.h"

namespace {

// A write that fails halfway: what was written before stays, and nothing
// after it is written even where it would fit.
TEST(Placement, SaveStopsAtFirstFailedWrite) {
    StoreFixture fx;
    const QByteArray before =
        Unit1Store("\"Top\"=dword:00000001\n\"Width\"=dword:00000003\n\"Height\"=dword:00000004");
    WriteAll(fx.Store(), before);
    const int rc = RunWithFileSizeLimit(before.size(), [] {
        FakeWindow w(10, 20, 30, 40);
        try {
            SaveWindowPlacement(w, kUnit1);
        } catch (...) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(fx.Store()), Unit1Store("\"Top\"=dword:0000000a\n\"Width\"=dword:00000003\n"
                                              "\"Height\"=dword:00000004"));
    EXPECT_EQ(fx.Entries(), (QStringList{"registry.reg", "registry.reg.lock"}));
}

// Each restore reads the store once and each save replaces it once, however
// many values they handle: the store may be a big file shared with others.
TEST(Placement, OneReadPerRestoreOneRewritePerSave) {
    StoreFixture fx;
    FakeWindow first(1, 2, 3, 4);
    SaveWindowPlacement(first, kAboutman);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(fx.Dir()).constData(),
                                IN_OPEN | IN_MOVED_TO | IN_CREATE),
              0);
    // How often the store was opened and how often a new one was moved in.
    auto events = [&] {
        std::pair<int, int> counts{0, 0};
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(watch, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len && QByteArray(e->name) == "registry.reg") {
                    if (e->mask & IN_OPEN) ++counts.first;
                    if (e->mask & IN_MOVED_TO) ++counts.second;
                }
                p += sizeof(inotify_event) + e->len;
            }
        }
        return counts;
    };

    FakeWindow restored(0, 0, 0, 0);
    RestoreWindowPlacement(restored, kAboutman);
    EXPECT_EQ(restored.CurrentPosition(), poDesigned);
    EXPECT_EQ(events(), std::make_pair(1, 0));

    FakeWindow editor(5, 6, 7, 8);
    SaveWindowPlacement(editor, kUnit1);
    EXPECT_EQ(events(), std::make_pair(1, 1));
    // Saving the same again leaves the file alone.
    SaveWindowPlacement(editor, kUnit1);
    EXPECT_EQ(events(), std::make_pair(1, 0));
    ::close(watch);
}

}  // namespace
