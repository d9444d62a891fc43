#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The system calls the Win32 tests make themselves, apart from the program's
// headers, whose names <windows.h> would clash with.

enum class THive { User, Machine };

unsigned long CurrentProcessId();

// The pipe through which a second start hands its file over, under the
// guard's name: one for each user and session.
QString HandOverPipe(const QString& name);
// Who may open that pipe: the access list's entries as "allow SID" or
// "other", empty when the pipe cannot be asked.
QStringList PipeAccess(const QString& pipe);
// Makes a pipe of that name, as someone else could first, for the
// object's life.
class TOtherPipe {
public:
    explicit TOtherPipe(const QString& pipe);
    ~TOtherPipe();
    TOtherPipe(const TOtherPipe&) = delete;
    TOtherPipe& operator=(const TOtherPipe&) = delete;
    bool Made() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};
// This process's user, as a string SID.
QString UserSidString();

// The registry, directly.
void DeleteKeyTree(THive hive, const QString& key);
bool KeyExists(THive hive, const QString& key);
bool SetDword(THive hive, const QString& key, const QString& name, std::uint32_t value);
bool SetString(THive hive, const QString& key, const QString& name, const QString& value);
// The value's type and text (REG_SZ), or false.
bool GetString(THive hive, const QString& key, const QString& name, QString& value, bool& isString);

// Files, by their long names, past MAX_PATH too.
bool MakeFolder(const QString& path);
bool WriteFileLong(const QString& path, const QByteArray& bytes);
bool SetReadOnly(const QString& path, bool readOnly);
// The hidden attribute.
bool SetHidden(const QString& path);
bool IsHidden(const QString& path);
// A file's access list, in the system's text form ("D:P(A;;FA;;;WD)");
// empty when it cannot be read.
QString AccessListOf(const QString& path);
bool SetAccessList(const QString& path, const QString& text);
// A symbolic link at `link` to `target`, which need not exist; false where
// the system makes none (no right to, or no links at all).
bool MakeFileLink(const QString& link, const QString& target);
// Fills the disk of the folder's file with blocks until it is full.
bool FillDisk(const QString& file);

// A file held open by this process without sharing, until it goes.
class THeldFile {
public:
    explicit THeldFile(const QString& path);
    ~THeldFile();
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;
    bool Held() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};
