#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

#include "placement/screenfit.h"

class QEvent;
class QObject;
class QWidget;

// How a window is placed when it is shown: centred on the screen keeping its
// size, or exactly at its bounds.
enum TPosition { poDesigned, poScreenCenter };

// What the placement procedures need of a window: its frame's outer position
// and its outer size, one value at a time, and its placement rule.
class TPlacementWindow {
public:
    virtual ~TPlacementWindow() = default;
    virtual int Top() const = 0;
    virtual void SetTop(int v) = 0;
    virtual int Left() const = 0;
    virtual void SetLeft(int v) = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int v) = 0;
    virtual int Height() const = 0;
    virtual void SetHeight(int v) = 0;
    virtual TPosition Position() const = 0;
    virtual void SetPosition(TPosition v) = 0;
};

// A text value that a window keeps in its key beside its placement (the
// editor's last folder), read with the restore and written with the save.
struct TPlacementText {
    QString Name;
    QString Value;  // empty: none was stored, or there is none to store
};

// Reads Top, Left, Width and Height from the key under HKEY_LOCAL_MACHINE,
// applying each right after its read; switches Position to poDesigned only
// when all four were read. Then reads `text`, if given, whatever became of
// the placement; it stays empty when missing or not a text. Every failure
// is silent.
void RestoreWindowPlacement(TPlacementWindow& window, const QString& keyPath,
                            TPlacementText* text = nullptr);
// Writes Top, Left, Width and Height to the key, creating it when missing,
// and then `text` when it has a value. Every failure is silent.
void SaveWindowPlacement(TPlacementWindow& window, const QString& keyPath,
                         const TPlacementText* text = nullptr);

// Gives a top-level Qt window those properties. Top/Left are the outer
// position of its frame, Width/Height its outer size including the frame.
//
// Until the window is first shown its frame is unknown, so the values set are
// kept (and are what the readers return; unset ones read the window's own
// position and designed size) and applied on its first Show event: the outer
// size becomes the client size less the frame margins Qt reports then, or
// where it reports none yet, those the window manager says it will give
// (desktop.h), and
// the window is centred on its screen's available area for poScreenCenter
// (again at each later show) or moved to the exact outer position for
// poDesigned. Whatever the values, the size applied lies between the
// designed size and the available area of the screen, and a poDesigned
// window that could not be reached where they put it is centred on the
// screen nearest to them instead (screenfit.h). While no frame is known yet
// the position is asked for as the frame's, so that a window manager puts
// its frame there. Window managers report the frame only once the window is
// mapped, and may move a window they are asked to place partly off the
// screen, so at the first expose the values are applied once more where the
// window is not where they say. After the first show the readers and writers
// work on the live frame geometry: the client geometry plus the frame margins
// the window system reports.
class TFormPlacement : public TPlacementWindow {
public:
    explicit TFormPlacement(QWidget* window);
    ~TFormPlacement() override;
    TFormPlacement(const TFormPlacement&) = delete;
    TFormPlacement& operator=(const TFormPlacement&) = delete;

    int Top() const override;
    void SetTop(int v) override;
    int Left() const override;
    void SetLeft(int v) override;
    int Width() const override;
    void SetWidth(int v) override;
    int Height() const override;
    void SetHeight(int v) override;
    TPosition Position() const override;
    void SetPosition(TPosition v) override;

private:
    class TShowWatcher;
    friend class TShowWatcher;

    void Watch(QObject* watched, QEvent* event);
    QRect Target() const;
    TFrameRequest Request(TFitRule rule) const;
    static QList<QRect> Areas();
    QRect Changed(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                  std::optional<int> height) const;
    void Settle();
    void Centre();
    QMargins Margins() const;
    QRect Outer() const;
    void PlaceOuter(const QRect& outer);
    bool Live() const { return m_shown; }

    QPointer<QWidget> m_window;
    TPosition m_position = poScreenCenter;
    // Values set before the first show, applied when it comes.
    std::optional<int> m_top, m_left, m_width, m_height;
    // The client size before the first show, and the title bar's height
    // then (0: not known yet).
    std::optional<QSize> m_least;
    int m_caption = 0;
    // The frame the window manager said it would give, before the window
    // was on the screen; null once it is, or where none said.
    QMargins m_foretold;
    bool m_shown = false;
    // Shown, but the frame margins may still change until the first expose.
    bool m_settling = false;
    std::unique_ptr<TShowWatcher> m_watcher;
};
