#pragma once
// Hands the delegate the screenshot window of the File menu and gives the recipient fields the
// application's history preference.
class CApplicationDelegate;

void InstallCaptureDialogs(CApplicationDelegate& app);
