/*
 * Fetches the logged-on user's name, id, option bits and display line from the server together,
 * when the object is built or reinit is called, and answers later getters from that snapshot. The
 * mail address is not part of it and is requested anew on each call that finds a handle. Requests
 * go through the handle of an account that is held only weakly and whose pointer is guarded by
 * m_accountLock.
 */
#include "QVAPI/account/ApiUser.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <array>

namespace {

// User records (type 32): selector 0 the mail address, selector 5 the display line.
constexpr uint32_t kUserRecordType = 32;
constexpr uint32_t kMailAddressSelector = 0;
constexpr uint32_t kDisplaySelector = 5;
constexpr uint32_t kOwnRecord = 0xFFFFFFFF;
constexpr size_t kDisplayRecordSize = 512;
constexpr size_t kMailRecordSize = 300;

}  // namespace

CApiUser::CApiUser(const std::weak_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account)
    : m_pAccount(account)
{
    setOwningParent(parent);
    load();
}

// Takes over the loaded values without a request; the copy gets a mutex of its own, since a mutex
// cannot be copied.
CApiUser::CApiUser(const CApiUser& other)
    : CApiBaseObject(other), m_pAccount(other.m_pAccount), m_strUserName(other.m_strUserName), m_strUserDisplay(other.m_strUserDisplay),
      m_lID(other.m_lID), m_lTrustees(other.m_lTrustees)
{
}

void CApiUser::reinit()
{
    m_strUserName.clear();
    m_strUserDisplay.clear();
    load();
}

void CApiUser::load()
{
    // Holding the account here keeps it alive while its raw handle is used below.
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    m_lID = 0;
    m_lTrustees = 0;
    if (!handle)
        return;
    m_lID = SLGetUName(handle, m_strUserName);
    uint32_t options = 0;
    SLGetUOptions(handle, &options);
    m_lTrustees = int32_t(options);

    // The display line: the name up to the first tab.
    std::array<uint8_t, kDisplayRecordSize + 1> record{};
    if (SLGetNewSysPartRecEx(handle, kUserRecordType, kDisplaySelector, kOwnRecord, 0, record.data(),
                             uint32_t(kDisplayRecordSize)) >= 0) {
        // The buffer is one byte larger than the size asked for, so a record that fills all 512
        // bytes still ends in a zero. A line of "Ann", a tab and "Sales" is then cut to "Ann".
        record[kDisplayRecordSize] = 0;
        QByteArray line(reinterpret_cast<const char*>(record.data()));
        const qsizetype tab = line.indexOf('\t');
        if (tab >= 0)
            line.truncate(tab);
        ConvertDOSLatinUTF8(line.constData(), m_strUserDisplay);
    }
}

void CApiUser::getMailAddress(QString& address) const
{
    address.clear();
    CApiHandle* handle = handleOf(account());
    if (!handle)
        return;
    std::array<uint8_t, kMailRecordSize + 1> record{};
    if (SLGetNewSysPartRecEx(handle, kUserRecordType, kMailAddressSelector, kOwnRecord, 0, record.data(),
                             uint32_t(kMailRecordSize)) < 0)
        return;
    // Unlike the display line, the text is taken up to its first zero, tabs included.
    record[kMailRecordSize] = 0;
    ConvertDOSLatinUTF8(reinterpret_cast<const char*>(record.data()), address);
}

uint32_t CApiUser::apiGetTrustees(int32_t* trustees) const
{
    if (!trustees)
        return CApiAccount::kNoOutPointer;
    *trustees = m_lTrustees;
    return 0;
}

std::shared_ptr<CApiAccount> CApiUser::account() const
{
    std::lock_guard g(m_accountLock);
    return m_pAccount.lock();
}

void CApiUser::setAccount(const std::weak_ptr<CApiAccount>& account)
{
    std::lock_guard g(m_accountLock);
    m_pAccount = account;
}
