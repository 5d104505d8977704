/*
 * Picks what a token shows and which address or number it yields for a message type.
 */
#include "Client/Contacts/ContactTokenElement.h"

#include "QVAPI/items/ApiAddress.h"

void CContactTokenElement::setDisplayText(const QString& text)
{
    // Only the first comma goes: "Smith, John, Jr" becomes "Smith John, Jr".
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        setText(text);
        return;
    }
    m_strDisplayText = text.left(comma).trimmed() + QLatin1Char(' ') + text.mid(comma + 1).trimmed();
}

void CContactTokenElement::getAddress(QString& out, int32_t messageType) const
{
    if (!m_pAddress) {
        out = m_strDisplayText;
        return;
    }
    out = m_pAddress->emailAddress();
    QString other;
    switch (messageType) {
    case 1:
        return;
    case 2:
        m_pAddress->getFaxNumber(other);
        break;
    case 3:
        m_pAddress->getPhoneNumber(other);
        break;
    case 4:
        m_pAddress->getSMSNumber(other);
        break;
    default:
        m_pAddress->getPreferredAddress(other);
        break;
    }
    // Types 2 to 4 take their number even when it is empty; others keep the e-mail address unless
    // a preferred one exists.
    if (messageType >= 2 && messageType <= 4)
        out = other;
    else if (!other.isEmpty())
        out = other;
}
