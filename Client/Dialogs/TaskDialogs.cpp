/*
 * Both questions come from one view builder, registered as a layout under each dialog's name. The
 * constructors find the controls by object name, set their texts and then fit the window. OK
 * copies the chosen radio button into a member, which the two Ask functions read once the modal
 * run has ended.
 */
#include "Client/Dialogs/TaskDialogs.h"

#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogFit.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const QString kAcceptLayout = QStringLiteral("DialogTaskAccept");
const QString kDeleteLayout = QStringLiteral("DialogTaskDelete");
constexpr uint32_t kSymbolCell = 25;

// A question with two choices, the first chosen.
CDialogBaseView* buildView(const char* matrix, const char* first, const char* second, bool withImage)
{
    auto* view = new CDialogBaseView;
    // The question is a sentence or two: it wraps, where a cut label would lose its end.
    QLabel* quote = named(new QLabel(view), "mLableQuote");
    quote->setTextFormat(Qt::PlainText);
    quote->setWordWrap(true);
    // The constructors look the controls up by these names, so a name changed here must be changed
    // there too, or findChild() returns null.
    auto* one = named(new QRadioButton(view), first);
    auto* two = named(new QRadioButton(view), second);
    auto* group = named(new QButtonGroup(view), matrix);
    group->addButton(one);
    group->addButton(two);
    // OK without a click therefore means the first choice: editing first in the accept dialog,
    // marking completed (1) in the delete dialog.
    one->setChecked(true);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(quote);
    lines->addWidget(one);
    lines->addWidget(two);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(12);
    if (withImage)
        row->addWidget(image(view, "mImageView", kSheetBitmap32, kSymbolCell), 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    // Set before adjustSize(), so that the size it picks is at least this wide.
    view->setMinimumWidth(380);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogTaskAccept::loadView()
{
    // Only the first dialog registers the layout; later ones load it by name.
    if (!hasLayout(kAcceptLayout))
        registerLayout(kAcceptLayout,
                       [] { return buildView("mRadioTaskAccept", "mRadioCellEditBefore", "mRadioCellAccept", true); });
    return loadLayout(kAcceptLayout);
}

// loadView() is static because it runs as an argument of the base constructor, before this class's
// members exist. The control pointers can only be set in the body, after their null initializers
// have run.
CDialogTaskAccept::CDialogTaskAccept()
    : CDialogBase(loadView(), Setup{kAcceptLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    window()->setWindowTitle(text("IDD_TASK_ACCEPT"));
    mLableQuote = view()->findChild<QLabel*>(QStringLiteral("mLableQuote"));
    mRadioCellEditBefore = view()->findChild<QRadioButton*>(QStringLiteral("mRadioCellEditBefore"));
    mRadioCellAccept = view()->findChild<QRadioButton*>(QStringLiteral("mRadioCellAccept"));
    mRadioCellAccept->setText(text("IDC_RADIO_NOEDIT"));
    mRadioCellEditBefore->setText(text("IDC_RADIO_EDIT"));
    mLableQuote->setText(text("IDC_STATIC_TEXT_TASK_ACCEPT"));
    // Must follow the texts: the builder sized the view while the labels were still empty.
    growToFitView(*this);
}

void CDialogTaskAccept::setDeclining()
{
    window()->setWindowTitle(text("IDS_DECLININGTASK"));
    mLableQuote->setText(text("IDS_DECLINECAPTION"));
    // The decline text may wrap to another number of lines, so the window is fitted again. The two
    // choices keep their texts.
    growToFitView(*this);
}

bool CDialogTaskAccept::onButtonOk()
{
    // After Cancel this never runs and the member stays false, which looks the same as answering
    // at once; AskTaskAnswer() therefore checks the modal result first.
    m_bEditBefore = mRadioCellEditBefore->isChecked();
    return CDialogBase::onButtonOk();
}

CDialogBaseView* CDialogTaskDelete::loadView()
{
    if (!hasLayout(kDeleteLayout))
        registerLayout(kDeleteLayout,
                       [] { return buildView("mRadioTaskDelete", "mRadioCellMarkComplete", "mRadioCellDecline", false); });
    return loadLayout(kDeleteLayout);
}

CDialogTaskDelete::CDialogTaskDelete()
    : CDialogBase(loadView(), Setup{kDeleteLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    window()->setWindowTitle(text("IDD_QUERY_TASKDELETE"));
    mLableQuote = view()->findChild<QLabel*>(QStringLiteral("mLableQuote"));
    mRadioCellMarkComplete = view()->findChild<QRadioButton*>(QStringLiteral("mRadioCellMarkComplete"));
    mRadioCellDecline = view()->findChild<QRadioButton*>(QStringLiteral("mRadioCellDecline"));
    mRadioCellMarkComplete->setText(text("IDC_RADIO_COMPLETE"));
    mRadioCellDecline->setText(text("IDC_RADIO_DECLINE"));
    mLableQuote->setText(text("IDC_STATIC_TASKDELETE"));
    growToFitView(*this);
}

bool CDialogTaskDelete::onButtonOk()
{
    // Stays kNotAnswered (3) until OK is pressed.
    mMarkComplete = mRadioCellDecline->isChecked() ? kDecline : kMarkComplete;
    return CDialogBase::onButtonOk();
}

// The result has three states: no value after Cancel, true to edit first, false to answer at once.
// Testing the optional itself tells only whether the user pressed OK.
std::optional<bool> AskTaskAnswer(bool accept)
{
    CDialogTaskAccept dialog;
    if (!accept)
        dialog.setDeclining();
    if (dialog.runModal() != DialogResult::OK)
        return std::nullopt;
    return dialog.editBefore();
}

int AskTaskDelete()
{
    CDialogTaskDelete dialog;
    return dialog.runModal() == DialogResult::OK ? dialog.markComplete() : CDialogTaskDelete::kNotAnswered;
}
