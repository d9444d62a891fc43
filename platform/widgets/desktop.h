#pragma once

#include <QMargins>
#include <QString>
#include <memory>

class QWindow;

// What the program asks of the desktop it runs on.

// The program that hands files to the desktop's viewer, looked for on
// PATH; null where the system's shell does it itself.
const char* ViewerProgram();

// Hands a file to the desktop's viewer for its kind; false when that
// failed. A viewer that has not reported a failure within waitMs counts as
// opened; the windows are redrawn meanwhile but take no input.
bool OpenWithViewer(const QString& file, int waitMs);

// Whether the open dialog is the system's own; otherwise Qt's, whose every
// text is the program's.
bool UseSystemFileDialog();

// Whether a desktop is there to show windows on, as far as the system can
// tell before Qt starts.
bool DesktopAvailable();

// Some of the platform plugins the program's own Qt has, for --help.
const char* PlatformPluginExamples();
// Where the window positions are kept, for --help.
const char* PlacementStoreHint();

// The installed face that stands for a face the window layouts were
// designed for: the designed face itself where it is installed, else one
// of close to its metrics, so the fixed layouts keep their texts whole.
QString InstalledFace(const QString& designed);

// A file's path as the program shows it to the user: in the system's own
// spelling (backslashes on Windows), and on Linux a path in the home folder
// from "~", as the desktops' own programs show it.
QString ShownPath(const QString& path);

// The frame the window manager will put around a top-level window that is
// not on the screen yet, asked of it before the window is first shown, so
// that the window can be given its final size at once; null where the
// system gives the frame before the show anyway, where no window manager
// tells it beforehand, or where none has answered within waitMs.
QMargins FrameBeforeShow(QWindow* window, int waitMs);

// Loads the system's configuration of faces on a thread of its own, so that
// the program sets up its application (and its connection to the display)
// meanwhile rather than before; the first text measured finds it loaded.
// Made before the application, and waited for before anything is measured
// or drawn. Where the system needs no such load, it does nothing.
class TFaceSetup {
public:
    TFaceSetup();
    ~TFaceSetup();
    TFaceSetup(const TFaceSetup&) = delete;
    TFaceSetup& operator=(const TFaceSetup&) = delete;
    // Waits for the load to end; again, it returns at once.
    void Wait();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};
