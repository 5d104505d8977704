#pragma once
// The small month calendar of the calendar pane: the month's name between two arrow buttons, the
// weekday names and six weeks of seven days, Monday first, with today, the selected day and the
// holidays marked and the days of the neighbouring months greyed.
#include "Client/Calendar/MonthControlDrawing.h"

#include <QDate>
#include <QWidget>

#include <array>

class MonthControl : public QWidget
{
    Q_OBJECT
public:
    struct Cell {
        QDate date;
        bool inMonth = false;
    };
    // The 42 days shown for the month of `month`, row by row from the top.
    static std::array<Cell, 42> cellsFor(const QDate& month);

    explicit MonthControl(QWidget* parent = nullptr);

    // Shows the month of the date. Painting marks only the holidays the cache holds already and never
    // waits for the server: the owner reads the years of the grid shown (firstShownDay() to
    // lastShownDay()) on its session worker and repaints.
    void setMonthValue(const QDate& date);
    QDate monthValue() const { return m_month; }
    // The first and last day of the grid shown.
    QDate firstShownDay() const { return m_cells.front().date; }
    QDate lastShownDay() const { return m_cells.back().date; }
    void setSelectedDate(const QDate& date);
    QDate selectedValue() const { return m_selected; }
    void setColorIndex(int index);
    int colorIndex() const { return m_colorIndex; }
    // The day marked as today (the current date unless set).
    void setToday(const QDate& today);

    // Areas in widget coordinates: the title with the arrows and weekday row, and the day grid.
    QRectF titleArea() const;
    QRectF calendarArea() const;
    QRectF cellRect(int index) const;
    // The cell under a point of the day grid, -1 elsewhere.
    int cellAt(const QPointF& point) const;
    CCalendarButton* leftButton() const { return m_left; }
    CCalendarButton* rightButton() const { return m_right; }

Q_SIGNALS:
    // A day was clicked (it is now selected and its month shown).
    void dateSelected(const QDate& date);
    // A day was double-clicked.
    void dateActivated(const QDate& date);
    // The arrows changed the shown month.
    void monthChanged(const QDate& month);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void changeMonth(int direction);
    void placeButtons();
    void selectAt(const QPointF& point, bool twice);
    QRectF monthTitleRect() const;
    QRectF weekdayRow() const;

    CCalendarButton* m_left;
    CCalendarButton* m_right;
    QDate m_month;
    QDate m_selected;
    QDate m_today;
    int m_colorIndex = 0;
    std::array<Cell, 42> m_cells;
};
