/*
 * Collects the list's settings in one value from two independent sources, the application's
 * preferences and the current account. Where either is absent, its fields keep the defaults
 * declared in the struct, so the result is usable before login.
 */
#include "Client/ClientContentViews/MessageListSettings.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"

MessageListSettings MessageListSettings::fromApplication()
{
    MessageListSettings s;
    if (const CApplicationDelegate* app = GetCurrentApplication()) {
        s.displayFilter = app->preferences().getDisplayFilter();
        s.maximalDisplayEntries = app->preferences().getMaximalDisplayEntries();
        s.allEntries = app->preferences().allEntries();
        s.absoluteDate = app->preferences().isAbsoluteDate();
        s.fullEmailNames = app->preferences().isFullEmailNames();
    }
    if (const CAccount* account = GetCurrentAccount()) {
        s.userOptions = account->getUserOptions();
        s.userId = account->getUserID();
    }
    return s;
}
