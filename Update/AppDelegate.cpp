/*
 * Creates the update dialog, whose constructor already starts the update, then shows and raises
 * its window.
 */
#include "Update/AppDelegate.h"

#include "Client/CustomControls/CustomWindows.h"

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    update = std::make_unique<CAppDialogUpdate>();
    update->showWindow();
    update->window()->raise();
    update->window()->activateWindow();
}
