// The session's users and the user's own addresses.
#include "Client/AccountUsers.h"

#include "Client/AccountContacts.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/AccountSettings.h"
#include "Client/Contacts/ContactCollections.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QRegularExpression>

namespace {

// Answers who the server's users are and which addresses belong to the logged-on user. User
// lookups go through one cache, built from the local address book on demand and guarded by
// m_csLockLocalUser. The user's send addresses are read by updateEmailAddresses and kept as two
// parallel lists, so the getters show nothing until it has run; the receive addresses are read
// from the server on each request. The folders of address input are kept as a server profile
// string, which falls back to the default folders.
constexpr uint32_t kUserRecordBytes = 512;
constexpr uint32_t kReadRight = 0x40;
constexpr uint32_t kRightsMask = 0x2000000;

// Pieces of a text split at any of the separators, trimmed; empty pieces dropped unless kept.
QStringList splitText(const QString& text, const QString& separators, bool keepEmpty)
{
    // With keepEmpty, "A\t\tB" split at tabs gives "A", "" and "B"; without it, "a;;b" split at
    // semicolons gives "a" and "b". Pieces are trimmed before the test, so one made of blanks
    // counts as empty.
    QStringList pieces;
    QString piece;
    auto flush = [&] {
        const QString trimmed = piece.trimmed();
        if (keepEmpty || !trimmed.isEmpty())
            pieces.append(trimmed);
        piece.clear();
    };
    for (const QChar c : text) {
        if (separators.contains(c))
            flush();
        else
            piece.append(c);
    }
    // The last piece has no separator behind it and is flushed here. With keepEmpty, "A\t"
    // therefore gives "A" and "", while an empty text gives no pieces at all.
    if (!piece.isEmpty() || (keepEmpty && !text.isEmpty()))
        flush();
    return pieces;
}

}  // namespace

AccountUsers::AccountUsers(CAccount& account) : m_account(account) {}

AccountUsers::~AccountUsers() = default;

std::shared_ptr<CApiLocalAddressBook> AccountUsers::copyLocalAddressBook()
{
    std::shared_ptr<CApiLocalAddressBook> book;
    if (const auto account = m_account.getApiAccount())
        account->apiGetLocalAddressBook(&book);
    return book;
}

ILocalUserBookPtr AccountUsers::copyCachedLocalAddressBook()
{
    // The lock covers both building the cache and using it, so clearLocalUserCache on another
    // thread cannot drop the cache in between.
    std::lock_guard lk(m_csLockLocalUser);
    if (!m_oLocalUserCache)
        m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyAddressBook();
}

ILocalUserPtr AccountUsers::copyFindLocalUserByAddress(const QString& address)
{
    std::lock_guard lk(m_csLockLocalUser);
    if (!m_oLocalUserCache)
        m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyFindByAddress(address);
}

ILocalUserPtr AccountUsers::copyFindLocalUserByID(int32_t userId, bool refresh)
{
    std::lock_guard lk(m_csLockLocalUser);
    // Without a cache the answer is null, even with refresh set. The cache is first built by the
    // lookup by address or by copyCachedLocalAddressBook.
    if (!m_oLocalUserCache)
        return nullptr;
    ILocalUserPtr user = m_oLocalUserCache->copyFindByID(uint32_t(userId));
    if (user || !refresh)
        return user;
    // A miss with refresh replaces the whole cache with one built from a newly copied address
    // book, then looks once more; an id still unknown gives null.
    m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyFindByID(uint32_t(userId));
}

void AccountUsers::clearLocalUserCache()
{
    std::lock_guard lk(m_csLockLocalUser);
    m_oLocalUserCache.reset();
}

void AccountUsers::getGName(int32_t id, QString& owner) { SLGetGName(m_account.getApiHandle().get(), id, owner); }

QStringList AccountUsers::readUserTextRecord(uint32_t selector, const QString& separators)
{
    // The buffer is zeroed and one byte longer than the size passed to the call, so the text stays
    // terminated even when the record fills all 512 bytes.
    uint8_t record[kUserRecordBytes + 1] = {};
    if (SLGetNewSysPartRecEx(m_account.getApiHandle().get(), CAccount::kUserRecordType, selector, uint32_t(-1), 0, record, kUserRecordBytes) < 0)
        return {};
    QString text;
    ConvertDOSLatinUTF8(reinterpret_cast<const char*>(record), text);
    // Display names stay at the index of their address: empty pieces count there.
    return splitText(text, separators, selector == CAccount::kDisplayNamesSelector);
}

