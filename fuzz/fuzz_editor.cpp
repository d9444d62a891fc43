// The editor window's own handlers on any save bytes, through the dialog
// seam: open the bytes as a save, visit every player on the tab strip as a
// person would, write. Nothing was typed, so the backup must hold the input,
// the save the input with the four player blocks filled out to 477 bytes, and
// the only message must be the write's own.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "editor/Unit1.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/forms.h"

namespace {

// All the figures of the four players lie below this length.
constexpr qsizetype kBlocksEnd = 477;

// Answers the open dialog with the save's path and records every box; a
// question is answered No, so nothing it guards can happen unnoticed.
class FuzzUi : public IUserInterface {
public:
    QString File;
    QStringList Texts;
    int MessageBox(QWidget*, const TMessageRequest& request) override {
        Texts << request.Text;
        return (request.Flags & MB_BUTTONMASK) == MB_YESNO ? IDNO : IDOK;
    }
    std::optional<QString> OpenFile(QWidget*, const TOpenFileRequest&) override { return File; }
    bool ShowHelp(const QString&, int) override { return false; }
    void ShowHelpText(QWidget*, const QString&, int) override {}
};

struct Setup {
    QTemporaryDir Dir;
    QString Save;
    QString BackUp;
    FuzzUi Ui;
    std::unique_ptr<QApplication> App;
};
Setup* g_setup = nullptr;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_editor: %s\n", what);
    for (const QString& t : g_setup->Ui.Texts)
        std::fprintf(stderr, "  message: %s\n", t.toUtf8().constData());
    std::abort();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_setup = new Setup;
    if (!g_setup->Dir.isValid()) Broken("no temporary folder");
    // The placement store and the instance folder stay inside the fuzzer's own folder.
    qputenv("ROBNA_E_REGISTRY", QFile::encodeName(g_setup->Dir.filePath("registry.reg")));
    qputenv("ROBNA_E_INSTANCE_DIR", QFile::encodeName(g_setup->Dir.path()));
    g_setup->Save = g_setup->Dir.filePath("robna01.dat");
    g_setup->BackUp = g_setup->Dir.filePath("robna01.BAK");
    g_setup->Ui.File = g_setup->Save;
    g_setup->App = std::make_unique<QApplication>(*argc, *argv);
    Application().Initialize();
    SetUserInterface(&g_setup->Ui);
    // Fonts and styles load with the first window; load them here, not in
    // the first input's run.
    { TForm1 warmUp; }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup& s = *g_setup;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QFile::remove(s.BackUp);
    {
        QFile f(s.Save);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            Broken("cannot write the save");
    }
    s.Ui.Texts.clear();

    // A fresh window per input, so that every run can be replayed alone.
    TForm1 form;
    Application().SetMainForm(&form);
    form.Button1->click();
    if (!s.Ui.Texts.isEmpty()) Broken("the open showed a message");
    QTabBar* tabs = form.TabControl1->TabBar();
    for (int i = 1; i <= 4; ++i) tabs->setCurrentIndex(i % 4);
    if (form.CurrentPlayer() != 0) Broken("the tab strip did not change the player");
    form.Button3->click();
    Application().SetMainForm(nullptr);

    if (s.Ui.Texts != QStringList{QStringLiteral("データを書き換えました。")})
        Broken("the write did not show its message alone");
    if (ReadAll(s.BackUp) != input) Broken("the backup is not the save as it was");
    QByteArray expected = input;
    if (expected.size() < kBlocksEnd) expected.append(kBlocksEnd - expected.size(), '\0');
    if (ReadAll(s.Save) != expected) Broken("the save does not hold the bytes read");
    return 0;
}
