/*
 * Scans back from the end to the nearest separator, noting the last dot on the way, then cuts the
 * path at those places.
 */
#include "platform/core/pathsplit.h"

TPathParts SplitPath(const QString& path) {
    TPathParts parts;
    const qsizetype n = path.size();
    const bool hasDrive = n >= 2 && path.at(1) == u':';
    const qsizetype dirStart = hasDrive ? 2 : 0;
    if (hasDrive) parts.Drive = path.left(2);

    // Walk the last component from its end.
    qsizetype dot = -1;
    qsizetype i = n - 1;
    for (; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'\\' || c == u'/' || (c == u':' && i == 1)) break;
        if (c == u'*' || c == u'?') parts.Wildcard = true;
        if (c == u'.' && dot < 0) dot = i;
    }
    // In "C:\a\b.txt" i stops at 4, so the component starts at 5 and Dir becomes "\a\".
    const qsizetype compStart = i + 1;  // i is the separator, or -1
    const QStringView comp = QStringView(path).mid(compStart);

    // Must come before the split at the dot, which would turn ".." into name "." and extension
    // ".".
    if (comp == u"." || comp == u"..") {
        parts.Dir = path.mid(dirStart);
        return parts;
    }
    if (compStart > dirStart) parts.Dir = path.mid(dirStart, compStart - dirStart);
    if (dot >= 0) {
        parts.Name = path.mid(compStart, dot - compStart);
        parts.Ext = path.mid(dot);
    } else {
        parts.Name = path.mid(compStart);
    }
    return parts;
}
