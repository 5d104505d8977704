/*
 * Builds the tall header once with its controls at fixed heights and refills those same controls
 * for every item. Filling sets the texts, fits the time to its text, shares the first line between
 * time and subject, and then loads the token fields. A resize repeats the sharing and stretches
 * the fields. The controls are looked up by tag and mostly used without a null check, so
 * createControls must have made every tag before anything else runs.
 */
#include "Client/ClientContentViews/MessagePreviewExtendedDetailView.h"
#include "QVAPI/foundation/StringCategories.h"

#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/PreviewHeaderData.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/CustomControls.h"
#include "QVAPI/items/AddressList.h"

namespace {

constexpr int kMargin = 5;
constexpr int kRowLabelWidth = 50;
constexpr int kFieldX = 60;
// A field starts at 60 and is width - 65 wide, which leaves 5 free at the right: in a header 400
// wide it runs from 60 to 395.
constexpr int kFieldInset = 65;
constexpr int kRowHeight = 18;

void setTextColor(QWidget* w, const QColor& color)
{
    // The label's own palette is changed in one role, so its other colours stay as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

}  // namespace

CMessagePreviewExtendedDetailView::CMessagePreviewExtendedDetailView(QWidget* parent)
    : CMessagePreviewDetailView(kHeight, QColor(248, 248, 248), parent)
{
    createControls();
}

void CMessagePreviewExtendedDetailView::createControls()
{
    CTruncatingLabel* subject = addLabel(frameBelowTop(kMargin, 25, 10, 20), TagSubject);
    if (const auto font = FontCustom::getPreviewSubjectFont())
        subject->setFont(*font);
    setTextColor(subject, Qt::black);
    makeSelectable(subject);

    CTruncatingLabel* time = addLabel(frameBelowTop(width() - 15, 25, 10, 20), TagTime);
    if (const auto font = FontCustom::getDefaultFont())
        time->setFont(*font);
    setTextColor(time, QColor(128, 128, 128));

    const struct
    {
        int labelTag;
        int fieldTag;
        int below;
        const char* text;
    } rows[] = {{TagFromLabel, TagFrom, 48, "IDS_FROM"}, {TagToLabel, TagTo, 71, "IDS_TO1"}, {TagCopyLabel, TagCopy, 94, "IDS_CC_LABEL"}};
    // Bottom edges at 48, 71 and 94 less the row height of 18 put the tops at 30, 53 and 76, and
    // the last row ends 4 above the header's lower edge.
    for (const auto& row : rows) {
        addLabel(frameBelowTop(kMargin, row.below, kRowLabelWidth, kRowHeight), row.labelTag, StringCustom::newWithResourceKey(QString::fromLatin1(row.text)));
        auto* field = new CContactTokenField(this);
        field->setGeometry(frameBelowTop(kFieldX, row.below, width() - kFieldInset, kRowHeight));
        field->setEditable(false);
        ViewCustom::setTag(field, row.fieldTag);
    }
}

CContactTokenField* CMessagePreviewExtendedDetailView::tokenField(int tag) const
{
    return control<CContactTokenField>(tag);
}

void CMessagePreviewExtendedDetailView::layoutFirstLine()
{
    QWidget* time = viewWithTag(TagTime);
    QWidget* subject = viewWithTag(TagSubject);
    // In a header 400 wide with a time 60 wide, the time moves to x 335 and the subject, from x 5,
    // gets 325 and ends at 330. A header too narrow for both leaves the subject a width of 0.
    time->move(width() - kMargin - time->width(), time->y());
    subject->resize(std::max(0, width() - 15 - time->width()), subject->height());
}

void CMessagePreviewExtendedDetailView::resizeEvent(QResizeEvent* event)
{
    CMessagePreviewDetailView::resizeEvent(event);
    layoutFirstLine();
    for (int tag : {TagFrom, TagTo, TagCopy})
        if (QWidget* field = viewWithTag(tag))
            field->resize(std::max(0, width() - kFieldInset), field->height());
}

void CMessagePreviewExtendedDetailView::initializeContentForMailItem(const PreviewHeaderData& item, int)
{
    auto* time = control<QLabel>(TagTime);
    time->setText(item.timeText);
    // The time must have its new width before layoutFirstLine runs, since both its own x and the
    // subject's width are worked out from it.
    time->resize(time->sizeHint().width(), time->height());
    control<QLabel>(TagSubject)->setText(item.hasItem ? item.subject : QString());
    layoutFirstLine();
    // Without an item there is no sender or recipient to name.
    for (int tag : {int(TagFromLabel), int(TagFrom), int(TagToLabel), int(TagTo)})
        viewWithTag(tag)->setVisible(item.hasItem);

    CContactTokenField* from = tokenField(TagFrom);
    from->clear();
    if (item.from)
        from->addContactsFromAddress(item.from, false);

    // The item is not handed on: the field would ask the server for the user's own addresses on the
    // GUI thread, which it needs only to leave them out.
    CContactTokenField* to = tokenField(TagTo);
    // Addresses are appended, so the last item's tokens have to go first; clearing outside the
    // condition also empties the field of an item without recipients.
    to->clear();
    if (item.recipients && item.recipients->getCount() > 0)
        to->addContactsFromAddresses(*item.recipients, nullptr, 0, IContactTokenField::kAppend, false);

    CContactTokenField* copy = tokenField(TagCopy);
    copy->clear();
    if (item.copies) {
        const bool any = item.copies->getCount() > 0;
        viewWithTag(TagCopyLabel)->setVisible(any);
        copy->setVisible(any);
        if (any)
            copy->addContactsFromAddresses(*item.copies, nullptr, 0, IContactTokenField::kAppend, false);
    }
    update();
}

void CMessagePreviewExtendedDetailView::clearContent()
{
    control<QLabel>(TagSubject)->clear();
    control<QLabel>(TagTime)->clear();
    for (int tag : {TagFrom, TagTo, TagCopy})
        tokenField(tag)->clear();
    // An empty pane shows no header fields without values.
    for (int tag : {int(TagFromLabel), int(TagFrom), int(TagToLabel), int(TagTo), int(TagCopyLabel), int(TagCopy)})
        viewWithTag(tag)->hide();
    update();
}
