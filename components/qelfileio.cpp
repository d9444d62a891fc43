#include "components/qelfileio.h"

#include "platform/core/filestamp.h"
#include "platform/core/safewrite.h"
#include "platform/core/sysutils.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace {

const QString kOpenFailed = QStringLiteral("ﾌｧｲﾙ %1 は開けません");
const QString kOutOfMemory = QStringLiteral("ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました");
const QString kReadError = QStringLiteral("ｽﾄﾘｰﾑからの読み込みｴﾗｰ");
const QString kCreateFailed = QStringLiteral("ﾌｧｲﾙ %1 を作成できません");
const QString kWriteError = QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ");

// Offset + pos as the signed 32-bit sum, wrapping instead of overflowing.
std::int64_t AbsolutePosition(std::int32_t offset, std::int32_t pos) {
    // Signed overflow would be undefined, so the sum is made unsigned: 2147483647 + 1 becomes
    // -2147483648, a negative position at which Read yields 0 and Write does nothing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) +
                                     static_cast<std::uint32_t>(pos));
}

bool SameStamp(const TFileStamp& a, const TFileStamp& b) {
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.ModifiedSec == b.ModifiedSec && a.ModifiedNsec == b.ModifiedNsec;
}

// The file's bytes are read and compared in pieces of this size, so that a
// look at a large save holds no second copy of it.
constexpr qint64 kPiece = qint64{256} << 10;

// Bytes a file is expected to hold: Size of them, compared piece by piece
// from a position. Size -1: none are known, and no file holds them.
struct TExpectedBytes {
    qint64 Size = -1;
    std::function<bool(qint64 at, const char* data, qint64 n)> Same;
};

TExpectedBytes ExpectedIn(const QByteArray& bytes) {
    return {bytes.size(), [&bytes](qint64 at, const char* data, qint64 n) {
                return std::memcmp(bytes.constData() + at, data, size_t(n)) == 0;
            }};
}

// Reads the rest of `file`, comparing it with `expected`, and stops at the
// first difference. False for a difference; a failed read sets `failed`.
bool ReadsAsExpected(QFile& file, const TExpectedBytes& expected, bool& failed) {
    failed = false;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const qint64 n = file.read(piece.data(), kPiece);
        if (n < 0) {
            failed = true;
            return false;
        }
        if (n == 0) return at == expected.Size;
        if (at + n > expected.Size || !expected.Same(at, piece.constData(), n)) return false;
        at += n;
    }
}

// A look at the regular file at a name as it stands now, its bytes read
// through the handle that its size and times come from, and compared with
// `expected`. Bytes count as the file's only when nothing changed during the
// read and the name still holds that file afterwards: a game writing in
// place, or putting a new save at the name, meanwhile leaves a file that is
// never taken for the one seen. A file that cannot be opened or read at all
// is unreadable, which is not a change. `keep`: bytes other than those
// expected are kept in the file's Bytes. `held`, when given, keeps the
// handle open.
struct TLook {
    TQelFileDump::TDiskFile File;
    bool Read = false;  // the bytes were read, to the end or to a difference
    bool Same = false;  // and they were the expected ones
};

