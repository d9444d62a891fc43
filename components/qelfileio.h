#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

#include "platform/core/filestamp.h"
#include "platform/core/sysutils.h"

// The whole of one file held in memory, loaded and saved in one piece, with
// little-endian reads and writes at positions counted from a movable base.
// It knows nothing of what the bytes mean. No failure leaves it: results say
// whether an operation worked and ErrMsg says why it did not.
class TQelFileDump : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(QString ErrMsg READ ErrMsg WRITE SetErrMsg)

public:
    // A file as found on disk at one moment: which file it is, its size,
    // modification time and bytes. Size -1: no regular file was there.
    struct TDiskFile {
        qint64 Device = -1;
        qint64 Inode = -1;
        qint64 Size = -1;
        qint64 ModifiedSec = 0;
        qint64 ModifiedNsec = 0;
        bool Readable = false;  // whether the bytes could be read, and stand for the file
        // A regular file is there, but it could not be opened or read:
        // another program holds it without sharing, or this user may not
        // read it.
        bool Unreadable = false;
        // Its bytes, where they were read: when they were those of the file
        // as this image last loaded or saved it, only which load or save that
        // was (see FileChangedOnDisk), else the bytes themselves.
        std::uint64_t SameAsLoaded = 0;
        QByteArray Bytes;
    };
    enum class TSaveResult { Saved, Failed, ChangedMeanwhile };

    explicit TQelFileDump(TComponent* owner = nullptr);
    ~TQelFileDump() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    std::int32_t Offset() const { return m_offset; }
    void SetOffset(std::int32_t v) { m_offset = v; }
    QString ErrMsg() const { return m_errMsg; }
    void SetErrMsg(const QString& v) { m_errMsg = v; }

    // Replaces the image by the file's content. All or nothing: on any
    // failure the image keeps what it held before.
    bool LoadFile();
    // Replaces the file by the image (see ReplaceFileContent): as a rule in
    // one step, so that a failed save leaves the previous file as it was.
    bool SaveFile();
    // True when a file stands at FileName that is not the one this image was
    // last loaded from or saved to: its size, modification time or bytes
    // differ, or nothing has been loaded or saved under that name. A missing
    // name or a folder is not such a file: a save would lose nothing there;
    // nor is a file that cannot be read, of which nothing can be told (see
    // FileReadable). `seen`, when given, receives the file as it was found;
    // it stands for that file until the image is next loaded or saved.
    bool FileChangedOnDisk(TDiskFile* seen = nullptr) const;
    // False when `seen` is a file that cannot be read; ErrMsg then says that
    // it cannot be opened, as LoadFile would. Nothing should be written over
    // it: its backup could not be made either.
    bool FileReadable(const TDiskFile& seen);
    // SaveFile, provided the file is still `seen` (its identity, size, time
    // and bytes) at the last moment before it is replaced. When it is not,
    // nothing is replaced, ErrMsg is left alone, and the result says so.
    TSaveResult SaveFileIfUnchanged(const TDiskFile& seen);

    std::int32_t GetSize() const { return static_cast<std::int32_t>(m_image.size()); }

    std::int32_t GetLong(std::int32_t pos);
    std::int32_t GetWord(std::int32_t pos);
    std::int32_t GetByte(std::int32_t pos);
    void SetLong(std::int32_t value, std::int32_t pos);
    void SetWord(std::int32_t value, std::int32_t pos);
    void SetByte(std::int32_t value, std::int32_t pos);

    // The image itself, for tests and benchmarks.
    const QByteArray& Image() const { return m_image; }

private:
    std::uint32_t Read(std::int32_t pos, int width) const;
    void Write(std::uint32_t value, std::int32_t pos, int width);

    // The file as last loaded or saved. Its bytes are the image's first
    // Length bytes, but where the image has changed them since: the old
    // bytes there are kept in Before.
    struct TDiskCopy {
        QString FileName;
        qint64 Size = -1;
        qint64 ModifiedSec = 0;
        qint64 ModifiedNsec = 0;
        std::uint64_t Id = 0;  // which load or save; 0: none is known
        qint64 Length = 0;
        std::map<qint64, char> Before;
    };
    // Compares the file's bytes as last loaded or saved, from `at`, with `data`.
    bool SameAsOnDisk(qint64 at, const char* data, qint64 n) const;
    // The stamp of the file just loaded or saved; nullopt: unknown.
    void Remember(const std::optional<TFileStamp>& st);
    TSaveResult Save(const TDiskFile* expected);

    QString m_fileName;
    std::int32_t m_offset = 0;
    QString m_errMsg;
    QByteArray m_image;
    TDiskCopy m_onDisk;
};
