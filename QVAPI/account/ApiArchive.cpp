/*
 * Keeps one server archive as a path with a cached record, and makes items, entries and lists from
 * it. The getters go through getData, which asks the server while the record number is still
 * kNotLoaded; setters change the cached record and pass it to storeSendRec, which checks the right
 * to write before sending. The item factory reads a record through the account and picks the item
 * class from its flags and kind. The account is held weakly, so methods lock it first and have to
 * cope with it being gone.
 */
#include "QVAPI/account/ApiArchive.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/items/ApiMailItems.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kLookUpArchive = 3;  // directory operation: an archive's own entry
constexpr uint32_t kArchiveRecordType = 35;
constexpr uint16_t kStatusHidden = 0x0800;
constexpr uint32_t kFlagsExPacked = 0x08000000;
constexpr uint32_t kSQLAddressRights = 65;
constexpr uint32_t kNewEntry = 403;  // directory operation: a new entry of the archive tag 3 names
constexpr uint16_t kStatusNewAddress = 0x8001;
constexpr uint32_t kRecordByItemPath = 255;         // a send record addressed by its item's path
constexpr int32_t kItemPathPosition = 0x7FFFFFFF;

TSendRec unloadedRecord()
{
    TSendRec r;
    r.setRecno(CApiArchive::kNotLoaded);
    return r;
}

// Looks up an archive's own entry. The record with its number, or nothing when the server has no
// entry (-1), the path does not convert, or the exchange fails.
std::optional<TSendRec> lookUpArchive(CApiHandle* handle, const QString& path)
{
    if (!handle)
        return std::nullopt;
    const std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::DOSLatin1, path);
    if (!bytes)
        return std::nullopt;
    // One buffer serves both ways: it goes out as the zero-terminated path and holds the reply
    // when the call returns.
    QByteArray data = *bytes;
    data.append('\0');
    const std::optional<int32_t> answer = SLDirectory(handle, kLookUpArchive, data, 0, 1);
    // A reply shorter than a record would make the copy read past its end. Ruling out -1 also
    // matters for the cache, since -1 as an unsigned number is 0xFFFFFFFF, which is kNotLoaded.
    if (!answer || *answer == -1 || data.size() < qsizetype(TSendRec::kSize))
        return std::nullopt;
    TSendRec r;
    std::memcpy(r.bytes(), data.constData(), TSendRec::kSize);
    // The number comes from the call's answer, so it is set after the copy, which would overwrite
    // it.
    r.setRecno(uint32_t(*answer));
    return r;
}

}  // namespace

CApiArchive::CApiArchive(const std::weak_ptr<CApiAccount>& account, const QString& path)
    : m_pAccount(account), m_strArchiveID(path.isNull() ? QStringLiteral("") : path), m_SendRec(unloadedRecord())
{
}

void CApiArchive::setArchive(const CApiArchive& other)
{
    m_strArchiveID = other.m_strArchiveID;
    m_SendRec = other.m_SendRec;
}

// A loaded record wins over the one offered, so edits already made here are not lost. The offered
// record counts as loaded only if its own number is not kNotLoaded, so callers set that number
// first.
void CApiArchive::setData(const TSendRec& record)
{
    if (m_SendRec.recno() == kNotLoaded)
        m_SendRec = record;
}

// A failed lookup leaves the number at kNotLoaded, so the next call asks the server again. A
// loaded record is not refreshed here, and later changes on the server do not show.
bool CApiArchive::getData()
{
    if (m_SendRec.recno() != kNotLoaded)
        return true;
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return false;
    if (const std::optional<TSendRec> r = lookUpArchive(acc->getApiHandle().get(), m_strArchiveID)) {
        m_SendRec = *r;
        return true;
    }
    return false;
}

uint16_t CApiArchive::getStatus()
{
    getData();
    return m_SendRec.Status();
}

bool CApiArchive::isShortcut()
{
    getData();
    return (m_SendRec.Options() & 0x0001) != 0;
}

bool CApiArchive::isPacked()
{
    getData();
    return (m_SendRec.FlagsEx() & kFlagsExPacked) != 0;
}

bool CApiArchive::isHidden()
{
    getData();
    return false;
}

void CApiArchive::setHidden(bool hidden)
{
    getData();
    const uint16_t status = m_SendRec.Status();
    // Only bit 0x0800 changes: hiding turns a status of 0x0001 into 0x0801, and showing turns it
    // back.
    m_SendRec.setStatus(hidden ? uint16_t(status | kStatusHidden) : uint16_t(status & ~kStatusHidden));
    storeSendRec(m_SendRec);
}

