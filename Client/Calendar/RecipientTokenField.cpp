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
    // as addresses: an entry without an e-mail address would show in the field and then be dropped
    // without a word. A user of the server without one is reached by the login name, which the
    // server takes as the user's address.
    for (const CApiAddressElement& element : chosen) {
        if (!element.address)
            continue;
        if (!element.address->emailAddress().isEmpty()) {
            field.addContactsFromAddress(element.address, false);
            continue;
        }
        const auto user = std::dynamic_pointer_cast<CApiLocalAddress>(element.address);
        if (!user || user->displayName().isEmpty())
            continue;
        auto byLogin = std::make_shared<CApiAddress>(nullptr, account.getApiAccount());
        byLogin->initializeWithUser(user->displayUser().isEmpty() ? user->displayName() : user->displayUser(),
                                    user->displayName(), user->userID());
        field.addContactsFromAddress(byLogin, false);
    }
    return result;
}
