/*
 * Loads the users of a book on the first lookup and answers every later one from two in-memory
 * lists. Each lookup runs initialSort first and then scans one list from the front, so the sort
 * order only decides which of several matching users is returned. Without a book the lists stay
 * empty and lookups return null.
 */
#include "QVAPI/account/LocalUserCache.h"

#include <algorithm>

CApiLocalUserCache::CApiLocalUserCache(ILocalUserBookPtr book) : m_oAddressBook(std::move(book)) {}

void CApiLocalUserCache::initialSort()
{
    if (!m_arrSortedByAddress.empty() || !m_oAddressBook)
        return;
    // Two passes over the book, as two lists of the same users in two orders. Stable sorts, so that
    // of several equal entries always the same one is found.
    m_oAddressBook->getItems(m_arrSortedByAddress);
    // The comparators and searches dereference every entry unchecked, so nulls must go before
    // sorting.
    std::erase(m_arrSortedByAddress, nullptr);
    std::stable_sort(m_arrSortedByAddress.begin(), m_arrSortedByAddress.end(), ALUC_CompareByUserAddress);
    // getItems appends, so entries left by an earlier load would otherwise be doubled.
    m_arrSortedByUID.clear();
    m_oAddressBook->getItems(m_arrSortedByUID);
    std::erase(m_arrSortedByUID, nullptr);
    std::stable_sort(m_arrSortedByUID.begin(), m_arrSortedByUID.end(), ALUC_CompareByUserID);
}

ILocalUserPtr CApiLocalUserCache::copyFindByAddress(const QString& address)
{
    initialSort();
    return ALUC_FindByAddress(m_arrSortedByAddress, address);
}

ILocalUserPtr CApiLocalUserCache::copyFindByID(uint32_t userId)
{
    initialSort();
    return ALUC_FindByID(m_arrSortedByUID, userId);
}

ILocalUserPtr CApiLocalUserCache::copyFindAll(const QString& address)
{
    if (ILocalUserPtr user = copyFindByAddress(address))
        return user;
    // Runs only after no main address matched, so a main address wins over another user's
    // additional address even when that user sorts earlier. copyFindByAddress has already loaded
    // the list.
    for (const ILocalUserPtr& user : m_arrSortedByAddress) {
        const QStringList all = user->addresses();
        for (const QString& a : all)
            if (a.compare(address, Qt::CaseInsensitive) == 0)
                return user;
    }
    return nullptr;
}

ILocalUserPtr ALUC_FindByAddress(const std::vector<ILocalUserPtr>& users, const QString& address)
{
    for (const ILocalUserPtr& user : users)
        if (user->getEMail().compare(address, Qt::CaseInsensitive) == 0)
            return user;
    return nullptr;
}

ILocalUserPtr ALUC_FindByID(const std::vector<ILocalUserPtr>& users, uint32_t userId)
{
    // The signed id is compared as its unsigned bit pattern, so a stored -1 matches 4294967295.
    for (const ILocalUserPtr& user : users)
        if (uint32_t(user->userID()) == userId)
            return user;
    return nullptr;
}

bool ALUC_CompareByUserAddress(const ILocalUserPtr& a, const ILocalUserPtr& b)
{
    return a->getEMail().compare(b->getEMail(), Qt::CaseInsensitive) < 0;
}

bool ALUC_CompareByUserID(const ILocalUserPtr& a, const ILocalUserPtr& b)
{
    // The ids themselves, never their difference, which overflows for ids far apart.
    return a->userID() < b->userID();
}
