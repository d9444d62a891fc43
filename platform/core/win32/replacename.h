#pragma once

// Putting a finished file in another's place on Windows, for the save's
// writer and the store's. ReplaceFileW is not one step everywhere (under
// Wine it renames the old file away, deletes it and renames the new one in,
// and Windows itself can stop with neither at the name), so the new file
// takes the name by one replacing rename, and what ReplaceFileW would have
// kept of the old file is put on the new one first.

#include "platform/core/win32/winapi.h"

// How long a file that another program holds is waited for: the game or a
// virus scanner lets go of a save quickly.
constexpr int kBusyAttempts = 20;
constexpr DWORD kBusyPauseMs = 100;

// Whether an error says that another program has the file in use.
bool Busy(DWORD error);

// A file's identity: its volume and its index there.
struct TFileId {
    DWORD Volume = 0;
    DWORD High = 0;
    DWORD Low = 0;
    bool operator==(const TFileId&) const = default;
};
bool FileIdOf(HANDLE file, TFileId& id);

// The access a file that is to take another's name must be opened with.
constexpr DWORD kReplacementAccess = GENERIC_WRITE | DELETE | WRITE_DAC | FILE_READ_ATTRIBUTES;

// Puts on the open replacement what the replaced file has that the name
// should keep: its attributes (hidden, system, not indexed), its creation
// time and its access list, as far as this user may read them. What cannot
// be carried stays as the folder gave it, as with ReplaceFileW told to
// ignore merge errors.
void CarryOver(HANDLE replacement, const std::wstring& replaced);

enum class TRenameOutcome {
    Done,
    Failed,     // not renamed: the file has the temporary's name still
    Displaced,  // renamed, but the name holds another file now: leave both
};

// Gives the file open in `file` (opened with kReplacementAccess and no
// sharing; its name is `temp`) the name `target`, replacing whatever is
// there in one step of the file system, so that the name always holds the
// old file or the new one. A target that another program holds is waited
// for a while. Done only when the name holds this file afterwards. The
// handle stays open where the system renames through it; elsewhere it is
// closed first.
TRenameOutcome RenameOver(TWinHandle& file, const std::wstring& temp, const std::wstring& target);

// Deletes the file open in `file` (opened with DELETE access) through that
// handle, and closes it; `name` serves where the system cannot.
void DeleteOpenFile(TWinHandle& file, const std::wstring& name);
