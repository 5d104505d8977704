#pragma once
// One recipient or contact address: a display name, up to six channels (e-mail, fax, second fax,
// phone, SMS, and from stored records a second e-mail), the channel it prefers, and its ties to the
// server (record number in an address archive, category, server user id). Made from typed texts,
// from an address record, from one line of an archive listing, or for a user of the server.
//
// An address is not locked: it is filled by one thread and then shared read-only (the recipient
// lists that hold addresses take their own lock).
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/items/ClientServices.h"
#include "QVAPI/account/LocalUserCache.h"
#include "QVAPI/remote/SendRec.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class CApiAccount;
class CApiAddressItem;
class CApiArchive;

// Address types (`addressType`).
enum : int32_t {
    ADDRTYPE_EMAIL = 0,
    ADDRTYPE_FAX = 1,
    ADDRTYPE_DIROV = 2,  // a telephone message
    ADDRTYPE_SMS = 3,
};

// Preferred types (`preferedType`; `DefaultAddress` of the address record).
enum : int32_t {
    PREFTYPE_FAX = 0,
    PREFTYPE_SECOND_FAX = 1,
    PREFTYPE_EMAIL = 2,
    PREFTYPE_PHONE = 3,
    PREFTYPE_SMS = 4,
    PREFTYPE_SECOND_EMAIL = 5,  // the e-mail field holds the record's second e-mail
};

// Availability bits (`getAvailability`): only ever added.
enum : uint8_t {
    ADDRAVAIL_EMAIL = 0x01,
    ADDRAVAIL_SECOND_EMAIL = 0x02,  // the stored record has a second e-mail
    ADDRAVAIL_FAX = 0x04,
    ADDRAVAIL_SECOND_FAX = 0x08,
    ADDRAVAIL_SMS = 0x10,
    ADDRAVAIL_PHONE = 0x20,
};

// Field ids of an archive listing line (What 38, record type 34). The string ids carry the address
// record's text tag in their second-lowest byte.
enum : uint32_t {
    ADDRLINE_END = 0,
    ADDRLINE_DISPLAY_NAME = 0x10010000,
    ADDRLINE_CATEGORY = 0x0C1B0000,
    ADDRLINE_PREFERRED_TYPE = 0x04110000,
    ADDRLINE_FAX = 0x28100A00,
    ADDRLINE_SECOND_FAX = 0x28102800,
    ADDRLINE_EMAIL = 0x28102900,
    ADDRLINE_PHONE = 0x28102A00,
    ADDRLINE_SMS = 0x28102B00,
    ADDRLINE_SECOND_EMAIL = 0x28103000,
};

class CApiAddress : public CApiBaseObject, public IAddressIdentity
{
public:
    static constexpr int32_t kNoRecord = -1;  // `addressID` of an address from no archive
    static constexpr size_t kMaxSendRecName = 95;

    // The parent is the archive or address item the address belongs to, or null. Type 0, preferred
    // type 0, empty texts, no record, category 0; a check is needed.
    CApiAddress(const std::shared_ptr<CApiObject>& parent, const std::weak_ptr<CApiAccount>& account,
                int32_t uid = 0);
    ~CApiAddress() override;

    std::shared_ptr<CApiAccount> account() const { return m_pAccount.lock(); }
    void setAccount(const std::weak_ptr<CApiAccount>& account) { m_pAccount = account; }

    // Filling.

    // Name and e-mail; type 0, preferred type 2, then check. The id is not stored.
    void initializeWithUser(const QString& name, const QString& mail);
    void initializeWithUser(const QString& name, const QString& mail, int32_t id);
    // Name and every channel; the e-mail is `mail`, or `mail2` when `mail` is empty. Type and
    // preferred type follow the first channel present: e-mail (0, 2), fax (1, 0), second fax (1, 1),
    // SMS (3, 4), phone (2, 3); none gives (0, 2). Then check.
    void initializeWithUser(const QString& name, const QString& mail, const QString& mail2, const QString& fax,
                            const QString& fax2, const QString& sms, const QString& phone);
    // From the address record of the entry with that record number.
    void initializeWithAddrRec(const TAddrRec& record, int32_t id);
    // Reads one listing line from `cursor`: one value per field id, in order, up to `end`. Returns
    // where the next line begins, or null when a value runs past `end` (the address is then left as
    // it was).
    const uint8_t* initializeWithLineInfo(const uint32_t* lineInfo, uint32_t count, const uint8_t* cursor,
                                          const uint8_t* end);

    // Channel setters mark the address as needing a check; `setFilePath` does not.
    void setDisplayName(const QString& name);
    void setEmailAddress(const QString& mail);
    void setFaxNumber(const QString& fax);
    void setAltFaxNumber(const QString& fax);
    void setPhoneNumber(const QString& phone);
    void setSmsNumber(const QString& sms);
    void setFilePath(const QString& path);
    // Takes 0 to 4; other values leave the preferred type as it is.
    void setPreferedType(int32_t type);
    void setAddressType(int32_t type) { m_nType = type; }
    void setAddressID(int32_t id) { m_ID = id; }
    void setCategory(int32_t category) { m_Cat = category; }
    void setUserID(int32_t uid) { m_UID = uid; }

    // Reading.

