#pragma once

#include <QString>

// The single-instance guard: a named, per-user object whose existence a
// second process can test, and that goes away with its holder, even when the
// holder crashes. On Linux a lock file held with flock(); on Windows a named
// mutex of the user's session.
class TInstanceGuard {
public:
    enum class Result {
        Acquired,        // this process now holds the guard until it ends
        AlreadyRunning,  // another process holds it
        NoGuard,         // the guard could not be made; run without it
    };

    // The folder that holds the guard files: $ROBNA_E_INSTANCE_DIR when set,
    // else $XDG_RUNTIME_DIR, else a private folder of the user's in /tmp.
    // Empty where the guard is no file.
    static QString Folder();

    // Tests for the guard and takes it in one step, so two copies started at
    // the same moment can never both run. The handle stays open for the rest
    // of the process.
    static Result Acquire(const QString& name);
};