uint32_t CApiArchive::accessRights()
{
    getData();
    const std::shared_ptr<CApiAccount> acc = account();
    uint32_t rights = acc ? SLGetEffectiveRights(acc->getApiHandle().get(), m_strArchiveID, ARCHIVE_RIGHTS_PARAMETER) : 0;
    // The mask clears the bits 0x80, 0x10 and 0x02: rights of 0x9F become 0x0D. The right to
    // create entries (0x08) survives, the one to write the record (0x80) does not.
    if (isPacked())
        rights &= ARCHIVE_PACKED_RIGHTS_MASK;
    return rights;
}

uint32_t CApiArchive::getAccessRights()
{
    if (IsSQLAddressArchive(&m_SendRec))
        return kSQLAddressRights;
    getData();
    const std::shared_ptr<CApiAccount> acc = account();
    uint32_t rights = acc ? QVGetEffectiveRights(acc->getApiHandle().get(), m_strArchiveID, ARCHIVE_RIGHTS_PARAMETER) : 0;
    if (isPacked())
        rights &= ARCHIVE_PACKED_RIGHTS_MASK;
    return rights;
}

bool CApiArchive::checkAccess(uint32_t mask)
{
    // No answer from the server counts as no right; answeredAccess keeps the two apart.
    return answeredAccess(mask).value_or(false);
}

std::optional<bool> CApiArchive::answeredAccess(uint32_t mask)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return std::nullopt;
    const std::optional<uint32_t> rights = SLAnsweredEffectiveRights(acc->getApiHandle().get(), m_strArchiveID, ARCHIVE_RIGHTS_PARAMETER);
    if (!rights)
        return std::nullopt;
    // One shared bit is enough: a mask of 0x88 against rights of 0x08 gives true. A mask of 0
    // gives false whatever the rights.
    return (*rights & mask) != 0;
}

// Writes the record passed in, under that record's own number, and leaves m_SendRec alone. The
// right is asked from the server for each write, and a question left unanswered also gives
// ARCHIVE_ACCESS_DENIED.
int32_t CApiArchive::storeSendRec(const TSendRec& record)
{
    if (!checkAccess(ARCHIVE_RIGHT_WRITE_RECORD))
        return ARCHIVE_ACCESS_DENIED;
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return ARCHIVE_NOT_STORED;
    const int32_t taken = SLSetSysRecAbsolute(acc->getApiHandle().get(), kArchiveRecordType, record.recno(), record.bytes(),
                                              StringCustom::justFileName(m_strArchiveID), uint32_t(TSendRec::kSize));
    return taken == 1 ? ARCHIVE_STORED : ARCHIVE_NOT_STORED;
}

void CApiArchive::getDisplayName(QString& name)
{
    getData();
    name.clear();
    ConvertDOSLatinUTF8(_getstrbyid(m_SendRec.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT), name);
}

QString CApiArchive::copyDisplayName()
{
    QString name;
    getDisplayName(name);
    return name;
}

int32_t CApiArchive::setDisplayName(const QString& name)
{
    // The whole record goes back to the server, so it is loaded before the subject changes; the
    // other fields then keep their values.
    getData();
    SetSRSubjectUnicode(&m_SendRec, name);
    return storeSendRec(m_SendRec);
}

// Goes up one level only: a parent shown as Mail and an archive shown as Inbox give Mail/Inbox,
// however deep the parent lies. The parts are display names, so the result is not a server path
// like archivePath.
void CApiArchive::getFullPath(QString& path)
{
    path.clear();
    if (const std::shared_ptr<CApiArchive> parent = copyParentArchive())
        path = parent->copyDisplayName() + QLatin1Char('/');
    path += copyDisplayName();
}

bool CApiArchive::isRootArchive()
{
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiArchive> root = acc ? acc->copyArchiveRoot() : nullptr;
    return root && root->archivePath().compare(m_strArchiveID, Qt::CaseInsensitive) == 0;
}

void CApiArchive::setFolder(QString& previous)
{
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    // Read before the change; afterwards the working folder would be this archive and the caller
    // could not go back to the former one.
    SLGetCWD(handle, previous);
    SLSetCWD(handle, m_strArchiveID);
}

