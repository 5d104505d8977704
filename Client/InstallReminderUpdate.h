#pragma once
// Hands the application delegate the reminder worker's start and stop and the client update check.
class CApplicationDelegate;

void InstallReminderAndUpdate(CApplicationDelegate& app);
