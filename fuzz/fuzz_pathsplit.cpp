// The path splitter and the backup name made from its parts, on any text
// (the input bytes as UTF-8). The worked examples of backup names are checked
// once at start; then every input is split by a reference written here and
// the parts compared, and a made name must end in ".BAK", or be empty exactly
// when the last component holds a wildcard, which BackUp reports with its
// wildcard text.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "components/qelbkup.h"
#include "platform/core/pathsplit.h"
#include "platform/core/sysutils.h"

namespace {

const QString kWildcardText = QStringLiteral("ファイル名にワイルドカードが含まれています。");
const QString kNoNameText = QStringLiteral("バックアップ対象のファイル名が指定されていません。");

[[noreturn]] void Broken(const char* what, const QString& path) {
    std::fprintf(stderr, "fuzz_pathsplit: %s for \"%s\"\n", what, path.toUtf8().constData());
    std::abort();
}

bool IsSeparator(const QString& p, qsizetype i) {
    return p[i] == u'\\' || p[i] == u'/' || (i == 1 && p[i] == u':');
}

// The same split, worked forwards: the last separator ends the folder.
TPathParts ReferenceSplit(const QString& p) {
    TPathParts r;
    const qsizetype dirStart = (p.size() >= 2 && p[1] == u':') ? 2 : 0;
    r.Drive = p.first(dirStart);
    qsizetype compStart = 0;
    for (qsizetype i = 0; i < p.size(); ++i)
        if (IsSeparator(p, i)) compStart = i + 1;
    const QString comp = p.sliced(compStart);
    if (comp == QStringLiteral(".") || comp == QStringLiteral("..")) {
        r.Dir = p.sliced(dirStart);
        return r;
    }
    r.Dir = p.sliced(dirStart, compStart - dirStart);
    const qsizetype dot = comp.lastIndexOf(u'.');
    r.Name = dot < 0 ? comp : comp.first(dot);
    r.Ext = dot < 0 ? QString() : comp.sliced(dot);
    r.Wildcard = comp.contains(u'*') || comp.contains(u'?');
    return r;
}

bool Same(const TPathParts& a, const TPathParts& b) {
    return a.Drive == b.Drive && a.Dir == b.Dir && a.Name == b.Name && a.Ext == b.Ext &&
           a.Wildcard == b.Wildcard;
}

struct Example {
    const char* Path;
    const char* BackUp;  // empty: a wildcard in the last component
};

// Made-up paths and the backup names the program has always made of them.
const Example kExamples[] = {
    {R"(C:\Games\Save\robna01.dat)", R"(C:\Games\Save\robna01.BAK)"},
    {R"(D:\data\save.old.dat)", R"(D:\data\save.old.BAK)"},
    {"robna02.dat", "robna02.BAK"},
    {"C:robna03.dat", "C:robna03.BAK"},
    {R"(C:\Games\Save\robna04)", R"(C:\Games\Save\robna04.BAK)"},
    {R"(C:\Games\Save\robna05.)", R"(C:\Games\Save\robna05.BAK)"},
    {R"(C:\Games\Save\)", R"(C:\Games\Save\.BAK)"},
    {".dat", "~QELBKUP.BAK"},
    {R"(C:\Games\Save\robna*.dat)", ""},
    {R"(C:\Gam?s\robna06.dat)", R"(C:\Gam?s\robna06.BAK)"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const Example& e : kExamples) {
        const QString path = QString::fromUtf8(e.Path);
        if (BackUpNameFor(path) != QString::fromUtf8(e.BackUp))
            Broken("a worked example fails", path);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TPathParts parts = SplitPath(path);
    if (!Same(parts, ReferenceSplit(path))) Broken("the parts differ from the reference", path);
    if (parts.Drive + parts.Dir + parts.Name + parts.Ext != path)
        Broken("the parts do not make up the path", path);

    const QString name = BackUpNameFor(path);
    if (parts.Wildcard != name.isEmpty())
        Broken("a name made despite a wildcard, or none without", path);
    if (!name.isEmpty()) {
        if (!name.endsWith(QStringLiteral(".BAK"))) Broken("a made name without .BAK", path);
        QString stem = parts.Drive + parts.Dir + parts.Name;
        if (stem.isEmpty()) stem = QStringLiteral("~QELBKUP");
        if (name != stem + QStringLiteral(".BAK")) Broken("a made name not from the parts", path);
    }

    // BackUp refuses without touching a file when there is no name to make
    // one from or the made one would be empty; only those cases are run, so
    // the fuzzer never copies a file.
    const QString trimmed = Trim(path);
    if (trimmed.isEmpty() || ReferenceSplit(trimmed).Wildcard) {
        TQelBackUpFile backUp;
        backUp.SetOrgFileName(path);
        if (backUp.BackUp()) Broken("BackUp made a copy without a name", path);
        if (backUp.ErrMsg() != (trimmed.isEmpty() ? kNoNameText : kWildcardText))
            Broken("BackUp's failure text is wrong", path);
        if (!backUp.BackUpFileName().isEmpty()) Broken("BackUp kept a backup name", path);
    }
    return 0;
}
