#pragma once
// Additions to the string classes used everywhere: texts by resource key, numbers with a thousands
// separator, path pieces of mixed "/" and "\" paths, trimming, cutting and comparing by length,
// Base64 decoding.
#include <QByteArray>
#include <QString>

namespace StringCustom {

// The key's text from the table "Resource"; the key itself when the table has no text or an empty
// text for it; the empty text for an empty key.
QString newWithResourceKey(const QString& key);
// newWithResourceKey with the key made from the number ("%lu").
QString newWithResourceID(unsigned long id);
// Sets `target` to newWithResourceKey(key).
void loadWithResourceKey(QString& target, const QString& key);
void loadWithResourceID(QString& target, unsigned long id);

// A text used as a format with one argument, put in once and never expanded itself. A text argument
// takes the first "%@"; a number takes the first integer placeholder (%d, %i, %u with an optional l or
// ll). Without such a placeholder the format is answered unchanged; other placeholders stay as they are.
QString stringWithFormat(const QString& format, const QString& argument);
QString stringWithFormat(const QString& format, long long number);

// The number's decimal text with "." between groups of three digits ("1.500.000").
QString stringFromNumber(int number);

// The part after the last "/"; without "/", after the last "\"; with neither, the whole text.
QString justFileName(const QString& path);
void justFileName(const QString& path, QString& target);
// The part before the last "/"; without "/", before the last "\"; with neither, the whole text.
QString justPathName(const QString& path);
void justPathName(const QString& path, QString& target);
// Sets the target to the part after the last "." of the last path component ("/" and "\" both
// separate components); the empty text when it has no "."; returns the target.
QString& getExtension(const QString& path, QString& target);
// Sets the target to the text; when the text has `size` characters or more, cuts the target to its
// first `size` characters and returns true; otherwise false. A null target does nothing.
bool shortenFileName(const QString& text, QString* target, unsigned size);
// The text's first `length` characters compared with the whole other text (-1, 0, 1). A text shorter
// than `length` compares as itself, so it never equals a longer other text.
int compare(const QString& text, const QString& other, unsigned length);
int caseInsensitiveCompare(const QString& text, const QString& other, unsigned length);
qsizetype count(const QString& text);

// Operations on a mutable text (the receiver is the first argument).
void empty(QString& s);
// Comparison in which runs of digits compare by value ("a2" before "a10"); -1, 0, 1.
int numericalCompare(const QString& s, const QString& other);
// Remove leading, trailing, or leading and trailing blanks; only U+0020 counts.
void trimLeft(QString& s);
void trimRight(QString& s);
void trim(QString& s);
// Sets the receiver to `name` with the extension of its last component replaced by `extension`
// (appended when it has none; an empty extension removes the extension and its dot). A "." in a
// folder name is never touched. A null name or extension leaves the receiver unchanged.
QString& setExtension(QString& s, const QString& name, const QString& extension);
QString& killExtension(QString& s, const QString& name);
// Replaces every occurrence; returns the number of replacements.
qsizetype replaceOccurrencesOfString(QString& s, const QString& find, const QString& replacement);
// Appends "\" unless the text already ends with one (the empty text becomes "\").
QString& addBackSlash(QString& s);
// Keeps the first n characters when n is less than the length.
QString& left(QString& s, unsigned n);
// Drops the first n characters when n is less than the length.
QString& right(QString& s, unsigned n);

}  // namespace StringCustom

namespace StringBase64 {

// The bytes of a Base64 text that may be broken into lines.
QByteArray decodeBase64(const QString& text);
// With `newlines` false the text must be one line.
QByteArray decodeBase64WithNewlines(const QString& text, bool newlines);

}  // namespace StringBase64
