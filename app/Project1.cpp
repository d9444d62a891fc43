#include <QApplication>
#include <cstdio>

#include "about/aboutres.h"
#include "editor/Unit1.h"
#include "platform/forms.h"
#include "platform/instance.h"

namespace {

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "robna_e: no display found; run it on a desktop, or without one as "
                     "`xvfb-run -a %s`\n",
                     argc > 0 ? argv[0] : "robna_e");
        return 1;
    }
    QApplication qapp(argc, argv);
    Application().Initialize();
    QApplication::setWindowIcon(ProgramIcon());

    if (TInstanceGuard::Acquire(QStringLiteral("AppMutex")) ==
        TInstanceGuard::Result::AlreadyRunning) {
        Application().ShowMessage(QStringLiteral("すでに起動しています"));
        return 0;
    }

    try {
        TForm1 form;
        Application().SetMainForm(&form);
        form.show();
        QApplication::exec();
        Application().SetMainForm(nullptr);
    } catch (const Exception& e) {
        Application().SetMainForm(nullptr);
        Application().ShowException(e);
    }
    return 0;
}
