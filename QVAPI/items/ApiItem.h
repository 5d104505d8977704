#pragma once
// Server items: the base of every item (its session, its own copy of the item's send record, its
// record number and its type) and the document item, which saves a record as it is, keeps an
// address record and serves the item property table.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/remote/SendRec.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class CApiAccount;
class CApiArchive;

// Item types (getType; the archive's newItemWithType takes the same numbers).
enum : int32_t {
    ITEMTYPE_NONE = 0,
    ITEMTYPE_ADDRESS = 1,
    ITEMTYPE_MAIL = 2,
    ITEMTYPE_FAX = 3,
    ITEMTYPE_SMS = 4,
    ITEMTYPE_VOICE = 5,
    ITEMTYPE_DIROV = 6,
    ITEMTYPE_APPOINTMENT = 7,
    ITEMTYPE_LINK = 8,
    ITEMTYPE_EXT_DOC_13 = 9,   // a record of extended document type 13
    ITEMTYPE_EXT_DOC_12 = 10,  // a record of extended document type 12
    ITEMTYPE_TV_PROGRAM = 11,
    ITEMTYPE_TASK = 12,
    ITEMTYPE_DOCUMENT = 13,  // the document item's own type field
};

// Results of save, send and the property table: 0 done, 1 refused or failed.
enum : int32_t {
    ITEM_DONE = 0,
    ITEM_FAILED = 1,
};

class CApiMessageItem : public CApiBaseObject
{
public:
    static constexpr int32_t kNotStored = -1;  // the record number of an item not stored yet

    // No record copy, record number -1, not from the job list, item type 0.
    CApiMessageItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiMessageItem() override;
    CApiMessageItem(const CApiMessageItem&) = delete;
    CApiMessageItem& operator=(const CApiMessageItem&) = delete;

    // Copies the record into the item's own copy (made on first use) and stores the record number.
    // Item classes that take more from the record extend it.
    virtual void initializeWithSendRec(const TSendRec& record, int32_t recordNo);
    // The item's own copy, changed in place by callers; null before the first initializeWithSendRec.
    TSendRec* sendRec() { return m_pSendRec.get(); }
    const TSendRec* sendRec() const { return m_pSendRec.get(); }

    // Every item class replaces these; the base does nothing and answers ITEM_FAILED.
    virtual int32_t send(uint32_t kind, uint32_t flags);
    virtual int32_t save(CApiArchive* archive, uint32_t type);
    virtual int32_t getType() const { return mMessageType; }

    std::shared_ptr<CApiAccount> account() const;
    void setAccount(const std::shared_ptr<CApiAccount>& account);
    int32_t recordNo() const { return m_nRecNo; }
    void setRecordNo(int32_t recordNo) { m_nRecNo = recordNo; }
    // A waiting job of the server's job list (system record type 9) rather than an archive record.
    bool isFromJobList() const { return m_IsFromJobList; }

protected:
    void setFromJobList(bool fromJobList) { m_IsFromJobList = fromJobList; }
    // The record copy, made zeroed when there is none.
    TSendRec& ensureSendRec();

    int32_t mMessageType = ITEMTYPE_NONE;

private:
    mutable std::mutex m_accountLock;
    std::shared_ptr<CApiAccount> m_pAccount;
    std::unique_ptr<TSendRec> m_pSendRec;
    int32_t m_nRecNo = kNotStored;
    bool m_IsFromJobList = false;
};

class CApiDocumentItem : public CApiMessageItem
{
public:
    static constexpr size_t kAddrRecSize = 512;
    static constexpr size_t kAddrRecDefaultAddressOffset = 12;
    using AddrRecBytes = std::array<uint8_t, kAddrRecSize>;

    // The message item with a copy of the record; no address record, item type field 13.
    CApiDocumentItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account,
                     const TSendRec& record);
    ~CApiDocumentItem() override;

    // The item type of the record's extended document type; 0 for those without one.
    int32_t getType() const override;

    // The subject (tag 4) of the record; the getter appends to the text.
    void setSubject(const QString& subject);
    void getSubject(QString& subject);

    // For an address record (kind 6) without an address record: a zeroed one with the default
    // address 2.
    void setAddressBuffer();
    // Replaces the address record by a copy of the 512 bytes.
    void setAddressRecord(const AddrRecBytes& record);
    // The address record; null when there is none.
    AddrRecBytes* addressRecord() { return m_pAddrRec.get(); }
    // Reads the address record (system record 43 at the record's `recno` in the parent archive).
    // True when the item has one afterwards: false for another kind, without an archive parent, or
    // when the server delivered none.
    bool loadAddressRecord();

    // Runs one row of the item property table: with flags bit 1 (ITEMPROP_GET) its get routine,
    // otherwise its put routine, on this item's account and record copy. ITEM_FAILED for an
    // identifier that names no row; otherwise the routine's result.
    int32_t invoke(uint32_t identifier, uint16_t flags, QVariant& value);

    // Writes the record: a job-list item as system record 9 at its `recno`; otherwise as record 34
    // at its `recno` in the parent archive, after the all-day stop time and the last-change time
    // were set. Both arguments are ignored. ITEM_FAILED without an archive parent (nothing is
    // written) and when the server did not take the record.
    int32_t save(CApiArchive* archive, uint32_t type) override;

    // When set, saving leaves `LastChangedTime` as it is.
    void setNoLastChange(bool noLastChange) { m_NoLastChange = noLastChange; }
    bool noLastChange() const { return m_NoLastChange; }

private:
    std::unique_ptr<AddrRecBytes> m_pAddrRec;
    bool m_NoLastChange = false;
};
