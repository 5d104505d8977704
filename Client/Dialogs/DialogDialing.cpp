/*
 * Shows an icon and the number to be dialled, then confirms itself when a timer fires. onDisplay()
 * starts the timer, onTimer() turns it into an OK, and abortModal() stops it when the dialog ends
 * earlier. The number has to be set before the dialog is shown, since the label text is put
 * together only in onDisplay().
 */
#include "Client/Dialogs/DialogDialing.h"

#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLabel>

namespace {

constexpr uint32_t kPhoneCell = 6;

CDialogBaseView* buildLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(340, 62);

    CImageView* image = CCustomControls::newCustomImageView(QRect(18, 15, 32, 32), kSheetBitmap32, kPhoneCell).release();
    // release() gives up the smart pointer's ownership; from here the parent view deletes the
    // control.
    image->setParent(view);
    image->setObjectName(QStringLiteral("mImageView"));

    QLabel* label = CCustomControls::newLabelWithFrame(QRect(66, 20, 260, 22)).release();
    QFont bigger = label->font();
    bigger.setPointSizeF(bigger.pointSizeF() + 2);
    label->setFont(bigger);
    label->setParent(view);
    label->setObjectName(QStringLiteral("mDialingLabel"));
    return view;
}

}  // namespace

CDialogBaseView* CDialogDialing::makeView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildLayout);
    return loadLayout(kLayout);
}

CDialogDialing::CDialogDialing() : CDialogDialing(makeView()) {}

CDialogDialing::CDialogDialing(CDialogBaseView* view)
    : CDialogBase(view, Setup{kLayout, 0, {}, DialogWindowFlag::Closable})
{
    // The parameter hides the method of the same name, hence this->view().
    mDialingLabel = this->view()->findChild<QLabel*>(QStringLiteral("mDialingLabel"));
}

bool CDialogDialing::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    mDialingLabel->setText(StringCustom::newWithResourceKey(QStringLiteral("IDS_DIALING")) + QStringLiteral(" ")
                           + mEctToNumber);
    setTimer(kConfirmTimer, kConfirmSeconds);
    return shown;
}

void CDialogDialing::onTimer(quint32 number)
{
    if (number != kConfirmTimer) {
        CDialogBase::onTimer(number);
        return;
    }
    // Stopped before confirming, so that the timer cannot confirm a second time.
    killTimer(kConfirmTimer);
    onButtonOk();
}

void CDialogDialing::abortModal(int code)
{
    killTimer(kConfirmTimer);
    CDialogBase::abortModal(code);
}
