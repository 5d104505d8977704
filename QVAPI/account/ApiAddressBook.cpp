/*
 * Keeps lists of addresses and fills one of them with the server's users. Making that book reads
 * it at once: each pass requests a page through the account, bounds the page's line area and hands
 * it to the decoder, which turns lines into entries and appends them. The entries sit in one
 * vector of the base address type, so the user lookups cast them back. The account is held weakly
 * and locked when needed; without it or its request handle the user book stays empty.
 */
#include "QVAPI/account/ApiAddressBook.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr uint32_t kUserListType = 35;
// Bit 0 is added to the caller's flags for every page.
constexpr uint32_t kUserListFlag = 0x01;
// The status bit that marks the last page.
constexpr int32_t kLastPageStatus = 0x02;
// Length, user id, login count and at least the mail address's NUL.
constexpr size_t kMinAccountBlock = 1 + 4 + 4 + 1;

// Values are consumed from a line in this order. The account block has to follow the name,
// extension and display user, because its step copies those three into the entry; placed earlier,
// it would copy empty texts.
constexpr std::array<uint32_t, 6> kUserColumns = {USERLINE_NAME,      USERLINE_EXTENSION, USERLINE_DISPLAY_USER,
                                                  USERLINE_ADDRESSES, USERLINE_ACCOUNT,   USERLINE_END};

// The NUL-terminated bytes at the cursor, which must end before `end`; the cursor moves past the NUL.
const char* takeString(const uint8_t*& cursor, const uint8_t* end)
{
    if (cursor >= end)
        return nullptr;
    // The search is bounded by `end`, so a text cut off there gives null and leaves the cursor
    // where it was.
    const void* nul = std::memchr(cursor, 0, size_t(end - cursor));
    if (!nul)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return text;
}

