/*
 * The head of the message editor: recipient rows, subject and, when embedded in a window without
 * its own toolbar items, a strip of buttons with the type pop-up. createControls builds the
 * children once and gives each a tag; all later work finds them again by tag and tolerates a
 * missing one. Geometry is computed with the origin at the bottom left and converted just before
 * use, in layout and painting alike. User actions leave through two delegates, one for the
 * composer's commands and one for changes to the message. The subject's keys pass through
 * eventFilter, and the history of typed entries is switched on only after a question to the user.
 */
#include "Client/Composer/MessageEditDetailView.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Composer/ComposerOpening.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Common/LocalizationUtil.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>

namespace {

constexpr const char* kSettings = "Settings";
// Yes and No.
constexpr quint32 kAskYesNo = 12;
// Flags of the token field for the recipients of a reply to all: 1, and 3 for an SMS.
constexpr uint32_t kReplyAllFlags = 1;
constexpr uint32_t kReplyAllSmsFlags = 3;
constexpr int32_t kSmsItemType = 4;

const QColor kFieldBackground(248, 248, 248);
const QColor kArrowColor(170, 170, 170);

// The tag is stored as item data and is not the message type: tag 2 is type 1.
// messageTypeForPopupTag and popupTagForMessageType translate, so a new entry needs a case in
// both.
struct PopupEntry
{
    const char* title;  // a resource key for the first, literal texts for the others
    int tag;
};
// In the order the pop-up lists them; a separator follows the first.
const PopupEntry kPopupEntries[] = {
    {"IDS_AUTOMATIC", 1}, {"eMail", 2}, {"DIrov", 4}, {"SMS", 5}, {"Fax (Server)", 3},
};

}  // namespace

// Any unknown tag counts as automatic, including the 0 that an item without data yields.
int32_t messageTypeForPopupTag(int tag)
{
    switch (tag) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 102;
    default: return 0;
    }
}

// The inverse of messageTypeForPopupTag. A type without a case gives tag 1, so it shows as
// automatic.
int popupTagForMessageType(int32_t type)
{
    switch (type) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 102: return 6;
    default: return 1;
    }
}

// One object for all views of the process, created on first use. Its callbacks can be unset, so
// every use here tests them before the call.
CMessageEditDetailView::SubjectHistoryPreference& CMessageEditDetailView::subjectHistoryPreference()
{
    static SubjectHistoryPreference preference;
    return preference;
}

CMessageEditDetailView::CMessageEditDetailView(QWidget* parent) : CMessageEditDetailView(QRect(0, 0, 500, 114), true, parent)
{
}

CMessageEditDetailView::CMessageEditDetailView(const QRect& frame, bool embedded, QWidget* parent)
    : QWidget(parent), m_IsEmbedded(embedded)
{
    // Both switches and the geometry must be set before createControls, whose final layout reads
    // them to decide which rows show and where.
    mUseCC = GetProfileInt32(kSettings, "ViewCc", 1) != 0;
    mUseBCC = GetProfileInt32(kSettings, "ViewBcc", 0) != 0;
    setGeometry(frame);
    createControls();
}

CMessageEditDetailView::~CMessageEditDetailView() = default;

void CMessageEditDetailView::setMessageViewDelegate(IMessageEditorViewActions* delegate, QObject* composer)
{
    m_MessageViewDelegate = delegate;
    m_Composer = composer;
}

// Looks at direct children only, so a widget nested inside a field cannot be taken for one of this
// view's controls. The first match wins, which makes unique tags a precondition. Null when there
// is none.
QWidget* CMessageEditDetailView::child(int tag) const
{
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (ViewCustom::tag(w) == tag)
            return w;
    return nullptr;
}

CEditContactView* CMessageEditDetailView::recipientField(int tag) const
{
    return qobject_cast<CEditContactView*>(child(tag));
}

CComboBox* CMessageEditDetailView::subjectBox() const
{
    return qobject_cast<CComboBox*>(child(DetailViewTag::Subject));
}

// In bottom-left coordinates, so the y of height() - kControlsHeight puts the strip at the upper
// edge. Outside the embedded form the frame has no height, and painting skips it.
QRect CMessageEditDetailView::controlsFrame() const
{
    return m_IsEmbedded ? QRect(0, height() - kControlsHeight, width(), kControlsHeight) : QRect(0, height(), width(), 0);
}

