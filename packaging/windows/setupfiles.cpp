// The installer's and the uninstaller's hands on the program folder: they
// run it from their temporary folder.
//
//   robna_e_setup install DIR STAGE KEY LOG [--keep REL]...
//   robna_e_setup uninstall DIR KEY LOG
//
// install moves the files the installer unpacked into STAGE (inside DIR)
// into DIR; uninstall takes the installed files out of DIR. Either does all
// of it or, when one file cannot be moved, puts back what it moved, so the
// folder holds one whole installation at every end. A file in DIR is only
// replaced or removed when it is the one the installer put there (same size
// and SHA-256 as recorded under HKCU\KEY in the value InstalledFiles); a
// file that merely carries the name is left alone. For the files named by
// --keep (the sample save, which a user may well have changed) that is no
// failure; for a program file it is, since the program would not be whole.
//
// The first installer kept no record: its entry under KEY names DIR as
// InstallLocation but has no InstalledFiles. Over such an installation the
// files that installer placed, by name, count as the program's own (its
// uninstaller removed them by name too), except robna01.dat at the top: it
// held the sample there, but that is also the name of the game's save, so
// it stays untouched either way.
//
// LOG receives lines for the installer's details (UTF-16LE); the last line
// of a failure says why. Exit codes: 0 done, 1 bad arguments, 2 a file in
// the way (nothing changed), 3 a file could not be moved (all put back).
// <windows.h> first: the other system headers build on its types.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using std::wstring;

struct FileId {
    wstring Hash;  // SHA-256, lower-case hex
    unsigned long long Size = 0;
    bool operator==(const FileId& o) const { return Size == o.Size && Hash == o.Hash; }
};

struct Recorded {
    wstring Rel;  // as installed, with its case
    FileId Id;
};

FILE* g_log = nullptr;

void Log(const wstring& line) {
    if (!g_log) return;
    const wstring text = line + L"\r\n";
    std::fwrite(text.data(), sizeof(wchar_t), text.size(), g_log);
    std::fflush(g_log);
}

wstring Lower(wstring s) {
    if (!s.empty()) ::CharLowerBuffW(s.data(), DWORD(s.size()));
    return s;
}

wstring Join(const wstring& dir, const wstring& rel) { return dir + L"\\" + rel; }

wstring Parent(const wstring& rel) {
    const size_t at = rel.rfind(L'\\');
    return at == wstring::npos ? wstring() : rel.substr(0, at);
}

bool Exists(const wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Size and hash of a file, read with every kind of sharing so that a
// reader elsewhere does not stop it; none when it cannot be read.
std::optional<FileId> Identify(const wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::optional<FileId> id;
    if (BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
        std::vector<unsigned char> buffer(1 << 16);
        unsigned long long size = 0;
        bool ok = true;
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            size += got;
            if (!BCRYPT_SUCCESS(::BCryptHashData(hash, buffer.data(), got, 0))) {
                ok = false;
                break;
            }
        }
        unsigned char digest[32];
        if (ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0))) {
            FileId result;
            result.Size = size;
            wchar_t hex[3];
            for (unsigned char b : digest) {
                std::swprintf(hex, 3, L"%02x", b);
                result.Hash += hex;
            }
            id = result;
        }
    }
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
    ::CloseHandle(file);
    return id;
}

// What the last installation recorded, by lower-case relative path.
std::map<wstring, Recorded> ReadRecord(const wstring& key) {
    std::map<wstring, Recorded> record;
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstalledFiles", RRF_RT_REG_MULTI_SZ,
                       nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return record;
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstalledFiles", RRF_RT_REG_MULTI_SZ,
                       nullptr, data.data(), &bytes) != ERROR_SUCCESS)
        return record;
    for (const wchar_t* p = data.data(); *p; p += std::wcslen(p) + 1) {
        // "HASH SIZE REL"
        const wstring line = p;
        const size_t a = line.find(L' ');
        const size_t b = a == wstring::npos ? a : line.find(L' ', a + 1);
        if (b == wstring::npos) continue;
        Recorded r;
        r.Id.Hash = line.substr(0, a);
        r.Id.Size = std::wcstoull(line.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        r.Rel = line.substr(b + 1);
        record[Lower(r.Rel)] = r;
    }
    return record;
}

