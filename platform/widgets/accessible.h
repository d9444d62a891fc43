#pragma once

#include <QAccessibleWidget>
#include <QString>

class QWidget;

// What screen readers are told of a control, beyond Qt's own defaults.

// A control that a reader reads as one text, in the given role, neither
// editable nor made of parts: a picture with words drawn over it, or a panel
// of labels that together say one thing (their own entries are not
// offered). Call it before the control is first shown.
void SetAccessibleText(QWidget* widget, const QString& text, QAccessible::Role role);

// The text interface of a control whose text is read, never typed: no
// selection, the caret at the start, nothing to scroll to. A subclass gives
// the text.
class TAccessibleReadOnlyText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    TAccessibleReadOnlyText(QWidget* widget, QAccessible::Role role);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    virtual QString FullText() const = 0;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};

// Adds a factory of accessible interfaces once, however often it is called.
void InstallAccessibleFactory(QAccessible::InterfaceFactory factory);
