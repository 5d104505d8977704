/*
 * Asks the server for an archive's record numbers once, page by page, while the object is built,
 * and turns a place in that list into an item on request. The constructor fills mMailsIndex;
 * copyItemAtIndex takes a number from it and has the archive make the item. The list is not read
 * again, and a later setAccount or setArchive leaves it unchanged.
 */
#include "QVAPI/items/ApiMailItems.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/remote/RemoteArchive.h"

#include <QVariant>

#include <array>

namespace {

constexpr uint32_t kPageSize = 40;
constexpr uint32_t kNoRecord = 0xFFFFFFFF;
constexpr uint32_t kItemRecordType = 34;

// The filter mask of a selection; a selection of no known mask lists like type 0.
uint32_t selectionMask(int32_t type)
{
    switch (type) {
    case MAILITEMS_SELECTION_2:
        return 0x377FF;
    case MAILITEMS_SELECTION_3:
        return 0x3FDFF;
    default:
        return 0x301FB;
    }
}

}  // namespace

CApiMailItems::CApiMailItems(const std::shared_ptr<CApiAccount>& account, const std::shared_ptr<CApiArchive>& archive,
                             int32_t type)
    : mType(type)
{
    setAccount(account);
    setArchive(archive);
    // Without an account, a server handle or an archive the list stays empty and no call is made.
    if (!account || !account->getApiHandle() || !archive)
        return;
    TExtGetRecNos filter;
    filter.setWord(12, 0);
    filter.setWord(16, 0xFFFFFFFF);
    filter.setWord(20, selectionMask(type));
    std::array<uint32_t, kPageSize> numbers{};
    // The filter carries the position between calls. A short page does not end the loop: 100
    // records could come as 40, 40 and 20, followed by one more call.
    for (;;) {
        const uint32_t before = filter.position();
        const uint16_t n = SLGetRecNosEx(account->getApiHandle().get(), archive->archivePath(), RECNOS_ENTRIES,
                                         numbers.data(), &filter, kPageSize);
        for (uint16_t i = 0; i < n; ++i)
            if (numbers[i] != kNoRecord)
                mMailsIndex.addObject(numbers[i]);
        // A server that does not move on would be asked for the same page for ever.
        if (n == 0 || filter.position() == before)
            break;
    }
}

CApiMailItems::~CApiMailItems() = default;

std::shared_ptr<CApiMessageItem> CApiMailItems::copyItemAtIndex(uint32_t index) const
{
    if (index >= mMailsIndex.count() || !mpArchive)
        return nullptr;
    return mpArchive->newItemFromID(QVariant::fromValue(qint64(mMailsIndex.objectAtIndex(index))), kItemRecordType);
}
