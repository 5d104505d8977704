#pragma once
// The compact header of the reading pane, one line 35 high: subject, sender, an arrow and the
// recipient of a message; subject, start, duration, location and shared calendar of an appointment.
// The controls of the line are fitted to their texts and placed one after the other.
#include "Client/ClientContentViews/MessagePreviewDetailView.h"

#include <QString>

struct PreviewHeaderData;

class CMessagePreviewSmallDetailView : public CMessagePreviewDetailView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 35;

    // Tags of the controls.
    enum Tag : int {
        TagSubject = 1,
        TagSender = 4,
        TagRecipient = 6,
        TagArrow = 9,
        TagStartLabel = 10,
        TagStart = 11,
        TagDurationLabel = 12,
        TagDuration = 13,
        TagLocationLabel = 14,
        TagLocation = 15,
        TagCalendarLabel = 16,
        TagCalendar = 17,
    };
    // The arrow between sender and recipient: a cell of the toolbar sheet.
    static constexpr uint32_t kArrowSheet = 2;
    static constexpr uint32_t kArrowCell = 108;

    explicit CMessagePreviewSmallDetailView(QWidget* parent = nullptr);

    // Fills the line for the item (the preview type is not looked at).
    void initializeContentForMailItem(const PreviewHeaderData& item, int previewType);
    // Empties every text and hides the arrow; controls that show stay shown.
    void clearContent();

    // The name of the shared calendar that holds the shown appointment; empty for the user's own.
    void setStrSharedCalendar(const QString& name) { mStrSharedCalendar = name; }
    const QString& strSharedCalendar() const { return mStrSharedCalendar; }

    // The text of a control, for the tests and the pane.
    QString textOf(int tag) const;

private:
    void createControls();
    void fillAppointmentLine(const PreviewHeaderData& item);
    void fillMessageLine();
    // Sets the text and fits the control's width to it.
    void fit(QWidget* control, const QString& text);
    // Fits the control and places it behind the last placed one, `gap` points apart, and shows it.
    void place(QWidget* control, const QString& text, int gap);

    QString mSubject;
    QString mEMailFrom;
    QString mEMailTo;
    QString mDuration;
    QString mStartTime;
    QString mStrAt;
    QString mLocation;
    QString mCalendar;
    QString mStrSharedCalendar;
    QWidget* m_lastPlaced = nullptr;
};
