/*
 * Hands the task to the dialog controller on construction and shows the dialog on launch.
 */
#include "Uninstaller/AppDelegate.h"

#include "Client/CustomControls/CustomWindows.h"

AppDelegate::AppDelegate(std::unique_ptr<TaskManager> task)
{
    // A null task gets the default parts, so the controller is never handed null.
    if (!task)
        task = std::make_unique<TaskManager>(std::make_unique<ClientProcessControl>(), std::make_unique<PkexecRunner>());
    uninstall = std::make_unique<UninstallDialogController>(std::move(task));
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    uninstall->showWindow();
    uninstall->window()->raise();
    uninstall->window()->activateWindow();
}
