#include "platform/widgets/forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "platform/core/pathsplit.h"
#include "platform/widgets/desktop.h"

namespace {

// The faces the window layouts were designed for; InstalledFace
// (platform/desktop.h) names the installed face that stands for each.
constexpr const char* kDesignedFaces[] = {"ＭＳ Ｐゴシック", "ＭＳ ゴシック"};

// Texts of Qt's dialogs that its Japanese translation lacks. Installed
// before that translation, so the translation wins wherever it has a text.
class TMissingTranslations : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override {
        struct TText {
            const char* Context;
            const char* Source;
            const char* Japanese;
        };
        static const TText kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダ"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QAbstractFileIconProvider", "File Folder", "ファイルフォルダ"},
        };
        for (const TText& t : kTexts)
            if (qstrcmp(context, t.Context) == 0 && qstrcmp(sourceText, t.Source) == 0)
                return QString::fromUtf8(t.Japanese);
        return QString();
    }
};

}  // namespace

TApplication& Application() {
    static TApplication app;
    return app;
}

namespace {

// Lives with the window until the icon is given; a paint of the window only
// queues the icon, which then follows once the paint has been flushed.
class TIconAfterPaint : public QObject {
public:
    TIconAfterPaint(QWidget& window, std::function<QIcon()> icon, int latestMs)
        : QObject(&window), m_icon(std::move(icon)) {
        window.installEventFilter(this);
        QTimer::singleShot(latestMs, this, &TIconAfterPaint::Give);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, &TIconAfterPaint::Give, Qt::QueuedConnection);
        return false;
    }

private:
    void Give() {
        if (!m_icon) return;
        const std::function<QIcon()> icon = std::exchange(m_icon, nullptr);
        QApplication::setWindowIcon(icon());
        deleteLater();
    }

    std::function<QIcon()> m_icon;
};

}  // namespace

void SetIconAfterFirstPaint(QWidget& window, std::function<QIcon()> icon, int latestMs) {
    new TIconAfterPaint(window, std::move(icon), latestMs);
}

namespace {
int g_runningHandlers = 0;
}  // namespace

int RunningHandlers() { return g_runningHandlers; }

THandlerRunning::THandlerRunning() { ++g_runningHandlers; }

THandlerRunning::~THandlerRunning() { --g_runningHandlers; }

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

void TApplication::SetExeName(const QString& path) {
    m_exeName = path;
    m_title = TitleFromExeName(path);
}

void TApplication::Initialize() {
    SetExeName(QCoreApplication::applicationFilePath());
    for (const char* face : kDesignedFaces) {
        const QString designed = QString::fromUtf8(face);
        const QString installed = InstalledFace(designed);
        if (installed != designed) QFont::insertSubstitution(designed, installed);
    }
    // The program speaks Japanese whatever the locale, Qt's own dialogs
    // included: their texts come from the translations, their dates, sizes
    // and file kinds from the default locale.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCoreApplication::installTranslator(new TMissingTranslations(QCoreApplication::instance()));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

TInstalledFaces::TInstalledFaces() { QCoreApplication::instance()->installEventFilter(this); }

TInstalledFaces::~TInstalledFaces() { QCoreApplication::instance()->removeEventFilter(this); }

bool TInstalledFaces::eventFilter(QObject* watched, QEvent* event) {
    // Only a font of the control's own; an inherited one follows its parent's.
    if (event->type() != QEvent::FontChange || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->testAttribute(Qt::WA_SetFont)) return false;
    QFont font = w->font();
    for (const char* face : kDesignedFaces) {
        const QString designed = QString::fromUtf8(face);
        if (font.family() != designed) continue;
        auto found = m_installed.constFind(designed);
        if (found == m_installed.cend())
            found = m_installed.insert(designed, InstalledFace(designed));
        const QString installed = *found;
        if (installed == designed) break;
        font.setFamilies({installed});
        w->setFont(font);  // its own change passes here again, and stays
        break;
    }
    return false;
}

void TApplication::ShowMessage(const QString& text) {
    UserInterface().MessageBox(m_mainForm, TMessageRequest{text, m_title, MB_OK});
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags,
                             int escapeAnswer) {
    return UserInterface().MessageBox(m_mainForm,
                                      TMessageRequest{text, caption, flags, escapeAnswer});
}

void TApplication::ShowException(const Exception& e) {
    UserInterface().MessageBox(m_mainForm, TMessageRequest{e.Message() + QStringLiteral("."),
                                                           m_title, MB_OK | MB_ICONSTOP});
}

void TApplication::SetDataDir(const QString& dir) {
    // Named in messages, so without the "bin/.." of its making.
    m_dataDir = dir.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

void TApplication::HelpContext(int context) {
    // Installed, the help lies in the data folder, as nothing but programs
    // belongs in a bin folder; run from the build folder, beside the program.
    const bool installed = !m_dataDir.isEmpty() && QFileInfo(m_dataDir).isDir();
    QString helpFile = m_helpFile;
    if (installed && !helpFile.isEmpty())
        helpFile = QDir(m_dataDir).filePath(QFileInfo(helpFile).fileName());
    if (!helpFile.isEmpty()) helpFile = QDir::cleanPath(QFileInfo(helpFile).absoluteFilePath());
    QString text;
    const QString textDir =
        installed ? m_dataDir
                  : (m_exeName.isEmpty() ? QString() : QFileInfo(m_exeName).absolutePath());
    if (!textDir.isEmpty()) text = QDir(textDir).filePath(QString::fromLatin1(kHelpText));
    const bool haveText = !text.isEmpty() && QFileInfo(text).isFile();

    if (!helpFile.isEmpty() && QFileInfo(helpFile).isFile()) {
        if (UserInterface().ShowHelp(helpFile, context)) return;
        ShowMessage(FileMessage(QStringLiteral("ヘルプファイル %1 を開けません。"), helpFile));
        // The program's own help still answers the press.
        if (haveText) UserInterface().ShowHelpText(m_mainForm, text, context);
        return;
    }
    if (haveText) {
        UserInterface().ShowHelpText(m_mainForm, text, context);
        return;
    }
    ShowMessage(FileMessage(QStringLiteral("ヘルプファイル %1 が見つかりません。"), helpFile));
}
