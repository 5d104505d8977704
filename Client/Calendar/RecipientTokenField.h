#pragma once
// The recipient row of the appointment and task forms: the contact token field that the contacts part
// installs (CEditContactView::tokenFieldFactory), or the typed-text stand-in where none is installed.
#include "Client/CustomControls/ContactTokenField.h"
#include "Client/CustomControls/ContactTokenFieldStandIn.h"
#include "Client/CustomControls/EditContactView.h"

#include <QString>

class CAccount;

namespace RecipientTokenField {

inline IContactTokenField* make(QWidget* parent)
{
    const CEditContactView::TokenFieldFactory& factory = CEditContactView::tokenFieldFactory();
    IContactTokenField* field = factory ? factory(parent) : nullptr;
    if (!field)
        field = new CContactTokenFieldStandIn(parent);
    QWidget* widget = field->widget();
    widget->setParent(parent);
    // The token field gives the row layout no height of its own: one line of text and its frame.
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widget->setMinimumHeight(widget->fontMetrics().height() + 8);
    // Invitations and requests go by e-mail: a resolved token gives its e-mail address.
    field->setMessageType(1);
    return field;
}

// The recipients as one line, "; " between them: a resolved one by its address, another as typed
// (the text still being typed included).
inline QString text(IContactTokenField& field)
{
    QString line;
    field.getContactsAsString(line);
    return line;
}

// The row's address button: the address book dialog with the field's message type and its
// recipients as the To list. Whatever closed the dialog, the field then holds the dialog's To list
// in order: every address that has an e-mail address, and every local user (by the login name
// when the user has no e-mail address). A whole address book chosen there is not taken apart. The
// dialog's result.
int chooseFromAddressBook(CAccount& account, IContactTokenField& field);

}  // namespace RecipientTokenField
