/*
 * Two registry key paths without their root, and REGEDIT4 text that fills the first.
 */
#pragma once

// What the store tests of both systems share.

#include <QByteArray>
#include <QString>

inline const QString kUnit1 = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");
inline const QString kAboutman = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\Aboutman");

// As signed 32-bit numbers, 0000000a is 10 and fffffffc is -4.
inline const QByteArray kUnit1WithValues = QByteArray(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:0000000a
"Left"=dword:fffffffc
"Width"="100"
"Height"=hex:01,00,00,00
)");
