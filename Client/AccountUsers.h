#pragma once
// The session's users and the user's own addresses: the local-user cache, the user's send and
// receive addresses, and the folders of address input. Any thread.
#include "Client/Account.h"
#include "QVAPI/account/LocalUserCache.h"

#include <QStringList>

#include <memory>
#include <mutex>

class CApiLocalAddressBook;
class CApiMailItem;

class AccountUsers
{
public:
    explicit AccountUsers(CAccount& account);
    ~AccountUsers();

    std::shared_ptr<CApiLocalAddressBook> copyLocalAddressBook();
    ILocalUserBookPtr copyCachedLocalAddressBook();
    ILocalUserPtr copyFindLocalUserByAddress(const QString& address);
    ILocalUserPtr copyFindLocalUserByID(int32_t userId, bool refresh = false);
    void clearLocalUserCache();
    void getGName(int32_t id, QString& owner);
    // The user's own addresses from the server; answers their count.
    int updateEmailAddresses();
    QStringList emailAddresses() const;
    QStringList emailDisplays() const;
    void getUserRXMailAddresses(QStringList& addresses);
    bool isAynUserRXAddress(const QString& address);
    void checkToggleFromTo(CApiMailItem& item);
    void getUserECTFrom(QString& number);
    void getDefaultContactArchives(QString& folders);
    // Adds the folder to the folders of address input (the server profile string
    // "AddressInputArchives", the default folders when it is not set) and restarts a running contact
    // engine; nothing for an empty path or a folder already there.
    void addContactArchive(const QString& path);

private:
    // A record of the user's own record type 32, as text split into pieces.
    QStringList readUserTextRecord(uint32_t selector, const QString& separators);

    CAccount& m_account;
    std::recursive_mutex m_csLockLocalUser;
    std::unique_ptr<CApiLocalUserCache> m_oLocalUserCache;
    mutable std::mutex m_addressesLock;
    QStringList mStrArrayEmailAddresses;
    QStringList mStrArrayEmailDisplay;
};
