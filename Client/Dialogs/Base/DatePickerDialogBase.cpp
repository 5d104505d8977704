/*
 * Builds and runs the shared part of the date, date-and-time and time dialogs. One builder makes
 * all three layouts, leaving out the controls a kind does not need, and the constructor finds them
 * by object name, so a pointer is null where its control is absent. mCurrentSelectedDate is the
 * single source of truth: each control reports to updateDate(), which changes that value, pushes
 * it to the other controls with showSelectedDate() and redraws the text lines and week with
 * updateDisplay(). Values coming from outside are shown when onDisplay() runs.
 */
#include "Client/Dialogs/Base/DatePickerDialogBase.h"

#include "Client/Categories/FontCustom.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/DatePickerDates.h"
#include "Client/CustomControls/DatePickerYearMonthSelector.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using DialogKit::named;
using DialogKit::text;

// A label of the toolkit with the given title, named by its outlet.
QLabel* newLabel(QWidget* parent, const char* outlet, const QString& title)
{
    // The title is finished text, so it is set directly instead of being passed as a resource key.
    QLabel* made = DialogKit::label(parent, outlet, "");
    made->setText(title);
    return made;
}

using Kind = CDatePickerDialogBase::Kind;

constexpr uint32_t kPictureCell = 41;
constexpr const char* kTimePattern = "HH:mm:ss";
constexpr const char* kDateTimePattern = "dd.MM.yyyy HH:mm:ss";

const QString kDateLayout = QStringLiteral("DialogDatePickerView");
const QString kDateTimeLayout = QStringLiteral("DialogDateTimePickerView");
const QString kTimeLayout = QStringLiteral("DialogTimePickerView");

// The view of one of the three layouts, its controls named by their outlets.
CDialogBaseView* buildPickerView(Kind kind)
{
    auto* view = new CDialogBaseView;
    const bool withDate = kind != Kind::Time;
    const bool withTime = kind != Kind::Date;

    auto* image = named(new CImageView(view), "m_ImageView");
    image->setIconToolbar(kSheetBitmap26, kPictureCell);
    image->setFixedSize(CImageToolbar::getBitmap26Size().toSize());
    QLabel* top1 = newLabel(view, "mTop1Label", QString());
    // Falls back to the label's own font when no bold font of size 13 is available. The minimum
    // width below is measured with this same font.
    const QFont bold = FontCustom::getDefaultBoldFontWithSize(13).value_or(top1->font());
    top1->setFont(bold);
    // Room for the longest top line, so that no text is ever cut.
    top1->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 8);
    QLabel* top2 = newLabel(view, "mTop2Label", QString());

    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(14, 14, 14, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(image, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(top1);
    lines->addWidget(top2);
    heading->addLayout(lines, 1);
    // The row counter moves on only for parts that exist. The Now button therefore lands in row 3
    // of the date dialog, row 4 with date and time, and row 2 with time only.
    int row = 0;
    grid->addLayout(heading, row++, 0, 1, 2);

    if (withDate) {
        grid->addWidget(newLabel(view, "mDateLabel", text("IDS_DATE")), row, 0, Qt::AlignTop | Qt::AlignLeft);
        auto* picker = named(new CDatePickerYearMonthSelector(view), "mDatePicker");
        grid->addWidget(picker, row++, 1);
        grid->addWidget(newLabel(view, "mCalenderWeekLabel", text("IDS_CALWEEK")), row, 0);
        auto* week = named(new QComboBox(view), "mCalenderWeek");
        // The combo box is still empty when the view is sized, so room for its numbers has to be
        // reserved here.
        week->setMinimumContentsLength(3);
        grid->addWidget(week, row++, 1, Qt::AlignLeft);
    }
    if (withTime) {
        grid->addWidget(newLabel(view, "mTimeLabel", text("IDS_TIME")), row, 0);
        auto* time = named(new QDateTimeEdit(view), "mTimePicker");
        time->setDisplayFormat(QString::fromLatin1(kTimePattern));
        grid->addWidget(time, row++, 1, Qt::AlignLeft);
    }
    // release() gives up the smart pointer's ownership; the setParent() call below hands the
    // button to the view.
    auto* now = named(CCustomControls::newDialogButtonWithFrame(QRect(), 0, text("IDC_BUTTON_NOW")).release(),
                      "mNowButton");
    now->setParent(view);
    grid->addWidget(now, row++, 1, Qt::AlignRight);
    view->adjustSize();
    return view;
}

// Can be called before every dialog, since names already registered are skipped. The builder
// copies kind into its capture because it runs long after this loop has ended.
void registerPickerLayouts()
{
    const std::pair<const QString*, Kind> layouts[] = {
        {&kDateLayout, Kind::Date}, {&kDateTimeLayout, Kind::DateTime}, {&kTimeLayout, Kind::Time}};
    for (const auto& [name, kind] : layouts)
        if (!CDialogBase::hasLayout(*name))
            CDialogBase::registerLayout(*name, [kind = kind] { return buildPickerView(kind); });
}

}  // namespace

