#pragma once
// The logged-on user as the server reports it: login name, display name, user id and option
// (trustee) bits, and the user's mail address on request.
#include "QVAPI/foundation/ApiBaseObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class CApiAccount;

class CApiUser : public CApiBaseObject
{
public:
    // Loads the user through the account's request handle. Loading never fails as a whole: a read
    // that fails leaves an empty name, a zero id or an empty display name. The parent is the
    // account that owns the user: the link does not keep it alive.
    CApiUser(const std::weak_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account);
    // A copy of another user (same parent and account), without traffic.
    CApiUser(const CApiUser& other);
    CApiUser& operator=(const CApiUser&) = delete;

    // Empties both names and loads the user again (after a reconnect).
    void reinit();

    void getUserName(QString& name) const { name = m_strUserName; }
    // The user's mail address as the server keeps it; the empty text when it cannot be read.
    void getMailAddress(QString& address) const;
    // 0 with the option bits stored, or 2 without a pointer.
    uint32_t apiGetTrustees(int32_t* trustees) const;

    std::shared_ptr<CApiAccount> account() const;
    std::shared_ptr<CApiAccount> apiGetAccount() const { return account(); }
    void setAccount(const std::weak_ptr<CApiAccount>& account);
    int32_t userID() const { return m_lID; }
    const QString& userName() const { return m_strUserName; }
    const QString& userDisplayName() const { return m_strUserDisplay; }
    int32_t userTrustees() const { return m_lTrustees; }

private:
    void load();

    mutable std::mutex m_accountLock;
    std::weak_ptr<CApiAccount> m_pAccount;
    QString m_strUserName;
    QString m_strUserDisplay;
    int32_t m_lID = 0;
    int32_t m_lTrustees = 0;
};
