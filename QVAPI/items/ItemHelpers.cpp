/*
 * Collects the helpers that turn item data into its stored forms and back: addresses, attendee
 * lines, "@@NUMBERLIST" entries, encoded texts, side files and whole-file copies. Attendees make a
 * round trip, as db_WriteAttendees appends one line each to a property and db_ReadAttendees hands
 * such lines to parseAttendeeLine, so the two formats must change together. ConvertUnicode encodes
 * the fields of those lines and may put a marker byte in front. The side-file helpers share the
 * numbering of SideFileExtension. The three copy functions run through copyWholeFile, which
 * reports to an observer kept per thread.
 */
#include "QVAPI/items/ItemHelpers.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/CopyProgress.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>
#include <utility>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kDisplayAsSQLAddresses = 14;

// The content-id table of an item's property file: a content id (DOS Latin 1, NUL-terminated within
// 255 bytes) and the attachment's display name behind it.
constexpr uint32_t kCidTableProperty = 16;
// The content id takes the first 255 bytes and leaves 355 - 255 = 100 for the display name.
constexpr size_t kCidEntrySize = 355;
constexpr size_t kCidNameOffset = 255;

// Attachment list entries: the file name (server text) 85 bytes into each 208-byte entry.
constexpr int32_t kBinFileHdrSize = 208;
constexpr size_t kBinFileNameOffset = 85;
constexpr size_t kBinFileNameWidth = 119;

// A read shorter than this block ends the copy loop.
constexpr int32_t kCopyBlock = 4000;
constexpr int32_t kOpenSourceFlags = APIFILE_BINARY | APIFILE_RDONLY;
constexpr int32_t kOpenTargetFlags = APIFILE_BINARY | APIFILE_TRUNC | APIFILE_CREAT | APIFILE_WRONLY;
constexpr int32_t kMode0600 = APIFILE_S_IREAD | APIFILE_S_IWRITE;

// CheckExtension stops at the null pointer, so a new extension has to go before it; the same holds
// for the two lists below.
const char* const kPictureExtensions[] = {"JPG", "JPE", "JPEG", "GIF", "BMP", "TIF", "TIFF", "PNG", "TGA", nullptr};
const char* const kAudioExtensions[] = {"WAV", "MP3", "WMA", "AAC", nullptr};
const char* const kVideoExtensions[] = {"MPG", "MPEG", "AVI", "WMV", "JPM", "MP4", "MOV", "M4V", "ASF", "MKV", nullptr};

// The text of a NUL-terminated field of `width` bytes, read as a server text.
QString serverText(const uint8_t* bytes, size_t offset, size_t width)
{
    // The length is bounded by the field, so a field filled to its last byte does not run into the
    // next one. The string copied from it supplies the NUL the conversion needs.
    const size_t n = wire::textLength(bytes, offset, width);
    const std::string text(reinterpret_cast<const char*>(bytes) + offset, n);
    QString out;
    ConvertDOSLatinUTF8(text.c_str(), out);
    return out;
}

// Each thread has its own observer, so copies on different threads do not report to each other's
// and no lock is needed.
CopyProgress& threadCopyProgress()
{
    thread_local CopyProgress observer;
    return observer;
}

