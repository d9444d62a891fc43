#pragma once

#include <QTextBrowser>

// The program's own help: an HTML text in a window of its own, beside the
// editor rather than over it, so the text can be read while working.
class THelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Loads the text (again, should it have changed) and scrolls to the
    // topic's anchor; the window comes to the front.
    void ShowTopic(const QString& htmlFile, int context);

    // The anchor of a topic in the help text: <a name="context1"> for context 1.
    static QString TopicAnchor(int context);

private:
    static constexpr QSize kDesignedSize{560, 600};
    QSize FittedSize() const;
    // Margins round the text and room between its lines.
    void SpaceLines();
};
