#pragma once

#include <QLabel>
#include <QLineEdit>

// A one-line edit that tells when the focus has left it for another control
// of the same window. Switching to another window (a message box among them)
// is not leaving the edit.
//
// A text set from code is shown from its first character, as the platform's
// edits show it (Qt would show its end); a text wider than the edit is
// offered whole in the tool tip. What a person types is left to Qt.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // Replaces the text and shows it from its first character.
    void SetText(const QString& text);
    // Whether the whole text fits the edit's text area.
    bool TextFits() const;
    // Why the focus left the edit last: a click, the Tab key, a key of the window...
    Qt::FocusReason ExitReason() const { return m_exitReason; }

signals:
    void OnExit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateToolTip();

    Qt::FocusReason m_exitReason = Qt::OtherFocusReason;
};

// A status bar panel for a path: a text too wide for the panel is shortened
// in its middle, so that its start and the file name at its end stay in
// sight, and is shortened afresh whenever the panel's width or font changes.
// The whole text is in the tool tip and is what a screen reader reads.
class TStatusPanel : public QLabel {
    Q_OBJECT

public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // The whole text, however much of it is shown.
    QString Text() const { return m_text; }
    void SetText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Elide();

    QString m_text;
};