    const QString& displayName() const { return m_strDisplayName; }
    const QString& emailAddress() const { return m_strEmailAddress; }
    const QString& faxNumber() const { return m_strFaxNumber; }
    const QString& altFaxNumber() const { return m_strAltFaxNumber; }
    const QString& phoneNumber() const { return m_strPhoneNumber; }
    const QString& smsNumber() const { return m_strSMSNumber; }
    const QString& filePath() const { return m_strFile; }
    int32_t addressType() const { return m_nType; }
    int32_t preferedType() const { return m_nMsgType; }
    int32_t addressID() const override { return m_ID; }
    int32_t category() const { return m_Cat; }
    int32_t userID() const override { return m_UID; }

    virtual void getDisplayName(QString& out) const { out = m_strDisplayName; }
    void getEMail(QString& out) const { out = m_strEmailAddress; }
    void getAltFaxNumber(QString& out) const { out = m_strAltFaxNumber; }
    virtual void getSMSNumber(QString& out) { out = m_strSMSNumber; }
    virtual void getPhoneNumber(QString& out) { out = m_strPhoneNumber; }
    // The second fax number when the preferred type is 1, else the fax number.
    virtual void getFaxNumber(QString& out);
    // The text of the preferred channel; the e-mail for an unknown preferred type.
    void getPreferredAddress(QString& out) const;
    int32_t getPreferredType() const { return m_nMsgType; }
    // Runs the check when one is needed; the availability bits.
    uint8_t getAvailability();
    int32_t getExternal() const { return 0; }
    QString description() const;

    // Adds the availability bits of the channels present, derives the address type from a preferred
    // type of 0 to 5, and clears the check mark.
    void check();

    // Server operations.

    // The file name (tag 3) of the address's entry; the empty text without a record or archive, or
    // when the entry cannot be read.
    void getFileName(QString& out);
    // The archive of the address: the parent archive, or the archive of a parent address item.
    std::shared_ptr<CApiArchive> copyArchiveFromAddress() const;
    // The address-book item of the address; null without an archive or when it cannot be read.
    std::shared_ptr<CApiAddressItem> copyAddressItem() const;
    // Reads the address record at the position of the user id in the address's archive and fills
    // the address from it; nothing for user id -1 or when no record comes.
    void refresh();
    // Fills the zeroed records of a new address entry: the entry's send record and its address
    // record. False when a text did not fit the address record whole (it was cut).
    bool addressToRecord(TSendRec* sendRec, TAddrRec* addrRec) const;
    // Adds the address to an archive that grants right 0x08: an address without a record becomes a
    // new entry with its address record; one with a record is copied there as a link. True when the
    // server made the entry.
    bool addToContacts(const std::shared_ptr<CApiArchive>& archive);

private:
    bool addNewEntry(CApiAccount& account, CApiArchive& target);
    bool copyEntry(CApiAccount& account, CApiArchive& target);

    std::weak_ptr<CApiAccount> m_pAccount;
    int32_t m_nType = ADDRTYPE_EMAIL;
    int32_t m_nMsgType = PREFTYPE_FAX;
    QString m_strDisplayName;
    QString m_strEmailAddress;
    QString m_strFaxNumber;
    QString m_strAltFaxNumber;
    QString m_strPhoneNumber;
    QString m_strSMSNumber;
    QString m_strFile;
    int32_t m_ID = kNoRecord;
    int32_t m_Cat = 0;
    int32_t m_UID = 0;
    uint8_t m_AvailAddress = 0;
    bool mCheckNeeded = true;
};

// One user of the server as the local address book lists it. Its phone, SMS and fax numbers are
// read from the server at the first request and never again. It is the user the local-user cache
// finds.
class CApiLocalAddress : public CApiAddress, public ILocalUser
{
public:
    explicit CApiLocalAddress(const std::weak_ptr<CApiAccount>& account);
    ~CApiLocalAddress() override;

    // Set by the event hub's thread while views read it.
    int32_t loginCount() const { return m_nLoginCount.load(); }
    void setLoginCount(int32_t count) { m_nLoginCount.store(count); }
    const QString& localExtension() const { return m_strLocalExtension; }
    void setLocalExtension(const QString& extension);
    const QString& displayUser() const { return m_strDisplayUser; }
    void setDisplayUser(const QString& name);
    // The user's own addresses.
    QStringList& addresses() { return m_arrAddresses; }
    QStringList addresses() const override { return m_arrAddresses; }
    using CApiAddress::getEMail;
    QString getEMail() const override { return emailAddress(); }
    int32_t userID() const override { return CApiAddress::userID(); }

    // The display user, not the display name.
    void getDisplayName(QString& out) const override { out = m_strDisplayUser; }
    const QString& strPhoneNumber();
    const QString& strSMSNumber();
    const QString& strFaxNumber();
    void getPhoneNumber(QString& out) override { out = strPhoneNumber(); }
    void getSMSNumber(QString& out) override { out = strSMSNumber(); }
    void getFaxNumber(QString& out) override { out = strFaxNumber(); }

private:
    // Reads parts 2 and 3 of the user's system record once.
    void fillValues();

    std::atomic<int32_t> m_nLoginCount{0};
    bool m_fCheckDone = false;
    QString m_strLocalExtension;
    QString m_strDisplayUser;
    QStringList m_arrAddresses;
};
