#include "about/aboutres.h"

#include <QImageReader>
#include <QPixmap>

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
    // Read as PNG outright: probing the image plugins for the format would
    // load every one of them at start-up.
    QImageReader reader(QString::fromLatin1(AboutResources::IconPng), "PNG");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}
