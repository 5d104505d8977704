#pragma once
// The record numbers of the items of an archive, read once, and the item at a place of that list.
#include "QVAPI/foundation/Foundation.h"

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiArchive;
class CApiMessageItem;

// Item selections of CApiMailItems.
enum : int32_t {
    MAILITEMS_ALL = 0,
    MAILITEMS_SELECTION_2 = 2,
    MAILITEMS_SELECTION_3 = 3,
};

class CApiMailItems
{
public:
    CApiMailItems() = delete;
    // Reads the record numbers of the archive's items (type 0; the selections 2 and 3 ask the server
    // with other filter masks). A failing server call leaves the list with what was read so far.
    CApiMailItems(const std::shared_ptr<CApiAccount>& account, const std::shared_ptr<CApiArchive>& archive,
                  int32_t type = MAILITEMS_ALL);
    CApiMailItems(const CApiMailItems&) = delete;
    CApiMailItems& operator=(const CApiMailItems&) = delete;
    ~CApiMailItems();

    uint32_t getCount() const { return mMailsIndex.count(); }
    // The record number at the index; 0 beyond the list.
    uint32_t recordNumberAtIndex(uint32_t index) const { return mMailsIndex.objectAtIndex(index); }
    // The item at that place, made by the archive; null beyond the list or when it cannot be made.
    std::shared_ptr<CApiMessageItem> copyItemAtIndex(uint32_t index) const;

    std::shared_ptr<CApiAccount> account() const { return mpAccount; }
    void setAccount(const std::shared_ptr<CApiAccount>& account) { mpAccount = account; }
    std::shared_ptr<CApiArchive> archive() const { return mpArchive; }
    void setArchive(const std::shared_ptr<CApiArchive>& archive) { mpArchive = archive; }
    int32_t type() const { return mType; }

private:
    std::shared_ptr<CApiAccount> mpAccount;
    std::shared_ptr<CApiArchive> mpArchive;
    CUIntArray mMailsIndex;
    int32_t mType = MAILITEMS_ALL;
};
