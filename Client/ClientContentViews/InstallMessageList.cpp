/*
 * Gives the application's services the callback that sets up the grid headers, without running it.
 */
#include "Client/ClientContentViews/InstallMessageList.h"

#include "Client/Application.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"

void InstallMessageList(CApplicationDelegate& app)
{
    app.services().initializeGridHeaders = [] { InitializeMessageGridHeaderInformations(); };
}
