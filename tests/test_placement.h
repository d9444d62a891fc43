/*
 * Names two window keys and builds store text for the first.
 */
#pragma once

// What the placement tests of both systems share.

#include <QByteArray>
#include <QString>

#include "placement/placement.h"
#include "support/fakeplacement.h"

inline const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
inline const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

// Values are pasted in unescaped; only the last line's newline is added.
inline QByteArray Unit1Store(const char* values) {
    return QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n") +
           values + "\n";
}
