/*
 * Edits the time, the pattern and the range of a recurring appointment. setCalendarItem keeps a
 * copy of the rule's record and the item's flags, onDisplay fills the controls with defaults from
 * the start, and readRule then puts the values of an existing rule over them. While the user
 * edits, the time handlers keep m_startDate, m_stopDate and m_nDuration in step. onButtonYes
 * writes the controls back through writeRule, checks the result and accepts it; onButtonOk removes
 * the series, and onButtonCancel restores the copy. Once m_fEnded is set, these three do nothing
 * more.
 */
#include "Client/Dialogs/DialogRecurrence.h"

#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/ReminderLeadTimes.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

using namespace DialogKit;
namespace Rules = AppointmentFormRules;

namespace {

const QString kLayout = QStringLiteral("DialogRecurrence");
// With this bit in m_dwCalViewFlags the dialog offers the minutes kind and hides the stop time and
// the duration.
constexpr uint32_t kFlagAutomationTimer = 0x01;
constexpr uint32_t kArrowCell = 401, kClockCell = 402;
constexpr std::array<uint32_t, 5> kPageCells = {30, 31, 32, 33, 30};  // daily, weekly, monthly, yearly, minutes
// The arrays for pages and radio buttons are indexed by the kind, which is also the button's id in
// its group and, plus 1, the recurrence type in the record. Their order must not change on its
// own.
constexpr std::array<const char*, 5> kPageNames = {"mViewDaily", "mViewWeekly", "mViewMonthly", "mViewYearly", "mViewMinutly"};
constexpr std::array<const char*, 5> kRadioNames = {"mRadioDaily", "mRadioWeekly", "mRadioMonthly", "mRadioYearly",
                                                    "mRadioMinutly"};
constexpr std::array<const char*, 5> kRadioKeys = {"IDC_RADIO_DAILY", "IDC_RADIO_WEEKLY", "IDC_RADIO_MONTHLY",
                                                   "IDC_RADIO_YEARLY", "IDC_RADIO_MINUTLY"};
// Weekday check boxes, Sunday first, and their texts.
constexpr std::array<const char*, 7> kDayNames = {"mWeeklyCheckSunday",   "mWeeklyCheckMonday", "mWeeklyCheckTuesday",
                                                  "mWeeklyCheckWednesday", "mWeeklyCheckThursday", "mWeeklyCheckFriday",
                                                  "mWeeklyCheckSaturday"};
// Index d of both day arrays is also bit d of the weekday mask that readRule and writeRule use, so
// Sunday has to stay first.
constexpr std::array<const char*, 7> kDayKeys = {"IDS_SUNDAY",   "IDS_MONDAY", "IDS_TUESDAY", "IDS_WEDNESDAY",
                                                 "IDS_THURSDAY", "IDS_FRIDAY", "IDS_SATURDAY"};
// The largest interval of the minutes kind: the record keeps it in seconds in 16 bits.
constexpr int kMaxTimerMinutes = 65535 / 60;

// A one-colour symbol of the symbol sheet drawn in the palette's text colour: the sheet's glyph is
// dark, and on the group boxes of a dark palette it could hardly be seen.
class PaletteSymbol : public CImageView
{
public:
    using CImageView::CImageView;

protected:
    // Draws the glyph into an image of its own and recolours it there. SourceIn works on whatever
    // is already painted, so used directly on the widget it would colour the background too.
    void paintEvent(QPaintEvent*) override
    {
        // The image has the screen's real pixels and the ratio keeps the drawing coordinates
        // logical: at a ratio of 2 a 16 by 16 symbol is drawn into 32 by 32 pixels and stays
        // sharp.
        const qreal ratio = devicePixelRatioF();
        QImage glyph(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels; leftovers in them would be coloured along with the
        // glyph.
        glyph.fill(Qt::transparent);
        {
            QPainter painter(&glyph);
            CImageToolbar::drawBitmapInView(painter, QRectF(rect()), imageToolbar(), imageIndex());
            // Keeps the transparency of what is drawn and replaces its colour, so the fill shows
            // only in the shape of the glyph.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(rect(), palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                     QPalette::WindowText));
        }
        QPainter(this).drawImage(QPointF(0, 0), glyph);
    }
};

CImageView* symbol(QWidget* parent, const char* outlet, uint32_t cell)
{
    auto* made = named(new PaletteSymbol(parent), outlet);
    made->setIconToolbar(kSheetSymbols, cell);
    made->setFixedSize(16, 16);
    return made;
}

QRadioButton* radio(QWidget* parent, const char* outlet, const char* key)
{
    return named(new QRadioButton(text(key), parent), outlet);
}

// Takes any text of up to 4 characters, letters included; bringing it into a valid range is left
// to writeRule.
QLineEdit* numberField(QWidget* parent, const char* outlet)
{
    auto* field = named(new QLineEdit(parent), outlet);
    field->setFixedWidth(44);
    field->setMaxLength(4);
    return field;
}

QComboBox* popup(QWidget* parent, const char* outlet)
{
    auto* box = named(new QComboBox(parent), outlet);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QComboBox* timeBox(QWidget* parent, const char* outlet, int width)
{
    auto* box = named(new QComboBox(parent), outlet);
    box->setEditable(true);
    // Typed text must not become a list entry: onDurationTimeChanged uses the row number to look
    // up the minutes, and an extra row would shift it.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(15);
    box->setMinimumWidth(width);
    return box;
}

// One line of controls.
QHBoxLayout* line(std::initializer_list<QWidget*> widgets)
{
    // Made without a parent; the grid that takes it through addLayout becomes its owner. The
    // stretch at the end keeps the controls together on the left.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

// One page of the pattern area, with the picture in column 0 and the controls in column 1. The
// callers cast layout() to QGridLayout, so the layout made here has to remain one.
QWidget* page(QWidget* parent, int kind)
{
    auto* made = named(new QWidget(parent), kPageNames[size_t(kind)]);
    auto* grid = new QGridLayout(made);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(image(made, "mPageImage", kSheetBitmap26, kPageCells[size_t(kind)]), 0, 0, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    return made;
}

// Builds the whole window content. The constructor finds the controls by the names and types given
// here, so renaming one means changing both places.
CDialogBaseView* buildRecurrenceView()
{
    auto* view = new CDialogBaseView;

    QGridLayout* timeGrid = nullptr;
    CBox* timeArea = box(view, "mBoxAppointedTime", "IDC_STATIC_APPOINTEDTIME", &timeGrid);
    auto* start = label(view, "mLabelStart", "IDC_STATIC_RECURSTART");
    auto* startDate = named(new CTextDatePicker(view), "mDatePickerStart");
    // Room for the whole date.
    startDate->setMinimumWidth(120);
    timeGrid->addLayout(line({start, startDate, timeBox(view, "mComboTimeStart", 70), symbol(view, "mImageArrow", kArrowCell),
                              timeBox(view, "mComboTimeEnd", 170), symbol(view, "mImageClock", kClockCell),
                              timeBox(view, "mComboTimeDuration", 120)}),
                        0, 0);
    timeGrid->addWidget(checkBox(view, "mCheckAllDay", "IDC_CHECK_ALLDAYEVENT"), 1, 0);

    QGridLayout* patternGrid = nullptr;
    CBox* pattern = box(view, "mBoxSeriesPattern", "IDC_STATIC_RECURPATTERN", &patternGrid);
    auto* kinds = named(new QWidget(pattern), "mKindColumn");
    auto* kindColumn = new QVBoxLayout(kinds);
    kindColumn->setContentsMargins(0, 0, 12, 0);
    // Gets a name like the widgets do, since the constructor fetches the group through findChild
    // as well. The kind is the button's id, which checkedId later returns.
    auto* group = named(new QButtonGroup(view), "mRadioSeriesType");
    for (int kind : {CDialogRecurrence::Daily, CDialogRecurrence::Weekly, CDialogRecurrence::Monthly,
                     CDialogRecurrence::Yearly, CDialogRecurrence::Minutes}) {
        QRadioButton* button = radio(kinds, kRadioNames[size_t(kind)], kRadioKeys[size_t(kind)]);
        group->addButton(button, kind);
        kindColumn->addWidget(button);
    }
    kindColumn->addStretch(1);
    patternGrid->addWidget(kinds, 0, 0);

    // Daily.
    QWidget* daily = page(pattern, CDialogRecurrence::Daily);
    auto* dailyGrid = static_cast<QGridLayout*>(daily->layout());
    dailyGrid->addLayout(line({radio(daily, "mDailyCheckAll", "IDC_DAILY_EVERY"), numberField(daily, "mDailyEditDays"),
                               label(daily, "mDailyLabelDays", "IDC_STATIC_DAYS")}),
                         0, 1);
    dailyGrid->addLayout(line({radio(daily, "mDailyCheckWorkday", "IDC_DAILY_WEEKDAY")}), 1, 1);
    // Weekly.
    QWidget* weekly = page(pattern, CDialogRecurrence::Weekly);
    auto* weeklyGrid = static_cast<QGridLayout*>(weekly->layout());
    weeklyGrid->addLayout(line({label(weekly, "mWeeklyLabelAll", "IDC_WEEKLY_RECUREVERY"), numberField(weekly, "mWeeklyEditWeek"),
                                label(weekly, "mWeeklyLabelWeek", "IDC_WEEKLY_STCWEEK")}),
                          0, 1);
    auto* days = new QGridLayout;
    // Monday first on screen, Sunday last.
    for (int i = 0; i < 7; ++i) {
        // For i = 0 this is 1, Monday, and for i = 6 it is 0, Sunday. With four boxes to a row,
        // Friday (i = 4) starts the second one.
        const int day = (i + 1) % 7;
        days->addWidget(checkBox(weekly, kDayNames[size_t(day)], kDayKeys[size_t(day)]), i / 4, i % 4);
    }
    weeklyGrid->addLayout(days, 1, 1);
    // Monthly.
    QWidget* monthly = page(pattern, CDialogRecurrence::Monthly);
    auto* monthlyGrid = static_cast<QGridLayout*>(monthly->layout());
    monthlyGrid->addLayout(line({radio(monthly, "mMonthlyCheckDay", "IDC_MONTHLY_DAY"), numberField(monthly, "mMonthlyEditDay"),
                                 label(monthly, "mMonthlyLabelEveryAll", "IDC_MONTHLY_OFEVERY"),
                                 numberField(monthly, "mMonthlyEditDayMonth"), label(monthly, "mMonthlyLabelDayMonth", "IDC_MONTHLY_STC1")}),
                           0, 1);
    monthlyGrid->addLayout(line({radio(monthly, "mMonthlyCheckAt", "IDC_MONTHLY_THE"), popup(monthly, "mMonthlyPopupWhichWeekDay"),
                                 popup(monthly, "mMonthlyPopupWeekDay"), label(monthly, "mMonthlyLabelEveryOf", "IDC_MONTHLY_OFEVERY2"),
                                 numberField(monthly, "mMonthlyEditAtMonth"), label(monthly, "mMonthlyLabelAtMonth", "IDC_MONTHLY_STC2")}),
                           1, 1);
    // Yearly.
    QWidget* yearly = page(pattern, CDialogRecurrence::Yearly);
    auto* yearlyGrid = static_cast<QGridLayout*>(yearly->layout());
    yearlyGrid->addLayout(line({radio(yearly, "mYearlyCheckEvery", "IDC_YEARLY_EVERY"), numberField(yearly, "mYearlyEditDay"),
                                popup(yearly, "mYearlyPopupEveryMonth")}),
                          0, 1);
    yearlyGrid->addLayout(line({radio(yearly, "mYearlyCheckAt", "IDC_YEARLY_THE"), popup(yearly, "mYearlyPopupWhichWeekDay"),
                                popup(yearly, "mYearlyPopupWeekDay"), label(yearly, "mYearlyLabelOf", "IDC_STATIC_AT"),
                                popup(yearly, "mYearlyPopupMonth")}),
                          1, 1);
    // Every n minutes.
    QWidget* minutes = page(pattern, CDialogRecurrence::Minutes);
    auto* minutesGrid = static_cast<QGridLayout*>(minutes->layout());
    minutesGrid->addLayout(line({label(minutes, "mMinutlyLabelAll", "IDC_MINUTLY_EVERY"), numberField(minutes, "mMinutlyEditDays"),
                                 label(minutes, "mMinutlyLabelMinutes", "IDS_MINUTES")}),
                           0, 1);
    minutesGrid->addLayout(line({label(minutes, "mMinutlyLabelTo", "IDC_MINUTLY_TO"), timeBox(minutes, "mMinutlyComboTo", 70)}), 1, 1);
    // The five pages lie in the same grid cell, so just one may be visible at a time. Weekly comes
    // first, matching the button the constructor checks.
    for (QWidget* p : {daily, weekly, monthly, yearly, minutes}) {
        patternGrid->addWidget(p, 0, 1, Qt::AlignTop);
        p->setVisible(p == weekly);
    }
    patternGrid->setColumnStretch(1, 1);
    // The tallest page keeps its room, so switching pages does not move the range below.
    pattern->setMinimumHeight(150);

    QGridLayout* rangeGrid = nullptr;
    CBox* range = box(view, "mBoxSeriesDuration", "IDC_STATIC_RECURRANGE", &rangeGrid);
    rangeGrid->addLayout(line({radio(range, "mCheckNoEndDate", "IDC_CHECK_NOENDDATE")}), 0, 0);
    auto* endDate = named(new CTextDatePicker(range), "mDatePickerEnd");
    endDate->setMinimumWidth(120);
    rangeGrid->addLayout(line({radio(range, "mCheckEndDate", "IDC_CHECK_ENDDATE"), endDate}), 1, 0);
    auto* endGroup = new QButtonGroup(range);
    endGroup->addButton(range->findChild<QRadioButton*>(QStringLiteral("mCheckNoEndDate")));
    endGroup->addButton(range->findChild<QRadioButton*>(QStringLiteral("mCheckEndDate")));

    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(10);
    column->addWidget(timeArea);
    column->addWidget(pattern);
    column->addWidget(range);
    view->setMinimumWidth(640);
    view->adjustSize();
    return view;
}

// The day of a local date-time at a time of day, built as a local date-time (daylight-saving days).
QDateTime at(const QDate& day, long hour, long minute)
{
    return QDateTime(day, QTime(int(hour), int(minute)), Qt::LocalTime);
}

int numberIn(const QLineEdit* field) { return integerValue(field->text()); }

// The first whole number of a text, if it begins with one.
std::optional<int> leadingNumber(const QString& text)
{
    // Tells a text without a number from the number 0. A sign counts only with a digit right
    // behind it, so "-15" goes on to the conversion, while "- 15" and an empty text give no value.
    const QString t = text.trimmed();
    if (t.isEmpty() || !(t[0].isDigit() || ((t[0] == u'-' || t[0] == u'+') && t.size() > 1 && t[1].isDigit())))
        return std::nullopt;
    return integerValue(t);
}

}  // namespace

CDialogBaseView* CDialogRecurrence::loadRecurrenceLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildRecurrenceView);
    return loadLayout(kLayout);
}

// Finds a control by name and type and gives null if either differs. The template's body stands in
// this source, so other sources cannot instantiate it.
template <class T>
T* CDialogRecurrence::outlet(const char* name) const
{
    return view()->findChild<T*>(QString::fromLatin1(name));
}

// The buttons carry unusual roles: the one with the OK flag removes the series, and the one with
// the Yes flag shows the text "OK" and accepts the input. Hence onButtonYes saves and onButtonOk
// deletes.
CDialogRecurrence::CDialogRecurrence()
    : CDialogBase(loadRecurrenceLayout(),
                  Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel | DialogFlag::Yes,
                        {{DialogFlag::OK, text("IDC_RECURBTN_REMOVE")}, {DialogFlag::Yes, QStringLiteral("OK")}},
                        DialogWindowFlag::Closable})
{
    window()->setWindowTitle(text("IDD_RECURRENCE"));
    // One reading of the clock for the three values; separate readings could differ by
    // milliseconds.
    m_startDate = m_stopDate = m_origStopDate = QDateTime::currentDateTime();

    mBoxAppointedTime = outlet<CBox>("mBoxAppointedTime");
    mImageArrow = outlet<QWidget>("mImageArrow");
    mImageClock = outlet<QWidget>("mImageClock");
    mLabelStart = outlet<QLabel>("mLabelStart");
    mComboTimeStart = outlet<QComboBox>("mComboTimeStart");
    mComboTimeEnd = outlet<QComboBox>("mComboTimeEnd");
    mComboTimeDuration = outlet<QComboBox>("mComboTimeDuration");
    mDatePickerStart = outlet<CTextDatePicker>("mDatePickerStart");
    mDatePickerEnd = outlet<CTextDatePicker>("mDatePickerEnd");
    mCheckAllDay = outlet<QCheckBox>("mCheckAllDay");
    mRadioSeriesType = outlet<QButtonGroup>("mRadioSeriesType");
    mCheckNoEndDate = outlet<QRadioButton>("mCheckNoEndDate");
    mCheckEndDate = outlet<QRadioButton>("mCheckEndDate");
    for (size_t i = 0; i < mPages.size(); ++i)
        mPages[i] = outlet<QWidget>(kPageNames[i]);
    mMinutlyEditDays = outlet<QLineEdit>("mMinutlyEditDays");
    mMinutlyComboTo = outlet<QComboBox>("mMinutlyComboTo");
    mDailyEditDays = outlet<QLineEdit>("mDailyEditDays");
    mDailyCheckAll = outlet<QRadioButton>("mDailyCheckAll");
    mDailyCheckWorkday = outlet<QRadioButton>("mDailyCheckWorkday");
    mWeeklyEditWeek = outlet<QLineEdit>("mWeeklyEditWeek");
    for (size_t i = 0; i < mWeeklyDays.size(); ++i)
        mWeeklyDays[i] = outlet<QCheckBox>(kDayNames[i]);
    mMonthlyCheckDay = outlet<QRadioButton>("mMonthlyCheckDay");
    mMonthlyCheckAt = outlet<QRadioButton>("mMonthlyCheckAt");
    mMonthlyEditDay = outlet<QLineEdit>("mMonthlyEditDay");
    mMonthlyEditDayMonth = outlet<QLineEdit>("mMonthlyEditDayMonth");
    mMonthlyEditAtMonth = outlet<QLineEdit>("mMonthlyEditAtMonth");
    mMonthlyPopupWhichWeekDay = outlet<QComboBox>("mMonthlyPopupWhichWeekDay");
    mMonthlyPopupWeekDay = outlet<QComboBox>("mMonthlyPopupWeekDay");
    mYearlyCheckEvery = outlet<QRadioButton>("mYearlyCheckEvery");
    mYearlyCheckAt = outlet<QRadioButton>("mYearlyCheckAt");
    mYearlyEditDay = outlet<QLineEdit>("mYearlyEditDay");
    mYearlyPopupEveryMonth = outlet<QComboBox>("mYearlyPopupEveryMonth");
    mYearlyPopupWhichWeekDay = outlet<QComboBox>("mYearlyPopupWhichWeekDay");
    mYearlyPopupWeekDay = outlet<QComboBox>("mYearlyPopupWeekDay");
    mYearlyPopupMonth = outlet<QComboBox>("mYearlyPopupMonth");

    // Pairs: each pair is exclusive, so choosing one switches the other off.
    for (auto [on, off] : {std::pair{mDailyCheckAll, mDailyCheckWorkday}, std::pair{mMonthlyCheckAt, mMonthlyCheckDay},
                           std::pair{mYearlyCheckEvery, mYearlyCheckAt}}) {
        auto* pair = new QButtonGroup(this);
        pair->addButton(on);
        pair->addButton(off);
        // The first of each pair is the default: every n days, the nth weekday of a month and a
        // fixed date in the year. readRule switches to the other one where the stored rule asks
        // for it.
        on->setChecked(true);
    }
    mCheckNoEndDate->setChecked(true);
    mRadioSeriesType->button(Weekly)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked, so code that checks a button
    // has to call selectSubviewBySelectedRadioButton itself, as onDisplay and readRule do.
    connect(mRadioSeriesType, &QButtonGroup::idClicked, this, [this] { onChangeSeriesType(); });
    connect(mCheckAllDay, &QCheckBox::toggled, this, [this](bool on) { switchAllDayEvent(on); });
    mDatePickerEnd->setSelectedDate(m_stopDate);

    // Time boxes: a choice acts at once, typed text when the editing ends.
    for (QComboBox* box : {mComboTimeStart, mComboTimeEnd, mComboTimeDuration})
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box] { mTextCellEdited = box; });
    // A chosen entry is dealt with here, so the mark of a pending edit is dropped; otherwise the
    // later editingFinished would handle the box a second time.
    connect(mComboTimeStart, &QComboBox::activated, this, [this] { mTextCellEdited = nullptr; onEditStartTimeChanged(); });
    connect(mComboTimeEnd, &QComboBox::activated, this, [this] { mTextCellEdited = nullptr; onEditStopTimeChanged(); });
    connect(mComboTimeDuration, &QComboBox::activated, this, [this](int i) { mTextCellEdited = nullptr; onDurationTimeChanged(i); });
    for (QComboBox* box : {mComboTimeStart, mComboTimeEnd, mComboTimeDuration})
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this] { finishPendingEdit(); });
}