TLook LookAt(const QString& fileName, const TExpectedBytes& expected, bool keep,
             QFile* held = nullptr) {
    TLook look;
    TQelFileDump::TDiskFile& file = look.File;
    const auto fill = [&file](const TFileStamp& st) {
        file.Device = st.Device;
        file.Inode = st.Inode;
        file.Size = st.Size;
        file.ModifiedSec = st.ModifiedSec;
        file.ModifiedNsec = st.ModifiedNsec;
    };
    // Not blocking, so that a pipe put at the name cannot hang the check.
    QFile local;
    QFile& opened = held ? *held : local;
    opened.close();
    if (!OpenRegularFileForReading(fileName, opened)) {
        if (const std::optional<TFileStamp> st = RegularFileStamp(fileName)) {
            fill(*st);
            file.Unreadable = true;
        }
        return look;
    }
    const std::optional<TFileStamp> st = OpenFileStamp(opened);
    if (!st) return look;
    fill(*st);
    // Larger than any image: not the file of one, and not read.
    if (st->Size > std::numeric_limits<std::int32_t>::max()) return look;
    bool failed = false;
    try {
        look.Same = ReadsAsExpected(opened, expected, failed);
        if (!look.Same && !failed && keep) {
            // Another file than expected: read again whole, to its end
            // wherever that is now.
            if (!opened.seek(0)) return look;
            file.Bytes = opened.readAll();
            failed = opened.error() != QFileDevice::NoError;
        }
    } catch (const std::bad_alloc&) {
        file.Bytes.clear();
        return look;
    }
    if (failed) {
        file.Bytes.clear();
        file.Unreadable = true;
        return look;
    }
    look.Read = true;
    const std::optional<TFileStamp> after = OpenFileStamp(opened);
    const std::optional<TFileStamp> atName = RegularFileStamp(fileName);
    file.Readable = after && SameStamp(*after, *st) && atName && SameStamp(*atName, *st);
    return look;
}

// Whether a later look found the file `seen`: the same file, size and time,
// as readable as then, and, when read, its bytes; `seenNoBytes`: none were
// read then, or the file was empty.
bool LooksAsSeen(const TLook& now, const TQelFileDump::TDiskFile& seen, bool seenNoBytes) {
    const TQelFileDump::TDiskFile& f = now.File;
    return f.Device == seen.Device && f.Inode == seen.Inode && f.Size == seen.Size &&
           f.ModifiedSec == seen.ModifiedSec && f.ModifiedNsec == seen.ModifiedNsec &&
           f.Readable == seen.Readable && f.Unreadable == seen.Unreadable &&
           (now.Read ? now.Same : seenNoBytes);
}

