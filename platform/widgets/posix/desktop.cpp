#include "platform/widgets/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QProcess>
#include <QStringList>
#include <QTimer>

const char* ViewerProgram() { return "xdg-open"; }

bool OpenWithViewer(const QString& file, int waitMs) {
    // xdg-open is run directly, never through a shell, so the file name is
    // only ever a file name. It reports a missing viewer by its exit code,
    // soon; some viewers keep it running while they are open, so one still
    // running after a while counts as opened.
    auto* viewer = new QProcess(qApp);
    QObject::connect(viewer, &QProcess::finished, viewer, &QObject::deleteLater);
    QObject::connect(viewer, &QProcess::errorOccurred, viewer, [viewer](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) viewer->deleteLater();
    });
    viewer->setProgram(QString::fromLatin1(ViewerProgram()));
    viewer->setArguments({file});
    viewer->setStandardInputFile(QProcess::nullDevice());

    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(viewer, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(viewer, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    bool failed = false;
    bool done = false;
    QObject::connect(viewer, &QProcess::finished, &wait,
                     [&](int code, QProcess::ExitStatus status) {
                         done = true;
                         failed = status != QProcess::NormalExit || code != 0;
                     });
    QObject::connect(viewer, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done = failed = true;
    });
    viewer->start();
    if (!done) {
        timeout.start(waitMs);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return !failed;
}

// The desktops' own dialogs speak the desktop's language and may not let a
// name be typed; Qt's always do.
bool UseSystemFileDialog() { return false; }

bool DesktopAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char* PlatformPluginExamples() { return "offscreen, xcb, wayland"; }

const char* PlacementStoreHint() {
    return "Window positions and the folder of the last save are kept in\n"
           "$XDG_CONFIG_HOME/robna_e/registry.reg (~/.config/robna_e/registry.reg\n"
           "when XDG_CONFIG_HOME is not set), or in the file that ROBNA_E_REGISTRY\n"
           "names.\n";
}

// The IPA faces have close to the same metrics as the designed ones; where
// only Noto Sans CJK is installed, as on most desktops, its Japanese faces,
// whose kana are wider (the program's style sets a text too wide for its
// place tighter). Named outright, so that kanji take their Japanese forms
// whatever the locale.
QString InstalledFace(const QString& designed) {
    QStringList candidates;
    if (designed == QStringLiteral("ＭＳ Ｐゴシック"))
        candidates << QStringLiteral("IPAPGothic") << QStringLiteral("Noto Sans CJK JP");
    else if (designed == QStringLiteral("ＭＳ ゴシック"))
        candidates << QStringLiteral("IPAGothic") << QStringLiteral("Noto Sans Mono CJK JP");
    else
        return designed;
    for (const QString& face : candidates)
        if (QFontDatabase::hasFamily(face)) return face;
    return candidates.front();
}

QString ShownPath(const QString& path) {
    const QString home = QDir::homePath();
    // Not the root folder as a home: "~/etc/passwd" would mislead.
    if (home.size() > 1 && path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}
