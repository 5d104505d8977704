/*
 * Reads, edits and stores an item's attachment list: a list file of fixed-size entries, with the
 * bytes of entry k in a side file numbered k + 1. An attachment's position ties the two together:
 * zero or more is its index in the stored list, negative means new, with its file name as the
 * source path. The list loads on first use, through the item's send record to the list file.
 * Adding, swapping and removing change memory only. `save` then compares positions with the new
 * order, stages new bytes, renames side files, replaces the list file and gives the attachments
 * their new positions.
 */
#include "QVAPI/items/ApiAttachment.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/FileHelpers.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/LocalFiles.h"
#include "QVAPI/remote/Reconnect.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QDateTime>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int32_t kOpenBinary = APIFILE_BINARY;
constexpr int32_t kShareDenyNone = APIFILE_SH_DENYNO;
constexpr int32_t kMode0600 = APIFILE_S_IREAD | APIFILE_S_IWRITE;
// Counts the closing zero byte, so an encoded path or name may have at most 259 bytes.
constexpr int kMaxPathBytes = 260;
constexpr int kMaxCidNameChars = 90;
constexpr uint32_t kPictureFlags = BINFILE_EMBEDDED | BINFILE_ADDED_PICTURE;
constexpr uint32_t kTextTagFileName = 3;
constexpr uint32_t kRecordTypeJobList = 9;
constexpr uint32_t kRecordTypeItem = 34;
constexpr int64_t kBytesLimit = int64_t(1) << 31;  // sizes from here on are kept in KiB

// A text shorter than four characters is compared whole and so does not match.
bool isCidReference(const QString& text)
{
    return text.left(4).compare(QStringLiteral("cid:"), Qt::CaseInsensitive) == 0;
}

// Gives -1 when the path has no separator; `bareName` relies on this, since -1 + 1 = 0 then takes
// the whole text.
qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

