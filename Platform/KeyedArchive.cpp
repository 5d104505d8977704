/*
 * Turns a tree of QVariant values into property-list XML and back, and lets objects store and
 * fetch their fields by key on top of that. KeyedArchiver gathers values in a map, with nested
 * objects as maps inside it, and finishEncoding() passes the whole to PropertyList::write().
 * KeyedUnarchiver starts from the map that PropertyList::read() returns and looks values up by key
 * and exact type. The XML layer gives no partial results: one value it cannot handle makes the
 * whole write or read fail.
 */
#include "Platform/KeyedArchive.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace PropertyList {

namespace {

// XML 1.0 carries tab, line feed, carriage return and everything from 0x20 on, except lone
// surrogates and the two non-characters U+FFFE and U+FFFF.
bool isXmlText(const QString& text)
{
    // A surrogate pair is taken in one step: the high half needs a low half after it, and the
    // index then skips that half so that it is not mistaken for a lone one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        } else if (c < 0x20 ? (c != 0x09 && c != 0x0A && c != 0x0D) : (c == 0xFFFE || c == 0xFFFF)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Makes text that writeText() accepts by leaving out the characters XML cannot carry: a, 0x01 and
// b become ab. Text with nothing to leave out comes back as it is.
QString carriableText(const QString& text)
{
    if (isXmlText(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (!QChar::isSurrogate(c) && (c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == 0x09 || c == 0x0A || c == 0x0D)) {
            out += text[i];
        }
    }
    return out;
}

namespace {

bool writeText(QXmlStreamWriter& w, const QString& element, const QString& text)
{
    if (!isXmlText(text))
        return false;
    w.writeStartElement(element);
    // A reader turns a raw carriage return into a line feed; a character reference survives.
    qsizetype from = 0;
    // For a, carriage return, b the search finds index 1: a is written, then the reference, and
    // from becomes 2, which leaves b for the write after the loop. Two returns in a row give two
    // references with no text between them.
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        if (cr > from)
            w.writeCharacters(text.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    if (from < text.size())
        w.writeCharacters(text.mid(from));
    w.writeEndElement();
    return true;
}

// Writes a value by its stored type and recurses for maps and lists. depth counts the containers
// around the value, and a container at kMaxDepth is refused, the same limit readValue() applies.
// After false the output may hold half a document, which write() throws away.
bool writeValue(QXmlStreamWriter& w, const QVariant& value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return writeText(w, QStringLiteral("string"), value.toString());
    case QMetaType::Bool:
        // An empty element of its own stays open until the next write; this one closes at once.
        w.writeStartElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeEndElement();
        return true;
    // These types share one element, so the original width is lost: an Int comes back as LongLong.
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        w.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // The reader parses signed 64-bit numbers, so 9223372036854775807 is the largest that can
        // come back; one more is refused here.
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        w.writeTextElement(QStringLiteral("integer"), QString::number(n));
        return true;
    }
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return false;
        w.writeTextElement(QStringLiteral("date"), date.toUTC().toString(Qt::ISODateWithMs));
        return true;
    }
    case QMetaType::QVariantMap: {
        if (depth >= kMaxDepth)
            return false;
        const QVariantMap map = value.toMap();
        w.writeStartElement(QStringLiteral("dict"));
        // QVariantMap iterates in key order, so the XML does not depend on the order in which keys
        // were inserted.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!writeText(w, QStringLiteral("key"), it.key()) || !writeValue(w, it.value(), depth + 1))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    case QMetaType::QVariantList: {
        if (depth >= kMaxDepth)
            return false;
        const QVariantList list = value.toList();
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant& item : list) {
            if (!writeValue(w, item, depth + 1))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    default:
        return false;
    }
}

// Pull parser for one document; its methods share the position of m_xml. readValue() is entered on
// a start tag and, on success, leaves on the matching end tag, so run() and readContainer() can
// simply ask for the next element afterwards.
class Reader
{
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    std::optional<QVariant> run(Form form)
    {
        if (!nextElement() || !m_xml.isStartElement())
            return std::nullopt;
        std::optional<QVariant> value;
        if (form == Form::Document) {
            if (m_xml.name() != u"plist" || !nextElement() || !m_xml.isStartElement())
                return std::nullopt;
            value = readValue(0);
            // A second value inside plist would turn up here as a start tag and is refused.
            if (!value || !nextElement() || !m_xml.isEndElement())  // the </plist>
                return std::nullopt;
        } else {
            value = readValue(0);
        }
        // Only comments and white space may follow, and the document must end well-formed.
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t != QXmlStreamReader::EndDocument && !skippable(t))
                return std::nullopt;
        }
        if (!value || m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    bool skippable(QXmlStreamReader::TokenType t) const
    {
        return t == QXmlStreamReader::Comment
            || (t == QXmlStreamReader::Characters && m_xml.isWhitespace());
    }

    // Moves to the next start or end tag; false on text, a DTD, a processing instruction, an
    // unresolved entity or a parse error.
    bool nextElement()
    {
        for (;;) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndElement)
                return true;
            // Text in another encoding would be read as malformed characters.
            if (t == QXmlStreamReader::StartDocument) {
                const QStringView encoding = m_xml.documentEncoding();
                if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                    return false;
                continue;
            }
            if (skippable(t))
                continue;
            return false;
        }
    }

    // The character content of the current element, which must hold no elements.
    std::optional<QString> readText()
    {
        QString text(QLatin1String(""));
        // A comment splits the content into several tokens, so the pieces are joined: 12, a
        // comment and 3 read as 123. A child element gives nullopt.
        for (;;) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::Characters)
                text += m_xml.text();
            else if (t == QXmlStreamReader::EndElement)
                return text;
            else if (t != QXmlStreamReader::Comment)
                return std::nullopt;
        }
    }

    // Reads the value whose start tag is current, up to and including its end tag.
    std::optional<QVariant> readValue(int depth)
    {
        // Copied because name() is only a view into the reader, which readText() moves on.
        const QString name = m_xml.name().toString();
        // Checked before the recursion, so deeply nested input is refused instead of using up the
        // stack.
        if (name == u"dict" || name == u"array")
            return depth >= kMaxDepth ? std::nullopt : readContainer(name == u"dict", depth);
        const std::optional<QString> text = readText();
        if (!text)
            return std::nullopt;
        if (name == u"string")
            return QVariant(*text);
        if (name == u"true" || name == u"false") {
            if (!text->trimmed().isEmpty())
                return std::nullopt;
            return QVariant(name == u"true");
        }
        if (name == u"integer") {
            bool ok = false;
            const qlonglong n = text->trimmed().toLongLong(&ok, 10);
            return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
        }
        if (name == u"data") {
            QByteArray base64 = text->toLatin1();
            base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            const QByteArray::FromBase64Result decoded =
                QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            // A non-Latin-1 character became '?' above and fails the decoding.
            return decoded ? std::optional<QVariant>(QVariant(decoded.decoded)) : std::nullopt;
        }
        if (name == u"date") {
            const QDateTime date = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
            return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<QVariant> readContainer(bool isDict, int depth)
    {
        QVariantMap map;
        QVariantList list;
        // For a dict with a as 1 and b as 2, each pass reads a key, moves to the value's start tag
        // and lets readValue() consume it, so the next pass begins at the next key or the
        // container's end tag. An empty container returns on the first pass.
        for (;;) {
            if (!nextElement())
                return std::nullopt;
            if (m_xml.isEndElement())
                return isDict ? QVariant(map) : QVariant(list);
            QString key;
            if (isDict) {
                if (m_xml.name() != u"key")
                    return std::nullopt;
                const std::optional<QString> k = readText();
                // A repeated key, or a key with no value after it, fails the read instead of
                // letting one entry win.
                if (!k || map.contains(*k) || !nextElement() || !m_xml.isStartElement())
                    return std::nullopt;
                key = *k;
            }
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            if (isDict)
                map.insert(key, std::move(*item));
            else
                list.append(std::move(*item));
        }
    }

    QXmlStreamReader m_xml;
};

}  // namespace

