#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// The file under the registry store: read whole, replaced whole, and locked
// while a change is made. The store keeps a writer of its own rather than
// QSaveFile or the backup's copier: its lock must cover the read of the
// store as well as the replacement, so that two programs saving at once
// never lose each other's values; a write the disk refuses for its size
// must be told from other failures, since the values written before it are
// then still stored; and the replacement has to keep the owner and mode of
// the old store and the link that may point at it.

// What tells one state of the store file from another: its identity, size
// and times, and what a replacement should keep of it.
struct TStoreStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSec = 0, ModifiedNsec = 0;
    std::int64_t ChangedSec = 0, ChangedNsec = 0;
    std::uint32_t Mode = 0;
    std::uint32_t Owner = 0, Group = 0;
    bool operator==(const TStoreStamp&) const = default;
};

enum class ReadResult { Ok, Missing, Failed };

// The file that a store path leads to, every link on the way followed, so
// that the replacement rewrites the store itself and never a link to it. A
// store not made yet keeps its own name. A link that leads nowhere, or round
// in a circle, is no store: false, and nothing is made.
bool ResolveStore(const QString& path, QString& file);

// Removes what writers killed meanwhile left beside the store. Called with
// the store's lock held; a temporary still in use is never removed.
void RemoveStoreLeftovers(const QString& file);

// The whole store, and its stamp; Failed also for anything but a regular file.
ReadResult ReadStore(const QString& file, QByteArray& out, TStoreStamp& stamp);
// The stamp alone: Missing when nothing is there.
ReadResult StampStore(const QString& file, TStoreStamp& stamp);

// Whether a new file may be made beside the store.
bool FolderWritable(const QString& file);
// Full access to an existing store: a regular file we may rewrite, in a
// folder where the replacement can be made.
bool StoreWritable(const QString& file);

// Refused: the new text could not be written out (a full disk, a size
// limit), so a shorter one may still fit. Failed: anything else.
enum class ReplaceResult { Ok, Refused, Failed };

// Writes a new file beside the store and renames it over the store, so the
// store is always either the old or the new text, never a part of one. The
// new file has no name until it is complete where the file system allows
// that, so a kill leaves nothing; else it is a named temporary that the next
// write removes.
ReplaceResult ReplaceStore(const QString& file, const QByteArray& bytes, const TStoreStamp* old);

// Holds the store's lock file (the store's name with ".lock") while it
// lives; waits for other holders about two seconds at most, and is then
// not held.
class TStoreLock {
public:
    explicit TStoreLock(const QString& file);
    ~TStoreLock();
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    bool Held() const { return m_handle != nullptr; }

private:
    struct THandle;
    std::unique_ptr<THandle> m_handle;
};
