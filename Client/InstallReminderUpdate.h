#pragma once
// Hands the application delegate the reminder worker's start and stop.
class CApplicationDelegate;

void InstallReminderAndUpdate(CApplicationDelegate& app);