CDialogBaseView* CDatePickerDialogBase::loadPickerLayout(const QString& layout)
{
    registerPickerLayouts();
    return loadLayout(layout);
}

// The kind and the layout name are passed separately and have to match: updateDisplay() goes by
// the kind, while the existing controls come from the layout. The date starts at the current
// moment, so the dialog has a valid value even if setSelectedDate() is never called.
CDatePickerDialogBase::CDatePickerDialogBase(Kind kind, const QString& layout)
    : CDialogBase(loadPickerLayout(layout),
                  Setup{layout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_Kind(kind), mCurrentSelectedDate(QDateTime::currentDateTime())
{
    CDialogBaseView* v = view();
    m_ImageView = v->findChild<CImageView*>(QStringLiteral("m_ImageView"));
    mTop1Label = v->findChild<QLabel*>(QStringLiteral("mTop1Label"));
    mTop2Label = v->findChild<QLabel*>(QStringLiteral("mTop2Label"));
    mDatePicker = v->findChild<CDatePickerYearMonthSelector*>(QStringLiteral("mDatePicker"));
    mCalenderWeek = v->findChild<QComboBox*>(QStringLiteral("mCalenderWeek"));
    mNowButton = v->findChild<QPushButton*>(QStringLiteral("mNowButton"));
    mDateLabel = v->findChild<QLabel*>(QStringLiteral("mDateLabel"));
    mCalenderWeekLabel = v->findChild<QLabel*>(QStringLiteral("mCalenderWeekLabel"));
    mTimePicker = v->findChild<QDateTimeEdit*>(QStringLiteral("mTimePicker"));
    mTimeLabel = v->findChild<QLabel*>(QStringLiteral("mTimeLabel"));

    window()->setTitle(text("IDS_CALENDAR"));
    if (mDatePicker)
        connect(mDatePicker, &CDatePickerYearMonthSelector::dateChangedByUser, this,
                [this] { updateDate(mDatePicker); });
    // dateTimeChanged also fires when the program sets the field. Without the m_Showing test,
    // showSelectedDate() would report its own change back to updateDate().
    if (mTimePicker)
        connect(mTimePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!m_Showing)
                updateDate(mTimePicker);
        });
    // activated is emitted for a choice by the user but not for setCurrentIndex(), so the week
    // list needs no such guard.
    if (mCalenderWeek)
        connect(mCalenderWeek, &QComboBox::activated, this, [this] { updateDate(mCalenderWeek); });
    if (mNowButton)
        connect(mNowButton, &QPushButton::clicked, this, [this] { updateDate(mNowButton); });
    fillWeekList();
}

// Refuses invalid dates and whole-second values of 0 or less: one second after the epoch is kept,
// the epoch itself is not. The controls are not touched here, so a call while the dialog is open
// does not show until the next refresh.
void CDatePickerDialogBase::setSelectedDate(const QDateTime& date)
{
    if (date.isValid() && date.toSecsSinceEpoch() > 0)
        mCurrentSelectedDate = date;
}