// A null account stands for a local file on that side. The copy counts as complete when the bytes
// written equal the source's length, the buffered data was sent and the target closed without
// error. On failure nothing here removes the target, which may hold part of the data.
bool copyWholeFile(const std::shared_ptr<CApiAccount>& sourceAccount, const QString& source,
                   const std::shared_ptr<CApiAccount>& targetAccount, const QString& target)
{
    CApiFile in(sourceAccount);
    CApiFile out(targetAccount);
    // The source is opened first: opening the target empties it, and a missing source must not
    // cost an existing target its content.
    if (!in.open(source, kOpenSourceFlags, APIFILE_SH_DENYNO))
        return false;
    if (!out.open(target, kOpenTargetFlags, APIFILE_SH_DENYWR, kMode0600))
        return false;
    tag_WINSTAT32 status;
    // The status carries the times; its 32-bit size cannot tell the length of a large file.
    const bool haveStatus = in.getFStat(&status) == 0;
    const int64_t length = in.length64();
    std::array<char, kCopyBlock> block;
    int64_t copied = 0;
    // A length of -1 skips the loop and fails the copy.
    bool complete = length >= 0;
    while (complete) {
        const int32_t n = in.read(block.data(), kCopyBlock);
        if (n <= 0)
            break;
        if (out.write(block.data(), n) != n) {
            complete = false;
            break;
        }
        copied += n;
        // The observer gets the size of this block, not the running total, and gets it after the
        // block was written. An empty observer is skipped.
        if (const CopyProgress& progress = threadCopyProgress())
            progress(n);
        if (n < kCopyBlock)
            break;
    }
    // A read that broke off early looks like the end of the file: only the length tells them apart.
    if (copied != length)
        complete = false;
    // Bytes still buffered for a server target would reach it after the times were set, and
    // change them again: a seek sends them first.
    if (complete && targetAccount && out.seek64(0, 1) < 0)
        complete = false;
    // The times are a courtesy: a target that refuses them does not fail the copy.
    if (complete && haveStatus) {
        _utimbuf times;
        times.actime = status.accessTime();
        times.modtime = status.modificationTime();
        out.setTime(&times);
    }
    in.close();
    // The close sends what is still buffered; a write the server did not take fails it.
    if (!out.close())
        complete = false;
    return complete;
}

// The longest attendee property read: far beyond any meeting, and a bound on what a server may send.
constexpr int32_t kMaxAttendeeProperty = 1 << 20;
constexpr uint32_t kAttendeeRead = 2;
constexpr uint32_t kAttendeeAppend = 1;

// One field of an attendee line as server bytes: characters the line cannot carry are dropped
// (a quote or "<" would end a name early, a line break would start another attendee).
QByteArray attendeeField(QString text, const char* drop)
{
    for (const char* c = drop; *c; ++c)
        text.remove(QLatin1Char(*c));
    QString utf8;
    return ConvertUnicode(text, utf8, true);
}

