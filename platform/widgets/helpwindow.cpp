#include "platform/widgets/helpwindow.h"

#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>

#include "platform/widgets/accessible.h"

namespace {

// Room between the text and the window's border, in layout pixels.
constexpr int kTextMargin = 12;
// Lines a little apart, so that what hangs below one (an underscore, at
// scales and resolutions that round its row away) is not painted over by
// the next.
constexpr int kLineHeightPercent = 130;

// The help as a reader sees it: a document to read, never to type into.
class TAccessibleHelp : public TAccessibleReadOnlyText {
public:
    explicit TAccessibleHelp(THelpWindow* help)
        : TAccessibleReadOnlyText(help, QAccessible::Document) {}

    QString FullText() const override { return Help()->document()->toPlainText(); }
    int cursorPosition() const override { return Help()->textCursor().position(); }
    // Where a character is on the screen, for magnifiers and readers that
    // show what they read: its line's height, up to the next character.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        QTextCursor at(Help()->document());
        at.setPosition(offset);
        QRect r = Help()->cursorRect(at);
        at.setPosition(offset + 1);
        const QRect next = Help()->cursorRect(at);
        r.setRight(next.top() == r.top() && next.left() > r.left() ? next.left() - 1 : r.left());
        return QRect(Help()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

private:
    THelpWindow* Help() const { return static_cast<THelpWindow*>(widget()); }
};

QAccessibleInterface* HelpFactory(const QString&, QObject* object) {
    if (auto* help = qobject_cast<THelpWindow*>(object)) return new TAccessibleHelp(help);
    return nullptr;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QTextBrowser(parent) {
    InstallAccessibleFactory(HelpFactory);
    // A window of its own that stays with the editor, not a child widget.
    setWindowFlag(Qt::Window, true);
    setObjectName(QStringLiteral("HelpWindow"));
    setOpenLinks(true);
    // The text links only within itself; nothing is handed to other programs.
    setOpenExternalLinks(false);
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

QString THelpWindow::TopicAnchor(int context) { return QStringLiteral("context%1").arg(context); }

void THelpWindow::SpaceLines() {
    document()->setDocumentMargin(kTextMargin);
    // Laid out afresh in the window's own font, as the screen it is on
    // scales it: a text laid out in other measures than it is drawn with
    // has lines too low for what hangs below them.
    document()->setDefaultFont(font());
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format;
        format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
}

// Its own size, as much of it as the screen's available area holds with the
// frame round it: at 150 % on a 768-pixel screen the window would run below
// the screen. Before the window is framed the frame is the editor's.
QSize THelpWindow::FittedSize() const {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* on = owner ? owner->screen() : screen();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull() && owner && owner->windowHandle())
        frame = owner->windowHandle()->frameMargins();
    const QSize room = on ? on->availableGeometry().size().shrunkBy(frame) : kDesignedSize;
    return kDesignedSize.boundedTo(room).expandedTo(QSize(1, 1));
}

void THelpWindow::ShowTopic(const QString& htmlFile, int context) {
    // A size the program set stays as it is.
    if (!testAttribute(Qt::WA_Resized)) resize(FittedSize());
    show();
    QUrl url = QUrl::fromLocalFile(htmlFile);
    url.setFragment(TopicAnchor(context));
    if (source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment)) reload();
    setSource(url);
    SpaceLines();
    scrollToAnchor(url.fragment());
    const QString title = documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ") : title);
    raise();
    activateWindow();
    // The text is what the window is for: keys scroll it, and a screen
    // reader starts reading there.
    setFocus(Qt::ActiveWindowFocusReason);
}
