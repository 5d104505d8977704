/*
 * Keeps an ordered list of recipients in which an entry made here holds either an address or an
 * archive, with the other pointer null. The adding functions that take text get a fresh address
 * for the list's account from newAddress, fill it and append it. The list and the account have
 * separate locks, so work on one does not block the other. Readers receive copies of entries,
 * which later changes to the list do not move or remove.
 */
#include "QVAPI/items/AddressList.h"

#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ItemHelpers.h"

CApiAddresses::CApiAddresses(const std::weak_ptr<CApiAccount>& account) : m_pAccount(account) {}

CApiAddresses::~CApiAddresses() = default;

std::shared_ptr<CApiAccount> CApiAddresses::account() const
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    // Gives null once the account no longer exists, as the list does not keep it alive.
    return m_pAccount.lock();
}

void CApiAddresses::setAccount(const std::weak_ptr<CApiAccount>& account)
{
    std::lock_guard<std::mutex> lock(m_accountLock);
    m_pAccount = account;
}

std::vector<CApiAddressElement> CApiAddresses::arrAddresses() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_arrAddresses;
}

std::shared_ptr<CApiAddress> CApiAddresses::newAddress() const
{
    // The lock covers only the copy of the pointer, so the address is constructed without holding
    // it.
    std::weak_ptr<CApiAccount> acc;
    {
        std::lock_guard<std::mutex> lock(m_accountLock);
        acc = m_pAccount;
    }
    return std::make_shared<CApiAddress>(nullptr, acc);
}

uint32_t CApiAddresses::append(CApiAddressElement element)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_arrAddresses.push_back(std::move(element));
    // Read under the same lock as the insertion, so the count includes this entry and no later one
    // from another thread.
    return uint32_t(m_arrAddresses.size());
}

uint32_t CApiAddresses::addByMailAddress(const QString& mail, const QString& name)
{
    std::shared_ptr<CApiAddress> address = newAddress();
    address->initializeWithUser(name, mail);
    return append({address, nullptr});
}

uint32_t CApiAddresses::addByFaxAddress(const QString& fax, const QString& name)
{
    std::shared_ptr<CApiAddress> address = newAddress();
    address->initializeWithUser(name, QString(), QString(), fax, QString(), QString(), QString());
    return append({address, nullptr});
}

uint32_t CApiAddresses::addByType(int32_t type, const QString& address, const QString& name)
{
    // An unknown type adds nothing and answers the unchanged count.
    if (type < ADDRTYPE_EMAIL || type > ADDRTYPE_SMS)
        return getCount();
    const QString none;
    std::shared_ptr<CApiAddress> entry = newAddress();
    entry->initializeWithUser(name, type == ADDRTYPE_EMAIL ? address : none, none,
                              type == ADDRTYPE_FAX ? address : none, none, type == ADDRTYPE_SMS ? address : none,
                              type == ADDRTYPE_DIROV ? address : none);
    return append({entry, nullptr});
}

uint32_t CApiAddresses::addByAddress(const std::shared_ptr<CApiAddress>& address)
{
    if (!address)
        return NSNotFound;
    return append({address, nullptr});
}

uint32_t CApiAddresses::addByArchive(const std::shared_ptr<CApiArchive>& archive, bool useAddressBook)
{
    if (!archive)
        return NSNotFound;
    // With the flag set the archive itself becomes one entry. Otherwise its address book is read
    // now and each address in it becomes an entry of its own, so later changes to the book's
    // contents add none here.
    if (useAddressBook)
        return append({nullptr, archive});
    const std::shared_ptr<CApiAddressBook> book = archive->copyAddressBook();
    if (!book)
        return NSNotFound;
    // Held over the whole loop, so the book's addresses stay together in the list. The result
    // counts the entire list, not just the additions.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (uint32_t i = 0; i < book->getCount(); ++i)
        if (std::shared_ptr<CApiAddress> address = book->copyItemAtIndex(i))
            m_arrAddresses.push_back({address, nullptr});
    return uint32_t(m_arrAddresses.size());
}

uint32_t CApiAddresses::addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type)
{
    // An object that holds no text answers 1 and leaves the list as it is.
    const QString* text = std::get_if<QString>(&object);
    if (!text)
        return 1;
    std::shared_ptr<CApiAddress> address = newAddress();
    if (!displayName.isEmpty())
        address->setDisplayName(displayName);

    if (type < 0) {
        // The kind is chosen by the text itself, which is what the caller typed.
        if (QVIsMailAddress(*text)) {
            address->setEmailAddress(*text);
            address->setPreferedType(PREFTYPE_EMAIL);
            address->setAddressType(ADDRTYPE_EMAIL);
        } else {
            address->setFaxNumber(*text);
            address->setPreferedType(PREFTYPE_FAX);
            address->setAddressType(ADDRTYPE_FAX);
        }
        append({address, nullptr});
        return 0;
    }

    // Each case fills one field and makes the same kind the preferred one; ADDRTYPE_DIROV text
    // goes into the phone number.
    switch (type) {
    case ADDRTYPE_EMAIL:
        address->setEmailAddress(*text);
        address->setPreferedType(PREFTYPE_EMAIL);
        break;
    case ADDRTYPE_FAX:
        address->setFaxNumber(*text);
        address->setPreferedType(PREFTYPE_FAX);
        break;
    case ADDRTYPE_DIROV:
        address->setPhoneNumber(*text);
        address->setPreferedType(PREFTYPE_PHONE);
        break;
    case ADDRTYPE_SMS:
        address->setSmsNumber(*text);
        address->setPreferedType(PREFTYPE_SMS);
        break;
    default:
        break;
    }
    address->setAddressType(type);

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_arrAddresses.push_back({address, nullptr});
    if (type == ADDRTYPE_EMAIL && !QVIsMailAddress(displayName))
        return uint32_t(m_arrAddresses.size());
    return 0;
}

void CApiAddresses::getAddresses(std::vector<CApiAddressElement>& out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Appends to `out`; entries already there stay.
    out.insert(out.end(), m_arrAddresses.begin(), m_arrAddresses.end());
}

void CApiAddresses::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_arrAddresses.clear();
}

void CApiAddresses::remove(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // An index past the end is ignored. Later entries move down by one, so several indexes have to
    // be removed from the highest to the lowest.
    if (index < m_arrAddresses.size())
        m_arrAddresses.erase(m_arrAddresses.begin() + index);
}

bool CApiAddresses::suggestSendType() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The first entry that is no mail address decides, and an empty list answers true. For an
    // archive entry the pointer passed is null.
    for (const CApiAddressElement& e : m_arrAddresses)
        if (!IsEMailAddress(e.address.get()))
            return false;
    return true;
}

uint32_t CApiAddresses::getCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return uint32_t(m_arrAddresses.size());
}

CApiAddressElement CApiAddresses::copyItemAtIndex(uint32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The list can shrink between a caller's getCount() and this call, so the index is checked
    // again under the lock; past the end the entry is empty.
    if (index >= m_arrAddresses.size())
        return {};
    return m_arrAddresses[index];
}

QString CApiAddresses::description() const
{
    return QStringLiteral("<CApiAddresses: 0x%1> -> addresses:(%2);").arg(quintptr(this), 0, 16).arg(getCount());
}
