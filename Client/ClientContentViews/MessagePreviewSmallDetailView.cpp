/*
 * Shows an item on one line whose controls are chained from left to right by their fitted widths.
 * All of them are made once at the same spot; filling picks the appointment or the message line,
 * blanks the other line's controls, and moves its own into place while their y stays. Each x
 * depends on the widths before it, so the controls must be fitted and placed in reading order. The
 * shared calendar's name is not part of the item data and has to be set before the header is
 * filled.
 */
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"

#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/PreviewHeaderData.h"
#include "Client/ClientContentViews/PreviewHeaderTexts.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiItem.h"

namespace {

constexpr int kGap = 10;
// The recipient stands this far right of the arrow's x.
constexpr int kRecipientBehindArrow = 18;

QFont boldLabelFont()
{
    // Without a default bold font the application's font is used; bold and 12 points are set in
    // both cases.
    QFont font = FontCustom::getDefaultFontBold().value_or(QFont());
    font.setBold(true);
    font.setPointSize(12);
    return font;
}

}  // namespace

CMessagePreviewSmallDetailView::CMessagePreviewSmallDetailView(QWidget* parent)
    : CMessagePreviewDetailView(kHeight, QColor::fromRgbF(0.87f, 0.87f, 0.87f), parent)
{
    StringCustom::loadWithResourceKey(mDuration, QStringLiteral("IDS_DURATIONC"));
    StringCustom::loadWithResourceKey(mStartTime, QStringLiteral("IDS_STARTTIMEC"));
    StringCustom::loadWithResourceKey(mStrAt, QStringLiteral("IDS_AT"));
    StringCustom::loadWithResourceKey(mLocation, QStringLiteral("IDS_LOCATION"));
    mLocation += QStringLiteral(": ");
    StringCustom::loadWithResourceKey(mCalendar, QStringLiteral("IDS_ARCHIVEC"));
    createControls();
}

void CMessagePreviewSmallDetailView::createControls()
{
    const QRect frame = frameBelowTop(5, 25, 10, 20);
    const auto label = [&](int tag, bool bold, bool shown) {
        CTruncatingLabel* l = addLabel(frame, tag);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
        makeSelectable(l);
        if (bold)
            l->setFont(boldLabelFont());
        l->setVisible(shown);
    };
    label(TagSubject, false, true);
    label(TagSender, false, true);
    CImageView* arrow = CCustomControls::newCustomImageView(frameBelowTop(5, 25, 16, 16), kArrowSheet, kArrowCell).release();
    arrow->setParent(this);
    ViewCustom::setTag(arrow, TagArrow);
    label(TagRecipient, false, true);
    // The order of the enum matters here: from TagStartLabel to TagCalendar the even tags are
    // captions and set bold, the odd ones are their values and plain. They stay hidden until an
    // appointment places them.
    for (int tag = TagStartLabel; tag <= TagCalendar; ++tag)
        label(tag, tag % 2 == 0, false);
}

QString CMessagePreviewSmallDetailView::textOf(int tag) const
{
    const auto* label = qobject_cast<const QLabel*>(viewWithTag(tag));
    return label ? label->text() : QString();
}

void CMessagePreviewSmallDetailView::fit(QWidget* control, const QString& text)
{
    auto* label = qobject_cast<QLabel*>(control);
    if (!label)
        return;
    label->setText(text);
    // The width must be fitted at once because the next control's x is worked out from it; the
    // height stays that of the line.
    label->resize(label->sizeHint().width(), label->height());
}

void CMessagePreviewSmallDetailView::place(QWidget* control, const QString& text, int gap)
{
    fit(control, text);
    // A control goes behind the right edge of the last one: after a subject at x 5 that is 80
    // wide, a gap of 10 gives 95. With nothing placed yet it keeps its own x.
    const int x = m_lastPlaced ? m_lastPlaced->x() + m_lastPlaced->width() + gap : control->x();
    control->move(x, control->y());
    control->show();
    m_lastPlaced = control;
}

void CMessagePreviewSmallDetailView::initializeContentForMailItem(const PreviewHeaderData& item, int)
{
    mSubject = item.hasItem ? item.subject : QString();
    mEMailFrom = item.senderLine;
    mEMailTo = item.recipientLine;
    if (item.type == ITEMTYPE_APPOINTMENT)
        fillAppointmentLine(item);
    else
        fillMessageLine();
    update();
}