CDialogRecurrence::~CDialogRecurrence() = default;

// Gives null for a kind that is not in the group, as for the minutes after onDisplay has taken
// that button out.
QRadioButton* CDialogRecurrence::kindButton(int kind) const
{
    return qobject_cast<QRadioButton*>(mRadioSeriesType->button(kind));
}

// Has to be called before the dialog is shown for an existing rule to appear. The record is copied
// by value, so later writes through the pattern leave the copy intact. Without an item or a
// pattern, Yes and OK return false and change nothing.
void CDialogRecurrence::setCalendarItem(const std::shared_ptr<CApiCalendarItem>& item)
{
    m_pItem = item;
    m_pPattern = item ? item->copyRecurrencePattern() : nullptr;
    if (m_pPattern) {
        m_originalRecord = *m_pPattern->sendRec();
        m_originalCalFlags = item->calFlags();
    }
}

// Sets the number and its text but leaves m_stopDate alone; the caller has to keep that in step.
void CDialogRecurrence::setDuration(int32_t minutes)
{
    m_nDuration = minutes;
    mComboTimeDuration->setEditText(Rules::formatEntryNew(minutes, QString(), QString()));
}

void CDialogRecurrence::getStartTime(long& hour, long& minute) const
{
    Rules::parseTimeOfDay(mComboTimeStart->currentText(), hour, minute);
}

