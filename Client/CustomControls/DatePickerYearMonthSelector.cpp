/*
 * Shows a month calendar under a heading of its own, with arrows that turn the page and menus that
 * pick a month or year. m_Value holds the chosen moment, time of day included, and the calendar
 * displays its day. A selection made in the calendar flows into m_Value and is announced by
 * dateChangedByUser; a value set from code flows the other way through showValue(), where
 * m_Setting keeps the calendar's signal from being taken for the user's. The heading follows the
 * page on view, which the arrows can move away from m_Value.
 */
#include "Client/CustomControls/DatePickerYearMonthSelector.h"

#include "Client/CustomControls/DatePickerDates.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QToolButton* newArrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    // Without focus of their own the heading's buttons leave the keyboard with the calendar, which
    // is also this widget's focus proxy.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* newMenuButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu starts empty and is filled each time it opens. As a child of the button it is
    // deleted with it.
    button->setMenu(new QMenu(button));
    // The heading reads as a title: "December 2020", without the menu marks of a tool button.
    button->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; padding: 1px 2px; }"
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"));
    return button;
}

QString monthName(int month)
{
    // Months count from 1 as in QDate, the key table from 0, so 12 reads entry 11. Values outside
    // 1 to 12 would read past the table.
    return StringCustom::newWithResourceKey(QString::fromLatin1(DatePickerDates::kMonthKeys[month - 1]));
}

}  // namespace

CDatePickerYearMonthSelector::CDatePickerYearMonthSelector(QWidget* parent)
    : QWidget(parent), m_Value(QDateTime::currentDateTime())
{
    // One light sheet under heading and days, also on a dark program surface.
    QPalette sheet = palette();
    // Window and its text roles take the colours of the Base and Text pair, so the heading matches
    // the day sheet; auto-fill is needed for this background to be painted at all.
    sheet.setColor(QPalette::Window, sheet.color(QPalette::Base));
    sheet.setColor(QPalette::WindowText, sheet.color(QPalette::Text));
    sheet.setColor(QPalette::ButtonText, sheet.color(QPalette::Text));
    setPalette(sheet);
    setAutoFillBackground(true);
    m_Calendar = new QCalendarWidget(this);
    m_Calendar->setObjectName(QStringLiteral("calendar"));
    // The calendar's own navigation bar gives way to the heading built below.
    m_Calendar->setNavigationBarVisible(false);
    m_Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_Calendar->setGridVisible(false);

    auto* previous = newArrowButton(Qt::LeftArrow, this);
    previous->setObjectName(QStringLiteral("previousMonth"));
    auto* next = newArrowButton(Qt::RightArrow, this);
    next->setObjectName(QStringLiteral("nextMonth"));
    mMonthButton = newMenuButton(QStringLiteral("monthButton"), this);
    mYearButton = newMenuButton(QStringLiteral("yearButton"), this);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(2, 2, 2, 0);
    heading->setSpacing(0);
    heading->addWidget(previous);
    heading->addStretch();
    heading->addWidget(mMonthButton);
    heading->addWidget(mYearButton);
    heading->addStretch();
    heading->addWidget(next);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(heading);
    column->addWidget(m_Calendar);

    connect(previous, &QToolButton::clicked, m_Calendar, &QCalendarWidget::showPreviousMonth);
    connect(next, &QToolButton::clicked, m_Calendar, &QCalendarWidget::showNextMonth);
    connect(m_Calendar, &QCalendarWidget::currentPageChanged, this, [this] { updateHeading(); });
    // Filling on aboutToShow, not once at the start, keeps the check mark on the current value.
    connect(mMonthButton->menu(), &QMenu::aboutToShow, this, &CDatePickerYearMonthSelector::addMonthItems);
    connect(mYearButton->menu(), &QMenu::aboutToShow, this, &CDatePickerYearMonthSelector::addYearItems);
    connect(mMonthButton->menu(), &QMenu::triggered, this,
            [this](QAction* item) { selectMonth(item->data().toInt()); });
    connect(mYearButton->menu(), &QMenu::triggered, this, [this](QAction* item) { selectYear(item->data().toInt()); });
    connect(m_Calendar, &QCalendarWidget::selectionChanged, this, [this] {
        // True while showValue() moves the selection, so a value set from code is neither written
        // back nor announced.
        if (m_Setting)
            return;
        // The calendar knows just the day; the time of day is carried over from the former value,
        // in local time like the selected day.
        m_Value = QDateTime(m_Calendar->selectedDate(), m_Value.toLocalTime().time(), Qt::LocalTime);
        Q_EMIT dateChangedByUser();
    });
    // A click on the day already selected changes no selection, so selectionChanged stays silent;
    // these connections still pass it on.
    connect(m_Calendar, &QCalendarWidget::clicked, this, &CDatePickerYearMonthSelector::dayPicked);
    connect(m_Calendar, &QCalendarWidget::activated, this, &CDatePickerYearMonthSelector::dayPicked);
    setFocusProxy(m_Calendar);
    // Comes last, as it needs the calendar and both heading buttons.
    showValue();
}