bool isBlank(char c)
{
    // The character functions of the C library are undefined for negative values, which bytes from
    // 0x80 up have where char is signed; the cast prevents that.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

QString serverText(const QByteArray& bytes)
{
    QString out;
    ConvertDOSLatinUTF8(bytes.constData(), out);
    return out;
}

// The numbers that close a whole attendee line: ",%08lX,%08lX,%08lX %08lX". Null when the line does
// not end with them.
const char* numbersTail(const char* begin, const char* end)
{
    constexpr const char* kShape = ",HHHHHHHH,HHHHHHHH,HHHHHHHH HHHHHHHH";
    const qsizetype length = qsizetype(std::strlen(kShape));
    while (end > begin && isBlank(end[-1]))
        --end;
    if (end - begin < length)
        return nullptr;
    const char* tail = end - length;
    for (qsizetype i = 0; i < length; ++i) {
        if (kShape[i] == 'H' ? !isHexDigit(tail[i]) : tail[i] != kShape[i])
            return nullptr;
    }
    return tail;
}

// Parses one attendee line into the list. False when a display name has no closing quote: that
// ends the reading of the list.
bool parseAttendeeLine(const QByteArray& line, CApiAddresses& list)
{
    const char* p = line.constData();
    const char* const end = p + line.size();
    // A line we wrote ends with all four numbers: taken from the end, an address may hold a comma
    // followed by a hex digit. Other lines end the address at the first such comma.
    const char* const tail = numbersTail(p, end);
    while (p < end && isBlank(*p))
        ++p;
    QByteArray name;
    if (p < end && *p == '"') {
        const char* q = ++p;
        // A closed name may hold brackets; only an unclosed one ends at "<".
        const bool closed = std::find(p, end, '"') != end;
        while (q < end && *q != '"' && (closed || *q != '<'))
            ++q;
        // Neither a quote nor "<" was found, so there is no telling where the name ends.
        if (q == end)
            return false;
        name = QByteArray(p, std::min<qsizetype>(q - p, kMaxAttendeeText));
        p = q + 1;
    }
    while (p < end && isBlank(*p))
        ++p;
    if (p < end && *p == '<')
        ++p;
    QByteArray address;
    const char* const addressEnd = tail ? tail : end;
    while (p < addressEnd && *p != '>' && (tail || !(*p == ',' && p + 1 < end && isHexDigit(p[1])))) {
        if (*p == '<')
            address.clear();
        else if (address.size() < kMaxAttendeeText)
            address += *p;
        ++p;
    }
    // Skips the closing bracket and whatever else stands between the address and the numbers.
    if (tail)
        p = tail;
    if (p < end && *p == '>')
        ++p;
    while (p < end && isBlank(*p))
        ++p;
    // All four start at zero, since sscanf leaves those it does not reach untouched:
    // ",0000001F,00000002" gives user id 31, flags 2 and zero tracking numbers.
    unsigned int uid = 0, flags = 0;
    uint32_t tracking[2] = {0, 0};
    if (p + 1 < end && *p == ',' && isHexDigit(p[1])) {
        const std::string numbers(p + 1, end);
        unsigned int t1 = 0, t2 = 0;
        std::sscanf(numbers.c_str(), "%08X,%08X,%08X %08X", &uid, &flags, &t1, &t2);
        tracking[0] = t1;
        tracking[1] = t2;
    }
    list.addAttendee(serverText(address), serverText(name), int32_t(uid), flags, tracking);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Addresses and names

bool QVIsMailAddress(const QString& text)
{
    if (text.isEmpty())
        return true;
    int digits = 0, letters = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            ++digits;
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            ++letters;
    }
    return letters < digits ? IsMailAddressEx(text) : true;
}

bool IsMailAddressEx(const QString& text)
{
    if (text.isEmpty())
        return true;
    const qsizetype at = text.indexOf(u'@');
    if (at < 0)
        return false;
    const qsizetype dot = text.indexOf(u'.', at + 1);
    return dot >= 0 && text.size() - (dot + 1) >= 2;
}

// Judges by the address's preferred type, not by the form of its text.
bool IsEMailAddress(const CApiAddress* address)
{
    if (!address)
        return false;
    const int32_t type = address->getPreferredType();
    return type == PREFTYPE_EMAIL || type == PREFTYPE_SECOND_EMAIL;
}

bool IsSQLAddressArchive(const TSendRec* record)
{
    return record && record->DisplayAs() == kDisplayAsSQLAddresses;
}

// Turns "Last, First" into "First Last", splitting at the first comma; a name without a comma
// stays as it is.
void CheckDisplayName(QString& name)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return;
    // Both parts go in with a single arg call, so a "%2" inside a name is not taken for a place
    // marker.
    name = QStringLiteral("%1 %2").arg(name.mid(comma + 1).trimmed(), name.left(comma).trimmed());
}

// With a comma, all three strings are rewritten. Without one, the last blank divides the name, so
// "Anna Maria Last" gives "Anna Maria" and "Last". A single word becomes the last name, and
// firstName keeps whatever the caller had in it.
void CheckDisplayNameSplit(QString& name, QString& firstName, QString& lastName)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma >= 0) {
        firstName = name.mid(comma + 1).trimmed();
        lastName = name.left(comma).trimmed();
        name = QStringLiteral("%1 %2").arg(firstName, lastName);
        return;
    }
    const qsizetype blank = name.lastIndexOf(u' ');
    if (blank >= 0) {
        firstName = name.left(blank).trimmed();
        lastName = name.mid(blank + 1).trimmed();
        return;
    }
    lastName = name.isNull() ? QStringLiteral("") : name;
}

// Appends to the array without clearing it. All blanks go, inner ones too, and empty parts are
// kept: "a b,,c" adds "ab", an empty entry and "c".
void AddressesToArray(const char* text, QStringList& array)
{
    if (!text)
        return;
    QString decoded;
    ConvertDOSLatinUTF8(text, decoded);
    const QStringList parts = decoded.split(u',');
    for (QString part : parts)
        array.append(part.remove(u' '));
}

// ---------------------------------------------------------------------------------------------
// Attendee list property

