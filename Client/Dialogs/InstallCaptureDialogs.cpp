/*
 * Registers the command that opens a screenshot window and ties the recipient fields' history
 * setting to the application preferences. The stored lambdas hold the delegate by reference, so it
 * must outlive their use.
 */
#include "Client/Dialogs/InstallCaptureDialogs.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Common/Notification.h"

void InstallCaptureDialogs(CApplicationDelegate& app)
{
    app.services().commands[QStringLiteral("newFileNewScreenshot:")] = [&app] {
        // The delegate's list keeps track of the dialog while it shows; it goes when it announced its end.
        auto* dialog = new CDialogScreenshot(std::make_shared<CScreenGrabCapture>(), app.window().mainWindow());
        dialog->setParent(&app);
        // Sender and message are both compared, so another window's end leaves this dialog alone.
        // deleteLater puts the deletion off until control is back in the event loop, not inside
        // the dialog's own notification.
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, dialog, [dialog](const BusNotification& n) {
            if (n.message() == JixMessage::WindowFinished && n.parameterObject() == dialog)
                dialog->deleteLater();
        });
        dialog->showWindow();
    };
    CEditContactView::historyPreference() = {[&app] { return app.preferences().isStoreContactHistory(); },
                                             [&app](bool on) { app.preferences().setStoreContactHistory(on); }};
}
