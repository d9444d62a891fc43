#include "platform/widgets/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include "platform/widgets/desktop.h"
#include "platform/widgets/helpwindow.h"

namespace {
TQtUserInterface g_qtUi;
IUserInterface* g_ui = nullptr;
QPointer<THelpWindow> g_helpWindow;

// The column of the file model that holds the time of the last change.
constexpr int kDateColumn = 3;

// The file model writes dates and sizes in the system's locale, which is
// English under LANG=C; the program's own locale (Japanese) writes them here.
class TLocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            switch (index.column()) {
                case 1:
                    if (!files->isDir(source))
                        return QLocale().formattedDataSize(files->size(source));
                    break;
                case kDateColumn:
                    return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
                default:
                    break;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};
}  // namespace

IUserInterface& UserInterface() {
    if (g_ui) return *g_ui;
    return g_qtUi;
}

IUserInterface* SetUserInterface(IUserInterface* ui) {
    IUserInterface* old = g_ui;
    g_ui = ui;
    return old;
}

int TMessageRequest::DefaultAnswer() const {
    if ((Flags & MB_BUTTONMASK) != MB_YESNO) return IDOK;
    return (Flags & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
}

int TQtUserInterface::MessageBox(QWidget* parent, const TMessageRequest& request) {
    QMessageBox box(parent);
    box.setWindowTitle(request.Caption);
    box.setText(request.Text);
    switch (request.Flags & MB_ICONMASK) {
        case MB_ICONSTOP:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    if ((request.Flags & MB_BUTTONMASK) == MB_YESNO) {
        QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(request.DefaultAnswer() == IDYES ? yes : no);
        box.setEscapeButton(request.EscapeAnswer == IDYES ? yes : no);
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return IDOK;
}

std::unique_ptr<QFileDialog> TQtUserInterface::MakeOpenDialog(QWidget* parent,
                                                              const TOpenFileRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("ファイルを開く"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not belong to an existing file.
    dialog->setFileMode(QFileDialog::AnyFile);
    // Where it is not the system's own, Qt's own dialog, so the name can
    // always be typed into a plain edit field and every text in it is
    // Japanese whatever the desktop's dialog would say.
    dialog->setOption(QFileDialog::DontUseNativeDialog, !UseSystemFileDialog());
    dialog->setProxyModel(new TLocaleFileModel(dialog.get()));
    // The filter is listed by its name alone; the pattern in brackets is what Qt matches.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(request.FilterName, request.Pattern));
    // Qt's dialog takes its column widths from the last one that any Qt
    // program showed, or sizes the date for a two-digit year: a Japanese
    // date, with four, would lose its middle. At least the widest date.
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString widest =
            QLocale().toString(QDateTime(QDate(2088, 12, 28), QTime(20, 58)), QLocale::ShortFormat);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.font = view->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.text = widest;
        option.features = QStyleOptionViewItem::HasDisplay;
        const int width = view->style()
                              ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view)
                              .width();
        QHeaderView* header = view->header();
        header->resizeSection(kDateColumn, qMax(header->sectionSize(kDateColumn), width));
    }
    if (!request.InitialDir.isEmpty() && QFileInfo(request.InitialDir).isDir())
        dialog->setDirectory(request.InitialDir);
    if (!request.FileName.isEmpty()) dialog->selectFile(request.FileName);
    return dialog;
}

std::optional<QString> TQtUserInterface::OpenFile(QWidget* parent,
                                                  const TOpenFileRequest& request) {
    const std::unique_ptr<QFileDialog> dialog = MakeOpenDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

bool TQtUserInterface::ShowHelp(const QString& helpFile, int /*context*/) {
    // The desktop's viewers know no topic numbers; the file opens at its start.
    return OpenWithViewer(helpFile, kViewerStartMs);
}

void TQtUserInterface::ShowHelpText(QWidget* parent, const QString& htmlFile, int context) {
    // One help window, kept for the next press so it keeps its place and size.
    if (g_helpWindow && g_helpWindow->parentWidget() != parent) delete g_helpWindow;
    if (!g_helpWindow) g_helpWindow = new THelpWindow(parent);
    g_helpWindow->ShowTopic(htmlFile, context);
}

bool TOpenDialog::Execute(QWidget* parent) {
    TOpenFileRequest request{FilterName, Pattern, FileName, InitialDir};
    std::optional<QString> chosen = UserInterface().OpenFile(parent, request);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}