// Grows upward from the lower edge by one row height for each optional row that is switched on.
// layoutRows hangs its rows from the top of this frame.
QRect CMessageEditDetailView::informationFrame() const
{
    return QRect(0, 0, width(), kInformationHeight + (mUseCC ? kRowHeight : 0) + (mUseBCC ? kRowHeight : 0));
}

// Only a computed value: the view does not resize itself when a row is switched, so the owner has
// to apply it.
int CMessageEditDetailView::preferredHeight() const
{
    return informationFrame().height() + (m_IsEmbedded ? kControlsHeight : 0);
}

void CMessageEditDetailView::createControls()
{
    using namespace DetailViewTag;
    // Sets the parent as well as the tag. The parent then owns the widget, which is why the
    // pointers from the factory functions are released before they come here.
    const auto tagged = [this](QWidget* w, int tag) {
        w->setParent(this);
        ViewCustom::setTag(w, tag);
        return w;
    };
    if (m_IsEmbedded) {
        const struct
        {
            int tag;
            const char* title;
            const char* tip;
        } buttons[] = {
            {Send, "Senden", "Senden"},
            {Save, "Speichern", "Speichern"},
            {Attachment, "Anhang", "Anhang hinzufügen"},
            {Cancel, "Abbrechen", "Abbrechen"},
        };
        for (const auto& b : buttons) {
            QPushButton* button = CCustomControls::newEditButtonWithFrame(QRect(0, 0, 80, 20), b.tag,
                                                                          QString::fromUtf8(b.title)).release();
            tagged(button, b.tag);
            button->setToolTip(QString::fromUtf8(b.tip));
            const int tag = b.tag;
            connect(button, &QPushButton::clicked, this, [this, tag] { buttonClicked(tag); });
        }
        QStringList titles;
        for (const PopupEntry& e : kPopupEntries)
            titles.append(QString::fromUtf8(e.title));
        // Only the first title is a resource key; the others are shown literally.
        titles.first() = LocalizationUtil::localizeString(titles.first());
        QComboBox* popup = CCustomControls::newEditPopupWithFrame(QRect(0, 0, 105, 18), TypePopup, titles).release();
        tagged(popup, TypePopup);
        // The data must be set before the separator goes in, while row i still matches
        // kPopupEntries[i]. Afterwards the separator is row 1 and "eMail" has moved from row 1 to
        // row 2.
        for (int i = 0; i < popup->count(); ++i)
            popup->setItemData(i, kPopupEntries[i].tag);
        popup->insertSeparator(1);
        popup->setCurrentIndex(0);
        // The activated signal comes from a user's choice only, so setSelectedMessageType can
        // change the selection without reporting a type change.
        connect(popup, &QComboBox::activated, this, [this] {
            if (m_MessageEditDelegate)
                m_MessageEditDelegate->onMessageEditorChangeType();
        });
    }

    const struct
    {
        int labelTag;
        int fieldTag;
        int separatorTag;  // 0: none
        const char* label;
        const char* history;
    } rows[] = {
        {ToLabel, To, 0, "IDS_TO_P", "MRUEditTo"},
        {CcLabel, Cc, CcSeparator, "IDS_CC_P", "MRUEditCc"},
        {BccLabel, Bcc, BccSeparator, "IDS_BCC_P", "MRUEditBcc"},
    };
    for (const auto& r : rows) {
        if (r.separatorTag)
            tagged(new CSimpleBackgroundView(QColor::fromRgbF(0.75, 0.75, 0.75)), r.separatorTag);
        auto* label = new CSimpleButton;
        tagged(label, r.labelTag);
        label->setText(LocalizationUtil::localizeString(QString::fromUtf8(r.label)));
        label->setDrawsBackground(false);
        if (r.labelTag != ToLabel)
            label->setFocusPolicy(Qt::NoFocus);
        // All three labels open the same dialog, which edits the three lists together, whichever
        // label was clicked.
        connect(label, &QAbstractButton::clicked, this, &CMessageEditDetailView::openAddressBook);
        auto* field = new CEditContactView(r.fieldTag, this);
        ViewCustom::setTag(field, r.fieldTag);
        field->setHistoryDelegate(this);
        field->setSzKey(QString::fromUtf8(r.history));
        field->loadMRUList();
        field->setShowAlternateArrowAndBackground(true, true, kFieldBackground, kArrowColor);
        field->tokenField()->setEditHandler([this] { textDidChange(); });
    }
    tagged(new CSimpleBackgroundView(QColor::fromRgbF(0.75, 0.75, 0.75)), SubjectSeparator);
    CTruncatingLabel* subjectLabel =
        CCustomControls::newInlineLabelWithFrame(QRect(0, 0, 50, 18), SubjectLabel,
                                           LocalizationUtil::localizeString(QStringLiteral("IDS_SUBJECT")))
            .release();
    tagged(subjectLabel, SubjectLabel);
    // The label keeps its 50 points; a translation that is longer gets a smaller font, not an ellipsis.
    for (QFont font = subjectLabel->font();
         QFontMetrics(font).horizontalAdvance(subjectLabel->text()) > 50 && font.pointSizeF() > 7;) {
        // Shrinks in half-point steps until the text fits or the size reaches 7 points, so a 9
        // point font gets at most four steps. A font sized in pixels reports a point size of -1
        // and is left as it is.
        font.setPointSizeF(font.pointSizeF() - 0.5);
        subjectLabel->setFont(font);
    }
    auto* subject = new CComboBox(Subject, QString(), this);
    ViewCustom::setTag(subject, Subject);
    subject->setShowAlternateArrowAndBackground(true, false, kFieldBackground, kArrowColor);
    subject->setHistoryDelegate(this);
    subject->setSzKey(QStringLiteral("MRUSubject"));
    subject->loadMRUList();
    // This signal also follows a change of the text by code, so setSubject with a different text
    // reports a modification just as typing does.
    connect(subject, &QComboBox::editTextChanged, this, &CMessageEditDetailView::textDidChange);
    // The list counts as open only with the history enabled. subjectCommand relies on this flag to
    // decide whether the delete key removes an entry.
    connect(subject, &CComboBox::willPopUp, this, [this] {
        const auto& enabled = subjectHistoryPreference().isEnabled;
        if (enabled && enabled())
            mComboBoxOpen = true;
    });
    connect(subject, &CComboBox::willDismiss, this, [this] { mComboBoxOpen = false; });
    // In an editable box the line edit has the keyboard focus and gets the key events, so the
    // filter has to sit there. The box itself is watched only when it has no line edit.
    if (QLineEdit* line = subject->lineEdit())
        line->installEventFilter(this);
    else
        subject->installEventFilter(this);

    // Comes last because both layouts look the children up by tag and silently pass over those not
    // yet created.
    layoutButtonRow();
    layoutRows();
}

