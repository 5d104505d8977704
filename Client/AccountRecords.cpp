// The session's wrappers of record, file and user calls: which call, with which constants, and what
// is done with the answer.
#include "Client/Account.h"

#include "Client/Contacts/ContactCollections.h"
#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QRegularExpression>

namespace {

constexpr size_t kRecnoOffset = 16;
constexpr uint32_t kUserRecordBytes = 512;
constexpr uint32_t kReadRight = 0x40;
constexpr uint32_t kRightsMask = 0x2000000;
constexpr uint32_t kShortcutFlag = 0x800000;

std::optional<QByteArray> dosLatin(const QString& text) { return CodePages::encode(CodePages::CodePage::DOSLatin1, text); }

// Record types whose reads carry their position in the record-number field.
bool stampsPosition(uint32_t type)
{
    return type == CAccount::kJobType || type == CAccount::kItemType || type == CAccount::kEntryType;
}

void stampPosition(uint8_t* buffer, uint32_t size, int32_t position)
{
    if (buffer && size >= kRecnoOffset + 4)
        wire::put32(buffer, kRecnoOffset, uint32_t(position));
}

// Pieces of a text split at any of the separators, trimmed; empty pieces dropped unless kept.
QStringList splitText(const QString& text, const QString& separators, bool keepEmpty)
{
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
    if (!piece.isEmpty() || (keepEmpty && !text.isEmpty()))
        flush();
    return pieces;
}

}  // namespace

// ---- Folder entries and record numbers --------------------------------------------------------------

int32_t CAccount::getArchiveEntryIndex(const QString& path, TSendRec* record)
{
    const std::optional<QByteArray> bytes = dosLatin(path);
    if (!bytes)
        return -1;
    QByteArray data = *bytes;
    const std::optional<int32_t> index = SLDirectory(retainedHandle().get(), 3, data, 0, 1);
    if (!index || *index < 0)
        return -1;
    if (record && size_t(data.size()) >= TSendRec::kSize)
        std::memcpy(record->bytes(), data.constData(), TSendRec::kSize);
    return *index;
}

bool CAccount::getArchiveRecord(const QString& path, int32_t position, TSendRec* record)
{
    if (!record)
        return false;
    return getNewSysRecAbsolute(StringCustom::justPathName(path), kEntryType, position, record->bytes(),
                                uint32_t(TSendRec::kSize));
}

int32_t CAccount::getArchiveEntryIndexNew(const QString& path, int32_t position, tag_SLArcDirInfo* info, uint32_t size)
{
    return SLGetArchiveDirInfo(retainedHandle().get(), path, position, info, size);
}

uint32_t CAccount::getArchiveRecNos(const QString& path, CUIntArray& recNos, uint32_t type)
{
    return getArchiveDatRecNos(path, recNos, kAllEntriesFilter, 0, 0xFFFFFFFF, type, 0, 0xFFFFFFFF);
}

uint32_t CollectRecordNumbers(const RecordNumberFetch& fetch, TExtGetRecNos& request, CUIntArray& out, uint32_t maxEntries)
{
    uint32_t answered = 0;
    std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
    while (maxEntries > 0) {
        const uint16_t n = std::min<uint16_t>(fetch(request, numbers), CAccount::kRecNosPerCall);
        // A call that answers nothing ends the loop even when the total says more should come.
        if (n == 0)
            break;
        for (uint16_t i = 0; i < n; ++i) {
            if (int32_t(numbers[i]) == -1)
                continue;
            out.addObject(numbers[i]);
            if (--maxEntries == 0)
                break;
        }
        answered += n;
        if (answered >= request.total())
            break;
    }
    return out.count();
}

uint32_t CAccount::getArchiveDatRecNos(const QString& path, CUIntArray& recNos, uint32_t flags, int32_t start,
                                       uint32_t maxEntries, uint32_t type, uint32_t fromTime, uint32_t toTime)
{
    TExtGetRecNos request;
    request.setPosition(uint32_t(start));
    request.setWord(12, fromTime);
    request.setWord(16, toTime);
    request.setWord(20, flags);
    return CollectRecordNumbers(
        [&](TExtGetRecNos& r, std::array<uint32_t, kRecNosPerCall>& numbers) { return getRecNosEx(path, r, type, numbers); },
        request, recNos, maxEntries);
}

uint16_t CAccount::getRecNosEx(const std::optional<QString>& path, TExtGetRecNos& request, uint32_t type,
                               std::array<uint32_t, kRecNosPerCall>& numbers)
{
    return SLGetRecNosEx(retainedHandle().get(), path, type, numbers.data(), &request, kRecNosPerCall);
}

