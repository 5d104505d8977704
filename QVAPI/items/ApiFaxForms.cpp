/*
 * Reads the form records one index after another in the constructor and keeps the names that
 * nameOf accepts. Records without a usable name leave no gap: if record 1 is not offered, record 2
 * becomes entry 1. An entry's index is therefore not the server's record index.
 */
#include "QVAPI/items/ApiFaxForms.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QByteArray>

#include <array>

CApiFaxForm::CApiFaxForm(std::shared_ptr<CApiAccount> account, const QString& name)
    : m_pAccount(std::move(account)), m_pName(name)
{
}

QString CApiFaxForms::nameOf(std::span<const uint8_t, kFormRecordSize> record)
{
    if (record[0] & kNotOffered)
        return QString();
    // The length stops at the record's end, and the copy adds a zero byte, so a name filling all
    // 98 bytes is still terminated for the conversion.
    const size_t length = wire::textLength(record.data(), kNameOffset, kFormRecordSize - kNameOffset);
    const QByteArray name(reinterpret_cast<const char*>(record.data() + kNameOffset), qsizetype(length));
    return CreateMutableStringFromDOSLatin(name.constData()).value_or(QString());
}

CApiFaxForms::CApiFaxForms(std::shared_ptr<CApiAccount> account) : m_pAccount(std::move(account))
{
    CApiHandle* handle = m_pAccount ? m_pAccount->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    for (uint32_t index = 0; index < kMaxForms; ++index) {
        // Cleared for each index, so nothing of the previous record's name can remain.
        std::array<uint8_t, kFormRecordSize> record{};
        if (SLGetNewSysPartRecEx(handle, kFormRecordType, 0, index, 0, record.data(), kFormRecordSize) < 0)
            break;
        const QString name = nameOf(record);
        if (!name.isEmpty())
            m_aNames.append(name);
    }
}

std::unique_ptr<CApiFaxForm> CApiFaxForms::copyItemAtIndex(uint32_t index) const
{
    if (index >= getCount())
        return nullptr;
    return std::make_unique<CApiFaxForm>(m_pAccount, m_aNames[qsizetype(index)]);
}
