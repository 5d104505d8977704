#pragma once
// Server texts: the one rule by which server bytes become text and text becomes server bytes.
//
// A server text is a NUL-terminated byte string. A first byte 0x01 announces UTF-8 (the text follows
// the marker); any other first byte means code page 850 (DOS Latin 1) with byte 0x7F standing for the
// euro sign, which that code page lacks. Windows Latin texts (profile strings and a few records) use
// the same marker but code page 1252, whose own 0x80 is the euro sign, without the 0x7F rule.
// A null pointer and the empty string both stand for the empty text.
//
// Characters without a form in a code page are never an error when writing: each becomes
// CodePages::kSubstituteByte ("?").
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The platform's string-encoding numbers, as they travel through setCString and getData.
enum StringEncoding : unsigned long {
    kStringEncodingUTF8 = 4,
    kStringEncodingWindowsLatin1 = 12,
    kStringEncodingMacOSRoman = 30,
    kStringEncodingDOSLatin1 = 0x80000410,
};

// Reading server bytes.

// The text of a server text. Nothing only when the UTF-8 form stays invalid after the text was also
// tried without its last 2, 3 and 4 bytes (a cut multi-byte character at the end is dropped).
std::optional<QString> CreateMutableStringFromDOSLatin(const char* text);
std::optional<QString> CreateStringFromDOSLatin(const char* text);
// Sets the target to CreateMutableStringFromDOSLatin's text, or to the empty text when it gives none.
void ConvertDOSLatinUTF8(const char* text, QString& target);
// Sets the target to exactly `length` bytes read as code page 850: no marker, no euro rule.
void ConvertDOSLatinUTF8_2(const char* bytes, unsigned long length, QString& target);
// Sets the target to the UTF-8 text, or to the empty text when the bytes are not valid UTF-8.
void ConvertUTF8(const char* text, QString& target);
// The text of a Windows Latin text; nothing when the UTF-8 form is not valid UTF-8 (no retries).
std::optional<QString> CreateMutableStringFromWindowsLatin(const char* text);
std::optional<QString> CreateStringFromWindowsLatin(const char* text);

// Writing text as server bytes.

// The text in code page 1252 with its terminator; the empty C string when the text has no code page
// 1252 form. (The caller owns the result; QByteArray keeps a terminator after its bytes.)
QByteArray CreateDOSLatinUSString(const QString& text);

// Machine helpers.

// The host name without its domain part. On success the buffer holds the name (UTF-8, terminated)
// and *size its length in characters. A name that does not fit the *size bytes given, terminator
// included, is refused: the buffer gets the empty string (when it has a byte), *size 0, false.
bool GetComputerName(char* buffer, unsigned long* size);
// Appends the host name (GetComputerName with 80 bytes) when there is one.
void GetComputerNameString(QString& target);
// The login name of the real user. True only when the name is shorter than *size: it is copied
// zero-filled and *size is its byte length; otherwise the buffer gets the empty string (when it has a
// byte), *size 0, false.
bool GetUserName(char* buffer, unsigned long* size);
// Appends the login name (GetUserName with 80 bytes) when there is one.
void GetUserNameString(QString& target);
// Removes one trailing backslash.
void KillLastBackSlash(QString& path);

namespace ServerStringsDetail {
// GetComputerName's work on a given host name (lets tests use names with and without dots).
bool copyHostName(const char* hostName, char* buffer, unsigned long* size);
}

// The code-page additions of the string classes.
namespace StringCustom {

// Code page 850 with the euro sign as 0x7F; a character without a form becomes "?". Never fails.
QByteArray cStringUsingDOSLatinEncoding(const QString& text);
// Code page 1252 when the whole text fits it (the euro sign as 0x80); otherwise the same bytes as
// cStringUsingDOSLatinEncoding.
QByteArray cStringUsingWindowsLatinEncoding(const QString& text);
// Copies the code page 850 bytes (no euro rule: a euro sign becomes "?") with their terminator into
// the buffer of `maxLength` bytes. A text that does not fit is refused: false, and the buffer holds
// the empty string (when it has a byte).
bool getCStringUsingDOSLatinEncoding(const QString& text, char* buffer, unsigned maxLength);
// Appends the text's bytes in the encoding (lossy) and one zero byte. False, with nothing appended,
// for an encoding not listed in StringEncoding.
bool getData(const QString& text, QByteArray& data, unsigned long encoding);
// getData with code page 850; no euro rule.
bool getDataUsingDOSLatinEncoding(const QString& text, QByteArray& data);

// Sets the receiver to the decoded bytes; a null pointer, a failed conversion or an unknown encoding
// give the empty text. Returns the receiver.
QString& setCString(QString& receiver, const char* bytes, unsigned long encoding);
QString& setCStringUTF8(QString& receiver, const char* bytes);
// Code page 850, no marker, no euro rule.
QString& setCStringDOSLatin(QString& receiver, const char* bytes);

}  // namespace StringCustom

// Paths for the server's requests. A character the code page lacks would name another file, and a
// NUL would cut the path short, so such a path does not convert; nor does one longer than `maxBytes`.
// In Mac OS Roman:
std::optional<QByteArray> MacRomanPath(const QString& path, size_t maxBytes = SIZE_MAX);
// As a server text in code page 850 (the euro sign as 0x7F):
std::optional<QByteArray> DosLatinPath(const QString& path, size_t maxBytes = SIZE_MAX);