// Places the buttons from left to right in a strip measured from the upper edge: y is the lower
// edge of a button, 25 below the top, which leaves a margin of 5 above its height of 20. A missing
// control takes no space.
void CMessageEditDetailView::layoutButtonRow()
{
    if (!m_IsEmbedded)
        return;
    using namespace DetailViewTag;
    int x = 5;
    const int y = height() - 25;
    for (const int tag : {Send, Save, TypePopup, Attachment, Cancel}) {
        QWidget* w = child(tag);
        if (!w)
            continue;
        QRect frame;
        if (tag == TypePopup) {
            frame = QRect(x, y + 1, 105, 18);
        } else {
            // A button is at least 80 wide and grows with its title, which pushes the following
            // ones to the right.
            const int fitted = qMax(80, w->sizeHint().width());
            frame = QRect(x, y, fitted, 20);
        }
        w->setGeometry(BottomLeft::toTopLeft(frame, height()));
        // QRect::right() is the last column inside the frame, hence the 1 before the gap of 5. A
        // button at x 5 with width 80 ends at column 84, and the next one starts at 90.
        x = frame.right() + 1 + 5;
    }
}

// Works downward from the top of the information frame, with fieldY as the lower edge of the last
// visible field. Each visible optional row lowers it by 27 (5 to the separator, 23 to the label, 1
// back up to the field). With top 100, To is at 76, Cc at 49 and the subject at 22; without Cc the
// subject moves up to 49. The subject keeps its distance from the lower edge only while kRowHeight
// equals that step.
void CMessageEditDetailView::layoutRows()
{
    using namespace DetailViewTag;
    const int w = width();
    const int h = height();
    const auto place = [h, this](int tag, const QRect& frame, bool shown) {
        if (QWidget* c = child(tag)) {
            c->setGeometry(BottomLeft::toTopLeft(frame, h));
            c->setVisible(shown);
        }
    };
    const int top = informationFrame().height();
    place(ToLabel, QRect(5, top - 25, 50, 20), true);
    int fieldY = top - 24;
    place(To, QRect(65, fieldY, w - 70, 18), true);
    const struct
    {
        int separator, label, field;
        bool shown;
    } rows[] = {{CcSeparator, CcLabel, Cc, mUseCC}, {BccSeparator, BccLabel, Bcc, mUseBCC}};
    for (const auto& r : rows) {
        // A hidden row takes the place the next row gets.
        const int separatorY = fieldY - 5;
        const int labelY = separatorY - 23;
        // Hidden rows get a geometry too, but fieldY stays put for them, so no gap remains.
        place(r.separator, QRect(5, separatorY, w - 10, 1), r.shown);
        place(r.label, QRect(5, labelY, 50, 20), r.shown);
        place(r.field, QRect(65, labelY + 1, w - 70, 18), r.shown);
        if (r.shown)
            fieldY = labelY + 1;
    }
    const int separatorY = fieldY - 5;
    place(SubjectSeparator, QRect(5, separatorY, w - 10, 1), true);
    place(SubjectLabel, QRect(5, separatorY - 22, 50, 18), true);
    place(Subject, QRect(65, separatorY - 22, w - 70, 18), true);
}