int32_t CAccount::getLastUnread(const QString& path)
{
    TExtGetRecNos request;
    request.setWord(16, 0xFFFFFFFF);
    request.setWord(20, kUnreadFilter);
    CUIntArray first;
    CollectRecordNumbers(
        [&](TExtGetRecNos& r, std::array<uint32_t, kRecNosPerCall>& numbers) { return getRecNosEx(path, r, kItemType, numbers); },
        request, first, 1);
    return first.count() ? int32_t(first.objectAtIndex(0)) : -1;
}

uint16_t CAccount::getShowRecInfo(std::span<uint8_t, kShowRecInfoBufferSize> out, const QString& path, uint32_t type,
                                  const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                                  uint32_t flags)
{
    // The job list's records are named by the empty path.
    if (path.isEmpty() && type != kJobType)
        return 0;
    const std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::MacOSRoman, path);
    std::array<uint8_t, kShowRecRequestSize> request{};
    const size_t length = bytes ? BuildShowRecRequest(request, *bytes, positions, pCount, lineInfo, lCount, true) : 0;
    if (length == 0)
        return 0;
    int32_t position = 0;
    int32_t status = 0;
    return SLGetShowRecInfoEx(retainedHandle().get(), type, request.data(), uint32_t(length), out, flags | 0x02, &position,
                              &status);
}

// ---- System records -------------------------------------------------------------------------------------

bool CAccount::getNewSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* buffer, uint32_t size)
{
    if (type == kJobType)
        return getSystemRecord(type, position, buffer, size);
    const auto account = getApiAccount();
    if (!account || !account->getNewSysRecAbsolute(path, type, position, buffer, size))
        return false;
    if (stampsPosition(type))
        stampPosition(buffer, size, position);
    return true;
}

bool CAccount::getSystemRecord(uint32_t type, int32_t position, uint8_t* buffer, uint32_t size)
{
    if (!buffer || SLGetNewSysPartRecEx(retainedHandle().get(), type, SYSREC_NO_PATH, uint32_t(position), 0, buffer, size) < 0)
        return false;
    if (stampsPosition(type))
        stampPosition(buffer, size, position);
    return true;
}

bool CAccount::getJobRec(int32_t position, uint8_t* buffer, uint32_t size)
{
    if (!buffer || SLGetNewSysPartRecEx(retainedHandle().get(), kJobType, SYSREC_NO_PATH, uint32_t(position), 0, buffer, size) < 0)
        return false;
    stampPosition(buffer, size, position);
    return true;
}

void CAccount::deleteSystemRecord(uint32_t type, int32_t position)
{
    SLDeleteSysRec(retainedHandle().get(), type, uint32_t(position));
}

int32_t CAccount::setSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* record, uint32_t size)
{
    if (!record)
        return 0;
    if (type == kItemType && size >= TSendRec::kSize)
        wire::put32(record, 376, uint32_t(fltime()));
    return SLSetSysRecAbsolute(retainedHandle().get(), type, uint32_t(position), record, path, size);
}

uint16_t CAccount::setSysStatus(const QString& path, uint32_t type, int32_t position, uint32_t andMask, uint32_t orMask)
{
    return SLSetSysStatusEx(retainedHandle().get(), type, path, uint32_t(position), andMask, orMask);
}

uint32_t CAccount::setSysBits(uint32_t type, const QString& path, int32_t number, uint32_t ident, uint32_t andFlags,
                              uint32_t orFlags)
{
    return SLSetSysBits(retainedHandle().get(), type, path, number, ident, andFlags, orFlags);
}

std::optional<int32_t> CAccount::sendTaskCommand(const TSendRec* record, uint32_t position, uint32_t flags)
{
    QByteArray data = record ? QByteArray(reinterpret_cast<const char*>(record->bytes()), qsizetype(TSendRec::kSize))
                             : QByteArray(qsizetype(TSendRec::kSize), '\0');
    return SLDirectory(retainedHandle().get(), kTaskCommand, data, position, flags);
}

// ---- Directory commands and folders -------------------------------------------------------------------

std::optional<int32_t> CAccount::Directory(uint32_t command, const QString& name, uint32_t position, uint32_t flags)
{
    QByteArray data = name.toUtf8();
    return SLDirectory(retainedHandle().get(), command, data, position, flags);
}

int32_t CAccount::createArchive(const QString& parent, const QString& name, int32_t position, uint32_t flags)
{
    return SLCreateArchive(retainedHandle().get(), parent, name, position, flags);
}

int32_t CAccount::createShortcutArchive(const QString& parent, int32_t position, const QString& linkPath,
                                        const QString& linkName, uint32_t symbol)
{
    return createArchive(parent, linkName + QLatin1Char('|') + linkPath, position, (symbol << 24) | kShortcutFlag);
}

