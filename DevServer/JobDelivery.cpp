/*
 * Turns one received job into stored items: it parses the command lines, reads the files that came
 * with the job, builds a send record plus mail for each destination and stores them. A job with an
 * archive command yields a single item in that archive. Any other job yields an in-box copy for
 * each local e-mail recipient, then the sender's out-box copy and, for a tracked task request, a
 * copy in the requester's task folder. Parsing and loading fill the members of one Delivery
 * object, which the record and mail builders then read, so everything loaded must be in place
 * before the first item is filed. The functions at the end can also be used without a Delivery:
 * they find a local user by address, make a user's archive on demand and merge meeting answers
 * into an attendee list.
 */
#include "DevServer/JobDelivery.h"

#include "DevServer/ArchiveRights.h"

#include "DevServer/Archives.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/DevServer.h"
#include "DevServer/JobCommands.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/TaskTracking.h"
#include "Platform/WireBytes.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <map>

using Kind = DevJobCommandKind;
using Place = DevDeliveredItem::Place;

namespace {

constexpr uint16_t kTypeLong = 1;
constexpr uint32_t kEntryTrackingProperty = 305;  // an answer: the id of the attendee's calendar entry
constexpr uint16_t kTypeString = 4096;

// The attachment list entry.
constexpr int kEntryFlags = 2;
// The offsets count bytes from the start of an entry. The description takes 4 to 54, the file time
// 55 to 58 and the short name 59 to 71; the long name starts at 85, and the bytes between are not
// read here.
constexpr int kEntryDescription = 4, kEntryDescriptionWidth = 51;
constexpr int kEntryFileTime = 55;
constexpr int kEntryShortName = 59, kEntryShortNameWidth = 13;
constexpr int kEntryFileName = 85, kEntryFileNameWidth = 119;
// A job carries at most this many attachments.
constexpr qsizetype kMaxJobAttachments = 255;

// Types 9 and 10 set a flag on the record, while 11 and above change its kind and are stored as
// the distance from 11; record() applies them.
constexpr uint8_t kDocumentCalendar = 9, kDocumentType10 = 10, kFirstDocumentOfKind5 = 11;

QByteArray serverForm(const QString& text)
{
    QString marked;
    return ConvertUnicode(text, marked, true);
}

// The address of `"Name" <address>`, or the text itself.
QString bareAddress(const QString& text)
{
    // The last "<" counts, so a display name that itself contains one does not spoil the address.
    // Without a ">" behind it the whole text, trimmed, is taken as the address.
    const qsizetype lt = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype gt = lt < 0 ? -1 : text.indexOf(QLatin1Char('>'), lt);
    return (gt > lt ? text.mid(lt + 1, gt - lt - 1) : text).trimmed();
}


// One line of an address list property: `"Name" <address>` or the bare address (server texts).
struct AddressLine
{
    QByteArray name;
    QByteArray address;
};

// Splits at line feeds; trimming each line also drops the CR of a CR LF. Lines that leave no
// address are skipped, so the result can be shorter than the list or empty.
QList<AddressLine> addressLines(const QByteArray& text)
{
    QList<AddressLine> lines;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        AddressLine a;
        if (line.startsWith('"')) {
            const qsizetype quote = line.indexOf('"', 1);
            // A quote that is not closed gives no reliable border between name and address, so the
            // line is dropped.
            if (quote < 0)
                continue;
            a.name = line.mid(1, quote - 1);
            // The name is cut off before "<" is searched, so a "<" inside the quotes cannot be
            // taken for the start of the address.
            line = line.mid(quote + 1).trimmed();
        }
        const qsizetype lt = line.indexOf('<');
        const qsizetype gt = lt < 0 ? -1 : line.indexOf('>', lt);
        a.address = (gt > lt ? line.mid(lt + 1, gt - lt - 1) : line).trimmed();
        if (!a.address.isEmpty())
            lines.append(a);
    }
    return lines;
}

// The longest beginning of a server text that has at most `max` bytes, cut at a whole character.
QByteArray cutServerText(const QByteArray& text, int max)
{
    if (text.size() <= max)
        return text;
    if (!text.startsWith('\x01'))
        return text.left(max);
    // The marker counts towards the limit. With max 5 and the marker followed by "aéé" (1 + 1 + 2
    // + 2 = 6 bytes), the loop stops before the second "é" and returns 4 bytes.
    QByteArray out("\x01");
    const QString chars = QString::fromUtf8(text.mid(1));
    for (qsizetype i = 0; i < chars.size();) {
        // A surrogate pair is taken as one step, since half of it has no valid UTF-8 form.
        const qsizetype n = chars[i].isHighSurrogate() && i + 1 < chars.size() ? 2 : 1;
        const QByteArray next = chars.mid(i, n).toUtf8();
        if (out.size() + next.size() > max)
            break;
        out += next;
        i += n;
    }
    return out;
}

// The longest text of a tag, and whether a longer one is left out rather than cut (an address cut
// short would name someone else).
int tagMax(int tag)
{
    // Tags without a limit of their own may fill the whole text area; setTag() still holds back
    // the reserve.
    switch (tag) {
    case SR_TAG_TO: return SR_MAX_TO;
    case SR_TAG_FROM: return SR_MAX_FROM;
    case SR_TAG_SUBJECT: return SR_MAX_SUBJECT;
    case SR_TAG_TO_EMAIL: return SR_MAX_TO_EMAIL;
    case SR_TAG_LOCATION: return SR_MAX_LOCATION;
    case SR_TAG_FROM_DISPLAY_NAME:
    case SR_TAG_TO_DISPLAY_NAME: return SR_MAX_DISPLAY_NAME;
    case SR_TAG_ARCHIVE_MARK: return SR_MAX_ARCHIVE_MARK;
    default: return int(TSendRec::kTextSize);
    }
}

bool tagIsAddress(int tag)
{
    return tag == SR_TAG_TO || tag == SR_TAG_FROM || tag == SR_TAG_TO_EMAIL;
}

