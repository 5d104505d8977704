#pragma once
// The 8-bit code pages the server speaks: DOS Latin 1 (code page 850), Windows Latin 1 (code page
// 1252) and Mac OS Roman. Qt has no converters for them, so each has its own table here. The lower
// half (0x00 to 0x7F) is ASCII in all three; every byte reads as one character, so decoding never
// fails.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace CodePages {

enum class CodePage { DOSLatin1, WindowsLatin1, MacOSRoman };

// Written in place of a character that has no form in the target code page.
inline constexpr char kSubstituteByte = '?';

// The character a byte stands for.
char16_t toUnicode(CodePage page, uint8_t byte);
// The byte of a character (a code point), or -1 when the code page has none.
int fromUnicode(CodePage page, char32_t ch);

// Every byte as its character; embedded zero bytes included.
QString decode(CodePage page, QByteArrayView bytes);
// Whether every character of the text has a form in the code page.
bool canEncode(CodePage page, QStringView text);
// The text's bytes, or nothing when any character has no form in the code page.
std::optional<QByteArray> encode(CodePage page, QStringView text);
// The text's bytes with kSubstituteByte for each character (one per code point, so a character
// outside the basic plane or a lone surrogate gives one byte) that has no form.
QByteArray encodeLossy(CodePage page, QStringView text);

}  // namespace CodePages
