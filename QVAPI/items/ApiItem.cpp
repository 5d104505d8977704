/*
 * Holds a server item's private copy of its send record and writes it back to the server, either
 * into the job list or into the parent archive. The base class owns the copy and the session; the
 * document item edits the copy through its setters and the property table, and save then sends the
 * whole record. Where the record lives on the server comes from the copy's own `recno`, not from
 * the record number kept beside it. The address record is a second buffer with its own load path,
 * and save does not write it. The lock covers the session pointer but not the record copy.
 */
#include "QVAPI/items/ApiItem.h"

#include "Platform/CodePages.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerTime.h"

#include <cstring>

namespace {

constexpr uint32_t kJobListRecordType = 9;
constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kAddressRecordType = 43;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kAllDayStop = 86340;  // 23:59 of the start day
constexpr uint8_t kDefaultAddressOfNew = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CApiMessageItem

CApiMessageItem::CApiMessageItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiBaseObject(parent), m_pAccount(account)
{
}

CApiMessageItem::~CApiMessageItem() = default;

void CApiMessageItem::initializeWithSendRec(const TSendRec& record, int32_t recordNo)
{
    ensureSendRec() = record;
    m_nRecNo = recordNo;
}

// This is the one place that allocates the copy. Later assignments overwrite its contents in
// place, so a pointer obtained from sendRec() stays valid as long as the item.
TSendRec& CApiMessageItem::ensureSendRec()
{
    if (!m_pSendRec)
        m_pSendRec = std::make_unique<TSendRec>();
    return *m_pSendRec;
}

int32_t CApiMessageItem::send(uint32_t, uint32_t)
{
    return ITEM_FAILED;
}

int32_t CApiMessageItem::save(CApiArchive*, uint32_t)
{
    return ITEM_FAILED;
}

std::shared_ptr<CApiAccount> CApiMessageItem::account() const
{
    // The pointer is copied under the lock, so the caller's session stays alive even if setAccount
    // replaces it a moment later.
    std::lock_guard g(m_accountLock);
    return m_pAccount;
}

void CApiMessageItem::setAccount(const std::shared_ptr<CApiAccount>& account)
{
    std::lock_guard g(m_accountLock);
    m_pAccount = account;
}

// ---------------------------------------------------------------------------------------------
// CApiDocumentItem

CApiDocumentItem::CApiDocumentItem(const std::shared_ptr<CApiObject>& parent,
                                   const std::shared_ptr<CApiAccount>& account, const TSendRec& record)
    : CApiMessageItem(parent, account)
{
    ensureSendRec() = record;
    mMessageType = ITEMTYPE_DOCUMENT;
}

CApiDocumentItem::~CApiDocumentItem() = default;

int32_t CApiDocumentItem::getType() const
{
    const TSendRec* rec = sendRec();
    if (!rec)
        return ITEMTYPE_NONE;
    // Extended types and item types are numbered differently: extended type 9 answers
    // ITEMTYPE_APPOINTMENT, which is 7. Values without a case, such as 1 or 5, answer
    // ITEMTYPE_NONE.
    switch (GetSRExtDocType(*rec)) {
    case 0: return ITEMTYPE_FAX;
    case 2: return ITEMTYPE_MAIL;
    case 3: return ITEMTYPE_DIROV;
    case 4: return ITEMTYPE_VOICE;
    case 6: return ITEMTYPE_ADDRESS;
    case 7: return ITEMTYPE_SMS;
    case 9: return ITEMTYPE_APPOINTMENT;
    case 11: return ITEMTYPE_LINK;
    case 12: return ITEMTYPE_EXT_DOC_12;
    case 13: return ITEMTYPE_EXT_DOC_13;
    case 14: return ITEMTYPE_TV_PROGRAM;
    case 15: return ITEMTYPE_TASK;
    default: return ITEMTYPE_NONE;
    }
}

void CApiDocumentItem::setSubject(const QString& subject)
{
    SetSRSubjectUnicode(&ensureSendRec(), subject);
}

void CApiDocumentItem::getSubject(QString& subject)
{
    GetSRSubjectUnicode(sendRec(), subject);
}

void CApiDocumentItem::setAddressBuffer()
{
    const TSendRec* rec = sendRec();
    // An address record that is already there is kept, so a repeated call cannot wipe loaded or
    // edited data.
    if (!rec || rec->Kind() != SR_KIND_ADDRESS || m_pAddrRec)
        return;
    m_pAddrRec = std::make_unique<AddrRecBytes>();
    (*m_pAddrRec)[kAddrRecDefaultAddressOffset] = kDefaultAddressOfNew;
}

void CApiDocumentItem::setAddressRecord(const AddrRecBytes& record)
{
    m_pAddrRec = std::make_unique<AddrRecBytes>(record);
}

bool CApiDocumentItem::loadAddressRecord()
{
    const TSendRec* rec = sendRec();
    if (!rec || rec->Kind() != SR_KIND_ADDRESS)
        return false;
    if (m_pAddrRec)
        return true;
    const std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>();
    if (!archive)
        return false;
    // The archive's path goes first in the buffer that the record then replaces.
    const std::optional<QByteArray> path = CodePages::encode(CodePages::CodePage::DOSLatin1, archive->archivePath());
    // The path must leave room for a terminator: at most 511 bytes fit, and the zeroed buffer
    // supplies the final zero.
    if (!path || size_t(path->size()) >= kAddrRecSize)
        return false;
    auto buffer = std::make_unique<AddrRecBytes>();
    std::memcpy(buffer->data(), path->constData(), size_t(path->size()));
    if (SLGetNewSysPartRecEx(handleOf(account()), kAddressRecordType, SYSREC_PATH_IN_DATA, rec->recno(), 0,
                             buffer->data(), uint32_t(kAddrRecSize)) < 0)
        return false;  // the buffer still holds the path, not a record
    // The member is set only after a successful read, so a failed load leaves it null and the next
    // call tries again.
    m_pAddrRec = std::move(buffer);
    return true;
}

int32_t CApiDocumentItem::invoke(uint32_t identifier, uint16_t flags, QVariant& value)
{
    const TItemProperty* row = FindItemProperty(identifier);
    if (!row)
        return ITEM_FAILED;
    const ItemPropertyRoutine routine = (flags & ITEMPROP_GET) ? row->get : row->put;
    const std::shared_ptr<CApiAccount> acc = account();
    return routine(acc.get(), sendRec(), *row, value);
}

int32_t CApiDocumentItem::save(CApiArchive*, uint32_t)
{
    TSendRec& rec = ensureSendRec();
    const std::shared_ptr<CApiAccount> acc = account();
    // Job-list items return here, before the stop and change times are touched, so their record is
    // written exactly as it stands.
    if (isFromJobList())
        return SLSetSysRecAbsolute(handleOf(acc), kJobListRecordType, rec.recno(), rec.bytes(), QString(),
                                   uint32_t(TSendRec::kSize)) == 1
                   ? ITEM_DONE
                   : ITEM_FAILED;
    const std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>();
    if (!archive)
        return ITEM_FAILED;
    if ((rec.Flags() & SR_FLAG_ALL_DAY) && rec.StopTime() == 0) {
        // Server times are signed seconds; the remainder is taken towards zero.
        const int64_t start = int32_t(rec.SendTime());
        // The start is cut back to midnight and 23:59 is added: a start of 100000 has the
        // remainder 13600, so the day begins at 86400 and the stop time becomes 172740. A stop
        // time that is already set is kept.
        rec.setStopTime(uint32_t(start - start % kSecondsPerDay + kAllDayStop));
    }
    if (!m_NoLastChange)
        rec.setLastChangedTime(uint32_t(fltime()));
    return SLSetSysRecAbsolute(handleOf(acc), kItemRecordType, rec.recno(), rec.bytes(), archive->archivePath(),
                               uint32_t(TSendRec::kSize)) == 1
               ? ITEM_DONE
               : ITEM_FAILED;
}
