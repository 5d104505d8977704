#pragma once
// Stand-in for keyed archiving: every object is written as a dictionary of its keys, and the
// archive is an XML property list whose top dictionary maps root keys to objects.
//
// Property-list values are held in QVariant: QString (string), bool (true/false), the integer
// types (integer, 64-bit signed), QByteArray (data), QDateTime (date), QVariantMap (dict) and
// QVariantList (array). Reading refuses anything else, and any malformed, oversized or too deeply
// nested input, as a whole.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace PropertyList {

// Dictionaries and arrays nest at most this deep.
constexpr int kMaxDepth = 32;
// The largest archive that reading accepts.
constexpr qsizetype kMaxArchiveSize = 1024 * 1024;

enum class Form {
    Document,  // XML declaration and a <plist> root, indented
    Element,   // the value's element alone, not indented
};

// The value as XML; a null QByteArray when it holds a type a property list cannot carry, a string
// with a character XML 1.0 cannot carry, or nests deeper than kMaxDepth.
QByteArray write(const QVariant& value, Form form = Form::Document);

// The text without the characters XML 1.0 cannot carry (control characters other than tab, line feed
// and carriage return, lone surrogates, U+FFFE and U+FFFF), so that write() accepts it.
QString carriableText(const QString& text);

// The value that the XML holds; nullopt when the input is larger than maxSize, is not UTF-8 (it
// declares another encoding or begins as UTF-16) or is not a well-formed property list of the given
// form.
std::optional<QVariant> read(const QByteArray& xml, Form form = Form::Document,
                             qsizetype maxSize = kMaxArchiveSize);

}  // namespace PropertyList

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can write itself into a keyed archive.
class KeyedArchivable
{
public:
    virtual ~KeyedArchivable() = default;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Collects the keys of one object. The archiver of the archive itself holds the root keys.
class KeyedArchiver
{
public:
    // A null string or an invalid date writes no key.
    void encodeObject(const QString& value, const QString& key);
    void encodeDate(const QDateTime& value, const QString& key);
    void encodeData(const QByteArray& value, const QString& key);
    void encodeInt32(int32_t value, const QString& key);
    void encodeBool(bool value, const QString& key);
    // The object's own keys, nested as a dictionary under the key.
    void encodeObject(const KeyedArchivable& object, const QString& key);

    const QVariantMap& dictionary() const { return m_values; }

    // The archive of the keys collected so far; a null QByteArray when a value cannot be written.
    QByteArray finishEncoding() const;

    // Shorthand for an archive with one object under a root key.
    static QByteArray archivedData(const KeyedArchivable& object, const QString& rootKey);

private:
    QVariantMap m_values;
};

// Reads the keys of one object. A key that holds a value of another type than asked for, or a
// number out of range, marks the coder as failed and reads as missing.
class KeyedUnarchiver
{
public:
    explicit KeyedUnarchiver(QVariantMap values) : m_values(std::move(values)) {}

    // The top dictionary of an archive; nullopt when the data is not a readable archive.
    static std::optional<KeyedUnarchiver> fromData(const QByteArray& data);

    bool containsValueForKey(const QString& key) const { return m_values.contains(key); }
    // A missing key gives a null string, an invalid date, a null QByteArray, 0 or false.
    QString decodeString(const QString& key);
    QDateTime decodeDate(const QString& key);
    QByteArray decodeData(const QString& key);
    int32_t decodeInt32(const QString& key);
    bool decodeBool(const QString& key);
    // The coder of the object nested under the key; nullopt when it is missing or not an object.
    std::optional<KeyedUnarchiver> decodeObject(const QString& key);

    // Whether some key held a value that could not be read as asked.
    bool hasError() const { return m_error; }

private:
    const QVariant* find(const QString& key, int typeId);

    QVariantMap m_values;
    bool m_error = false;
};
