/*
 * Fills one contact or recipient from typed texts, a stored address record or a listing line, and
 * writes it to a server archive. These fill paths end in check(), which derives the address type
 * from the preferred type and adds availability bits; the channel setters only mark that check as
 * due, and getAvailability() runs it. Server operations find their archive through the parent
 * object and their connection through a weakly held account, and give up when either is missing.
 * Steps that change the server's current folder put the previous one back. CApiLocalAddress loads
 * its numbers from the user's system record on first request.
 */
#include "QVAPI/items/ApiAddress.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kAddressEntryKind = 401;  // directory operation: a new address entry in the CWD
constexpr uint32_t kEntryRecordType = 34;
constexpr uint16_t kAddressEntryStatus = 0x8001;
constexpr uint16_t kShortcutOption = 0x0001;
// Tested in addToContacts() before either way of storing an entry, so an archive without this
// right is never written to from there.
constexpr uint32_t kRightCreate = 0x08;
// The user's system record parts that hold the phone numbers, read as one tagged area.
constexpr uint32_t kUserRecordPhonePart = 2, kUserRecordPhonePart2 = 3;
constexpr size_t kUserRecordPartSize = 512;
constexpr uint8_t kUserTagFax = 11, kUserTagPhone = 12, kUserTagSMS = 18;

// Texts in server records are DOS Latin bytes; addressToRecord() does the reverse conversion when
// it writes them.
QString serverText(const char* bytes)
{
    QString text;
    ConvertDOSLatinUTF8(bytes, text);
    return text;
}

// Qt tells a null QString from an empty one. The setters and the initializeWithUser() overloads
// pass texts through here, so a null argument is stored as an empty, non-null text.
QString orEmpty(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The NUL-terminated string at the cursor, which must end before `end`.
bool readLineString(const uint8_t*& cursor, const uint8_t* end, QString& out)
{
    if (cursor >= end)
        return false;
    // The search stops at `end`, so an unterminated value is found here before the conversion,
    // which gets no length, could read past the buffer. On failure neither the cursor nor `out`
    // has changed.
    const void* nul = std::memchr(cursor, 0, size_t(end - cursor));
    if (!nul)
        return false;
    out = serverText(reinterpret_cast<const char*>(cursor));
    // Steps over the terminator too: a three-letter name moves the cursor by 4 bytes, an empty
    // text by 1.
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}

}  // namespace

// The account is held weakly, so account() can answer null at any later time and each server
// operation has to test it. The record number starts as kNoRecord, which addToContacts() reads as
// "not stored yet".
CApiAddress::CApiAddress(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account,
                         int32_t uid)
    : CApiBaseObject(parent),
      m_pAccount(account),
      m_strDisplayName(QStringLiteral("")),
      m_strEmailAddress(QStringLiteral("")),
      m_strFaxNumber(QStringLiteral("")),
      m_strAltFaxNumber(QStringLiteral("")),
      m_strPhoneNumber(QStringLiteral("")),
      m_strSMSNumber(QStringLiteral("")),
      m_strFile(QStringLiteral("")),
      m_UID(uid)
{
}

CApiAddress::~CApiAddress() = default;

// ---------------------------------------------------------------------------------------------------
// Filling

void CApiAddress::initializeWithUser(const QString& name, const QString& mail)
{
    m_strDisplayName = orEmpty(name);
    m_strEmailAddress = orEmpty(mail);
    m_nType = ADDRTYPE_EMAIL;
    m_nMsgType = PREFTYPE_EMAIL;
    check();
}

void CApiAddress::initializeWithUser(const QString& name, const QString& mail, int32_t)
{
    initializeWithUser(name, mail);
}