int32_t db_ReadAttendees(const std::shared_ptr<CApiAccount>& account, const QString& propertyFile,
                         CApiAddresses& list, uint32_t number)
{
    PropertyFile opened(handleOf(account), propertyFile, kAttendeeRead);
    PropertyDescriptor* property = opened.get();
    if (!property)
        return 0;
    // The whole property at once: a line may be longer than any one read would take.
    const int32_t size = SLReadProperty(property, number, nullptr, 0, nullptr, 0);
    QByteArray bytes;
    if (size > 0 && size <= kMaxAttendeeProperty) {
        bytes.resize(size);
        int32_t position = 0;
        // A failed read answers a negative number, which becomes an empty buffer; a shorter read
        // than announced keeps the bytes that came.
        bytes.truncate(std::max(0, SLReadProperty(property, number, bytes.data(), uint32_t(size), &position, 0)));
    }
    // The bytes are in memory by now, so the file need not stay open while the lines are parsed.
    opened.close();

    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Attendees from the lines before this one stay in the list.
        if (!parseAttendeeLine(line, list))
            break;
    }
    return 0;
}

uint32_t db_WriteAttendees(const std::shared_ptr<CApiAccount>& account, const QString& propertyFile,
                           CApiAddresses& list, uint32_t number, uint32_t options)
{
    // An empty list returns before the file is opened and leaves the stored property as it is. The
    // overload on an open property deletes it first, even for an empty list.
    if (list.getCount() == 0)
        return 0;
    PropertyFile opened(handleOf(account), propertyFile, PROPOPEN_WRITE);
    PropertyDescriptor* property = opened.get();
    if (!property)
        return 0;
    const uint32_t count = db_WriteAttendees(property, list, number, options);
    // The count is passed on only when the close succeeded too, so a result above 0 means that
    // both writing and closing went through.
    const bool closed = opened.close();
    return closed ? count : 0;
}

uint32_t db_WriteAttendees(PropertyDescriptor* property, CApiAddresses& list, uint32_t number, uint32_t options)
{
    if (!property)
        return 0;
    // The lines below are appended one by one, so the former content has to go first or the old
    // attendees would stay in front of the new ones.
    SLDeleteProperty(property, number);
    const std::vector<CApiAddressElement> elements = list.arrAddresses();
    int32_t position = 0;
    for (const CApiAddressElement& element : elements) {
        const auto attendee = std::dynamic_pointer_cast<CApiAttendee>(element.address);
        // Plain addresses in the list have no flags or tracking numbers and get no line.
        if (!attendee)
            continue;
        // The default role is stored in the attendee itself, so the caller's list changes along
        // with the written line.
        if ((attendee->flags() & ATTENDEE_ROLE_MASK) == 0)
            attendee->setFlags(attendee->flags() | ATTENDEE_ROLE_REQUIRED);
        // For an invitation the answer bits are replaced by "invited" in the written line alone;
        // the attendee keeps the answer it has.
        const uint32_t flags = (options & kAttendeesWriteInvited)
                                   ? ((attendee->flags() & ~uint32_t(ATTENDEE_ANSWER_MASK)) | ATTENDEE_INVITED)
                                   : attendee->flags();
        QString address, name;
        attendee->getPreferredAddress(address);
        // An address of nothing but blanks and characters a line cannot carry would be read back as none.
        const QByteArray addressField = attendeeField(address, "<>\r\n");
        if (addressField.trimmed().isEmpty())
            continue;
        attendee->getDisplayName(name);
        QByteArray line;
        if (!name.isEmpty()) {
            // A name of nothing the line can carry would be read back as none, and the next save would
            // write the address in its place: write the address in its place now.
            QByteArray nameField = attendeeField(name, "\"<\r\n");
            if (nameField.isEmpty())
                nameField = attendeeField(address, "\"<\r\n");
            line = '"' + nameField + "\" <" + addressField + '>';
        } else {
            // Without brackets the address ends where the numbers start, which the reader finds
            // from the end of the line.
            line = addressField;
        }
        // The line's tail takes 36 characters, 2 for the line end and 1 for the NUL, 39 of the 48
        // bytes.
        char numbers[48];
        std::snprintf(numbers, sizeof numbers, ",%08X,%08X,%08X %08X\r\n", unsigned(attendee->userID()), unsigned(flags),
                      unsigned(attendee->trackingID()[0]), unsigned(attendee->trackingID()[1]));
        line += numbers;
        // The same position variable runs through all the writes. A short write gives 0, and the
        // lines written before it stay in the property.
        if (SLWriteProperty(property, number, PROPTYPE_STRING, line.constData(), uint32_t(line.size()), &position,
                            kAttendeeAppend) != int32_t(line.size()))
            return 0;
    }
    // Counts the list's elements, including those that got no line.
    return uint32_t(elements.size());
}

