#pragma once

#include <QString>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// Button sets, icons and answers of message boxes, with the values the
// program's message boxes have always used.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,  // Return presses the first button (Yes, OK)
    MB_DEFBUTTON2 = 0x100,  // Return presses the second button (No)
};
constexpr unsigned MB_BUTTONMASK = 0x0F;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFMASK = 0xF00;

enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct TMessageRequest {
    QString Text;
    QString Caption;
    unsigned Flags = MB_OK;  // a button set | an icon | a default button
    // What Escape and the box's close button answer in a Yes/No box; an OK
    // box answers IDOK to everything.
    int EscapeAnswer = IDNO;

    // The answer that Return gives.
    int DefaultAnswer() const;
};

struct TOpenFileRequest {
    QString FilterName;  // "セーブデータ（robna*.dat）"
    QString Pattern;     // "robna*.dat"
    QString FileName;    // preset name, empty for none
    // The folder the dialog starts in; when empty or no longer a folder, the
    // current folder.
    QString InitialDir;
};

// Everything that asks the person at the screen goes through this one seam,
// so tests can answer instead of a person and record what would be shown.
class IUserInterface {
public:
    virtual ~IUserInterface() = default;
    // Shows a modal message box and returns the button pressed (IDOK, IDYES, ...).
    virtual int MessageBox(QWidget* parent, const TMessageRequest& request) = 0;
    // Runs an open-file dialog; nullopt when the person cancels.
    virtual std::optional<QString> OpenFile(QWidget* parent, const TOpenFileRequest& request) = 0;
    // Hands a help file to the desktop's viewer at a topic; false when that failed.
    virtual bool ShowHelp(const QString& helpFile, int context) = 0;
    // Shows the program's own help text (an HTML file) in its help window at a topic.
    virtual void ShowHelpText(QWidget* parent, const QString& htmlFile, int context) = 0;
};

// The real dialogs of the desktop.
class TQtUserInterface : public IUserInterface {
public:
    int MessageBox(QWidget* parent, const TMessageRequest& request) override;
    std::optional<QString> OpenFile(QWidget* parent, const TOpenFileRequest& request) override;
    bool ShowHelp(const QString& helpFile, int context) override;
    void ShowHelpText(QWidget* parent, const QString& htmlFile, int context) override;

    // The open dialog as OpenFile shows it, for a look at its texts.
    static std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent,
                                                       const TOpenFileRequest& request);
    // How long the desktop's viewer may take to report a failure before it
    // counts as running.
    static constexpr int kViewerStartMs = 5000;
};

// The seam in use; the real dialogs unless something else was installed.
IUserInterface& UserInterface();
// Installs another implementation (tests); nullptr goes back to the real one.
// Returns the one that was installed before, which the caller may restore.
IUserInterface* SetUserInterface(IUserInterface* ui);

// The open-file dialog as the forms use it.
class TOpenDialog {
public:
    QString FileName;
    QString FilterName;
    QString Pattern;
    QString InitialDir;
    // True when a name was chosen; FileName then holds it. On cancel FileName is left as it was.
    bool Execute(QWidget* parent = nullptr);
};