QString serverText(const char* bytes)
{
    QString text;
    ConvertDOSLatinUTF8(bytes, text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CApiBaseAddressBook

CApiBaseAddressBook::CApiBaseAddressBook(const std::shared_ptr<CApiObject>& parent,
                                         const std::weak_ptr<CApiAccount>& account)
    : CApiBaseObject(parent), m_pAccount(account)
{
}

CApiBaseAddressBook::~CApiBaseAddressBook() = default;

std::shared_ptr<CApiAddress> CApiBaseAddressBook::copyItemAtIndex(uint32_t index) const
{
    return index < m_arrAddresses.size() ? m_arrAddresses[index] : nullptr;
}

void CApiBaseAddressBook::getItems(std::vector<std::shared_ptr<CApiAddress>>& out) const
{
    // Entries go behind whatever the caller's vector already holds; nothing is cleared first.
    out.insert(out.end(), m_arrAddresses.begin(), m_arrAddresses.end());
}

uint32_t CApiBaseAddressBook::addEntry(const std::shared_ptr<CApiAddress>& address)
{
    // A null address is skipped, so the returned count is then unchanged and copyItemAtIndex can
    // return null only for an index out of range.
    if (address)
        m_arrAddresses.push_back(address);
    return getCount();
}

// ---------------------------------------------------------------------------------------------
// CApiAddressBook

CApiAddressBook::CApiAddressBook(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account,
                                 const std::shared_ptr<CApiArchive>& archive)
    : CApiBaseAddressBook(parent, account), m_pArchive(archive)
{
}

CApiAddressBook::~CApiAddressBook() = default;

uint32_t CApiAddressBook::add(const std::shared_ptr<CApiAddress>& address)
{
    return addEntry(address);
}

// ---------------------------------------------------------------------------------------------
// CApiLocalAddressBook

CApiLocalAddressBook::CApiLocalAddressBook(const std::shared_ptr<CApiObject>& parent,
                                           const std::weak_ptr<CApiAccount>& account, uint32_t flags)
    : CApiBaseAddressBook(parent, account)
{
    read(flags);
}

CApiLocalAddressBook::~CApiLocalAddressBook() = default;

void CApiLocalAddressBook::read(uint32_t flags)
{
    const std::shared_ptr<CApiAccount> acc = account();
    // The locked pointer also keeps the account alive until the last page has been read.
    if (!acc || !acc->getApiHandle())
        return;
    CUIntArray info;
    for (uint32_t id : kUserColumns)
        info.addObject(id);
    // getShowRecInfo takes a span of exactly 2048 bytes, so the size of this array cannot be
    // changed on its own.
    std::array<uint8_t, kShowRecInfoBufferSize> reply{};
    // The empty path (not a null one) names the user list.
    const QString userList = QStringLiteral("");
    std::set<int32_t> asked;
    int32_t position = 0;
    for (;;) {
        // A server that names a page it already gave would be read for ever.
        if (!asked.insert(position).second)
            break;
        // Zeroed each time, so that bytes of an earlier page are never taken for this one.
        reply.fill(0);
        const uint32_t positions[1] = {uint32_t(position)};
        int32_t next = 0;
        int32_t status = 0;
        const uint16_t lines = acc->getShowRecInfo(reply, userList, kUserListType, positions, 1, info, info.count(),
                                                   flags | kUserListFlag, &next, &status);
        if (lines == 0)
            break;
        // The lines start behind the 64-byte head, whose last two bytes hold the length the server
        // claims for them. The claim is capped by the buffer: of 2048 bytes 1984 remain, so a
        // claim of 3000 still ends at 1984.
        const uint8_t* begin = reply.data() + kLinesOffset;
        const size_t claimed = wire::u16(reply.data(), 62);
        const uint8_t* end = begin + std::min(claimed, reply.size() - kLinesOffset);
        // A null result means a malformed line. Its page's earlier entries are already in the book
        // and stay there, but no further page is requested.
        if (!initialize(lines, kUserColumns.data(), uint32_t(kUserColumns.size()), begin, end))
            break;
        // Position 0 is where the reading began, so as a next position it means that nothing
        // follows.
        if (next == 0 || (status & kLastPageStatus))
            break;
        position = next;
    }
}

const uint8_t* CApiLocalAddressBook::initialize(uint32_t lineCount, const uint32_t* info, uint32_t infoCount,
                                                const uint8_t* cursor, const uint8_t* end)
{
    // A null `info` is accepted only together with a count of 0.
    if (!cursor || !end || cursor > end || (infoCount && !info))
        return nullptr;
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiUser> own = acc ? acc->user() : nullptr;
    const uint8_t* p = cursor;
    for (uint32_t line = 0; line < lineCount; ++line) {
        // The entry joins the book only after its whole line was decoded. A return from inside the
        // column loop drops it, so no half-filled user becomes visible.
        auto entry = std::make_shared<CApiLocalAddress>(m_pAccount);
        QString name = QStringLiteral("");
        QString extension = QStringLiteral("");
        QString displayUser = QStringLiteral("");
        for (uint32_t i = 0; i < infoCount; ++i) {
            const uint32_t id = info[i];
            // The end id leaves the column loop, not just the switch; ids behind it are not looked
            // at.
            if (id == USERLINE_END)
                break;
            switch (id) {
            case USERLINE_NAME:
            case USERLINE_EXTENSION:
            case USERLINE_DISPLAY_USER:
            case USERLINE_ADDRESSES: {
                const char* text = takeString(p, end);
                if (!text)
                    return nullptr;
                if (id == USERLINE_NAME)
                    name = serverText(text);
                else if (id == USERLINE_DISPLAY_USER)
                    displayUser = serverText(text);
                else if (id == USERLINE_ADDRESSES)
                    AddressesToArray(text, entry->addresses());
                else {
                    extension = serverText(text);
                    // Only one leading mark is dropped: "!12" becomes "12", while "!!12" becomes
                    // "!12".
                    if (extension.startsWith(u'!'))
                        extension.remove(0, 1);
                }
                break;
            }
            case USERLINE_ACCOUNT: {
                // The length byte counts the whole block, which must hold the address's NUL.
                if (p >= end)
                    return nullptr;
                const size_t length = *p;
                if (length < kMinAccountBlock || length > size_t(end - p))
                    return nullptr;
                // The address starts behind the length byte and two 32-bit numbers. For "a@b" the
                // block is 1 + 4 + 4 + 4 = 13 bytes, and the NUL is searched in the last 4. The
                // minimum length of 10, checked before, leaves at least one byte to search.
                const uint8_t* mailBegin = p + 9;
                if (!std::memchr(mailBegin, 0, length - 9))
                    return nullptr;
                const int32_t userId = wire::i32(p, 1);
                int32_t loginCount = wire::i32(p, 5);
                const QString mail = serverText(reinterpret_cast<const char*>(mailBegin));
                // The cursor advances by the counted length, not to the address's NUL, so extra
                // bytes behind the NUL are skipped and the next column starts in the right place.
                p += length;
                entry->setUserID(userId);
                entry->initializeWithUser(name, mail);
                // Until the user's real numbers are read, the user is reached under its address.
                entry->setFaxNumber(mail);
                entry->setSmsNumber(mail);
                entry->setPhoneNumber(mail);
                entry->setLocalExtension(extension);
                entry->setDisplayUser(displayUser);
                // The own user always counts as logged on.
                if (loginCount <= 0 && own && own->userID() == userId)
                    loginCount = 1;
                entry->setLoginCount(loginCount);
                break;
            }
            default:
                break;  // not a column of a user line: it carries no value
            }
        }
        add(entry);
    }
    return p;
}

uint32_t CApiLocalAddressBook::add(const std::shared_ptr<CApiLocalAddress>& address)
{
    return addEntry(address);
}

std::shared_ptr<CApiLocalAddress> CApiLocalAddressBook::copyItemWithUserID(const QString& userId) const
{
    const std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::DOSLatin1, userId);
    if (!bytes)
        return nullptr;
    unsigned long value = 0;
    // The scan stops at the first character that is not a hexadecimal digit, so "2a" and "2a xyz"
    // both give 42. Text without a leading number fails here instead of matching user 0.
    if (std::sscanf(bytes->constData(), "%lx", &value) != 1)
        return nullptr;
    for (const std::shared_ptr<CApiAddress>& entry : m_arrAddresses) {
        auto user = std::dynamic_pointer_cast<CApiLocalAddress>(entry);
        // The id is compared as unsigned 32 bits. Without the cast a negative id such as -1 would
        // widen to more than FFFFFFFF where unsigned long has 64 bits, and "FFFFFFFF" would not
        // find it.
        if (user && value == uint32_t(user->userID()))
            return user;
    }
    return nullptr;
}

std::shared_ptr<CApiAddressCategories> CApiLocalAddressBook::newAddressCategories()
{
    // The book becomes the parent of the list, so it must already be owned by a shared_ptr when
    // this is called; shared_from_this throws otherwise.
    return std::make_shared<CApiAddressCategories>(shared_from_this(), m_pAccount);
}

void CApiLocalAddressBook::getItems(std::vector<ILocalUserPtr>& out)
{
    // The cast filters as well as converts: an entry that is not a local user is left out, so
    // `out` may grow by fewer than getCount().
    for (const std::shared_ptr<CApiAddress>& entry : m_arrAddresses)
        if (auto user = std::dynamic_pointer_cast<CApiLocalAddress>(entry))
            out.push_back(user);
}