int8_t CApiArchive::getNewSysRecAbsolute(uint32_t type, int32_t pos, uint8_t* buffer, uint32_t size)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc || !buffer)
        return int8_t(kSysRecFailed);
    const std::optional<QByteArray> path = CodePages::encode(CodePages::CodePage::MacOSRoman, m_strArchiveID);
    // The buffer carries the path in and the record out. The terminating zero counts too: a path
    // of 10 bytes needs a size of at least 11. On failure here the buffer is still unchanged.
    if (!path || size_t(path->size()) + 1 > size)
        return int8_t(kSysRecFailed);
    std::memcpy(buffer, path->constData(), size_t(path->size()) + 1);
    return int8_t(SLGetNewSysPartRecEx(acc->getApiHandle().get(), type, SYSREC_PATH_IN_DATA, uint32_t(pos), 0, buffer, size));
}

std::shared_ptr<CApiArchive> CApiArchive::copyParentArchive()
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return nullptr;
    const QString parentPath = StringCustom::justPathName(m_strArchiveID);
    // lookUpArchive gives nothing both for a path that does not convert and for a missing entry.
    // Sorting out the first case here keeps such a path from going on to the comparison with the
    // root.
    if (!CodePages::canEncode(CodePages::CodePage::DOSLatin1, parentPath))
        return nullptr;
    CApiHandle* handle = acc->getApiHandle().get();
    if (const std::optional<TSendRec> r = lookUpArchive(handle, parentPath)) {
        auto parent = std::make_shared<CApiArchive>(m_pAccount, parentPath);
        // The new parent is still unloaded, so setData accepts the record and the parent's getters
        // need no second lookup.
        parent->setData(*r);
        return parent;
    }
    // No entry: the parent may be the root, which has none.
    const std::shared_ptr<CApiArchive> root = acc->copyArchiveRoot();
    if (root && root->archivePath().compare(parentPath, Qt::CaseInsensitive) == 0)
        return root;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Item factory

std::shared_ptr<CApiMessageItem> CApiArchive::newItemFromID(const QVariant& id, uint32_t type)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return nullptr;
    TSendRec record;
    // Text is sorted out first because toInt would also accept digits in a string, and a path must
    // not be taken for a position. The item's number is then the record's own, as no position was
    // given.
    if (id.typeId() == QMetaType::QString) {
        if (!acc->getNewSysRecAbsolute(id.toString(), kRecordByItemPath, kItemPathPosition, record.bytes(),
                                       uint32_t(TSendRec::kSize)))
            return nullptr;
        return newItemWithSendRec(record, int32_t(record.recno()));
    }
    bool isNumber = false;
    const int32_t position = id.toInt(&isNumber);
    const QMetaType::Type kind = QMetaType::Type(id.typeId());
    // toInt also succeeds for a bool or a double, so the type is checked as well: an integer 7 is
    // a position, 7.0 is not.
    const bool numeric = kind == QMetaType::Int || kind == QMetaType::UInt || kind == QMetaType::LongLong
                         || kind == QMetaType::ULongLong || kind == QMetaType::Long || kind == QMetaType::ULong;
    if (!numeric || !isNumber)
        return nullptr;
    if (!acc->getNewSysRecAbsolute(m_strArchiveID, type, position, record.bytes(), uint32_t(TSendRec::kSize)))
        return nullptr;
    return newItemWithSendRec(record, position);
}

std::shared_ptr<CApiMessageItem> CApiArchive::newItemWithSendRec(const TSendRec& record, int32_t itemID)
{
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiArchive> self = weak_from_this().lock();
    std::shared_ptr<CApiMessageItem> item;
    // The flags are tested before the kind because they overrule it: newArchiveEntryWithMailItem
    // creates an appointment as SR_KIND_EMAIL with SR_FLAG_CALENDAR, which the kind alone would
    // turn into a mail item.
    if (record.Flags() & SR_FLAG_CALENDAR) {
        item = std::make_shared<CApiCalendarItem>(self, acc);
    } else if (record.Flags() & SR_FLAG_EXT_DOC_TYPE_10) {
        item = std::make_shared<CApiMailItem>(self, acc);
    } else {
        unsigned kind = record.Kind();
        // Extended records are told apart by the high nibble of _ExtDocType, moved up by 11 so
        // that one switch covers both sorts: 0x20 gives 11 + 2 = 13. The task case is built with
        // the same sum.
        if (kind == SR_KIND_EXTENDED)
            kind = 11 + (record._ExtDocType() >> 4);
        switch (kind) {
        case SR_KIND_FAX:
            item = std::make_shared<CApiFaxItem>(self, acc);
            break;
        case SR_KIND_SOUND:
            item = std::make_shared<CApiVoiceItem>(self, acc);
            break;
        case 11 + (SR_EXT_TASK >> 4):
            item = std::make_shared<CApiTaskItem>(self, acc);
            break;
        case SR_KIND_ADDRESS:
            item = copyAddressItemFromId(itemID);
            break;
        default:
            item = std::make_shared<CApiMailItem>(self, acc);
            break;
        }
    }
    // The address lookup can come back empty; the other cases always leave an item.
    if (item)
        item->initializeWithSendRec(record, itemID);
    return item;
}

