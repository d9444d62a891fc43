#include "platform/core/instance.h"

#include "platform/core/win32/winapi.h"

// The guard is a named mutex of the user's session, not a file.
QString TInstanceGuard::Folder() { return {}; }

TInstanceGuard::Result TInstanceGuard::Acquire(const QString& name) {
    // Made and tested in one call: ERROR_ALREADY_EXISTS says another process
    // holds a handle to a mutex of that name, so two copies started at the
    // same moment cannot both run. Nobody ever owns it; its existence is the
    // guard, and the system removes it when the last holder ends.
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, Wide(name));
    if (mutex == nullptr)
        // A different kind of object of that name, or one we may not open,
        // is someone else's: refuse as for a running copy.
        return ::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_INVALID_HANDLE
                   ? Result::AlreadyRunning
                   : Result::NoGuard;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Result::AlreadyRunning;
    }
    return Result::Acquired;  // the handle is kept until the process ends
}
