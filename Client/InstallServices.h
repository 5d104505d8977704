#pragma once
// Hands the application delegate what the client's parts offer: the windows of its commands, the
// workers it starts and stops, the main window's content. The program calls it once at start.
class CApplicationDelegate;

void InstallClientServices(CApplicationDelegate& app);