std::shared_ptr<CApiMessageItem> CApiArchive::newItemWithType(int32_t type)
{
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiArchive> self = weak_from_this().lock();
    switch (type) {
    case ITEMTYPE_ADDRESS:
        return std::make_shared<CApiAddressItem>(self, acc);
    case ITEMTYPE_MAIL:
        return std::make_shared<CApiMailItem>(self, acc);
    case ITEMTYPE_APPOINTMENT:
        return std::make_shared<CApiCalendarItem>(self, acc);
    case ITEMTYPE_TASK:
        return std::make_shared<CApiTaskItem>(self, acc);
    case ITEMTYPE_LINK: {
        auto item = std::make_shared<CApiMailItem>(self, acc);
        // The link item is the only one given a record here, with kNotStored in place of a record
        // number.
        item->initializeWithSendRec(TSendRec(), CApiMessageItem::kNotStored);
        return item;
    }
    default:
        return nullptr;
    }
}

// Refuses extended records by the high nibble of _ExtDocType: 0x20 gives 2 and so null, 0x40 gives
// 4 and so an item. With either flag set the nibble is not looked at.
std::shared_ptr<CApiDocumentItem> CApiArchive::newDocumentItemWithSendRec(const TSendRec& record)
{
    if (record.Kind() == SR_KIND_EXTENDED && !(record.Flags() & (SR_FLAG_EXT_DOC_TYPE_10 | SR_FLAG_CALENDAR))) {
        const unsigned nibble = record._ExtDocType() >> 4;
        if (nibble >= 1 && nibble <= 3)
            return nullptr;
    }
    return std::make_shared<CApiDocumentItem>(weak_from_this().lock(), account(), record);
}