// ---------------------------------------------------------------------------------------------
// "@@NUMBERLIST" entries

char* FormatNumberListEntry(int32_t kind, CApiAddress& address, char* buffer, size_t size, bool usePreferred,
                            uint32_t* counter)
{
    static constexpr char kPrefix[] = "@@NUMBERLIST ";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    if (!buffer || size == 0)
        return nullptr;
    buffer[0] = '\0';
    if (size <= kPrefixLength)
        return nullptr;
    std::memcpy(buffer, kPrefix, kPrefixLength + 1);

    const char* channel = "";
    QString value;
    bool counted = false;
    if (usePreferred) {
        switch (address.getPreferredType()) {
        case PREFTYPE_FAX:
            channel = "fax: ";
            address.getFaxNumber(value);
            counted = true;
            break;
        case PREFTYPE_SECOND_FAX:
            channel = "fax: ";
            address.getAltFaxNumber(value);
            counted = true;
            break;
        case PREFTYPE_PHONE:
            channel = "dirov: ";
            address.getPhoneNumber(value);
            counted = true;
            break;
        case PREFTYPE_SMS:
            channel = "sms: ";
            address.getSMSNumber(value);
            counted = true;
            break;
        case PREFTYPE_EMAIL:
        case PREFTYPE_SECOND_EMAIL:
            channel = "eMail: ";
            address.getEMail(value);
            break;
        default:
            return buffer;
        }
    } else {
        switch (kind) {
        case NUMBERLIST_EMAIL:
            channel = "eMail: ";
            address.getEMail(value);
            break;
        case NUMBERLIST_FAX:
            channel = "fax: ";
            address.getFaxNumber(value);
            counted = true;
            break;
        case NUMBERLIST_DIROV:
            channel = "dirov: ";
            address.getPhoneNumber(value);
            counted = true;
            break;
        case NUMBERLIST_SMS:
            channel = "sms: ";
            address.getSMSNumber(value);
            counted = true;
            break;
        // An unknown kind leaves the value empty, so the buffer is emptied further down.
        default:
            break;
        }
    }
    // The entry is one job line: a line break in the value would start a command line of its own.
    value.remove(u'\r');
    value.remove(u'\n');
    // A NUL inside the value would end the C string early, before the rest of the number.
    value.remove(QChar(0));
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(value);
    const size_t channelLength = std::strlen(channel);
    // The comparison includes equality to keep a byte for the NUL: a 6-byte fax number needs 13 +
    // 5 + 6 = 24 bytes, so the buffer must have at least 25.
    if (kPrefixLength + channelLength + size_t(bytes.size()) >= size) {
        buffer[0] = '\0';
        return nullptr;
    }
    // E-mail entries are not counted, and an entry that does not fit has returned before this
    // point.
    if (counted && counter)
        ++*counter;
    if (bytes.isEmpty()) {
        buffer[0] = '\0';
        return buffer;
    }
    char* end = buffer + kPrefixLength;
    std::memcpy(end, channel, channelLength);
    end += channelLength;
    std::memcpy(end, bytes.constData(), size_t(bytes.size()));
    end += bytes.size();
    *end = '\0';
    return end;
}

// ---------------------------------------------------------------------------------------------
// Text conversions

QByteArray ConvertUnicode(const QString& text, QString& out, bool dosLatin)
{
    bool single = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u > 0xFF && u != 0x20AC) || u == 0x00A9 || u == 0x00AE || u == 0x2122) {
            single = false;
            break;
        }
    }
    // A first byte 0x01 would be read back as the marker: such a text travels as UTF-8 as well.
    if (single && !text.startsWith(QChar(0x0001)))
        return dosLatin ? StringCustom::cStringUsingDOSLatinEncoding(text)
                        : StringCustom::cStringUsingWindowsLatinEncoding(text);
    out = QChar(0x0001) + text;
    return out.toUtf8();
}

