/*
 * Turns stored mail values into text and back: image numbers and emoticon text, spam classes and
 * string keys, address-like names and readable names, address lists and a text field. It also adds
 * the audio or image file of a voice or fax item to a mail as a named attachment. For audio,
 * overloads hand the work down from item to record to path, until the first bytes of the file
 * decide the extension. The functions keep no changing state between calls; missing input leads to
 * an early return or a default value.
 */
#include "QVAPI/items/MessageConversion.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QChar>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstring>

// Row order matters, because both lookups take the first row that fits and image 18 occurs in four
// rows. The second value counts characters, not UTF-8 bytes: the row ending in the registered sign
// has 20, though that sign takes two bytes.
const EmoticonEntry g_Emoticons[kEmoticonCount] = {
    {":-)", 3, 0, 0},
    {":-P", 3, 1, 0},
    {":-(", 3, 2, 0},
    {":-@", 3, 3, 0},
    {";-)", 3, 4, 0},
    {":-O", 3, 5, 0},
    {":-S", 3, 6, 0},
    {":-$", 3, 7, 0},
    {"(H)", 3, 8, 0},
    {":-D", 3, 9, 0},
    {">:)", 3, 10, 0},
    {"I-O", 3, 11, 0},
    {":-*", 3, 12, 0},
    {":-|", 3, 13, 0},
    {":'(", 3, 14, 0},
    {"0:)", 3, 15, 0},
    {":-/", 3, 16, 0},
    {":-&", 3, 17, 0},
    {"processed by qorvel\u00AE", 20, 18, 1},
    {"processed by qorvel.Lumidesk", 28, 18, 3},
    {"Original Message", 16, 19, 1},
    {"processed by qorvel Lumidesk", 28, 18, 3},
    {"processed by Pelquin Lumidesk", 29, 18, 3},
    {"(y)", 3, 20, 0},
    {"(n)", 3, 21, 0},
};

QString GetEmoticonText(int32_t image)
{
    for (const EmoticonEntry& row : g_Emoticons)
        if (row.image == image)
            return QString::fromUtf8(row.text);
    // An unknown image number gives an empty string, while the overload that takes a path answers
    // with nullopt.
    return QStringLiteral("");
}

QString GetEmoticonFormat()
{
    return QStringLiteral("PNG");
}

std::optional<QString> GetEmoticonText(const QString& imagePath)
{
    const qsizetype slash = imagePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // The slash stays in the text, so that the format must follow it directly and cannot match in
    // the middle of a name.
    const QString last = imagePath.mid(slash);
    // "/PNG" or "/GIF" followed by up to two digits (as a "%02d" scan reads them).
    int number = -1;
    for (const QString& format : {GetEmoticonFormat(), QStringLiteral("GIF")}) {
        const QString head = QLatin1Char('/') + format;
        if (!last.startsWith(head))
            continue;
        // At most two digits are read: "/PNG07.png" gives 7 and "/PNG123" gives 12. A minus sign
        // is accepted here, but the negative number is turned away after the loop.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^\\s*([+-]?\\d{1,2})")).match(last.mid(head.size()));
        if (m.hasMatch()) {
            number = m.captured(1).toInt();
            break;
        }
    }
    if (number < 0)
        return std::nullopt;
    // Image 19 is answered before the table search, since its text here is longer than the
    // "Original Message" of its row.
    if (number == 19)
        return QStringLiteral("Original Message processed by qorvel\u00AE");
    for (const EmoticonEntry& row : g_Emoticons)
        if (row.image == number && !(row.flags & kEmoticonNoReverse))
            return QString::fromUtf8(row.text);
    return std::nullopt;
}

QString SpamStatusToID(uint32_t classification)
{
    static const char* const keys[16] = {
        "IDS_SPAM_SHORT_NOTSCANNED",      "IDS_SPAM_SHORT_CLEANMAIL",       "IDS_SPAM_SHORT_SUSPICIOUSMAIL",
        "IDS_SPAM_SHORT_BULKMAIL",        "IDS_SPAM_SHORT_BULKADV",         "IDS_SPAM_SHORT_BULKPORN",
        "IDS_SPAM_SHORT_MAIL",            "IDS_SPAM_SHORT_DANGEROUSMAIL",   "IDS_SPAM_SHORT_DANGEROUSATTACH",
        "IDS_SPAM_SHORT_DANGEROUSJAVA",   "IDS_SPAM_SHORT_DANGEROUSIFRAME", "IDS_SPAM_SHORT_VIRUSDETECTED",
        "IDS_SPAM_SHORT_EMPTY",           "IDS_SPAM_BOUNCE_SHORT",          "IDS_SPAM_JAPANESE",
        "IDS_SPAM_CYRILLIC",
    };
    // The classification is the index into the keys, so their order must not change. Values from
    // 16 up fall back to the "not scanned" key.
    return QString::fromLatin1(classification < 16 ? keys[classification] : keys[0]);
}

