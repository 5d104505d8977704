#pragma once
// What the main window offers the application delegate: its content view and its favourites bar.
class CApplicationDelegate;

void InstallMainView(CApplicationDelegate& app);
