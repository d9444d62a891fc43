#include "platform/widgets/stdctrls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/widgets/accessible.h"

namespace {

// The blank that QLineEdit keeps between its contents rectangle and the
// text on either side.
constexpr int kLineEditMargin = 2;

// A read-only edit as a reader sees it: a text it reads, never "editable"
// (Qt's own calls every edit that).
class TAccessibleReadOnlyEdit : public TAccessibleReadOnlyText {
public:
    explicit TAccessibleReadOnlyEdit(TEdit* edit)
        : TAccessibleReadOnlyText(edit, QAccessible::EditableText) {}
    QString FullText() const override { return static_cast<TEdit*>(widget())->text(); }
};

QAccessibleInterface* ReadOnlyEditFactory(const QString&, QObject* object) {
    auto* edit = qobject_cast<TEdit*>(object);
    if (edit && edit->isReadOnly()) return new TAccessibleReadOnlyEdit(edit);
    return nullptr;
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    InstallAccessibleFactory(ReadOnlyEditFactory);
    // A file dropped on an edit is meant for the window (it opens it), not
    // typed as text.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &TEdit::UpdateToolTip);
}

void TEdit::SetText(const QString& text) {
    setText(text);
    setCursorPosition(0);
}

bool TEdit::TextFits() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    // The text and one pixel for the cursor after it.
    return fontMetrics().horizontalAdvance(text()) + 1 <= contents.width() - 2 * kLineEditMargin;
}

void TEdit::UpdateToolTip() { setToolTip(TextFits() ? QString() : text()); }

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    m_exitReason = reason;
    emit OnExit();
}

void TEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    UpdateToolTip();
}

void TEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange) {
        // A reader is told of the edit by an interface made for its kind
        // then; the next one is made for its new kind.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateToolTip();
}

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
    // A file name is shown as it is, never taken for markup.
    setTextFormat(Qt::PlainText);
}

void TStatusPanel::SetText(const QString& text) {
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    Elide();
}

void TStatusPanel::Elide() {
    const int room = qMax(0, contentsRect().width() - 2 * margin());
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, room);
    if (shown != text()) setText(shown);
}

void TStatusPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TStatusPanel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Elide();
}
