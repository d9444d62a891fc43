#include "platform/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
TQtUserInterface g_qtUi;
IUserInterface* g_ui = nullptr;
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
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return IDOK;
}

std::optional<QString> TQtUserInterface::OpenFile(QWidget* parent,
                                                  const TOpenFileRequest& request) {
    QFileDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("ファイルを開く"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not belong to an existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, so the name can always be typed into a plain edit field.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The filter is listed by its name alone; the pattern in brackets is what Qt matches.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(request.FilterName, request.Pattern));
    if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

bool TQtUserInterface::ShowHelp(const QString& helpFile, int /*context*/) {
    // The desktop's viewer knows no topic numbers; it opens the file at its start.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}

bool TOpenDialog::Execute(QWidget* parent) {
    TOpenFileRequest request{FilterName, Pattern, FileName};
    std::optional<QString> chosen = UserInterface().OpenFile(parent, request);
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}
