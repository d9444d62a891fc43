#include "about/aboutres.h"

#include <QString>

// Q_INIT_RESOURCE declares its function at namespace scope, so it cannot sit
// inside a namespace or a member function.
static void RegisterAboutResources() { Q_INIT_RESOURCE(aboutres); }

void InitAboutResources() {
    static const bool registered = (RegisterAboutResources(), true);
    (void)registered;
}

QIcon ProgramIcon() {
    InitAboutResources();
    return QIcon(QString::fromLatin1(AboutResources::IconPng));
}
