#include "editor/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <utility>

#include "about/Aboutman.h"
#include "platform/core/sysutils.h"
#include "platform/widgets/accessible.h"
#include "platform/widgets/appstyle.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/forms.h"

const QString TForm1::kPlacementKey = QStringLiteral("SOFTWARE\\QEL\\ROBNA_E\\UNIT1");

// One row a key. The captions of the buttons stay as they are.
const TForm1::TKeyBinding TForm1::kKeyBindings[] = {
    {Qt::CTRL | Qt::Key_O, &Ui::TForm1::Button1},
    {Qt::CTRL | Qt::Key_S, &Ui::TForm1::Button3},
    {QKeyCombination(Qt::Key_F1), &Ui::TForm1::Button4},
    {Qt::CTRL | Qt::Key_W, nullptr, &TForm1::CloseForKey},
    {Qt::CTRL | Qt::Key_F4, nullptr, &TForm1::CloseForKey},
    // The next and the previous player, as a tab widget has them; they wrap
    // around at either end.
    {Qt::CTRL | Qt::Key_Tab, nullptr, &TForm1::NextPlayer},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, nullptr, &TForm1::PreviousPlayer},
    {Qt::CTRL | Qt::Key_PageDown, nullptr, &TForm1::NextPlayer},
    {Qt::CTRL | Qt::Key_PageUp, nullptr, &TForm1::PreviousPlayer},
};

std::span<const TForm1::TKeyBinding> TForm1::KeyBindings() { return kKeyBindings; }

