#pragma once
// The uninstaller's application object: makes the dialog and shows it once the program has started.
#include "Uninstaller/UninstallDialogController.h"

#include <QObject>

#include <memory>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // With the real client and the privilege helper unless given others.
    explicit AppDelegate(std::unique_ptr<TaskManager> task = nullptr);
    ~AppDelegate() override;

    // Centres the dialog's window and brings it to the front.
    void applicationDidFinishLaunching();
    // The menu's about command: nothing to show.
    void showAboutDialog() {}

    UninstallDialogController* dialog() const { return uninstall.get(); }

private:
    std::unique_ptr<UninstallDialogController> uninstall;
};
