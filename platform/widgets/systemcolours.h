#pragma once

#include <QPalette>

// What the system says of the colours the user chose, where the toolkit
// does not take it up by itself.
struct TSystemColours {
    // Programs are to be dark (a setting of its own on Windows; on Linux the
    // desktop's theme brings its dark colours itself, so this stays false).
    bool Dark = false;
    // A high-contrast theme is on: its colours are in Palette, to be
    // followed as they are, and every frame must stand out.
    bool HighContrast = false;
    QPalette Palette;
};

TSystemColours SystemColours();