void CDatePickerYearMonthSelector::setDateValue(const QDateTime& value)
{
    // An invalid date leaves the former value, so m_Value is always one the calendar can show.
    if (!value.isValid())
        return;
    m_Value = value;
    showValue();
}

void CDatePickerYearMonthSelector::showValue()
{
    const QDate day = m_Value.toLocalTime().date();
    // The former flag is put back afterwards, not simply cleared, so a nested call does not end
    // the outer one's protection.
    const bool wasSetting = std::exchange(m_Setting, true);
    m_Calendar->setSelectedDate(day);
    // Needed besides the selection: if the day is selected already but the arrows have turned the
    // page, setting it again does not bring its month back.
    m_Calendar->setCurrentPage(day.year(), day.month());
    m_Setting = wasSetting;
    // currentPageChanged is not sent when the page stays the same, as it can at construction, so
    // the heading is set here as well.
    updateHeading();
}

void CDatePickerYearMonthSelector::updateHeading()
{
    mMonthButton->setText(monthName(m_Calendar->monthShown()));
    mYearButton->setText(QString::number(m_Calendar->yearShown()));
}

void CDatePickerYearMonthSelector::addMonthItems()
{
    QMenu* menu = mMonthButton->menu();
    menu->clear();
    // The mark follows the value's month, not the page on view.
    const int current = m_Value.toLocalTime().date().month();
    for (int month = 1; month <= DatePickerDates::kMonthCount; ++month) {
        QAction* item = menu->addAction(monthName(month));
        item->setData(month - 1);
        item->setCheckable(true);
        item->setChecked(month == current);
    }
}

void CDatePickerYearMonthSelector::addYearItems()
{
    QMenu* menu = mYearButton->menu();
    menu->clear();
    const int current = m_Value.toLocalTime().date().year();
    for (int year = DatePickerDates::kFirstYear; year <= DatePickerDates::kLastYear; ++year) {
        QAction* item = menu->addAction(QString::number(year));
        // The item carries the index withYear expects: 2020 is stored as 110. A value outside the
        // listed years leaves no item checked.
        item->setData(year - DatePickerDates::kFirstYear);
        item->setCheckable(true);
        item->setChecked(year == current);
    }
}

void CDatePickerYearMonthSelector::selectMonth(int index)
{
    // Indexes outside 0 to 11 are dropped here, as withMonth does not check. Starting from 31
    // January, index 1 gives 1 February.
    if (index >= 0 && index < DatePickerDates::kMonthCount)
        setDateValue(DatePickerDates::withMonth(m_Value, index));
}

void CDatePickerYearMonthSelector::selectYear(int index)
{
    // The last year is included, so the highest index is 2036 - 1910 = 126.
    if (index >= 0 && index <= DatePickerDates::kLastYear - DatePickerDates::kFirstYear)
        setDateValue(DatePickerDates::withYear(m_Value, index));
}
