#include "platform/widgets/desktop.h"

#include "platform/core/win32/winapi.h"

#include <shellapi.h>

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

const char* ViewerProgram() { return nullptr; }

bool OpenWithViewer(const QString& file, int /*waitMs*/) {
    // The shell answers at once: a value above 32 means the viewer started.
    // Windows 10 and 11 have no viewer for help files of the old kind, so
    // for those this reports the failure.
    const QString native = QDir::toNativeSeparators(file);
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Wide(native), nullptr, nullptr, SW_SHOWNORMAL));
    return rc > 32;
}

// The system's own dialog, as the program's users know it from every other
// Windows program.
bool UseSystemFileDialog() { return true; }

bool DesktopAvailable() { return true; }

const char* PlatformPluginExamples() { return "windows"; }

const char* PlacementStoreHint() {
    return "Window positions and the folder of the last save are kept in the\n"
           "registry under HKEY_CURRENT_USER\\SOFTWARE\\QEL\\ROBNA_E, or in the\n"
           "file that ROBNA_E_REGISTRY names.\n";
}

QString InstalledFace(const QString& designed) {
    // A Japanese Windows has the designed faces, under their Japanese names
    // or their English ones; elsewhere the Japanese UI faces a stock
    // Windows 10 or 11 brings, the nearest in width first; Wine maps them
    // to the IPA faces.
    QStringList candidates{designed};
    if (designed == QStringLiteral("ＭＳ Ｐゴシック"))
        candidates << QStringLiteral("MS PGothic") << QStringLiteral("MS UI Gothic")
                   << QStringLiteral("IPAPGothic") << QStringLiteral("Yu Gothic UI")
                   << QStringLiteral("Meiryo UI");
    else if (designed == QStringLiteral("ＭＳ ゴシック"))
        candidates << QStringLiteral("MS Gothic") << QStringLiteral("IPAGothic")
                   << QStringLiteral("BIZ UDGothic") << QStringLiteral("Yu Gothic")
                   << QStringLiteral("Meiryo");
    for (const QString& face : candidates)
        if (QFontDatabase::hasFamily(face)) return face;
    return designed;
}

QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }
