#pragma once

#include <QIcon>

// The pictures built into the program (drawn by tools/mkpictures).
namespace AboutResources {
inline constexpr const char* Back = ":/about/back.bmp";  // 300 x 200, 8 bits, the credits' field
inline constexpr const char* Monitor = ":/about/monitor.bmp";  // 32 x 32, 4 bits
inline constexpr const char* IconIco = ":/about/robna_e.ico";  // 16 to 256 pixels, 16 colours
inline constexpr const char* IconPng = ":/about/robna_e.png";  // the same, for desktop entries
}  // namespace AboutResources

// Registers the pictures. The resource lives in a static library, whose
// registration object the linker would otherwise drop; safe to call often.
void InitAboutResources();

// The program's icon, for QApplication::setWindowIcon.
QIcon ProgramIcon();