bool CDatePickerDialogBase::onDisplay()
{
    showSelectedDate(nullptr);
    updateDisplay();
    return CDialogBase::onDisplay();
}

// Leaves out the control that caused the change, so a field the user is typing in is not rewritten
// under the cursor. Null updates them all.
void CDatePickerDialogBase::showSelectedDate(QObject* except)
{
    m_Showing = true;
    if (mDatePicker && mDatePicker != except)
        mDatePicker->setDateValue(mCurrentSelectedDate);
    if (mTimePicker && mTimePicker != except)
        mTimePicker->setDateTime(mCurrentSelectedDate.toLocalTime());
    m_Showing = false;
}

void CDatePickerDialogBase::updateDate(QObject* sender)
{
    // A null sender must be turned away first, since it would equal the pointer of a control this
    // dialog lacks, such as mDatePicker in the time dialog, and that pointer would then be used.
    if (!sender)
        return;
    if (sender == mDatePicker) {
        mCurrentSelectedDate = mDatePicker->dateValue();
    } else if (sender == mTimePicker) {
        // The field holds a full date as well as the time it displays. showSelectedDate() keeps
        // that date current, so changing the time does not move the day.
        mCurrentSelectedDate = mTimePicker->dateTime();
    } else if (sender == mCalenderWeek) {
        // toInt() gives 0 for text that is not a number, and the test below then leaves the date
        // unchanged.
        const int week = mCalenderWeek->currentText().toInt();
        if (week > 0)
            mCurrentSelectedDate = DatePickerDates::withWeek(mCurrentSelectedDate, week);
    } else if (sender == mNowButton) {
        mCurrentSelectedDate = QDateTime::currentDateTime();
    } else {
        return;
    }
    // When the Now button is the sender, neither input control matches it, so both are refreshed.
    showSelectedDate(sender);
    updateDisplay();
}

// The year is the one the week belongs to, as reported by weekNumber(); near New Year it can
// differ from the calendar year of the date.
void CDatePickerDialogBase::fillWeekList()
{
    if (!mCalenderWeek)
        return;
    int weekYear = 0;
    DatePickerDates::weekNumber(mCurrentSelectedDate, &weekYear);
    // A year with 53 weeks lists the 53rd, so that every date's week can be shown and chosen.
    const int weeks = DatePickerDates::weeksInYear(weekYear);
    // The items are the numbers from 1 up to the count, so an equal count means an equal list and
    // the selection can stay. Only a change such as 52 to 53 weeks rebuilds it.
    if (mCalenderWeek->count() == weeks)
        return;
    mCalenderWeek->clear();
    for (int week = 1; week <= weeks; ++week)
        mCalenderWeek->addItem(QString::number(week));
}

// The time dialog shows just the time and returns early. The other kinds show the date line, the
// day counter and the week.
void CDatePickerDialogBase::updateDisplay()
{
    const QDateTime local = mCurrentSelectedDate.toLocalTime();
    if (m_Kind == Kind::Time) {
        if (mTop1Label)
            mTop1Label->setText(local.toString(QString::fromLatin1(kTimePattern)));
        if (mTop2Label)
            mTop2Label->setText(QString());
        return;
    }
    const char* pattern = m_Kind == Kind::Date ? DatePickerDates::kDatePattern : kDateTimePattern;
    if (mTop1Label)
        mTop1Label->setText(local.toString(QString::fromLatin1(pattern)));
    if (mTop2Label)
        mTop2Label->setText(DatePickerDates::dayCounter(mCurrentSelectedDate));
    if (mCalenderWeek) {
        // The list must fit the year before the index is set: week 53 has index 52, which does not
        // exist in a list of 52 entries.
        fillWeekList();
        mCalenderWeek->setCurrentIndex(DatePickerDates::weekNumber(mCurrentSelectedDate) - 1);
    }
}
