#include "platform/core/win32/winapi.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

std::wstring LongPath(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return {};
    QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QStringLiteral("\\\\?\\"))) return native.toStdWString();
    // Relative names are made whole here, since the prefix turns off the
    // system's own completion (and its handling of "." and "..").
    const bool endsInSeparator = native.endsWith(u'\\');
    native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (endsInSeparator) native += u'\\';
    if (native.startsWith(QStringLiteral("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}

std::wstring LongFolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool WriteAllTo(HANDLE file, QByteArrayView bytes, DWORD& error) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            error = ::GetLastError();
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::int64_t ReadAt(HANDLE file, char* into, std::int64_t room, std::int64_t at) {
    OVERLAPPED from{};
    from.Offset = DWORD(std::uint64_t(at) & 0xFFFFFFFFu);
    from.OffsetHigh = DWORD(std::uint64_t(at) >> 32);
    DWORD n = 0;
    if (::ReadFile(file, into, DWORD(std::min<std::int64_t>(room, 1 << 30)), &n, &from)) return n;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool ReadToEnd(HANDLE file, qint64 sizeHint, QByteArray& out) {
    static constexpr qsizetype kChunk = 16384;
    // One byte more than the size, to see the end without growing.
    out = QByteArray(qsizetype(std::max<qint64>(sizeHint, 0)) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + kChunk);
        DWORD n = 0;
        const DWORD want = DWORD(std::min<qsizetype>(out.size() - got, 1 << 30));
        if (!::ReadFile(file, out.data() + got, want, &n, nullptr)) {
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    return true;
}

namespace {

// 1601-01-01 to 1970-01-01 in seconds.
constexpr std::int64_t kEpochGap = 11644473600LL;

}  // namespace

std::int64_t Ticks(const FILETIME& ft) {
    return std::int64_t((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

TFileTime FileTimeOf(const FILETIME& ft) {
    const std::int64_t ticks = Ticks(ft);
    return {ticks / 10000000LL - kEpochGap, (ticks % 10000000LL) * 100};
}

FILETIME SystemTimeOf(const TFileTime& t) {
    const std::uint64_t ticks =
        std::uint64_t(t.Sec + kEpochGap) * 10000000ULL + std::uint64_t(t.Nsec / 100);
    FILETIME ft;
    ft.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    return ft;
}
