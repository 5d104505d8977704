#pragma once
// The contact engine of a chat's participant field: it serves only the server's users, from memory.
// Filters narrow the users while the user types and are answered at once; texts and addresses are
// resolved to the server user they name (by any of the user's addresses, else through the session's
// engine, which knows initials); pictures come from the session's engine.
#include "Client/Contacts/ContactManager.h"

#include <QStringList>

#include <memory>
#include <vector>

class CAccount;

struct ContactServerUsers
{
    CApiContactElementCollectionPtr collection;
    std::vector<std::shared_ptr<CApiAddress>> users;
};

class CContactManagerUsers : public CApiContactManager
{
public:
    // `wrapper` is the session's engine (may be null).
    explicit CContactManagerUsers(std::shared_ptr<CApiContactManager> wrapper = nullptr);

    // Reads the session's users (a server call: not on the GUI thread).
    static ContactServerUsers readUsers(CAccount& session);
    // GUI thread.
    void setUsers(ContactServerUsers users);
    CApiContactElementCollectionPtr collection() const { return m_pCollection; }

    void start(CAccount&) override {}
    void close() override {}
    int32_t filterSimple(const QString& text, int32_t msgType, const std::shared_ptr<IContactManagerCallback>& callback,
                         size_t firstRows = 0) override;
    int32_t resolveString(const QString& text, const std::any& param,
                          const std::shared_ptr<IContactManagerCallback>& callback) override;
    int32_t resolveAddress(const std::shared_ptr<CApiAddress>& address, bool noMail, const std::any& param,
                           const std::shared_ptr<IContactManagerCallback>& callback) override;
    int32_t getAddressImage(const CApiContactElementPtr& element, bool imageOnly, const QString& address,
                            const std::any& param, const std::shared_ptr<IContactManagerImageCallback>& callback) override;
    std::shared_ptr<CApiAddress> copyElementAsAddress(const CApiContactElement& element) override;
    // The server user with the address (main or other); else the user of what the session's engine
    // resolves the text to. Null when the text names no server user.
    std::shared_ptr<CApiAddress> copyResolvedAddressWithString(const QString& text) override;

private:
    std::shared_ptr<CApiAddress> findUser(const QString& address) const;

    std::shared_ptr<CApiContactManager> m_wrapper;
    CApiContactElementCollectionPtr m_pCollection;
    std::vector<std::shared_ptr<CApiAddress>> m_users;
};
