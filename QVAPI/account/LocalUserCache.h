#pragma once
// The server's own users held in memory, found by main address, by any of their addresses, or by
// user id. Chat turns the user ids of events and histories into people with it. The cache has no lock
// of its own: its owners call it under their local-user lock.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// One user of the server as the book of local users lists it.
class ILocalUser
{
public:
    virtual ~ILocalUser() = default;
    virtual QString getEMail() const = 0;  // the main address
    virtual int32_t userID() const = 0;
    // Every address of the user; empty for an entry that is not a server user.
    virtual QStringList addresses() const = 0;
};
using ILocalUserPtr = std::shared_ptr<ILocalUser>;

// The source of the users: the address book of the server's users.
class ILocalUserBook
{
public:
    virtual ~ILocalUserBook() = default;
    // Appends every user of the book.
    virtual void getItems(std::vector<ILocalUserPtr>& out) = 0;
};
using ILocalUserBookPtr = std::shared_ptr<ILocalUserBook>;

class CApiLocalUserCache
{
public:
    // Keeps the book; reads nothing yet.
    explicit CApiLocalUserCache(ILocalUserBookPtr book);

    ILocalUserBookPtr copyAddressBook() const { return m_oAddressBook; }

    // The first user (in address order) whose main address equals the text without regard to case.
    ILocalUserPtr copyFindByAddress(const QString& address);
    // The first user with the id.
    ILocalUserPtr copyFindByID(uint32_t userId);
    // copyFindByAddress, else the first user (in address order) one of whose addresses equals the
    // text without regard to case.
    ILocalUserPtr copyFindAll(const QString& address);

    // Loads both lists from the book when the by-address list is empty. A book without users leaves
    // the cache unloaded, so the next lookup reads the book again.
    void initialSort();

private:
    ILocalUserBookPtr m_oAddressBook;
    std::vector<ILocalUserPtr> m_arrSortedByAddress;
    std::vector<ILocalUserPtr> m_arrSortedByUID;
};

// The two linear searches and the two sort orders of the cache.
ILocalUserPtr ALUC_FindByAddress(const std::vector<ILocalUserPtr>& users, const QString& address);
ILocalUserPtr ALUC_FindByID(const std::vector<ILocalUserPtr>& users, uint32_t userId);
bool ALUC_CompareByUserAddress(const ILocalUserPtr& a, const ILocalUserPtr& b);
bool ALUC_CompareByUserID(const ILocalUserPtr& a, const ILocalUserPtr& b);
