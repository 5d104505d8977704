// One line per part of the client that offers the delegate something (each part's Install function
// lives with the part).
#include "Client/InstallServices.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/InstallContactTokenField.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/Dialogs/ShellDialogs.h"
#include "Client/Dialogs/InstallCaptureDialogs.h"
#include "Client/InstallReminderUpdate.h"
#include "Client/ClientContentViews/InstallMessageList.h"
#include "Client/InstallMainView.h"
#include "Client/AccountContacts.h"
#include "Client/AccountSettings.h"

void InstallClientServices(CApplicationDelegate& app)
{
    // The local contact cache, unless the user turned it off.
    app.getAccount()->contacts().setContactManagerFactory([&app]() -> std::unique_ptr<IContactManager> {
        if (!app.preferences().isUseContactManager())
            return nullptr;
        return std::make_unique<CApiContactManager>();
    });
    PopUpButtonCustom::setFlagsTextProvider([account = app.getAccount()] {
        QStringList flags;
        account->settings().loadFlagsText(flags);
        return flags;
    });
    InstallContactTokenField(app);
    InstallShellDialogs(app);
    InstallFormsCommand(app);
    InstallCaptureDialogs(app);
    InstallReminderAndUpdate(app);
    InstallMessageList(app);
    InstallMainView(app);
    InstallArchiveSelection(app);
    InstallTextModuleChooser(*app.getAccount());
}
