#include "Client/Contacts/InstallContactTokenField.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"

#include <QPointer>

void InstallContactTokenField(CApplicationDelegate& app)
{
    // The field finds the session (and its contact engine) when it is made.
    CEditContactView::tokenFieldFactory() = [account = QPointer<CAccount>(app.getAccount())](QWidget* parent) -> IContactTokenField* {
        auto* field = new CContactTokenField(parent);
        field->setAccount(account);
        return field;
    };
}
