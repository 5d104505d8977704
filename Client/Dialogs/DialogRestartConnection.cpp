/*
 * Shows a notice with a progress bar that is driven by a timer and not by real progress. The
 * builder places the widgets at fixed positions, and onDisplay starts the first tick. Each tick
 * moves the bar and sets the timer for the next one. A second timer, started by
 * closeOnNextTimeout, ends the modal run; both arrive in onTimer and are told apart by number.
 */
#include "Client/Dialogs/DialogRestartConnection.h"

#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr uint32_t kNoticeCell = 24;

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// Labels get a fixed frame and wrap inside it, as no layout manager is used here.
QLabel* newLabel(CDialogBaseView* view, const char* outlet, const QString& title, const QRect& frame)
{
    auto* label = new QLabel(title, view);
    label->setObjectName(QString::fromLatin1(outlet));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(frame);
    return label;
}

CDialogBaseView* buildLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(420, 134);

    // The factory hands over an owning pointer; release() gives that up, and the parent set next
    // takes over deleting the widget.
    CImageView* image = CCustomControls::newCustomImageView(QRect(18, 16, 32, 32), kSheetBitmap32, kNoticeCell).release();
    image->setParent(view);
    image->setObjectName(QStringLiteral("mImageView"));

    QLabel* attention = newLabel(view, "mAttentionLabel", text("IDC_STATIC_CAP1"), QRect(66, 14, 336, 20));
    QFont bold = attention->font();
    bold.setBold(true);
    attention->setFont(bold);
    newLabel(view, "mAttentionDescription", text("IDC_STATIC_CAP2"), QRect(66, 38, 336, 36));
    newLabel(view, "mProgressLabel", text("IDC_STATIC_PROGRESS"), QRect(66, 82, 336, 18));

    QProgressBar* bar = CCustomControls::newEditProgressWithFrame(QRect(66, 104, 336, 14)).release();
    bar->setRange(0, CDialogRestartConnection::kProgressMaximum);
    bar->setValue(0);
    bar->setParent(view);
    bar->setObjectName(QStringLiteral("mProgress"));
    return view;
}

}  // namespace

CDialogBaseView* CDialogRestartConnection::makeView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildLayout);
    return loadLayout(kLayout);
}

CDialogRestartConnection::CDialogRestartConnection() : CDialogRestartConnection(makeView()) {}

CDialogRestartConnection::CDialogRestartConnection(CDialogBaseView* view)
    : CDialogBase(view, Setup{kLayout, DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // The parameter hides the method of the same name, hence this->view().
    mProgress = this->view()->findChild<QProgressBar*>(QStringLiteral("mProgress"));
}

bool CDialogRestartConnection::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    // Started after the base class has done its part, whose result is still what the caller gets.
    setTimer(kProgressTimer, kTickSeconds);
    return shown;
}

void CDialogRestartConnection::closeOnNextTimeout()
{
    setTimer(kCloseTimer, kTickSeconds);
}

void CDialogRestartConnection::onTimer(quint32 number)
{
    switch (number) {
    case kProgressTimer: {
        // Stopping and setting the timer anew makes each tick a single shot, counted from the end
        // of the step before.
        killTimer(kProgressTimer);
        const int next = mProgress->value() + 1;
        // The bar does reach its end: 99 gives 100, and the next step, 101, is over the maximum
        // and gives 0.
        mProgress->setValue(next > kProgressMaximum ? 0 : next);
        mProgress->update();
        setTimer(kProgressTimer, kTickSeconds);
        break;
    }
    case kCloseTimer:
        // Stopped first, so that this timer does not fire again while the dialog is closing.
        killTimer(kCloseTimer);
        externAbortModal(0);
        break;
    default:
        CDialogBase::onTimer(number);
        break;
    }
}
