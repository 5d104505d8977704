#pragma once
// The commands of the application's menus that open the settings, display-filter and about dialogs.
class CApplicationDelegate;

void InstallShellDialogs(CApplicationDelegate& app);
