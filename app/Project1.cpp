#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "about/aboutres.h"
#include "editor/Unit1.h"
#include "platform/core/handover.h"
#include "platform/core/instance.h"
#include "platform/core/process.h"
#include "platform/widgets/appstyle.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/forms.h"

namespace {

// Qt takes its options with one dash or two.
bool IsQtOption(const char* arg, const char* name) {
    if (arg[0] != '-') return false;
    if (arg[1] == '-') ++arg;
    return std::strcmp(arg + 1, name) == 0;
}

// A display, or a platform plugin named on the command line (-platform
// offscreen) or in the environment, that Qt will use instead.
bool HasDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (IsQtOption(argv[i], "platform") || IsQtOption(argv[i], "display")) return true;
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || DesktopAvailable();
}

// --help and --version answer and end the program before any window, or
// display, is needed. Every other argument is left to Qt, or to SaveToOpen.
bool AnsweredOnTheCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            UseParentConsole();
            std::printf("robna_e %s\n", ROBNA_E_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            UseParentConsole();
            std::printf(
                "Usage: robna_e [Qt options] [FILE]\n"
                "Edits the players' figures in a save file of the board game.\n"
                "The program opens its window with FILE, a save file, open; without\n"
                "FILE the save file is chosen there. While the program runs, another\n"
                "start with FILE opens FILE in the running window instead.\n"
                "\n"
                "  -h, --help   show this text and exit\n"
                "  --version    show the version and exit\n"
                "  -platform P  use Qt's platform plugin P (e.g. %s)\n"
                "\n"
                "%s",
                PlatformPluginExamples(), PlacementStoreHint());
            return true;
        }
    }
    return false;
}

// The first option that is neither Qt's (Qt has taken those by now) nor
// ours; empty when there is none.
QString UnknownOption(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) break;
        if (arg.startsWith(u'-')) return arg;
    }
    return {};
}

// The save named on the command line, once Qt has taken its own options:
// the first argument that is not an option, or any after "--". Relative to
// the current folder, and made absolute, as the open dialog gives a name.
QString SaveToOpen(const QStringList& args) {
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (!options || !arg.startsWith(u'-')) {
            return QFileInfo(arg).absoluteFilePath();
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    if (AnsweredOnTheCommandLine(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
    if (!HasDisplay(argc, argv)) {
        std::fprintf(stderr,
                     "robna_e: no display found; run it on a desktop, or without one as "
                     "`xvfb-run -a %s`\n",
                     argc > 0 ? argv[0] : "robna_e");
        return 1;
    }
    // The faces' configuration loads while Qt connects to the display.
    TFaceSetup faces;
    QApplication qapp(argc, argv);
    faces.Wait();
    const QString unknown = UnknownOption(QCoreApplication::arguments());
    if (!unknown.isEmpty()) {
        UseParentConsole();
        std::fprintf(stderr, "robna_e: unknown option %s (see robna_e --help)\n",
                     unknown.toLocal8Bit().constData());
        return 2;
    }
    const QString save = SaveToOpen(QCoreApplication::arguments());
    const QString guardName = QStringLiteral("AppMutex");
    const TInstanceGuard::Result guard = TInstanceGuard::Acquire(guardName);
    // A save for the copy that runs goes there; the refusal stays for a
    // start without one, and for a hand-over that did not work.
    if (guard == TInstanceGuard::Result::AlreadyRunning && !save.isEmpty() &&
        THandOver::Send(guardName, save, THandOver::kSendTimeoutMs))
        return 0;
    Application().Initialize();
    UseProgramStyle();
    if (guard == TInstanceGuard::Result::AlreadyRunning) {
        QApplication::setWindowIcon(ProgramIcon());
        Application().ShowMessage(QStringLiteral("すでに起動しています"));
        return 0;
    }
    THandOver handOver;
    if (guard == TInstanceGuard::Result::Acquired) handOver.Listen(guardName);

    // The help: in the data folder once installed, else beside the program.
    Application().SetDataDir(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ROBNA_E_DATA_RELDIR)));

    try {
        TForm1 form;
        Application().SetMainForm(&form);
        // The save is in place for the window's first paint.
        if (!save.isEmpty()) form.OpenBeforeShow(save);
        SetIconAfterFirstPaint(form, ProgramIcon);
        form.show();
        QObject::connect(&handOver, &THandOver::Received, &form, &TForm1::OpenHandedOver);
        QApplication::exec();
        Application().SetMainForm(nullptr);
    } catch (const Exception& e) {
        Application().SetMainForm(nullptr);
        QApplication::setWindowIcon(ProgramIcon());
        Application().ShowException(e);
    }
    return 0;
}