// Builds a record locally, sends it to the server as a new entry and makes the document item from
// what comes back. The right, type, account and path are checked before the request, so none of
// those failures leaves an entry behind.
std::shared_ptr<CApiDocumentItem> CApiArchive::newArchiveEntryWithMailItem(CApiMessageItem* mailItem, int32_t type,
                                                                           const QString& subject, uint32_t flags,
                                                                           int32_t /*user*/)
{
    if (!(accessRights() & ARCHIVE_RIGHT_CREATE)) {
        qWarning("Access denied :: %s", qUtf8Printable(m_strArchiveID));
        return nullptr;
    }
    // The kind (and extended document type) of each item type.
    struct Setting
    {
        unsigned kind;
        uint8_t extDocType;
        uint32_t flags;
    };
    // Indexed by type - 1, so the order of the rows is the numbering of the item types; a row
    // inserted in the middle would shift the types after it.
    static constexpr Setting kSettings[] = {
        {SR_KIND_ADDRESS, 0, 0},                   // 1 address
        {SR_KIND_EMAIL, 0, 0},                     // 2 mail
        {SR_KIND_FAX, 0, 0},                       // 3 fax
        {SR_KIND_SMS, 0, 0},                       // 4 SMS
        {SR_KIND_SOUND, 0, 0},                     // 5 voice
        {SR_KIND_DIROV, 0, 0},                     // 6 DIrov
        {SR_KIND_EMAIL, 0, SR_FLAG_CALENDAR},      // 7 appointment
        {SR_KIND_EXTENDED, SR_EXT_LINK, 0},        // 8 link
        {SR_KIND_EXTENDED, 0x20, 0},               // 9
        {SR_KIND_EXTENDED, 0x10, 0},               // 10
        {SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM, 0},  // 11 TV programme
        {SR_KIND_EXTENDED, SR_EXT_TASK, 0},        // 12 task
    };
    // Guards the index below: 1 picks row 0 and 12 picks row 11, while 0 and 13 give null.
    if (type < 1 || type > int32_t(std::size(kSettings)))
        return nullptr;
    const Setting& setting = kSettings[type - 1];
    const std::shared_ptr<CApiAccount> acc = account();
    const std::optional<QByteArray> path = CodePages::encode(CodePages::CodePage::DOSLatin1, m_strArchiveID);
    if (!acc || !path)
        return nullptr;

    TSendRec rec;
    uint8_t* area = rec.Text();
    // The request has no separate path argument; this field names the archive that is to hold the
    // entry.
    _addstrbyid(area, TSendRec::kTextSize, path->constData(), -1, SR_TAG_FILE_NAME);
    if (!subject.isEmpty())
        SetSRSubjectUnicode(&rec, subject);
    // The mark is there for the request alone and is removed again once the server has answered.
    _addstrbyid(area, TSendRec::kTextSize, "1", SR_MAX_ARCHIVE_MARK, SR_TAG_ARCHIVE_MARK);
    rec.setPageCount(1);
    rec.setKind(setting.kind);
    rec.set_ExtDocType(setting.extDocType);
    rec.setFlags(rec.Flags() | setting.flags | flags | 0x80);
    if (const std::shared_ptr<CApiUser> user = acc->user()) {
        QString mail;
        user->getMailAddress(mail);
        _addstrbyid(area, TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(mail).constData(), SR_MAX_FROM,
                    SR_TAG_FROM);
        SetSRFromDisplayNameUnicode(&rec, user->userDisplayName());
    }
    if (type == ITEMTYPE_APPOINTMENT && mailItem && mailItem->sendRec()) {
        // The field is changed in a copy and written back, so only the private mark comes from the
        // mail item and the rest of the field stays as it is.
        TScheduleReminderOffset reminder = rec.ScheduleReminderOffset();
        reminder.setPrivate(mailItem->sendRec()->ScheduleReminderOffset().Private());
        rec.setScheduleReminderOffset(reminder);
    }

    // The server fills in the new entry's fields; without its answer there is no entry.
    QByteArray data(reinterpret_cast<const char*>(rec.bytes()), qsizetype(TSendRec::kSize));
    const std::optional<int32_t> answer =
        SLDirectory(acc->getApiHandle().get(), kNewEntry, data, uint32_t(TSendRec::kSize), 0);
    if (!answer || *answer == -1 || data.size() < qsizetype(TSendRec::kSize))
        return nullptr;
    std::memcpy(rec.bytes(), data.constData(), TSendRec::kSize);

    _removestrbyid(rec.Text(), TSendRec::kTextSize, SR_TAG_ARCHIVE_MARK);
    // Set after the reply has been copied in, which would overwrite it, and before the item is
    // made from the record.
    if (setting.kind == SR_KIND_ADDRESS)
        rec.setStatus(kStatusNewAddress);
    std::shared_ptr<CApiDocumentItem> item = newDocumentItemWithSendRec(rec);
    if (item && setting.kind == SR_KIND_ADDRESS)
        item->setAddressBuffer();
    return item;
}

std::shared_ptr<CApiMessageItem> CApiArchive::createArchiveEntryWithType(int32_t)
{
    return nullptr;
}

std::shared_ptr<CApiMessageItem> CApiArchive::createArchiveEntryWithType(int32_t, const QString&, uint32_t, int32_t)
{
    return nullptr;
}

