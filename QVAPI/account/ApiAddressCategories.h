#pragma once
// The server's address categories: a list of names (name list 28) whose positions are the bits of
// an address record's category mask. Read once, page by page, when the list is made.
#include "QVAPI/foundation/ApiBaseObject.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;

class CApiAddressCategory : public CApiBaseObject
{
public:
    CApiAddressCategory(const std::weak_ptr<CApiAccount>& account, const QString& name, int32_t categoryID);

    const QString& name() const { return mName; }
    // A null name sets the empty text.
    void setName(const QString& name);
    // The category's bit of the mask.
    int32_t categoryID() const { return mCategoryID; }
    void setCategoryID(int32_t id) { mCategoryID = id; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount.lock(); }

private:
    std::weak_ptr<CApiAccount> m_pAccount;
    QString mName;
    int32_t mCategoryID = 0;
};

class CApiAddressCategories : public CApiBaseObject
{
public:
    // A mask has 32 bits: no more categories than that are read.
    static constexpr int32_t kMaxCategories = 32;
    // The bytes a page of names is read into.
    static constexpr size_t kPageSize = 512;

    // Reads the list from the server. The parent is the address book the list was asked of.
    CApiAddressCategories(const std::shared_ptr<CApiObject>& addressBook, const std::weak_ptr<CApiAccount>& account);

    int32_t getCount() const { return int32_t(m_Categories.size()); }
    void getCount(int32_t* out) const
    {
        if (out)
            *out = getCount();
    }
    // The category at the index, or null beyond the end.
    std::shared_ptr<CApiAddressCategory> copyItemAtIndex(int32_t index) const;
    const std::vector<std::shared_ptr<CApiAddressCategory>>& categories() const { return m_Categories; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount.lock(); }

private:
    void read();

    std::vector<std::shared_ptr<CApiAddressCategory>> m_Categories;
    std::weak_ptr<CApiAccount> m_pAccount;
};

// The names of one page of name list 28: names in code page 850 separated by TABs, read up to the
// first NUL or the page's end, at most `count` of them. `endsWithoutTab` tells whether the page's
// last name taken had no TAB behind it.
QStringList AddressCategoryPageNames(const uint8_t* page, size_t size, uint32_t count, bool* endsWithoutTab);