// Whether the old file, out of the name after an exchange, is the one the
// last look read through `held`, with nothing written to it since.
bool CameOutAsSeen(QFile& held, const TFileStamp& out, const TQelFileDump::TDiskFile& seen,
                   const TExpectedBytes& bytesSeen) {
    if (!held.isOpen() || !seen.Readable) return false;
    const TFileStamp seenStamp{seen.Size, seen.ModifiedSec, seen.ModifiedNsec, seen.Device,
                               seen.Inode};
    const std::optional<TFileStamp> before = OpenFileStamp(held);
    if (!SameStamp(out, seenStamp) || !before || !SameStamp(*before, seenStamp) || !held.seek(0))
        return false;
    bool same = false;
    bool failed = false;
    try {
        same = ReadsAsExpected(held, bytesSeen, failed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::optional<TFileStamp> after = OpenFileStamp(held);
    return same && !failed && after && SameStamp(*after, seenStamp);
}

// Tells one load or save from every other in this process.
std::atomic<std::uint64_t> g_lastCopy{0};

}  // namespace

TQelFileDump::TQelFileDump(TComponent* owner) : TComponent(owner) {}

TQelFileDump::~TQelFileDump() = default;

bool TQelFileDump::LoadFile() {
    // Only a regular file: a FIFO would block the open for ever, a device
    // would read for ever.
    QFile file;
    if (!OpenRegularFileForReading(m_fileName, file)) {
        m_errMsg = FileMessage(kOpenFailed, m_fileName);
        return false;
    }
    const qint64 size = file.size();
    QByteArray buffer;
    try {
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
        buffer.resize(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        m_errMsg = kOutOfMemory;
        return false;
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(buffer.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (got < size) {
        m_errMsg = kReadError;
        return false;
    }
    m_image.swap(buffer);
    Remember(OpenFileStamp(file));
    return true;
}

bool TQelFileDump::SaveFile() { return Save(nullptr) == TSaveResult::Saved; }

TQelFileDump::TSaveResult TQelFileDump::SaveFileIfUnchanged(const TDiskFile& seen) {
    return Save(&seen);
}

TQelFileDump::TSaveResult TQelFileDump::Save(const TDiskFile* expected) {
    std::function<bool()> unchanged;
    TCameOut cameOut;
    // The file of the last look, kept open until it has been replaced, so
    // that what is written to it through any handle is seen; where an open
    // file cannot give its name away, it is closed before.
    QFile held;
    QFile* const hold = TargetMayStayOpenWhileReplaced() ? &held : nullptr;
    // The bytes of the file seen, to compare the file with up to the end.
    TExpectedBytes bytesSeen;
    bool seenNoBytes = false;
    if (expected) {
        if (expected->SameAsLoaded == 0) {
            bytesSeen = ExpectedIn(expected->Bytes);
            seenNoBytes = expected->Bytes.isEmpty();
        } else if (expected->SameAsLoaded == m_onDisk.Id) {
            bytesSeen = {m_onDisk.Length, [this](qint64 at, const char* data, qint64 n) {
                             return SameAsOnDisk(at, data, n);
                         }};
            seenNoBytes = m_onDisk.Length == 0;
        }  // else loaded or saved since: what was seen is known no more
        unchanged = [this, expected, hold, &bytesSeen, seenNoBytes] {
            return LooksAsSeen(LookAt(m_fileName, bytesSeen, false, hold), *expected, seenNoBytes);
        };
        cameOut = [expected, &held, &bytesSeen](const std::optional<TFileStamp>& out,
                                                QFile* oldFile) {
            return out ? CameOutAsSeen(oldFile ? *oldFile : held, *out, *expected, bytesSeen)
                       : expected->Size < 0;
        };
    }
    switch (ReplaceFileContent(m_fileName, QByteArrayView(m_image), {}, unchanged, cameOut)) {
        case TWriteFault::None:
            break;
        case TWriteFault::Vetoed:
            return TSaveResult::ChangedMeanwhile;
        case TWriteFault::BadName:
        case TWriteFault::TargetIsFolder:
        case TWriteFault::TargetIsSpecial:
        case TWriteFault::TargetReadOnly:
        case TWriteFault::NoTemporary:
            m_errMsg = FileMessage(kCreateFailed, m_fileName);
            return TSaveResult::Failed;
        case TWriteFault::NoRoom:
        case TWriteFault::WriteFailed:
        case TWriteFault::RenameFailed:
            m_errMsg = kWriteError;
            return TSaveResult::Failed;
    }
    Remember(RegularFileStamp(m_fileName));
    return TSaveResult::Saved;
}

void TQelFileDump::Remember(const std::optional<TFileStamp>& st) {
    m_onDisk = TDiskCopy();  // unknown without a stamp: the next check finds the file changed
    if (!st) return;
    m_onDisk.FileName = m_fileName;
    m_onDisk.Size = st->Size;
    m_onDisk.ModifiedSec = st->ModifiedSec;
    m_onDisk.ModifiedNsec = st->ModifiedNsec;
    m_onDisk.Id = ++g_lastCopy;
    m_onDisk.Length = m_image.size();
}

bool TQelFileDump::SameAsOnDisk(qint64 at, const char* data, qint64 n) const {
    if (at < 0 || n < 0 || at + n > m_onDisk.Length || m_onDisk.Length > m_image.size())
        return false;
    const char* const image = m_image.constData();
    const auto same = [&](qint64 from, qint64 to) {
        return std::memcmp(image + from, data + (from - at), size_t(to - from)) == 0;
    };
    qint64 from = at;
    const auto end = m_onDisk.Before.end();
    for (auto it = m_onDisk.Before.lower_bound(at); it != end && it->first < at + n; ++it) {
        if (!same(from, it->first) || data[it->first - at] != it->second) return false;
        from = it->first + 1;
    }
    return same(from, at + n);
}

bool TQelFileDump::FileChangedOnDisk(TDiskFile* seen) const {
    TExpectedBytes onDisk;
    if (m_onDisk.Id != 0)
        onDisk = {m_onDisk.Length, [this](qint64 at, const char* data, qint64 n) {
                      return SameAsOnDisk(at, data, n);
                  }};
    // Other bytes are kept only for a later look to compare with.
    TLook now = LookAt(m_fileName, onDisk, seen != nullptr);
    const bool sameBytes = now.Read && now.Same;
    if (sameBytes) now.File.SameAsLoaded = m_onDisk.Id;
    const TDiskFile& f = now.File;
    // Same size and time, yet the bytes may still have been rewritten.
    const bool changed = f.Size >= 0 && !f.Unreadable &&
                         (m_onDisk.FileName != m_fileName || m_onDisk.Size != f.Size ||
                          m_onDisk.ModifiedSec != f.ModifiedSec ||
                          m_onDisk.ModifiedNsec != f.ModifiedNsec || !f.Readable || !sameBytes);
    if (seen) *seen = std::move(now.File);
    return changed;
}

bool TQelFileDump::FileReadable(const TDiskFile& seen) {
    if (!seen.Unreadable) return true;
    m_errMsg = FileMessage(kOpenFailed, m_fileName);
    return false;
}

// Bytes past the end count as zero: with only 34 12 (hex) left, a four-byte read gives 0x1234. A
// negative start gives 0, even if later bytes would fall inside the image.
std::uint32_t TQelFileDump::Read(std::int32_t pos, int width) const {
    const std::int64_t p = AbsolutePosition(m_offset, pos);
    const std::int64_t size = m_image.size();
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at = p + i;
        if (at < 0 || at >= size) break;
        // Without the unsigned char step, a byte such as 0xFF could be sign-extended and fill the
        // higher bytes.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_image.at(at))) << (8 * i);
    }
    return value;
}

void TQelFileDump::Write(std::uint32_t value, std::int32_t pos, int width) {
    const std::int64_t p = AbsolutePosition(m_offset, pos);
    if (p < 0) return;
    const std::int64_t end = p + width;
    const std::int64_t oldSize = m_image.size();
    if (end > oldSize) {
        try {
            m_image.resize(static_cast<qsizetype>(end));
        } catch (const std::bad_alloc&) {
            m_errMsg = kOutOfMemory;
            return;
        }
        std::memset(m_image.data() + oldSize, 0, static_cast<size_t>(end - oldSize));
    }
    // What the file on disk holds there, before the first change.
    for (std::int64_t at = p; at < end && at < m_onDisk.Length; ++at) {
        try {
            m_onDisk.Before.try_emplace(at, m_image.at(at));
        } catch (const std::bad_alloc&) {
            m_onDisk = TDiskCopy();  // the next check finds the file changed
        }
    }
    char* data = m_image.data();
    for (int i = 0; i < width; ++i) data[p + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int32_t TQelFileDump::GetLong(std::int32_t pos) {
    return static_cast<std::int32_t>(Read(pos, 4));
}
// Zero-extended, so a stored -1 reads back as 65535; only GetLong can return negative numbers.
std::int32_t TQelFileDump::GetWord(std::int32_t pos) {
    return static_cast<std::int32_t>(Read(pos, 2));
}
std::int32_t TQelFileDump::GetByte(std::int32_t pos) {
    return static_cast<std::int32_t>(Read(pos, 1));
}
void TQelFileDump::SetLong(std::int32_t value, std::int32_t pos) {
    Write(static_cast<std::uint32_t>(value), pos, 4);
}
void TQelFileDump::SetWord(std::int32_t value, std::int32_t pos) {
    Write(static_cast<std::uint32_t>(value), pos, 2);
}
// Keeps the low eight bits only: 300 is stored as 44.
void TQelFileDump::SetByte(std::int32_t value, std::int32_t pos) {
    Write(static_cast<std::uint32_t>(value), pos, 1);
}