int32_t CApiArchive::createArchiveEntryWithSendRec(const TSendRec&)
{
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// Lists over the archive

std::shared_ptr<CApiArchive> CApiArchive::copySelf()
{
    // The copy made for an unshared archive stands on its own: it starts with the same path and
    // record, but later changes on either side do not reach the other.
    if (auto self = weak_from_this().lock())
        return self;
    auto copy = std::make_shared<CApiArchive>(m_pAccount, m_strArchiveID);
    copy->setArchive(*this);
    return copy;
}

std::shared_ptr<CApiArchives> CApiArchive::copyArchives()
{
    return std::make_shared<CApiArchives>(copySelf(), account());
}

std::unique_ptr<CApiMailItems> CApiArchive::copyMailItems()
{
    return std::make_unique<CApiMailItems>(account(), copySelf());
}

// Works in two passes: the first gathers the record numbers of the entries, the second asks for
// their address lines in batches. An archive with an empty path gives an empty book, not null.
std::shared_ptr<CApiAddressBook> CApiArchive::copyAddressBook()
{
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    if (!handle)
        return nullptr;
    const std::shared_ptr<CApiArchive> self = copySelf();
    auto book = std::make_shared<CApiAddressBook>(nullptr, m_pAccount, self);
    if (m_strArchiveID.isEmpty())
        return book;

    // The same list asks for the columns and decodes the answer, so both uses agree on the order.
    // ADDRLINE_END is part of it and is counted in both.
    static constexpr std::array<uint32_t, 10> kColumns = {
        ADDRLINE_DISPLAY_NAME, ADDRLINE_CATEGORY,     ADDRLINE_PREFERRED_TYPE, ADDRLINE_FAX, ADDRLINE_SECOND_FAX,
        ADDRLINE_EMAIL,        ADDRLINE_SECOND_EMAIL, ADDRLINE_SMS,            ADDRLINE_PHONE, ADDRLINE_END};
    constexpr uint32_t kNumbersPerCall = 40;
    constexpr uint32_t kLinesPerCall = 20;
    constexpr uint32_t kAddressEntries = 0x08038FFB;
    // Lines start at byte 64 of a reply; the two bytes at 62 give their total length.
    constexpr size_t kLinesOffset = 64;

    // The record numbers of the entries, page by page up to the total the server reports.
    TExtGetRecNos filter;
    filter.setWord(12, 0);
    filter.setWord(16, 0xFFFFFFFF);
    filter.setWord(20, kAddressEntries);
    std::vector<uint32_t> recnos;
    std::array<uint32_t, kNumbersPerCall> numbers{};
    // Counts the numbers that came in, including the kNotLoaded ones that are dropped, so that it
    // can be compared with the server's total. With a total of 100 and full pages the calls bring
    // 40, 40 and 20, and the loop ends.
    uint64_t returned = 0;
    for (;;) {
        const uint32_t before = filter.position();
        const uint16_t n = SLGetRecNosEx(handle, m_strArchiveID, RECNOS_ENTRIES, numbers.data(), &filter,
                                         kNumbersPerCall);
        for (uint16_t i = 0; i < n; ++i)
            if (numbers[i] != kNotLoaded)
                recnos.push_back(numbers[i]);
        returned += n;
        // A server that does not move on would be asked for the same page for ever.
        if (n == 0 || returned >= filter.total() || filter.position() == before)
            break;
    }

    // The lines of the entries, in batches; each answer may hold fewer lines than asked for.
    CUIntArray columns;
    for (uint32_t c : kColumns)
        columns.addObject(c);
    std::array<uint8_t, kShowRecInfoBufferSize> reply{};
    // The position moves by the lines that came, not by those asked for. With 50 numbers and a
    // first answer of 15 lines, the next batch starts at 15 and again asks for 20.
    for (size_t at = 0; at < recnos.size();) {
        const uint32_t batch = uint32_t(std::min<size_t>(kLinesPerCall, recnos.size() - at));
        reply.fill(0);
        int32_t next = 0;
        int32_t status = 0;
        uint16_t lines = acc->getShowRecInfo(reply, m_strArchiveID, RECNOS_ENTRIES, recnos.data() + at, batch, columns,
                                             columns.count(), 0, &next, &status);
        // Never more lines than positions asked for: each line takes the number of its position.
        lines = uint16_t(std::min<uint32_t>(lines, batch));
        // Without this the position would stand still and the loop would not end.
        if (lines == 0)
            break;
        const uint8_t* p = reply.data() + kLinesOffset;
        // The length comes from the reply, so it is capped at the space after the offset; a larger
        // value would put the end beyond the buffer.
        const uint8_t* end = p + std::min<size_t>(wire::u16(reply.data(), 62), reply.size() - kLinesOffset);
        for (uint16_t i = 0; i < lines; ++i) {
            auto address = std::make_shared<CApiAddress>(self, m_pAccount);
            // Each call returns where the next line begins, so the lines have to be read in order
            // and none can be skipped.
            p = address->initializeWithLineInfo(kColumns.data(), uint32_t(kColumns.size()), p, end);
            if (!p)
                return book;  // a malformed line: what follows it cannot be placed
            address->setAddressID(int32_t(recnos[at + i]));
            book->add(address);
        }
        at += lines;
    }
    return book;
}

std::unique_ptr<FieldDefArchiveArray> CApiArchive::copyFieldDefinitions()
{
    return std::make_unique<FieldDefArchiveArray>(copySelf(), account());
}
