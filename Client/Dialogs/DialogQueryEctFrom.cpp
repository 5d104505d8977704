/*
 * Asks for a single phone number and keeps it in mEctFromNumber. The view is built with fixed
 * coordinates, registered under kLayout on first use and loaded by makeView() before the base
 * class is constructed. The input field is then found by its object name, and its text is copied
 * only when the base class lets OK end the dialog.
 */
#include "Client/Dialogs/DialogQueryEctFrom.h"

#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLabel>
#include <QLineEdit>

namespace {

constexpr uint32_t kPhoneCell = 6;

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

CDialogBaseView* buildLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(440, 124);

    // The factory hands over ownership; release() gives it up and setParent() passes it to the
    // view, which deletes its children. The label and the input field below follow the same
    // pattern.
    CImageView* image = CCustomControls::newCustomImageView(QRect(18, 16, 32, 32), kSheetBitmap32, kPhoneCell).release();
    image->setParent(view);
    image->setObjectName(QStringLiteral("mImageView"));

    QLabel* label = CCustomControls::newLabelWithFrame(QRect(66, 86, 110, 21), 0, text("IDC_STATIC_ECTFROM")).release();
    label->setParent(view);
    label->setObjectName(QStringLiteral("mNumberLabel"));

    // The hint wraps, in the labels' font.
    auto* description = new QLabel(text("IDC_STATIC_TEXTECT"), view);
    description->setObjectName(QStringLiteral("mNumberDescription"));
    description->setFont(label->font());
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No layout manager moves these controls, so the numbers must fit together: the hint ends at y
    // 74, above the row starting at 84, and at x 66 + 356 = 422, level with the input field's 180
    // + 242.
    description->setGeometry(66, 14, 356, 60);

    QLineEdit* edit = CCustomControls::newTextfieldWithFrame(QRect(180, 84, 242, 24)).release();
    // The factory's fields are plain; this one is the input of the dialog.
    edit->setFrame(true);
    QPalette white = edit->palette();
    white.setColor(QPalette::Base, Qt::white);
    edit->setPalette(white);
    edit->setAutoFillBackground(true);
    edit->setParent(view);
    edit->setObjectName(QStringLiteral("mNumberEdit"));
    return view;
}

}  // namespace

CDialogBaseView* CDialogQueryEctFrom::makeView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildLayout);
    return loadLayout(kLayout);
}

CDialogQueryEctFrom::CDialogQueryEctFrom() : CDialogQueryEctFrom(makeView()) {}

CDialogQueryEctFrom::CDialogQueryEctFrom(CDialogBaseView* view)
    : CDialogBase(view, Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // The parameter hides the method of the same name, hence this->view().
    mNumberEdit = this->view()->findChild<QLineEdit*>(QStringLiteral("mNumberEdit"));
}

bool CDialogQueryEctFrom::onButtonOk()
{
    // The base class decides first; if it returns false, the earlier number stays. The text is
    // taken as typed and may be empty.
    const bool ended = CDialogBase::onButtonOk();
    if (ended)
        mEctFromNumber = mNumberEdit->text();
    return ended;
}
