#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <functional>

// Runs fn in a forked child and returns its exit status (fn's result), or
// -1 when the child did not exit normally. The child may set resource
// limits that must not touch the test process (RLIMIT_FSIZE, say).
int RunInChild(const std::function<int()>& fn);

// Runs fn in a child whose files may grow to at most `limit` bytes; a write
// past it fails with EFBIG instead of killing the child.
int RunWithFileSizeLimit(long limit, const std::function<int()>& fn);

// Permission cases must hold for an ordinary user, and the tests may run as
// root, which ignores mode bits. The user is "nobody" then, else the one
// running the tests.
uid_t OrdinaryUid();
gid_t OrdinaryGid();
// Hands files and folders to that user (nothing to do when not root).
void GiveToOrdinaryUser(const QStringList& paths);
// Makes the calling process that user; only ever call it in a child.
bool BecomeOrdinaryUser();
// Runs fn in a child as that user; its exit status, as RunInChild.
int RunAsOrdinaryUser(const std::function<int()>& fn);

// Runs fn in a child that sees a fresh file system of `bytes` at the folder
// `dir` ("tmpfs"; "ramfs", which cannot reserve room and takes no size; or
// "ext4" on a loop device, at least a few megabytes), private to it. Returns
// kNoSmallDisk when such a mount is not allowed here, kNoMkfs when no ext4
// could be made.
constexpr int kNoSmallDisk = 77;
constexpr int kNoMkfs = 76;
int RunOnSmallDisk(const QString& dir, const char* type, long bytes,
                   const std::function<int()>& fn);

// Makes the calling process's file systems look as if they had no unnamed
// files, as some have not: opening one fails as it does there. Only ever
// call it in a child.
bool WithoutUnnamedFiles();
