#pragma once

// What the copy tests of both systems share.

#include <QByteArray>
#include <QString>
#include <map>

// Everything under a folder as it lies on disk: names, kinds, bytes,
// permissions, modification times to the unit the system keeps, links'
// targets, and with folderTimes the folders' times too, which move when a
// file is made in them even if it is removed again.
std::map<QString, QByteArray> Snapshot(const QString& root, bool folderTimes);
