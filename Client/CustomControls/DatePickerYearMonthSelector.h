#pragma once
// A graphical calendar with a heading that jumps straight to a month (a menu of the twelve months) or
// to a year (a menu of kFirstYear to kLastYear). The value is a whole date and time; picking a day
// keeps the time of day. A jump changes the value without reporting it: the owner learns of it when
// the user next picks a day.
#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QToolButton;

class CDatePickerYearMonthSelector : public QWidget
{
    Q_OBJECT
public:
    explicit CDatePickerYearMonthSelector(QWidget* parent = nullptr);

    QDateTime dateValue() const { return m_Value; }
    // Shows the value's month; reports nothing.
    void setDateValue(const QDateTime& value);

    // The menus, built anew each time just before they open: the twelve month names or the years
    // kFirstYear to kLastYear, the value's month or year checked.
    void addMonthItems();
    void addYearItems();
    // A month (0 to 11) or year index chosen in the menus.
    void selectMonth(int index);
    void selectYear(int index);

    QToolButton* monthButton() const { return mMonthButton; }
    QToolButton* yearButton() const { return mYearButton; }
    QCalendarWidget* calendar() const { return m_Calendar; }

Q_SIGNALS:
    // The user moved the selected day (by mouse or keys); dateValue() holds it.
    void dateChangedByUser();
    // The user picked a day: clicked it, or confirmed it with Return.
    void dayPicked();

private:
    void showValue();
    void updateHeading();

    QCalendarWidget* m_Calendar = nullptr;
    QToolButton* mMonthButton = nullptr;
    QToolButton* mYearButton = nullptr;
    QDateTime m_Value;
    bool m_Setting = false;
};
