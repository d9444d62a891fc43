#pragma once

#include <QString>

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

// Reads Top, Left, Width and Height from the key under HKEY_LOCAL_MACHINE,
// applying each right after its read; switches Position to poDesigned only
// when all four were read. Every failure is silent.
void RestoreWindowPlacement(TPlacementWindow& window, const QString& keyPath);
// Writes Top, Left, Width and Height to the key, creating it when missing.
// Every failure is silent.
void SaveWindowPlacement(TPlacementWindow& window, const QString& keyPath);

// Gives a top-level Qt window those properties. Top/Left are the outer
// position of its frame, Width/Height its outer size including the frame.
// Until the window is first shown the values are kept and applied when it
// is shown (centred on its screen for poScreenCenter).
class TFormPlacement : public TPlacementWindow {
public:
    explicit TFormPlacement(QWidget* window);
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
    QWidget* m_window;
    TPosition m_position = poScreenCenter;
};
