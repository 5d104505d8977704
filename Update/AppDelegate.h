#pragma once
// The updater's application object: makes the update dialog and brings its window to the front.
#include "Update/AppDialogUpdate.h"

#include <QObject>

#include <memory>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    void applicationDidFinishLaunching();

    CAppDialogUpdate* dialog() const { return update.get(); }

private:
    std::unique_ptr<CAppDialogUpdate> update;
};