void CDialogRecurrence::getStopTime(long& hour, long& minute) const
{
    Rules::parseTimeOfDay(mComboTimeEnd->currentText(), hour, minute);
}

QDateTime CDialogRecurrence::startOfDay(const QDate& day) const { return at(day, 0, 0); }

void CDialogRecurrence::onChangeSeriesType() { selectSubviewBySelectedRadioButton(); }

void CDialogRecurrence::selectSubviewBySelectedRadioButton()
{
    // checkedId is -1 when no button is checked; the weekly page then shows, the same fallback
    // that writeRule uses.
    int shown = mRadioSeriesType->checkedId();
    if (shown < 0 || shown > Minutes)
        shown = Weekly;
    for (int kind = 0; kind < int(mPages.size()); ++kind)
        mPages[size_t(kind)]->setVisible(kind == shown);
}

// An automation timer keeps its start time but has no stop time or duration to show; an all-day
// event hides all of the time controls.
void CDialogRecurrence::switchAllDayEvent(bool allDay)
{
    const bool timer = m_dwCalViewFlags & kFlagAutomationTimer;
    for (QWidget* w : std::initializer_list<QWidget*>{mImageArrow, mImageClock, mComboTimeEnd, mComboTimeDuration})
        w->setVisible(!allDay && !timer);
    mComboTimeStart->setVisible(!allDay);
    mLabelStart->setVisible(!allDay);
}

