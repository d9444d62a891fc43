#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/core/filestamp.h"

// The file under the registry store: read whole, replaced whole, and locked
// while a change is made. The replacement is the save's own writer
// (ReplaceFileContent, platform/core/safewrite.h), which keeps the owner and
// mode of the old store; what the store adds around it is its lock, which
// covers the read of the store as well as the replacement, so that two
// programs saving at once never lose each other's values, and the telling
// of a write the disk refuses (the values written before it are then still
// stored) from other failures.

enum class ReadResult { Ok, Missing, Failed };

// The file that a store path leads to, a link at its name followed to its
// end, so that the replacement rewrites the store itself and never a link
// to it. A store not made yet keeps its own name, and so may one that is no
// link (the system's part says which). A link that leads nowhere, or round
// in a circle, is no store: false, and nothing is made.
bool ResolveStore(const QString& path, QString& file);

// Removes what writers killed meanwhile left beside the store. Called with
// the store's lock held; a temporary still in use is never removed.
void RemoveStoreLeftovers(const QString& file);

// The whole store, and its stamp; Failed also for anything but a regular file.
ReadResult ReadStore(const QString& file, QByteArray& out, TFileStamp& stamp);
// The stamp alone: Missing when nothing is there.
ReadResult StampStore(const QString& file, TFileStamp& stamp);

// Whether a new file may be made beside the store.
bool FolderWritable(const QString& file);
// Full access to an existing store: a regular file we may rewrite, in a
// folder where the replacement can be made. `justRead`: ReadStore has just
// found it a regular file, so the system need not be asked that again.
bool StoreWritable(const QString& file, bool justRead = false);

// Refused: the new text could not be written out (a full disk, a size
// limit), so a shorter one may still fit. Failed: anything else.
enum class ReplaceResult { Ok, Refused, Failed };

// Replaces the store through the save's writer, never in place: the store
// is always either the old or the new text, never a part of one, and a
// writer killed meanwhile leaves nothing the next write does not remove.
// The writer keeps the owner and mode of the store it replaces.
ReplaceResult ReplaceStore(const QString& file, const QByteArray& bytes);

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
