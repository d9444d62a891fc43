/*
 * Asks Qt's accessibility interfaces of the editor, the about window and the help window for
 * states, roles, names and text. Each test builds a real window, fetches the interface of a widget
 * through one helper and reads its text through another. Where a focused state is expected, the
 * window must be active first, as Qt ties the focus to the active window.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "about/Aboutman.h"
#include "editor/Unit1.h"
#include "platform/widgets/helpwindow.h"
#include "testutil.h"

// What a screen reader is told, asked in the process itself; the end-to-end
// check asks the same through AT-SPI.
namespace {

// Qt keeps the interface and owns it, so callers must not delete it.
QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Gives an empty string for an object with no interface or no text, so a missing text shows as a
// failed comparison instead of a crash.
QString TextOf(QAccessibleInterface* iface) {
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

}  // namespace

TEST(Accessible, EditorFiguresNoteAndTabs) {
    // Declared before the form and so destroyed after it.
    StoreFixture store;
    TForm1 form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.TabControl1->show();
    form.Panel1->show();

    for (TEdit* edit : {form.Edit3, form.Edit5, form.Edit8}) {
        const QAccessible::State s = Of(edit)->state();
        EXPECT_TRUE(s.readOnly) << edit->objectName().toStdString();
        EXPECT_FALSE(s.editable) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_TRUE(Of(form.Edit1)->state().editable);

    QAccessibleInterface* note = Of(form.Panel1);
    const QString sentence = QStringLiteral(
        "触るとゲームがおかしくなるので、ここでは参考数値を表示してます。（エディットできません）");
    // The order counts as well: heading, three captions, then the sentence, each on its own line.
    EXPECT_EQ(TextOf(note).split(u'\n'),
              QStringList({"注意", "所有物件数", "資金総額", "所有カード数", sentence}));
    // The captions are already in the panel's text; as children they would be read a second time.
    EXPECT_EQ(note->childCount(), 0);

    QAccessibleInterface* strip = Of(form.TabControl1->TabBar());
    ASSERT_EQ(strip->role(), QAccessible::PageTabList);
    ASSERT_EQ(strip->childCount(), 4);
    // Collects each tab that claims the focus, so two at once would fail the comparison too.
    const auto focusedTabs = [strip] {
        QStringList names;
        for (int i = 0; i < strip->childCount(); ++i)
            if (strip->child(i)->state().focused) names << strip->child(i)->text(QAccessible::Name);
        return names;
    };
    form.Edit1->setFocus();
    EXPECT_EQ(focusedTabs(), QStringList());
    form.TabControl1->setFocus(Qt::MouseFocusReason);
    // Indexes start at 0, so 2 is the tab named Player3.
    form.TabControl1->SetTabIndex(2);
    EXPECT_EQ(focusedTabs(), QStringList({"Player3"}));
    EXPECT_TRUE(strip->child(2)->state().selected);
    EXPECT_FALSE(strip->child(1)->state().selected);
}

TEST(Accessible, AboutCreditsAndPictures) {
    StoreFixture store;
    TfrmAboutMan about(nullptr);
    QAccessibleInterface* credits = Of(about.pbxView);
    // Stops here if there is no text, as the lines below would only repeat that failure.
    ASSERT_NE(credits->textInterface(), nullptr);
    const QStringList lines = TextOf(credits).split(u'\n');
    for (const char* line : {"ろびなＰＡＬＳ", "改造プログラム", "Version 1.00"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line)) ||
                    lines.contains(QStringLiteral("　") + QString::fromUtf8(line)))
            << line;
    EXPECT_FALSE(credits->state().editable);
    EXPECT_FALSE(Of(about.Image2)->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(Of(about.imgBack)->text(QAccessible::Name).isEmpty());
}

TEST(Accessible, HelpIsAFocusedDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("help.html"));
    WriteAll(file, "<html><title>t</title><body><p>robna_e.HLP</p></body></html>");
    THelpWindow help;
    help.ShowTopic(file, 1);
    // The document can report itself as focused only once its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
    QAccessibleInterface* doc = Of(&help);
    EXPECT_EQ(doc->role(), QAccessible::Document);
    EXPECT_TRUE(doc->state().focused);
    EXPECT_TRUE(doc->state().readOnly);
    EXPECT_FALSE(doc->state().editable);
    EXPECT_TRUE(TextOf(doc).contains(QStringLiteral("robna_e.HLP")));
}
