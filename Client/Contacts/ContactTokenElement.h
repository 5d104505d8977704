#pragma once
// One recipient of a token field: the text its token shows and, once known, its address.
#include <QString>

#include <cstdint>
#include <memory>

class CApiAddress;

class CContactTokenElement
{
public:
    const QString& displayText() const { return m_strDisplayText; }
    // Stores the text; "Last, First" is shown as "Last First" (the comma goes, the order stays).
    void setDisplayText(const QString& text);
    // Stores the text as it is.
    void setText(const QString& text) { m_strDisplayText = text.isNull() ? QStringLiteral("") : text; }

    const std::shared_ptr<CApiAddress>& address() const { return m_pAddress; }
    void setAddress(const std::shared_ptr<CApiAddress>& address) { m_pAddress = address; }
    // The address the token stands for in a message of the type (0 any, 1 e-mail, 2 fax, 3 DIrov,
    // 4 SMS): the display text for a token without address.
    void getAddress(QString& out, int32_t messageType) const;

    bool isResolvePending() const { return m_IsResolvePending; }
    void setIsResolvePending(bool pending) { m_IsResolvePending = pending; }
    // Counts the resolutions asked for the token, so that the answer to an earlier one, arriving
    // late, is told from the current one.
    uint32_t resolveSerial() const { return m_resolveSerial; }
    uint32_t nextResolveSerial() { return ++m_resolveSerial; }

private:
    QString m_strDisplayText = QStringLiteral("");
    std::shared_ptr<CApiAddress> m_pAddress;
    bool m_IsResolvePending = false;
    uint32_t m_resolveSerial = 0;
};

using CContactTokenElementPtr = std::shared_ptr<CContactTokenElement>;
