/*
 * Edits path strings in C buffers, encodes Base64 and appends C strings to byte data. SetExtension
 * and fncatx build their result in a std::string and hand it to store, which writes all of it or
 * nothing. The separator functions check the space first and then write in place. No state is kept
 * between calls.
 */
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the string when it is terminated inside its buffer, else -1.
long terminatedLength(const char* str, size_t size)
{
    if (!str || size == 0)
        return -1;
    // strnlen stops at the buffer's end, so n equal to size means that no terminating zero was
    // found.
    const size_t n = strnlen(str, size);
    return n < size ? static_cast<long>(n) : -1;
}

// Writes `text` with its terminating zero into the buffer, or refuses without touching it.
char* store(char* dest, size_t destSize, const std::string& text)
{
    // The terminating zero needs a byte too: four characters are refused by a four-byte buffer and
    // fit one of five.
    if (!dest || text.size() >= destSize)
        return nullptr;
    std::memcpy(dest, text.c_str(), text.size() + 1);
    return dest;
}

// Offset of the extension's dot in the last component, or the length when it has none.
size_t extensionOffset(const char* path)
{
    // Each separator forgets the dots before it. "a.b/c" therefore gives 5, its length, and
    // "a.b/c.d" gives 5, the position of the last dot.
    size_t componentStart = 0;
    size_t dot = std::string::npos;
    size_t i = 0;
    for (; path[i]; ++i) {
        if (isSeparator(path[i])) {
            componentStart = i + 1;
            dot = std::string::npos;
        } else if (path[i] == '.') {
            dot = i;
        }
    }
    return dot != std::string::npos && dot >= componentStart ? dot : i;
}

char* appendSeparator(char* str, size_t size, char separator)
{
    const long n = terminatedLength(str, size);
    if (n < 0)
        return nullptr;
    if (n > 0 && str[n - 1] == separator)
        return str;
    // Room is needed for the separator and the zero: "abc" becomes "abc\" in five bytes and is
    // refused in four.
    if (static_cast<size_t>(n) + 2 > size)
        return nullptr;
    str[n] = separator;
    str[n + 1] = '\0';
    return str;
}

}  // namespace

const char* LastStrChar(const char* str)
{
    if (!str)
        return nullptr;
    const size_t n = std::strlen(str);
    return n == 0 ? str : str + n - 1;
}

char* LastStrChar(char* str)
{
    return const_cast<char*>(LastStrChar(static_cast<const char*>(str)));
}

char* AddBackSlash(char* str, size_t size)
{
    return appendSeparator(str, size, '\\');
}

char* AddSlash(char* str, size_t size)
{
    return appendSeparator(str, size, '/');
}

const char* GetExtensionPtr(const char* path)
{
    return path + extensionOffset(path);
}

char* GetExtensionPtr(char* path)
{
    return path + extensionOffset(path);
}

char* SetExtension(char* dest, size_t destSize, const char* src, const char* extension)
{
    if (!dest || !src)
        return nullptr;
    // Built apart first: source and destination may be the same buffer or overlap.
    std::string result(src, extensionOffset(src));
    const char* ext = extension ? extension : "";
    if (*ext == '.')
        ++ext;
    if (*ext) {
        result += '.';
        result += ext;
    }
    return store(dest, destSize, result);
}

char* SetExtension(char* path, size_t size, const char* extension)
{
    // The four-argument form reads its source up to the zero without a limit, so the zero must be
    // known to lie inside the buffer first.
    if (terminatedLength(path, size) < 0)
        return nullptr;
    return SetExtension(path, size, path, extension);
}

char* fncatx(char* dest, size_t destSize, const char* folder, const char* name)
{
    if (!dest)
        return nullptr;
    std::string result(folder ? folder : "");
    // "C:\a" and "/b" give "C:\a\b". An empty folder gets no separator, so the result is then just
    // the name.
    if (!result.empty() && result.back() != '\\')
        result += '\\';
    const char* n = name ? name : "";
    if (*n == '/')
        ++n;
    result += n;
    return store(dest, destSize, result);
}

namespace DataBase64 {

QString encodeBase64(const QByteArray& data)
{
    return encodeBase64WithNewlines(data, true);
}

QString encodeBase64WithNewlines(const QByteArray& data, bool newlines)
{
    const QByteArray flat = data.toBase64();
    if (!newlines)
        return QString::fromLatin1(flat);
    QByteArray lines;
    lines.reserve(flat.size() + flat.size() / 64 + 1);
    // The last line may be shorter but also gets its "\n": 49 bytes encode to 68 characters,
    // giving lines of 64 and 4 and 70 characters in all. Empty data gives no line.
    for (qsizetype at = 0; at < flat.size(); at += 64) {
        lines += flat.mid(at, 64);
        lines += '\n';
    }
    return QString::fromLatin1(lines);
}

}  // namespace DataBase64

namespace DataCustom {

void appendCString(QByteArray& data, const char* str)
{
    if (str)
        data.append(str, static_cast<qsizetype>(std::strlen(str)));
    data.append('\0');
}

void appendCStringZero(QByteArray& data)
{
    data.append('\0');
}

}  // namespace DataCustom
