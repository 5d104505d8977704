#pragma once
// An address-book record item: the send record of an address entry and its 512-byte address
// record, read from an address archive, which is its parent.
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/items/ApiItem.h"

#include <memory>

class CApiAccount;
class CApiArchive;

class CApiAddressItem : public CApiMessageItem
{
public:
    // The parent is the archive the record was read from. The address record starts zeroed.
    CApiAddressItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiAddressItem() override;

    // Stores the number as the item's record number and copies the address record.
    void initializeWithAddrRec(const TAddrRec& record, int32_t id);
    // Copies the entry's send record into the item.
    void setSendRec(const TSendRec& record);
    const TAddrRec& addrRec() const { return m_AddrRec; }

    // The parent archive, or null when the parent is no archive.
    std::shared_ptr<CApiArchive> copyArchiveFromAddress() const;

private:
    TAddrRec m_AddrRec;
};