QByteArray write(const QVariant& value, Form form)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    if (form == Form::Document) {
        // The line breaks and indents this adds fall between elements, where nextElement() skips
        // them as white space.
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("plist"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    }
    if (!writeValue(w, value, 0))
        return QByteArray();
    // Also closes plist, which is still open here.
    if (form == Form::Document)
        w.writeEndDocument();
    return w.hasError() ? QByteArray() : out;
}

std::optional<QVariant> read(const QByteArray& xml, Form form, qsizetype maxSize)
{
    if (xml.isEmpty() || xml.size() > maxSize)
        return std::nullopt;
    // UTF-8 only: no byte-order mark of UTF-16 or UTF-32, no zero bytes.
    if (xml.startsWith("\xfe\xff") || xml.startsWith("\xff\xfe") || xml.contains('\0'))
        return std::nullopt;
    return Reader(xml).run(form);
}

}  // namespace PropertyList

// A null string stores nothing, so decodeString() finds no entry and returns a null string without
// setting m_error. Invalid dates and null data are left out in the same way.
void KeyedArchiver::encodeObject(const QString& value, const QString& key)
{
    if (!value.isNull())
        m_values.insert(key, value);
}

void KeyedArchiver::encodeDate(const QDateTime& value, const QString& key)
{
    if (value.isValid())
        m_values.insert(key, value);
}

