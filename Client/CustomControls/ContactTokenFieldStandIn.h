/*
 * Implements the token field interface on top of a line edit whose text is the single store of
 * recipients. The queries split the text on each call, so what the user is still typing already
 * counts as a recipient. Handlers and settings are kept beside the text and survive clear().
 */
#pragma once
// A plain stand-in for the contact token field: the recipients are the typed text, split at ";" and
// ",", each piece one unresolved recipient. It has no completion list.
#include "Client/CustomControls/ContactTokenField.h"

#include <QLineEdit>
#include <QStringList>

// QLineEdit has to stay the first base: moc requires the QObject class to come first when there
// are several.
class CContactTokenFieldStandIn : public QLineEdit, public IContactTokenField
{
    Q_OBJECT
public:
    explicit CContactTokenFieldStandIn(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void addContactsFromString(const QString& text) override;
    void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS) override;
    void addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item, uint32_t flags, uint32_t index,
                                  bool filterOwnMail) override;
    // Splits the whole text, so take the count once rather than in a loop's condition.
    uint32_t getContactsCount() const override { return uint32_t(recipients().size()); }
    bool hasContacts() const override { return getContactsCount() != 0; }
    // The qualification is needed: a plain clear() would call this override again without end.
    void clear() override { QLineEdit::clear(); }
    void getContacts(CApiAddresses& list, bool unfold) override;
    // Nothing is resolved here, so this form and the resolved one are the same line.
    void getContactsAsString(QString& out) override { out = recipients().join(QStringLiteral("; ")); }
    void getContactsResolvedAsString(QString& out) override { out = recipients().join(QStringLiteral("; ")); }
    void addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t* lastOverride) override;
    void removeDropdown() override {}
    void replaceCurrentEditWithString(const QString& text) override;
    void setCloseEventOnEscape(bool on) override { m_CloseOnEscape = on; }
    int32_t messageType() const override { return m_MessageType; }
    void setMessageType(int32_t type) override { m_MessageType = type; }
    void setCommandHandler(CommandHandler handler) override { m_Handler = std::move(handler); }
    void setEditHandler(EditHandler handler) override { m_EditHandler = std::move(handler); }
    bool handleCommand(const QString& command) override;

    // The trimmed, non-empty pieces of a text, in order.
    static QStringList split(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Gives a fresh list, not a view of the text; a change to it takes effect only through
    // setRecipients().
    QStringList recipients() const { return split(text()); }
    void setRecipients(const QStringList& list);

    CommandHandler m_Handler;
    EditHandler m_EditHandler;
    bool m_CloseOnEscape = false;
    int32_t m_MessageType = 0;
};
