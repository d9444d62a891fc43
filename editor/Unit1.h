#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <span>

#include "components/qelbkup.h"
#include "components/qelfileio.h"
#include "editor/playerblock.h"
#include "placement/placement.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/stdctrls.h"
#include "ui_Unit1.h"

// The editor window: open a save, pick a player, change the figures, write
// the save back after a backup copy.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TQelFileDump* QelFileDump1;
    TQelBackUpFile* QelBackUpFile1;
    TOpenDialog OpenDialog1;

    // The player whose figures the edits hold.
    int CurrentPlayer() const { return m_currentPlayer; }

    void ShowPlayer(int index);
    void StorePlayer(int index);

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender);
    void TabControl1Change(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Edit1Exit(TObject* Sender);
    void Edit4Exit(TObject* Sender);
    void Edit7Exit(TObject* Sender);
    void VqScrollBar1Change(TObject* Sender);
    void VqScrollBar2Change(TObject* Sender);
    void VqScrollBar3Change(TObject* Sender);
    void VqScrollBar4Change(TObject* Sender);
    void VqScrollBar5Change(TObject* Sender);

    // Opens a save named elsewhere than in the open dialog (by a drop) as if
    // it had been chosen there, once the event loop runs, so that a message
    // about it has the window to stand on.
    void OpenChosen(const QString& name);
    // Opens a save named on the command line before the window is first
    // shown, so that its first paint has the figures in place; a save that
    // cannot be opened is reported once the window is shown, as OpenChosen
    // reports it.
    void OpenBeforeShow(const QString& name);
    // A save handed over by another start of the program: the window comes
    // to the front, and the save opens as OpenChosen opens it once no
    // handler runs, so that it never lands in the middle of a write or a
    // question.
    void OpenHandedOver(const QString& name);

    static const QString kPlacementKey;

    // A key of the window: it presses one of the buttons, as a click would,
    // or takes a step of the window's own. These are all of the window's
    // keys, and the help text lists the same.
    struct TKeyBinding {
        QKeyCombination Key;
        QPushButton* Ui::TForm1::*Button = nullptr;
        void (TForm1::*Step)() = nullptr;
    };
    static std::span<const TKeyBinding> KeyBindings();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A single local file dropped on the window is opened as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Everything the open button does once the dialog has given a name.
    void OpenSave(const QString& name);
    // OpenSave but for its message: false when the save could not be
    // opened, ErrMsg of the image saying why.
    bool LoadSave(const QString& name);
    // OpenSave once no handler runs.
    void OpenWhenIdle(const QString& name);
    // Presses a button for its key.
    void PressForKey(QPushButton* button);
    // The desktop's key for closing a window: like the close box, no question.
    void CloseForKey();
    // Picks the player `step` tabs on, as a click on that tab would.
    void StepPlayer(int step);
    void NextPlayer();
    void PreviousPlayer();
    // The note panel's and the reference figures' colours, readable on the
    // window's palette.
    void UpdateNoteColors();
    // The row of the figure table that an edit shows, or -1.
    int FigureOf(const QObject* edit) const;
    // The check of an edit being left, against its own row.
    void CheckEdit(TObject* Sender);
    // Checks figure i's edit against its row: its full-width digits and
    // signs made plain, a text that is not a number goes on as
    // EConvertError; a number out of range gets the range message and the
    // edit 0 (false); one that passes moves the bar to it. `leaving` when
    // the focus is leaving the edit.
    bool CheckFigure(int i, bool leaving);
    // Every shown figure checked before a write: false, or EConvertError,
    // when one would not be written.
    bool CheckShownFigures();
    // Moves figure's scroll bar, if it has one, to value (within its range),
    // leaving the edit's text as it is.
    void MoveBarTo(int figure, std::int32_t value);
    // The check of an edit being left refused its text.
    void ExitRefused(const TEdit* edit);
    // The backup copy before a write; false when it failed and the user
    // would rather not write without one.
    bool BackUpBeforeWrite();
    // Writes a scroll bar's position into the edit of its figure.
    void ScrollBarChanged(int bar);

    static const TKeyBinding kKeyBindings[];

    std::array<TEdit*, kFigureCount> m_edits{};
    std::array<TVqScrollBar*, 5> m_bars{};
    TFormPlacement m_placement;
    // The folder of the last save opened, kept with the placement.
    TPlacementText m_lastFolder{QStringLiteral("LastFolder"), {}};
    int m_currentPlayer = 0;
    // While the window moves a scroll bar to its figure, the bar leaves the
    // edit's text alone.
    bool m_movingBars = false;
    // A click or key was taking the focus to the write button when the edit
    // being left refused its text: that press does nothing.
    bool m_pressRefused = false;
    TStatusPanel* m_statusPanel = nullptr;
};
