/*
 * Enters three commands in the application's command table; each builds its dialog on the stack
 * and runs it modally when called.
 */
#include "Client/Dialogs/ShellDialogs.h"

#include "Client/Application.h"
#include "Client/ApplicationWindow.h"
#include "Client/Dialogs/DialogAbout.h"
#include "Client/Dialogs/DialogFilter.h"
#include "Client/Dialogs/DialogSettings.h"

void InstallShellDialogs(CApplicationDelegate& app)
{
    auto& commands = app.services().commands;
    // The lambda keeps a reference, so the application object must outlive its entry in the table.
    commands[QStringLiteral("showSettingsDialog:")] = [&app] { CDialogSettings(app).runModal(); };
    commands[QStringLiteral("changeFilter:")] = [&app] {
        // A filter that ends unchanged (2) leaves the list as it is.
        if (CDialogFilter(app).runModal() == DialogResult::OK)
            if (IMainView* main = app.window().getMainView())
                main->onViewRefresh();
    };
    commands[QStringLiteral("showAboutDialog:")] = [] { CDialogAbout().runModal(); };
}
