/*
 * Builds the about box and fills in the two version texts. The layout builder creates labels that
 * carry only object names, and the constructor finds them again by those names to set captions and
 * versions, so a name must change in both places. The builder is registered on first use.
 */
#include "Client/Dialogs/DialogAbout.h"

#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QGridLayout>
#include <QLabel>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogAbout");
// The program's picture in the 32-point sheet.
constexpr uint32_t kProgramCell = 38;

// The caption and version labels start without text; the constructor dereferences what findChild
// returns for them, so leaving one out would crash there.
CDialogBaseView* buildAboutView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(18, 18, 18, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The picture spans the three text rows and stays at the top when the notice wraps.
    grid->addWidget(image(view, "mImageView", kSheetBitmap32, kProgramCell), 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(label(view, "mAppLabel", nullptr), 0, 1);
    grid->addWidget(label(view, "mAppVersionLabel", nullptr), 0, 2);
    grid->addWidget(label(view, "mApiLabel", nullptr), 1, 1);
    grid->addWidget(label(view, "mApiVersionLabel", nullptr), 1, 2);
    // A plain label in the labels' font: the notice wraps rather than being cut.
    auto* notice = named(new QLabel(text("IDS_ABOUT_LEGAL"), view), "mCrLabel");
    // The font is looked up through the view, so mAppLabel has to be created before this line.
    notice->setFont(view->findChild<QLabel*>(QStringLiteral("mAppLabel"))->font());
    notice->setWordWrap(true);
    grid->addWidget(notice, 2, 1, 1, 2);
    // Spare width goes to the version column, which keeps the captions close to their values.
    grid->setColumnStretch(2, 1);
    view->setMinimumWidth(400);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogAbout::loadAboutLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildAboutView);
    return loadLayout(kLayout);
}

QString CDialogAbout::clientShortVersion()
{
    // The macro must expand to a string literal, because QStringLiteral builds the string at
    // compile time.
    return QStringLiteral(QORVEL_SHORT_VERSION);
}

CDialogAbout::CDialogAbout()
    : CDialogBase(loadAboutLayout(), Setup{kLayout, DialogFlag::OK, {}, DialogWindowFlag::Closable})
{
    const CDialogBaseView* v = view();
    window()->setTitle(StringCustom::newWithResourceKey(QStringLiteral("qorvel® Client")));
    v->findChild<QLabel*>(QStringLiteral("mAppLabel"))->setText(QStringLiteral("Client:"));
    v->findChild<QLabel*>(QStringLiteral("mApiLabel"))->setText(QStringLiteral("QVAPI:"));
    mAppVersionLabel = v->findChild<QLabel*>(QStringLiteral("mAppVersionLabel"));
    mApiVersionLabel = v->findChild<QLabel*>(QStringLiteral("mApiVersionLabel"));
    // A short version of "0.1" is shown as "0.1 Beta".
    mAppVersionLabel->setText(QStringLiteral("%1 Beta").arg(clientShortVersion()));
    mApiVersionLabel->setText(QStringLiteral("%1 Beta").arg(QLatin1String(kApiVersion)));
}
