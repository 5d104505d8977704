/*
 * Reads country records by position and turns each into a description and a code. The constructor
 * fetches the records one after another and hands the raw bytes to ReadCountryRecord, which cuts
 * both texts out with fieldText. The entries are shared: copyItemAtIndex returns the stored
 * object, so a change to it shows in the list.
 */
#include "QVAPI/account/ApiCountryCodes.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <array>

namespace {

QString fieldText(const uint8_t* record, size_t offset, size_t width)
{
    const QByteArray bytes(reinterpret_cast<const char*>(record + offset), qsizetype(wire::textLength(record, offset, width)));
    return CreateMutableStringFromDOSLatin(bytes.constData()).value_or(QStringLiteral(""));
}

}  // namespace

bool ReadCountryRecord(const uint8_t* record, size_t size, CApiCountryCode& out)
{
    // A size of 33 leaves no byte for the code, so 34 is the least accepted.
    if (!record || size <= TCountryRec::kCodeOffset)
        return false;
    out.setStrDescription(fieldText(record, TCountryRec::kDescriptionOffset, TCountryRec::kDescriptionSize));
    // The code takes whatever follows its offset: 286 - 33 = 253 bytes of a full record.
    out.setStrCode(fieldText(record, TCountryRec::kCodeOffset, size - TCountryRec::kCodeOffset));
    return true;
}

CApiCountryCodes::CApiCountryCodes(const std::shared_ptr<CApiAccount>& account) : m_pAccount(account)
{
    CApiHandle* handle = account ? account->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    for (int32_t position = 0; position < kMaxCountries; ++position) {
        // Zeroed anew each round, so bytes the call does not fill read as NUL and not as the
        // previous country's text.
        std::array<uint8_t, TCountryRec::kSize> record{};
        if (SLGetNewSysPartRecEx(handle, TCountryRec::kSysRecType, 0, uint32_t(position), 0, record.data(),
                                 uint32_t(record.size())) < 0)
            break;
        auto entry = std::make_shared<CApiCountryCode>();
        if (!ReadCountryRecord(record.data(), record.size(), *entry))
            break;
        mCountryCodes.push_back(std::move(entry));
    }
}

std::shared_ptr<CApiCountryCode> CApiCountryCodes::copyItemAtIndex(int32_t index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return mCountryCodes[size_t(index)];
}
