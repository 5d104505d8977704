/*
 * Wraps the calendar control in a popup window for one date field. A picked day goes through
 * selectDate to the field, which announces it; dates coming from the field enter through
 * setSelectedDate and only move the calendar. The window is hidden rather than destroyed on
 * closing, so it can be shown again.
 */
#include "Client/CustomControls/TextDatePickerPopup.h"

#include "Client/CustomControls/DatePickerYearMonthSelector.h"
#include "Client/CustomControls/TextDatePicker.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

CTextDatePickerPopup::CTextDatePickerPopup(CTextDatePicker* field, QWidget* referenceWindow)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), mInput(field), m_ReferenceWindow(referenceWindow)
{
    setObjectName(QStringLiteral("datePickerPopup"));
    // The anchor is kept in the reference window's coordinates, so the popup follows when that
    // window has moved; without one it is a screen position. A field at (40, 100) with height 22
    // gives (40, 122), and with the window at (300, 200) the popup opens at (340, 322).
    if (field)
        mOrigin = m_ReferenceWindow ? field->mapTo(m_ReferenceWindow, QPoint(0, field->height()))
                                    : field->mapToGlobal(QPoint(0, field->height()));
    createControls();
}

CTextDatePickerPopup::~CTextDatePickerPopup() = default;

void CTextDatePickerPopup::createControls()
{
    mDatePicker = new CDatePickerYearMonthSelector(this);
    mDatePicker->setObjectName(QStringLiteral("datePicker"));
    auto* layout = new QVBoxLayout(this);
    // Leaves one pixel free on each side for the edge drawn in paintEvent.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(mDatePicker);
    connect(mDatePicker, &CDatePickerYearMonthSelector::dayPicked, this, &CTextDatePickerPopup::selectDate);
    adjustSize();
}

void CTextDatePickerPopup::updatePosition()
{
    move(m_ReferenceWindow ? m_ReferenceWindow->mapToGlobal(mOrigin) : mOrigin);
}

void CTextDatePickerPopup::showPopup()
{
    updatePosition();
    show();
    raise();
    activateWindow();
    // Lets the keyboard work in the calendar at once.
    mDatePicker->setFocus();
}

void CTextDatePickerPopup::closePopup()
{
    hide();
}

void CTextDatePickerPopup::setSelectedDate(const QDateTime& date)
{
    mDatePicker->setDateValue(date);
}

QDateTime CTextDatePickerPopup::selectedDate() const
{
    return mDatePicker->dateValue();
}

void CTextDatePickerPopup::selectDate()
{
    // The pointer is null once the field has gone; the popup then just closes.
    if (mInput)
        mInput->setSelectedDate(mDatePicker->dateValue(), true);
    closePopup();
}

void CTextDatePickerPopup::paintEvent(QPaintEvent*)
{
    // A borderless window needs an edge of its own to stand apart from what lies below it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws the right and bottom lines at the rectangle's full width and height,
    // so an unshrunk rectangle would lose them outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CTextDatePickerPopup::keyPressEvent(QKeyEvent* event)
{
    // The calendar has the focus, so Escape arrives here when the calendar leaves it unhandled.
    if (event->key() == Qt::Key_Escape) {
        closePopup();
        return;
    }
    QWidget::keyPressEvent(event);
}
