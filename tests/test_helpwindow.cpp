#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "editor/Unit1.h"
#include "platform/widgets/helpwindow.h"
#include "testutil.h"

namespace {

// Lines of the help's kinds, names with underscores among them, in plain
// text and in the fixed-pitch face, at many heights of the window.
QByteArray UnderscoreHelp() {
    QByteArray html = "<html><head><title>t</title></head><body><h1>見出し</h1>";
    for (int i = 0; i < 12; ++i) {
        html +=
            "<p>ヘルプファイル <code>robna_e.HLP</code> がプログラムと同じフォルダー"
            "（<code>/usr/share/robna_e</code>）にあるときは robna_e.HLP を開きます。</p>"
            "<dl><dt><b>所持金</b></dt><dd>値 <code>a_b</code> です。</dd></dl>";
    }
    return html + "</body></html>";
}

// Whether a pixel is a mark that reads, 3:1 or more against white paper
// (a thin line smeared over two rows of pixels is too faint for that).
bool Inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) <= 148; }

// Runs this test program again with one more variable in its environment,
// for the cases that need Qt to start under it.
ChildRun RunChild(const char* filter, const QByteArray& name, const QByteArray& value) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    env.insert(QStringLiteral("ROBNA_E_TEST_CHILD"), QStringLiteral("1"));
    return RunThisProgramAgain(QString::fromLatin1(filter), env);
}

}  // namespace

// Under the scale the parent chose: every underscore of the text leaves ink
// between its neighbours, and the text keeps clear of the window's border.
TEST(HelpWindowAtScale, KeepsUnderscoresAndMargins) {
    if (qEnvironmentVariableIsEmpty("ROBNA_E_TEST_CHILD"))
        GTEST_SKIP() << "run by KeepsUnderscores";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("help.html"));
    WriteAll(file, UnderscoreHelp());
    // The help window takes the editor's font.
    StoreFixture store;
    TForm1 editor;
    THelpWindow help(&editor);
    help.resize(560, 4000);  // every line on screen at once
    help.ShowTopic(file, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    const QImage image = help.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint scroll(help.horizontalScrollBar()->value(), help.verticalScrollBar()->value());

    int underscores = 0;
    QStringList lost;
    const QString text = help.document()->toPlainText();
    for (qsizetype at = text.indexOf(u'_'); at >= 0; at = text.indexOf(u'_', at + 1)) {
        QTextCursor c(help.document());
        c.setPosition(int(at));
        const QTextBlock block = c.block();
        const QTextLine line = block.layout()->lineForTextPosition(int(at - block.position()));
        ASSERT_TRUE(line.isValid());
        const QPointF origin = block.layout()->position() - scroll;
        const qreal left = line.cursorToX(int(at - block.position()));
        const qreal right = line.cursorToX(int(at - block.position() + 1));
        // Between the letters beside it, from the baseline down to where the
        // next line may start.
        const qreal baseline = origin.y() + line.y() + line.ascent();
        const QRect cell(QPoint(int(std::ceil((origin.x() + left) * ratio)) + 1,
                                int(std::floor(baseline * ratio))),
                         QPoint(int((origin.x() + right) * ratio) - 1,
                                int((baseline + 0.4 * line.height()) * ratio)));
        bool inked = false;
        for (int y = cell.top(); y <= cell.bottom() && !inked; ++y)
            for (int x = cell.left(); x <= cell.right() && !inked; ++x) inked = Inked(image, x, y);
        ++underscores;
        if (!inked) lost << QString::number(at);
    }
    EXPECT_GT(underscores, 30);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << underscores << " underscores lost";

    // At least 8 layout pixels of paper between the border and the first ink.
    int firstX = image.width(), firstY = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Inked(image, x, y)) {
                firstX = std::min(firstX, x);
                firstY = std::min(firstY, y);
            }
    EXPECT_GE(firstX / ratio, 8.0);
    EXPECT_GE(firstY / ratio, 8.0);
}

// Under the scale the parent chose: the help window comes up no wider and
// no taller than the screen's available area, frame included.
TEST(HelpWindowAtScale, FitsTheScreen) {
    if (qEnvironmentVariableIsEmpty("ROBNA_E_TEST_CHILD"))
        GTEST_SKIP() << "run by KeepsUnderscores";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("help.html"));
    WriteAll(file, UnderscoreHelp());
    StoreFixture store;
    TForm1 editor;
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    THelpWindow help(&editor);
    help.ShowTopic(file, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    const QSize area = help.screen()->availableGeometry().size();
    EXPECT_LE(help.frameGeometry().width(), area.width());
    EXPECT_LE(help.frameGeometry().height(), area.height());
    // Where the screen has room, the window's own size.
    EXPECT_EQ(help.width(),
              std::min(560, area.width() - (help.frameGeometry().width() - help.width())));
}

TEST(HelpWindow, KeepsUnderscoresAndMarginsAtEveryScale) {
    if (!qEnvironmentVariableIsEmpty("ROBNA_E_TEST_CHILD")) GTEST_SKIP();
    const std::pair<QByteArray, QByteArray> scales[] = {
        {"QT_SCALE_FACTOR", "1"}, {"QT_SCALE_FACTOR", "1.25"}, {"QT_SCALE_FACTOR", "1.5"},
        {"QT_FONT_DPI", "120"},   {"QT_FONT_DPI", "144"},      {"QT_SCALE_FACTOR", "2"}};
    for (const auto& [name, value] : scales) {
        EXPECT_TRUE(ChildPassed(RunChild("HelpWindowAtScale.*", name, value)))
            << name.constData() << "=" << value.constData();
    }
}