// ---- Files and properties ---------------------------------------------------------------------------------

bool CAccount::exist(const char* path) { return path && SLFileExists(retainedHandle().get(), path) != 0; }

bool CAccount::existByString(const QString& path)
{
    const std::optional<QByteArray> bytes = dosLatin(path);
    return bytes && exist(bytes->constData());
}

bool CAccount::existMailBody(const QString& itemPath)
{
    QString body;
    if (existByString(StringCustom::setExtension(body, itemPath, QStringLiteral("001"))))
        return true;
    return existByString(StringCustom::setExtension(body, itemPath, QStringLiteral("0tx")));
}

SLFILE CAccount::openFile(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode)
{
    if (oflag & 0x100)
        pmode |= 0x180;
    return SLOpenFile(retainedHandle().get(), path, oflag, shflag, pmode);
}

PropertyDescriptor* CAccount::openProperty(const QString& itemPath, uint32_t flags)
{
    return SLOpenProperty(retainedHandle().get(), itemPath, flags);
}

bool CAccount::existProperty(const QString& itemPath, uint32_t propId)
{
    return SLGetPropertySize(retainedHandle().get(), itemPath, propId) > 0;
}

void CAccount::getFileSizeAndTime(const QString& path, int64_t* size, int64_t* time)
{
    tag_WINSTAT32 status;
    const bool found = SLFileStat(retainedHandle().get(), path, &status) != -1;
    if (size)
        *size = found ? int64_t(uint32_t(status.size())) : 0;
    if (time)
        *time = found ? status.modificationTime() : 0;
}

int64_t CAccount::getFileSize(const QString& path)
{
    int64_t size = 0;
    getFileSizeAndTime(path, &size, nullptr);
    return size;
}

bool CAccount::copyFile(const QString& source, const QString& destination, bool failIfExists)
{
    return SLCopyFile(retainedHandle().get(), source, destination, failIfExists ? 0 : 1) != 0;
}

int32_t CAccount::moveSREntry(uint32_t type, const QString& oldPath, uint32_t recNo, const QString& newPath, uint32_t flags)
{
    return SLMoveSREntry(retainedHandle().get(), type, oldPath, recNo, newPath, flags);
}

uint32_t CAccount::getEffectiveRights(const QString& path, uint32_t mask)
{
    return SLGetEffectiveRights(retainedHandle().get(), path, mask);
}

bool CAccount::getJobChgs(uint32_t* counter) { return SLGetJobChgs(retainedHandle().get(), counter); }

int32_t CAccount::getSAChgs(uint32_t number)
{
    int32_t counter = 0;
    SLGetSAChgs(retainedHandle().get(), number, &counter);
    return counter;
}

void CAccount::setCWD(const QString& path) { SLSetCWD(retainedHandle().get(), path); }

void CAccount::getCWD(QString& path) { SLGetCWD(retainedHandle().get(), path); }

QString CAccount::checkMakeLocalPath(const QString& path, QString& outPath) const
{
    const auto account = getApiAccount();
    if (!account)
        return QString();
    return account->checkMakeLocalPath(&path, outPath);
}

bool CAccount::checkMailItemPosition(const QVariant& parameter)
{
    const auto account = getApiAccount();
    return account && account->newExecCommand(47, parameter).toBool();
}

// ---- Users and addresses ---------------------------------------------------------------------------------

std::shared_ptr<CApiLocalAddressBook> CAccount::copyLocalAddressBook()
{
    std::shared_ptr<CApiLocalAddressBook> book;
    if (const auto account = getApiAccount())
        account->apiGetLocalAddressBook(&book);
    return book;
}

ILocalUserBookPtr CAccount::copyCachedLocalAddressBook()
{
    std::lock_guard lk(m_csLockLocalUser);
    if (!m_oLocalUserCache)
        m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyAddressBook();
}

ILocalUserPtr CAccount::copyFindLocalUserByAddress(const QString& address)
{
    std::lock_guard lk(m_csLockLocalUser);
    if (!m_oLocalUserCache)
        m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyFindByAddress(address);
}

ILocalUserPtr CAccount::copyFindLocalUserByID(int32_t userId, bool refresh)
{
    std::lock_guard lk(m_csLockLocalUser);
    if (!m_oLocalUserCache)
        return nullptr;
    ILocalUserPtr user = m_oLocalUserCache->copyFindByID(uint32_t(userId));
    if (user || !refresh)
        return user;
    m_oLocalUserCache = std::make_unique<CApiLocalUserCache>(copyLocalAddressBook());
    return m_oLocalUserCache->copyFindByID(uint32_t(userId));
}