// For use after mUseCC or mUseBCC changed. The repaint is needed because the painted information
// frame depends on the same switches as the rows.
void CMessageEditDetailView::rearangeControls()
{
    layoutRows();
    update();
}

void CMessageEditDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every position counts from the lower edge, so a change of height alone already moves all
    // controls.
    layoutButtonRow();
    layoutRows();
}

void CMessageEditDetailView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Takes a bottom-left frame, skips it when it is empty or outside the area to repaint, and
    // closes it with a grey line on its own last pixel row.
    const auto fill = [&](const QRect& bottomLeft, const QColor& color) {
        const QRect frame = BottomLeft::toTopLeft(bottomLeft, height());
        if (frame.isEmpty() || !frame.intersects(event->rect()))
            return;
        painter.fillRect(frame, color);
        painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), QColor::fromRgbF(0.77, 0.77, 0.77));
    };
    fill(controlsFrame(), QColor::fromRgbF(0.87, 0.87, 0.87));
    fill(informationFrame(), kFieldBackground);
}

void CMessageEditDetailView::addContactsFromString(const QString& text)
{
    if (CEditContactView* to = recipientField(DetailViewTag::To))
        to->addContactsFromString(text);
}

void CMessageEditDetailView::addContactsFromAddress(const std::shared_ptr<CApiAddress>& address)
{
    if (CEditContactView* to = recipientField(DetailViewTag::To))
        to->addContactsFromAddress(address, false);
}

void CMessageEditDetailView::setSubject(const QString& text)
{
    if (CComboBox* box = subjectBox())
        box->setEditText(text);
}

// Empties the subject and all recipient fields before looking at the item, so a null item leaves a
// blank head. Bcc is filled only when an item is opened, never for a reply. An edit type without a
// case, such as a forward, gets a subject but no recipients.
void CMessageEditDetailView::initializeContentForMailItem(CApiMailItem* item, int32_t editType)
{
    using namespace DetailViewTag;
    CEditContactView* to = recipientField(To);
    CEditContactView* cc = recipientField(Cc);
    CEditContactView* bcc = recipientField(Bcc);
    setSubject(QString());
    for (CEditContactView* f : {to, cc, bcc})
        if (f)
            f->clear();
    if (!item)
        return;
    QString subject;
    item->getSubject(subject);
    const QString newSubject = composerSubjectFor(editType, subject);
    // Read once from the pop-up, so the type has to be selected before this call for the fields to
    // receive it.
    const int32_t type = getSelectedMessageType();
    const auto fill = [type, item](CEditContactView* field, const std::shared_ptr<CApiAddresses>& list, uint32_t flags,
                                   bool filterOwn) {
        if (!field || !list)
            return;
        // The field gets its type before the addresses are added, so that they arrive in a field
        // already set to the right kind of message.
        field->setMessageType(type);
        field->addContactsFromAddresses(*list, item, flags, IContactTokenField::kAppend, filterOwn);
    };
    switch (editType) {
    case ComposerEditType::ReplyAll:
        fill(to, item->copyRecipients(), item->getType() == kSmsItemType ? kReplyAllSmsFlags : kReplyAllFlags, true);
        fill(cc, item->copyCC(), 0, true);
        break;
    case ComposerEditType::Reply:
        if (to)
            to->addContactsFromAddress(GetReplyAddressRetained(item), false);
        break;
    case ComposerEditType::Open:
        fill(to, item->copyRecipients(), 0, false);
        fill(cc, item->copyCC(), 0, false);
        fill(bcc, item->copyBCC(), 0, false);
        break;
    default: break;
    }
    setSubject(newSubject);
}

