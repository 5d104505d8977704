#include "Client/ClientContentViews/MessageListSettings.h"

#include "Client/Application.h"

MessageListSettings MessageListSettings::fromApplication()
{
    MessageListSettings s;
    if (const CApplicationDelegate* app = GetCurrentApplication()) {
        s.displayFilter = app->getDisplayFilter();
        s.maximalDisplayEntries = app->getMaximalDisplayEntries();
        s.allEntries = app->allEntries();
        s.absoluteDate = app->isAbsoluteDate();
        s.fullEmailNames = app->isFullEmailNames();
    }
    if (const CAccount* account = GetCurrentAccount()) {
        s.userOptions = account->getUserOptions();
        s.userId = account->getUserID();
    }
    return s;
}
