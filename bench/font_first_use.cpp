// How long the first use of one font takes in a fresh process: the font
// matching that the first text in that font pays for (bench/wine_fonts.sh).
// Usage: font_first_use FAMILY POINTS [bold] [italic]
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: font_first_use FAMILY POINTS [bold] [italic]\n");
        return 2;
    }
    QFont font(args[1], args[2].toInt());
    font.setBold(args.contains(QStringLiteral("bold")));
    font.setItalic(args.contains(QStringLiteral("italic")));
    QElapsedTimer timer;
    timer.start();
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("ファイル読み込み"));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QFontInfo info(font);
    std::printf("%.2f %d %s\n", ms, width, info.family().toUtf8().constData());
    return 0;
}