QByteArray ConvertUnicode(const QString& text, QString& out, bool dosLatin, uint32_t /*unused*/)
{
    return ConvertUnicode(text, out, dosLatin);
}

// Adds a line end in every case, also to an empty text or one that already ends with a line break.
void MakePlainTextCRLF(QString& text)
{
    text.replace(u'\t', u' ');
    // Existing pairs are reduced to "\n" first, or the next step would turn "\r\n" into "\r\r\n".
    // A lone "\r" is left alone.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    text += QLatin1String("\r\n");
}

// ---------------------------------------------------------------------------------------------
// Paths and side files

void GetServerNameFromPath(const QString& path, QString& out)
{
    out.clear();
    if (path.size() < 2)
        return;
    QStringView p(path);
    if (p.startsWith(QLatin1String("\\\\")))
        p = p.mid(2);
    if (p.startsWith(u'\\'))
        p = p.mid(1);
    if (p.startsWith(QLatin1String("//")))
        p = p.mid(2);
    if (p.startsWith(u'/'))
        p = p.mid(1);
    qsizetype end = 0;
    while (end < p.size() && p[end] != u':' && p[end] != u'\\' && p[end] != u'/')
        ++end;
    out = p.left(end).toString();
}

// Pads to two hexadecimal digits in capitals: 1 gives "$01", 10 gives "$0A" and 255 gives "$FF";
// larger numbers simply get longer.
QString SideFileExtension(int number)
{
    return QStringLiteral("$%1").arg(number, 2, 16, QLatin1Char('0')).toUpper();
}

// Copies the property file and then the side files from "$00" upwards. Numbers are taken to run
// without a gap, so the first copy that fails ends the loop. The result counts the side files,
// with the attachment list "$00" among them, but not the property file.
int32_t CopySendRecFiles(const std::shared_ptr<CApiAccount>& account, const QString& sourceItem,
                         const QString& targetItem)
{
    CApiHandle* handle = handleOf(account);
    QString from, to;
    // An item without a property file is copied all the same.
    SLCopyFile(handle, StringCustom::setExtension(from, sourceItem, QStringLiteral("0tx")),
               StringCustom::setExtension(to, targetItem, QStringLiteral("0tx")), 1);
    int32_t copied = 0;
    for (int n = 0; n < kMaxItemSideFiles; ++n) {
        const QString extension = SideFileExtension(n);
        StringCustom::setExtension(from, sourceItem, extension);
        StringCustom::setExtension(to, targetItem, extension);
        if (SLCopyFile(handle, from, to, 1) == 0)
            break;
        ++copied;
    }
    return copied;
}

int32_t DeleteAllAttachments(const std::shared_ptr<CApiAccount>& account, const QString& itemPath)
{
    // Without a path the loop would build names of nothing but an extension and try to delete
    // those.
    if (itemPath.isEmpty())
        return 0;
    CApiHandle* handle = handleOf(account);
    int32_t deleted = 0;
    QString path;
    for (int n = 0; n < kMaxItemSideFiles; ++n) {
        // As in the copy, the first number that cannot be deleted ends the run, and side files
        // behind a gap stay.
        if (SLDeleteFile(handle, StringCustom::setExtension(path, itemPath, SideFileExtension(n))) == 0)
            break;
        ++deleted;
    }
    return deleted;
}