// The last component of a path ("\" and "/" both separate).
QString bareName(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

// Without an account the path comes back unchanged.
QString expandedPath(const std::shared_ptr<CApiAccount>& account, const QString& path)
{
    QString out = path;
    if (account)
        account->checkMakeLocalPath(&path, out);
    return out;
}

// Clamps before converting, because a double outside the range of uint32_t has no defined
// conversion. Times at or before the start of the server's scale become 0, later ones lose their
// fraction, and too large ones stay at the maximum.
uint32_t serverTimeOfUnixSeconds(int64_t seconds)
{
    const double t = DateCustom::qorvelTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    if (t <= 0)
        return 0;
    return t >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(std::trunc(t));
}

// The item file name (tag 3) of a record, read from a copy so that the record stays as it is.
QString itemFileName(const TSendRec& record)
{
    TSendRec copy = record;
    QString name;
    ConvertDOSLatinUTF8(_getstrbyid(copy.Text(), TSendRec::kTextSize, kTextTagFileName), name);
    return name;
}

// False means only that the stat failed, which a lost connection causes too. Callers that must
// tell the two apart need a second question, as `place` in `save` does with the temporary list.
bool fileExists(CApiHandle* handle, const QString& path)
{
    tag_WINSTAT32 status;
    return SLFileStat(handle, path, &status) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CApiAttachment

CApiAttachment::CApiAttachment(const std::shared_ptr<CApiAttachments>& parent, std::shared_ptr<CApiAccount> account)
    : m_pAccount(std::move(account))
{
    if (parent)
        setOwningParent(std::static_pointer_cast<CApiObject>(parent));
}

CApiAttachment::~CApiAttachment() = default;

std::shared_ptr<CApiAttachments> CApiAttachment::list() const
{
    return parentAs<CApiAttachments>();
}

// Null strings are stored as empty ones. `pos` is the zero-based index in the stored list, or
// `kNew` for an attachment whose file name is a source path.
void CApiAttachment::setData(const QString& fileName, const QString& description, uint32_t time, int64_t size,
                             int32_t flags, int32_t pos)
{
    m_strFileName = fileName.isNull() ? QStringLiteral("") : fileName;
    m_strDescription = description.isNull() ? QStringLiteral("") : description;
    m_fileTime = time;
    m_fileSize = size;
    m_nFlags = flags;
    m_nPosition = pos;
}

int32_t CApiAttachment::getFileName(QString& name) const
{
    name = m_strFileName;
    return 0;
}

int32_t CApiAttachment::getDescription(QString& description) const
{
    description = m_strDescription;
    return 0;
}

// A name set by `changeFileName` or `resetNew` wins over the file name. Otherwise the part after
// the last "/" is shown, so "/tmp/a.pdf" gives "a.pdf", while a name with only "\" comes back
// whole.
int32_t CApiAttachment::getDisplayName(QString& name) const
{
    if (!m_strNewFileName.isEmpty()) {
        name = m_strNewFileName;
        return 0;
    }
    const qsizetype slash = m_strFileName.lastIndexOf(QLatin1Char('/'));
    name = slash >= 0 ? m_strFileName.mid(slash + 1) : m_strFileName;
    return 0;
}

// Returns 0 only when the output is a side file of the parent list; 1 means it is the plain file
// name. The side file number is one above the position: position 0 is side file 1. The result
// follows the parent's current list path, so it changes when that path does.
int32_t CApiAttachment::getPath(QString& path) const
{
    const std::shared_ptr<CApiAttachments> owner = list();
    if (m_nPosition < 0 || !owner) {
        path = m_strFileName;
        return 1;
    }
    const QString base = expandedPath(m_pAccount, owner->strBinFile());
    // Only the last component names the side file; a "$" in a folder name is left alone.
    if (!bareName(base).contains(QLatin1Char('$'))) {
        path = m_strFileName;
        return 1;
    }
    path = BinFileSidePath(base, m_nPosition + 1);
    return 0;
}

// Fills the entry that `save` writes to the list file. Size and time are refreshed first, so a
// local file edited after it was added is stored with its present values.
void CApiAttachment::getBinFileHeader(TBinFileHdr& entry)
{
    updateFileProperties();
    entry.clear();
    QString name = m_strNewFileName;
    if (name.isEmpty())
        getDisplayName(name);
    SetBfxFileName(entry, name);
    // The entry has room for 16 flag bits; higher bits of `m_nFlags` are not stored.
    entry.setFlags(uint16_t(uint32_t(m_nFlags) & 0xFFFF));
    SetBfxFileSize(entry, m_fileSize.load());
    entry.setFileTime(m_fileTime);
    const QByteArray description = StringCustom::cStringUsingDOSLatinEncoding(m_strDescription);
    // A description the entry refuses is replaced by an empty one, so the entry stays usable.
    if (!entry.setDescription(description))
        entry.setDescription(QByteArray());
    // Comes last because it has only the entry itself to work from, so the name must already be in
    // it.
    SetBfxShortName(entry);
}

// Applies to new local files only: a stored attachment keeps the values of its entry, and a server
// source cannot be opened here. When the file cannot be opened or measured, the values taken when
// it was added stay.
void CApiAttachment::updateFileProperties()
{
    if (m_nPosition >= 0 || (m_dwFlags & ATTACH_DW_SERVER_SOURCE))
        return;
    const int fd = apifileopen(m_strFileName, kOpenBinary, kShareDenyNone, 0);
    if (fd < 0)
        return;
    const int64_t size = apifilelength64(fd);
    const uint32_t time = GetFileTime(fd);
    apifileclose(fd);
    if (size >= 0) {
        m_fileSize = size;
        m_fileTime = time;
    }
}

bool CApiAttachment::sourceOnServer(const QString& path) const
{
    return (m_dwFlags & ATTACH_DW_SERVER_SOURCE) || (m_pAccount && m_pAccount->isFileOnServer(path));
}

// Returns 0 when the copy was made and 1 otherwise. An empty `fileName` means the display name is
// used.
int32_t CApiAttachment::copyOut(const QString& folder, const QString& fileName)
{
    QString source;
    getPath(source);
    // The caller names the copy it will look for.
    QString name = fileName;
    if (name.isEmpty())
        getDisplayName(name);
    // A name from a received item never carries folders into the local disk.
    name = bareName(name);
    // "." and ".." hold no separator, so they pass `bareName` unchanged, yet they would name a
    // folder instead of a file.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || folder.isEmpty())
        return 1;
    QString target = folder;
    if (!target.endsWith(QLatin1Char('/')) && !target.endsWith(QLatin1Char('\\')))
        target += QLatin1Char('/');
    target += name;
    return CopyServerToLocal(m_pAccount, source, target) ? 0 : 1;
}

// Copies the attachment into a server folder and picks the copy by where the bytes are: a drive
// path or a new local file is uploaded, a new server file is copied there, and a stored
// attachment's side file is copied on the server.
bool CApiAttachment::copyToApi(const QString& folder, const QString& name)
{
    QString target = folder;
    if (!target.endsWith(QLatin1Char('\\')))
        target += QLatin1Char('\\');
    target += name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
    // The limit holds for encoded bytes, not for characters, so the test runs on the encoded path.
    if (StringCustom::cStringUsingDOSLatinEncoding(target).size() >= kMaxPathBytes)
        return false;
    QString source;
    getPath(source);
    if (source.size() >= 2 && source.at(1) == QLatin1Char(':'))
        return CopyLocalToServer(m_pAccount, source, target);
    if (m_nPosition < 0) {
        return sourceOnServer(source) ? CopyServerToServer(m_pAccount, source, target)
                                      : CopyLocalToServer(m_pAccount, source, target);
    }
    return SLCopyFile(handleOf(m_pAccount), source, target, 0) != 0;
}

// Sets the name shown and stored from the next save on; the source path in `m_strFileName` stays.
// Unwanted characters before the extension become spaces: "a/b*c.txt" gives "a b c.txt". Of two
// dots in a row the first is replaced, so "a..b.txt" gives "a .b.txt".
int32_t CApiAttachment::changeFileName(const QString& name)
{
    if (name.isEmpty())
        return ATTACH_NAME_EMPTY;
    // This text is a command, not a name: it marks the picture valid, which keeps a stored
    // embedded picture from being dropped by the next save.
    if (name == QStringLiteral("?VB?")) {
        m_fImageValid = 1;
        return ATTACH_NAME_SET;
    }
    const QString plain = name.startsWith(QLatin1Char('/')) ? bareName(name) : name;
    QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(plain);
    if (bytes.isEmpty() || bytes.size() >= kMaxPathBytes)
        return ATTACH_NAME_EMPTY;
    // A dot in a folder part does not start an extension. In "a.b/c" the last component begins at
    // 4 and the last dot is at 1, so the whole text is searched and the result is "a.b c".
    const qsizetype lastComponent = std::max(bytes.lastIndexOf('\\'), bytes.lastIndexOf('/')) + 1;
    qsizetype extension = bytes.lastIndexOf('.');
    if (extension < lastComponent)
        extension = bytes.size();
    const QByteArray original = bytes;
    for (qsizetype i = 0; i < extension; ++i) {
        const char c = original.at(i);
        if (c == '"' || c == '*' || c == '/' || c == '?' || (c == '.' && i + 1 < original.size() && original.at(i + 1) == '.'))
            bytes[i] = ' ';
    }
    ConvertDOSLatinUTF8(bytes.constData(), m_strNewFileName);
    return ATTACH_NAME_SET;
}

// 0 is new and 1 is stored, plus 2 when changed: a stored and changed attachment gives 3.
void CApiAttachment::getStatus(int32_t* status) const
{
    if (!status)
        return;
    *status = (m_nPosition < 0 ? 0 : 1) + ((m_dwFlags & ATTACH_DW_CHANGED) ? 2 : 0);
}

// The server time as Unix seconds.
int64_t CApiAttachment::fileTime() const
{
    return DateCustom::dateWithQorvelTime(double(m_fileTime)).toSecsSinceEpoch();
}

// ---------------------------------------------------------------------------------------------
// CApiAttachments

CApiAttachments::CApiAttachments(const std::weak_ptr<CApiObject>& parent, std::shared_ptr<CApiAccount> account)
    : m_pAccount(std::move(account))
{
    setOwningParent(parent);
}

CApiAttachments::~CApiAttachments() = default;

// Null while no shared pointer owns the list, for example during construction; `save` therefore
// tests the result before using it as a parent.
std::shared_ptr<CApiAttachments> CApiAttachments::self()
{
    return std::static_pointer_cast<CApiAttachments>(weak_from_this().lock());
}

// The stored count belongs to the list that was read. Another path resets it to -1, which switches
// off the comparison in `save`; a difference in case alone keeps it.
void CApiAttachments::setStrBinFile(const QString& path)
{
    if (path.compare(m_strBinFile, Qt::CaseInsensitive) != 0)
        m_nStoredCount = -1;
    m_strBinFile = path;
}

void CApiAttachments::ensureLoaded()
{
    if (!m_fLoaded)
        loadAttachments();
}

// Finds the item's file name in its own send record, else in the record read from the archive. An
// item without a record number, or without an archive to ask, leaves the list marked as not
// loaded, so a later call tries again. When no name is found at all, the list counts as loaded and
// empty.
void CApiAttachments::loadAttachments()
{
    const std::shared_ptr<CApiMessageItem> item = parentAs<CApiMessageItem>();
    if (!item || item->recordNo() == CApiMessageItem::kNotStored)
        return;
    QString fileName;
    if (const TSendRec* record = item->sendRec())
        fileName = itemFileName(*record);
    if (fileName.isEmpty()) {
        const std::shared_ptr<CApiArchive> archive = item->parentAs<CApiArchive>();
        if (!archive)
            return;
        TSendRec record;
        // Entries of the job list are kept under another record type than archived items, so the
        // same number would address a different record.
        const uint32_t type = item->isFromJobList() ? kRecordTypeJobList : kRecordTypeItem;
        if (m_pAccount && m_pAccount->getNewSysRecAbsolute(archive->archivePath(), type, item->recordNo(), record.bytes(),
                                                           uint32_t(TSendRec::kSize))) {
            record.bytes()[373] = 0;
            record.bytes()[374] = 0;
            fileName = itemFileName(record);
        }
    }
    if (!fileName.isEmpty())
        fromFile(fileName);
    m_fLoaded = 1;
}

// Reads the list file once; a later call does nothing. The list is marked loaded before the file
// is opened, so a failed read is not repeated. `m_nStoredCount` stays -1 until the outcome is
// known, and an unreadable list makes `save` refuse.
void CApiAttachments::fromFile(const QString& itemPath)
{
    if (m_fLoaded)
        return;
    m_strBinFile = BinFileListPath(itemPath);
    m_fLoaded = 1;
    m_nStoredCount = -1;
    const QString path = expandedPath(m_pAccount, m_strBinFile);
    CApiFile file(m_pAccount);
    if (!file.open(path, kOpenBinary, kShareDenyNone)) {
        // A list that exists but cannot be read must not be taken for an empty one.
        if (fileExists(handleOf(m_pAccount), path))
            m_fUnreadable = true;
        else
            m_nStoredCount = 0;
        return;
    }
    const int32_t length = file.length();
    // The division drops a trailing piece shorter than one entry. The limit that follows also
    // bounds the buffer allocated for the file.
    const int64_t entries = length < 0 ? -1 : int64_t(length) / int64_t(TBinFileHdr::kSize);
    if (entries < 0 || entries > kMaxAttachments) {
        m_fUnreadable = true;
        return;
    }
    QByteArray data(qsizetype(entries * int64_t(TBinFileHdr::kSize)), '\0');
    qsizetype got = 0;
    // One read may deliver less than asked for, so reading goes on until the buffer is full or a
    // call brings nothing.
    while (got < data.size()) {
        const int32_t n = file.read(data.data() + got, int32_t(data.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    // A short read adds no attachments at all, so that a partial list is not mistaken for the
    // whole.
    if (got < data.size()) {
        m_fUnreadable = true;
        return;
    }
    const std::shared_ptr<CApiAttachments> me = self();
    for (int32_t k = 0; k < int32_t(entries); ++k) {
        TBinFileHdr entry;
        std::copy_n(reinterpret_cast<const uint8_t*>(data.constData()) + qsizetype(k) * qsizetype(TBinFileHdr::kSize),
                    TBinFileHdr::kSize, entry.bytes());
        QString name;
        GetBfxFileName(entry, name);
        QString description;
        ConvertDOSLatinUTF8(entry.Description().constData(), description);
        auto attachment = std::make_shared<CApiAttachment>(me, m_pAccount);
        // The index becomes the position, from which `getPath` later derives side file k + 1.
        attachment->setData(name, description, entry.FileTime(), GetBfxFileSize(entry), entry.Flags(), k);
        m_arrAttachments.push_back(std::move(attachment));
    }
    // `save` compares this count with the file on the server to notice that the stored list has
    // changed since.
    m_nStoredCount = int32_t(entries);
}

int32_t CApiAttachments::getCount()
{
    ensureLoaded();
    return int32_t(m_arrAttachments.size());
}

// Null for an index outside the list.
CApiAttachmentPtr CApiAttachments::copyItemAtIndex(int32_t index)
{
    ensureLoaded();
    if (index < 0 || size_t(index) >= m_arrAttachments.size())
        return nullptr;
    return m_arrAttachments[size_t(index)];
}

// Finds an attachment by a "cid:" reference; other texts give null. The descriptions are searched
// first, because new pictures carry their reference there. Then the item's content-id table is
// asked: for "cid:abc" it is given "abc", and the name it yields is looked up among the stored
// attachments.
CApiAttachmentPtr CApiAttachments::copyItemWithString(const QString& text)
{
    if (!isCidReference(text))
        return nullptr;
    if (CApiAttachmentPtr found = findByDescription(text))
        return found;
    const std::shared_ptr<CApiMessageItem> item = parentAs<CApiMessageItem>();
    if (!item || item->recordNo() == CApiMessageItem::kNotStored || !item->sendRec())
        return nullptr;
    // The item's content-id table names the attachment; its ids stand without "cid:".
    TSendRec record = *item->sendRec();
    QString path, name;
    CIDToFileName(item->account(), &record, text.mid(4), path, &name);
    if (name.isEmpty())
        return nullptr;
    return findByName(name);
}

CApiAttachmentPtr CApiAttachments::findByDescription(const QString& text)
{
    ensureLoaded();
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        if (a->m_strDescription.compare(text, Qt::CaseInsensitive) == 0)
            return a;
    }
    return nullptr;
}

// Skips new attachments, whose file name is a source path rather than a name from the list.
CApiAttachmentPtr CApiAttachments::findByName(const QString& text)
{
    ensureLoaded();
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        if (a->m_nPosition >= 0 && a->m_strFileName.compare(text, Qt::CaseInsensitive) == 0)
            return a;
    }
    return nullptr;
}

// Compares with side file paths built from the list path as it was set, not expanded, so the text
// must be spelled the same way. Without a "$" in the list's file name there are no side file names
// to compare.
CApiAttachmentPtr CApiAttachments::findByFile(const QString& text)
{
    ensureLoaded();
    if (!bareName(m_strBinFile).contains(QLatin1Char('$')))
        return nullptr;
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        if (a->m_nPosition >= 0 && BinFileSidePath(m_strBinFile, a->m_nPosition + 1).compare(text, Qt::CaseInsensitive) == 0)
            return a;
    }
    return nullptr;
}

// Adds a new attachment at the end after checking that its file can be reached; the bytes are
// copied only by `save`. A description starting with "cid:" makes it an embedded picture. Null
// means that nothing was added: either the file could not be read, or the picture was already
// listed.
CApiAttachmentPtr CApiAttachments::newAddWithPath(const QString& path, const QString& description)
{
    ensureLoaded();
    uint32_t flags = 0;
    bool nameTaken = false;
    QString cutName;
    if (isCidReference(description)) {
        flags = kPictureFlags;
        if (path.startsWith(QLatin1Char('\\'))) {
            // A true result keeps the cut name as the attachment's new name, as does an equal name
            // already in the list.
            nameTaken = StringCustom::shortenFileName(bareName(path), &cutName, kMaxCidNameChars);
            for (const CApiAttachmentPtr& a : m_arrAttachments) {
                QString shown = a->m_strNewFileName;
                if (shown.isEmpty())
                    a->getDisplayName(shown);
                if (shown.compare(cutName, Qt::CaseInsensitive) == 0) {
                    nameTaken = true;
                    break;
                }
            }
        } else if (CApiAttachmentPtr known = findByDescription(description)) {
            // The picture is in the list already. Marking it valid is enough to keep it through
            // the next save, and a second copy is avoided.
            known->setIsImageValid(1);
            return nullptr;
        }
    }

    int64_t size = 0;
    uint32_t time = 0;
    uint32_t working = 0;
    if (m_pAccount && m_pAccount->isFileOnServer(path)) {
        tag_WINSTAT32 status;
        if (SLFileStat(handleOf(m_pAccount), path, &status) != 0)
            return nullptr;
        // Going through uint32_t keeps the size from turning negative: 3 GiB stays 3221225472.
        size = int64_t(uint32_t(status.size()));
        time = serverTimeOfUnixSeconds(status.changeTime());
        // Without this flag `updateFileProperties` would try to open the server path as a local
        // file.
        working = ATTACH_DW_SERVER_SOURCE;
    } else {
        const int fd = apifileopen(path, kOpenBinary, kShareDenyNone, 0);
        if (fd < 0)
            return nullptr;
        size = apifilelength64(fd);
        time = GetFileTime(fd);
        apifileclose(fd);
        if (size < 0)
            return nullptr;
    }

    auto attachment = std::make_shared<CApiAttachment>(self(), m_pAccount);
    // After its first save the picture counts as stored, and a later save drops stored embedded
    // pictures that are not marked valid.
    if (flags & BINFILE_EMBEDDED)
        attachment->setIsImageValid(1);
    attachment->setData(path, description, time, size, int32_t(flags), CApiAttachment::kNew);
    attachment->setFlagsDW(working);
    if (nameTaken)
        attachment->setStrNewFileName(cutName);
    m_arrAttachments.push_back(attachment);
    return attachment;
}

// The attachments are shared, not copied, and keep their parent. Until `save` adopts them,
// `getPath` thus still finds the side files of the list they came from. Null entries are skipped.
void CApiAttachments::addAttachmentsFromArray(const std::vector<CApiAttachmentPtr>& attachments)
{
    ensureLoaded();
    for (const CApiAttachmentPtr& a : attachments) {
        if (a)
            m_arrAttachments.push_back(a);
    }
}

// Looks for the same object, not an equal name; returns 0 when removed and 1 when it was not
// there. The side file stays on the server until the next save.
int32_t CApiAttachments::remove(const CApiAttachmentPtr& attachment)
{
    if (!attachment)
        return 1;
    const auto it = std::find(m_arrAttachments.begin(), m_arrAttachments.end(), attachment);
    if (it == m_arrAttachments.end())
        return 1;
    m_arrAttachments.erase(it);
    return 0;
}

// Swaps the order in memory and leaves the positions alone; the difference tells `save` what to
// move. After swapping 0 and 2, entry 1 comes from side file 3 and entry 3 from side file 1. An
// index outside the list changes nothing.
void CApiAttachments::toggleFromPos(int32_t from, int32_t to)
{
    ensureLoaded();
    const int32_t n = int32_t(m_arrAttachments.size());
    if (from < 0 || to < 0 || from >= n || to >= n)
        return;
    std::swap(m_arrAttachments[size_t(from)], m_arrAttachments[size_t(to)]);
}

// Turns stored attachments into new ones whose source is their present side file, so that a save
// copies the bytes instead of relying on the old numbers.
void CApiAttachments::resetNew()
{
    ensureLoaded();
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        if (a->m_nPosition < 0)
            continue;
        QString path;
        // Must run while the position is still set: for a new attachment `getPath` returns only
        // the file name.
        const bool sideFile = a->getPath(path) == 0;
        // The name shown stays the name stored.
        if (a->m_strNewFileName.isEmpty())
            a->m_strNewFileName = a->m_strFileName;
        a->m_strFileName = path;
        a->m_nPosition = CApiAttachment::kNew;
        if (sideFile)
            a->m_dwFlags |= ATTACH_DW_SERVER_SOURCE;
    }
}

namespace {

// One entry of the list being saved.
struct SaveSlot
{
    enum class Content {
        None,        // a new attachment without a source file: an entry only
        Keep,        // a stored attachment that keeps its side file and number
        Move,        // a stored attachment of this list under another number
        Upload,      // a new attachment: its source file is copied
        ServerCopy,  // an attachment stored in another list: its side file is copied on the server
    };
    CApiAttachmentPtr attachment;
    Content content = Content::None;
    int32_t from = 0;  // Keep, Move: the number of its side file in the stored list
    QString source;    // Upload, ServerCopy
    bool sourceOnServer = false;
    QString staged;  // Upload, ServerCopy: where the bytes wait until the list is replaced
    TBinFileHdr entry;
};

// Renames done during a save, so that a failure can put them back.
class RenameLog
{
public:
    // The handle is borrowed and must outlive the log.
    explicit RenameLog(CApiHandle* handle) : m_handle(handle) {}
    void done(const QString& from, const QString& to) { m_done.emplace_back(from, to); }
    // Goes backwards because a later rename may use a name that an earlier one freed. After 1 ->
    // Y1 and Y2 -> 1, the second must be undone first, or side file 1 could not return to its
    // name. Results are ignored, so one failure does not stop the rest.
    void rollback()
    {
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            SLRenameFile(m_handle, it->second, it->first);
        m_done.clear();
    }

private:
    CApiHandle* m_handle;
    std::vector<std::pair<QString, QString>> m_done;
};

// Results are ignored: a path in the list may not have been created yet.
void deleteFiles(CApiHandle* handle, const std::vector<QString>& paths)
{
    for (const QString& path : paths)
        SLDeleteFile(handle, path);
}

// Whether the server's list file holds exactly the slots' entries, asked once the connection is back.
bool holdsList(const std::shared_ptr<CApiAccount>& account, const QString& folder, const QString& list,
               const std::vector<SaveSlot>& slots)
{
    if (!WaitUntilReachable(handleOf(account), folder))
        return false;
    QByteArray wanted;
    for (const SaveSlot& slot : slots)
        wanted.append(reinterpret_cast<const char*>(slot.entry.bytes()), qsizetype(TBinFileHdr::kSize));
    CApiFile file(account);
    if (!file.open(list, APIFILE_RDONLY | kOpenBinary, kShareDenyNone))
        return false;
    QByteArray held(wanted.size(), '\0');
    // The length is compared too, so a longer file that merely begins with the wanted entries does
    // not pass. Every failure counts as not holding the list.
    const bool same = file.length() == wanted.size()
                      && file.read(held.data(), int32_t(held.size())) == int32_t(held.size()) && held == wanted;
    file.close();
    return same;
}

}  // namespace

// Stores the list at `listPath`. The checks run first, then new bytes are staged beside the stored
// list, side files are renamed and the list file is replaced. Until that replacement a failure
// undoes the renames and leaves the positions in memory untouched, so the save can be tried again.
// The branch for an empty list deletes directly and has nothing to undo. `howMuch` stays 0 unless
// the save is done.
int32_t CApiAttachments::save(const QString& listPath, int32_t* howMuch)
{
    if (howMuch)
        *howMuch = 0;
    ensureLoaded();
    CApiHandle* handle = handleOf(m_pAccount);
    // An unreadable list may hold entries that were not loaded, and writing over it would lose
    // them.
    if (m_fUnreadable || !handle || listPath.isEmpty())
        return ATTACH_SAVE_FAILED;
    const QString list = expandedPath(m_pAccount, listPath);
    // Both paths are expanded first, so two spellings of the same list count as one place. Only
    // there can side files be renamed; elsewhere they must be copied.
    const bool samePlace = !m_strBinFile.isEmpty() &&
                           expandedPath(m_pAccount, BinFileListPath(m_strBinFile)).compare(list, Qt::CaseInsensitive) == 0;

    // Every check comes before anything on the server changes.
    size_t kept = 0;
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        // The same test as for dropping below: stored embedded pictures not marked valid do not
        // count towards the limit.
        if (!(a->m_nPosition >= 0 && (a->m_nFlags & BINFILE_EMBEDDED) && !a->m_fImageValid))
            ++kept;
    }
    if (kept > size_t(kMaxAttachments))
        return ATTACH_SAVE_FAILED;
    // The stored list at the path refers to the side files 1 to `stored`.
    int32_t stored = 0;
    tag_WINSTAT32 status;
    // A failed stat counts as no list, with `stored` 0. If entries were read from this place
    // before, the count comparison below then refuses the save.
    const bool listExists = SLFileStat(handle, list, &status) == 0;
    if (listExists) {
        const int64_t entries = int64_t(uint32_t(status.size())) / int64_t(TBinFileHdr::kSize);
        if (entries > kMaxAttachments)
            return ATTACH_SAVE_FAILED;
        stored = int32_t(entries);
    }
    // A stored list that is not the one read would lose what this list never saw.
    if (samePlace && m_nStoredCount >= 0 && stored != m_nStoredCount)
        return ATTACH_SAVE_FAILED;

    std::vector<SaveSlot> slots;
    std::vector<CApiAttachmentPtr> dropped;
    // Indexed by side file number, which starts at 1; element 0 is unused.
    std::vector<bool> oldKept(size_t(stored) + 1, false);
    for (const CApiAttachmentPtr& a : m_arrAttachments) {
        const bool isStored = a->m_nPosition >= 0;
        // `newExecCommand` can clear the mark on every attachment; the pictures that are not
        // marked again before the save go here.
        if (isStored && (a->m_nFlags & BINFILE_EMBEDDED) && !a->m_fImageValid) {
            dropped.push_back(a);
            continue;
        }
        SaveSlot slot;
        slot.attachment = a;
        // Counts accepted slots only, so dropped entries leave no gap. When the second of three is
        // dropped, the third gets number 2 and moves there from side file 3.
        const int32_t number = int32_t(slots.size()) + 1;
        // The parent is tested because the position of an attachment from another list counts in
        // that list.
        if (isStored && samePlace && a->list().get() == this) {
            const int32_t from = a->m_nPosition + 1;
            // Refuses a number the stored list does not have, and a side file claimed twice, since
            // one file cannot be renamed to two places.
            if (from > stored || oldKept[size_t(from)])
                return ATTACH_SAVE_FAILED;
            oldKept[size_t(from)] = true;
            slot.from = from;
            slot.content = from == number ? SaveSlot::Content::Keep : SaveSlot::Content::Move;
        } else if (isStored) {
            // Covers attachments of other lists, and this list's own when it is saved to another
            // path.
            slot.content = SaveSlot::Content::ServerCopy;
            a->getPath(slot.source);
        } else if (!a->m_strFileName.isEmpty()) {
            slot.content = SaveSlot::Content::Upload;
            slot.source = a->m_strFileName;
            slot.sourceOnServer = a->sourceOnServer(slot.source);
        }
        a->getBinFileHeader(slot.entry);
        slots.push_back(std::move(slot));
    }
    const int32_t count = int32_t(slots.size());
    // The side files to move must be the ones the stored list describes. When they are not, an
    // earlier save was cut off half way, and moving them would lose bytes.
    for (const SaveSlot& slot : slots) {
        if (slot.content != SaveSlot::Content::Move)
            continue;
        const int64_t size = slot.attachment->fileSize();
        tag_WINSTAT32 side;
        if (SLFileStat(handle, BinFileSidePath(list, slot.from), &side) == 0) {
            // Sizes from the limit on are kept in KiB and cannot be compared exactly, so larger
            // files pass unchecked. A side file that is absent is accepted only for an entry of
            // size 0.
            if (size < kBytesLimit && int64_t(uint32_t(side.size())) != size)
                return ATTACH_SAVE_FAILED;
        } else if (size != 0) {
            return ATTACH_SAVE_FAILED;
        }
    }

    if (count == 0) {
        // Nothing left: the list file goes first, then its side files.
        const int32_t deleted = DeleteAllAttachments(m_pAccount, list);
        // Nothing deleted is a failure only when there was a list file to delete.
        if (listExists && deleted == 0)
            return ATTACH_SAVE_FAILED;
    } else {
        // 1. The new list in full under its temporary name.
        const QString tempList = BinFileTempPath(list, 0);
        // The temporary list is the first staged file, so each cleanup below removes it together
        // with the staged bytes.
        std::vector<QString> staged{tempList};
        {
            CApiFile file(m_pAccount);
            bool written = file.open(tempList, APIFILE_WRONLY | APIFILE_CREAT | APIFILE_TRUNC | kOpenBinary, kShareDenyNone,
                                     kMode0600);
            for (const SaveSlot& slot : slots) {
                if (!written)
                    break;
                written = file.write(slot.entry.bytes(), int32_t(TBinFileHdr::kSize)) == int32_t(TBinFileHdr::kSize);
            }
            // The file is closed even after a failed write, and the result counts, because a write
            // error may show up only on closing.
            const bool closed = file.close();
            if (!written || !closed) {
                deleteFiles(handle, staged);
                return ATTACH_SAVE_FAILED;
            }
        }
        // 2. New bytes go where the stored list does not look: behind its last number, or under a
        // temporary name above every number it uses.
        for (int32_t number = 1; number <= count; ++number) {
            SaveSlot& slot = slots[size_t(number - 1)];
            if (slot.content != SaveSlot::Content::Upload && slot.content != SaveSlot::Content::ServerCopy)
                continue;
            // With 3 stored and 5 new entries, number 2 waits under temporary number 5 and number
            // 4 goes straight to side file 4. Files that step aside use temporary numbers up to
            // `stored`, and the list uses 0, so the names do not collide.
            slot.staged = number > stored ? BinFileSidePath(list, number) : BinFileTempPath(list, stored + number);
            staged.push_back(slot.staged);
            bool copied = false;
            if (slot.content == SaveSlot::Content::ServerCopy)
                copied = SLCopyFile(handle, slot.source, slot.staged, 1) != 0;
            else if (slot.sourceOnServer)
                copied = CopyServerToServer(m_pAccount, slot.source, slot.staged);
            else
                copied = CopyLocalToServer(m_pAccount, slot.source, slot.staged);
            if (!copied) {
                deleteFiles(handle, staged);
                return ATTACH_SAVE_FAILED;
            }
        }

        // 3. The side files into their places. Stored side files whose number changes hands step
        // aside under their "Y" names first.
        RenameLog log(handle);
        // The numbers both lists use. With 5 stored and 3 new entries, only 1 to 3 have to be
        // freed; side files 4 and 5 are in nobody's way and stay until they are moved or deleted.
        const int32_t shared = std::min(stored, count);
        std::vector<bool> missing(size_t(stored) + 1, false);
        // 1 moved, 0 the source is not there (nothing to move), -1 failed.
        const QString folder = list.left(std::max<qsizetype>(list.lastIndexOf(u'\\'), 0));
        // A change whose answer was lost with the connection may have been made: what the server
        // holds once the connection is back tells.
        bool broken = false;
        auto place = [&](const QString& from, const QString& to) -> int {
            if (SLRenameFile(handle, from, to)) {
                log.done(from, to);
                return 1;
            }
            if (LastExchangeFailed(handle)) {
                // The questions that follow go to the server as well, so the broken connection is
                // remembered here for `fail`.
                broken = true;
                // The rename is logged only when the source is known to be gone and the target to
                // be there. The step still counts as failed; the log entry merely lets the
                // rollback undo it.
                if (ServerFileExistsOnceReachable(handle, from, folder) == false
                    && ServerFileExistsOnceReachable(handle, to, folder) == true)
                    log.done(from, to);
                return -1;
            }
            // The temporary list tells a missing source from a lost connection.
            if (!fileExists(handle, from))
                return fileExists(handle, tempList) ? 0 : -1;
            // A leftover of an earlier save under the new name goes.
            SLDeleteFile(handle, to);
            if (SLRenameFile(handle, from, to)) {
                log.done(from, to);
                return 1;
            }
            return -1;
        };
        auto fail = [&] {
            // The rollback needs the server, so a lost connection is waited for first.
            if (broken || LastExchangeFailed(handle))
                WaitUntilReachable(handle, folder);
            // Must come before the deletion: staged files already renamed into place return to
            // their staged names, which are the ones `deleteFiles` knows.
            log.rollback();
            deleteFiles(handle, staged);
            return ATTACH_SAVE_FAILED;
        };
        // Frees every shared number except those that keep their file. Side files of dropped or
        // removed attachments step aside as well, so a rollback can bring them back.
        for (int32_t number = 1; number <= shared; ++number) {
            if (slots[size_t(number - 1)].content == SaveSlot::Content::Keep)
                continue;
            const int placed = place(BinFileSidePath(list, number), BinFileTempPath(list, number));
            if (placed < 0)
                return fail();
            missing[size_t(number)] = placed == 0;
        }
        for (int32_t number = 1; number <= count; ++number) {
            const SaveSlot& slot = slots[size_t(number - 1)];
            const QString target = BinFileSidePath(list, number);
            switch (slot.content) {
            case SaveSlot::Content::Keep:
                break;
            case SaveSlot::Content::Move: {
                // An empty attachment may have no side file; its entry is stored all the same.
                if (missing[size_t(slot.from)])
                    break;
                // A file numbered up to `shared` has stepped aside and is taken from its temporary
                // name. With `shared` 3, number 2 comes from there and number 5 directly from its
                // side file.
                const QString from = slot.from <= shared ? BinFileTempPath(list, slot.from) : BinFileSidePath(list, slot.from);
                const int placed = place(from, target);
                if (placed < 0)
                    return fail();
                missing[size_t(slot.from)] = placed == 0;
                break;
            }
            case SaveSlot::Content::Upload:
            case SaveSlot::Content::ServerCopy:
                // A file staged behind the stored list is already in place. Here a missing source
                // is a failure too, unlike for a move, because the bytes were copied just before.
                if (slot.staged != target && place(slot.staged, target) <= 0)
                    return fail();
                break;
            // Up to `shared` the old side file has already stepped aside, so only higher numbers
            // can hold a leftover.
            case SaveSlot::Content::None:
                // No bytes: nothing may stay under its number.
                if (number > shared)
                    SLDeleteFile(handle, target);
                break;
            }
        }
        // 4. The new list replaces the stored one in one step.
        if (SLCopyFile(handle, tempList, list, 1) == 0 && !(LastExchangeFailed(handle) && holdsList(m_pAccount, folder, list, slots)))
            return fail();

        // 5. What only the old list referred to goes; a failure here leaves a stray file, not a
        // wrong list.
        SLDeleteFile(handle, tempList);
        for (int32_t number = 1; number <= stored; ++number) {
            // A moved side file counts as kept: its bytes now lie under the new number, and there
            // is nothing left to delete.
            if (oldKept[size_t(number)])
                continue;
            // A side file that stepped aside, or one a cut-off save left there.
            const QString path = number <= shared ? BinFileTempPath(list, number) : BinFileSidePath(list, number);
            if (!SLDeleteFile(handle, path) && !missing[size_t(number)])
                qWarning("attachments: could not delete %s", qPrintable(path));
        }
    }

    // The list follows what is stored now.
    const std::shared_ptr<CApiAttachments> me = self();
    // Runs only after the server holds the new list, so a failed save leaves the old positions
    // valid for another try.
    for (int32_t number = 1; number <= count; ++number) {
        const CApiAttachmentPtr& a = slots[size_t(number - 1)].attachment;
        a->m_nPosition = number - 1;
        // Attachments taken over from another list change their parent, because their position now
        // counts in this list and `getPath` asks the parent for the list path.
        if (a->list().get() != this && me)
            a->setOwningParent(std::static_pointer_cast<CApiObject>(me));
    }
    for (const CApiAttachmentPtr& d : dropped) {
        d->m_dwFlags |= ATTACH_DW_DROPPED;
        m_arrAttachments.erase(std::find(m_arrAttachments.begin(), m_arrAttachments.end(), d));
    }
    // Keeps the path as the caller gave it; it is expanded anew at each use.
    m_strBinFile = listPath;
    m_nStoredCount = count;
    if (howMuch)
        *howMuch = count;
    return ATTACH_SAVE_DONE;
}

