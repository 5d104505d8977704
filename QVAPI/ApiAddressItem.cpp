/*
 * Fills an address item by copying in an address record and a send record, and finds the archive
 * it belongs to through its parent instead of keeping a pointer of its own.
 */
#include "QVAPI/ApiAddressItem.h"

#include "QVAPI/ApiArchive.h"

CApiAddressItem::CApiAddressItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMessageItem(parent, account)
{
}

CApiAddressItem::~CApiAddressItem() = default;

void CApiAddressItem::initializeWithAddrRec(const TAddrRec& record, int32_t id)
{
    setRecordNo(id);
    m_AddrRec = record;
}

void CApiAddressItem::setSendRec(const TSendRec& record)
{
    ensureSendRec() = record;
}

std::shared_ptr<CApiArchive> CApiAddressItem::copyArchiveFromAddress() const
{
    return parentAs<CApiArchive>();
}
