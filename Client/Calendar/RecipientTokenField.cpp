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
    for (const CApiAddressElement& element : chosen) {
        if (!element.address)
            continue;
        // A local user is reached through the server even without an e-mail address; any other
        // entry without one would become a recipient made of its name.
        const bool localUser = std::dynamic_pointer_cast<CApiLocalAddress>(element.address) != nullptr;
        if (localUser || !element.address->emailAddress().isEmpty())
            field.addContactsFromAddress(element.address, false);
    }
    return result;
}