// Goes from the content id to a display name through the property's table, then from that name to
// a side file through the attachment list. The returned reference is the caller's own `path`,
// empty when nothing was found.
QString& CIDToFileName(const std::shared_ptr<CApiAccount>& account, TSendRec* record, const QString& cid,
                       QString& path, QString* name)
{
    path.clear();
    if (!account || !record)
        return path;
    QString stem;
    GetSRFileNameUnicode(record, stem);
    QString propertyFile = stem + QLatin1String(".0tx");
    QString listFile = stem + QLatin1String(".$00");
    account->checkMakeLocalPath(&propertyFile, propertyFile);
    account->checkMakeLocalPath(&listFile, listFile);

    PropertyFile opened(handleOf(account), propertyFile, PROPOPEN_READ);
    PropertyDescriptor* property = opened.get();
    if (!property)
        return path;
    std::array<uint8_t, kCidEntrySize> entry;
    // Starts at the first entry and is passed by address to each read, which moves it on to the
    // next entry; it must not be reset inside the loop.
    int32_t position = 0;
    for (;;) {
        entry.fill(0);
        if (SLReadProperty(property, kCidTableProperty, entry.data(), uint32_t(entry.size()), &position, 0) !=
            int32_t(entry.size()))
            break;
        // Content ids are compared with case, unlike the file names in FindAttachmentByName.
        if (serverText(entry.data(), 0, kCidNameOffset) != cid)
            continue;
        const QString displayName = serverText(entry.data(), kCidNameOffset, kCidEntrySize - kCidNameOffset);
        // The name is handed out even when no attachment carries it, so a caller can receive a
        // name with an empty path. Without a matching content id, `name` keeps its old value.
        if (!FindAttachmentByName(account, displayName, listFile, path))
            path.clear();
        if (name)
            *name = displayName;
        break;
    }
    opened.close();
    return path;
}

// Entries count from 1, because "$00" is the list: a match in the third entry gives the extension
// "$03". `path` is set on a match and otherwise left alone.
bool FindAttachmentByName(const std::shared_ptr<CApiAccount>& account, const QString& name, const QString& listPath,
                          QString& path)
{
    CApiFile list(account);
    if (!list.open(listPath, kOpenSourceFlags, APIFILE_SH_DENYNO))
        return false;
    std::array<uint8_t, kBinFileHdrSize> entry;
    for (int n = 1;; ++n) {
        // A short read is the end of the list or a broken entry; both mean that the name is not
        // there.
        if (list.read(entry.data(), kBinFileHdrSize) != kBinFileHdrSize)
            return false;
        if (serverText(entry.data(), kBinFileNameOffset, kBinFileNameWidth).compare(name, Qt::CaseInsensitive) == 0) {
            StringCustom::setExtension(path, listPath, SideFileExtension(n));
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File kinds

int32_t CheckFileType(const QString& fileName, int32_t kind)
{
    if (kind < FILEKIND_ALL || kind > FILEKIND_VIDEO)
        return 0;
    QString extension;
    StringCustom::getExtension(fileName, extension);
    if ((kind == FILEKIND_ALL || kind == FILEKIND_PICTURE) && CheckExtension(kPictureExtensions, extension))
        return FILEKIND_PICTURE;
    if ((kind == FILEKIND_ALL || kind == FILEKIND_AUDIO) && CheckExtension(kAudioExtensions, extension))
        return FILEKIND_AUDIO;
    if ((kind == FILEKIND_ALL || kind == FILEKIND_VIDEO) && CheckExtension(kVideoExtensions, extension))
        return FILEKIND_VIDEO;
    return 0;
}

bool CheckExtension(const char* const* list, const QString& extension)
{
    if (!list || extension.isEmpty())
        return false;
    // One leading dot is dropped, so ".jpg" and "jpg" both match "JPG".
    const QStringView rest = extension.startsWith(u'.') ? QStringView(extension).mid(1) : QStringView(extension);
    for (; *list; ++list)
        if (rest.compare(QLatin1String(*list), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Whole-file copies

bool CopyLocalToServer(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target)
{
    return copyWholeFile(nullptr, source, account, target);
}

// Gives back the former observer, so a caller can set its own for one copy and restore the other
// afterwards. An empty observer ends the reports on this thread.
CopyProgress SetThreadCopyProgress(CopyProgress observer)
{
    return std::exchange(threadCopyProgress(), std::move(observer));
}

bool CopyServerToServer(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target)
{
    // The data passes through this process block by block, so the observer, the length check and
    // the times work as in the other two directions.
    return copyWholeFile(account, source, account, target);
}

bool CopyServerToLocal(const std::shared_ptr<CApiAccount>& account, const QString& source, const QString& target)
{
    return copyWholeFile(account, source, nullptr, target);
}
