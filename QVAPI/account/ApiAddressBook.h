#pragma once
// Address books: lists of addresses read in one go from the server. The book of an address archive
// holds one CApiAddress per entry of the archive (made by the archive's copyAddressBook); the local
// address book holds the server's users as CApiLocalAddress objects.
//
// A book takes no lock: it is filled once by the thread that makes it and only read afterwards.
// Neither kind is refreshed; a caller that needs current data makes a new book.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/account/LocalUserCache.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;
class CApiAddress;
class CApiAddressCategories;
class CApiArchive;
class CApiLocalAddress;

// Field ids of a line of the server's user list (What 38, record type 35).
enum : uint32_t {
    USERLINE_END = 0,
    USERLINE_NAME = 0x10010000,
    USERLINE_EXTENSION = 0x10230000,
    USERLINE_DISPLAY_USER = 0x10220000,
    USERLINE_ADDRESSES = 0x10210000,
    USERLINE_ACCOUNT = 0x2C150000,  // counted block: length, user id, login count, mail address
};

class CApiBaseAddressBook : public CApiBaseObject
{
public:
    CApiBaseAddressBook(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account);
    ~CApiBaseAddressBook() override;

    std::shared_ptr<CApiAccount> account() const { return m_pAccount.lock(); }
    void setAccount(const std::weak_ptr<CApiAccount>& account) { m_pAccount = account; }

    uint32_t getCount() const { return uint32_t(m_arrAddresses.size()); }
    // The entry, or null when the index is not below the count.
    std::shared_ptr<CApiAddress> copyItemAtIndex(uint32_t index) const;
    // Appends every entry, in the order of reading.
    void getItems(std::vector<std::shared_ptr<CApiAddress>>& out) const;

protected:
    // Appends a non-null entry; the new count.
    uint32_t addEntry(const std::shared_ptr<CApiAddress>& address);

    std::weak_ptr<CApiAccount> m_pAccount;
    std::vector<std::shared_ptr<CApiAddress>> m_arrAddresses;
};

// The book of an address archive. It keeps the archive it was read from.
class CApiAddressBook : public CApiBaseAddressBook
{
public:
    CApiAddressBook(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account,
                    const std::shared_ptr<CApiArchive>& archive);
    ~CApiAddressBook() override;

    std::shared_ptr<CApiArchive> archive() const { return m_pArchive; }
    void setArchive(const std::shared_ptr<CApiArchive>& archive) { m_pArchive = archive; }
    // Appends the address when it is not null; the new count.
    uint32_t add(const std::shared_ptr<CApiAddress>& address);

private:
    std::shared_ptr<CApiArchive> m_pArchive;
};

// The server's users. The book is the source of the account's local-user cache.
class CApiLocalAddressBook : public CApiBaseAddressBook, public ILocalUserBook
{
public:
    // The flags every book of the account passes to the user-list request.
    static constexpr uint32_t kDefaultFlags = 16;
    // Bytes of a reply page in front of its lines.
    static constexpr size_t kLinesOffset = 64;

    // Reads the user list with the flags before it returns.
    CApiLocalAddressBook(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account,
                         uint32_t flags = kDefaultFlags);
    ~CApiLocalAddressBook() override;

    // Fills the book from the server page by page. A failed or empty page, or a malformed line, ends
    // the reading with the entries read so far.
    void read(uint32_t flags);
    // Turns the lines of one page, read from `cursor` up to `end` with the field ids in `info`, into
    // entries. Returns where the last line ended, or null when a line runs past `end` or is malformed
    // (that line and the rest of the page are refused; the lines before it stay in the book).
    const uint8_t* initialize(uint32_t lineCount, const uint32_t* info, uint32_t infoCount, const uint8_t* cursor,
                              const uint8_t* end);
    // Appends the address when it is not null; the new count.
    uint32_t add(const std::shared_ptr<CApiLocalAddress>& address);
    // The first entry whose user id is the text read as a hexadecimal number (as "%08lX" writes it,
    // "0000002A" and "2a" alike); null when none, or when the text has no code page 850 form or holds
    // no hexadecimal number.
    std::shared_ptr<CApiLocalAddress> copyItemWithUserID(const QString& userId) const;

    // The server's address categories, read now.
    std::shared_ptr<CApiAddressCategories> newAddressCategories();

    using CApiBaseAddressBook::getItems;
    // The users, for the local-user cache.
    void getItems(std::vector<ILocalUserPtr>& out) override;
};
