/*
 * Puts a choice between two radio buttons, one occurrence or the whole series, in a dialog shared
 * by two questions. The classes at the end differ only in the Texts they pass to the common
 * constructor. That constructor registers a view builder under the layout's name, loads the view
 * and finds the buttons again by the object names the builder gave them. The answer is read from
 * the buttons on OK, not while the user clicks.
 */
#include "Client/Dialogs/DialogOccurrence.h"

#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

constexpr uint32_t kSymbolCell = 25;

// The outlet arguments are object names for findChild(), the key arguments are resource keys for
// the visible texts; mixing them up would leave the constructor with null buttons.
CDialogBaseView* buildView(const char* question, const char* group, const char* occurrenceOutlet, const char* occurrenceKey,
                           const char* seriesOutlet, const char* seriesKey)
{
    auto* view = new CDialogBaseView;
    QLabel* title = label(view, "mLabelTitle", nullptr);
    // The title is the appointment's subject, so anything in it that looks like markup must appear
    // literally.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* quote = named(new QLabel(text(question), view), "mLableQuote");
    quote->setWordWrap(true);

    auto* occurrence = named(new QRadioButton(text(occurrenceKey), view), occurrenceOutlet);
    auto* series = named(new QRadioButton(text(seriesKey), view), seriesOutlet);
    auto* choices = named(new QButtonGroup(view), group);
    choices->addButton(occurrence);
    choices->addButton(series);
    // QButtonGroup is exclusive by default, so one button stays checked from here on, and OK
    // without a click means the single occurrence.
    occurrence->setChecked(true);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(title);
    lines->addWidget(quote);
    lines->addWidget(occurrence);
    lines->addWidget(series);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(12);
    row->addWidget(image(view, "mImageView", kSheetBitmap32, kSymbolCell), 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    view->setMinimumWidth(400);
    view->adjustSize();
    return view;
}

}  // namespace

COccurrenceOrSeriesDialog::COccurrenceOrSeriesDialog(const Texts& t)
    : CDialogBase(
          [&t] {
              // Runs before the base class is constructed, so it may use the argument t but no
              // member of the dialog.
              const QString name = QString::fromLatin1(t.layout);
              // The registered builder copies t because it can outlive the constructor's argument.
              // The copied pointers stay valid since both derived classes pass string literals.
              if (!hasLayout(name))
                  registerLayout(name, [t] {
                      return buildView(t.question, t.group, t.occurrenceOutlet, t.occurrence, t.seriesOutlet, t.series);
                  });
              return loadLayout(name);
          }(),
          Setup{QString::fromLatin1(t.layout), DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    window()->setWindowTitle(text(t.title));
    mLabelTitle = view()->findChild<QLabel*>(QStringLiteral("mLabelTitle"));
    mOccurrence = view()->findChild<QRadioButton*>(QString::fromLatin1(t.occurrenceOutlet));
    mSeries = view()->findChild<QRadioButton*>(QString::fromLatin1(t.seriesOutlet));
}

void COccurrenceOrSeriesDialog::setTitle(const QString& title) { mLabelTitle->setText(title); }

bool COccurrenceOrSeriesDialog::onButtonOk()
{
    // The occurrence counts unless the series was chosen.
    m_bOccurrence = !mSeries->isChecked();
    // Called last, so the answer is already in place when the base class handles OK.
    return CDialogBase::onButtonOk();
}

// Texts is filled by position: layout, title, occurrence, series, question, group, then the two
// outlets. All are plain strings, so a swapped pair would still compile.
CDialogOpenRecurrence::CDialogOpenRecurrence()
    : COccurrenceOrSeriesDialog({"DialogOpenRecurrence", "IDD_RECURRENCE_INSTANCE", "IDC_RADIO_OPEN1", "IDC_RADIO_OPEN2",
                                 "IDC_STATIC_RCAPTION", "mRadioSeriesOpen", "mRadioOpenSingle", "mRadioOpenSeries"})
{
}

// Needs a layout name of its own: with a shared one, hasLayout() would find the other dialog's
// builder and show its question.
CDialogCalConfirmDelete::CDialogCalConfirmDelete()
    : COccurrenceOrSeriesDialog({"DialogCalConfirmDelete", "IDD_CONFIRM_DELETE_RECUR", "IDC_RADIO_INSTANCE",
                                 "IDC_RADIO_DELETEWHOLE", "IDC_STATIC_RCAPTION_DELETE", "mRadioSeriesDelete",
                                 "mRadioDeleteSingle", "mRadioDeleteSeries"})
{
}
