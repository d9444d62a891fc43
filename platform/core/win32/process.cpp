#include "platform/core/process.h"

#include "platform/core/win32/winapi.h"

#include <cstdio>

// No file-size signal here: a write past a limit fails like any other.
void PrepareProcess() {}

void UseParentConsole() {
    // A GUI program gets no console; output redirected by the caller (a
    // pipe, a file) reaches it through the inherited handle already.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The text then follows the prompt the console already shows.
    if (std::freopen("CONOUT$", "w", stdout)) std::fputs("\n", stdout);
}
