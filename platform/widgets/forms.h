#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

#include "platform/core/sysutils.h"
#include "platform/widgets/dialogs.h"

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

    // Takes the title from the running executable, sets up the font
    // substitutions of the designed Japanese faces and makes the program
    // Japanese, Qt's own dialogs included, whatever the locale. Needs a
    // QApplication; the dialogs made after it speak Japanese.
    void Initialize();

    QString ExeName() const { return m_exeName; }
    void SetExeName(const QString& path);  // also sets Title
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }

    // The folder of the program's data as installed (share/robna_e beside the
    // program's bin folder), kept as a clean absolute path. Where it exists
    // the program counts as installed and takes its help from there alone;
    // run from its build folder, it finds its help beside itself, where the
    // build puts a copy of the help text.
    QString DataDir() const { return m_dataDir; }
    void SetDataDir(const QString& dir);
    // The program's own help text, shown when no help file is at hand.
    static constexpr const char* kHelpText = "robna_e.html";

    // The main window: the parent of message boxes.
    QWidget* MainForm() const { return m_mainForm; }
    void SetMainForm(QWidget* form) { m_mainForm = form; }

    // A plain message box: one OK button, no icon, the title as caption.
    void ShowMessage(const QString& text);
    // A box with its own text, caption, buttons, icon and default button;
    // returns the button pressed. Escape answers escapeAnswer.
    int MessageBox(const QString& text, const QString& caption, unsigned flags,
                   int escapeAnswer = IDNO);
    // The default error display: the text + ".", the title as caption, the stop icon.
    void ShowException(const Exception& e);
    // Opens the help at a topic: the help file, where there is one, with the
    // desktop's viewer; else, or when the viewer fails (a plain message box
    // says so), the program's own help text in its help window.
    void HelpContext(int context);

private:
    QString m_exeName;
    QString m_title;
    QString m_helpFile;
    QString m_dataDir;
    QWidget* m_mainForm = nullptr;
};

TApplication& Application();

// While it lives, every control that is given a font naming a designed face
// takes the installed face that stands for it instead, by that face's own
// name; size, weight and slant stay, and the control draws exactly as
// before. Qt finds a face that no font bears only by a substitution, after
// two searches through all fonts for each script that a text uses (some ten
// for a window of Japanese captions); the installed face needs none. Made
// around a form's setupUi, so that a control takes the face before the
// controls inside it are made: an edit lays out its text as it is made.
class TInstalledFaces : public QObject {
public:
    TInstalledFaces();
    ~TInstalledFaces() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each designed face's installed one, looked up once: a form gives the
    // same face to many controls, and each look-up asks fontconfig anew.
    QHash<QString, QString> m_installed;
};

// Gives the program its icon once `window` has drawn its first content, or
// after latestMs when it draws none (a window started minimised). Making the
// icon's pictures and handing them to the window system then no longer
// holds up the first paint; windows made later take it from the
// application, as do any message boxes shown before it.
void SetIconAfterFirstPaint(QWidget& window, std::function<QIcon()> icon, int latestMs = 1000);

// How many event handlers are running, one inside another: more than none
// while a handler waits for a question, a modal window or the desktop's
// viewer, whose loops let other events in.
int RunningHandlers();

// Counts a handler as running while it lives.
class THandlerRunning {
public:
    THandlerRunning();
    ~THandlerRunning();
    THandlerRunning(const THandlerRunning&) = delete;
    THandlerRunning& operator=(const THandlerRunning&) = delete;
};

// Runs an event handler the way the message loop does: a layer Exception is
// shown by the default error display and the handler stops there.
template <typename F>
void GuardedCall(F&& f) noexcept {
    const THandlerRunning running;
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
