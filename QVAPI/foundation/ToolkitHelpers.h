#pragma once
// Small stateless helpers of the toolkit that need no widgets: path strings in C buffers, Base64
// encoding and byte appending.
#include <QByteArray>
#include <QString>

#include <cstddef>

// ---------------------------------------------------------------------------------------------------
// Path helpers on zero-terminated byte strings; "\" and "/" both separate components.
// A buffer comes with its size in bytes (the terminating zero included). A result that does not fit
// is refused: the function answers nullptr and leaves the buffer as it was. A path is never cut short.

// The last character; the string itself when it is empty.
const char* LastStrChar(const char* str);
char* LastStrChar(char* str);
// Appends "\" unless the string already ends with one; the empty string becomes "\".
char* AddBackSlash(char* str, size_t size);
// The same with "/".
char* AddSlash(char* str, size_t size);
// The last "." of the last component, or the terminating zero when that component has none.
const char* GetExtensionPtr(const char* path);
char* GetExtensionPtr(char* path);
// Copies `src` into `dest` (they may be the same buffer) with the extension of its last component
// replaced: one leading "." of `extension` is skipped; a non-empty extension is written as "." and the
// extension in place of the old one (or appended); an empty one removes the old extension and its dot.
char* SetExtension(char* dest, size_t destSize, const char* src, const char* extension);
char* SetExtension(char* path, size_t size, const char* extension);
// Copies `folder` into `dest` (they may be the same buffer), adds "\" as AddBackSlash when the result
// is not empty, then appends `name` without one leading "/".
char* fncatx(char* dest, size_t destSize, const char* folder, const char* name);

// ---------------------------------------------------------------------------------------------------
// Base64 of bytes (RFC 4648 alphabet and padding).
namespace DataBase64 {

// In lines of 64 characters, each ending in "\n".
QString encodeBase64(const QByteArray& data);
// With `newlines` false: one line without a line break (for "data:" sources).
QString encodeBase64WithNewlines(const QByteArray& data, bool newlines);

}  // namespace DataBase64

// Appending to byte data.
namespace DataCustom {

// Appends the bytes of the zero-terminated string and one zero byte.
void appendCString(QByteArray& data, const char* str);
// Appends one zero byte.
void appendCStringZero(QByteArray& data);

}  // namespace DataCustom