int AccountUsers::updateEmailAddresses()
{
    QStringList addresses = readUserTextRecord(CAccount::kOwnAddressesSelector, QStringLiteral(",;\t"));
    QStringList displays;
    if (m_account.getVIntern() >= CAccount::kDisplayNamesVIntern)
        displays = readUserTextRecord(CAccount::kDisplayNamesSelector, QStringLiteral("\t"));
    // Missing names are filled up with empty ones, so that the loop below can remove the same
    // index from both lists.
    while (displays.size() < addresses.size())
        displays.append(QString());
    // The editor takes an entry as the sender's address: only what is an address stays.
    for (qsizetype i = addresses.size() - 1; i >= 0; --i) {
        if (!addresses.at(i).contains(QLatin1Char('@'))) {
            // Both lists lose the same index, which keeps each name beside its address. The loop
            // runs from the end, so a removal does not shift entries still to be checked: of
            // "a@x", "Bob", "b@y" index 1 goes, and "b@y" moves to 1 together with its name.
            addresses.removeAt(i);
            displays.removeAt(i);
        }
    }
    // The lock is taken after the server calls, so the getters do not wait for the network, and
    // both lists change under one hold.
    std::lock_guard lk(m_addressesLock);
    mStrArrayEmailAddresses = addresses;
    mStrArrayEmailDisplay = displays;
    return int(addresses.size());
}

QStringList AccountUsers::emailAddresses() const
{
    std::lock_guard lk(m_addressesLock);
    return mStrArrayEmailAddresses;
}

QStringList AccountUsers::emailDisplays() const
{
    std::lock_guard lk(m_addressesLock);
    return mStrArrayEmailDisplay;
}

void AccountUsers::getUserRXMailAddresses(QStringList& addresses)
{
    addresses = readUserTextRecord(CAccount::kReceiveAddressesSelector, QStringLiteral(",;\t"));
}

bool AccountUsers::isAynUserRXAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    QStringList receive;
    getUserRXMailAddresses(receive);
    return receive.contains(address, Qt::CaseInsensitive);
}

void AccountUsers::checkToggleFromTo(CApiMailItem& item)
{
    const std::shared_ptr<CApiAddress> from = item.copyFrom();
    if (!from)
        return;
    QString email;
    from->getEMail(email);
    if (isAynUserRXAddress(email))
        item.toggleFromTo();
}

void AccountUsers::getUserECTFrom(QString& number)
{
    // The answer is a text that arrives in the slots of the numbers.
    TExtGetRecNos request;
    std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
    const uint16_t n = m_account.records().getRecNosEx(std::nullopt, request, CAccount::kPhoneNumberKind, numbers);
    // Each number carries four bytes of the text: three numbers give 12 bytes. The terminator is
    // added below because the conversion gets no length.
    QByteArray bytes(qsizetype(n) * 4, '\0');
    for (uint16_t i = 0; i < n; ++i)
        wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), size_t(i) * 4, numbers[i]);
    bytes.append('\0');
    ConvertDOSLatinUTF8(bytes.constData(), number);
}

void AccountUsers::getDefaultContactArchives(QString& folders)
{
    const QString publicAddresses = m_account.specialArchive(SpecialArchive::PublicAddresses);
    if (m_account.files().getEffectiveRights(publicAddresses, kRightsMask) & kReadRight)
        folders = publicAddresses;
    // This appends to the caller's text, so folders should come in empty; the public folder is put
    // in front when the user may read it.
    folders += QLatin1Char(',') + m_account.specialArchive(SpecialArchive::PersonalAddresses);
}

void AccountUsers::addContactArchive(const QString& path)
{
    if (path.isEmpty())
        return;
    QString defaults;
    getDefaultContactArchives(defaults);
    QString text;
    m_account.settings().getServerProfileString("AddressInputArchives", defaults, text);
    CApiContactArchiveCollection folders;
    folders.initialize(text);
    // A folder that cannot be added ends the call here too, before the stored string is touched.
    if (folders.copyFindItemByArchive(path) || !folders.addItemByArchiveRetained(path))
        return;
    // The whole list is written back. If the string was not set before, the default folders are
    // now stored in it together with the new one.
    m_account.settings().writeServerProfileString("AddressInputArchives", folders.getData());
    if (m_account.contacts().copyContactManager())
        m_account.contacts().resetContacts();
}
