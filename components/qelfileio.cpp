#include "components/qelfileio.h"

#include "platform/core/filestamp.h"
#include "platform/core/safewrite.h"
#include "platform/core/sysutils.h"

#include <QFile>
#include <QFileInfo>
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
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) +
                                     static_cast<std::uint32_t>(pos));
}

bool SameStamp(const TFileStamp& a, const TFileStamp& b) {
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.ModifiedSec == b.ModifiedSec && a.ModifiedNsec == b.ModifiedNsec;
}

// The regular file at a name as it stands now, its bytes read through the
// handle that its size and times come from. Bytes count as the file's only
// when nothing changed during the read and the name still holds that file
// afterwards: a game writing in place, or putting a new save at the name,
// meanwhile leaves a file that is never taken for the one seen. A file that
// cannot be opened or read at all is unreadable, which is not a change.
// `held`, when given, keeps the handle open.
TQelFileDump::TDiskFile FileAt(const QString& fileName, QFile* held = nullptr) {
    TQelFileDump::TDiskFile file;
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
        return file;
    }
    const std::optional<TFileStamp> st = OpenFileStamp(opened);
    if (!st) return file;
    fill(*st);
    // Larger than any image: not the file of one, and not read.
    if (st->Size > std::numeric_limits<std::int32_t>::max()) return file;
    try {
        file.Bytes = opened.readAll();  // it may have grown meanwhile
    } catch (const std::bad_alloc&) {
        return file;
    }
    if (opened.error() != QFileDevice::NoError) {
        file.Unreadable = true;
        return file;
    }
    const std::optional<TFileStamp> after = OpenFileStamp(opened);
    const std::optional<TFileStamp> atName = RegularFileStamp(fileName);
    file.Readable = after && SameStamp(*after, *st) && atName && SameStamp(*atName, *st);
    return file;
}

// Whether the old file, out of the name after an exchange, is the one the
// last look read through `held`, with nothing written to it since.
bool CameOutAsSeen(QFile& held, const TFileStamp& out, const TQelFileDump::TDiskFile& seen) {
    if (!held.isOpen() || !seen.Readable) return false;
    const TFileStamp seenStamp{seen.Size, seen.ModifiedSec, seen.ModifiedNsec, seen.Device,
                               seen.Inode};
    const std::optional<TFileStamp> before = OpenFileStamp(held);
    if (!SameStamp(out, seenStamp) || !before || !SameStamp(*before, seenStamp) || !held.seek(0))
        return false;
    QByteArray bytes;
    try {
        bytes = held.readAll();
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::optional<TFileStamp> after = OpenFileStamp(held);
    return held.error() == QFileDevice::NoError && bytes == seen.Bytes && after &&
           SameStamp(*after, seenStamp);
}

}  // namespace

bool TQelFileDump::TDiskFile::operator==(const TDiskFile& other) const {
    return Device == other.Device && Inode == other.Inode && Size == other.Size &&
           ModifiedSec == other.ModifiedSec && ModifiedNsec == other.ModifiedNsec &&
           Readable == other.Readable && Unreadable == other.Unreadable && Bytes == other.Bytes;
}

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
    if (expected) {
        unchanged = [this, expected, hold] { return FileAt(m_fileName, hold) == *expected; };
        cameOut = [expected, &held](const std::optional<TFileStamp>& out, QFile* oldFile) {
            return out ? CameOutAsSeen(oldFile ? *oldFile : held, *out, *expected)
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
    if (!st) {
        m_onDisk = TDiskCopy();  // unknown: the next check finds the file changed
        return;
    }
    m_onDisk.FileName = m_fileName;
    m_onDisk.Size = st->Size;
    m_onDisk.ModifiedSec = st->ModifiedSec;
    m_onDisk.ModifiedNsec = st->ModifiedNsec;
    m_onDisk.Bytes = m_image;
}

bool TQelFileDump::FileChangedOnDisk(TDiskFile* seen) const {
    TDiskFile now = FileAt(m_fileName);
    // Same size and time, yet the bytes may still have been rewritten.
    const bool changed =
        now.Size >= 0 && !now.Unreadable &&
        (m_onDisk.FileName != m_fileName || m_onDisk.Size != now.Size ||
         m_onDisk.ModifiedSec != now.ModifiedSec || m_onDisk.ModifiedNsec != now.ModifiedNsec ||
         !now.Readable || now.Bytes != m_onDisk.Bytes);
    if (seen) *seen = std::move(now);
    return changed;
}

bool TQelFileDump::FileReadable(const TDiskFile& seen) {
    if (!seen.Unreadable) return true;
    m_errMsg = FileMessage(kOpenFailed, m_fileName);
    return false;
}

std::uint32_t TQelFileDump::Read(std::int32_t pos, int width) const {
    const std::int64_t p = AbsolutePosition(m_offset, pos);
    const std::int64_t size = m_image.size();
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::int64_t at = p + i;
        if (at < 0 || at >= size) break;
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
    char* data = m_image.data();
    for (int i = 0; i < width; ++i) data[p + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int32_t TQelFileDump::GetLong(std::int32_t pos) {
    return static_cast<std::int32_t>(Read(pos, 4));
}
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
void TQelFileDump::SetByte(std::int32_t value, std::int32_t pos) {
    Write(static_cast<std::uint32_t>(value), pos, 1);
}