bool WriteRecord(const wstring& key, const std::vector<Recorded>& files) {
    wstring data;
    for (const Recorded& r : files)
        data += r.Id.Hash + L" " + std::to_wstring(r.Id.Size) + L" " + r.Rel + L'\0';
    data += L'\0';
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"InstalledFiles", REG_MULTI_SZ,
                             data.data(), DWORD(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Every file under dir, relative to it, parents before children.
void Walk(const wstring& dir, const wstring& rel, std::vector<wstring>& out) {
    WIN32_FIND_DATAW found;
    const wstring pattern = Join(rel.empty() ? dir : Join(dir, rel), L"*");
    const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<wstring> files, dirs;
    do {
        const wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const wstring child = rel.empty() ? name : Join(rel, name);
        ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? dirs : files).push_back(child);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    out.insert(out.end(), files.begin(), files.end());
    for (const wstring& d : dirs) Walk(dir, d, out);
}

// Makes the folders of rel under dir; notes those it made, outermost first.
bool MakeParents(const wstring& dir, const wstring& rel, std::vector<wstring>& made) {
    const wstring parent = Parent(rel);
    if (parent.empty()) return true;
    if (!MakeParents(dir, parent, made)) return false;
    const wstring path = Join(dir, parent);
    if (Exists(path)) return true;
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return false;
    made.push_back(path);
    return true;
}

// Removes the empty folders of rel under dir, innermost first.
void RemoveEmptyParents(const wstring& dir, wstring rel) {
    for (rel = Parent(rel); !rel.empty(); rel = Parent(rel))
        if (!::RemoveDirectoryW(Join(dir, rel).c_str())) break;
}

// A tree this program made and owns (the unpacked files, the files moved
// aside): gone, as far as the system lets it.
void RemoveTree(const wstring& dir) {
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(Join(dir, L"*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const wstring path = Join(dir, name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!::DeleteFileW(path.c_str())) Log(L"削除できませんでした: " + path);
            }
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(dir.c_str());
}

bool Move(const wstring& from, const wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

// The moves done so far, undone in reverse order.
struct Journal {
    struct Step {
        wstring From, To;
    };
    std::vector<Step> Moves;
    std::vector<wstring> MadeDirs;

    bool Do(const wstring& from, const wstring& to) {
        if (!Move(from, to)) return false;
        Moves.push_back({from, to});
        return true;
    }
    void Undo() {
        for (auto it = Moves.rbegin(); it != Moves.rend(); ++it)
            if (!Move(it->To, it->From)) Log(L"元に戻せませんでした: " + it->From);
        for (auto it = MadeDirs.rbegin(); it != MadeDirs.rend(); ++it)
            ::RemoveDirectoryW(it->c_str());
    }
};

const wchar_t kAside[] = L"~robna_e.old";

// What the installer without a record placed in the program folder.
const wchar_t* const kUnrecordedFiles[] = {
    L"robna_e.exe",
    L"Qt6Core.dll",
    L"Qt6Gui.dll",
    L"Qt6Widgets.dll",
    L"libgcc_s_seh-1.dll",
    L"libstdc++-6.dll",
    L"libwinpthread-1.dll",
    L"platforms\\qwindows.dll",
    L"styles\\qwindowsvistastyle.dll",
    L"translations\\qtbase_ja.qm",
    L"qt.conf",
    L"robna_e.html",
    L"はじめにお読みください.txt",
    L"licenses\\GPL-3.txt",
    L"licenses\\LGPL-3.txt",
    L"licenses\\MinGW-runtime.txt",
    L"licenses\\Qt-copyright.txt",
    L"licenses\\Qt.txt",
    L"licenses\\robna_e.txt",
    L"uninstall.exe",
};
// Its sample, under the name the game gives its save.
const wchar_t kUnrecordedSample[] = L"robna01.dat";

wstring FullPath(const wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return Lower(path);
    wstring full(size, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(got < size ? got : 0);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return Lower(full);
}

// Whether the entry under key is the first installer's for dir: it names
// dir and holds no record.
bool UnrecordedInstallation(const wstring& key, const wstring& dir) {
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstalledFiles", RRF_RT_ANY, nullptr,
                       nullptr, &bytes) != ERROR_FILE_NOT_FOUND)
        return false;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                       nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                       data.data(), &bytes) != ERROR_SUCCESS)
        return false;
    const wstring location = data.data();
    return !location.empty() && FullPath(location) == FullPath(dir);
}

wstring Reason(DWORD error) {
    wchar_t* text = nullptr;
    ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    wstring reason = text ? text : L"";
    if (text) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
    return reason.empty() ? L"エラー " + std::to_wstring(error) : reason;
}

int Install(const wstring& dir, const wstring& stage, const wstring& key,
            const std::vector<wstring>& keep) {
    const std::map<wstring, Recorded> old = ReadRecord(key);
    // Over the first installer's files: known by name only.
    std::map<wstring, wstring> unrecorded;
    if (UnrecordedInstallation(key, dir)) {
        Log(L"以前のバージョンのインストールを置き換えます。");
        for (const wchar_t* rel : kUnrecordedFiles) unrecorded[Lower(rel)] = rel;
    }
    auto isKept = [&](const wstring& rel) {
        return std::any_of(keep.begin(), keep.end(),
                           [&](const wstring& k) { return Lower(k) == Lower(rel); });
    };
    std::vector<wstring> staged;
    Walk(stage, L"", staged);

    std::vector<Recorded> placed;               // the new record
    std::vector<wstring> add, replace, remove;  // relative paths
    std::map<wstring, bool> inNew;
    for (const wstring& rel : staged) {
        inNew[Lower(rel)] = true;
        const std::optional<FileId> fresh = Identify(Join(stage, rel));
        if (!fresh) {
            Log(L"インストールするファイルを読めません: " + rel);
            return 2;
        }
        const wstring target = Join(dir, rel);
        if (!Exists(target)) {
            add.push_back(rel);
            placed.push_back({rel, *fresh});
            continue;
        }
        const std::optional<FileId> there = Identify(target);
        if (!there) {
            Log(rel +
                L" は、ほかのプログラムが使っているため読めません。"
                L"そのプログラムを終了してから、もう一度インストールしてください。");
            return 2;
        }
        if (*there == *fresh) {
            placed.push_back({rel, *fresh});
            continue;
        }
        const auto was = old.find(Lower(rel));
        if ((was != old.end() && was->second.Id == *there) || unrecorded.count(Lower(rel))) {
            replace.push_back(rel);
            placed.push_back({rel, *fresh});
        } else if (isKept(rel)) {
            Log(rel +
                L" は、インストールしたときから変わっている（またはほかのファイルな）"
                L"ので、そのまま残しました。");
        } else {
            Log(rel +
                L" は、このインストーラーが入れたファイルではありません。"
                L"上書きしないため、インストールを中止しました。");
            return 2;
        }
    }
    for (const auto& [low, r] : old) {
        if (inNew.count(low)) continue;
        const wstring target = Join(dir, r.Rel);
        if (!Exists(target)) continue;
        const std::optional<FileId> there = Identify(target);
        if (there && *there == r.Id)
            remove.push_back(r.Rel);
        else
            Log(r.Rel + L" は、インストールしたときから変わっているので、そのまま残しました。");
    }
    for (const auto& [low, rel] : unrecorded)
        if (!inNew.count(low) && Exists(Join(dir, rel))) remove.push_back(rel);
    if (!unrecorded.empty() && Exists(Join(dir, kUnrecordedSample)))
        Log(wstring(kUnrecordedSample) +
            L" は、以前のバージョンが見本を置いた名前ですが、ゲームのセーブと同じ名前なので、"
            L"上書きも削除もせずにそのまま残しました。見本は 見本\\robna01.dat にあります。");

    const wstring aside = Join(dir, kAside);
    if (Exists(aside)) RemoveTree(aside);
    Journal journal;
    auto fail = [&](const wstring& rel) {
        const DWORD error = ::GetLastError();
        journal.Undo();
        ::RemoveDirectoryW(aside.c_str());
        Log(rel + L" を置き換えられませんでした（" + Reason(error) +
            L"）。前のインストールはそのまま残っています。");
        return 3;
    };
    if (!(replace.empty() && remove.empty())) {
        if (!::CreateDirectoryW(aside.c_str(), nullptr)) return fail(kAside);
        journal.MadeDirs.push_back(aside);
    }
    // The old files aside first, then the new ones in, then the old ones
    // the new version no longer has: a failure anywhere puts all back.
    for (const wstring& rel : replace)
        if (!MakeParents(aside, rel, journal.MadeDirs) ||
            !journal.Do(Join(dir, rel), Join(aside, rel)))
            return fail(rel);
    for (const wstring& rel : add) {
        if (!MakeParents(dir, rel, journal.MadeDirs)) return fail(rel);
    }
    for (const wstring& rel : replace) add.push_back(rel);
    for (const wstring& rel : add)
        if (!journal.Do(Join(stage, rel), Join(dir, rel))) return fail(rel);
    for (const wstring& rel : remove)
        if (!MakeParents(aside, rel, journal.MadeDirs) ||
            !journal.Do(Join(dir, rel), Join(aside, rel)))
            return fail(rel);
    if (!WriteRecord(key, placed)) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return fail(L"InstalledFiles");
    }
    for (const wstring& rel : remove) RemoveEmptyParents(dir, rel);
    RemoveTree(aside);
    RemoveTree(stage);
    return 0;
}

