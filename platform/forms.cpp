/*
 * Keeps the program's name, title and help file in one shared object and sends its messages
 * through UserInterface(), with the main form as parent. Initialize() derives the title from the
 * executable's path, so boxes shown before it have an empty caption unless a title was set. The
 * help file is not set there; HelpContext() needs SetHelpFile() first.
 */
#include "platform/forms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/pathsplit.h"

TApplication& Application() {
    static TApplication app;
    return app;
}

// "/opt/QEDIT.1.EXE" becomes "QEDIT.1.EXE", then "QEDIT", then "Qedit". With no separator both
// searches give -1 and the whole name is used; a name that starts with a dot gives an empty title.
QString TApplication::TitleFromExeName(const QString& exePath) {
    QString name = exePath;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString TApplication::HelpFileFromExeName(const QString& exePath) {
    const TPathParts p = SplitPath(exePath);
    return p.Drive + p.Dir + p.Name + QStringLiteral(".HLP");
}

// Replaces any title given earlier through SetTitle(), so a custom title must be set afterwards.
void TApplication::SetExeName(const QString& path) {
    m_exeName = path;
    m_title = TitleFromExeName(path);
}

void TApplication::Initialize() {
    SetExeName(QCoreApplication::applicationFilePath());
    // The window layouts were designed for these faces; the IPA faces have
    // close to the same metrics.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    // The program speaks Japanese whatever the locale, Qt's own dialogs included.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // If the load fails, Qt's own texts stay untranslated; the application object owns the
    // translator either way.
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

void TApplication::ShowMessage(const QString& text) {
    UserInterface().MessageBox(m_mainForm, TMessageRequest{text, m_title, MB_OK});
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    return UserInterface().MessageBox(m_mainForm, TMessageRequest{text, caption, flags});
}

void TApplication::ShowException(const Exception& e) {
    UserInterface().MessageBox(m_mainForm, TMessageRequest{e.Message() + QStringLiteral("."),
                                                           m_title, MB_OK | MB_ICONSTOP});
}

void TApplication::HelpContext(int context) {
    // Looked up at each call, since the file may vanish while the program runs.
    if (m_helpFile.isEmpty() || !QFileInfo(m_helpFile).isFile()) {
        ShowMessage(QStringLiteral("ヘルプファイル %1 が見つかりません。").arg(m_helpFile));
        return;
    }
    if (!UserInterface().ShowHelp(m_helpFile, context))
        ShowMessage(QStringLiteral("ヘルプファイル %1 を開けません。").arg(m_helpFile));
}
