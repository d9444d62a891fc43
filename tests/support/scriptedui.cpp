/*
 * Stands in for the user: each request is recorded first and then answered from a queue that the
 * test filled beforehand, or by a fixed fallback when the queue is empty. Message boxes and open
 * dialogs have separate queues, while help calls are only recorded. The one shared instance keeps
 * its state between tests until Clear is called.
 */
#include "scriptedui.h"

#include <gtest/gtest.h>

int ScriptedUi::MessageBox(QWidget*, const TMessageRequest& request) {
    Messages.push_back(request);
    // This runs before the queue is looked at, so the callback can still queue the answer to the
    // very box being shown.
    if (WhileShown) WhileShown(Messages.size() - 1);
    if (!Answers.empty()) {
        const int answer = Answers.front();
        Answers.pop_front();
        const bool ok = (request.Flags & MB_BUTTONMASK) == MB_OK;
        if (answer == kReturn) return request.DefaultAnswer();
        if (answer == kEscape) return ok ? IDOK : request.EscapeAnswer;
        return answer;
    }
    if ((request.Flags & MB_BUTTONMASK) == MB_OK) return IDOK;
    ADD_FAILURE() << "unanswered question: " << request.Text.toStdString();
    // The failure is only recorded, so the code under test still needs an answer to go on with.
    return IDNO;
}

std::optional<QString> ScriptedUi::OpenFile(QWidget*, const TOpenFileRequest& request) {
    OpenRequests.push_back(request);
    if (Files.empty()) return std::nullopt;
    const bool chosen = Files.front().has_value();
    const QString file = chosen ? *Files.front() : QString();
    Files.pop_front();
    if (!chosen) return std::nullopt;
    return file;
}

bool ScriptedUi::ShowHelp(const QString& helpFile, int context) {
    HelpCalls.push_back({helpFile, context});
    return HelpResult;
}

void ScriptedUi::ShowHelpText(QWidget*, const QString& htmlFile, int context) {
    HelpTextCalls.push_back({htmlFile, context});
}

QStringList ScriptedUi::Texts() const {
    QStringList texts;
    for (const TMessageRequest& m : Messages) texts << m.Text;
    return texts;
}

// Assigning a fresh object also drops the WhileShown callback and sets HelpResult back to true.
void ScriptedUi::Clear() { *this = ScriptedUi(); }

ScriptedUi& TestUi() {
    static ScriptedUi ui;
    return ui;
}
