// The yardstick of the start-up measurement: a bare Qt window of the
// editor's size, built with the same toolchain and libraries.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(419, 467);
    window.show();
    return app.exec();
}
