// The yardstick of the start-up measurement: a bare Qt window of the
// editor's size with one line of text (so it sets up the fonts, as any
// window with text must), built with the same toolchain and libraries.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(419, 467);
    QLabel label(QStringLiteral("bare"), &window);
    label.move(16, 16);
    window.show();
    return app.exec();
}