// Offers 48 stop times in half-hour steps from the start, each followed by the duration it would
// give. With a start of 22:45, offset 90 makes 1455 minutes, shown as 00:15.
void CDialogRecurrence::fillStopTimes()
{
    long h = 0, m = 0;
    getStartTime(h, m);
    // Clearing the list also empties the text field, so the shown text is kept here and put back
    // at the end.
    const QString shown = mComboTimeEnd->currentText();
    const QSignalBlocker quiet(mComboTimeEnd);
    mComboTimeEnd->clear();
    for (int offset = 0; offset < 1440; offset += 30) {
        const int t = int(h * 60 + m) + offset;
        mComboTimeEnd->addItem(QStringLiteral("%1:%2  ").arg(t / 60 % 24, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'))
                               + Rules::formatEntry(offset));
    }
    // The first entry added to an empty box becomes the current one by itself; this takes that
    // choice back.
    mComboTimeEnd->setCurrentIndex(-1);
    mComboTimeEnd->setEditText(shown);
}

void CDialogRecurrence::showStopTime()
{
    long h = 0, m = 0;
    getStartTime(h, m);
    const int64_t t = h * 60 + m + m_nDuration;
    // The remainder of a negative number is negative in C++, hence the second step: -30 becomes
    // 1410, shown as 23:30. A start at 23:00 with 120 minutes gives 1500 and so 60, shown as
    // 01:00.
    const int64_t wrapped = ((t % 1440) + 1440) % 1440;
    mComboTimeEnd->setEditText(QStringLiteral("%1:%2  ").arg(wrapped / 60, 2, 10, QLatin1Char('0')).arg(wrapped % 60, 2, 10, QLatin1Char('0'))
                               + Rules::formatEntryNew(m_nDuration));
}

// Moves the appointment: the duration stays and the stop follows. The day comes from m_startDate,
// as the date picker is not read before writeRule.
void CDialogRecurrence::onEditStartTimeChanged()
{
    long h = 0, m = 0;
    getStartTime(h, m);
    m_startDate = at(m_startDate.toLocalTime().date(), h, m);
    m_stopDate = m_startDate.addSecs(int64_t(m_nDuration) * 60);
    // The base for later edits of the stop time, which take their day from it.
    m_origStopDate = m_stopDate;
    fillStopTimes();
    showStopTime();
}

void CDialogRecurrence::onEditStopTimeChanged()
{
    long h1 = 0, m1 = 0, h2 = 0, m2 = 0;
    getStartTime(h1, m1);
    getStopTime(h2, m2);
    // Takes the day from m_origStopDate and not from the last result, so repeated edits do not
    // pile up days. With a start at 10:00, a stop of 09:00 moves to the next day and gives 1380
    // minutes; changing it to 11:00 returns to the first day and gives 60.
    QDateTime stop = at(m_origStopDate.toLocalTime().date(), h2, m2);
    // A stop time of day before the start's lies on the next day: a stop never precedes the start.
    while (stop < m_startDate)
        stop = stop.addDays(1);
    m_stopDate = stop;
    // Rounds to the nearest minute, as the start may carry seconds: from 10:00:30 to 11:00 there
    // are 3570 seconds, which count as 60 minutes.
    setDuration(int32_t(std::floor(double(m_startDate.secsTo(stop)) / 60.0 + 0.5)));
    showStopTime();
}

void CDialogRecurrence::onEditDurationTimeChanged()
{
    // A text that does not begin with a number leaves the duration and the stop as they were.
    const std::optional<int> minutes = leadingNumber(mComboTimeDuration->currentText());
    if (!minutes)
        return;
    m_nDuration = *minutes;
    m_stopDate = m_startDate.addSecs(int64_t(m_nDuration) * 60);
    // Works out the stop from the new duration and refreshes both the list and the text of the
    // stop time.
    onEditStartTimeChanged();
}

void CDialogRecurrence::onDurationTimeChanged(int index)
{
    if (index < 0)
        return;
    // The row number is the key to the table of minutes, so Rules::durationChoiceTexts, which
    // fills the box, has to list its texts in the table's order.
    m_nDuration = int32_t(GetMinutesFromTable(index));
    m_stopDate = m_startDate.addSecs(int64_t(m_nDuration) * 60);
    m_origStopDate = m_stopDate;
    onEditStartTimeChanged();
}

// Handles typed text once, when its box loses the focus or Return is pressed; onButtonYes calls it
// as well, for text still being typed. The mark is cleared before the handler runs, so a second
// call finds nothing to do.
void CDialogRecurrence::finishPendingEdit()
{
    QComboBox* edited = mTextCellEdited;
    mTextCellEdited = nullptr;
    if (edited == mComboTimeStart)
        onEditStartTimeChanged();
    else if (edited == mComboTimeEnd)
        onEditStopTimeChanged();
    else if (edited == mComboTimeDuration)
        onEditDurationTimeChanged();
}

bool CDialogRecurrence::onDisplay()
{
    const bool timer = m_dwCalViewFlags & kFlagAutomationTimer;
    const QDateTime start = m_startDate.toLocalTime();
    const QDate day = start.date();

    if (m_pItem && m_pItem->getAllDayEvent()) {
        mCheckAllDay->setChecked(true);
        // Called directly too, because the toggled signal does not come when the box was checked
        // already.
        switchAllDayEvent(true);
    }
    auto* kinds = view()->findChild<QWidget*>(QStringLiteral("mKindColumn"));
    auto* column = static_cast<QVBoxLayout*>(kinds->layout());
    QRadioButton* minutes = kindButton(Minutes);
    if (timer) {
        mBoxAppointedTime->setTitle(text("IDS_AUTOMATION_TIMER"));
        switchAllDayEvent(mCheckAllDay->isChecked());
        // A timer has the minutes kind as its default, so that button moves to the top of the
        // column.
        column->removeWidget(minutes);
        column->insertWidget(0, minutes);
        minutes->setChecked(true);
        m_nTypePattern = Minutes;
    } else {
        // Out of the group, the button can no longer be the checked kind, and readRule leaves it
        // unchecked even if the stored rule is of that type.
        mRadioSeriesType->removeButton(minutes);
        minutes->hide();
        kindButton(Weekly)->setChecked(true);
    }
    selectSubviewBySelectedRadioButton();

    // Defaults from the start.
    const int weekday = day.dayOfWeek() % 7;  // 0 Sunday
    // Which occurrence of its weekday the start day is, counted from 0: the 15th gives 2, the
    // third. Days 29 to 31 give 4, which is the entry for the last one.
    const int which = (day.day() - 1) / 7;
    mDailyEditDays->setText(QStringLiteral("1"));
    for (int d = 0; d < 7; ++d)
        mWeeklyDays[size_t(d)]->setChecked(d == weekday);
    mWeeklyEditWeek->setText(QStringLiteral("1"));
    const QLocale locale;
    for (QComboBox* box : {mMonthlyPopupWhichWeekDay, mYearlyPopupWhichWeekDay}) {
        box->clear();
        for (const char* key : {"IDS_FIRST", "IDS_SECOND", "IDS_THIRD", "IDS_FOURTH", "IDS_LAST"})
            box->addItem(text(key));
    }
    mMonthlyPopupWeekDay->clear();
    // These three entries stand before the weekdays, so a weekday is at its number plus 3:
    // Wednesday, 3, is at index 6. The yearly box has no such entries and uses the number itself.
    mMonthlyPopupWeekDay->addItems({text("IDC_MONTHLY_THEDAY"), text("IDS_WORKDAY"), text("IDS_WEEKENDDAY")});
    mYearlyPopupWeekDay->clear();
    for (int d = 0; d < 7; ++d) {
        // QLocale counts the days from Monday as 1 to Sunday as 7, while 0 is Sunday here.
        const QString name = locale.standaloneDayName(d == 0 ? 7 : d);
        mMonthlyPopupWeekDay->addItem(name);
        mYearlyPopupWeekDay->addItem(name);
    }
    for (QComboBox* box : {mYearlyPopupEveryMonth, mYearlyPopupMonth}) {
        box->clear();
        for (int month = 1; month <= 12; ++month)
            box->addItem(locale.standaloneMonthName(month));
    }
    mMonthlyEditDay->setText(QString::number(day.day()));
    mMonthlyEditDayMonth->setText(QStringLiteral("1"));
    mMonthlyEditAtMonth->setText(QStringLiteral("1"));
    mMonthlyPopupWeekDay->setCurrentIndex(weekday + 3);
    mMonthlyPopupWhichWeekDay->setCurrentIndex(which);
    mYearlyEditDay->setText(QString::number(day.day()));
    mYearlyPopupWeekDay->setCurrentIndex(weekday);
    mYearlyPopupWhichWeekDay->setCurrentIndex(which);
    mYearlyPopupEveryMonth->setCurrentIndex(day.month() - 1);
    mYearlyPopupMonth->setCurrentIndex(day.month() - 1);

    mComboTimeDuration->clear();
    mComboTimeDuration->addItems(Rules::durationChoiceTexts());
    mComboTimeDuration->setCurrentIndex(-1);
    // Has to precede showStopTime, which works out the stop from m_nDuration. The box's list is
    // filled before, as that would overwrite the text set here.
    setDuration(int32_t(m_startDate.secsTo(m_stopDate) / 60));

    mComboTimeStart->clear();
    for (int h = 0; h < 24; ++h)
        for (int m : {0, 30})
            mComboTimeStart->addItem(QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')));
    const QString startText = start.toString(QStringLiteral("HH:mm"));
    // A start off the half hours, such as 09:10, is not in the list and gives index -1; the next
    // line shows it all the same.
    mComboTimeStart->setCurrentIndex(mComboTimeStart->findText(startText));
    mComboTimeStart->setEditText(startText);
    mDatePickerStart->setSelectedDate(m_startDate);
    // Both calls read the start from its text field, so that has to be filled by now.
    fillStopTimes();
    showStopTime();

    m_fIsRecurring = m_pItem && m_pItem->isRecurring();
    // Runs after the defaults, so a value that the rule cannot supply keeps its default.
    if (m_fIsRecurring && m_pPattern)
        readRule();
    // Removing makes sense just for a series that exists already.
    getButton(DialogFlag::OK)->setEnabled(m_fIsRecurring);
    fitButtonKeepingRightEdge(getButton(DialogFlag::OK));
    // Return must not reach the button that removes the series. Without autoDefault it does not
    // become the default button by getting the focus either.
    for (quint32 flag : {DialogFlag::OK, DialogFlag::Cancel}) {
        auto* button = qobject_cast<QPushButton*>(getButton(flag));
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    qobject_cast<QPushButton*>(getButton(DialogFlag::Yes))->setDefault(true);
    return CDialogBase::onDisplay();
}

void CDialogRecurrence::readRule()
{
    CRecurrencePattern& p = *m_pPattern;
    const unsigned type = p.getRecurrenceType();
    // A type outside the five known ones leaves the defaults on show.
    if (type < 1 || type > 5)
        return;
    m_nTypePattern = int(type) - 1;
    m_nEndFormat = int(p.getEndFormat());
    // The button may be missing from the group, as the minutes button is for an ordinary
    // appointment.
    if (QRadioButton* button = kindButton(m_nTypePattern); button && mRadioSeriesType->buttons().contains(button))
        button->setChecked(true);
    selectSubviewBySelectedRadioButton();
    // Subtype 1 is the second form of a kind: workdays instead of every n days, or the nth weekday
    // instead of a day of the month.
    const bool variant = p.getRecurrenceSubType() == 1;
    unsigned v = 0;
    auto number = [](unsigned n) { return QString::number(n); };
    switch (type) {
    case RECUR_DAILY:
        if (!variant) {
            // The getters return 0 on success; after any other result the field keeps the default
            // from onDisplay.
            if (p.getInterval(&v) == 0)
                mDailyEditDays->setText(number(v));
            mDailyCheckAll->setChecked(true);
        } else {
            mDailyCheckWorkday->setChecked(true);
        }
        break;
    case RECUR_WEEKLY:
        p.getDayOfWeekMask(&v);
        // Bit d belongs to day d: a mask of 34 has bits 1 and 5 and ticks Monday and Friday.
        for (int d = 0; d < 7; ++d)
            mWeeklyDays[size_t(d)]->setChecked(v & (1u << d));
        if (p.getInterval(&v) == 0)
            mWeeklyEditWeek->setText(number(v));
        break;
    case RECUR_MONTHLY:
        if (!variant) {
            if (p.getDayOfMonth(&v) == 0)
                mMonthlyEditDay->setText(number(v));
            if (p.getInterval(&v) == 0)
                mMonthlyEditDayMonth->setText(number(v));
            mMonthlyCheckDay->setChecked(true);
        } else {
            if (p.getInstance(&v) == 0)
                mMonthlyPopupWhichWeekDay->setCurrentIndex(int(std::min(v, 4u)));
            // Values 0 to 6 are Sunday to Saturday and sit at rows 3 to 9; values 7 to 9 are the
            // three general entries at rows 0 to 2. writeRule maps them back the same way.
            if (p.getDayOfWeek(&v) == 0)
                mMonthlyPopupWeekDay->setCurrentIndex(v < 7 ? int(v) + 3 : int(v) - 7);
            if (p.getInterval(&v) == 0)
                mMonthlyEditAtMonth->setText(number(v));
            mMonthlyCheckAt->setChecked(true);
        }
        break;
    case RECUR_YEARLY:
        if (!variant) {
            // Months count from 0 in the record as in the box, so 11 is December.
            if (p.getMonthOfYear(&v) == 0)
                mYearlyPopupEveryMonth->setCurrentIndex(int(std::min(v, 11u)));
            if (p.getDayOfMonth(&v) == 0)
                mYearlyEditDay->setText(number(v));
            mYearlyCheckEvery->setChecked(true);
        } else {
            if (p.getInstance(&v) == 0)
                mYearlyPopupWhichWeekDay->setCurrentIndex(int(std::min(v, 4u)));
            if (p.getDayOfWeek(&v) == 0)
                mYearlyPopupWeekDay->setCurrentIndex(v < 7 ? int(v) : -1);
            if (p.getMonthOfYear(&v) == 0)
                mYearlyPopupMonth->setCurrentIndex(int(std::min(v, 11u)));
            mYearlyCheckAt->setChecked(true);
        }
        break;
    case RECUR_PERIOD:
        // The record holds seconds and the field shows minutes: 900 appears as 15.
        if (p.getInterval(&v) == 0)
            mMinutlyEditDays->setText(number(v / 60));
        break;
    default: break;
    }
    if (m_nEndFormat == RECUR_END_DATE) {
        QDateTime end;
        if (p.getEndDate(&end) == 0)
            mDatePickerEnd->setSelectedDate(end);
        mCheckEndDate->setChecked(true);
    }
}

// Writes the controls straight into the pattern's record and returns false when no weekday is
// ticked for a weekly rule. What was written up to then stays there until the next attempt or
// until restoreRecord.
bool CDialogRecurrence::writeRule()
{
    CRecurrencePattern& p = *m_pPattern;
    int kind = mRadioSeriesType->checkedId();
    if (kind < 0 || kind > Minutes)
        kind = Weekly;
    m_nTypePattern = kind;

    long h = 0, m = 0;
    getStartTime(h, m);
    m_pItem->setAllDayEvent(mCheckAllDay->isChecked());
    // An all-day event runs from 00:00 for 1439 minutes, so it stops at 23:59 of the same day.
    if (mCheckAllDay->isChecked()) {
        h = m = 0;
        m_nDuration = 1439;
    }
    // Here the day chosen in the date picker comes in; the time handlers kept the day the dialog
    // was opened with.
    m_startDate = at(mDatePickerStart->selectedDate().toLocalTime().date(), h, m);
    m_stopDate = m_startDate.addSecs(int64_t(m_nDuration) * 60);

    p.setRecurrenceType(unsigned(kind) + 1);
    m_nEndFormat = 0;
    if (mCheckEndDate->isChecked()) {
        m_nEndFormat = RECUR_END_DATE;
        p.setEndDate(startOfDay(mDatePickerEnd->selectedDate().toLocalTime().date()));
    } else {
        p.setNoEndDate(true);
    }
    // An interval of 0 would make a series that never moves on: it counts as 1.
    auto interval = [](const QLineEdit* field) { return unsigned(std::max(1, numberIn(field))); };
    switch (kind) {
    case Daily:
        p.setRecurrenceSubType(mDailyCheckAll->isChecked() ? 0 : 1);
        // The mask 62 is binary 111110, so bits 1 to 5 are set: Monday to Friday.
        if (mDailyCheckAll->isChecked())
            p.setInterval(interval(mDailyEditDays));
        else
            p.setDayOfWeekMask(62);
        break;
    case Weekly: {
        p.setRecurrenceSubType(0);
        p.setInterval(interval(mWeeklyEditWeek));
        // Tuesday and Thursday, bits 2 and 4, make 4 + 16 = 20.
        unsigned mask = 0;
        for (int d = 0; d < 7; ++d)
            if (mWeeklyDays[size_t(d)]->isChecked())
                mask |= 1u << d;
        // A weekly rule without a day would have no occurrence. The message leaves the dialog
        // open, as onButtonYes stops on false.
        if (mask == 0) {
            PelquinMessageBox(window(), QStringLiteral("IDS_RECUR_NOWEEKDAY"), MessageBoxFlag::IconError);
            return false;
        }
        p.setDayOfWeekMask(mask);
        break;
    }
    case Monthly:
        p.setRecurrenceSubType(mMonthlyCheckDay->isChecked() ? 0 : 1);
        if (mMonthlyCheckDay->isChecked()) {
            // An entry of 45 becomes 31. Whether the month has such a day is not checked at this
            // point.
            p.setDayOfMonth(unsigned(std::clamp(numberIn(mMonthlyEditDay), 1, 31)));
            p.setInterval(interval(mMonthlyEditDayMonth));
        } else {
            // With nothing selected the index is -1, which would turn into a huge unsigned number;
            // it counts as the first entry.
            p.setInstance(unsigned(std::max(0, mMonthlyPopupWhichWeekDay->currentIndex())));
            const int i = std::max(0, mMonthlyPopupWeekDay->currentIndex());
            // The reverse of the mapping in readRule: row 1 becomes 8, and row 5 becomes 2,
            // Tuesday.
            p.setDayOfWeek(unsigned(i < 3 ? i + 7 : i - 3));
            p.setInterval(interval(mMonthlyEditAtMonth));
        }
        break;
    case Yearly:
        p.setRecurrenceSubType(mYearlyCheckEvery->isChecked() ? 0 : 1);
        if (mYearlyCheckEvery->isChecked()) {
            p.setMonthOfYear(unsigned(std::max(0, mYearlyPopupEveryMonth->currentIndex())));
            p.setDayOfMonth(unsigned(std::clamp(numberIn(mYearlyEditDay), 1, 31)));
        } else {
            p.setInstance(unsigned(std::max(0, mYearlyPopupWhichWeekDay->currentIndex())));
            p.setDayOfWeek(unsigned(std::max(0, mYearlyPopupWeekDay->currentIndex())));
            p.setMonthOfYear(unsigned(std::max(0, mYearlyPopupMonth->currentIndex())));
        }
        break;
    // The limit works out to 1092 minutes, or 65520 seconds; 1093 would be 65580 and no longer fit
    // into 16 bits.
    case Minutes: {
        // The record keeps the interval in seconds in 16 bits.
        p.setInterval(unsigned(std::clamp(numberIn(mMinutlyEditDays), 1, kMaxTimerMinutes)) * 60);
        long th = -1, tm = -1;
        const QString to = mMinutlyComboTo->currentText();
        Rules::parseTimeOfDay(to, th, tm);
        if (!to.trimmed().isEmpty() && th <= 23 && tm <= 59) {
            // The stop lies on the day of the start and does not roll over to the next one as in
            // onEditStopTimeChanged; a time before the start clears m_fValidStopDate instead.
            m_stopDate = at(m_startDate.date(), th, tm);
            m_fValidStopDate = m_stopDate >= m_startDate;
        }
        break;
    }
    default: break;
    }
    return true;
}

bool CDialogRecurrence::onButtonYes()
{
    if (m_fEnded || !m_pItem || !m_pPattern)
        return false;
    // Text typed just before the button was pressed may not have been taken over yet.
    finishPendingEdit();
    if (!writeRule())
        return false;

    // The first occurrence and whether the series has changed occurrences come from the server; the
    // window waits for them without freezing.
    struct Answer
    {
        bool started = false;
        QDateTime first;
        bool exclusions = false;
    };
    // A rule in minutes keeps the start as entered; the other kinds move it to their first
    // occurrence.
    const bool askStart = m_nTypePattern != Minutes;
    // The work gets its own copy of the record, held by the shared pointer for as long as it runs,
    // and so does not touch the dialog's pattern.
    auto record = std::make_shared<TSendRec>(*m_pPattern->sendRec());
    const std::shared_ptr<CApiAccount> account = m_pPattern->account();
    const QDateTime start = m_startDate;
    const std::optional<Answer> answer = awaitWork<Answer>(window(), [record, account, start, askStart] {
        CRecurrencePattern pattern(account, nullptr, record.get());
        Answer a;
        if (askStart)
            a.started = pattern.calculateStartTime(start, &a.first) == 0;
        a.exclusions = pattern.hasExclusions();
        return a;
    });
    // Without an answer the start stays as entered, and the question about changed occurrences is
    // left out.
    if (answer && answer->started) {
        const int64_t fraction = m_startDate.toMSecsSinceEpoch() % 1000;
        m_startDate = answer->first.toLocalTime().addMSecs(fraction);
        // The stop moves along with the start, so the duration stays what the user chose.
        m_stopDate = m_startDate.addSecs(int64_t(m_nDuration) * 60);
        QDateTime end;
        // An end date before the first occurrence would leave a series without any, so it is
        // raised to that occurrence.
        if (m_nEndFormat == RECUR_END_DATE && m_pPattern->getEndDate(&end) == 0 && end < answer->first)
            m_pPattern->setEndDate(answer->first);
    }

    // Wraps the saved record just for the comparison, which is why it needs no account.
    CRecurrencePattern original(nullptr, nullptr, &m_originalRecord);
    // The question comes up when there are changed occurrences and the rule differs from the saved
    // one; accepting an unchanged rule asks nothing.
    if (answer && answer->exclusions && !m_pPattern->isEqual(original)) {
        const int choice = PelquinMessageBox(window(), QStringLiteral("IDS_RECURRENCE_EXCL_CHECK"), 78);
        // Cancel refers to the question: the dialog stays open for more editing. The command below
        // runs on OK alone; another answer goes on without it.
        if (choice == DialogResult::Cancel)
            return false;
        if (choice == DialogResult::OK)
            m_pItem->execCommand(11, true, QVariant(), nullptr);
    }

    uint32_t longest = 0;
    m_pPattern->calculateMaximumDuration(&longest);
    // The limit comes in seconds and the duration in minutes: with 86400 seconds the limit is 1440
    // minutes, so 1440 passes and 1441 is refused with the limit in the message.
    if (int64_t(longest / 60) < int64_t(m_nDuration)) {
        QString limit;
        FormatCompleteTimeString(longest, limit);
        PelquinMessageBox(window(), QStringLiteral("IDS_RECURRENCE_DURATION"), MessageBoxFlag::IconNotice, limit.trimmed(),
                          MessageBoxLevel::Normal);
        return false;
    }
    // Set before endDialog, so that a cancel arriving while the window closes does not put the old
    // rule back.
    m_fEnded = true;
    endDialog(DialogResult::OK);
    return true;
}

bool CDialogRecurrence::onButtonOk()
{
    if (m_fEnded || !m_pItem || !m_pPattern)
        return false;
    // The question comes before the rule is cleared, so Cancel there leaves the series as it was.
    CRecurrencePattern original(nullptr, nullptr, &m_originalRecord);
    // Copied before the rule is cleared, so the check for changed occurrences sees the series as
    // it stands.
    auto record = std::make_shared<TSendRec>(*m_pPattern->sendRec());
    const std::shared_ptr<CApiAccount> account = m_pPattern->account();
    const std::optional<bool> exclusions = awaitWork<bool>(window(), [record, account] {
        return CRecurrencePattern(account, nullptr, record.get()).hasExclusions();
    });
    // From here on the rule is cleared; Cancel in the question below brings the saved record and
    // flags back through restoreRecord.
    m_pItem->clearRecurrence();
    const bool changed = !m_pPattern->isEqual(original);
    // No answer from the check counts as no changed occurrences, and the removal goes on without a
    // question.
    if (exclusions.value_or(false) && changed) {
        const int choice = PelquinMessageBox(window(), QStringLiteral("IDS_RECURRENCE_EXCL_CHECK"), 78);
        if (choice == DialogResult::Cancel) {
            restoreRecord();
            return false;
        }
        m_pItem->execCommand(choice == DialogResult::OK ? 11 : 12, true, QVariant(), nullptr);
    }
    m_fEnded = true;
    // A removal ends with the Cancel result. The change is in the item by now, and m_fEnded keeps
    // onButtonCancel from undoing it.
    endDialog(DialogResult::Cancel);
    return true;
}

bool CDialogRecurrence::onButtonCancel()
{
    // A cancel that comes after the dialog ended (a late Escape) must not undo what it did.
    if (m_fEnded)
        return false;
    // Also takes back what an attempt with onButtonYes wrote before it was stopped by a message.
    restoreRecord();
    return CDialogBase::onButtonCancel();
}

// Puts back the record and the flags together, the pair that setCalendarItem saved. The start,
// stop and duration members keep their edited values.
void CDialogRecurrence::restoreRecord()
{
    if (!m_pItem || !m_pPattern)
        return;
    *m_pPattern->sendRec() = m_originalRecord;
    m_pItem->setCalFlags(m_originalCalFlags);
}
