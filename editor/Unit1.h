#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <array>
#include <cstdint>

#include "components/qelbkup.h"
#include "components/qelfileio.h"
#include "editor/placement.h"
#include "editor/playerblock.h"
#include "platform/dialogs.h"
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

    static const QString kPlacementKey;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A single local file dropped on the window is opened as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Everything the open button does once the dialog has given a name.
    void OpenSave(const QString& name);
    // A key that presses a button.
    void BindKey(QKeySequence::StandardKey key, QPushButton* button);
    // The note panel's and the reference figures' colours, readable on the
    // window's palette.
    void UpdateNoteColors();
    // The range check of an edit being left, against its figure's limit.
    void CheckEdit(TObject* Sender, const TFigure& figure);
    // Writes a scroll bar's position into the edit of its figure.
    void ScrollBarChanged(int bar);

    std::array<TEdit*, kFigureCount> m_edits{};
    std::array<TVqScrollBar*, 5> m_bars{};
    TFormPlacement m_placement;
    int m_currentPlayer = 0;
    // While ShowPlayer moves the scroll bars, they leave the edits alone.
    bool m_showing = false;
    QLabel* m_statusPanel = nullptr;
};
