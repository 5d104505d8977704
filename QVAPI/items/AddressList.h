#pragma once
// The recipient list of the whole client: the To, Cc, Bcc and Reply-To lists of an item, the
// participants of a chat and the lists the editors build. An ordered list of addresses with several
// ways to add one. The contact engine and the editors fill and read one list from different threads,
// so every access to the array holds the list's recursive lock.
#include "QVAPI/foundation/Foundation.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

class CApiAccount;
class CApiAddress;
class CApiArchive;

// One element of a list: an address, or an archive that stands for its whole address book.
struct CApiAddressElement
{
    std::shared_ptr<CApiAddress> address;
    std::shared_ptr<CApiArchive> archive;

    explicit operator bool() const { return address || archive; }
};

// What `addByObject` is given: a text, an address, an archive, or nothing.
using CApiAddressObject =
    std::variant<std::monostate, QString, std::shared_ptr<CApiAddress>, std::shared_ptr<CApiArchive>>;

class CApiAddresses
{
public:
    static constexpr uint32_t NSNotFound = kNotFound;

    explicit CApiAddresses(const std::weak_ptr<CApiAccount>& account);
    CApiAddresses() = delete;
    CApiAddresses(const CApiAddresses&) = delete;
    CApiAddresses& operator=(const CApiAddresses&) = delete;
    virtual ~CApiAddresses();

    // New addresses are made with this account.
    std::shared_ptr<CApiAccount> account() const;
    void setAccount(const std::weak_ptr<CApiAccount>& account);
    // A copy of the elements as they stand, in order.
    std::vector<CApiAddressElement> arrAddresses() const;

    // Each adder answers the new count.
    // An e-mail address (type 0, preferred type 2).
    uint32_t addByMailAddress(const QString& mail, const QString& name);
    // A fax number (type 1, preferred type 0).
    uint32_t addByFaxAddress(const QString& fax, const QString& name);
    // The address in the channel of the address type (0 e-mail, 1 fax, 2 phone, 3 SMS); another
    // type adds nothing.
    uint32_t addByType(int32_t type, const QString& address, const QString& name);
    // The address itself; NSNotFound for null.
    uint32_t addByAddress(const std::shared_ptr<CApiAddress>& address);
    // With the flag, the archive itself stands for its address book; without it, the entries of its
    // address book. NSNotFound for null or when the book cannot be read.
    uint32_t addByArchive(const std::shared_ptr<CApiArchive>& archive, bool useAddressBook);
    // A text as an address of the type: 0 e-mail, 1 fax, 2 phone, 3 SMS (a greater type sets only the
    // address type); a negative type takes the text as e-mail when it looks like one, else as fax.
    // 1 for an object that is not a text (nothing added); otherwise 0, or the new count for type 0
    // when the display name is not a mail address.
    virtual uint32_t addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type);
    // An attendee (CApiAttendee) in the channel of the flags' low four bits: 0 and 1 e-mail (the
    // address is the e-mail), 2 SMS, 3 phone, 4 fax; other kinds set no name and no address. Keeps the
    // user id, the whole flags word and the two tracking words (none: 0, 0). Answers 0.
    uint32_t addAttendee(const QString& address, const QString& name, int32_t uid, uint32_t flags,
                         const uint32_t* trackingId);

    // Appends every element, in order.
    void getAddresses(std::vector<CApiAddressElement>& out) const;
    void clear();
    // Removes the element at the index; nothing for an index at or beyond the count.
    void remove(uint32_t index);
    // Whether every element is an address that prefers e-mail; true for an empty list.
    bool suggestSendType() const;
    uint32_t getCount() const;
    // The element at the index; an empty element for an index at or beyond the count.
    CApiAddressElement copyItemAtIndex(uint32_t index) const;
    QString description() const;

protected:
    // A new address of the list's account, without archive.
    std::shared_ptr<CApiAddress> newAddress() const;
    // Appends under the lock; the new count.
    uint32_t append(CApiAddressElement element);

    mutable std::recursive_mutex m_lock;
    std::vector<CApiAddressElement> m_arrAddresses;

private:
    mutable std::mutex m_accountLock;
    std::weak_ptr<CApiAccount> m_pAccount;
};
