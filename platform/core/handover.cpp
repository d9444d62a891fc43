/*
 * Judges a handed-over path by its text alone, never touching the disk.
 */
#include "platform/core/handover.h"

#include <QDir>

bool AcceptableHandedOverPath(const QString& path) {
    return !path.isEmpty() && !path.contains(QChar(u'\0')) && QDir::isAbsolutePath(path);
}
