#pragma once

#include <QLineEdit>

// A one-line edit that tells when the focus has left it for another control
// of the same window. Switching to another window (a message box among them)
// is not leaving the edit.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

signals:
    void OnExit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
