#pragma once

#include <QObject>
#include <QString>
#include <utility>

#include "platform/dialogs.h"
#include "platform/sysutils.h"

class QWidget;

// The application object: its title, its help file and the message boxes
// that carry the title as caption. Every dialog goes through UserInterface().
class TApplication {
public:
    // The title of an executable path: its file name without the folder, cut
    // at the first ".", every letter after the first in lower case.
    static QString TitleFromExeName(const QString& exePath);
    // The help file of an executable path: drive, folder and base name + ".HLP".
    static QString HelpFileFromExeName(const QString& exePath);

    // Takes the title from the running executable and sets up the font
    // substitutions of the designed Japanese faces. Needs a QApplication.
    void Initialize();

    QString ExeName() const { return m_exeName; }
    void SetExeName(const QString& path);  // also sets Title
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }

    // The main window: the parent of message boxes.
    QWidget* MainForm() const { return m_mainForm; }
    void SetMainForm(QWidget* form) { m_mainForm = form; }

    // A plain message box: one OK button, no icon, the title as caption.
    void ShowMessage(const QString& text);
    // A box with its own text, caption, buttons and icon; returns the button pressed.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);
    // The default error display: the text + ".", the title as caption, the stop icon.
    void ShowException(const Exception& e);
    // Opens the help file at a topic; a plain message box when it cannot be found.
    void HelpContext(int context);

private:
    QString m_exeName;
    QString m_title;
    QString m_helpFile;
    QWidget* m_mainForm = nullptr;
};

TApplication& Application();

// Runs an event handler the way the message loop does: a layer Exception is
// shown by the default error display and the handler stops there.
template <typename F>
void GuardedCall(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const Exception& e) {
        Application().ShowException(e);
    }
}

// Binds a handler `void R::Handler(TObject* Sender)` to a signal; the handler
// runs inside the guard with the signal's sender as Sender. The signal's own
// arguments are not passed on.
template <typename S, typename Signal, typename R>
QMetaObject::Connection Bind(S* sender, Signal signal, R* receiver, void (R::*handler)(TObject*)) {
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler](auto&&...) {
        GuardedCall([&] { (receiver->*handler)(sender); });
    });
}
