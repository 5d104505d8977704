/*
 * Answers contact requests from a list of server users held in memory, on the calling thread and
 * before the call returns. readUsers gathers the list from the session and setUsers puts it in
 * place; filtering and resolving then work on it. The wrapped contact manager is asked only for
 * texts that match no user and for pictures, and what it resolves counts only if it leads back to
 * a user in the list.
 */
#include "Client/Contacts/ContactManagerUsers.h"

#include "Client/Account.h"
#include "Client/AccountUsers.h"
#include "QVAPI/items/ApiAddress.h"

// The wrapper may be null; resolving then stays within the list. The collection starts out empty,
// not null, because filterSimple uses it unchecked.
CContactManagerUsers::CContactManagerUsers(std::shared_ptr<CApiContactManager> wrapper)
    : m_wrapper(std::move(wrapper)), m_pCollection(std::make_shared<CApiContactElementCollection>())
{
}

ContactServerUsers CContactManagerUsers::readUsers(CAccount& session)
{
    ContactServerUsers out;
    out.collection = std::make_shared<CApiContactElementCollection>();
    std::vector<ILocalUserPtr> users;
    if (const ILocalUserBookPtr book = session.users().copyCachedLocalAddressBook())
        book->getItems(users);
    for (const ILocalUserPtr& user : users)
        if (auto address = std::dynamic_pointer_cast<CApiAddress>(user)) {
            // Added to the collection before the move below empties the pointer. Both lists thus
            // hold the same users, without those that are not a CApiAddress.
            out.collection->addAddress(address);
            out.users.push_back(std::move(address));
        }
    return out;
}

void CContactManagerUsers::setUsers(ContactServerUsers users)
{
    // Replaces the pointer, not the contents, so a receiver still holding an earlier answer keeps
    // its old collection.
    m_pCollection = users.collection ? users.collection : std::make_shared<CApiContactElementCollection>();
    m_users = std::move(users.users);
}

int32_t CContactManagerUsers::filterSimple(const QString& text, int32_t msgType,
                                           const std::shared_ptr<IContactManagerCallback>& callback, size_t)
{
    if (!callback)
        return 1;
    CApiContactElementCollectionPtr result;
    if (text.isEmpty()) {
        // This is the shared collection itself, so receivers must not alter it.
        result = m_pCollection;
    } else {
        result = m_pCollection->newFilteredCollectionWithString(text, msgType);
        // The whole collection comes back for its own text: the answer must name the text asked for.
        if (result == m_pCollection) {
            // Setting the filter string on the shared collection would change it for later
            // requests too, hence the copy.
            auto copy = std::make_shared<CApiContactElementCollection>();
            for (int32_t i = 0; i < m_pCollection->getCount(); ++i)
                copy->addElement(m_pCollection->copyElementAtIndex(i));
            result = copy;
        }
        result->setFilterString(text);
    }
    callback->filterResult(result);
    return 0;
}

// Two passes, so that main addresses take precedence: if the first user has the address as a
// further one and the second as the main one, the second is returned. The empty text is refused
// because it would match a user without an e-mail address.
std::shared_ptr<CApiAddress> CContactManagerUsers::findUser(const QString& address) const
{
    if (address.isEmpty())
        return nullptr;
    for (const auto& user : m_users) {
        QString mail;
        user->getEMail(mail);
        if (mail.compare(address, Qt::CaseInsensitive) == 0)
            return user;
    }
    for (const auto& user : m_users)
        if (const auto local = std::dynamic_pointer_cast<CApiLocalAddress>(user))
            for (const QString& other : local->addresses())
                if (other.compare(address, Qt::CaseInsensitive) == 0)
                    return user;
    return nullptr;
}

std::shared_ptr<CApiAddress> CContactManagerUsers::copyResolvedAddressWithString(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (auto user = findUser(trimmed))
        return user;
    if (!m_wrapper)
        return nullptr;
    const std::shared_ptr<CApiAddress> resolved = m_wrapper->copyResolvedAddressWithString(trimmed);
    if (!resolved)
        return nullptr;
    QString mail;
    resolved->getEMail(mail);
    // Initials, for instance, may be resolved by the wrapper to an address; its e-mail is looked
    // up again so that the caller gets the list's own user, or null for someone outside it.
    return findUser(mail);
}

int32_t CContactManagerUsers::resolveString(const QString& text, const std::any& param,
                                            const std::shared_ptr<IContactManagerCallback>& callback)
{
    if (callback)
        callback->addressResolved(copyResolvedAddressWithString(text), param);
    return 0;
}

// A null address becomes an empty text, so the receiver still gets its call.
int32_t CContactManagerUsers::resolveAddress(const std::shared_ptr<CApiAddress>& address, bool, const std::any& param,
                                             const std::shared_ptr<IContactManagerCallback>& callback)
{
    QString mail;
    if (address)
        address->getEMail(mail);
    return resolveString(mail, param, callback);
}

int32_t CContactManagerUsers::getAddressImage(const CApiContactElementPtr&, bool imageOnly, const QString& address,
                                              const std::any& param,
                                              const std::shared_ptr<IContactManagerImageCallback>& callback)
{
    // The element is not passed on: its ID does not come from the wrapped manager's store, so the
    // picture is looked up by address.
    return m_wrapper ? m_wrapper->getAddressImage(nullptr, imageOnly, address, param, callback) : 1;
}

std::shared_ptr<CApiAddress> CContactManagerUsers::copyElementAsAddress(const CApiContactElement& element)
{
    return copyResolvedAddressWithString(element.getAddress());
}
