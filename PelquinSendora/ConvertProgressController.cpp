/*
 * Shows how far the page preview has come, driven by the progress messages that FaxPreview posts
 * to the main thread. The layout is registered once under its name and loaded for each window,
 * whose labels and bar are then found by object name. The window observes the messages from its
 * constructor to its destructor and counts them itself to know the page.
 */
#include "PelquinSendora/ConvertProgressController.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/Notification.h"
#include "PelquinSendora/FaxPreview.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

// With 50 pages, page 49 reports 49 * 100 / 50 = 98, which already fills the bar; 97 is still
// shown as 97.
constexpr int kFullAbove = 97;

CDialogBaseView* buildProgressView()
{
    auto* view = new CDialogBaseView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 16);
    // The object names must match those the constructor searches for, as it uses the found widgets
    // without a null check.
    column->addWidget(named(new QLabel(view), "mdescriptionTextLabel"));
    auto* bar = named(new QProgressBar(view), "mprogressBar");
    bar->setMinimumWidth(320);
    bar->setTextVisible(false);
    column->addWidget(bar);
    column->addWidget(named(new QLabel(view), "msitesTextLabel"));
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* ConvertProgressController::loadProgressLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildProgressView);
    return loadLayout(kLayout);
}

ConvertProgressController::ConvertProgressController()
    : CDialogBase(loadProgressLayout(), Setup{kLayout, 0, {{DialogFlag::Cancel, QStringLiteral("Abbrechen")}}, 0})
{
    mdescriptionTextLabel = view()->findChild<QLabel*>(QStringLiteral("mdescriptionTextLabel"));
    mprogressBar = view()->findChild<QProgressBar*>(QStringLiteral("mprogressBar"));
    msitesTextLabel = view()->findChild<QLabel*>(QStringLiteral("msitesTextLabel"));
    window()->setTitle(QStringLiteral("Pelquin Sendora"));
    mdescriptionTextLabel->setText(QStringLiteral("Vorschau wird erstellt..."));
    msitesTextLabel->clear();
    mprogressBar->setRange(0, 100);
    mprogressBar->setValue(0);
    NotificationCenter::defaultCenter().addObserver(FaxPreview::kProgressMessage, this,
                                                    [this](const BusNotification& n) { refreshTheProgressBar(n); });
}

ConvertProgressController::~ConvertProgressController()
{
    // The observer's lambda holds this, so it must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ConvertProgressController::refreshTheProgressBar(const BusNotification& notification)
{
    const int pages = notification.message();
    const int progress = notification.parameter().toInt();
    ++m_counter;
    // The first message comes before any page is converted, so the count runs one ahead of the
    // finished pages. With 4 pages the start shows "Seite 1/4", the end of page 1 shows "Seite
    // 2/4", and the fifth message leaves "Seite 4/4" standing.
    if (m_counter <= pages) {
        msitesTextLabel->setText(QStringLiteral("Seite %1/%2").arg(m_counter).arg(pages));
        // Painted at once, without waiting for the event loop to get to it.
        msitesTextLabel->repaint();
    }
    mprogressBar->setValue(progress > kFullAbove ? 100 : progress);
}
