#pragma once

// What the copy tests of both systems share.

#include <QByteArray>
#include <QString>
#include <map>
#include <ostream>

#include "platform/core/filecopy.h"

// Everything under a folder as it lies on disk: names, kinds, bytes,
// permissions, modification times to the unit the system keeps, links'
// targets, and with folderTimes the folders' times too, which move when a
// file is made in them even if it is removed again.
std::map<QString, QByteArray> Snapshot(const QString& root, bool folderTimes);

// A copy that must fail with nothing on disk changed, not even a temporary
// file made and removed again (the folders' times would show it); source
// and target under the case's folder.
struct RefusedCase {
    const char* Name;
    QString Source;
    QString Target;
    TCopyFault Fault;
};
void PrintTo(const RefusedCase& c, std::ostream* os);
// The files every refused copy starts from: src.dat, old.BAK, folder/inner.dat.
void MakeRefusedCopyFiles(const QString& root);
void ExpectRefusedAndUntouched(const QString& root, const RefusedCase& c);

// A deletion and what is looked at afterwards.
struct DeleteCase {
    const char* Name;
    QString Path;
    TDeleteResult Result;
    QString Look;
    bool Remains;
};
void PrintTo(const DeleteCase& c, std::ostream* os);
// The files every deletion starts from: robna.BAK, empty/, full/inner/.
void MakeDeleteFiles(const QString& root);
void ExpectDeleted(const QString& root, const DeleteCase& c);
