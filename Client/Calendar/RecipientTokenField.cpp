#include "Client/Calendar/RecipientTokenField.h"

#include "Client/Account.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

int RecipientTokenField::chooseFromAddressBook(CAccount& account, IContactTokenField& field)
{
    CDialogAddressbook dialog(account, field.messageType());
    CApiAddresses current(account.getApiAccount());
    field.getContacts(current, false);
    dialog.setTo(&current);
    const int result = dialog.runModal();
    std::vector<CApiAddressElement> chosen;
    dialog.getTo(chosen);
    field.clear();
    // Invitations and requests go out by e-mail and their recipients are read back from the field
    // as addresses: an entry without an e-mail address, a local user's too, would show in the field
    // and then be dropped without a word.
    for (const CApiAddressElement& element : chosen)
        if (element.address && !element.address->emailAddress().isEmpty())
            field.addContactsFromAddress(element.address, false);
    return result;
}
