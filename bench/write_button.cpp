// One press of the write button on a loaded save, or the least work that
// press must do, in a process of its own so that its peak memory is its own.
//   write_button editor SAVE   the outside-change check, the backup beside
//                              the save, one player stored, the write with
//                              its last look, as the editor does them
//   write_button floor SAVE    a durable copy to the backup's name, then the
//                              image written, flushed and renamed over the save
// Both load the save first (not timed) and print
// "<ms of the write> <peak resident KiB> <file bytes>".
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "components/qelbkup.h"
#include "components/qelfileio.h"
#include "editor/playerblock.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "write_button: %s\n", what);
    std::exit(1);
}

void SyncFolder(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) Fail("folder sync");
    ::close(fd);
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) Fail("write");
        data += n;
        size -= size_t(n);
    }
}

// Written beside, flushed, renamed over the name, the folder flushed.
void DurableWrite(const QByteArray& path, const std::function<void(int)>& fill) {
    const QByteArray tmp = path + ".tmp";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("open temporary");
    fill(fd);
    if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("sync");
    if (::rename(tmp.constData(), path.constData()) != 0) Fail("rename");
    SyncFolder(path);
}

double Floor(const QString& save, const QByteArray& image) {
    const QByteArray path = QFile::encodeName(save);
    const QByteArray backup = QFile::encodeName(BackUpNameFor(save));
    const auto start = std::chrono::steady_clock::now();
    DurableWrite(backup, [&](int out) {
        const int in = ::open(path.constData(), O_RDONLY);
        if (in < 0) Fail("open save");
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) Fail("read");
            if (n == 0) break;
            WriteAll(out, buffer.data(), size_t(n));
        }
        ::close(in);
    });
    DurableWrite(path, [&](int out) { WriteAll(out, image.constData(), size_t(image.size())); });
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Editor(TQelFileDump& dump) {
    TQelBackUpFile backup;
    const TFigureTexts texts = FigureTexts(*ReadPlayer(dump, 1));
    const auto start = std::chrono::steady_clock::now();
    TQelFileDump::TDiskFile seen;
    if (dump.FileChangedOnDisk(&seen) || !dump.FileReadable(seen)) Fail("save changed");
    backup.SetOrgFileName(dump.FileName());
    if (!backup.BackUp()) Fail("backup");
    StorePlayer(dump, 1, texts);
    if (dump.SaveFileIfUnchanged(seen) != TQelFileDump::TSaveResult::Saved) Fail("write");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) Fail("usage: write_button editor|floor SAVE");
    const QString save = QFile::decodeName(argv[2]);
    TQelFileDump dump;
    dump.SetFileName(save);
    if (!dump.LoadFile()) Fail("load");
    double ms = 0;
    if (std::strcmp(argv[1], "editor") == 0)
        ms = Editor(dump);
    else if (std::strcmp(argv[1], "floor") == 0)
        ms = Floor(save, dump.Image());
    else
        Fail("no such way");
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.2f %ld %lld\n", ms, usage.ru_maxrss, static_cast<long long>(dump.GetSize()));
    return 0;
}