void CApiAddress::initializeWithUser(const QString& name, const QString& mail, const QString& mail2,
                                     const QString& fax, const QString& fax2, const QString& sms, const QString& phone)
{
    m_strDisplayName = orEmpty(name);
    // There is one e-mail field, so `mail2` is dropped when both are given. ADDRAVAIL_SECOND_EMAIL
    // is not set here either, as that bit speaks of a stored record.
    m_strEmailAddress = orEmpty(mail.isEmpty() ? mail2 : mail);
    m_strFaxNumber = orEmpty(fax);
    m_strAltFaxNumber = orEmpty(fax2);
    m_strSMSNumber = orEmpty(sms);
    m_strPhoneNumber = orEmpty(phone);
    // A second e-mail without a first one stands in the e-mail field, so it counts as e-mail.
    if (!m_strEmailAddress.isEmpty()) {
        m_nType = ADDRTYPE_EMAIL;
        m_nMsgType = PREFTYPE_EMAIL;
    } else if (!m_strFaxNumber.isEmpty()) {
        m_nType = ADDRTYPE_FAX;
        m_nMsgType = PREFTYPE_FAX;
    } else if (!m_strAltFaxNumber.isEmpty()) {
        m_nType = ADDRTYPE_FAX;
        m_nMsgType = PREFTYPE_SECOND_FAX;
    } else if (!m_strSMSNumber.isEmpty()) {
        m_nType = ADDRTYPE_SMS;
        m_nMsgType = PREFTYPE_SMS;
    } else if (!m_strPhoneNumber.isEmpty()) {
        m_nType = ADDRTYPE_DIROV;
        m_nMsgType = PREFTYPE_PHONE;
    } else {
        m_nType = ADDRTYPE_EMAIL;
        m_nMsgType = PREFTYPE_EMAIL;
    }
    // Adds the bits of the channels just set. The type it derives agrees with the pairs above:
    // with only `fax2` given, preferred type 1 leads to address type 1 again.
    check();
}

void CApiAddress::initializeWithAddrRec(const TAddrRec& record, int32_t id)
{
    // The reader terminates the text area at its end; it works on a copy of the caller's record.
    TAddrRec rec = record;
    const auto tag = [&rec](uint8_t t) { return _getstrbyid(rec.Text(), TAddrRec::kTextSize, t); };
    const uint8_t defaultAddress = rec.DefaultAddress();

    m_strDisplayName = serverText(tag(ADDR_TAG_DISPLAY_NAME));
    // The preferred type picks which stored e-mail goes into the single e-mail field: 5 loads the
    // second e-mail, any other value the first. Readers of the field therefore need not tell the
    // two apart.
    m_strEmailAddress =
        serverText(tag(defaultAddress == PREFTYPE_SECOND_EMAIL ? ADDR_TAG_SECOND_EMAIL : ADDR_TAG_EMAIL));
    m_strFaxNumber = serverText(tag(ADDR_TAG_FAX));
    m_strPhoneNumber = serverText(tag(ADDR_TAG_VOICE_BOX));
    m_strSMSNumber = serverText(tag(ADDR_TAG_SMS));
    m_strAltFaxNumber = serverText(tag(ADDR_TAG_SECOND_FAX));

    m_nMsgType = defaultAddress;
    m_Cat = rec.Category();
    m_ID = id;

    // Both fallbacks must run before check(), so that a mobile number taken as the SMS number also
    // gets the SMS bit.
    if (m_strDisplayName.isEmpty())
        m_strDisplayName = serverText(tag(ADDR_TAG_SECOND_NAME));
    if (m_strSMSNumber.isEmpty())
        m_strSMSNumber = serverText(tag(ADDR_TAG_MOBILE));

    check();
    // check() sees only the one e-mail field and cannot know about a second stored e-mail, so the
    // bit is added from the record itself, whichever e-mail was loaded.
    if (*tag(ADDR_TAG_SECOND_EMAIL))
        m_AvailAddress |= ADDRAVAIL_SECOND_EMAIL;
}

