/*
 * Loads and saves two kinds of file as a whole: binary files of numbered properties and text files
 * of sections and keys. Both go through the same two helpers, which treat a missing file as empty
 * and replace a file in one step. A property map goes from load through the caller's edit to save,
 * while a profile write splits the text into lines, changes or adds what it needs and joins them
 * again, so the other lines keep their place. No state is kept and no lock is taken here, so a
 * caller that loads, edits and saves must hold one lock across all three steps.
 */
#include "DevServer/PropertyFiles.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

// The literal takes 9 bytes with its closing NUL, which is not part of the format, so the
// signature on disk is 8 bytes.
constexpr qsizetype kMagicSize = sizeof DevPropertyFile::kMagic - 1;
constexpr qsizetype kEntryHeader = 10;  // number, type, length

// The entry of a folder whose name equals `name` without regard to case, or `name` itself.
QString findInFolder(const QString& folder, const QString& name)
{
    // The exact spelling is tried first, so that where two names differ only in case the one asked
    // for wins over the folder's order.
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    // With no match the caller's spelling comes back, which gives a new file the name it was asked
    // for.
    return name;
}

QByteArray readAll(const QString& file, bool* ok)
{
    QFile f(file);
    *ok = true;
    // A missing file is an empty result with `ok` still true; only a file that exists but cannot
    // be opened sets it to false. The callers build on this to create files on their first write.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    return f.readAll();
}

bool writeAll(const QString& file, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and renames it over the target in commit, so a failed
    // or short write leaves the old file as it was.
    QSaveFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

}  // namespace

namespace DevPropertyFile {

QString forLocalPath(const QString& localPath)
{
    const QFileInfo info(localPath);
    QString name = info.fileName();
    // "/share/letter" becomes "/share/letter.0tx", while "/share/archive.def" stays. The extension
    // must be added before the folder is searched, as the search compares whole file names.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".0tx");
    const QString folder = info.path();
    return folder + QLatin1Char('/') + findInFolder(folder, name);
}

std::optional<DevPropertyMap> load(const QString& file)
{
    bool ok = false;
    const QByteArray bytes = readAll(file, &ok);
    if (!ok)
        return std::nullopt;
    DevPropertyMap properties;
    if (bytes.isEmpty())
        return properties;
    if (bytes.size() < kMagicSize || !bytes.startsWith(QByteArrayView(kMagic, kMagicSize)))
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    qsizetype pos = kMagicSize;
    while (pos < bytes.size()) {
        // A whole entry header must be left before any of it is decoded. A file with one property
        // of 3 bytes has 21 bytes: `pos` goes from 8 to 18 after the header and to 21 after the
        // data, which ends the loop.
        if (bytes.size() - pos < kEntryHeader)
            return std::nullopt;
        const uint32_t number = wire::u32(p, size_t(pos));
        const uint16_t type = wire::u16(p, size_t(pos) + 4);
        const uint32_t length = wire::u32(p, size_t(pos) + 6);
        pos += kEntryHeader;
        // The limit is tested on the unsigned value before the cast, and the length is compared
        // with the bytes left instead of being added to `pos`, so no sum can overflow.
        if (length > uint32_t(kMaxPropertyBytes) || qsizetype(length) > bytes.size() - pos || properties.count(number))
            return std::nullopt;
        properties[number] = DevProperty{type, bytes.mid(pos, qsizetype(length))};
        pos += qsizetype(length);
    }
    return properties;
}

bool save(const QString& file, const DevPropertyMap& properties)
{
    // An empty map gives just the signature, which load reads back as no properties. Lengths are
    // not checked here: the caller keeps each property within kMaxPropertyBytes, or load refuses
    // the whole file.
    QByteArray out(kMagic, kMagicSize);
    for (const auto& [number, property] : properties) {
        uint8_t header[kEntryHeader];
        wire::put32(header, 0, number);
        wire::put16(header, 4, property.type);
        wire::put32(header, 6, uint32_t(property.bytes.size()));
        out.append(reinterpret_cast<const char*>(header), kEntryHeader);
        out.append(property.bytes);
    }
    return writeAll(file, out);
}

}  // namespace DevPropertyFile

