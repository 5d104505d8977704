#pragma once
// The server's international dialling codes with their country names (system record 25), read once
// when the list is made; the editors complete fax and SMS numbers with them.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;

class CApiCountryCode
{
public:
    const QString& strDescription() const { return mStrDescription; }
    const QString& strCode() const { return mStrCode; }
    void setStrDescription(const QString& text) { mStrDescription = text.isNull() ? QStringLiteral("") : text; }
    void setStrCode(const QString& text) { mStrCode = text.isNull() ? QStringLiteral("") : text; }

private:
    QString mStrDescription = QStringLiteral("");
    QString mStrCode = QStringLiteral("");
};

// The country record as the client reads it (the first 286 bytes of system record 25).
struct TCountryRec
{
    static constexpr uint32_t kSysRecType = 25;
    static constexpr size_t kSize = 286;
    static constexpr size_t kDescriptionOffset = 2, kDescriptionSize = 31;
    static constexpr size_t kCodeOffset = 33;
};

// Description and code of a country record of `size` bytes, each read up to its NUL and never beyond
// its field or the bytes given (code page 850). False when the record is shorter than its fixed part.
bool ReadCountryRecord(const uint8_t* record, size_t size, CApiCountryCode& out);

class CApiCountryCodes
{
public:
    // The most records read (positions 0 to 199).
    static constexpr int32_t kMaxCountries = 200;

    // Reads the list: records from position 0 on until the first the server does not deliver.
    explicit CApiCountryCodes(const std::shared_ptr<CApiAccount>& account);

    int32_t getCount() const { return int32_t(mCountryCodes.size()); }
    void getCount(int32_t* out) const
    {
        if (out)
            *out = getCount();
    }
    // The entry at the index, or null beyond the end.
    std::shared_ptr<CApiCountryCode> copyItemAtIndex(int32_t index) const;
    const std::vector<std::shared_ptr<CApiCountryCode>>& countryCodes() const { return mCountryCodes; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    std::vector<std::shared_ptr<CApiCountryCode>> mCountryCodes;
};