void CMessagePreviewSmallDetailView::fillAppointmentLine(const PreviewHeaderData& item)
{
    // The message's texts are emptied rather than their labels hidden, so nothing of the last
    // message shows under the appointment.
    for (int tag : {TagSubject, TagSender, TagRecipient})
        fit(viewWithTag(tag), QString());
    viewWithTag(TagArrow)->hide();

    if (item.isPrivate)
        mSubject = PreviewHeaderText::privateSubject(StringCustom::newWithResourceKey(QStringLiteral("IDS_CAL_PRIVATE")),
                                                     item.owner);
    QWidget* subject = viewWithTag(TagSubject);
    fit(subject, mSubject);
    subject->show();
    // The chain starts anew at the subject; otherwise the start caption would be placed behind the
    // last control of the appointment shown before.
    m_lastPlaced = subject;

    place(viewWithTag(TagStartLabel), mStartTime, kGap);
    QWidget* start = viewWithTag(TagStart);
    place(start, PreviewHeaderText::appointmentStart(item.shownStart, mStrAt, false, QString()), 0);
    if (item.allDay) {
        // The start field is already placed, so the all-day text needs a new fit and no move. It
        // is still the last placed control, and what follows is placed by its new width.
        fit(start, PreviewHeaderText::appointmentStart(item.shownStart, mStrAt, true,
                                                        StringCustom::newWithResourceKey(QStringLiteral("IDS_ALLDAYEVENT"))));
        viewWithTag(TagDurationLabel)->hide();
        viewWithTag(TagDuration)->hide();
    } else {
        place(viewWithTag(TagDurationLabel), mDuration, kGap);
        // The length comes from the item's own start and stop, while the start text above uses
        // shownStart.
        place(viewWithTag(TagDuration), PreviewHeaderText::duration(item.start.secsTo(item.stop)), 0);
    }
    if (item.location.isEmpty()) {
        // A hidden pair is never made the last placed control, so the next pair closes up to the
        // one before it.
        viewWithTag(TagLocationLabel)->hide();
        viewWithTag(TagLocation)->hide();
    } else {
        place(viewWithTag(TagLocationLabel), mLocation, kGap);
        place(viewWithTag(TagLocation), item.location, 0);
    }
    if (mStrSharedCalendar.isEmpty()) {
        viewWithTag(TagCalendarLabel)->hide();
        viewWithTag(TagCalendar)->hide();
    } else {
        place(viewWithTag(TagCalendarLabel), mCalendar, kGap);
        place(viewWithTag(TagCalendar), mStrSharedCalendar, 0);
    }
}

void CMessagePreviewSmallDetailView::fillMessageLine()
{
    // The appointment's controls are blanked and may stay shown; empty, they leave nothing to read
    // on the line.
    for (int tag = TagStartLabel; tag <= TagCalendar; ++tag)
        fit(viewWithTag(tag), QString());
    QWidget* subject = viewWithTag(TagSubject);
    fit(subject, mSubject);
    subject->show();
    QWidget* sender = viewWithTag(TagSender);
    fit(sender, mEMailFrom);
    sender->move(subject->x() + subject->width() + kGap, sender->y());
    sender->show();
    QWidget* arrow = viewWithTag(TagArrow);
    QWidget* recipient = viewWithTag(TagRecipient);
    if (mEMailTo.isEmpty()) {
        arrow->hide();
        recipient->hide();
        return;
    }
    // This is the sender's right edge: a subject at 5 that is 80 wide puts the sender at 95, and a
    // sender 60 wide puts the arrow at 155. The recipient then stands at 173, 2 behind the arrow's
    // 16 points.
    const int arrowX = subject->x() + subject->width() + sender->width() + kGap;
    arrow->move(arrowX, arrow->y());
    arrow->show();
    fit(recipient, mEMailTo);
    recipient->move(arrowX + kRecipientBehindArrow, recipient->y());
    recipient->show();
}

void CMessagePreviewSmallDetailView::clearContent()
{
    // The shared calendar's name is kept, as it is set from outside and not by filling the line.
    for (int tag : {int(TagSubject), int(TagSender), int(TagRecipient)})
        fit(viewWithTag(tag), QString());
    for (int tag = TagStartLabel; tag <= TagCalendar; ++tag)
        fit(viewWithTag(tag), QString());
    viewWithTag(TagArrow)->hide();
    update();
}