// Saves back to the list's own file. Without a list path there is nothing to store, which counts
// as done.
int32_t CApiAttachments::save()
{
    if (m_strBinFile.isEmpty())
        return ATTACH_SAVE_DONE;
    return save(BinFileListPath(m_strBinFile), nullptr) == ATTACH_SAVE_DONE ? ATTACH_SAVE_DONE : ATTACH_SAVE_FAILED;
}

int32_t CApiAttachments::saveTemp(const QString& localPath, int32_t* howMuch)
{
    char dosPath[kMaxPathBytes];
    if (!StringCustom::getCStringUsingDOSLatinEncoding(localPath, dosPath, sizeof dosPath))
        return 1;
    const int fd = apifileopen(localPath, APIFILE_WRONLY | APIFILE_CREAT | APIFILE_TRUNC | kOpenBinary, kShareDenyNone, kMode0600);
    if (fd < 0)
        return 1;
    apifileclose(fd);
    if (howMuch)
        *howMuch = getCount();
    return 0;
}

// Command 2 clears the valid mark of all attachments; other commands do nothing. Pictures still in
// use must be marked again before the next save, by "?VB?" or by adding their "cid:" reference
// once more, or that save drops the stored embedded ones.
QVariant CApiAttachments::newExecCommand(int32_t command, const QVariant& /*param1*/, const QVariant& /*param2*/)
{
    if (command == 2) {
        ensureLoaded();
        for (const CApiAttachmentPtr& a : m_arrAttachments)
            a->setIsImageValid(0);
    }
    return {};
}
