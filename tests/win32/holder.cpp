// Another Windows process for the tests: holds a named mutex, a file open
// without sharing, a file open for reading as most readers open one
// (others may read it, not write, rename or delete it), or the lock on a
// file's first byte, and says "ready" once it does.
//   holder mutex NAME [ms]   holder file PATH [ms]   holder read PATH [ms]
//   holder lock PATH [ms]
// It lets go after ms milliseconds, or without them when its input ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HANDLE held = nullptr;
    if (std::wcscmp(argv[1], L"mutex") == 0) {
        held = ::CreateMutexW(nullptr, FALSE, argv[2]);
    } else if (std::wcscmp(argv[1], L"file") == 0) {
        held = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) held = nullptr;
    } else if (std::wcscmp(argv[1], L"read") == 0) {
        held = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) held = nullptr;
    } else if (std::wcscmp(argv[1], L"lock") == 0) {
        held = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED at{};
        if (held == INVALID_HANDLE_VALUE ||
            !::LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
            held = nullptr;
    }
    if (!held) return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (argc > 3) {
        ::Sleep(DWORD(std::wcstoul(argv[3], nullptr, 10)));
    } else {
        char c;
        DWORD n = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
        }
    }
    ::CloseHandle(held);
    return 0;
}
