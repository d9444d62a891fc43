#pragma once

#include <QObject>
#include <QString>

#include "platform/core/sysutils.h"

// The backup name of a main file's path: its drive, folder and base name
// (or "~QELBKUP" when it has none of them) with ".BAK" in place of its
// extension. Empty when the last component of the path holds "*" or "?".
QString BackUpNameFor(const QString& path);

// Copies a main file to a backup file beside it (or to a name of the
// caller's), copies it back, and deletes it. Nothing is raised: results say
// whether an operation worked, ErrMsg says why the latest one that failed did
// not, and a success leaves ErrMsg as it was.
class TQelBackUpFile : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString OrgFileName READ OrgFileName WRITE SetOrgFileName)
    Q_PROPERTY(QString BackUpFileName READ BackUpFileName WRITE SetBackUpFileName)
    Q_PROPERTY(QString ErrMsg READ ErrMsg WRITE SetErrMsg)

public:
    explicit TQelBackUpFile(TComponent* owner = nullptr);
    ~TQelBackUpFile() override;

    QString OrgFileName() const { return m_orgFileName; }
    void SetOrgFileName(const QString& v) { m_orgFileName = v; }
    QString BackUpFileName() const { return m_backUpFileName; }
    void SetBackUpFileName(const QString& v) { m_backUpFileName = v; }
    QString ErrMsg() const { return m_errMsg; }
    void SetErrMsg(const QString& v) { m_errMsg = v; }

    // Copies the main file to the backup file, first making the backup name
    // when none is set; a made name stays in BackUpFileName.
    bool BackUp();
    // Copies the backup file over the main file. Never makes a name.
    bool Restore();
    // Deletes the backup file. A file that is not there counts as deleted.
    bool DeleteBackUp();

private:
    QString MakeBackUpName(const QString& path);

    QString m_orgFileName;
    QString m_backUpFileName;
    QString m_errMsg;
};
