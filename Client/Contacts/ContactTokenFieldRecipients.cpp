// The recipient token field's recipients: tokens made from typed text and from address lists, their
// resolution by the contact engine, and the recipients collected from the tokens.
#include "Client/Contacts/ContactTokenField.h"

#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactTokenCompletion.h"
#include "Client/Contacts/ContactRecipients.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "Client/AccountUsers.h"

#include <QRegularExpression>

namespace {

// A property of an item above 0: the item's To text is not a recipient of a reply.
constexpr uint32_t kDropToTextProperty = 3504;

// What a resolution request carries: the token and which of its requests it was.
struct TokenTicket
{
    // Held weakly, so a request under way does not keep a removed token alive; its answer then
    // finds no token in addressResolved.
    std::weak_ptr<CContactTokenElement> token;
    uint32_t serial = 0;
};

}  // namespace

// Returns the token at once with the typed text; the address comes later through addressResolved.
// Without a contact manager no request goes out, and the token stays plain text that getContacts
// hands to addUnresolvedAddresses.
CContactTokenElementPtr CContactTokenField::representedObjectForEditingString(const QString& text)
{
    auto token = std::make_shared<CContactTokenElement>();
    token->setDisplayText(text);
    if (const auto manager = contactManager())
        manager->resolveString(text, TokenTicket{token, token->nextResolveSerial()}, m_completion->receiver());
    return token;
}

void CContactTokenField::resolveElement(const CContactTokenElementPtr& token)
{
    token->setIsResolvePending(false);
    if (const auto manager = contactManager())
        manager->resolveAddress(token->address(), m_MessageType > 1, TokenTicket{token, token->nextResolveSerial()},
                                m_completion->receiver());
}

// Replaces the field's tokens by those of the text. A comma does not separate, so "Doe, Jane; Bob"
// gives the two tokens "Doe, Jane" and "Bob".
void CContactTokenField::addContactsFromString(const QString& text)
{
    clear();
    static const QRegularExpression tokenizing(QStringLiteral("[;\\r\\n\\t]"));
    for (const QString& piece : text.split(tokenizing)) {
        const QString trimmed = piece.trimmed();
        // A "\r\n" pair or a trailing semicolon leaves an empty piece, which must not become a
        // token.
        if (!trimmed.isEmpty())
            m_tokens.push_back(representedObjectForEditingString(trimmed));
    }
    m_editIndex = m_tokens.size();
    relayout();
}

void CContactTokenField::addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS)
{
    if (!address)
        return;
    // The prefix goes onto the caller's own address object. The test ignores case, so "SMS:123" is
    // left as it is.
    if (isSMS && !address->emailAddress().startsWith(QLatin1String("sms:"), Qt::CaseInsensitive))
        address->setEmailAddress(QStringLiteral("sms:") + address->emailAddress());
    const CAccount* session = account();
    CApiAddresses list(session ? session->getApiAccount() : nullptr);
    list.addByAddress(address);
    addContactsFromAddresses(list, nullptr, 0, kAppend, false);
}

