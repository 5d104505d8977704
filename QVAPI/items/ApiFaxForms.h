#pragma once
// The fax forms the server offers: server system records of type 30 at the indexes 0 to 99, each read
// as a block of 100 bytes (byte 0 bit 0: not offered; from byte 2 the form's name as a server text,
// ended by a zero byte). The list is read whole when it is made and does not change afterwards.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>

class CApiAccount;

class CApiFaxForm
{
public:
    CApiFaxForm(std::shared_ptr<CApiAccount> account, const QString& name);

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    const QString& name() const { return m_pName; }
    void setName(const QString& name) { m_pName = name; }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_pName;
};

class CApiFaxForms
{
public:
    static constexpr uint32_t kFormRecordType = 30;
    static constexpr uint32_t kFormRecordSize = 100;
    static constexpr uint32_t kMaxForms = 100;
    static constexpr uint8_t kNotOffered = 0x01;
    static constexpr size_t kNameOffset = 2;

    // Reads the records from index 0 on; the first index that cannot be read ends the list.
    explicit CApiFaxForms(std::shared_ptr<CApiAccount> account);

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    uint32_t getCount() const { return uint32_t(m_aNames.size()); }
    void getCount(uint32_t* count) const
    {
        if (count)
            *count = getCount();
    }
    // A new item for the entry; null for an index outside the list.
    std::unique_ptr<CApiFaxForm> copyItemAtIndex(uint32_t index) const;
    // Forms have no folder: the path stays as it is.
    void getLocation(QString&) const {}

    // The name a record offers: empty when it is marked as not offered or names nothing (an empty
    // name would stand for the default form). The name ends at its zero byte or the record's end.
    static QString nameOf(std::span<const uint8_t, kFormRecordSize> record);

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QStringList m_aNames;
};
