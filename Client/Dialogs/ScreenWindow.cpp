/*
 * Passes the window's leave event on to the dialog, once the base class has handled it and if the
 * dialog still exists.
 */
#include "Client/Dialogs/ScreenWindow.h"

#include "Client/Dialogs/DialogScreenshot.h"

CScreenWindow::CScreenWindow(const QRect& contentRect) : CWindow(contentRect, Titled | Closable) {}

void CScreenWindow::leaveEvent(QEvent* event)
{
    CWindow::leaveEvent(event);
    if (mDialog)
        mDialog->startScreenCapture();
}
