/*
 * Fills the delegate's service slots with four reminder functions and an update check; the check
 * reads the account and the automatic update preference at each call, so a changed setting counts
 * without installing again.
 */
#include "Client/InstallReminderUpdate.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientUpdate.h"
#include "Client/Reminder.h"

void InstallReminderAndUpdate(CApplicationDelegate& app)
{
    ShellServices& services = app.services();
    services.reminderInitialize = ReminderInitialize;
    services.reminderSetup = ReminderSetup;
    services.reminderSwitchServer = ReminderSwitchServer;
    services.reminderStop = ReminderShutdown;
    services.checkUpdates = [&app](bool force) {
        return ClientUpdate::checkUpdates(app.getAccount(), app.preferences().autoUpdate(), force);
    };
}
