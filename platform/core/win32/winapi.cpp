#include "platform/core/win32/winapi.h"

#include <QDir>
#include <QFileInfo>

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
