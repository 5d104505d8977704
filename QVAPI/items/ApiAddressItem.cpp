#include "QVAPI/items/ApiAddressItem.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"

#include <cstdint>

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

// ---------------------------------------------------------------------------------------------------
// The archive's address-book items

namespace {

constexpr uint32_t kItemByPathType = 255;

bool fitsPosition(int64_t recordNo)
{
    return recordNo >= INT32_MIN && recordNo <= INT32_MAX;
}

}  // namespace

std::shared_ptr<CApiAddressItem> CApiArchive::copyAddressItemFromId(int64_t recordNo)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc || !fitsPosition(recordNo))
        return nullptr;
    TAddrRec rec;
    if (!acc->getNewSysRecAbsolute(m_strArchiveID, TAddrRec::kSysRecType, int32_t(recordNo), rec.bytes(),
                                   uint32_t(TAddrRec::kSize)))
        return nullptr;
    auto item = std::make_shared<CApiAddressItem>(weak_from_this().lock(), acc);
    item->initializeWithAddrRec(rec, int32_t(recordNo));
    return item;
}

std::shared_ptr<CApiAddressItem> CApiArchive::copyAddressItemFromId(int64_t recordNo, const QString& itemPath)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc || !fitsPosition(recordNo))
        return nullptr;
    TSendRec entry;
    if (!acc->getNewSysRecAbsolute(itemPath, kItemByPathType, int32_t(recordNo), entry.bytes(),
                                   uint32_t(TSendRec::kSize)))
        return nullptr;
    TAddrRec rec;
    if (!acc->getNewSysRecAbsolute(m_strArchiveID, TAddrRec::kSysRecType, int32_t(entry.recno()), rec.bytes(),
                                   uint32_t(TAddrRec::kSize)))
        return nullptr;
    auto item = std::make_shared<CApiAddressItem>(weak_from_this().lock(), acc);
    item->initializeWithAddrRec(rec, int32_t(recordNo));
    item->setSendRec(entry);
    return item;
}