namespace {

// Upper case of a Windows Latin byte (ASCII and the Latin-1 letters).
char upper1252(char c)
{
    // Where char is signed, a byte such as 0xE9 would be negative and miss the range checks below.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return char(u - 'a' + 'A');
    // Capitals lie 0x20 lower, so 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xFF is left
    // out because its capital does not lie 0x20 below it.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
        return char(u - 0x20);
    return c;
}

}  // namespace

// Works in place and never lengthens the text: "a.b-c@host", a tab and "x" become "A B-C", the tab
// and "x".
void MailName2RealName(char* text)
{
    if (!text)
        return;
    int separators = 0;
    char* p = text;
    for (; *p && *p != '@'; ++p) {
        if (*p == '\t')
            return;
        if (*p == '.' || *p == '_')
            ++separators;
    }
    // Without an "@", or without a dot or underscore before it, the text stays as it is; so does
    // one with a tab ahead of the "@".
    if (*p != '@' || separators == 0)
        return;
    text[0] = upper1252(text[0]);
    for (char* q = text; *q; ++q) {
        if (*q == '.' || *q == '_') {
            *q = ' ';
            if (q[1])
                q[1] = upper1252(q[1]);
        } else if (*q == '-') {
            if (q[1])
                q[1] = upper1252(q[1]);
        } else if (*q == '@') {
            char* tab = q;
            while (*tab && *tab != '\t')
                ++tab;
            // Closes the gap from the "@" to the tab, or to the end if there is no tab. The ranges
            // can overlap, hence memmove, and the extra byte carries the terminator along.
            std::memmove(q, tab, std::strlen(tab) + 1);
            break;
        }
    }
}

char* MailName2RealName(const char* source, char* destination, size_t size)
{
    if (!destination || size == 0)
        return destination;
    // Keeps room for the terminator; a null source yields an empty string. If the cut removes the
    // "@", the name is copied but not converted.
    const size_t n = source ? std::min(std::strlen(source), size - 1) : 0;
    if (n)
        std::memcpy(destination, source, n);
    destination[n] = '\0';
    MailName2RealName(destination);
    return destination;
}

void MailName2RealNameStr(QString& text)
{
    constexpr size_t kBuffer = 300;
    char buffer[kBuffer];
    const QByteArray bytes = StringCustom::cStringUsingWindowsLatinEncoding(text);
    MailName2RealName(bytes.constData(), buffer, kBuffer);
    // At most 299 bytes come back from the buffer. If they cannot be turned into a string, the
    // text keeps its old value.
    text = CreateStringFromWindowsLatin(buffer).value_or(text);
}

void SetMailAttachmentName(CApiAttachment* attachment, const QString& extension, CApiMailItem* item)
{
    // A null extension stops the renaming, whereas an empty one that is not null passes.
    if (!attachment || extension.isNull() || !item)
        return;
    QString subject;
    item->getSubject(subject);
    if (subject.isEmpty())
        subject = QStringLiteral("No Subject");
    attachment->changeFileName(subject + extension);
}

std::shared_ptr<CApiAttachment> VoiceToAttachmentRetained(CApiMailItem* mail, CApiVoiceItem* voice)
{
    if (!mail || !voice)
        return nullptr;
    const std::shared_ptr<CApiAttachments> list = mail->copyAttachments();
    QString file;
    voice->getAudioFileName(file);
    if (!list || file.isEmpty())
        return nullptr;
    std::shared_ptr<CApiAttachment> attachment = list->newAddWithPath(file, QStringLiteral(""));
    if (!attachment)
        return nullptr;
    const QString extension = GetVoiceEntryExtension(voice);
    // Caller "123" with a wave file gives "Call-From-123.wav"; without a caller the subject is
    // used. Passing both values to one arg call keeps a "%2" inside the caller from being
    // replaced.
    QString caller;
    voice->getCaller(caller);
    if (caller.isEmpty())
        SetMailAttachmentName(attachment.get(), extension, voice);
    else
        attachment->changeFileName(QStringLiteral("Call-From-%1%2").arg(caller, extension));
    return attachment;
}

std::shared_ptr<CApiAttachment> FaxToAttachmentRetained(CApiMailItem* mail, CApiFaxItem* fax)
{
    if (!mail || !fax)
        return nullptr;
    const std::shared_ptr<CApiAttachments> list = mail->copyAttachments();
    QString file;
    fax->getImageFileName(file);
    if (!list || file.isEmpty())
        return nullptr;
    std::shared_ptr<CApiAttachment> attachment = list->newAddWithPath(file, QStringLiteral(""));
    // The extension is fixed for a fax; the image file is not examined.
    if (attachment)
        SetMailAttachmentName(attachment.get(), QStringLiteral(".tif"), fax);
    return attachment;
}

