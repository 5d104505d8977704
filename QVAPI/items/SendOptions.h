#pragma once
// The send options of one mail item: priority and validation (kept in the item's send record as
// well), the icon number, the extension flags, the sender address, security and delivery flags and a
// set of named option strings. The item makes its options on first use and owns them.
#include "QVAPI/foundation/ApiBaseObject.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiAddress;

// Extension flags (`extensionFlags`).
enum : int32_t {
    MSGOPT_EXT_FORWARD = 0x01,      // the item forwards the message it answers
    MSGOPT_EXT_REPLY = 0x02,        // the item replies to it
    MSGOPT_EXT_DRAFT = 0x04,        // set whenever the message editor saves a draft
    MSGOPT_EXT_SMIME_SIGN = 0x08,
    MSGOPT_EXT_SMIME_CRYPT = 0x10,
};

class CApiMessageOptions : public CApiBaseObject
{
public:
    // The item owns its options: the link to it does not keep it alive. Every string empty, every
    // number 0, every flag off except redial, no sender and no callback.
    CApiMessageOptions(const std::weak_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiMessageOptions() override;
    CApiMessageOptions(const CApiMessageOptions&) = delete;
    CApiMessageOptions& operator=(const CApiMessageOptions&) = delete;

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    void setAccount(const std::shared_ptr<CApiAccount>& account) { m_pAccount = account; }

    // Option strings. A null text is stored as the empty text; the getters with an out argument
    // copy the text into it.
    void setFaxboxDocument(const QString& text) { m_strFaxboxDoc = nonNull(text); }
    void getFaxboxDocument(QString& out) const { out = m_strFaxboxDoc; }
    const QString& strFaxboxDoc() const { return m_strFaxboxDoc; }
    void setDestinationArchive(const QString& text) { m_strDestArchive = nonNull(text); }
    void getDestinationArchive(QString& out) const { out = m_strDestArchive; }
    const QString& strDestArchive() const { return m_strDestArchive; }
    void setBroadcastList(const QString& text) { m_strBroadcast = nonNull(text); }
    void getBroadcastList(QString& out) const { out = m_strBroadcast; }
    const QString& strBroadcast() const { return m_strBroadcast; }
    void setFaxForm(const QString& text) { m_strForm = nonNull(text); }
    void getFaxForm(QString& out) const { out = m_strForm; }
    const QString& strForm() const { return m_strForm; }
    void setReplyTo(const QString& text) { m_strReplyTo = nonNull(text); }
    void getReplyTo(QString& out) const { out = m_strReplyTo; }
    const QString& strReplyTo() const { return m_strReplyTo; }
    void setContact(const QString& text) { m_strContact = nonNull(text); }
    void getContact(QString& out) const { out = m_strContact; }
    const QString& strContact() const { return m_strContact; }

    // Numbers.
    int32_t iconNo() const { return m_nIconNo; }
    void setIconNo(int32_t number) { m_nIconNo = number; }
    int32_t extensionFlags() const { return m_nExtFlags; }
    void setExtensionFlags(int32_t flags) { m_nExtFlags = flags; }
    int32_t reminderSchedule() const { return m_nReminderSchedule; }
    void setReminderSchedule(int32_t schedule) { m_nReminderSchedule = schedule; }
    int32_t priority() const { return m_Priority; }
    // Also sets bits 2-3 of the record's `Options` when the parent is a mail item with a record.
    void setPriority(int32_t priority);
    int32_t validation() const { return m_Validation; }
    // Also sets bits 5-6 of the record's `Flags` when the parent is a mail item with a record.
    void setValidation(int32_t validation);
    int32_t broadcast() const { return m_Broadcast; }
    void setBroadcast(int32_t broadcast) { m_Broadcast = broadcast; }
    int32_t faxpageLength() const { return m_FaxPageLength; }
    void setFaxpageLength(int32_t length) { m_FaxPageLength = length; }

    const std::shared_ptr<CApiAddress>& senderAddress() const { return m_pSender; }
    void setSenderAddress(const std::shared_ptr<CApiAddress>& sender) { m_pSender = sender; }

    // Flags.
    bool distributionList() const { return m_fDisList; }
    void setDistributionList(bool on) { m_fDisList = on; }
    bool visitingCard() const { return m_fVCard; }
    void setVisitingCard(bool on) { m_fVCard = on; }
    bool userHold() const { return m_fUserHold; }
    void setUserHold(bool on) { m_fUserHold = on; }
    bool registeredDelivery() const { return m_fDelivery; }
    // Taken only on a server with server-side settings (bit 0 of the account's serverSettings).
    void setRegisteredDelivery(bool on);
    bool tracking() const { return m_fTracking; }
    // Taken only on a server with server-side settings.
    void setTracking(bool on);
    bool optimizedDelivery() const { return m_fOptimized; }
    void setOptimizedDelivery(bool on) { m_fOptimized = on; }
    bool print() const { return m_fPrint; }
    void setPrint(bool on) { m_fPrint = on; }
    bool redial() const { return m_fRedial; }
    void setRedial(bool on) { m_fRedial = on; }
    bool TLS() const { return m_tls; }
    void setTLS(bool on) { m_tls = on; }
    bool smimeSigned() const { return m_smime_signed; }
    void setSmimeSigned(bool on) { m_smime_signed = on; }
    bool smimeCrypted() const { return m_smime_crypt; }
    void setSmimeCrypted(bool on) { m_smime_crypt = on; }

    const std::shared_ptr<void>& callback() const { return m_pCallback; }
    void setCallback(const std::shared_ptr<void>& callback) { m_pCallback = callback; }

    // Options of the parent mail item (send service -1 means none). For any other parent the
    // getters answer 0 and the setters do nothing.
    int32_t sendService() const;
    void setSendService(int32_t service);
    int32_t sensitivity() const;
    void setSensitivity(int32_t sensitivity);

private:
    static QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }
    bool serverSideSettings() const;

    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_strFaxboxDoc{QLatin1String("")};
    QString m_strDestArchive{QLatin1String("")};
    QString m_strBroadcast{QLatin1String("")};
    QString m_strForm{QLatin1String("")};
    QString m_strReplyTo{QLatin1String("")};
    QString m_strContact{QLatin1String("")};
    int32_t m_nIconNo = 0;
    int32_t m_nExtFlags = 0;
    int32_t m_nReminderSchedule = 0;
    int32_t m_Priority = 0;
    int32_t m_Validation = 0;
    int32_t m_Broadcast = 0;
    int32_t m_FaxPageLength = 0;
    std::shared_ptr<CApiAddress> m_pSender;
    bool m_fDisList = false;
    bool m_fVCard = false;
    bool m_fUserHold = false;
    bool m_fDelivery = false;
    bool m_fTracking = false;
    bool m_fOptimized = false;
    bool m_fPrint = false;
    bool m_fRedial = true;
    bool m_tls = false;
    bool m_smime_signed = false;
    bool m_smime_crypt = false;
    std::shared_ptr<void> m_pCallback;
};
