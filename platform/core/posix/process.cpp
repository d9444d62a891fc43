#include "platform/core/process.h"

#include <csignal>

void PrepareProcess() {
    // Past a file-size limit a write then fails and is reported like any
    // other, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

// A program started from a terminal writes to it already.
void UseParentConsole() {}
