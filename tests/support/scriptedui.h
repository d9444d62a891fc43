#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/widgets/dialogs.h"

// Answers for the person at the screen and records everything that would
// have been shown. Installed by the test main for every test, so no test can
// ever block on a modal window.
class ScriptedUi : public IUserInterface {
public:
    struct Help {
        QString File;
        int Context;
    };

    int MessageBox(QWidget* parent, const TMessageRequest& request) override;
    std::optional<QString> OpenFile(QWidget* parent, const TOpenFileRequest& request) override;
    bool ShowHelp(const QString& helpFile, int context) override;
    void ShowHelpText(QWidget* parent, const QString& htmlFile, int context) override;

    // Keys that answer a box as it would answer them: Return gives its
    // default answer, Escape its escape answer.
    static constexpr int kReturn = -1;
    static constexpr int kEscape = -2;

    // Queued answers (IDYES, IDNO, kReturn, ...), used in order. A message box
    // without a queued answer gets IDOK for an OK box; a question without one
    // fails the test.
    std::deque<int> Answers;
    // Run as each box is shown, before it is answered, with its index in
    // Messages: what happens meanwhile on the computer.
    std::function<void(size_t)> WhileShown;
    // Queued open-dialog results; nullopt is a cancel. Without one the dialog is cancelled.
    std::deque<std::optional<QString>> Files;
    bool HelpResult = true;

    std::vector<TMessageRequest> Messages;
    std::vector<TOpenFileRequest> OpenRequests;
    std::vector<Help> HelpCalls;      // help files handed to the desktop's viewer
    std::vector<Help> HelpTextCalls;  // the program's own help text shown

    // The texts of the message boxes shown, in order.
    QStringList Texts() const;
    void Clear();
};

// The instance the test main installs; tests clear it in their fixtures.
ScriptedUi& TestUi();