// In the embedded form the pop-up is a child of this view; otherwise it is searched by object name
// in the surrounding window. A view that is itself the window has no toolbar to search and gives
// null.
QComboBox* CMessageEditDetailView::typePopup() const
{
    if (m_IsEmbedded)
        return qobject_cast<QComboBox*>(child(DetailViewTag::TypePopup));
    QWidget* w = window();
    return w && w != this ? w->findChild<QComboBox*>(QString::fromLatin1(kMessageTypeToolbarItem)) : nullptr;
}

int32_t CMessageEditDetailView::getSelectedMessageType() const
{
    QComboBox* popup = typePopup();
    // Without a pop-up or a selection the type is automatic. That includes the time after
    // setSelectedMessageType(102) in the embedded form, where the fields hold 102 but the pop-up
    // has nothing selected.
    if (!popup || popup->currentIndex() < 0)
        return 0;
    return messageTypeForPopupTag(popup->currentData().toInt());
}

void CMessageEditDetailView::setSelectedMessageType(int32_t type)
{
    if (QComboBox* popup = typePopup()) {
        const int index = popup->findData(popupTagForMessageType(type));
        // Tag 6 has no item: nothing is selected then.
        popup->setCurrentIndex(index);
    }
    for (const int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
        if (CEditContactView* f = recipientField(tag))
            f->setMessageType(type);
}

void CMessageEditDetailView::onClose()
{
    for (const int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
        if (CEditContactView* f = recipientField(tag))
            f->removeDropdown();
}

// The recipient fields handle the escape key themselves. For the subject the setting is kept in
// mSendClose, which subjectCommand reads.
void CMessageEditDetailView::setCloseEventOnEscape(bool on)
{
    for (const int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
        if (CEditContactView* f = recipientField(tag))
            f->setCloseEventOnEscape(on);
    mSendClose = on;
}

void CMessageEditDetailView::setAddressBookAccount(CAccount* account)
{
    m_AddressBookAccount = account;
}

// Lets the user edit all three recipient lists in one modal dialog and then rebuilds the fields
// from it. The account set for this view goes before the application's. Without an account or with
// any field missing nothing opens, since the loops below use all three fields unchecked.
void CMessageEditDetailView::openAddressBook()
{
    CAccount* account = m_AddressBookAccount.data();
    if (!account)
        if (CApplicationDelegate* app = GetCurrentApplication())
            account = app->getAccount();
    CEditContactView* fields[] = {recipientField(DetailViewTag::To), recipientField(DetailViewTag::Cc),
                                  recipientField(DetailViewTag::Bcc)};
    if (!account || !fields[0] || !fields[1] || !fields[2])
        return;
    CDialogAddressbook dialog(*account, fields[0]->getMessageType());
    std::shared_ptr<CApiAddresses> lists[3];
    for (int i = 0; i < 3; ++i) {
        lists[i] = std::make_shared<CApiAddresses>(account->getApiAccount());
        fields[i]->getContacts(*lists[i], false);
    }
    // The dialog gets plain pointers, so `lists` has to stay alive until the dialog has finished.
    dialog.setTo(lists[0].get());
    dialog.setCc(lists[1].get());
    dialog.setBcc(lists[2].get());
    dialog.runModal();
    // The same order as `fields` and `lists`: index 0 is To, 1 is Cc, 2 is Bcc. Changing one of
    // them alone would put recipients into the wrong field.
    void (CDialogAddressbook::*getters[])(std::vector<CApiAddressElement>&) const = {
        &CDialogAddressbook::getTo, &CDialogAddressbook::getCc, &CDialogAddressbook::getBcc};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        QString before;
        // Taken before the field is cleared. Every field is rebuilt even when the choice is the
        // same, so only comparing the texts before and after shows whether something changed.
        fields[i]->getContactsAsString(before);
        std::vector<CApiAddressElement> chosen;
        (dialog.*getters[i])(chosen);
        fields[i]->clear();
        // A whole address book chosen for a field is not taken apart here.
        for (const CApiAddressElement& e : chosen)
            if (e.address)
                fields[i]->addContactsFromAddress(e.address, false);
        QString after;
        fields[i]->getContactsAsString(after);
        changed = changed || after != before;
    }
    // Recipients chosen in the book are the user's change as typed ones are: closing asks for them.
    if (changed)
        textDidChange();
}

// Asks the user and, on a yes, switches the history on and loads the list of the field concerned.
// On a no it changes nothing, so the question comes again at the next attempt.
bool CMessageEditDetailView::historyShouldBeEnabled(int tag)
{
    if (PelquinMessageBox(window(), QStringLiteral("IDS_SUBJECTHISTORY"), kAskYesNo, std::monostate(),
                          MessageBoxLevel::Normal) != DialogResult::OK)
        return false;
    if (tag == DetailViewTag::Subject) {
        if (const auto& set = subjectHistoryPreference().setEnabled)
            set(true);
        if (CComboBox* box = subjectBox())
            box->loadMRUList();
    } else {
        // The recipient fields share one preference: a yes given for To holds for Cc and Bcc as
        // well, though only the field asked about loads its list here.
        if (const auto& set = CEditContactView::historyPreference().setEnabled)
            set(true);
        if (CEditContactView* f = recipientField(tag))
            f->loadMRUList();
    }
    mComboBoxOpen = true;
    return true;
}

// More than a query: with the history off it opens the modal question and returns the user's
// answer. An unset callback counts as off. A box with any other tag gets false without a question.
bool CMessageEditDetailView::isHistoryEnabled(CComboBox* comboBox)
{
    const int tag = ViewCustom::tag(comboBox);
    std::function<bool()> enabled;
    if (tag == DetailViewTag::To || tag == DetailViewTag::Cc || tag == DetailViewTag::Bcc)
        enabled = CEditContactView::historyPreference().isEnabled;
    else if (tag == DetailViewTag::Subject)
        enabled = subjectHistoryPreference().isEnabled;
    else
        return false;
    if (enabled && enabled())
        return true;
    return historyShouldBeEnabled(tag);
}

// True means the key is used up and does not reach the subject field.
bool CMessageEditDetailView::subjectCommand(const QString& command)
{
    if (command == QLatin1String("moveDown:")) {
        const auto& enabled = subjectHistoryPreference().isEnabled;
        if (enabled && enabled())
            return false;
        // The key is consumed whatever the answer, so this key press itself does not move in the
        // list.
        historyShouldBeEnabled(DetailViewTag::Subject);
        return true;
    }
    if (command == QLatin1String("deleteForward:")) {
        // Removes the current entry only while the list is open. The result stays false, so the
        // field still gets the key.
        if (mComboBoxOpen)
            if (CComboBox* box = subjectBox())
                box->removeItemAtIndex(box->currentIndex());
        return false;
    }
    if (command == QLatin1String("cancelOperation:")) {
        // Closes the surrounding window, never this view when it stands alone as a window.
        if (mSendClose)
            if (QWidget* w = window(); w && w != this)
                w->close();
        return false;
    }
    return false;
}

bool CMessageEditDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // The type test has to come before the cast to QKeyEvent. A key without a command gives an
    // empty text and goes on unchanged, as does one that subjectCommand declines.
    if (event->type() == QEvent::KeyPress) {
        const QString command = TokenFieldCommandForKey(static_cast<QKeyEvent*>(event)->key());
        if (!command.isEmpty() && subjectCommand(command))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Send, save and cancel go to the view delegate together with m_Composer, which tells it whose
// button was pressed; adding an attachment goes to the edit delegate. A click without the matching
// delegate has no effect.
void CMessageEditDetailView::buttonClicked(int tag)
{
    using namespace DetailViewTag;
    switch (tag) {
    case Send:
        if (m_MessageViewDelegate)
            m_MessageViewDelegate->onMessageEditorSend(m_Composer);
        break;
    case Save:
        if (m_MessageViewDelegate)
            m_MessageViewDelegate->onMessageEditorSave(m_Composer);
        break;
    case Cancel:
        if (m_MessageViewDelegate)
            m_MessageViewDelegate->onMessageEditorCancel(m_Composer);
        break;
    case Attachment:
        if (m_MessageEditDelegate)
            m_MessageEditDelegate->onAttachmentsAdd();
        break;
    default: break;
    }
}

// The common end of typing in a recipient field, a changed subject and a changed choice in the
// address book. Until a delegate is set, changes pass unreported.
void CMessageEditDetailView::textDidChange()
{
    if (m_MessageEditDelegate)
        m_MessageEditDelegate->onModified();
}
