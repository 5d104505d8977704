#include "Client/InstallReminderUpdate.h"

#include "Client/Application.h"
#include "Client/Reminder.h"

void InstallReminderAndUpdate(CApplicationDelegate& app)
{
    ShellServices& services = app.services();
    services.reminderInitialize = ReminderInitialize;
    services.reminderSetup = ReminderSetup;
    services.reminderSwitchServer = ReminderSwitchServer;
    services.reminderStop = ReminderShutdown;
}