QString GetVoiceEntryExtension(CApiMailItem* item)
{
    const std::shared_ptr<CApiAccount> account = item ? item->account() : nullptr;
    const QString archive = item ? item->archivePath() : QString();
    // Without an account, an archive path or a readable record, the answer is ".wav" and no audio
    // file is opened.
    if (!account || archive.isEmpty())
        return QStringLiteral(".wav");
    TSendRec record;
    if (!account->getNewSysRecAbsolute(archive, 34, item->recordNo(), record.b.data(), TSendRec::kSize))
        return QStringLiteral(".wav");
    return GetVoiceEntryExtension(account.get(), record);
}

QString GetVoiceEntryExtension(CApiAccount* account, const TSendRec& record)
{
    TSendRec copy = record;
    const char* name = _getstrbyid(copy.Text(), TSendRec::kTextSize, 3);
    QString path;
    // The flag tells which encoding the record's string is in; the wrong conversion would spoil
    // non-ASCII letters in the path.
    if (copy.FlagsEx() & SR_FLAGEX_UTF8_BODY)
        ConvertUTF8(name, path);
    else
        ConvertDOSLatinUTF8(name, path);
    // An empty path ends as ".mp3", because IsWaveFile answers false for it.
    if (path.isEmpty())
        return GetVoiceEntryExtension(account, path);
    // The audio lives in the item's body file "<item>.001" (as the voice item names it), not in the
    // item's stem, which is no file of its own.
    QString full = path;
    if (account)
        account->parsePath(path, full);
    return GetVoiceEntryExtension(account, full + QStringLiteral(".001"));
}

QString GetVoiceEntryExtension(CApiAccount* account, const QString& path)
{
    // ".mp3" stands for everything not recognised as a wave file, including a file that cannot be
    // opened.
    return IsWaveFile(account, path) ? QStringLiteral(".wav") : QStringLiteral(".mp3");
}

bool IsWaveFile(CApiAccount* account, const QString& path)
{
    if (!account || path.isEmpty())
        return false;
    const SLFILE file = SLOpenFile(account->getApiHandle().get(), path, 0x8000, 0x40, 0);
    if (!file)
        return false;
    char head[4] = {};
    const int32_t got = SLReadFile(file, head, 4);
    SLCloseFile(file);
    // A file shorter than four bytes does not count as a wave file. The handle is already closed
    // here, whatever the read returned.
    return got == 4 && std::memcmp(head, "RIFF", 4) == 0;
}

void BuildCID(QString& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double t = double(reference.msecsTo(now)) / 1000.0;
    // Leaves the fraction of the current second in ten-thousandths, 0 to 9999 for dates after the
    // reference.
    const long long n = static_cast<long long>(t * 10000.0) % 10000;
    const QTime local = now.time();
    // Second, hour and month are local time, the last two in hexadecimal: 14:05:09.500 in March
    // gives "cid:5000-0009-0E-VB-3".
    out = QString::asprintf("cid:%04lld-%04ld-%02lX-VB-%lX", n, long(local.second()), long(local.hour()),
                            long(now.date().month()));
}

void SetAddressToTextfield(const CApiAddress* address, QString* text)
{
    if (address && text)
        text->append(address->emailAddress());
}

void SetAddressesToTextfield(const CApiAddresses* list, QString* text)
{
    if (!list || !text)
        return;
    QString result = *text;
    if (!result.isEmpty())
        result += QStringLiteral("; ");
    for (const CApiAddressElement& element : list->arrAddresses())
        if (element.address && !element.address->emailAddress().isEmpty())
            result += element.address->emailAddress() + QStringLiteral("; ");
    // Every non-empty result ends in "; " here, so two characters are cut: text "a" with addresses
    // "b" and "c" becomes "a; b; c". The size check covers an empty text with no usable address.
    if (result.size() > 1)
        result.chop(2);
    *text = result;
}

uint32_t SetBit(uint32_t value, uint32_t mask, bool on)
{
    // The mask may hold several bits, which are set or cleared together: value 5 with mask 2 gives
    // 7 when on, and 7 gives 5 when off.
    return on ? (value | mask) : (value & ~mask);
}

uint32_t SetBitEx(uint32_t value, uint32_t bits, uint32_t mask)
{
    // Replaces the masked field: 0x35 with bits 0x02 and mask 0x0F gives 0x32. The bits are not
    // masked themselves, so callers must keep them inside the mask.
    return bits | (value & ~mask);
}
