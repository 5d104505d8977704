#pragma once
// What the recipient field (CEditContactView) passes on to the contact token field, which holds and
// resolves the recipients. The contacts part of the client brings the real token field and installs
// its factory (CEditContactView::tokenFieldFactory); until then CContactTokenFieldStandIn takes the
// recipients as typed text.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CApiAddress;
class CApiAddresses;
class CApiMessageItem;
class QWidget;

// The command a key press runs in a recipient field; empty for a key without one.
inline QString TokenFieldCommandForKey(int key)
{
    switch (key) {
    case Qt::Key_Down: return QStringLiteral("moveDown:");
    case Qt::Key_Up: return QStringLiteral("moveUp:");
    case Qt::Key_Delete: return QStringLiteral("deleteForward:");
    case Qt::Key_Escape: return QStringLiteral("cancelOperation:");
    default: return QString();
    }
}

class IContactTokenField
{
public:
    // Appends at the end, whatever the count.
    static constexpr uint32_t kAppend = 0x7FFFFFFF;

    virtual ~IContactTokenField() = default;
    // The widget the recipient field lays out and owns.
    virtual QWidget* widget() = 0;

    // Clears the field, then takes the text as its recipients.
    virtual void addContactsFromString(const QString& text) = 0;
    // Appends one address; with isSMS its e-mail text gets "sms:" in front unless it begins with it.
    // Nothing for a null address.
    virtual void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS) = 0;
    // Inserts the addresses at the index when it is below the count of recipients, else appends them.
    // The flags are the token field's own.
    virtual void addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item, uint32_t flags,
                                          uint32_t index, bool filterOwnMail) = 0;
    virtual uint32_t getContactsCount() const = 0;
    virtual bool hasContacts() const = 0;
    // Removes every recipient and the typed text.
    virtual void clear() = 0;
    // Adds every recipient to the list: a resolved one by its address, an unresolved one by its text.
    virtual void getContacts(CApiAddresses& list, bool unfold) = 0;
    // The recipients as one line, "; " between them: by their addresses for the message type, or as
    // they are shown.
    virtual void getContactsAsString(QString& out) = 0;
    virtual void getContactsResolvedAsString(QString& out) = 0;
    // Splits the text at its separators and adds the trimmed, non-empty pieces as unresolved
    // addresses.
    virtual void addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t* lastOverride) = 0;
    // Closes the completion list.
    virtual void removeDropdown() = 0;
    // Replaces the text being typed, taking the focus first when the field is not being edited.
    virtual void replaceCurrentEditWithString(const QString& text) = 0;
    virtual void setCloseEventOnEscape(bool on) = 0;
    // The message kind that decides which address of a contact the field uses.
    virtual int32_t messageType() const = 0;
    virtual void setMessageType(int32_t type) = 0;

    // Editing commands ("moveDown:", "moveUp:", "deleteForward:", "cancelOperation:") typed in the
    // field go to the handler first; it answers whether it consumed the command.
    using CommandHandler = std::function<bool(const QString& command)>;
    virtual void setCommandHandler(CommandHandler handler) = 0;
    // The field's own handling of a command: "cancelOperation:" closes the field's window when
    // close-on-Escape is on and no completion list shows. Never consumes the command.
    virtual bool handleCommand(const QString& command) = 0;

    // Told after each change the user makes to the recipients in the field (typing, pasting, a token
    // deleted with the keyboard), as an editor's modified mark needs; the field's operations above
    // tell it nothing.
    using EditHandler = std::function<void()>;
    virtual void setEditHandler(EditHandler handler) = 0;
};