const uint8_t* CApiAddress::initializeWithLineInfo(const uint32_t* lineInfo, uint32_t count, const uint8_t* cursor,
                                                   const uint8_t* end)
{
    // An empty rest (`cursor == end`) is accepted, since a line may have no values to read. From
    // here on `p` never passes `end`, which keeps the difference `end - p` below from going
    // negative.
    if (!cursor || !end || cursor > end || (count && !lineInfo))
        return nullptr;
    // Read into copies, so that a line that runs past its end changes nothing.
    QString name = m_strDisplayName, fax = m_strFaxNumber, fax2 = m_strAltFaxNumber, mail = m_strEmailAddress,
            phone = m_strPhoneNumber, sms = m_strSMSNumber;
    // The copies start from the present values, so a column that the line does not list keeps what
    // the address already holds.
    int32_t category = m_Cat, preferred = m_nMsgType;
    uint8_t avail = m_AvailAddress;
    const uint8_t* p = cursor;

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = lineInfo[i];
        if (id == ADDRLINE_END)
            break;
        switch (id) {
        case ADDRLINE_DISPLAY_NAME:
            if (!readLineString(p, end, name))
                return nullptr;
            break;
        case ADDRLINE_CATEGORY:
            if (end - p < 4)
                return nullptr;
            category = wire::i32(p, 0);
            p += 4;
            break;
        case ADDRLINE_PREFERRED_TYPE:
            if (p >= end)
                return nullptr;
            // The byte is taken without a range check. For a value above 5, check() leaves the
            // address type as it was and getPreferredAddress() falls back to the e-mail.
            preferred = *p++;
            break;
        case ADDRLINE_FAX:
            if (!readLineString(p, end, fax))
                return nullptr;
            break;
        case ADDRLINE_SECOND_FAX:
            if (!readLineString(p, end, fax2))
                return nullptr;
            break;
        case ADDRLINE_EMAIL:
            if (!readLineString(p, end, mail))
                return nullptr;
            break;
        case ADDRLINE_PHONE:
            if (!readLineString(p, end, phone))
                return nullptr;
            break;
        case ADDRLINE_SMS:
            if (!readLineString(p, end, sms))
                return nullptr;
            break;
        case ADDRLINE_SECOND_EMAIL: {
            QString mail2;
            if (!readLineString(p, end, mail2))
                return nullptr;
            if (!mail2.isEmpty())
                avail |= ADDRAVAIL_SECOND_EMAIL;
            // The test uses what has been read so far, so the column order matters: the preferred
            // type counts only if its column came earlier. With preferred type 5 already read, the
            // second e-mail replaces the first; with type 2 and a first e-mail present, only the
            // availability bit is kept.
            if (mail.isEmpty() || preferred == PREFTYPE_SECOND_EMAIL)
                mail = mail2;
            break;
        }
        default:
            break;  // not a column of an address line: it carries no value
        }
    }

    // Reached only when the whole line was read, so a broken line has returned null before any
    // member changed.
    m_strDisplayName = name;
    m_strFaxNumber = fax;
    m_strAltFaxNumber = fax2;
    m_strEmailAddress = mail;
    m_strPhoneNumber = phone;
    m_strSMSNumber = sms;
    m_Cat = category;
    m_nMsgType = preferred;
    m_AvailAddress = avail;
    check();
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Setters and readers

void CApiAddress::setDisplayName(const QString& name)
{
    m_strDisplayName = orEmpty(name);
    // Only marks the check as due. The address type and bits stay as they are until check() runs,
    // directly or through getAvailability().
    mCheckNeeded = true;
}

void CApiAddress::setEmailAddress(const QString& mail)
{
    m_strEmailAddress = orEmpty(mail);
    mCheckNeeded = true;
}

void CApiAddress::setFaxNumber(const QString& fax)
{
    m_strFaxNumber = orEmpty(fax);
    mCheckNeeded = true;
}

void CApiAddress::setAltFaxNumber(const QString& fax)
{
    m_strAltFaxNumber = orEmpty(fax);
    mCheckNeeded = true;
}

void CApiAddress::setPhoneNumber(const QString& phone)
{
    m_strPhoneNumber = orEmpty(phone);
    mCheckNeeded = true;
}

void CApiAddress::setSmsNumber(const QString& sms)
{
    m_strSMSNumber = orEmpty(sms);
    mCheckNeeded = true;
}

void CApiAddress::setFilePath(const QString& path)
{
    // The path is no channel and has no availability bit, so no check is needed. copyAddressItem()
    // uses it to choose how the item is looked up.
    m_strFile = orEmpty(path);
}

void CApiAddress::setPreferedType(int32_t type)
{
    // PREFTYPE_SECOND_EMAIL is refused here: it tells which stored e-mail was loaded, so it enters
    // only through an address record or a listing line.
    if (type >= PREFTYPE_FAX && type <= PREFTYPE_SMS)
        m_nMsgType = type;
}

void CApiAddress::getFaxNumber(QString& out)
{
    out = m_nMsgType == PREFTYPE_SECOND_FAX ? m_strAltFaxNumber : m_strFaxNumber;
}