void KeyedArchiver::encodeData(const QByteArray& value, const QString& key)
{
    if (!value.isNull())
        m_values.insert(key, value);
}

// Widened to the type integers have after reading, which decodeInt32() asks find() for.
void KeyedArchiver::encodeInt32(int32_t value, const QString& key)
{
    m_values.insert(key, qlonglong(value));
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    m_values.insert(key, value);
}

// The object writes into an archiver of its own, so its keys cannot collide with those out here.
// The finished map is stored as one value, to be fetched with decodeObject().
void KeyedArchiver::encodeObject(const KeyedArchivable& object, const QString& key)
{
    KeyedArchiver nested;
    object.encodeWithCoder(nested);
    m_values.insert(key, nested.m_values);
}

// One string that XML cannot carry empties the result for the whole archive; carriableText()
// removes such characters beforehand.
QByteArray KeyedArchiver::finishEncoding() const
{
    return PropertyList::write(m_values);
}

// The object sits under rootKey in an outer dict, so reading takes fromData() and then
// decodeObject() with the same key.
QByteArray KeyedArchiver::archivedData(const KeyedArchivable& object, const QString& rootKey)
{
    KeyedArchiver archive;
    archive.encodeObject(object, rootKey);
    return archive.finishEncoding();
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::fromData(const QByteArray& data)
{
    const std::optional<QVariant> top = PropertyList::read(data);
    if (!top || top->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return KeyedUnarchiver(top->toMap());
}

// An absent key and a wrong type both return null, but only the wrong type sets m_error. No
// conversion is tried, so a string holding 5 is an error for decodeInt32(). The pointer leads into
// m_values and is good only while that map stays unchanged.
const QVariant* KeyedUnarchiver::find(const QString& key, int typeId)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return nullptr;
    if (it->typeId() != typeId) {
        m_error = true;
        return nullptr;
    }
    return &*it;
}

QString KeyedUnarchiver::decodeString(const QString& key)
{
    const QVariant* v = find(key, QMetaType::QString);
    return v ? v->toString() : QString();
}

QDateTime KeyedUnarchiver::decodeDate(const QString& key)
{
    const QVariant* v = find(key, QMetaType::QDateTime);
    return v ? v->toDateTime() : QDateTime();
}

QByteArray KeyedUnarchiver::decodeData(const QString& key)
{
    const QVariant* v = find(key, QMetaType::QByteArray);
    return v ? v->toByteArray() : QByteArray();
}

int32_t KeyedUnarchiver::decodeInt32(const QString& key)
{
    const QVariant* v = find(key, QMetaType::LongLong);
    if (!v)
        return 0;
    const qlonglong n = v->toLongLong();
    // Compared in 64 bits before narrowing: 2147483648 sets m_error and gives 0 instead of
    // wrapping to a negative number.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        m_error = true;
        return 0;
    }
    return int32_t(n);
}

// A stored false, an absent key and a wrong type all give false; m_error marks only the last.
bool KeyedUnarchiver::decodeBool(const QString& key)
{
    const QVariant* v = find(key, QMetaType::Bool);
    return v && v->toBool();
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::decodeObject(const QString& key)
{
    const QVariant* v = find(key, QMetaType::QVariantMap);
    if (!v)
        return std::nullopt;
    // The nested reader gets the inner map alone, so its lookups do not reach the outer keys.
    return KeyedUnarchiver(v->toMap());
}
