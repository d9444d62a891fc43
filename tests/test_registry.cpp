/*
 * Runs the registry accessor against a store file in a temporary place and checks both its answers
 * and the bytes it leaves on disk. A table of cases drives one parameterised test: it prepares the
 * disk, plays a list of calls on a single accessor, closes it and then compares the file with the
 * expected text. The order matters, because changes reach the file when the accessor is closed, so
 * comparing earlier would see the old bytes. Two further tests check the letter search used to
 * find a key's section quickly, one against a plain look at the bytes and one against Unicode case
 * folding.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/letterscan.h"
#include "platform/core/registry.h"
#include "platform/core/storeformat.h"
#include "support/testutil.h"
#include "test_registry.h"

namespace {

// What lies at the store's path before the accessor is made. UnderRegularFile gives a path whose
// parent is a plain file, so the folder can't be created; DirectoryAsStore puts a folder where the
// file should be. Both must make OpenKey report failure rather than throw.
enum class Setup { NoStore, File, UnderRegularFile, DirectoryAsStore };

// Open and Create both end in OpenKey and differ only in its second argument. Read and Write are
// the integer calls, ReadText and WriteText the string ones; the two kinds are kept apart so that
// a case can ask for a value by the wrong type and expect a throw.
enum class Op { Open, Create, Close, Read, Write, WriteText, ReadText };

// One call on the accessor. Open/Create: `ok` is the expected result. Read:
// `ok` false means it must throw, else it must return `value` (`text` for
// ReadText). Write: `ok` false means it must throw.
struct Step {
    Op op;
    // A key path for Open and Create, a value name for the reads and writes. Close ignores it,
    // which is why its steps pass {}.
    QString arg;
    // For Write the integer to store, for Read the one expected back. Steps that only need `ok` or
    // `text` put a 0 here to reach the later fields.
    std::int32_t value = 0;
    // Defaults to true so that a successful step can stop early: {Op::Read, "Top", 10} expects 10,
    // while a refused one has to spell out {Op::Read, "Top", 0, false}.
    bool ok = true;
    QString text = {};
};

// One row of the table. The rows use designated initialisers, which C++ accepts only in
// declaration order, so moving a field here breaks the rows that name it. A new field needs a
// default that leaves the existing rows meaning what they do now.
struct StoreCase {
    std::string name;
    Setup setup;
    QByteArray before = {};  // the store file for Setup::File
    std::vector<Step> steps;
    // Left empty when there is no file to compare, as with a store that was never created or a
    // folder in its place; the byte comparison is then skipped.
    std::optional<QByteArray> after = {};  // the store file afterwards, byte for byte
    // Compares names only, not contents, so rows with an existing file pair it with `after` to
    // prove that nothing at all changed.
    bool createsNothing = false;           // the folder holds only what the setup made
    std::optional<TRootKey> root = TRootKey::LocalMachine;  // nullopt: the accessor's default
    // Stays true even for rows whose writes were refused: a refused write leaves nothing waiting
    // to be saved, so the last close has nothing to fail on.
    bool stored = true;  // what closing the accessor at the end reports
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as StoreCase. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

// Reads up to the first NUL, so it suits plain text only; bytes with a NUL among them have to go
// through Binary.
QByteArray Raw(const char* s) { return QByteArray(s); }
// Takes the length from the array type, so NULs inside the literal survive, and N - 1 drops the
// terminator the compiler adds. The six bytes of "\x00\xD8\r\x00\n\x00" arrive as an array of
// seven and come out as six; Raw would return none.
template <size_t N>
QByteArray Binary(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

// The sections expected when UNIT1 is created where none of its parents exist: one header for each
// level, with a blank line between them. It stops right after the last header's line end, so a row
// appends its value lines and then the "\n" of the closing blank line. CreateAloneWritesTheKey,
// having no values, appends that "\n" alone.
const QByteArray kFreshParents = Raw(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
)");

// Gathers the things a save must carry through untouched: a comment, a hex value continued over
// two lines, a type the accessor can't read, a section of another root and a [-...] deletion
// header. Mystery sits between two known values, so replacing it shows whether both of its lines
// go and its neighbours stay.
const QByteArray kHandWritten = Raw(R"(REGEDIT4

; placement written by hand
[HKEY_CURRENT_USER\Software\Other]
"Blob"=hex:01,02,03,\
  04,05
"Name"="a \"quoted\" \\ text"

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:00000001
"Mystery"=hex(7):41,00,\
  42,00,00,00
; keep me
"Left"=dword:00000002

[-HKEY_LOCAL_MACHINE\SOFTWARE\Gone]
)");

// The same text after five writes. Top turns from 1 to 100 (hex 64) in its own line, Mystery's two
// lines shrink to one dword, and Height is new, so it follows Left, the section's last value,
// ahead of the blank line. Aboutman had no section and gets one at the end of the file, with -1
// stored as ffffffff. No parent headers are added, since UNIT1's header already names them.
const QByteArray kHandWrittenAfter = Raw(R"(REGEDIT4

; placement written by hand
[HKEY_CURRENT_USER\Software\Other]
"Blob"=hex:01,02,03,\
  04,05
"Name"="a \"quoted\" \\ text"

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:00000064
"Mystery"=dword:00000003
; keep me
"Left"=dword:00000002
"Height"=dword:00000007

[-HKEY_LOCAL_MACHINE\SOFTWARE\Gone]

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\Aboutman]
"Top"=dword:ffffffff

)");

// Garbage inside the key, a header that is not UTF-8, a header cut short and
// a value cut short: the readable values stay readable, the values under the
// broken headers are never taken for the key's own, and everything goes
// back as it was.
const QByteArray kDamaged = Raw("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                                "\"Top\"=dword:0000000a\n") +
                            Binary("\x00\xff\xfe garbage \x01\x02\n") +
                            Raw("\"Left\"=dword:00000014\n"
                                "\"Height\"=dword:000\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNI\xff]\n"
                                "\"Width\"=dword:00000001\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1\n"
                                "\"Width\"=dword:00000002\n");

// The expected file once Width and Height have been written to kDamaged. Neither had a readable
// line in the key, so both count as new and go after Left, the last value that could be read, in
// the order written: 300 is hex 12c, then 5. The cut "Height"=dword:000 line is not repaired or
// reused; it stays where it was, below the new one.
QByteArray DamagedAfter() {
    QByteArray b = kDamaged;
    // Works on a copy, so kDamaged itself stays as the row's starting file. The Left line occurs
    // once in it, which makes this a single insertion.
    b.replace("\"Left\"=dword:00000014\n",
              "\"Left\"=dword:00000014\n\"Width\"=dword:0000012c\n\"Height\"=dword:00000005\n");
    return b;
}

// Bytes 0..250 over and over: NULs, control bytes, invalid UTF-8, and a
// last line without a line end.
QByteArray Garbage() { return Pattern(300); }

// The text as a file in the current export format: UTF-16LE with its mark.
QByteArray Utf16(const QString& text) {
    // The byte order mark comes first, so text that is to be appended to other UTF-16 bytes needs
    // .mid(2) on the result. A second mark in the middle of a file would be a character of its
    // line.
    QByteArray out("\xFF\xFE");
    // Goes by code unit, not by character: a character outside the basic plane is two QChars and
    // becomes four bytes. U+1D11E is the pair D834 DD1E and comes out as 34 D8 1E DD.
    for (const QChar c : text) {
        // Low byte first, then the high one; swapping these two lines would give big-endian units
        // behind a little-endian mark.
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

// Carries Japanese text in a key and in a value, and a surrogate pair in a comment, so a save that
// passes the file through a narrower encoding changes its bytes. Top's 0000000a is also the text
// that the row using this file replaces to build its expected result, so those digits must not
// turn up elsewhere in here.
const QString kVersion5Unit1 = QStringLiteral(
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\ろびな]\r\n"
    "; 𝄞 outside the basic plane\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
    "\"Top\"=dword:0000000a\r\n"
    "\"Name\"=\"ろびな\"\r\n");

// A value line broken by a lone surrogate: damaged, so kept and never read.
QByteArray Version5Damaged() {
    // The damaged unit is D800, stored as 00 D8, set between the last digit of Width and the line
    // end. It has to be added as raw bytes because of the NULs, and the .mid(2) keeps a second
    // mark out of the file.
    return Utf16(kVersion5Unit1) + Utf16("\"Width\"=dword:00000001").mid(2) +
           Binary("\x00\xD8\r\x00\n\x00");
}

// Files in no format the store knows. Each must stay as it is, and no key
// in it opens, so no save can mix its own lines into it.
std::vector<std::pair<const char*, QByteArray>> UnknownStores() {
    // Taking a store known to be readable and spoiling one thing at a time shows that it is this
    // one thing that makes the file unknown.
    const QByteArray regedit4 = kUnit1WithValues;
    QByteArray utf16NoMark = Utf16(QString::fromUtf8(regedit4)).mid(2);
    QByteArray bigEndian("\xFE\xFF");
    // Puts a zero byte in front of every byte, which makes proper big-endian units as long as the
    // text is ASCII.
    for (const char c : regedit4) bigEndian += QByteArray(1, '\0') + c;
    // Details that are easy to miss: chopped(1) leaves an odd number of bytes, so the last unit is
    // half there; mid(9) cuts off "REGEDIT4" and its line end so that another header can take
    // their place. A lone mark is refused here although a file of no bytes at all is taken as an
    // empty store by EmptyFileTakenAsEmptyStore.
    return {
        {"BinaryGarbage", Garbage()},
        {"Utf16WithoutMark", utf16NoMark},
        {"Utf16CutInAUnit", Utf16(QString::fromUtf8(regedit4)).chopped(1)},
        {"Utf16BigEndian", bigEndian},
        {"UnknownHeader", "REGEDIT5\n" + regedit4.mid(9)},
        {"HeaderNotFirst", "\n" + regedit4},
        {"MarkOnly", "\xEF\xBB\xBF"},
        // Only the file's first mark is one; a second is a character of the
        // header line, which is then no header.
        {"Utf8TwoMarks", "\xEF\xBB\xBF\xEF\xBB\xBF" + regedit4},
        {"Utf16TwoMarks", Utf16(QChar(0xFEFF) + QString::fromUtf8(regedit4))},
    };
}

// Builds the rows: a fixed list, then the generated ones. The expected files follow a few rules. A
// value that exists is rewritten in its own line and keeps the spelling of its name; a new one
// goes after the last readable value of the section; a new key's section goes to the end of the
// file. An unfinished value or a file end that can't be followed changes this: new lines go in
// before it, or the key is refused when there is no such place. Added lines use the line ends the
// file already has.
std::vector<StoreCase> StoreCases() {
    // Integers appear as eight lower-case hex digits in two's complement: -4 is fffffffc,
    // INT32_MIN is 80000000, 640 is 00000280. A key also counts as existing when only a deeper
    // key's header names it: in ParentsSpelledByOtherKeysFurtherOn UNIT1 opens because of
    // Unit1\Deeper, yet holds no Top. The new Aboutman header there takes "software" from the
    // first section, "qel" from the second and "Robna_E" from the third.
    std::vector<StoreCase> cases = {
        {.name = "NoStoreOpenFailsAndCreatesNothing",
         .setup = Setup::NoStore,
         .steps = {{Op::Open, kUnit1, 0, false}, {Op::Read, "Top", 0, false}},
         .createsNothing = true},
        {.name = "MissingKeyInExistingStore",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Open, kAboutman, 0, false},
                   {Op::Open, "SOFTWARE\\QEL\\ROBNA_E", 0, true},
                   {Op::Read, "Top", 0, false},
                   {Op::Open, "SOFTWARE\\QEL\\ROBNA_E\\UNIT1\\Deeper", 0, false},
                   {Op::Write, "Top", 1, false}},
         .after = kUnit1WithValues},
        {.name = "FailedOpenLeavesNoKeyOpen",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 10},
                   {Op::Open, kAboutman, 0, false},
                   {Op::Read, "Top", 0, false},
                   {Op::Write, "Top", 1, false}},
         .after = kUnit1WithValues},
        {.name = "NoKeyOpenAtAll",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Read, "Top", 0, false}, {Op::Write, "Top", 1, false}},
         .after = kUnit1WithValues},
        {.name = "DefaultRootIsCurrentUser",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Open, kUnit1, 0, false}},
         .after = kUnit1WithValues,
         .root = std::nullopt},
        {.name = "CreateWithParents",
         .setup = Setup::NoStore,
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::Write, "Top", 10},
                   {Op::Read, "Top", 10},
                   {Op::Create, kUnit1, 0, true},
                   {Op::Read, "Top", 10}},
         .after = kFreshParents + "\"Top\"=dword:0000000a\n\n"},
        {.name = "CreateAloneWritesTheKey",
         .setup = Setup::NoStore,
         .steps = {{Op::Create, kUnit1, 0, true}, {Op::Close, {}}, {Op::Open, kUnit1, 0, true}},
         .after = kFreshParents + "\n"},
        {.name = "SignedRoundTrip",
         .setup = Setup::NoStore,
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::Write, "Left", -4},
                   {Op::Write, "Top", INT32_MIN},
                   {Op::Write, "Width", INT32_MAX},
                   {Op::Read, "Left", -4},
                   {Op::Read, "Top", INT32_MIN},
                   {Op::Read, "Width", INT32_MAX}},
         .after = kFreshParents + "\"Left\"=dword:fffffffc\n\"Top\"=dword:80000000\n"
                                  "\"Width\"=dword:7fffffff\n\n"},
        {.name = "OtherTypesAreNotConverted",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 10},
                   {Op::Read, "Left", -4},
                   {Op::Read, "Width", 0, false},
                   {Op::Read, "Height", 0, false},
                   {Op::Read, "Missing", 0, false},
                   {Op::ReadText, "Width", 0, true, "100"},
                   {Op::ReadText, "Top", 0, false}},
         .after = kUnit1WithValues},
        {.name = "WritingReplacesAnotherType",
         .setup = Setup::File,
         .before = kUnit1WithValues,
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Write, "Width", 640},
                   {Op::Write, "Height", 480},
                   {Op::Read, "Width", 640},
                   {Op::Read, "Height", 480}},
         .after = Raw(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\QEL\ROBNA_E\UNIT1]
"Top"=dword:0000000a
"Left"=dword:fffffffc
"Width"=dword:00000280
"Height"=dword:000001e0
)")},
        {.name = "TextValuesEscaped",
         .setup = Setup::NoStore,
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::WriteText, "Caption", 0, true, R"(C:\dir "x")"},
                   {Op::WriteText, "Bad", 0, false, "two\nlines"},
                   {Op::Read, "Caption", 0, false},
                   {Op::ReadText, "caption", 0, true, R"(C:\dir "x")"},
                   {Op::ReadText, "Bad", 0, false}},
         .after = kFreshParents + "\"Caption\"=\"C:\\\\dir \\\"x\\\"\"\n\n"},
        {.name = "TextValuesReadWithEscapesUndone",
         .setup = Setup::File,
         .before = kHandWritten,
         .steps = {{Op::Open, "Software\\Other", 0, true},
                   {Op::ReadText, "Name", 0, true, R"(a "quoted" \ text)"},
                   {Op::ReadText, "Blob", 0, false},
                   {Op::ReadText, "Missing", 0, false}},
         .after = kHandWritten,
         .root = TRootKey::CurrentUser},
        {.name = "NamesAndPathsIgnoreCaseKeepSpelling",
         .setup = Setup::File,
         .before = Raw(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Qel\robna_e\unit1]
"top"=dword:00000001
)"),
         .steps = {{Op::Open, "\\software\\QEL\\Robna_E\\UNIT1\\", 0, true},
                   {Op::Read, "TOP", 1},
                   {Op::Write, "Top", 2},
                   {Op::Read, "tOp", 2},
                   {Op::Create, kAboutman, 0, true},
                   {Op::Write, "Left", 3}},
         .after = Raw(R"(REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Qel\robna_e\unit1]
"top"=dword:00000002

[HKEY_LOCAL_MACHINE\Software\Qel\robna_e\Aboutman]
"Left"=dword:00000003

)")},
        // The key's parents are spelled by other programs' keys, each
        // matching more of its path than the one before, the first spelling
        // of each part winning; the last matches only as the system folds
        // case ("\xC5\xBF" is a long s).
        {.name = "ParentsSpelledByOtherKeysFurtherOn",
         .setup = Setup::File,
         .before = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software\\Vendor]\n\"Top\"=dword:00000063\n\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\qel\\Other]\n\"Top\"=dword:00000062\n\n"
                   "[HKEY_LOCAL_MACHINE\\\xC5\xBFoftware\\qel\\Robna_E\\Unit1\\Deeper]\n"
                   "\"Top\"=dword:00000061\n",
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 0, false},
                   {Op::Create, kAboutman, 0, true},
                   {Op::Write, "Top", 5}},
         .after = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software\\Vendor]\n\"Top\"=dword:00000063\n\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\qel\\Other]\n\"Top\"=dword:00000062\n\n"
                  "[HKEY_LOCAL_MACHINE\\\xC5\xBFoftware\\qel\\Robna_E\\Unit1\\Deeper]\n"
                  "\"Top\"=dword:00000061\n\n"
                  "[HKEY_LOCAL_MACHINE\\software\\qel\\Robna_E\\Aboutman]\n"
                  "\"Top\"=dword:00000005\n\n"},
        {.name = "UnknownContentKeptByteForByte",
         .setup = Setup::File,
         .before = kHandWritten,
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Write, "Top", 100},
                   {Op::Write, "Height", 7},
                   {Op::Write, "Mystery", 3},
                   {Op::Create, kAboutman, 0, true},
                   {Op::Write, "Top", -1}},
         .after = kHandWrittenAfter},
        {.name = "LastLineWithoutLineEnd",
         .setup = Setup::File,
         .before = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                   "\"Top\"=dword:00000001",
         .steps = {{Op::Open, kUnit1, 0, true}, {Op::Write, "Left", 2}},
         .after = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                  "\"Top\"=dword:00000001\n\"Left\"=dword:00000002\n"},
        {.name = "WindowsLineEndsFollowed",
         .setup = Setup::File,
         .before =
             "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
             "\"Top\"=dword:00000001\r\n",
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 1},
                   {Op::Write, "Top", 5},
                   {Op::Write, "Left", 2}},
         .after =
             "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
             "\"Top\"=dword:00000005\r\n\"Left\"=dword:00000002\r\n"},
        {.name = "DamagedLinesIgnoredAndKept",
         .setup = Setup::File,
         .before = kDamaged,
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 10},
                   {Op::Read, "Left", 20},
                   {Op::Read, "Width", 0, false},
                   {Op::Read, "Height", 0, false},
                   {Op::Write, "Width", 300},
                   {Op::Write, "Height", 5},
                   {Op::Read, "Height", 5}},
         .after = DamagedAfter()},
        {.name = "EmptyFileTakenAsEmptyStore",
         .setup = Setup::File,
         .before = "",
         .steps = {{Op::Open, kUnit1, 0, false},
                   {Op::Create, kUnit1, 0, true},
                   {Op::Write, "Top", 10}},
         .after = kFreshParents + "\"Top\"=dword:0000000a\n\n"},
        {.name = "Utf16Version5KeptInItsOwnFormat",
         .setup = Setup::File,
         .before = Version5Damaged(),
         .steps = {{Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 10},
                   {Op::Read, "Width", 0, false},
                   {Op::ReadText, "Name", 0, true, "ろびな"},
                   {Op::Write, "Top", 5},
                   {Op::Write, "Left", -4},
                   {Op::WriteText, "LastFolder", 0, true, "C:\\セーブ"},
                   {Op::Create, kAboutman, 0, true},
                   {Op::Write, "Height", 7}},
         .after = Utf16(QString(kVersion5Unit1).replace("0000000a", "00000005") +
                        "\"Left\"=dword:fffffffc\r\n\"LastFolder\"=\"C:\\\\セーブ\"\r\n") +
                  Utf16("\"Width\"=dword:00000001").mid(2) + Binary("\x00\xD8\r\x00\n\x00") +
                  Utf16("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n"
                        "\"Height\"=dword:00000007\r\n\r\n")
                      .mid(2)},
        {.name = "Utf8Version5WithoutMark",
         .setup = Setup::File,
         .before = "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
                   "\"Top\"=dword:00000001\r\n",
         .steps = {{Op::Open, kUnit1}, {Op::Read, "Top", 1}, {Op::Write, "Left", 2}},
         .after = "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
                  "\"Top\"=dword:00000001\r\n\"Left\"=dword:00000002\r\n"},
        {.name = "Utf8Version5WithMark",
         .setup = Setup::File,
         .before = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\n"
                   "\"Top\"=dword:00000001\n",
         .steps = {{Op::Create, kUnit1, 0, true}, {Op::Write, "Left", 2}},
         .after = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\n"
                  "\"Top\"=dword:00000001\n\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                  "\"Left\"=dword:00000002\n\n"},
        // A hex value whose last line still asks for more: nothing new may be
        // put after it, or it becomes part of that value.
        {.name = "UnfinishedValueAtEndStaysApart",
         .setup = Setup::File,
         .before = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                   "\"X\"=hex:01,\\",
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::Write, "Top", 1},
                   {Op::Write, "Left", 2},
                   {Op::Close, {}},
                   {Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 1},
                   {Op::Read, "Left", 2},
                   {Op::Write, "X", 5},
                   {Op::Close, {}},
                   {Op::Open, kUnit1, 0, true},
                   {Op::Read, "Top", 1},
                   {Op::Read, "Left", 2},
                   {Op::Read, "X", 5}},
         .after = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                  "\"Top\"=dword:00000001\n\"Left\"=dword:00000002\n\"X\"=dword:00000005"},
        {.name = "UnfinishedValueBeforeHeaderStaysApart",
         .setup = Setup::File,
         .before = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                   "\"A\"=dword:00000001\n\"X\"=hex:01,\\\n"
                   "[HKEY_CURRENT_USER\\Other]\n\"Y\"=dword:00000002\n",
         .steps = {{Op::Create, kUnit1, 0, true}, {Op::Write, "Top", 3}, {Op::Read, "A", 1}},
         .after = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
                  "\"A\"=dword:00000001\n\"Top\"=dword:00000003\n\"X\"=hex:01,\\\n"
                  "[HKEY_CURRENT_USER\\Other]\n\"Y\"=dword:00000002\n"},
        {.name = "NewKeysGoBeforeAnUnfinishedEnd",
         .setup = Setup::File,
         .before = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n\"X\"=hex:01,\\\n",
         .steps = {{Op::Create, kUnit1, 0, true}, {Op::Write, "Top", 10}},
         .after = kFreshParents + "\"Top\"=dword:0000000a\n\n" +
                  "[HKEY_CURRENT_USER\\Other]\n\"X\"=hex:01,\\\n"},
        {.name = "NoPlaceForNewKeys",
         .setup = Setup::File,
         .before = "REGEDIT4\n; C:\\",
         .steps = {{Op::Create, kUnit1, 0, false}, {Op::Write, "Top", 1, false}},
         .after = "REGEDIT4\n; C:\\",
         .createsNothing = true},
        // A file cut between CR and LF: the line gets its LF, never a second CR.
        {.name = "CutBetweenCrAndLfAfterAValue",
         .setup = Setup::File,
         .before = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n"
                   "\"Top\"=dword:00000001\r",
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::Write, "Top", 2},
                   {Op::Open, kAboutman},
                   {Op::Read, "Top", 1}},
         .after = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\Aboutman]\r\n"
                  "\"Top\"=dword:00000001\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
                  "\"Top\"=dword:00000002\r\n\r\n"},
        {.name = "CutBetweenCrAndLfAfterTheHeader",
         .setup = Setup::File,
         .before = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r",
         .steps = {{Op::Create, kUnit1, 0, true},
                   {Op::Write, "Top", 2},
                   {Op::Open, kUnit1},
                   {Op::Read, "Top", 2}},
         .after = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\n"
                  "\"Top\"=dword:00000002\r\n"},
        // Stray CRs before the line ends, as a careless writer leaves them.
        {.name = "StrayCarriageReturnsIgnored",
         .setup = Setup::File,
         .before = "REGEDIT4\r\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\r\n"
                   "\"Top\"=dword:00000001\r\r\n",
         .steps = {{Op::Open, kUnit1}, {Op::Read, "Top", 1}, {Op::Write, "Top", 2}},
         .after = "REGEDIT4\r\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\r\r\n"
                  "\"Top\"=dword:00000002\r\n"},
        {.name = "StoreUnderRegularFileRefusesFullAccess",
         .setup = Setup::UnderRegularFile,
         .steps = {{Op::Create, kUnit1, 0, false},
                   {Op::Open, kUnit1, 0, false},
                   {Op::Write, "Top", 1, false}},
         .createsNothing = true},
        {.name = "DirectoryAsStoreRefusesFullAccess",
         .setup = Setup::DirectoryAsStore,
         .steps = {{Op::Create, kUnit1, 0, false}, {Op::Open, kUnit1, 0, false}},
         .createsNothing = true},
    };
    // The program's own key ends in an unfinished value that the save
    // replaces while it adds others: the new values go in before it, and
    // the next key keeps its lines, in either encoding.
    const QString head = QStringLiteral(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QEL\\ROBNA_E\\UNIT1]\n"
        "\"Top\"=dword:00000064\n");
    // Left and Height come first because they are new and must stand before the unfinished Width;
    // Width then takes the place of its old line, although it was written before Height. It has no
    // line end here since the old line's end, if there is one, belongs to `next`.
    const QString added = QStringLiteral(
        "\"Left\"=dword:00000002\n\"Height\"=dword:00000004\n"
        "\"Width\"=dword:00000003");
    // Starts with the line end that closes the Width line. In the file before the save that line
    // ends in a backslash, so this header directly follows an open continuation and must still be
    // seen as a header.
    const QString next = QStringLiteral(
        "\n[HKEY_CURRENT_USER\\Software\\Other\\Program]\n"
        "\"Keep\"=\"me\"\n");
    // Closes and opens again between the writes and the reads, so the values are read back after a
    // save and a misplaced line would show up here as well as in the byte comparison.
    const std::vector<Step> saveAll = {
        {Op::Open, kUnit1, 0, true}, {Op::Write, "Top", 1},    {Op::Write, "Left", 2},
        {Op::Write, "Width", 3},     {Op::Write, "Height", 4}, {Op::Close, {}},
        {Op::Open, kUnit1, 0, true}, {Op::Read, "Top", 1},     {Op::Read, "Left", 2},
        {Op::Read, "Width", 3},      {Op::Read, "Height", 4}};
    // In both rows Top goes from hex 64 to 1. They differ in what follows the unfinished value:
    // another key's section, or the end of the file with no line end, which the save must not add
    // either.
    const struct {
        const char* name;
        QString before, after;
    } unfinished[] = {
        {"BeforeHeader", head + "\"Width\"=hex:01,02,\\" + next,
         QString(head).replace("00000064", "00000001") + added + next},
        {"AtEnd", head + "\"Width\"=hex:01,02,\\",
         QString(head).replace("00000064", "00000001") + added},
    };
    for (const auto& u : unfinished) {
        // Two layouts in two encodings make four rows. The wide form gets a byte order mark from
        // Utf16, the other has none.
        for (const bool wide : {false, true}) {
            // The parts are joined into names such as UnfinishedReplacedValueAtEndUtf8. GoogleTest
            // wants them unique and made of letters, digits and underscores, so a new entry's name
            // has to keep to that.
            cases.push_back({.name = std::string("UnfinishedReplacedValue") + u.name +
                                     (wide ? "Utf16" : "Utf8"),
                             .setup = Setup::File,
                             .before = wide ? Utf16(u.before) : u.before.toUtf8(),
                             .steps = saveAll,
                             .after = wide ? Utf16(u.after) : u.after.toUtf8()});
        }
    }
    for (const auto& [name, bytes] : UnknownStores()) {
        // Create has to fail just as Open does. If it succeeded, the write after it would have a
        // key to go to, and the save would mix lines of this format into a file of another one.
        cases.push_back({.name = std::string(name) + "LeftAlone",
                         .setup = Setup::File,
                         .before = bytes,
                         .steps = {{Op::Open, kUnit1, 0, false},
                                   {Op::Create, kUnit1, 0, false},
                                   {Op::Write, "Top", 1, false},
                                   {Op::Read, "Top", 0, false}},
                         .after = bytes,
                         .createsNothing = true});
    }
    return cases;
}

// Holds nothing itself; the disk state lives in the StoreFixture made in the test's body.
class StoreTable : public ::testing::TestWithParam<StoreCase> {};

// Plays one row. The disk is prepared and its entries noted before the accessor exists, then the
// steps run in order on that one accessor, so a key opened in one step stays current for the next.
// Only after the last close are the file and the folder inspected.
TEST_P(StoreTable, Runs) {
    const StoreCase& c = GetParam();
    // Declared before the accessor and so destroyed after it: anything the accessor still does in
    // its destructor finds the fixture in place.
    StoreFixture fx;
    switch (c.setup) {
        case Setup::NoStore:
            break;
        case Setup::File:
            WriteAll(fx.Store(), c.before);
            break;
        case Setup::UnderRegularFile:
            // The store path is then pointed below this file. As "plain" is not a folder, neither
            // the robna_e folder nor the store in it can be made.
            WriteAll(fx.Dir() + "/plain", "not a folder");
            fx.UseStore(fx.Dir() + "/plain/robna_e/registry.reg");
            break;
        case Setup::DirectoryAsStore:
            // An ASSERT, because without the folder the row would go on as an ordinary missing
            // store and its Create would succeed.
            ASSERT_TRUE(QDir().mkdir(fx.Store()));
            break;
    }
    // Taken after the setup, so the file or folder it made counts as expected and only what the
    // accessor adds shows as a difference.
    const QStringList entriesBefore = fx.Entries();

    TRegistry reg;
    // Comes before the first step because key paths are looked up under the root. With nullopt the
    // call is left out, and DefaultRootIsCurrentUser then fails to open a key that exists only
    // under the local machine root.
    if (c.root) reg.SetRootKey(*c.root);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        // Steps of the same kind share one EXPECT line, so the line number alone doesn't tell
        // which of them failed; this adds its index and argument to any failure until the end of
        // the loop body.
        SCOPED_TRACE("step " + std::to_string(i) + " " + s.arg.toStdString());
        switch (s.op) {
            case Op::Open:
            case Op::Create:
                EXPECT_EQ(reg.OpenKey(s.arg, s.op == Op::Create), s.ok);
                // A failed open must also drop the key that was open before it. Otherwise the next
                // write would go silently to the old key, which is what FailedOpenLeavesNoKeyOpen
                // looks for.
                EXPECT_EQ(reg.HasCurrentKey(), s.ok);
                break;
            case Op::Close:
                // The result isn't checked here; a save that went wrong shows in the steps after
                // the reopening or in the final comparison.
                reg.CloseKey();
                break;
            case Op::Read:
                // A string is never turned into a number: Width holds the text "100" in
                // kUnit1WithValues, so ReadText returns it while Read has to throw.
                if (s.ok)
                    EXPECT_EQ(reg.ReadInteger(s.arg), s.value);
                else
                    EXPECT_THROW(reg.ReadInteger(s.arg), ERegistryException);
                break;
            case Op::Write:
                // Writing has no such type check: an integer put over a string or hex value
                // replaces it. A refusal is expected where no key is open.
                if (s.ok)
                    EXPECT_NO_THROW(reg.WriteInteger(s.arg, s.value));
                else
                    EXPECT_THROW(reg.WriteInteger(s.arg, s.value), ERegistryException);
                break;
            case Op::WriteText:
                // Text with a line break is refused, as a value has to fit on its line. The row
                // that tries it then reads the name back and expects a throw, so nothing of the
                // refused value may remain.
                if (s.ok)
                    EXPECT_NO_THROW(reg.WriteString(s.arg, s.text));
                else
                    EXPECT_THROW(reg.WriteString(s.arg, s.text), ERegistryException);
                break;
            case Op::ReadText:
                if (s.ok)
                    EXPECT_EQ(reg.ReadString(s.arg), s.text);
                else
                    EXPECT_THROW(reg.ReadString(s.arg), ERegistryException);
                break;
        }
    }

    // Closing the accessor writes what it changed.
    EXPECT_EQ(reg.CloseKey(), c.stored);
    // Must stay below the closing call, since the last changes are not in the file before it.
    if (c.after) {
        // std::string keeps NULs and bytes that are not valid UTF-8, so the UTF-16 and garbage
        // rows are compared in full.
        EXPECT_EQ(ReadAll(fx.Store()).toStdString(), c.after->toStdString());
    }
    // Catches side effects that the byte comparison can't see, such as a folder or an empty store
    // made by an open that then failed.
    if (c.createsNothing) {
        EXPECT_EQ(fx.Entries(), entriesBefore);
    }
    // Done for every row, including those that save successfully: a temporary file or copy used
    // while saving must be gone by now.
    for (const QString& e : fx.Entries())
        EXPECT_FALSE(e.contains(".tmp") || e.startsWith(".qelcopy."))
            << "left behind: " << e.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Store, StoreTable, ::testing::ValuesIn(StoreCases()),
                         [](const auto& info) { return info.param.name; });

// Each way of finding the letter finds the first of its two cases, and
// nothing else, wherever the run starts and ends and wherever in a vector
// the letter lies; bytes one bit away from it never count.
TEST(StoreFormat, EveryLetterScanFindsWhatAByteByByteLookFinds) {
    using Scan = std::ptrdiff_t (*)(const char*, std::ptrdiff_t, std::ptrdiff_t, char);
    // The shared signature lets every variant be held to the same expected answer, and the name
    // tells in a failure which one was wrong. "chosen" is the entry the program calls, so it is
    // tested along with the variants.
    const std::pair<const char*, Scan> scans[] = {{"plain", letterscan::Plain},
                                                  {"sse2", letterscan::Sse2},
                                                  {"avx2", letterscan::Avx2},
                                                  {"chosen", FindLetterEitherCase}};
    // A fixed seed gives the same sequence on each run, so the round number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(20270101);
    // Most of these are one bit away from q (hex 71) or Q (hex 51): 'p' is 70, 's' is 73, 'a' is
    // 61, '1' is 31 and F1 has the top bit added, while 'P', 'S', 'A', 11 and D1 do the same for
    // Q. A scan that masks off more than the case bit would take one of them for the letter.
    const char others[] = {'p', 's',        'a',        '1',    'P',  'S',
                           'A', char(0xF1), char(0xD1), '\x11', '\0', '['};
    for (int round = 0; round < 200; ++round) {
        std::string text(300, ' ');
        for (char& c : text) c = others[random() % sizeof others];
        // Puts in none, one or two letters at random places. None tests the answer for no match,
        // two test that the first one wins, and a letter outside the run must not be reported.
        for (int hits = int(random() % 3); hits > 0; --hits)
            text[random() % text.size()] = random() % 2 ? 'q' : 'Q';
        const auto from = std::ptrdiff_t(random() % 140);
        // `end` is exclusive, and the + 1 lets it reach the full 300 as well as equal `from`. With
        // from = 139 the remainder runs from 0 to 161, so end lies between 139 and 300; an empty
        // run has to give -1.
        const auto end = from + std::ptrdiff_t(random() % (text.size() - from + 1));
        const auto found = std::find_if(text.begin() + from, text.begin() + end,
                                        [](char c) { return c == 'q' || c == 'Q'; });
        // Positions count from the start of the text, not of the run: with from = 40 and the first
        // letter at 52 the answer is 52, not 12.
        const std::ptrdiff_t expected = found == text.begin() + end ? -1 : found - text.begin();
        for (const auto& [name, scan] : scans)
            ASSERT_EQ(scan(text.data(), from, end, 'q'), expected)
                << name << " from " << from << " to " << end << " in round " << round;
    }
}

// Outside its key's section the store is searched for one letter of the
// key's parts, in its two ASCII cases: no other character may be taken for it.
TEST(StoreFormat, NoCharacterBeyondAsciiIsTakenForTheLetterSearchedFor) {
    // Runs through the whole Unicode range above ASCII, so it needs no list of special characters
    // that could go out of date with the case tables in use.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const char32_t folded = QChar::toCaseFolded(c);
        // Leaves only characters outside ASCII that fold to an ASCII letter, such as U+017F, the
        // long s, which folds to s, and U+212A, the Kelvin sign, which folds to k.
        if (folded >= 0x80 || !QChar::isLetter(folded)) continue;
        // Below 0x80 at this point, so the cast to a single UTF-16 unit loses nothing.
        const QString letter{QChar(char16_t(folded))};
        // With such a letter as the only candidate the answer must be 0, no letter to search for.
        // Looking for s in its two ASCII cases would pass over a header spelled with a long s,
        // although the key's path matches it once case is folded.
        EXPECT_EQ(RarestLetter(QStringList{letter}), 0)
            << "U+" << std::hex << unsigned(c) << " folds to " << letter.toStdString();
    }
}

}  // namespace