void CAccount::clearLocalUserCache()
{
    std::lock_guard lk(m_csLockLocalUser);
    m_oLocalUserCache.reset();
}

void CAccount::getGName(int32_t id, QString& owner) { SLGetGName(retainedHandle().get(), id, owner); }

QStringList CAccount::readUserTextRecord(uint32_t selector, const QString& separators)
{
    uint8_t record[kUserRecordBytes + 1] = {};
    if (SLGetNewSysPartRecEx(retainedHandle().get(), kUserRecordType, selector, uint32_t(-1), 0, record, kUserRecordBytes) < 0)
        return {};
    QString text;
    ConvertDOSLatinUTF8(reinterpret_cast<const char*>(record), text);
    // Display names stay at the index of their address: empty pieces count there.
    return splitText(text, separators, selector == kDisplayNamesSelector);
}

int CAccount::updateEmailAddresses()
{
    QStringList addresses = readUserTextRecord(kOwnAddressesSelector, QStringLiteral(",;\t"));
    QStringList displays;
    if (getVIntern() >= kDisplayNamesVIntern)
        displays = readUserTextRecord(kDisplayNamesSelector, QStringLiteral("\t"));
    while (displays.size() < addresses.size())
        displays.append(QString());
    // The editor takes an entry as the sender's address: only what is an address stays.
    for (qsizetype i = addresses.size() - 1; i >= 0; --i) {
        if (!addresses.at(i).contains(QLatin1Char('@'))) {
            addresses.removeAt(i);
            displays.removeAt(i);
        }
    }
    std::lock_guard lk(m_addressesLock);
    mStrArrayEmailAddresses = addresses;
    mStrArrayEmailDisplay = displays;
    return int(addresses.size());
}

QStringList CAccount::emailAddresses() const
{
    std::lock_guard lk(m_addressesLock);
    return mStrArrayEmailAddresses;
}

QStringList CAccount::emailDisplays() const
{
    std::lock_guard lk(m_addressesLock);
    return mStrArrayEmailDisplay;
}

void CAccount::getUserRXMailAddresses(QStringList& addresses)
{
    addresses = readUserTextRecord(kReceiveAddressesSelector, QStringLiteral(",;\t"));
}

bool CAccount::isAynUserRXAddress(const QString& address)
{
    if (address.isEmpty())
        return false;
    QStringList receive;
    getUserRXMailAddresses(receive);
    return receive.contains(address, Qt::CaseInsensitive);
}

void CAccount::checkToggleFromTo(CApiMailItem& item)
{
    const std::shared_ptr<CApiAddress> from = item.copyFrom();
    if (!from)
        return;
    QString email;
    from->getEMail(email);
    if (isAynUserRXAddress(email))
        item.toggleFromTo();
}

void CAccount::getUserECTFrom(QString& number)
{
    // The answer is a text that arrives in the slots of the numbers.
    TExtGetRecNos request;
    std::array<uint32_t, kRecNosPerCall> numbers{};
    const uint16_t n = getRecNosEx(std::nullopt, request, kPhoneNumberKind, numbers);
    QByteArray bytes(qsizetype(n) * 4, '\0');
    for (uint16_t i = 0; i < n; ++i)
        wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), size_t(i) * 4, numbers[i]);
    bytes.append('\0');
    ConvertDOSLatinUTF8(bytes.constData(), number);
}

void CAccount::getDefaultContactArchives(QString& folders)
{
    const QString publicAddresses = specialArchive(SpecialArchive::PublicAddresses);
    if (getEffectiveRights(publicAddresses, kRightsMask) & kReadRight)
        folders = publicAddresses;
    folders += QLatin1Char(',') + specialArchive(SpecialArchive::PersonalAddresses);
}

void CAccount::addContactArchive(const QString& path)
{
    if (path.isEmpty())
        return;
    QString defaults;
    getDefaultContactArchives(defaults);
    QString text;
    getServerProfileString("AddressInputArchives", defaults, text);
    CApiContactArchiveCollection folders;
    folders.initialize(text);
    if (folders.copyFindItemByArchive(path) || !folders.addItemByArchiveRetained(path))
        return;
    writeServerProfileString("AddressInputArchives", folders.getData());
    if (copyContactManager())
        resetContacts();
}

bool CAccount::moveToTrashCan(int32_t position, const QString& folder, uint32_t type)
{
    const QString trash = specialArchive(SpecialArchive::Trash);
    if (type == kJobType)
        return moveSREntry(kJobType, QStringLiteral("."), uint32_t(position), trash, kTrashMoveFlags) != 0;
    return moveSREntry(kItemType, folder, uint32_t(position), trash, kTrashMoveFlags) != 0;
}