int Uninstall(const wstring& dir, const wstring& key) {
    const std::map<wstring, Recorded> old = ReadRecord(key);
    std::vector<wstring> remove;
    for (const auto& [low, r] : old) {
        const wstring target = Join(dir, r.Rel);
        if (!Exists(target)) continue;
        const std::optional<FileId> there = Identify(target);
        if (there && *there == r.Id)
            remove.push_back(r.Rel);
        else
            Log(r.Rel + L" は、インストールしたときから変わっているので、削除せずに残しました。");
    }
    const wstring aside = Join(dir, kAside);
    if (Exists(aside)) RemoveTree(aside);
    Journal journal;
    if (!remove.empty()) {
        if (!::CreateDirectoryW(aside.c_str(), nullptr)) {
            Log(L"フォルダー " + aside + L" を作れませんでした（" + Reason(::GetLastError()) +
                L"）。");
            return 3;
        }
        journal.MadeDirs.push_back(aside);
    }
    for (const wstring& rel : remove) {
        if (!MakeParents(aside, rel, journal.MadeDirs) ||
            !journal.Do(Join(dir, rel), Join(aside, rel))) {
            const DWORD error = ::GetLastError();
            journal.Undo();
            Log(rel + L" を削除できませんでした（" + Reason(error) + L"）。何も削除していません。");
            return 3;
        }
    }
    for (const wstring& rel : remove) RemoveEmptyParents(dir, rel);
    RemoveTree(aside);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"InstalledFiles");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<wstring> args(argv + 1, argv + argc);
    const bool install = args.size() >= 5 && (args.size() - 5) % 2 == 0 && args[0] == L"install";
    const bool uninstall = args.size() == 4 && args[0] == L"uninstall";
    if (!install && !uninstall) {
        std::fputws(
            L"usage: robna_e_setup install DIR STAGE KEY LOG [--keep REL]...\n"
            L"       robna_e_setup uninstall DIR KEY LOG\n",
            stderr);
        return 1;
    }
    g_log = _wfopen(args[install ? 4 : 3].c_str(), L"ab");
    if (uninstall) return Uninstall(args[1], args[2]);
    std::vector<wstring> keep;
    for (size_t i = 5; i + 1 < args.size(); i += 2) {
        if (args[i] != L"--keep") return 1;
        keep.push_back(args[i + 1]);
    }
    return Install(args[1], args[2], args[3], keep);
}
