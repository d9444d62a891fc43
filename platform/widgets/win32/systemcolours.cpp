/*
 * Reads Windows' colour settings afresh on every call and returns them as one value. High contrast
 * is asked about first: when it is on, the result carries a palette built from the system colours,
 * and the registry is not read. Otherwise only the dark flag is filled in and the palette stays as
 * constructed.
 */
#include "platform/widgets/systemcolours.h"

#include "platform/core/win32/winapi.h"

namespace {

// A COLORREF holds red in its lowest byte, the reverse of Qt's QRgb, so the channels are taken out
// one by one: 0x000000FF is pure red here.
QColor SysColour(int index) {
    const DWORD c = ::GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The high-contrast theme's colours, role by role, as Windows' own controls
// draw with them.
QPalette HighContrastPalette() {
    QPalette p;
    const QColor window = SysColour(COLOR_WINDOW);
    const QColor text = SysColour(COLOR_WINDOWTEXT);
    const QColor face = SysColour(COLOR_BTNFACE);
    const QColor faceText = SysColour(COLOR_BTNTEXT);
    const QColor grey = SysColour(COLOR_GRAYTEXT);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::Base, window);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, face);
        p.setColor(g, QPalette::ButtonText, faceText);
        p.setColor(g, QPalette::Highlight, SysColour(COLOR_HIGHLIGHT));
        p.setColor(g, QPalette::HighlightedText, SysColour(COLOR_HIGHLIGHTTEXT));
        p.setColor(g, QPalette::ToolTipBase, SysColour(COLOR_INFOBK));
        p.setColor(g, QPalette::ToolTipText, SysColour(COLOR_INFOTEXT));
        p.setColor(g, QPalette::Link, SysColour(COLOR_HOTLIGHT));
        p.setColor(g, QPalette::Light, SysColour(COLOR_3DHILIGHT));
        p.setColor(g, QPalette::Midlight, SysColour(COLOR_3DLIGHT));
        p.setColor(g, QPalette::Mid, SysColour(COLOR_3DSHADOW));
        p.setColor(g, QPalette::Dark, SysColour(COLOR_3DSHADOW));
        p.setColor(g, QPalette::Shadow, SysColour(COLOR_3DDKSHADOW));
        p.setColor(g, QPalette::PlaceholderText, grey);
    }
    // Has to follow the loop, which gave the disabled group the normal text colours; this
    // overwrites three of them with grey.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, grey);
    return p;
}

// Windows' "app mode": AppsUseLightTheme 0 asks programs for dark colours.
bool AppsAreDark() {
    // Starts as light, and a missing value or one that is not a DWORD makes the read fail, so
    // either gives false.
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS rc = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return rc == ERROR_SUCCESS && value == 0;
}

}  // namespace

TSystemColours SystemColours() {
    TSystemColours colours;
    HIGHCONTRASTW contrast{};
    // Windows checks this size; without it the query fails and high contrast would pass for off.
    contrast.cbSize = sizeof(contrast);
    if (::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
        (contrast.dwFlags & HCF_HIGHCONTRASTON)) {
        colours.HighContrast = true;
        colours.Palette = HighContrastPalette();
        return colours;  // the theme's colours, whatever the app mode says
    }
    colours.Dark = AppsAreDark();
    return colours;
}
