#include "platform/helpwindow.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUrl>

THelpWindow::THelpWindow(QWidget* parent) : QTextBrowser(parent) {
    // A window of its own that stays with the editor, not a child widget.
    setWindowFlag(Qt::Window, true);
    setObjectName(QStringLiteral("HelpWindow"));
    setOpenLinks(true);
    // The text links only within itself; nothing is handed to other programs.
    setOpenExternalLinks(false);
    resize(560, 600);
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
}

QString THelpWindow::TopicAnchor(int context) { return QStringLiteral("context%1").arg(context); }

void THelpWindow::ShowTopic(const QString& htmlFile, int context) {
    show();
    QUrl url = QUrl::fromLocalFile(htmlFile);
    url.setFragment(TopicAnchor(context));
    if (source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment)) reload();
    setSource(url);
    scrollToAnchor(url.fragment());
    const QString title = documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ") : title);
    raise();
    activateWindow();
}
