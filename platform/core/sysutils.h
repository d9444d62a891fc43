#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>

// The owner/ownee model of components is Qt's parent/child model.
using TObject = QObject;
using TComponent = QObject;

// Base of every failure the program raises on purpose. Event handlers let it
// escape; the handler guard shows it in the default error display.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that is not a whole number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Removes every character of code 32 or less from both ends. Unlike
// QString::trimmed() this keeps the full-width blank U+3000.
QString Trim(const QString& s);

// A message naming a file: `format` with the name in place of %1, spelt as
// the system spells paths (with backslashes on Windows), as the status bar
// shows it.
QString FileMessage(const QString& format, const QString& fileName);

// Plain signed decimal: no grouping, no leading zeros, "-" for negatives.
QString IntToStr(std::int32_t value);

// Decimal with an optional sign inside the signed 32-bit range, or, without a
// sign, "$", "x", "X", "0x", "0X" followed by hex digits that fit in 32 bits
// (read as that bit pattern). The text is trimmed first. Anything else throws
// EConvertError with "'<trimmed text>' は整数ではありません".
std::int32_t StrToInt(const QString& s);