// Sets a tagged text, leaving `reserve` bytes of the area free for the item's file name (tag 3),
// which the store adds last. An empty text removes the tag; a text without room is left out.
void setTag(TSendRec& r, int tag, const QByteArray& text, qsizetype reserve)
{
    // The old text goes first, so a tag whose new text is empty or an address that is too long
    // ends up absent instead of keeping its former value.
    _removestrbyid(r.Text(), TSendRec::kTextSize, uint16_t(tag));
    if (text.isEmpty() || (tagIsAddress(tag) && text.size() > tagMax(tag)))
        return;
    const QByteArray cut = cutServerText(text, tagMax(tag));
    // The area is passed as smaller than it is, which keeps the last `reserve` bytes free. The
    // lower bound of 2 keeps the size positive when the reserve is larger than the area.
    _addstrbyid(r.Text(), size_t(std::max<qsizetype>(2, qsizetype(TSendRec::kTextSize) - reserve)), cut.constData(), -1,
                uint16_t(tag));
}

// Widths other than 1 and 2 are read as 4 bytes. The offset is used as given, so the caller has to
// pass a field that lies inside the record.
uint32_t readField(const TSendRec& r, int offset, int width)
{
    switch (width) {
    case 1: return r.bytes()[offset];
    case 2: return wire::u16(r.bytes(), size_t(offset));
    default: return wire::u32(r.bytes(), size_t(offset));
    }
}

// Counterpart of readField() with the same widths and the same demand on the offset. A value wider
// than the field loses its upper bits: 0x1234 written with width 1 stores 0x34.
void writeField(TSendRec& r, int offset, int width, uint32_t value)
{
    switch (width) {
    case 1: r.bytes()[offset] = uint8_t(value); break;
    case 2: wire::put16(r.bytes(), size_t(offset), uint16_t(value)); break;
    default: wire::put32(r.bytes(), size_t(offset), value); break;
    }
}

DevProperty longProperty(uint32_t value)
{
    QByteArray bytes(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), 0, value);
    return {kTypeLong, bytes};
}

