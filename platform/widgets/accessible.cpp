/*
 * Lets a screen reader read a widget as one text, kept with its role in two dynamic properties of
 * that widget. SetAccessibleText registers the factory and stores both; when Qt asks for the
 * widget's interface, the factory builds one from them. The base class answers Qt's text queries
 * from FullText, which is read anew at each call.
 */
#include "platform/widgets/accessible.h"

#include <QList>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kTextProperty = "robnaAccessibleText";
constexpr const char* kRoleProperty = "robnaAccessibleRole";

class TAccessibleStaticText : public TAccessibleReadOnlyText {
public:
    TAccessibleStaticText(QWidget* widget, QAccessible::Role role)
        : TAccessibleReadOnlyText(widget, role) {}

    QString FullText() const override { return object()->property(kTextProperty).toString(); }
    // One text: the labels it is made of are not offered on their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* StaticTextFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Null for a widget without the text property leaves it to Qt's other factories.
    if (!widget || !widget->property(kTextProperty).isValid()) return nullptr;
    // The role is fixed for the interface's life; a later SetAccessibleText changes only the text
    // it reports.
    const auto role = QAccessible::Role(widget->property(kRoleProperty).toInt());
    return new TAccessibleStaticText(widget, role);
}

}  // namespace

void InstallAccessibleFactory(QAccessible::InterfaceFactory factory) {
    static QList<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory)) return;
    installed.append(factory);
    QAccessible::installFactory(factory);
}

void SetAccessibleText(QWidget* widget, const QString& text, QAccessible::Role role) {
    InstallAccessibleFactory(StaticTextFactory);
    widget->setProperty(kRoleProperty, int(role));
    // Set last, since the factory knows its widgets by this property: the role is then already in
    // place.
    widget->setProperty(kTextProperty, text);
}

TAccessibleReadOnlyText::TAccessibleReadOnlyText(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

void* TAccessibleReadOnlyText::interface_cast(QAccessible::InterfaceType type) {
    // The cast moves the pointer to the second base, which a caller holding a void* could not do.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TAccessibleReadOnlyText::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = FullText().contains(u'\n');
    return s;
}

void TAccessibleReadOnlyText::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString TAccessibleReadOnlyText::text(int startOffset, int endOffset) const {
    const QString all = FullText();
    // A negative or too large end means the text's end: of "abc", (1, -1) gives "bc" and (4, 9)
    // nothing, as 4 lies past the clamped 3.
    if (endOffset < 0 || endOffset > all.size()) endOffset = int(all.size());
    if (startOffset < 0 || startOffset > endOffset) return {};
    return all.mid(startOffset, endOffset - startOffset);
}

int TAccessibleReadOnlyText::characterCount() const { return int(FullText().size()); }

QString TAccessibleReadOnlyText::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}
