#include "components/qelbkup.h"

#include "platform/core/filecopy.h"
#include "platform/core/pathsplit.h"

namespace {

const QString kNoBackUpSource =
    QStringLiteral("バックアップ対象のファイル名が指定されていません。");
const QString kWildcard = QStringLiteral("ファイル名にワイルドカードが含まれています。");
const QString kBackUpFailed = QStringLiteral("バックアップ処理でエラーが発生しました。");
const QString kNoRestoreTarget = QStringLiteral("復元先のファイル名が指定されていません。");
const QString kNoRestoreSource = QStringLiteral("復元もとのファイル名が指定されていません。");
const QString kRestoreFailed = QStringLiteral("復元処理でエラーが発生しました。");
const QString kNoDeleteName = QStringLiteral("削除するファイル名が指定されていません。");
const QString kDeleteFailed = QStringLiteral("削除処理でエラーが発生しました。");

}  // namespace

QString BackUpNameFor(const QString& path) {
    const TPathParts parts = SplitPath(path);
    if (parts.Wildcard) return QString();
    QString name = parts.Drive + parts.Dir + parts.Name;
    if (name.isEmpty()) name = QStringLiteral("~QELBKUP");
    // Always in capitals, whatever the case of the main file's extension.
    return name + QStringLiteral(".BAK");
}

TQelBackUpFile::TQelBackUpFile(TComponent* owner) : TComponent(owner) {}

TQelBackUpFile::~TQelBackUpFile() = default;

QString TQelBackUpFile::MakeBackUpName(const QString& path) {
    const QString name = BackUpNameFor(path);
    if (name.isEmpty()) m_errMsg = kWildcard;
    return name;
}

bool TQelBackUpFile::BackUp() {
    const QString org = Trim(m_orgFileName);
    if (org.isEmpty()) {
        m_errMsg = kNoBackUpSource;
        return false;
    }
    if (Trim(m_backUpFileName).isEmpty()) {
        m_backUpFileName = MakeBackUpName(org);
        if (Trim(m_backUpFileName).isEmpty()) return false;
    }
    // A link at the backup's name may have been planted by anyone who can
    // write the folder: the backup takes its name and never writes through.
    if (!CopyFileReplacing(org, Trim(m_backUpFileName), nullptr, TLinkAtTarget::Replace)) {
        m_errMsg = kBackUpFailed;
        return false;
    }
    return true;
}

bool TQelBackUpFile::Restore() {
    const QString org = Trim(m_orgFileName);
    if (org.isEmpty()) {
        m_errMsg = kNoRestoreTarget;
        return false;
    }
    const QString backUp = Trim(m_backUpFileName);
    if (backUp.isEmpty()) {
        m_errMsg = kNoRestoreSource;
        return false;
    }
    if (!CopyFileReplacing(backUp, org)) {
        m_errMsg = kRestoreFailed;
        return false;
    }
    return true;
}

bool TQelBackUpFile::DeleteBackUp() {
    const QString backUp = Trim(m_backUpFileName);
    if (backUp.isEmpty()) {
        m_errMsg = kNoDeleteName;
        return false;
    }
    // Nothing to delete is not a failure; a file that stays is.
    if (RemoveFile(backUp) == TDeleteResult::Failed) {
        m_errMsg = kDeleteFailed;
        return false;
    }
    return true;
}