// An empty file gives an empty array, not nullopt, so callers can tell it from a missing one. The
// error state is checked after reading because readAll() returns what it got even when it broke
// off midway.
std::optional<QByteArray> readAll(const QString& local)
{
    QFile f(local);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The text is measured within the field's width, so a field filled to its last byte does not run
// on into the next one.
QString entryText(const uint8_t* entry, int offset, int width)
{
    QString text;
    ConvertDOSLatinUTF8_2(reinterpret_cast<const char*>(entry) + offset, wire::textLength(entry, size_t(offset), size_t(width)), text);
    return text;
}

constexpr int kBroadcastFolder = 11;
// 4 MiB; a larger list fails the job in addBroadcastLists() before it is read into memory.
constexpr qint64 kMaxBroadcastList = 4 * 1024 * 1024;

// The recipient written into an item's record.
struct Recipient
{
    QByteArray address;  // server text
    bool email = false;
    QByteArray name;     // server text
};

// Works on one job and is used once: run() fills the members step by step, and a second run would
// add to the attachments and pages already gathered. It keeps references to the server and the
// job, which must outlive it.
class Delivery
{
public:
    // For a job "AB12.nmr" the stem is "AB12", from which the names of the attachment files are
    // built. A server path without a backslash gives an empty job folder, because lastIndexOf()
    // returns -1 and left(0) is empty.
    Delivery(DevServer& server, DevReceivedJob& job)
        : m_server(server), m_store(server.store()), m_job(job),
          m_stem(job.name.endsWith(QLatin1String(".nmr"), Qt::CaseInsensitive) ? job.name.chopped(4) : job.name),
          m_jobFolder(job.serverPath.left(job.serverPath.lastIndexOf(QLatin1Char('\\')) + 1))
    {
    }

    // The reason is written on failure alone; after a success the caller's string is as it was.
    bool run(QString* reason)
    {
        const bool ok = deliver();
        if (!ok && reason)
            *reason = m_reason;
        return ok;
    }

private:
    // Returns false so that a step can record its reason and leave in one statement. Steps that
    // return false without calling it rely on the reason a deeper call has set.
    bool fail(const QString& why)
    {
        m_reason = why;
        return false;
    }

    bool deliver()
    {
        QString why;
        std::optional<DevParsedJob> parsed = DevJobCommands::parseJob(m_job.content, &why);
        if (!parsed)
            return fail(QStringLiteral("cannot be parsed: %1").arg(why));
        m_parsed = std::move(*parsed);
        // All side files are read before anything is filed, so a missing property file, attachment
        // or page stops the job while no archive has been touched yet.
        if (!loadProperties() || !loadAttachments() || !loadPages())
            return false;
        loadImage();
        // Taken once, so all copies of the job carry the same time. jobId() hashes it too and
        // therefore has to run later.
        m_now = uint32_t(fltime());
        // Null for an unknown user id. The job goes on then: the sender's address comes from the
        // job's own lines or stays empty, and so does the name.
        m_sender = m_server.config().findUser(m_job.userId);
        // The job's own sender line wins over the configured address of the user.
        const DevJobCommand* from = m_parsed.last(Kind::From);
        if (from && !from->serverText.isEmpty())
            m_from = from->serverText;
        else if (m_sender)
            m_from = serverForm(m_server.config().mailOf(*m_sender));
        m_fromName = m_sender ? serverForm(m_sender->displayName) : QByteArray();
        // record() would apply this tag anyway, but mail() also needs the name for the
        // PROP_FULLNAME_FROM property. The loop runs to the end, so the last such line counts.
        for (const DevJobCommand* c : m_parsed.all(Kind::SetSrStr))
            if (c->numbers[0] == SR_TAG_FROM_DISPLAY_NAME)
                m_fromName = c->serverText;

        // An archive command excludes sending: recipients named beside it serve just to fill the
        // record, and no in-box or out-box copy is made. The job id stays 0 on this path.
        if (const DevJobCommand* archive = m_parsed.last(Kind::Archive)) {
            if (!fileIntoArchive(*archive))
                return false;
        } else {
            m_jobId = jobId();
            if (!send())
                return false;
        }
        // Page files marked ",DEL" have served.
        for (const QString& page : std::as_const(m_deleteAfterUse))
            if (!QFile::remove(page))
                m_server.log(QStringLiteral("job %1: page file %2 cannot be deleted").arg(m_job.name, page));
        return true;
    }

    // A file of the job's folder went along with the job; any other file is the store's.
    std::optional<QString> sideFile(const QString& name) const
    {
        // The folder is listed and compared instead of opening the name directly, so that case
        // does not matter on a case-sensitive file system either. The path returned has the
        // spelling found on disk, and a name holding a path separator matches no entry.
        const QStringList names = QDir(m_job.folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& n : names)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return m_job.folder + QLatin1Char('/') + n;
        return std::nullopt;
    }

    // Looks among the files handed over with the job first and in the store second. The first
    // stage applies to a bare name or a path into the job's own folder; the second also insists on
    // a regular file, so a directory counts as missing.
    std::optional<QString> namedFile(const QByteArray& path) const
    {
        for (const QString& reading : clientPathReadings(path)) {
            // A bare name has no backslash, which gives -1: the folder becomes left(0), thus
            // empty, and the file name mid(0), the whole text.
            const qsizetype slash = reading.lastIndexOf(QLatin1Char('\\'));
            const QString folder = reading.left(slash + 1);
            if (folder.isEmpty() || folder.compare(m_jobFolder, Qt::CaseInsensitive) == 0)
                if (const auto side = sideFile(reading.mid(slash + 1)))
                    return side;
        }
        const std::optional<QString> local = clientLocalPath(m_store, path);
        if (local && QFileInfo(*local).isFile())
            return local;
        return std::nullopt;
    }

    bool loadProperties()
    {
        // A job without this command is fine and leaves the properties empty, but once a file is
        // named it must exist and load. With several such commands the last one counts.
        const DevJobCommand* c = m_parsed.last(Kind::CommentFile);
        if (!c)
            return true;
        const std::optional<QString> file = namedFile(c->value);
        if (!file)
            return fail(QStringLiteral("the property file %1 is missing").arg(c->text));
        std::optional<DevPropertyMap> map = DevPropertyFile::load(*file);
        if (!map)
            return fail(QStringLiteral("the property file %1 is no property file").arg(c->text));
        m_properties = std::move(*map);
        return true;
    }

    bool loadAttachments()
    {
        const QList<const DevJobCommand*> announced = m_parsed.all(Kind::NewAttachment);
        if (announced.isEmpty())
            return true;
        for (const DevJobCommand* c : announced) {
            // Takes what follows the last backslash, up to its first dot: "F:\out\AB12.nmr" gives
            // "AB12". Comparing it with the job's own stem keeps a job from taking up another
            // job's attachments.
            const QString stem = c->text.section(QLatin1Char('\\'), -1).section(QLatin1Char('.'), 0, 0);
            if (stem.compare(m_stem, Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("line %1 announces the attachments of another job (%2)").arg(c->lineNumber).arg(c->text));
        }
        const std::optional<QString> listFile = sideFile(m_stem + QStringLiteral(".$00"));
        if (!listFile)
            return fail(QStringLiteral("attachments are announced but the attachment list %1.$00 is missing").arg(m_stem));
        const std::optional<QByteArray> list = readAll(*listFile);
        if (!list)
            return fail(QStringLiteral("the attachment list cannot be read"));
        // A shorter rest at the end is no entry.
        const qsizetype count = list->size() / DevMailFixture::kListEntrySize;
        // 255 is also the highest number that fits the two hex digits of the attachment file names
        // built below.
        if (count > kMaxJobAttachments)
            return fail(QStringLiteral("%1 attachments, more than a job carries (%2)").arg(count).arg(kMaxJobAttachments));
        for (qsizetype i = 0; i < count; ++i) {
            // File numbers start at 1 and are written in upper-case hex, because ".$00" is the
            // list itself: the tenth attachment of job "AB12" is "AB12.$0A", the last possible one
            // "AB12.$FF".
            const QString name = m_stem + QStringLiteral(".$") + QStringLiteral("%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
            const std::optional<QString> side = sideFile(name);
            const std::optional<QByteArray> bytes = side ? readAll(*side) : std::nullopt;
            if (!bytes)
                return fail(QStringLiteral("attachment %1 (%2) is missing").arg(i + 1).arg(name));
            const auto* entry = reinterpret_cast<const uint8_t*>(list->constData()) + i * DevMailFixture::kListEntrySize;
            DevMailAttachment a;
            a.flags = wire::u16(entry, kEntryFlags);
            a.description = entryText(entry, kEntryDescription, kEntryDescriptionWidth);
            a.fileTime = wire::u32(entry, kEntryFileTime);
            // The long name is used when its first byte is not zero; otherwise the short name
            // stands in.
            a.fileName = entry[kEntryFileName] ? entryText(entry, kEntryFileName, kEntryFileNameWidth)
                                               : entryText(entry, kEntryShortName, kEntryShortNameWidth);
            a.bytes = *bytes;
            m_attachments.append(a);
        }
        return true;
    }

    bool loadPages()
    {
        QList<QByteArray> pages;
        for (const DevJobCommand* c : m_parsed.all(Kind::Page)) {
            const std::optional<QString> file = namedFile(c->value);
            const std::optional<QByteArray> bytes = file ? readAll(*file) : std::nullopt;
            if (!bytes)
                return fail(QStringLiteral("the page file %1 is missing").arg(c->text));
            ++m_pages;
            pages.append(*bytes);
            // The file is just noted here. deliver() removes it after all items are filed, so a
            // failed job still has its pages.
            if (c->flag)
                m_deleteAfterUse.append(*file);
        }
        m_faxBody = faxPages(pages);
        return true;
    }

    // As a fax server keeps a fax: all its pages in one multi-page TIFF, the form the client's fax
    // viewer reads; the printer's 1-bit PCX pages are converted. A page that is neither, or pages
    // whose headers ask for more memory than any fax needs, leave the job's first page file as it came.
    static QByteArray faxPages(const QList<QByteArray>& files)
    {
        if (files.isEmpty())
            return {};
        constexpr size_t kDecodedBudget = 256u << 20;  // 500 fine A4 pages
        size_t decoded = 0;
        std::vector<PCXTiff::BwBitmap> pages;
        for (const QByteArray& file : files) {
            // Each file gets what the earlier ones left of the budget. The PCX check below returns
            // as soon as the sum passes the budget, so a page counted there cannot make this
            // unsigned subtraction wrap.
            if (std::optional<std::vector<PCXTiff::BwBitmap>> tiff = PCXTiff::readBwTiff(file, kDecodedBudget - decoded)) {
                for (PCXTiff::BwBitmap& page : *tiff) {
                    decoded += page.bits.size();
                    pages.push_back(std::move(page));
                }
                continue;
            }
            // 0x0A is the first byte of a PCX file, so anything else is turned away without trying
            // to decode it.
            std::optional<PCXTiff::BwBitmap> pcx = file.startsWith('\x0A') ? PCXTiff::decodeBwPcx(file) : std::nullopt;
            // The size is added inside the condition, and just when decoding succeeded, since "||"
            // stops at a missing page. Falling back to the first file discards the pages converted
            // so far.
            if (!pcx || (decoded += pcx->bits.size()) > kDecodedBudget)
                return files.front();
            // The resolution is set to fine fax whatever the PCX header said, so that converted
            // pages agree within the joined TIFF.
            pcx->xDpi = PCXTiff::kFaxDpiAcross;
            pcx->yDpi = PCXTiff::faxDpiDown(PCXTiff::FaxResolution::Fine);
            pages.push_back(std::move(*pcx));
        }
        const QByteArray joined = PCXTiff::writeBwTiffPages(pages);
        return joined.isEmpty() ? files.front() : joined;
    }

    // An item filed by "@@image" takes the pages of the item named.
    void loadImage()
    {
        const DevJobCommand* c = m_parsed.last(Kind::Image);
        if (!c || c->value.isEmpty())
            return;
        // The pages are expected under the item's name with ".001" appended. Unlike a missing page
        // file, a missing image is logged and the item is filed with the job's own body.
        const std::optional<QString> local = clientLocalPath(m_store, c->value + ".001");
        if (const std::optional<QByteArray> bytes = local ? readAll(*local) : std::nullopt)
            m_imageBody = *bytes;
        else
            m_server.log(QStringLiteral("job %1: the item %2 has no pages to file").arg(m_job.name, c->text));
    }

    // The declared format decides, then the first recipient, then fax. As send() adds the
    // broadcast lists before any record is built, the first entry of a list can be the one that
    // decides. All copies of a job get the same channel, whatever their own recipient's is.
    DevJobChannel jobChannel() const
    {
        if (m_parsed.dataFormat)
            return *m_parsed.dataFormat;
        return m_parsed.recipients.isEmpty() ? DevJobChannel::Fax : m_parsed.recipients.front().channel;
    }

    // A job's id: not 0, and another for every job the server delivers (its name, sender and time).
    uint32_t jobId() const
    {
        // An FNV-1a hash over name, user id and time, with slashes between them so that digits
        // cannot shift from one part to the next. m_now must be set before.
        uint32_t h = 2166136261u;
        const QByteArray key = m_job.name.toUtf8() + '/' + QByteArray::number(m_job.userId) + '/' + QByteArray::number(m_now);
        for (const char c : key)
            h = (h ^ uint8_t(c)) * 16777619u;
        // 0 is replaced because a record with job id 0 counts as having none.
        return h == 0 ? 1 : h;
    }

    // The record of an item for the archive (a local folder): kind, times, texts, then the job's own
    // record lines in their order.
    TSendRec record(Place place, const Recipient& to, const QString& archive) const
    {
        TSendRec r;
        switch (jobChannel()) {
        case DevJobChannel::EMail: r.setKind(SR_KIND_EMAIL); break;
        case DevJobChannel::Fax: r.setKind(SR_KIND_FAX); break;
        case DevJobChannel::Dirov: r.setKind(SR_KIND_DIROV); break;
        case DevJobChannel::Sms: r.setKind(SR_KIND_SMS); break;
        }
        const int32_t type = m_parsed.documentType;
        if (type == kDocumentCalendar) {
            r.setFlags(r.Flags() | SR_FLAG_CALENDAR);
        } else if (type == kDocumentType10) {
            r.setFlags(r.Flags() | SR_FLAG_EXT_DOC_TYPE_10);
        } else if (type >= kFirstDocumentOfKind5) {
            // Replaces the kind the channel gave above. The type goes into the upper four bits:
            // type 13 becomes (13 - 11) << 4 = 0x20.
            r.setKind(SR_KIND_EXTENDED);
            r.set_ExtDocType(uint8_t((type - kFirstDocumentOfKind5) << 4));
        }
        // Every copy of a sent mail carries the job's id, the topic its live comments share.
        if (GetSRExtDocType(r) == SR_KIND_EMAIL && !(r.Flags() & SR_FLAG_CALENDAR))
            r.setJobID(m_jobId);
        r.setStatus(place == Place::InBox ? SR_STATUS_RECEIVED : 0);
        r.setStatusTime(m_now);
        r.setSendTime(m_now);
        r.setLastChangedTime(m_now);
        // At least 1, also for an item without page files, and at most what the 16-bit field can
        // hold.
        r.setPageCount(uint16_t(std::clamp(m_pages, 1, 0xFFFF)));
        if (const DevJobCommand* p = m_parsed.last(Kind::Priority))
            r.setPriority(unsigned(p->numbers[0]));
        if (const DevJobCommand* t = m_parsed.last(Kind::OrigTrackingId)) {
            r.setTrackingID(0, uint32_t(t->numbers[0]));
            r.setTrackingID(1, uint32_t(t->numbers[1]));
        }
        // Comes after the job's own tracking line on purpose: the id made for a tracked request
        // replaces the one the job names.
        if (m_tracking) {
            r.setTrackingID(0, m_tracking->first);
            r.setTrackingID(1, m_tracking->second);
        }

        // The eight zeros have the length of an item's name, so this is the room the item's full
        // path will need. A folder path of 20 bytes gives 20 + 9 + 2 = 31 bytes kept free.
        const qsizetype reserve =
            StringCustom::cStringUsingDOSLatinEncoding(m_store.serverPath(archive) + QStringLiteral("\\00000000")).size() + 2;
        // Addresses first: when the area runs short, names and texts are left out before them.
        setTag(r, SR_TAG_FROM, m_from, reserve);
        setTag(r, SR_TAG_TO, to.address, reserve);
        if (const DevJobCommand* s = m_parsed.last(Kind::Subject)) {
            // The requester's copy of a tracked request is the task, under its own subject.
            const bool copy = place == Place::Archive && m_tracking;
            setTag(r, SR_TAG_SUBJECT, copy ? DevTaskTracking::taskSubject(s->serverText) : s->serverText, reserve);
        }
        setTag(r, SR_TAG_FROM_DISPLAY_NAME, m_fromName, reserve);
        if (to.email)
            setTag(r, SR_TAG_TO_EMAIL, to.address, reserve);
        setTag(r, SR_TAG_TO_DISPLAY_NAME, to.name, reserve);

        // These lines come last, so they override what was set above, and they run in file order
        // because a later line may build on an earlier one. For a flags line the field is masked,
        // then bits are added: 0x35 with mask 0xF0 and bits 0x02 becomes 0x32.
        for (const DevJobCommand& c : m_parsed.commands) {
            // The meaning of the numbers depends on the kind: for a text line the first one is the
            // tag, for the two field lines it is the offset and the second is the width.
            const int offset = int(c.numbers[0]);
            const int width = int(c.numbers[1]);
            if (c.kind == Kind::SetSrStr)
                setTag(r, offset, c.serverText, reserve);
            else if (c.kind == Kind::SetSrData)
                writeField(r, offset, width, uint32_t(c.numbers[2]));
            else if (c.kind == Kind::SetSrFlags)
                writeField(r, offset, width, (readField(r, offset, width) & uint32_t(c.numbers[2])) | uint32_t(c.numbers[3]));
        }
        return r;
    }

    DevMail mail(Place place, const Recipient& to, const QString& archive) const
    {
        DevMail m;
        m.record = record(place, to, archive);
        // Page files come before an image, and an image before the text body. The first two are
        // binary, so they are not marked as UTF-8.
        if (m_pages > 0) {
            m.plainBodyBytes = m_faxBody;
            m.utf8 = false;
        } else if (!m_imageBody.isEmpty()) {
            m.plainBodyBytes = m_imageBody;
            m.utf8 = false;
        } else {
            m.plainBodyBytes = m_parsed.body;
            m.utf8 = m_parsed.utf8Body;
        }
        m.attachments = m_attachments;
        // A copy, because the entries removed for an in-box must still be there when the out-box
        // copy is built from the same members.
        DevPropertyMap properties = m_properties;
        if (place == Place::InBox) {
            // Recipients learn neither the blind copies nor the sender's own record of the answered mail.
            properties.erase(PROP_BCC);
            properties.erase(PROP_ANSWERED_RECORD);
        }
        // Name and time are filled in just where the job's property file has none, so its own
        // values win.
        if (!properties.count(PROP_FULLNAME_FROM) && !m_fromName.isEmpty())
            properties[PROP_FULLNAME_FROM] = {kTypeString, m_fromName};
        if (!properties.count(PROP_SEND_TIME))
            properties[PROP_SEND_TIME] = longProperty(m_now);
        m.extraProperties = std::move(properties);
        return m;
    }

    // Stores one copy and notes it in the job. `archive` is a local path; the store and the log
    // get its server form.
    bool file(Place place, int32_t userId, const QString& archive, const Recipient& to)
    {
        QString error;
        const QString path = m_store.serverPath(archive);
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(m_store, path, mail(place, to, archive), &error);
        if (!stored) {
            // Copies filed earlier stay where they are when a later one fails, so the reason lists
            // them.
            QString done;
            for (const DevDeliveredItem& d : m_job.delivered)
                done += QStringLiteral(" %1").arg(d.item);
            return fail(QStringLiteral("cannot file into %1: %2; filed before:%3").arg(path, error, done.isEmpty() ? QStringLiteral(" nothing") : done));
        }
        m_job.delivered.push_back({place, userId, path, stored->recno, stored->item});
        // The record is built a second time from the same input, since storeMail() took the first
        // one inside the mail.
        if (place == Place::InBox)
            recordAnswer(userId, record(place, to, archive));
        m_server.log(QStringLiteral("job %1: filed into %2 as record %3 (%4)").arg(m_job.name, path).arg(stored->recno).arg(stored->item));
        return true;
    }

    // An attendee's answer to a meeting reaches its organiser: the server writes the answers the
    // attendee list of the answer carries into the organiser's meeting (the calendar entry with the
    // answer's tracking id), so that the meeting's list shows who accepted, declined or is unsure.
    void recordAnswer(int32_t userId, const TSendRec& answer)
    {
        // An answer whose two id words are both 0 names no meeting; it would match each entry that
        // has no id either.
        if (!answer.Invite().InvReply() || (answer.TrackingID(0) == 0 && answer.TrackingID(1) == 0))
            return;
        const auto answered = m_properties.find(kAttendeesProperty);
        if (answered == m_properties.end())
            return;
        // A missing calendar ends the step without failing the job: the answer itself is already
        // in the in-box.
        const auto calendar = m_store.localPath(m_store.userFolder(userId) + QStringLiteral("cal"));
        if (!calendar || !QFileInfo(*calendar).isDir())
            return;
        // The id of the attendee's own calendar entry, which later updates name to reach it.
        std::optional<std::pair<uint32_t, uint32_t>> attendeeEntry;
        // The property has to be exactly 8 bytes, two 32-bit words; at any other length the
        // meeting's line keeps the id it has.
        if (const auto id = m_properties.find(kEntryTrackingProperty); id != m_properties.end() && id->second.bytes.size() == 8)
            attendeeEntry = std::pair(wire::u32(reinterpret_cast<const uint8_t*>(id->second.bytes.constData()), 0),
                                      wire::u32(reinterpret_cast<const uint8_t*>(id->second.bytes.constData()), 4));
        std::vector<int32_t> changed;
        {
            // The lock covers loading, merging and saving, so two answers to one meeting that both
            // come through here cannot overwrite each other. The notifications follow after it is
            // released.
            std::lock_guard lk(m_store.lock());
            for (const auto& [n, bytes] : m_store.records(*calendar, 34)) {
                TSendRec entry;
                // Copies no more than a record holds; a shorter one leaves the rest as TSendRec
                // was constructed.
                std::memcpy(entry.bytes(), bytes.constData(), std::min<size_t>(size_t(bytes.size()), TSendRec::kSize));
                if (!entry.Invite().InvOriginal() || entry.TrackingID(0) != answer.TrackingID(0) ||
                    entry.TrackingID(1) != answer.TrackingID(1))
                    continue;
                const QByteArray item = QByteArray(_getstrbyid(entry.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
                const auto local = m_store.localPath(QString::fromLatin1(item));
                if (!local)
                    continue;
                const QString file = DevPropertyFile::forLocalPath(*local);
                // A property file that cannot be loaded counts as empty, so the entry has no
                // attendee list and is passed over.
                DevPropertyMap properties = DevPropertyFile::load(file).value_or(DevPropertyMap{});
                const auto own = properties.find(kAttendeesProperty);
                if (own == properties.end())
                    continue;
                const QByteArray merged = DevJobDelivery::withAnswers(own->second.bytes, answered->second.bytes, attendeeEntry);
                // An answer that changes nothing causes neither a write nor a notification.
                if (merged == own->second.bytes)
                    continue;
                own->second.bytes = merged;
                if (DevPropertyFile::save(file, properties))
                    changed.push_back(n);
            }
        }
        for (const int32_t n : changed) {
            m_store.notifyChange(*calendar, kEventChanged, n);
            m_server.log(QStringLiteral("job %1: the answer is recorded in meeting %2").arg(m_job.name).arg(n));
        }
    }

    std::optional<QString> userArchive(int32_t userId, const QString& name, const QString& display)
    {
        return DevJobDelivery::userArchive(m_server, userId, name, display);
    }

    bool fileIntoArchive(const DevJobCommand& archive)
    {
        // The archive has to exist already; in contrast to a user's in-box or out-box it is not
        // made on demand.
        const std::optional<QString> local = clientLocalPath(m_store, archive.value);
        if (!local || !QFileInfo(*local).isDir())
            return fail(QStringLiteral("the archive %1 does not exist").arg(archive.text));
        // Checked for the user who sent the job, and before filing, so a refusal leaves the
        // archive unchanged.
        if (!DevArchiveRights::allows(m_store, m_job.userId, *local, DevArchiveRights::kCreate))
            return fail(QStringLiteral("the archive %1 is another user's personal folder without the right to add").arg(archive.text));
        // The record names the recipient the job names, else the first of the To list.
        Recipient to;
        if (!m_parsed.recipients.isEmpty()) {
            to.address = m_parsed.recipients.front().serverText;
            to.email = m_parsed.recipients.front().channel == DevJobChannel::EMail;
        } else if (m_properties.count(PROP_TO)) {
            const QList<AddressLine> lines = addressLines(m_properties.at(PROP_TO).bytes);
            if (!lines.isEmpty()) {
                to.address = lines.front().address;
                // The property holds no channel, so an "@" is what tells an e-mail address from a
                // number.
                to.email = to.address.contains('@');
                to.name = lines.front().name;
            }
        }
        return file(Place::Archive, m_job.userId, *local, to);
    }

    // "@@RND <list>": the recipients of a broadcast list of system folder 11 (or of the path given)
    // join the job's own, in the list's order. A list that cannot be read fails the job, which would
    // otherwise go to fewer recipients than the sender chose.
    bool addBroadcastLists()
    {
        for (const DevJobCommand* c : m_parsed.all(Kind::BroadcastList)) {
            if (c->value.isEmpty())
                return fail(QStringLiteral("line %1 names no broadcast list").arg(c->lineNumber));
            // The broadcast folder is handed over as the base for a list given by its bare name.
            const std::optional<QString> local = clientLocalPath(m_store, c->value, m_store.sysPath(kBroadcastFolder));
            QFile file(local.value_or(QString()));
            // The order matters: without a local path the file object has an empty name, and the
            // first test ends the condition before it is used.
            if (!local || !QFileInfo(*local).isFile() || file.size() > kMaxBroadcastList || !file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("the broadcast list %1 cannot be read").arg(c->text));
            const QList<DevJobRecipient> entries = DevJobCommands::broadcastRecipients(file.readAll());
            m_server.log(QStringLiteral("job %1: broadcast list %2 adds %3 recipients").arg(m_job.name, c->text).arg(entries.size()));
            m_parsed.recipients += entries;
        }
        return true;
    }

    bool send()
    {
        // Has to come before the test for recipients, since a job may get all of them from a list.
        // It also has to come before the loops below, which keep pointers into the recipient list
        // that an append could invalidate.
        if (!addBroadcastLists())
            return false;
        if (m_parsed.recipients.isEmpty())
            return fail(QStringLiteral("names neither a recipient nor an archive"));
        // Each user of this server gets one copy, however often the job names the user.
        std::vector<std::pair<const DevUser*, const DevJobRecipient*>> local;
        for (const DevJobRecipient& r : std::as_const(m_parsed.recipients)) {
            if (r.channel != DevJobChannel::EMail)
                continue;
            // An address that belongs to no user here gets no copy of its own; it appears in the
            // sender's copy alone if it is the one chosen below.
            const DevUser* user = DevJobDelivery::localUser(m_server.config(), r.address);
            // Users are compared by id, so a user named once by login and once by address is still
            // one. The first mention stays and supplies the address written into the copy.
            if (user && std::none_of(local.begin(), local.end(), [user](const auto& p) { return p.first->id == user->id; }))
                local.emplace_back(user, &r);
        }
        const bool trackedRequest = isTrackedRequest();
        // Must be set before the first file() call, as record() reads it; that way all copies
        // carry the same id.
        if (trackedRequest)
            m_tracking = DevTaskTracking::newTrackingId(m_job.userId);
        for (const auto& [user, r] : local) {
            const std::optional<QString> inbox = userArchive(user->id, QStringLiteral("in"), QStringLiteral("Inbox"));
            if (!inbox)
                return fail(QStringLiteral("the in-box of %1 cannot be made").arg(user->login));
            if (!file(Place::InBox, user->id, *inbox, {r->serverText, true, serverForm(user->displayName)}))
                return false;
        }

        // The sender's copy names the first To recipient (else the first one).
        const DevJobRecipient* first = &m_parsed.recipients.front();
        for (const DevJobRecipient& r : std::as_const(m_parsed.recipients))
            if (r.copy == DevJobCopy::To) {
                first = &r;
                break;
            }
        // The name starts empty. For an e-mail recipient it is looked up among the server's users
        // and, failing that, in the job's To list by address; a number stays without a name.
        Recipient to{first->serverText, first->channel == DevJobChannel::EMail, {}};
        if (to.email) {
            if (const DevUser* user = DevJobDelivery::localUser(m_server.config(), first->address))
                to.name = serverForm(user->displayName);
            else if (m_properties.count(PROP_TO))
                for (const AddressLine& line : addressLines(m_properties.at(PROP_TO).bytes))
                    if (line.address.compare(to.address, Qt::CaseInsensitive) == 0) {
                        to.name = line.name;
                        break;
                    }
        }
        const std::optional<QString> outbox = userArchive(m_job.userId, QStringLiteral("out"), QStringLiteral("Outbox"));
        if (!outbox)
            return fail(QStringLiteral("the out-box of user %1 cannot be made").arg(m_job.userId));
        // Filed after the in-boxes, so an out-box copy exists just when all local recipients have
        // theirs.
        if (!file(Place::OutBox, m_job.userId, *outbox, to))
            return false;
        if (trackedRequest && keepsUpdatedCopy()) {
            // The requester's copy in the requester's task folder, which follows the assignee's answers.
            const std::optional<QString> tasks = DevTaskTracking::taskFolder(m_store, m_job.userId);
            // Without a task folder the job still succeeds, since the request has already been
            // delivered; a failure while storing the copy does fail it.
            if (!tasks)
                m_server.log(QStringLiteral("job %1: no task folder for the requester's copy").arg(m_job.name));
            else if (!file(Place::Archive, m_job.userId, *tasks, to))
                return false;
        }
        return true;
    }

    // A task request that asks the server to track its entry.
    bool isTrackedRequest() const
    {
        // Three things must hold: the tracking command is present, bit 12 of the task word is set,
        // and the command in that word is a request.
        constexpr uint32_t kRequestBit = 1u << 12;
        if (!m_parsed.last(Kind::TrackEntry))
            return false;
        const uint32_t task = finalTaskWord();
        return (task & kRequestBit) && DevTaskTracking::commandOf(task) == DevTaskTracking::kRequest;
    }
    bool keepsUpdatedCopy() const { return finalTaskWord() & (1u << 16); }
    // The `Task` word the job's record lines leave.
    uint32_t finalTaskWord() const
    {
        // Replays the record lines on this one field, because the answer is needed before any
        // record is built. Lines count when they address the field at its exact offset with width
        // 4. Data 0x1000 followed by flags with mask 0xFFFFFFFF and bits 0x10000 gives 0x11000.
        uint32_t task = 0;
        for (const DevJobCommand& c : m_parsed.commands) {
            if (c.kind == Kind::SetSrData && c.numbers[0] == DevTaskTracking::kTaskOffset && c.numbers[1] == 4)
                task = uint32_t(c.numbers[2]);
            else if (c.kind == Kind::SetSrFlags && c.numbers[0] == DevTaskTracking::kTaskOffset && c.numbers[1] == 4)
                task = (task & uint32_t(c.numbers[2])) | uint32_t(c.numbers[3]);
        }
        return task;
    }

    DevServer& m_server;
    DevStore& m_store;
    DevReceivedJob& m_job;
    const QString m_stem;       // the job's name without ".nmr"
    const QString m_jobFolder;  // the server folder the job was handed over in, with its backslash
    // send() appends the broadcast recipients to its list, so the list is complete only after
    // that.
    DevParsedJob m_parsed;
    DevPropertyMap m_properties;
    QList<DevMailAttachment> m_attachments;
    // Counts the page files named by the job. Above 0 it also makes mail() use the fax body.
    int m_pages = 0;
    QByteArray m_faxBody;
    QByteArray m_imageBody;
    QStringList m_deleteAfterUse;
    // Belongs to the server's configuration, not to this object.
    const DevUser* m_sender = nullptr;
    QByteArray m_from;      // the sender's address (server text)
    QByteArray m_fromName;  // the sender's display name (server text)
    uint32_t m_now = 0;
    uint32_t m_jobId = 0;  // of a sent job
    std::optional<std::pair<uint32_t, uint32_t>> m_tracking;  // a tracked task request's id
    QString m_reason;
};

}  // namespace

namespace DevJobDelivery {

// Accepts a bare address, an address with a display name, or a login, without regard to case. The
// first match in the configured order wins, and the pointer returned points into the
// configuration's user list.
const DevUser* localUser(const ServerConfig& config, const QString& address)
{
    const QString bare = bareAddress(address);
    // An empty text would otherwise match a user whose address or login is empty.
    if (bare.isEmpty())
        return nullptr;
    for (const DevUser& u : config.users)
        if (bare.compare(config.mailOf(u), Qt::CaseInsensitive) == 0 || bare.compare(u.login, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

// Walks down from system folder 31 through "user" and the user's id to the archive, making each
// level that does not exist. Returns the local path, or nothing when a level cannot be made.
std::optional<QString> userArchive(DevServer& server, int32_t userId, const QString& name, const QString& display)
{
    DevStore& store = server.store();
    const DevUser* user = server.config().findUser(userId);
    // Eight upper-case hex digits: user 26 becomes "0000001A". The cast makes a negative id a
    // plain 32-bit pattern instead of a number with a sign.
    const QString id = QStringLiteral("%1").arg(uint32_t(userId), 8, 16, QLatin1Char('0')).toUpper();
    const struct
    {
        QString name;
        QString display;
    } steps[] = {{QStringLiteral("user"), QStringLiteral("Users")}, {id, user ? user->displayName : id}, {name, display}};
    if (!store.makeFolder(store.sysPath(31)))
        return std::nullopt;
    std::optional<QString> parent = store.localPath(store.sysPath(31));
    for (const auto& step : steps) {
        if (!parent)
            return std::nullopt;
        const QString child = store.serverPath(*parent) + QLatin1Char('\\') + step.name;
        // The display name is written for newly made levels alone, so an existing folder keeps the
        // title it has.
        if (const auto local = store.localPath(child); !local || !QFileInfo(*local).isDir()) {
            const int32_t n = DevArchives::createArchive(store, *parent, step.name);
            if (n < 0)
                return std::nullopt;
            std::optional<QByteArray> entry = store.readRecord(*parent, DevArchives::kArchiveType, n);
            // The title is cut to the subject's limit. If it cannot be set the folder is still
            // used.
            if (entry && DevArchives::setTagText(*entry, SR_TAG_SUBJECT, cutServerText(serverForm(step.display), SR_MAX_SUBJECT)))
                store.writeRecord(*parent, DevArchives::kArchiveType, n, *entry);
        }
        parent = store.localPath(child);
    }
    return parent;
}

// Copies the answer bits of known attendees into the meeting's list and leaves the other lines
// byte for byte as they were, so a caller can compare the result with the input to see whether
// anything changed. Attendees found in the answers alone are not added.
QByteArray withAnswers(const QByteArray& list, const QByteArray& answers, std::optional<std::pair<uint32_t, uint32_t>> entry)
{
    // Bits 12 to 14 hold the answer; the other flags belong to the meeting's own list.
    constexpr uint32_t kAnswerBits = 0x7000;
    // A line: the attendee ("name" <address> or the address), then ",user,flags,tracking".
    struct Line
    {
        QByteArray who;
        uint32_t flags = 0;
        qsizetype flagsAt = -1;
    };
    // Reads the fields from the end of the line, because a quoted name may itself contain commas.
    // A line with fewer than four parts, or flags that are not hex, keeps flagsAt at -1 and is
    // ignored by both loops.
    auto parse = [](const QByteArray& line) {
        Line out;
        const QList<QByteArray> parts = line.split(',');
        if (parts.size() < 4)
            return out;
        bool ok = false;
        out.flags = parts[parts.size() - 2].toUInt(&ok, 16);
        if (!ok)
            return out;
        // Removes the last three fields and the three commas in front of them; what is left is the
        // attendee.
        QByteArray who = line.left(line.size() - (parts[parts.size() - 3].size() + parts[parts.size() - 2].size() +
                                                  parts[parts.size() - 1].size() + 3));
        const qsizetype open = who.lastIndexOf('<');
        if (open >= 0 && who.endsWith('>'))
            who = who.mid(open + 1, who.size() - open - 2);
        // Lower case makes the address usable as a key, so both lists may spell it differently.
        out.who = who.trimmed().toLower();
        // For "ann,7,00000001,0" this is 16 - 1 - 1 - 8 = 6, the index of the first flag digit.
        out.flagsAt = line.size() - parts[parts.size() - 1].size() - 1 - parts[parts.size() - 2].size();
        return out;
    };
    std::map<QByteArray, uint32_t> given;
    for (const QByteArray& line : answers.split('\n')) {
        const Line l = parse(line.trimmed());
        // A line without an answer bit is no answer and so cannot clear one given earlier. If an
        // attendee appears twice, the later line counts.
        if (l.flagsAt >= 0 && (l.flags & kAnswerBits))
            given[l.who] = l.flags & kAnswerBits;
    }
    QList<QByteArray> lines = list.split('\n');
    for (QByteArray& raw : lines) {
        // The CR is set aside and put back at the end, so that it is not counted as part of the
        // last field.
        const bool cr = raw.endsWith('\r');
        const QByteArray line = cr ? raw.chopped(1) : raw;
        const Line l = parse(line);
        const auto it = l.flagsAt >= 0 ? given.find(l.who) : given.end();
        if (it == given.end())
            continue;
        // Replaces the former answer instead of adding to it: flags 0x2001 with the answer 0x1000
        // become 0x1001.
        const uint32_t flags = (l.flags & ~kAnswerBits) | it->second;
        const auto hex = [](uint32_t v) { return QByteArray::number(v, 16).toUpper().rightJustified(8, '0'); };
        // Counts on flags written with eight digits, the width they are also written back with.
        QByteArray tail = line.mid(l.flagsAt + 8);
        // 18 is a comma, eight hex digits, a blank and eight more. A tail of another length does
        // not have this form and is kept.
        if (entry && tail.size() == 18)
            tail = ',' + hex(entry->first) + ' ' + hex(entry->second);
        raw = line.left(l.flagsAt) + hex(flags) + tail + (cr ? QByteArray("\r") : QByteArray());
    }
    return lines.join('\n');
}

// Each job gets a fresh Delivery, so nothing carries over from one job to the next. On failure
// job.delivered still names the copies that were filed before it.
bool deliver(DevServer& server, DevReceivedJob& job, QString* reason)
{
    return Delivery(server, job).run(reason);
}

}  // namespace DevJobDelivery
