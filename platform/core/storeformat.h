#pragma once

// The store file's format, apart from any file: a registry export
// ("REGEDIT4" or "Windows Registry Editor Version 5.00", in UTF-8 with or
// without its byte-order mark, or UTF-16LE with it), read for one key at a
// time and changed by splices of its bytes, so that everything not changed
// on purpose stays byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/storeunits.h"

#include <cstring>

enum class TRootKey;

enum class TValueKind { Dword, Text, Other };

// A value of the key as the file holds it, and where its lines lie.
struct TStoreValue {
    QString name;
    TValueKind kind = TValueKind::Other;
    std::uint32_t dword = 0;
    QString text;         // a text value's characters, escapes undone
    qsizetype first = 0;  // start of its first line
    qsizetype end = 0;    // end of its last line (hex values may go on over
                          // several), before the line end
};

// A value to be written, and its data as it goes after the "=".
struct TValueWrite {
    QString name;
    QString data;
    TValueKind kind = TValueKind::Dword;
    std::uint32_t dword = 0;
    QString text;  // a text value as given

    static TValueWrite Dword(const QString& name, std::uint32_t value);
    static TValueWrite Text(const QString& name, const QString& value);
};

// The bytes of the file from `at` to `end` give way to `bytes`.
struct TSplice {
    qsizetype at, end;
    QByteArray bytes;
};

// The name that heads the root's keys in the file.
QString RootName(TRootKey root);
// Key paths are relative to the root; outer backslashes are dropped. False
// for a path with no part, an empty part or a line break.
bool SplitKeyPath(const QString& key, QStringList& parts);
// Names of keys and values compare without regard to case.
bool SameText(const QString& a, const QString& b);

// Where an ASCII letter comes next in the store's text, in either case.
class TLetterSearch {
public:
    void Reset(char16_t letter);
    bool Usable() const { return m_lower != 0; }
    // In units of the text, from `from` on; the text's size when it does
    // not come again.
    qsizetype Next(const QByteArray& bytes, qsizetype from, bool wide) const;

private:
    char m_lower = 0;
};

// The letter of the parts that is seldom found in text and that no
// character beyond ASCII folds to; 0 when they have none.
char16_t RarestLetter(const QStringList& parts);

// What one pass over the store tells about one key: whether it and its
// parents exist, its values and where they lie, and where new lines can go.
class TKeyText {
public:
    // False when the file is in no format this store knows.
    bool Parse(QByteArray bytes, const QString& root, const QStringList& parts);

    // A key exists when it has its own section or a key below it has one,
    // as a registry import would create the parents too.
    bool KeyExists() const { return m_depth >= m_parts.size(); }
    bool HasSection() const { return m_valueAt >= 0; }
    bool CanAddSection() const { return m_sectionAt >= 0; }

    // The value as the registry would hold it after importing the file: the
    // last of its lines wins.
    const TStoreValue* Find(const QString& name) const;

    // The splices, in the file's bytes, that apply the first `count` writes
    // and create the key with its missing parents when `create` is set (or
    // a write needs it). Replaced values keep their place and line end; new
    // ones go after the key's last complete value; new keys go at the end
    // of the file, or before the last header that no unfinished line runs
    // into. None when the splicing went wrong.
    std::optional<std::vector<TSplice>> Splices(const std::vector<TValueWrite>& writes,
                                                qsizetype count, bool create) const;
    // Whether the splices would leave the file as it is.
    bool Unchanged(const std::vector<TSplice>& splices) const;
    // The file with the splices applied, in place; applying what this
    // returns gives back the file as it was. Until then only the bytes are
    // of use: the values and places read from the file no longer fit them.
    std::vector<TSplice> Apply(const std::vector<TSplice>& splices);
    const QByteArray& Bytes() const { return m_bytes; }

private:
    // What the lines under a header belong to: no key we can read, another
    // key, or this one.
    enum class In { Nothing, Other, Key };
    struct TLine {
        qsizetype start = 0, content = 0, next = 0;
        bool continued = false, blank = true;
    };
    struct TTextSplice {
        qsizetype at, end;  // in units
        QString text;
    };

    void Reset(const QString& root, const QStringList& parts);
    bool ReadFormat();
    TLine Line(qsizetype start) const;
    void Scan();
    qsizetype Section(qsizetype at);
    qsizetype ValueLine(qsizetype at);
    qsizetype PastHeader(qsizetype at);
    qsizetype NextUseful(qsizetype at);
    bool UpdateLetter();
    void PlaceForNewKeys();
    In SectionHeader(const TLine& line);
    template <typename View>
    In Header(View s);
    template <typename View>
    qsizetype MatchParts(View inner);
    bool KnownOther(qsizetype from) const;
    qsizetype MostParts(qsizetype from);
    qsizetype MostPartsAfterRoot(qsizetype from, qsizetype i, qsizetype j, bool known);
    int NextName(qsizetype& i, const QString& name) const;

    void Replaced(const std::vector<TValueWrite>& writes, qsizetype count,
                  std::vector<TTextSplice>& splices, QStringList& added) const;
    static void AddLine(QStringList& names, QStringList& lines, const QString& name,
                        const QString& line);
    std::optional<TTextSplice> Insertion(const QString& values) const;
    QString NewSections(const QString& values) const;
    QString HeaderLine(qsizetype parts) const;
    // What has to come before new lines put at `at`.
    QString Fix(qsizetype at) const { return at == m_text.Size() ? m_tailFix : QString(); }

    QByteArray m_bytes;
    TUnits m_text;
    QString m_eol;
    QString m_tailFix;  // ends an unfinished last line
    QString m_root;
    QStringList m_parts;
    QStringList m_spelling;  // the key's parts as the file first spells them
    std::vector<bool> m_spelled;
    std::vector<bool> m_asciiParts;
    std::vector<qsizetype> m_cuts;  // scratch for reading headers
    QByteArray m_known;             // a header's start that names the root and
    qsizetype m_knownUnits = 0;     // the first m_knownParts of the key's parts
    qsizetype m_knownParts = -1;
    qsizetype m_depth = 0;  // how many of the key's parts have a section at or below them
    std::vector<TStoreValue> m_entries;  // the key's values, in file order
    qsizetype m_valueAt = -1;            // where new values go: after the last complete one
    qsizetype m_sectionAt = -1;          // where new keys go
    bool m_sectionBlank = false;         // whether a blank line must come before them
    In m_in = In::Nothing;               // what the lines being read belong to
    bool m_continuing = false;           // whether the last value goes on
    TLetterSearch m_letter;              // what a header that matters holds
    qsizetype m_letterParts = -1;        // of how many of the key's parts
};
