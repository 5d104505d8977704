// One line per part of the client that offers the delegate something (each part's Install function
// lives with the part).
#include "Client/InstallServices.h"

#include "Client/Application.h"
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/ClientContentViews/InstallMessageList.h"

void InstallClientServices(CApplicationDelegate& app)
{
    PopUpButtonCustom::setFlagsTextProvider([account = app.getAccount()] {
        QStringList flags;
        account->loadFlagsText(flags);
        return flags;
    });
    InstallMessageList(app);
}