void CApiAddress::getPreferredAddress(QString& out) const
{
    switch (m_nMsgType) {
    case PREFTYPE_FAX:
        out = m_strFaxNumber;
        break;
    case PREFTYPE_SECOND_FAX:
        out = m_strAltFaxNumber;
        break;
    case PREFTYPE_PHONE:
        out = m_strPhoneNumber;
        break;
    case PREFTYPE_SMS:
        out = m_strSMSNumber;
        break;
    // Covers PREFTYPE_EMAIL, PREFTYPE_SECOND_EMAIL and unknown values. The second e-mail needs no
    // case of its own because the fill code has put it in the same field.
    default:
        out = m_strEmailAddress;
        break;
    }
}

// Not const, because a pending check writes the type, the bits and the mark. Run it after the last
// setter and before other threads share the address, which has no lock.
uint8_t CApiAddress::getAvailability()
{
    if (mCheckNeeded)
        check();
    return m_AvailAddress;
}

QString CApiAddress::description() const
{
    return QStringLiteral("<CApiAddress: 0x%1> %2")
        .arg(quintptr(this), 0, 16)
        .arg(m_strDisplayName);
}

// Bits are added and never cleared: an address that had a fax number keeps ADDRAVAIL_FAX after
// setFaxNumber() is given an empty text.
void CApiAddress::check()
{
    if (!m_strFaxNumber.isEmpty())
        m_AvailAddress |= ADDRAVAIL_FAX;
    if (!m_strAltFaxNumber.isEmpty())
        m_AvailAddress |= ADDRAVAIL_SECOND_FAX;
    if (!m_strSMSNumber.isEmpty())
        m_AvailAddress |= ADDRAVAIL_SMS;
    if (!m_strEmailAddress.isEmpty())
        m_AvailAddress |= ADDRAVAIL_EMAIL;
    if (!m_strPhoneNumber.isEmpty())
        m_AvailAddress |= ADDRAVAIL_PHONE;
    switch (m_nMsgType) {
    case PREFTYPE_FAX:
    case PREFTYPE_SECOND_FAX:
        m_nType = ADDRTYPE_FAX;
        break;
    case PREFTYPE_EMAIL:
    case PREFTYPE_SECOND_EMAIL:
        m_nType = ADDRTYPE_EMAIL;
        break;
    case PREFTYPE_PHONE:
        m_nType = ADDRTYPE_DIROV;
        break;
    case PREFTYPE_SMS:
        m_nType = ADDRTYPE_SMS;
        break;
    // An unknown preferred type says nothing about the channel, so the address type set before
    // stays.
    default:
        break;
    }
    mCheckNeeded = false;
}

// ---------------------------------------------------------------------------------------------------
// Server operations