namespace {

// The note panel's designed colours, for a light window.
const QColor kCautionColor(0xff, 0x00, 0x00);
const QColor kNoteColor(0x00, 0x80, 0x80);

// What a screen reader adds to the figures that are shown for reference only,
// in the words of the note panel.
const QString kReferenceOnly = QStringLiteral("参考数値（エディットできません）");

// A question before a write that could lose a save or its backup: No is the
// default, and Escape answers No.
bool AskToWrite(const QString& question) {
    return Application().MessageBox(question, QStringLiteral("書き換え"),
                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO) == IDYES;
}

// The single local file that a drag carries, or an empty name.
QString DroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      QelFileDump1(new TQelFileDump(this)),
      QelBackUpFile1(new TQelBackUpFile(this)),
      m_placement(this) {
    {
        // The main window is drawn at start-up, where the searches would show.
        const TInstalledFaces faces;
        setupUi(this);
    }
    Application().SetHelpFile(TApplication::HelpFileFromExeName(Application().ExeName()));

    OpenDialog1.FilterName = QStringLiteral("セーブデータ（robna*.dat）");
    OpenDialog1.Pattern = QStringLiteral("robna*.dat");

    auto* status = new TStatusPanel(StatusBar1);
    status->setObjectName(QStringLiteral("StatusPanel1"));
    // One panel of 500 pixels; a narrower window cuts it off rather than
    // growing to hold it.
    status->setMaximumWidth(500);
    status->setMinimumWidth(1);
    StatusBar1->addWidget(status, 1);
    m_statusPanel = status;

    m_edits = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8};
    m_bars = {VqScrollBar1, VqScrollBar2, VqScrollBar3, VqScrollBar4, VqScrollBar5};
    const std::array<QLabel*, kFigureCount> labels = {Label1, Label2, Label3, Label4,
                                                      Label5, Label6, Label7, Label8};
    for (int i = 0; i < kFigureCount; ++i) {
        const TFigure& f = kFigures[i];
        const QString label = QString::fromUtf8(f.Label);
        labels[i]->setText(label);
        // Read-only as well as disabled, so a screen reader does not call it
        // editable; before anything tells a reader of the edit.
        if (!f.Changeable) m_edits[i]->setReadOnly(true);
        // A screen reader names each control after the label beside it.
        labels[i]->setBuddy(m_edits[i]);
        if (!f.Changeable) m_edits[i]->setAccessibleDescription(kReferenceOnly);
        if (f.Changeable) {
            // An input method asked for a number starts out of kana; what
            // it still types full-width the check takes as plain digits.
            m_edits[i]->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers);
        }
        if (f.ScrollBar == 0) continue;
        TVqScrollBar* bar = m_bars[f.ScrollBar - 1];
        bar->setAccessibleName(label);
        bar->SetMin(0);
        bar->SetMax(f.Limit);
        bar->SetSmallChange(1);
        bar->SetLargeChange(f.LargeChange);
    }

    Bind(TabControl1, &TTabControl::OnChange, this, &TForm1::TabControl1Change);
    Bind(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Bind(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    Bind(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    Button3->installEventFilter(this);
    Bind(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    Bind(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    Bind(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    Bind(Edit1, &TEdit::OnExit, this, &TForm1::Edit1Exit);
    Bind(Edit2, &TEdit::OnExit, this, &TForm1::Edit1Exit);
    Bind(Edit4, &TEdit::OnExit, this, &TForm1::Edit4Exit);
    Bind(Edit6, &TEdit::OnExit, this, &TForm1::Edit4Exit);
    Bind(Edit7, &TEdit::OnExit, this, &TForm1::Edit7Exit);
    Bind(VqScrollBar1, &TVqScrollBar::OnChange, this, &TForm1::VqScrollBar1Change);
    Bind(VqScrollBar2, &TVqScrollBar::OnChange, this, &TForm1::VqScrollBar2Change);
    Bind(VqScrollBar3, &TVqScrollBar::OnChange, this, &TForm1::VqScrollBar3Change);
    Bind(VqScrollBar4, &TVqScrollBar::OnChange, this, &TForm1::VqScrollBar4Change);
    Bind(VqScrollBar5, &TVqScrollBar::OnChange, this, &TForm1::VqScrollBar5Change);

    for (const TKeyBinding& key : KeyBindings()) {
        // A button names its key where the pointer rests on it; the first
        // key of a button is the one it names.
        if (key.Button && (this->*key.Button)->toolTip().isEmpty()) {
            QPushButton* button = this->*key.Button;
            button->setToolTip(QStringLiteral("%1 (%2)").arg(
                button->text(), QKeySequence(key.Key).toString(QKeySequence::NativeText)));
        }
        connect(new QShortcut(QKeySequence(key.Key), this), &QShortcut::activated, this,
                [this, key] {
                    if (key.Button)
                        PressForKey(this->*key.Button);
                    else
                        GuardedCall([&] { (this->*key.Step)(); });
                });
    }

    setAcceptDrops(true);
    UpdateNoteColors();
    // A reader takes the note as one text, in its order: the caution, the
    // three figures it is about, then its sentence, whose four lines are one.
    SetAccessibleText(
        Panel1,
        QStringList{Label9->text(), Label10->text(), Label11->text(), Label12->text(),
                    Label13->text() + Label14->text() + Label15->text() + Label16->text()}
            .join(u'\n'),
        QAccessible::StaticText);

    GuardedCall([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
    RestoreWindowPlacement(m_placement, kPlacementKey, &m_lastFolder);
    TabControl1->hide();
    Panel1->hide();
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    for (int i = 0; i < kFigureCount; ++i) {
        if (!kFigures[i].Changeable) m_edits[i]->setEnabled(false);
    }
    TabControl1->SetTabIndex(0);
    m_currentPlayer = 0;
}

void TForm1::FormClose(TObject*) { SaveWindowPlacement(m_placement, kPlacementKey, &m_lastFolder); }

void TForm1::closeEvent(QCloseEvent* event) {
    GuardedCall([this] { FormClose(this); });
    event->accept();
}

void TForm1::PressForKey(QPushButton* button) {
    // As a click would: the focus goes to the button first, so that the edit
    // being left runs its check, and a disabled button does nothing.
    if (!button->isEnabled() || !button->isVisible()) return;
    m_pressRefused = false;
    button->setFocus(Qt::ShortcutFocusReason);
    if (std::exchange(m_pressRefused, false)) return;
    if (button->isEnabled()) button->click();
}

void TForm1::CloseForKey() { close(); }

void TForm1::NextPlayer() { StepPlayer(+1); }
void TForm1::PreviousPlayer() { StepPlayer(-1); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button3 && m_pressRefused) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // The click that brought the focus here, once its edit's
                // message is closed: it never presses the button.
                m_pressRefused = false;
                return true;
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    m_pressRefused = false;
                break;
            }
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::StepPlayer(int step) {
    QTabBar* bar = TabControl1->TabBar();
    if (!TabControl1->isVisible() || !bar->isEnabled() || bar->count() == 0) return;
    // The tab strip takes the focus first, as it does for a click, so that
    // the edit being left runs its check before the figures are stored.
    bar->setFocus(Qt::ShortcutFocusReason);
    const int count = bar->count();
    // A person's pick: the strip raises its change event, and the change
    // handler stores, or refuses, as for a click.
    bar->setCurrentIndex(((TabControl1->TabIndex() + step) % count + count) % count);
}

void TForm1::UpdateNoteColors() {
    const QPalette window = palette();
    const auto paint = [&window](QLabel* label, const QColor& designed) {
        QPalette p;  // the text colour alone; the rest follows the window
        p.setColor(QPalette::WindowText, ReadableTone(designed, window, kThinTextContrast));
        label->setPalette(p);
    };
    paint(Label9, kCautionColor);
    for (QLabel* label : {Label10, Label11, Label12}) paint(label, kNoteColor);
    // The figures shown for reference only stay disabled but must be read.
    for (int i = 0; i < kFigureCount; ++i) {
        if (!kFigures[i].Changeable) m_edits[i]->setPalette(ReadableDisabledText(window));
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) UpdateNoteColors();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString name = DroppedFile(event->mimeData());
    if (name.isEmpty()) return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that a message box about the file
    // does not hold up the program it was dragged from.
    OpenChosen(name);
}

void TForm1::OpenChosen(const QString& name) {
    QTimer::singleShot(0, this, [this, name] {
        OpenDialog1.FileName = name;  // as the dialog would have left it
        GuardedCall([&] { OpenSave(name); });
    });
}

void TForm1::OpenBeforeShow(const QString& name) {
    OpenDialog1.FileName = name;  // as the dialog would have left it
    std::exception_ptr error;
    try {
        if (LoadSave(name)) return;
    } catch (const Exception&) {
        error = std::current_exception();
    }
    const QString message = error ? QString() : QelFileDump1->ErrMsg();
    // The message stands on the window, as it does for a save opened later.
    QTimer::singleShot(0, this, [message, error] {
        GuardedCall([&] {
            if (error) std::rethrow_exception(error);
            Application().ShowMessage(message);
        });
    });
}

void TForm1::OpenHandedOver(const QString& name) {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A question or modal window that waits for an answer stays in front.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    QTimer::singleShot(0, this, [this, name] { OpenWhenIdle(name); });
}

void TForm1::OpenWhenIdle(const QString& name) {
    if (RunningHandlers() > 0) {
        QTimer::singleShot(100, this, [this, name] { OpenWhenIdle(name); });
        return;
    }
    OpenDialog1.FileName = name;  // as the dialog would have left it
    GuardedCall([&] { OpenSave(name); });
}

void TForm1::ShowPlayer(int index) {
    const std::optional<TFigureValues> values = ReadPlayer(*QelFileDump1, index);
    if (!values) return;
    const TFigureTexts texts = FigureTexts(*values);
    for (int i = 0; i < kFigureCount; ++i) m_edits[i]->SetText(texts[i]);
    // The bars follow the figures as far as their range goes; the edits keep
    // showing what the file holds.
    for (int i = 0; i < kFigureCount; ++i) MoveBarTo(i, (*values)[i]);
}

void TForm1::StorePlayer(int index) {
    TFigureTexts texts;
    for (int i = 0; i < kFigureCount; ++i) texts[i] = m_edits[i]->text();
    ::StorePlayer(*QelFileDump1, index, texts);
}

void TForm1::TabControl1Change(TObject*) {
    try {
        StorePlayer(m_currentPlayer);
    } catch (const Exception&) {
        // The tab shown must name the player whose figures are shown.
        TabControl1->SetTabIndex(m_currentPlayer);
        throw;
    }
    m_currentPlayer = TabControl1->TabIndex();
    ShowPlayer(m_currentPlayer);
}

void TForm1::Button1Click(TObject*) {
    OpenDialog1.FileName.clear();
    OpenDialog1.InitialDir = m_lastFolder.Value;
    if (!OpenDialog1.Execute(this)) return;  // a cancel changes nothing
    OpenSave(OpenDialog1.FileName);
}

void TForm1::OpenSave(const QString& name) {
    if (!LoadSave(name)) Application().ShowMessage(QelFileDump1->ErrMsg());
}

bool TForm1::LoadSave(const QString& name) {
    const QString previous = QelFileDump1->FileName();
    QelFileDump1->SetFileName(name);
    if (!QelFileDump1->LoadFile()) {
        // The image still holds the previous file, so it keeps that file's name.
        QelFileDump1->SetFileName(previous);
        return false;
    }
    // In the system's own spelling: backslashes on Windows, ~ on Linux.
    m_statusPanel->SetText(ShownPath(name));
    m_lastFolder.Value = QDir::toNativeSeparators(QFileInfo(name).absolutePath());
    TabControl1->show();
    Panel1->show();
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    ShowPlayer(m_currentPlayer);
    return true;
}

void TForm1::Button2Click(TObject*) { ShowPlayer(m_currentPlayer); }

void TForm1::Button3Click(TObject*) {
    // A figure that would not be written is reported before anything is
    // asked, backed up or written: a backup made now would replace the one
    // of the last write with the save that this write would not change.
    if (!CheckShownFigures()) return;
    // The game may have saved meanwhile; the image would put older data over
    // it. The file as seen here is the one the write may replace, up to the
    // last moment.
    TQelFileDump::TDiskFile seen;
    bool ask = QelFileDump1->FileChangedOnDisk(&seen);
    for (;;) {
        // Held by the game without sharing, say: nothing to ask about, and
        // nothing could be backed up or written.
        if (!QelFileDump1->FileReadable(seen)) {
            Application().ShowMessage(QelFileDump1->ErrMsg());
            return;
        }
        if (ask && !AskToWrite(QStringLiteral(
                       "読み込んだ後にファイルが変更されています。上書きしますか？")))
            return;
        if (!BackUpBeforeWrite()) return;
        StorePlayer(m_currentPlayer);
        switch (QelFileDump1->SaveFileIfUnchanged(seen)) {
            case TQelFileDump::TSaveResult::Saved:
                Application().ShowMessage(QStringLiteral("データを書き換えました。"));
                return;
            case TQelFileDump::TSaveResult::Failed:
                Application().ShowMessage(QelFileDump1->ErrMsg());
                return;
            case TQelFileDump::TSaveResult::ChangedMeanwhile:
                break;
        }
        // The game wrote while this write was under way, and its save stays.
        QelFileDump1->FileChangedOnDisk(&seen);
        ask = true;
    }
}

bool TForm1::BackUpBeforeWrite() {
    // The backup copies the very file that the write replaces.
    QelBackUpFile1->SetOrgFileName(Trim(QelFileDump1->FileName()));
    QelBackUpFile1->SetBackUpFileName(QString());
    return QelBackUpFile1->BackUp() ||
           AskToWrite(QStringLiteral(
               "バックアップを作成できませんでした。バックアップなしで書き込みますか？"));
}

void TForm1::Button4Click(TObject*) { Application().HelpContext(1); }

void TForm1::Button5Click(TObject*) {
    // A fresh window for every press, gone once its showing has ended.
    TfrmAboutMan about(this);
    about.exec();
}

void TForm1::Button6Click(TObject*) {
    if (Application().MessageBox(QStringLiteral("作業を終了しますか？"), QStringLiteral("書き換え"),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDNO) == IDYES)
        close();
}

int TForm1::FigureOf(const QObject* edit) const {
    for (int i = 0; i < kFigureCount; ++i) {
        if (m_edits[i] == edit) return i;
    }
    return -1;
}

void TForm1::CheckEdit(TObject* Sender) {
    const int i = FigureOf(Sender);
    if (i >= 0 && kFigures[i].Changeable) CheckFigure(i, true);
}

bool TForm1::CheckFigure(int i, bool leaving) {
    TEdit* edit = m_edits[i];
    const TFigure& figure = kFigures[i];
    const QString plain = PlainFigureText(edit->text());
    if (plain != edit->text()) edit->SetText(plain);
    std::int32_t value = 0;
    try {
        value = FigureValue(plain);
    } catch (const Exception&) {
        if (leaving) ExitRefused(edit);
        throw;
    }
    if (!InRange(figure, value)) {
        if (leaving) ExitRefused(edit);
        Application().MessageBox(RangeMessage(figure), QStringLiteral("入力確認"),
                                 MB_OK | MB_ICONINFORMATION);
        edit->SetText(QStringLiteral("0"));
        return false;
    }
    // The bar steps on from the typed figure, not from where it stood.
    MoveBarTo(i, value);
    return true;
}

bool TForm1::CheckShownFigures() {
    for (int i = 0; i < kFigureCount; ++i) {
        // A figure typed and not yet checked (a press that did not take the
        // focus from its edit) is checked as leaving the edit checks it; one
        // the window set, as read from the file among them, must be a number.
        if (kFigures[i].Changeable && m_edits[i]->isModified()) {
            if (!CheckFigure(i, false)) return false;
        } else {
            static_cast<void>(FigureValue(m_edits[i]->text()));
        }
    }
    return true;
}

void TForm1::ExitRefused(const TEdit* edit) {
    // A click or a key that was taking the focus to the write button stops
    // there: the user sees what became of the figure before it is written.
    // Tab and the tab strip go on as ever.
    const Qt::FocusReason reason = edit->ExitReason();
    if (QApplication::focusWidget() == Button3 &&
        (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason))
        m_pressRefused = true;
}

// The form binds these to the edits; each checks the edit it is called for
// against that edit's own row.
void TForm1::Edit1Exit(TObject* Sender) { CheckEdit(Sender); }
void TForm1::Edit4Exit(TObject* Sender) { CheckEdit(Sender); }
void TForm1::Edit7Exit(TObject* Sender) { CheckEdit(Sender); }

void TForm1::MoveBarTo(int figure, std::int32_t value) {
    if (kFigures[figure].ScrollBar == 0) return;
    m_movingBars = true;
    m_bars[kFigures[figure].ScrollBar - 1]->SetPosition(value);
    m_movingBars = false;
}

void TForm1::ScrollBarChanged(int bar) {
    if (m_movingBars) return;
    for (int i = 0; i < kFigureCount; ++i) {
        if (kFigures[i].ScrollBar == bar)
            m_edits[i]->SetText(IntToStr(m_bars[bar - 1]->Position()));
    }
}

void TForm1::VqScrollBar1Change(TObject*) { ScrollBarChanged(1); }
void TForm1::VqScrollBar2Change(TObject*) { ScrollBarChanged(2); }
void TForm1::VqScrollBar3Change(TObject*) { ScrollBarChanged(3); }
void TForm1::VqScrollBar4Change(TObject*) { ScrollBarChanged(4); }
void TForm1::VqScrollBar5Change(TObject*) { ScrollBarChanged(5); }