// Turns the usable addresses into tokens from position `index` on, then may put the mail's sender
// in front. Flag 1 asks for the sender, flag 2 writes addresses with the sms prefix, flag 4 keeps
// a preferred address that is no mail address as mere text. Flags combine: 3 gives sender and
// prefix.
void CContactTokenField::addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item,
                                                  uint32_t flags, uint32_t index, bool filterOwnMail)
{
    CAccount* session = account();
    auto* mail = dynamic_cast<CApiMailItem*>(item);
    std::shared_ptr<CApiAddress> sender;
    QString senderMail;
    if ((flags & 1) && mail) {
        if (session)
            session->users().checkToggleFromTo(*mail);
        sender = mail->copyFrom();
        if (sender)
            senderMail = sender->emailAddress();
    }
    QStringList own;
    QString keptTo;
    // Without an item both `own` and `keptTo` stay empty, so filterOwnMail then drops nothing.
    if (item) {
        if (session)
            session->users().getUserRXMailAddresses(own);
        if (mail) {
            mail->getTo(keptTo);
            QString propertyFile;
            if (!keptTo.isEmpty())
                mail->getPropertyFileName(propertyFile);
            if (session && !propertyFile.isEmpty()) {
                uint8_t value[4] = {};
                // The value counts when exactly four bytes were read, low byte first: 01 00 00 00
                // is 1 and empties keptTo, so that an address equal to the To text stays in; FF FF
                // FF FF is -1 and changes nothing.
                if (SLGetProperty(session->getApiHandle().get(), propertyFile, kDropToTextProperty, value, sizeof value, 0)
                        == int32_t(sizeof value)
                    && int32_t(uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16
                               | uint32_t(value[3]) << 24)
                           > 0)
                    keptTo.clear();
            }
        }
    }
    const bool display = isInputAddressDisplay();
    const bool resolve = isInputResolveAddress();
    // The start values -1 and 0 stand for not found, so a command that leaves both untouched also
    // makes the address one to resolve.
    const auto needsResolving = [](CApiAddress& address) {
        int32_t addressId = -1;
        int32_t userId = 0;
        QVExecCommand(19, static_cast<IAddressIdentity*>(&address), &addressId, &userId);
        return addressId < 0 && userId == 0;
    };
    const auto showAddress = [&](const CContactTokenElementPtr& token) {
        QString text;
        token->getAddress(text, m_MessageType);
        if (display && !text.isEmpty())
            token->setText(text);
    };

    bool senderListed = false;
    uint32_t at = index;
    const uint32_t count = addresses.getCount();
    for (uint32_t i = 0; i < count; ++i) {
        const std::shared_ptr<CApiAddress> address = addresses.copyItemAtIndex(i).address;
        if (!address)
            continue;
        const QString email = address->emailAddress();
        // Left out before the sender test below, so a sender dropped here does not count as
        // listed.
        if (filterOwnMail && !email.isEmpty()
            && (own.contains(email, Qt::CaseInsensitive) || email.compare(keptTo, Qt::CaseInsensitive) == 0))
            continue;
        if ((flags & 3) && sender && email.compare(senderMail, Qt::CaseInsensitive) == 0)
            senderListed = true;
        if ((flags & 2) && !email.startsWith(QLatin1String("sms:"), Qt::CaseInsensitive))
            address->setEmailAddress(QStringLiteral("sms:%1").arg(email));

        auto token = std::make_shared<CContactTokenElement>();
        if (!address->displayName().isEmpty()) {
            token->setDisplayText(address->displayName());
            token->setAddress(address);
        } else {
            QString preferred;
            address->getPreferredAddress(preferred);
            if (!preferred.isEmpty() && (flags & 4) && !QVIsMailAddress(preferred)) {
                // Text without an address: no request is sent for this token below, and
                // getContacts treats it like typed text.
                token->setDisplayText(preferred);
            } else {
                if (token->displayText().isEmpty())
                    token->setDisplayText(preferred.isEmpty() ? address->emailAddress() : preferred);
                token->setAddress(address);
            }
        }
        showAddress(token);
        if (token->displayText().isEmpty())
            continue;
        // `at` moves on insertion alone, so skipped addresses leave no gap: from index 2, with the
        // second of three skipped, the tokens land at 2 and 3.
        insertToken(token, at++);
        const bool localUser = dynamic_cast<CApiLocalAddress*>(address.get()) != nullptr;
        // Comes down to two cases: a local user is resolved whatever the setting and its ids say,
        // another address when resolving is on and needsResolving finds neither id.
        if (token->address() && (resolve || localUser) && (needsResolving(*address) || localUser)) {
            // `i` counts list positions, skipped ones included. Entries from kResolveAtOnce on are
            // just marked, which bounds the requests sent from this loop.
            if (i < kResolveAtOnce)
                resolveElement(token);
            else
                token->setIsResolvePending(true);
        }
    }
    if ((flags & 1) && sender && !senderMail.isEmpty() && !senderListed) {
        if (flags & 2)
            sender->setEmailAddress(QStringLiteral("sms:%1").arg(senderMail));
        auto token = std::make_shared<CContactTokenElement>();
        QString text = sender->displayName();
        if (text.isEmpty())
            sender->getPreferredAddress(text);
        if (text.isEmpty())
            text = sender->emailAddress();
        token->setDisplayText(text);
        token->setAddress(sender);
        showAddress(token);
        if (resolve && needsResolving(*sender))
            resolveElement(token);
        // Inserted after the loop, so the positions counted in `at` were not shifted while in use.
        insertToken(token, 0);
    }
    relayout();
}

void CContactTokenField::getContacts(CApiAddresses& list, bool)
{
    int32_t override = 0;
    for (const CContactTokenElementPtr& token : allTokens()) {
        if (token->address())
            list.addByAddress(token->address());
        else
            addUnresolvedAddresses(list, token->displayText(), &override);
    }
}

// Joined with "; ", which addContactsFromString splits and trims again. Tokens without an address
// for the message type are left out.
void CContactTokenField::getContactsAsString(QString& out)
{
    QStringList parts;
    for (const CContactTokenElementPtr& token : allTokens()) {
        QString address;
        token->getAddress(address, m_MessageType);
        if (!address.isEmpty())
            parts << address;
    }
    out = parts.join(QStringLiteral("; "));
}

void CContactTokenField::getContactsResolvedAsString(QString& out)
{
    QStringList parts;
    for (const CContactTokenElementPtr& token : allTokens())
        if (!token->displayText().isEmpty())
            parts << token->displayText();
    out = parts.join(QStringLiteral("; "));
}

void CContactTokenField::addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t* lastOverride)
{
    const CAccount* session = account();
    AddUnresolvedAddresses(list, text, m_MessageType, lastOverride,
                           ServerNumberClassifier(session ? session->getApiHandle().get() : nullptr));
}

void CContactTokenField::addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param)
{
    const auto* ticket = std::any_cast<TokenTicket>(&param);
    const CContactTokenElementPtr token = ticket ? ticket->token.lock() : nullptr;
    // The token test also covers a param of another type, so `ticket` is not read then. An answer
    // to request 1 is dropped once the token stands at 2, and a null address leaves the token as
    // it was.
    if (!address || !token || token->resolveSerial() != ticket->serial)
        return;
    token->setAddress(address);
    // A name is shown in place of the typed text; without one the text stays.
    if (!address->displayName().isEmpty())
        token->setDisplayText(address->displayName());
    relayout();
}