void CApiAddress::getFileName(QString& out)
{
    // Emptied first, so that each early return below leaves the empty text and not the caller's
    // old one.
    out = QStringLiteral("");
    if (m_ID == kNoRecord)
        return;
    const std::shared_ptr<CApiArchive> archive = copyArchiveFromAddress();
    const std::shared_ptr<CApiAccount> acc = account();
    if (!archive || !acc)
        return;
    TSendRec rec;
    // This reader of the account signals failure with a false result, whereas the archive's reader
    // of the same name, used in copyEntry(), does so with a negative one.
    if (!acc->getNewSysRecAbsolute(archive->archivePath(), kEntryRecordType, m_ID, rec.bytes(), TSendRec::kSize))
        return;
    rec.b[373] = 0;
    rec.b[374] = 0;
    out = serverText(_getstrbyid(rec.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
}

// The parent is tried as an archive first; a parent address item is asked for its own archive. An
// address without a parent, such as a CApiLocalAddress, gets null, and the operations that need an
// archive then do nothing.
std::shared_ptr<CApiArchive> CApiAddress::copyArchiveFromAddress() const
{
    if (std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>())
        return archive;
    if (std::shared_ptr<CApiAddressItem> item = parentAs<CApiAddressItem>())
        return item->copyArchiveFromAddress();
    return nullptr;
}

std::shared_ptr<CApiAddressItem> CApiAddress::copyAddressItem() const
{
    const std::shared_ptr<CApiArchive> archive = copyArchiveFromAddress();
    if (!archive)
        return nullptr;
    if (!m_strFile.isEmpty())
        return archive->copyAddressItemFromId(int64_t(m_ID), m_strFile);
    return archive->copyAddressItemFromId(int64_t(m_ID));
}

void CApiAddress::refresh()
{
    if (m_UID == -1)
        return;
    const std::shared_ptr<CApiArchive> archive = copyArchiveFromAddress();
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    if (!archive || !handle)
        return;
    QString previous;
    // The read below is given no path and depends on the server's current folder, so the archive's
    // folder must be set first. `previous` receives the folder to return to.
    archive->setFolder(previous);
    TAddrRec rec;
    const int32_t result = SLGetNewSysPartRecEx(handle, TAddrRec::kSysRecType, SYSREC_NO_PATH, uint32_t(m_UID), 0,
                                                rec.bytes(), TAddrRec::kSize);
    // A failed read leaves the address untouched. On success the user id, used as the record
    // position, also becomes the address id.
    if (result >= 0)
        initializeWithAddrRec(rec, m_UID);
    // Runs after a failed read as well, so that later calls on this connection find the folder
    // they had before.
    SLSetCWD(handle, previous);
}

bool CApiAddress::addressToRecord(TSendRec* sendRec, TAddrRec* addrRec) const
{
    if (!sendRec || !addrRec)
        return false;
    const QByteArray name = StringCustom::cStringUsingDOSLatinEncoding(m_strDisplayName);
    // The result is not tested, so a name cut in the send record does not make the method answer
    // false. The name is written again below as ADDR_TAG_DISPLAY_NAME, and that copy has to fit.
    _addstrbyid(sendRec->Text(), TSendRec::kTextSize, name.constData(), int(kMaxSendRecName), SR_TAG_SUBJECT);
    // Replaces only the kind bits and keeps the other options the record came with.
    sendRec->setOptions(uint16_t((sendRec->Options() & ~SR_OPT_KIND_MASK) | (SR_KIND_ADDRESS << 12)));
    sendRec->setStatus(kAddressEntryStatus);
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr;
    sendRec->setOwner(user ? uint32_t(user->userID()) : 0);

    const struct
    {
        uint8_t tag;
        const QString& text;
    } fields[] = {
        {ADDR_TAG_DISPLAY_NAME, m_strDisplayName}, {ADDR_TAG_EMAIL, m_strEmailAddress},
        {ADDR_TAG_FAX, m_strFaxNumber},            {ADDR_TAG_VOICE_BOX, m_strPhoneNumber},
        {ADDR_TAG_SMS, m_strSMSNumber},            {ADDR_TAG_SECOND_FAX, m_strAltFaxNumber},
    };
    bool whole = true;
    for (const auto& f : fields) {
        // Absent channels get no entry, which saves room in the fixed text area.
        if (f.text.isEmpty())
            continue;
        const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(f.text);
        const char* entry =
            _addstrbyid2(addrRec->Text(), TAddrRec::kTextSize, bytes.constData(), 0, -1, f.tag);
        // An entry starts with one tag byte and its text follows, hence `entry + 1`. Comparing
        // lengths finds a cut text: if 40 bytes were given and 30 stored, 30 differs from 40 and
        // the answer is false. The loop goes on, so the remaining fields are still tried.
        if (!entry || std::strlen(entry + 1) != size_t(bytes.size()))
            whole = false;
    }
    addrRec->setDefaultAddress(uint8_t(m_nMsgType));
    addrRec->setCategory(m_Cat);
    return whole;
}

bool CApiAddress::addToContacts(const std::shared_ptr<CApiArchive>& archive)
{
    const std::shared_ptr<CApiAccount> acc = account();
    // The handle is tested here for both helpers, which use it without a test of their own.
    if (!archive || !acc || !acc->getApiHandle())
        return false;
    if (!(archive->getAccessRights() & kRightCreate))
        return false;
    // Without a record number there is nothing on the server to link to, so the texts themselves
    // are written; otherwise the existing entry is reused.
    return m_ID == kNoRecord ? addNewEntry(*acc, *archive) : copyEntry(*acc, *archive);
}

bool CApiAddress::addNewEntry(CApiAccount& account, CApiArchive& target)
{
    CApiHandle* handle = account.getApiHandle().get();
    TSendRec sendRec;
    TAddrRec addrRec;
    // An address whose texts do not all fit its record would be stored cut: it is not stored.
    if (!addressToRecord(&sendRec, &addrRec))
        return false;

    QString previous;
    // The directory operation creates the entry in the current folder, so the target has to be
    // current before it runs.
    target.setFolder(previous);
    QByteArray data(reinterpret_cast<const char*>(sendRec.bytes()), qsizetype(TSendRec::kSize));
    // The kind sends as many record bytes as the low word of its flags says.
    const std::optional<int32_t> recno = SLDirectory(handle, kAddressEntryKind, data, 0, uint32_t(TSendRec::kSize));
    bool stored = false;
    // The address record is stored under the number the server gave the new entry, which ties the
    // two together. No number, or -1, means no entry was made. Only when this second write
    // succeeds too does the method answer true.
    if (recno && *recno != -1)
        stored = SLSetSysRecAbsolute(handle, TAddrRec::kSysRecType, uint32_t(*recno), addrRec.bytes(),
                                     target.archivePath(), uint32_t(TAddrRec::kSize)) == 1;
    SLSetCWD(handle, previous);
    return stored;
}

bool CApiAddress::copyEntry(CApiAccount& account, CApiArchive& target)
{
    const std::shared_ptr<CApiArchive> own = copyArchiveFromAddress();
    if (!own)
        return false;
    TSendRec rec;
    // The entry is read from the address's own archive, not from the target, because m_ID is a
    // record number of that archive.
    if (own->getNewSysRecAbsolute(kEntryRecordType, m_ID, rec.bytes(), uint32_t(TSendRec::kSize)) < 0)
        return false;
    // Marks the copy as a link. No address record is written for it, unlike in addNewEntry().
    rec.setOptions(uint16_t(rec.Options() | kShortcutOption));
    return SLSetSysRecAbsolute(account.getApiHandle().get(), kEntryRecordType, 0xFFFFFFFF, rec.bytes(),
                               target.archivePath(), uint32_t(TSendRec::kSize)) == 1;
}

// ---------------------------------------------------------------------------------------------------
// CApiLocalAddress

CApiLocalAddress::CApiLocalAddress(const std::weak_ptr<CApiAccount>& account)
    : CApiAddress(nullptr, account),
      m_strLocalExtension(QStringLiteral("")),
      m_strDisplayUser(QStringLiteral(""))
{
}

CApiLocalAddress::~CApiLocalAddress() = default;

void CApiLocalAddress::setLocalExtension(const QString& extension)
{
    m_strLocalExtension = orEmpty(extension);
}

void CApiLocalAddress::setDisplayUser(const QString& name)
{
    m_strDisplayUser = orEmpty(name);
}

// Loads the numbers before reading the field. The inherited phoneNumber() does not, and shows only
// what is there so far; the SMS and fax readers below differ from their inherited forms in the
// same way.
const QString& CApiLocalAddress::strPhoneNumber()
{
    fillValues();
    return phoneNumber();
}

const QString& CApiLocalAddress::strSMSNumber()
{
    fillValues();
    return smsNumber();
}

const QString& CApiLocalAddress::strFaxNumber()
{
    fillValues();
    return faxNumber();
}

void CApiLocalAddress::fillValues()
{
    // Later calls stop here, so a number set after the first load stays; one set before it is
    // overwritten.
    if (m_fCheckDone)
        return;
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    // Set only once a connection exists, so a request made without one can be repeated later. It
    // is set before the reads, so a failed read is not tried again.
    m_fCheckDone = true;
    // Parts 2 and 3 form one tagged area; a part that cannot be read counts as empty.
    std::array<uint8_t, 2 * kUserRecordPartSize> area{};
    const uint32_t parts[] = {kUserRecordPhonePart, kUserRecordPhonePart2};
    for (size_t i = 0; i < 2; ++i) {
        // Part 2 fills bytes 0 to 511 and part 3 bytes 512 to 1023, so one tag search covers both.
        // Zeroing a failed part also removes whatever the call may have left in it.
        uint8_t* part = area.data() + i * kUserRecordPartSize;
        if (SLGetUserSysPartRecEx(handle, parts[i], 0xFFFFFFFF, uint32_t(userID()), part, kUserRecordPartSize) < 0)
            std::memset(part, 0, kUserRecordPartSize);
    }
    const auto tag = [&area](uint8_t t) { return serverText(_getstrbyid(area.data(), area.size(), t)); };
    // Using the setters marks the check as due, so the next getAvailability() counts the loaded
    // numbers.
    setPhoneNumber(tag(kUserTagPhone));
    setSmsNumber(tag(kUserTagSMS));
    setFaxNumber(tag(kUserTagFax));
}
