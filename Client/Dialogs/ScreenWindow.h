#pragma once
// The window of the screenshot dialog, and the dialog's empty view. When the pointer leaves the
// window, the dialog starts its capture again.
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/Dialog.h"

#include <QPointer>

class CDialogScreenshot;

class CScreenWindow : public CWindow
{
    Q_OBJECT
public:
    explicit CScreenWindow(const QRect& contentRect);

    CDialogScreenshot* dialog() const { return mDialog.data(); }
    void setDialog(CDialogScreenshot* dialog) { mDialog = dialog; }

protected:
    void leaveEvent(QEvent* event) override;

private:
    QPointer<CDialogScreenshot> mDialog;
};

// Draws nothing: the dialog is its toolbar.
class CDialogBaseScreenShotView : public CDialogBaseView
{
    Q_OBJECT
public:
    explicit CDialogBaseScreenShotView(QWidget* parent = nullptr) : CDialogBaseView(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {}
};