namespace DevProfileFile {

namespace {

using CodePages::CodePage;

// One line of a profile file, as bytes without its line end.
struct Line
{
    QByteArray bytes;
    QString section;  // the name when the line is a section header
    QString key;      // the key when the line is a "key=value" line
    bool isSection = false;
};

std::vector<Line> parse(const QByteArray& text)
{
    std::vector<Line> lines;
    QList<QByteArray> raw = text.split('\n');
    // Text that ends in a line feed splits into one empty piece too many: "a=1\r\n" gives "a=1\r"
    // and "". Kept, it would add a blank line with each write.
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (QByteArray bytes : raw) {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        Line line{bytes, {}, {}, false};
        const QString decoded = CodePages::decode(CodePage::WindowsLatin1, bytes);
        const QString trimmed = decoded.trimmed();
        // Text behind the "]" is ignored, so "[ Main ] x" is the section "Main". A line with "["
        // but no "]" is no header and may still count as a key line.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            line.isSection = true;
            line.section = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (!trimmed.startsWith(QLatin1Char(';')) && decoded.contains(QLatin1Char('='))) {
            // The key ends at the first "=", so "a=b=c" has the key "a" and the value "b=c". Lines
            // that get neither key nor section are still kept, for write to put back.
            line.key = decoded.left(decoded.indexOf(QLatin1Char('='))).trimmed();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(QStringView text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

}  // namespace

std::optional<QByteArray> read(const QString& file, const QString& section, const QString& key)
{
    bool ok = false;
    const QByteArray text = readAll(file, &ok);
    if (!ok)
        return std::nullopt;
    const QString wantSection = section.trimmed(), wantKey = key.trimmed();
    bool inSection = false;
    for (const Line& line : parse(text)) {
        // Each header decides anew, so a later section of the same name is searched too; the first
        // matching key wins. Its value is returned with blanks intact.
        if (line.isSection)
            inSection = same(line.section, wantSection);
        else if (inSection && !line.key.isEmpty() && same(line.key, wantKey))
            return line.bytes.mid(line.bytes.indexOf('=') + 1);
    }
    return std::nullopt;
}

bool write(const QString& file, const QString& sectionIn, const QString& keyIn, const QByteArray& value)
{
    const QString section = sectionIn.trimmed(), key = keyIn.trimmed();
    // These characters would make parse read the line back as something else: "]" or "=" would end
    // the name early, a leading ";" would make a comment and a line break would start another
    // line.
    if (section.isEmpty() || key.isEmpty() || section.contains(QLatin1Char(']')) || key.contains(QLatin1Char('='))
        || key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(';')) || hasLineBreak(sectionIn)
        || hasLineBreak(keyIn) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
        return false;
    if (!QFileInfo(QFileInfo(file).path()).isDir())
        return false;
    bool ok = false;
    const QByteArray text = readAll(file, &ok);
    if (!ok)
        return false;
    std::vector<Line> lines = parse(text);
    const QByteArray keyLine = CodePages::encodeLossy(CodePage::WindowsLatin1, key) + '=' + value;

    // The section's lines run from its header to the next header; a new key goes behind its last
    // line that is not blank.
    std::optional<size_t> header, insertAt;
    // With the lines "[a]", "x=1", "" and "[b]", a new key in "a" moves `insertAt` from 1 to 2,
    // the blank line leaves it there and "[b]" ends the search, so the key lands before the blank
    // line.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isSection) {
            if (header)
                break;
            if (same(lines[i].section, section)) {
                header = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!header)
            continue;
        if (!lines[i].key.isEmpty() && same(lines[i].key, key)) {
            // Keeps the file's own bytes up to the "=", and with them the spelling and spacing of
            // the key.
            lines[i].bytes = lines[i].bytes.left(lines[i].bytes.indexOf('=') + 1) + value;
            // Marks the key as done; otherwise the code below would insert it a second time.
            insertAt.reset();
            break;
        }
        if (!lines[i].bytes.trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (!header) {
        // A new section is set off by a blank line, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !lines.back().bytes.trimmed().isEmpty())
            lines.push_back(Line{});
        lines.push_back(Line{'[' + CodePages::encodeLossy(CodePage::WindowsLatin1, section) + ']', {}, {}, true});
        lines.push_back(Line{keyLine, {}, key, false});
    } else if (insertAt) {
        lines.insert(lines.begin() + qsizetype(*insertAt), Line{keyLine, {}, key, false});
    }
    QByteArray out;
    for (const Line& line : lines)
        out += line.bytes + "\r\n";
    return writeAll(file, out);
}

}  // namespace DevProfileFile
