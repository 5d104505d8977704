// The composer's header view: message types, rows and frames, filling from a message, the history
// question and the button row.
#include "Client/Categories/ViewCustom.h"
#include "Client/Composer/ComposerOpening.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/ContactTokenFieldStandIn.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/LocalizationUtil.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A token field that remembers how recipients were added.
class RecordingTokenField : public CContactTokenFieldStandIn
{
public:
    using CContactTokenFieldStandIn::CContactTokenFieldStandIn;
    // Logs the call before passing it on, so it is on record even when the base class ends up
    // adding no recipient. FillingFromAMessage compares these log lines character by character, so
    // a change to the wording here has to be made in its table too.
    void addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item, uint32_t flags, uint32_t index,
                                  bool filterOwnMail) override
    {
        // The index is printed in base 16 and the other numbers in decimal, giving lines such as
        // "2 flags=1 index=7fffffff own=filtered type=1". The type is read at the moment of the
        // call, so a test must select the message type before it fills the view.
        calls.append(QStringLiteral("%1 flags=%2 index=%3 own=%4 type=%5")
                         .arg(addresses.getCount())
                         .arg(flags)
                         .arg(index, 0, 16)
                         .arg(filterOwnMail ? QStringLiteral("filtered") : QStringLiteral("kept"))
                         .arg(messageType()));
        CContactTokenFieldStandIn::addContactsFromAddresses(addresses, item, flags, index, filterOwnMail);
    }
    // A single address gets a log line of another shape, which shows which of the two ways the
    // view took. A null pointer is written as "null" instead of being followed, and the flag comes
    // out as 0 or 1.
    void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS) override
    {
        calls.append(QStringLiteral("address %1 sms=%2").arg(address ? address->emailAddress() : QStringLiteral("null")).arg(isSMS));
        CContactTokenFieldStandIn::addContactsFromAddress(address, isSMS);
    }
    // In order of arrival; the tests join the entries with a bar, so one text covers number, order
    // and content of the calls.
    QStringList calls;
};

// Gives each test the same starting point: Cc row on, Bcc row off, and recipient fields that
// record. All three are global state, so they have to be in place before a test builds its view
// and are undone afterwards.
class DetailViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // -7 is returned when nothing is stored. It lets TearDown tell an absent setting from a
        // stored 0 or 1.
        m_SavedCc = GetProfileInt32("Settings", "ViewCc", -7);
        m_SavedBcc = GetProfileInt32("Settings", "ViewBcc", -7);
        WriteProfileInt32("Settings", "ViewCc", 1);
        WriteProfileInt32("Settings", "ViewBcc", 0);
        // field() casts to the recording type, which works only for views whose fields were made
        // through this factory.
        CEditContactView::tokenFieldFactory() = [](QWidget* parent) -> IContactTokenField* {
            return new RecordingTokenField(parent);
        };
    }
    void TearDown() override
    {
        CEditContactView::tokenFieldFactory() = nullptr;
        // The history test installs functions that refer to its own local variable. Dropping them
        // here keeps a later view from calling into a variable that is gone.
        CMessageEditDetailView::subjectHistoryPreference() = {};
        ModalLoop::clearAnswers();
        // A stored value is put back as it was. A setting that was absent is written as 1 for Cc
        // and 0 for Bcc.
        WriteProfileInt32("Settings", "ViewCc", m_SavedCc == -7 ? 1 : m_SavedCc);
        WriteProfileInt32("Settings", "ViewBcc", m_SavedBcc == -7 ? 0 : m_SavedBcc);
    }
    // Gives null if the field was made by another factory. The callers use the result unchecked
    // and so depend on SetUp.
    static RecordingTokenField* field(CMessageEditDetailView& view, int tag)
    {
        return dynamic_cast<RecordingTokenField*>(view.recipientField(tag)->tokenField());
    }
    // A control's frame, bottom-left in the view.
    static QRect frameOf(CMessageEditDetailView& view, int tag)
    {
        QWidget* w = ViewCustom::viewWithTag(&view, tag);
        // An unknown tag yields an empty rectangle, so the comparison fails with a readable
        // message instead of a crash. The height is read on each call because the y values change
        // when the view is resized.
        return w ? BottomLeft::fromTopLeft(w->geometry(), view.height()) : QRect();
    }
    int32_t m_SavedCc = 0;
    int32_t m_SavedBcc = 0;
};

}  // namespace

// The two functions are inverse only for known types. An unknown type goes to tag 1, and tag 1
// reads back as 0, so 7 and -1 both return as 0.
TEST(MessageTypes, TypeAndTagTable)
{
    // Tags run one ahead of the types from 0 to 4, but type 102 has tag 6, so neither direction
    // can be a plain addition.
    const struct
    {
        int32_t type;
        int tag;
        int32_t readBack;
    } rows[] = {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}, {3, 4, 3}, {4, 5, 4}, {102, 6, 102}, {7, 1, 0}, {-1, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(popupTagForMessageType(r.type), r.tag);
        EXPECT_EQ(messageTypeForPopupTag(r.tag), r.readBack);
    }
    // Tags below and above the range from 1 to 6 read as type 0.
    EXPECT_EQ(messageTypeForPopupTag(0), 0);
    EXPECT_EQ(messageTypeForPopupTag(99), 0);
}

// Covers both sources of the message type: the pop-up an embedded header has itself, and the one a
// window keeps in its tool bar.
TEST_F(DetailViewTest, PopupSelectsAndReadsTypes)
{
    CMessageEditDetailView view(QRect(0, 0, 600, 114), true);
    auto* popup = qobject_cast<QComboBox*>(ViewCustom::viewWithTag(&view, DetailViewTag::TypePopup));
    ASSERT_NE(popup, nullptr);
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles.append(popup->itemText(i));
    const QString automatic = LocalizationUtil::localizeString(QStringLiteral("IDS_AUTOMATIC"));
    // The entries are not sorted by type: SMS (4) stands before Fax (2). The second title is empty
    // and belongs to type 102. Code that needs an entry must therefore go by its text or tag, not
    // by its position.
    EXPECT_EQ(titles, (QStringList{automatic, QString(), QStringLiteral("eMail"), QStringLiteral("DIrov"),
                                   QStringLiteral("SMS"), QStringLiteral("Fax (Server)")}));
    EXPECT_EQ(view.getSelectedMessageType(), 0);
    // Fax is found at position 5 but must be reported as type 2, so a view returning the bare
    // index would fail here.
    popup->setCurrentIndex(popup->findText(QStringLiteral("Fax (Server)")));
    EXPECT_EQ(view.getSelectedMessageType(), 2);

    const struct
    {
        int32_t type;
        // Null stands for the localized automatic title, while "" is a text really expected, the
        // untitled entry of type 102. Type 55 is unknown and shows as automatic.
        const char* shown;
    } rows[] = {{4, "SMS"}, {2, "Fax (Server)"}, {3, "DIrov"}, {1, "eMail"}, {0, nullptr}, {55, nullptr}, {102, ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        view.setSelectedMessageType(r.type);
        EXPECT_EQ(popup->currentText(), r.shown ? QString::fromUtf8(r.shown) : automatic);
        // The fields get the number as it was given: after 55 the pop-up shows automatic, yet the
        // three fields still report 55.
        for (const int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
            EXPECT_EQ(view.recipientField(tag)->getMessageType(), r.type);
    }
    // In a window, the type comes from the window's tool-bar pop-up; without one it is automatic.
    QWidget window;
    // Built without a pop-up of its own, and at this point the window has none either, so the type
    // falls back to 0.
    auto* windowView = new CMessageEditDetailView(QRect(0, 0, 600, 84), false, &window);
    EXPECT_EQ(ViewCustom::viewWithTag(windowView, DetailViewTag::TypePopup), nullptr);
    EXPECT_EQ(windowView->getSelectedMessageType(), 0);
    // Added after the view was built and recognised by its object name. The view therefore has to
    // look for it when the type is asked for or set, not once in its constructor.
    auto* toolbarPopup = new QComboBox(&window);
    toolbarPopup->setObjectName(QString::fromLatin1(kMessageTypeToolbarItem));
    // Each entry carries its tag as item data, in an order where index and tag differ. Type 4 has
    // tag 5, which is the fourth entry.
    for (const int tag : {1, 2, 4, 5, 3}) {
        toolbarPopup->addItem(QString::number(tag), tag);
    }
    windowView->setSelectedMessageType(4);
    EXPECT_EQ(toolbarPopup->currentData().toInt(), 5);
    EXPECT_EQ(windowView->getSelectedMessageType(), 4);
}

TEST_F(DetailViewTest, RowsAndFrames)
{
    // Cc shown, Bcc hidden: 58 + 26.
    CMessageEditDetailView embedded(QRect(0, 0, 600, 114), true);
    // The y axis counts upwards: the rows fill the lower 84 points, and the buttons take the 30
    // above them, from 84 to 114. The preferred height is the sum of the two.
    EXPECT_EQ(embedded.informationFrame(), QRect(0, 0, 600, 84));
    EXPECT_EQ(embedded.controlsFrame(), QRect(0, 84, 600, 30));
    EXPECT_EQ(embedded.preferredHeight(), 114);
    EXPECT_EQ(frameOf(embedded, DetailViewTag::ToLabel), QRect(5, 59, 50, 20));
    // A label is 20 high and starts one point below its 18 point field, so both share a centre
    // line. Fields run from 65 to 595, which leaves 5 points at the right edge of a 600 wide view.
    EXPECT_EQ(frameOf(embedded, DetailViewTag::To), QRect(65, 60, 530, 18));
    EXPECT_EQ(frameOf(embedded, DetailViewTag::CcSeparator), QRect(5, 55, 590, 1));
    EXPECT_EQ(frameOf(embedded, DetailViewTag::CcLabel), QRect(5, 32, 50, 20));
    EXPECT_EQ(frameOf(embedded, DetailViewTag::Cc), QRect(65, 33, 530, 18));
    EXPECT_EQ(frameOf(embedded, DetailViewTag::Subject), QRect(65, 6, 530, 18));
    // A hidden row keeps its controls, so the lookup still succeeds. The view itself is never
    // shown in this test, and isVisible() would be false for each child; isVisibleTo() asks only
    // whether the child was hidden within the view.
    EXPECT_FALSE(ViewCustom::viewWithTag(&embedded, DetailViewTag::Bcc)->isVisibleTo(&embedded));
    EXPECT_TRUE(ViewCustom::viewWithTag(&embedded, DetailViewTag::Cc)->isVisibleTo(&embedded));
    // The button row: Send first, 25 points below the top, then Save, the pop-up one point higher.
    EXPECT_EQ(frameOf(embedded, DetailViewTag::Send).topLeft(), QPoint(5, 89));
    const QRect save = frameOf(embedded, DetailViewTag::Save);
    // QRect::right() is the last column inside the rectangle, x + width - 1. Adding 6 therefore
    // leaves a gap of 5 points between the buttons.
    EXPECT_EQ(save.x(), frameOf(embedded, DetailViewTag::Send).right() + 6);
    EXPECT_EQ(frameOf(embedded, DetailViewTag::TypePopup), QRect(save.right() + 6, 90, 105, 18));

    // A window's header has no button row; switching the rows lays them out again.
    CMessageEditDetailView window(QRect(0, 0, 600, 110), false);
    EXPECT_EQ(window.controlsFrame().height(), 0);
    EXPECT_EQ(ViewCustom::viewWithTag(&window, DetailViewTag::Send), nullptr);
    // One optional row is exchanged for the other, so the height is again 58 + 26 = 84, and Bcc
    // takes the place at y 33 that Cc had in the embedded view.
    window.setCc(false);
    window.setBcc(true);
    window.resize(600, 84);
    window.rearangeControls();
    EXPECT_EQ(window.informationFrame().height(), 84);
    EXPECT_FALSE(ViewCustom::viewWithTag(&window, DetailViewTag::Cc)->isVisibleTo(&window));
    EXPECT_EQ(frameOf(window, DetailViewTag::Bcc), QRect(65, 33, 530, 18));
    EXPECT_EQ(frameOf(window, DetailViewTag::Subject), QRect(65, 6, 530, 18));
}

TEST_F(DetailViewTest, FillingFromAMessage)
{
    // Builds a fresh message per row, so nothing a fill might change in one carries over to the
    // next.
    const auto makeItem = [](bool sms) {
        auto item = std::make_shared<CApiMailItem>(nullptr, nullptr);
        if (sms) {
            TSendRec record;
            record.setKind(SR_KIND_SMS);
            item->initializeWithSendRec(record, 1);
        }
        item->setSubject(QStringLiteral("Re: Angebot"));
        // Despite the name, what is added through copyRecipients() and its siblings must land in
        // the item itself: the view later finds two recipients and one entry each for Cc and Bcc.
        item->copyRecipients()->addByMailAddress(QStringLiteral("bernd@example.org"), QStringLiteral("Bernd"));
        item->copyRecipients()->addByMailAddress(QStringLiteral("anna@example.org"), QStringLiteral("Anna"));
        item->copyCC()->addByMailAddress(QStringLiteral("carla@example.org"), QStringLiteral("Carla"));
        item->copyBCC()->addByMailAddress(QStringLiteral("dora@example.org"), QStringLiteral("Dora"));
        item->copyReplyTo()->addByMailAddress(QStringLiteral("reply@example.org"), QString());
        return item;
    };
    // Each text is the complete call log of one field, and an empty one means that nothing was
    // added. Reply uses the reply address in place of the two recipients, Bcc is carried over only
    // by Open, and Forward fills no field. Replying to all sets flag value 1, or 3 for an SMS. A
    // reply to "Re: Angebot" counts up to "Re-2: Angebot", while forwarding puts "Fw: " in front
    // of the unchanged subject.
    const struct
    {
        bool sms;
        int32_t editType;
        const char* subject;
        const char* to;
        const char* cc;
        const char* bcc;
    } rows[] = {
        {false, ComposerEditType::ReplyAll, "Re-2: Angebot", "2 flags=1 index=7fffffff own=filtered type=1",
         "1 flags=0 index=7fffffff own=filtered type=1", ""},
        {true, ComposerEditType::ReplyAll, "Re-2: Angebot", "2 flags=3 index=7fffffff own=filtered type=1",
         "1 flags=0 index=7fffffff own=filtered type=1", ""},
        {false, ComposerEditType::Reply, "Re-2: Angebot", "address reply@example.org sms=0", "", ""},
        {false, ComposerEditType::Open, "Re: Angebot", "2 flags=0 index=7fffffff own=kept type=1",
         "1 flags=0 index=7fffffff own=kept type=1", "1 flags=0 index=7fffffff own=kept type=1"},
        {false, ComposerEditType::Forward, "Fw: Re: Angebot", "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.editType << (r.sms ? " sms" : ""));
        // A new view for each row, because the call logs live in its fields and would otherwise
        // pile up.
        CMessageEditDetailView view(QRect(0, 0, 600, 114), true);
        // Selected before filling, as it appears as type=1 in the logged calls. The old subject
        // below shows that filling replaces the text instead of adding to it.
        view.setSelectedMessageType(1);
        view.setSubject(QStringLiteral("old"));
        const std::shared_ptr<CApiMailItem> item = makeItem(r.sms);
        view.initializeContentForMailItem(item.get(), r.editType);
        EXPECT_EQ(view.subjectBox()->currentText(), QString::fromUtf8(r.subject));
        EXPECT_EQ(field(view, DetailViewTag::To)->calls.join(u'|'), QString::fromUtf8(r.to));
        EXPECT_EQ(field(view, DetailViewTag::Cc)->calls.join(u'|'), QString::fromUtf8(r.cc));
        EXPECT_EQ(field(view, DetailViewTag::Bcc)->calls.join(u'|'), QString::fromUtf8(r.bcc));
    }
    // Without a message the header is only emptied.
    CMessageEditDetailView view(QRect(0, 0, 600, 114), true);
    view.setSubject(QStringLiteral("old"));
    view.addContactsFromString(QStringLiteral("x@example.org"));
    view.initializeContentForMailItem(nullptr, ComposerEditType::Reply);
    EXPECT_TRUE(view.subjectBox()->currentText().isEmpty());
    EXPECT_EQ(view.recipientField(DetailViewTag::To)->getContactsCount(), 0u);
}

TEST_F(DetailViewTest, DownArrowAsksForTheSubjectHistory)
{
    bool historyOn = false;
    // First the reader, then the writer of the preference. Both work on the local variable, so the
    // test sees what the view stored without touching real settings.
    CMessageEditDetailView::subjectHistoryPreference() = {[&] { return historyOn; }, [&](bool on) { historyOn = on; }};
    QWidget window;
    auto* view = new CMessageEditDetailView(QRect(0, 0, 600, 114), true, &window);
    window.resize(600, 114);
    // The closing check at the end means something only if the window was visible before.
    window.show();
    QLineEdit* subject = view->subjectBox()->lineEdit();
    ASSERT_NE(subject, nullptr);

    // The order matters: No leaves the history off, so the second key press asks again. With OK
    // first, the history would be on and the second row would get no question.
    const struct
    {
        int answer;
        bool on;
    } rows[] = {{DialogResult::No, false}, {DialogResult::OK, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.answer);
        int boxes = 0;
        // Has to be registered before the key press, since the question runs modally and is
        // answered while keyClick() is still in progress.
        ModalLoop::answerNextWith([&](QWidget* box) {
            ++boxes;
            ModalLoop::stop(box, r.answer);
        });
        QTest::keyClick(subject, Qt::Key_Down);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(historyOn, r.on);
        EXPECT_EQ(view->isComboBoxOpen(), r.on);
    }
    // With the history on, the key goes to the box without a question.
    ModalLoop::clearAnswers();
    // False tells the caller that the command was not consumed, so the box handles the key itself.
    // No answer is registered any more, as no question is expected.
    EXPECT_FALSE(view->subjectCommand(QStringLiteral("moveDown:")));
    // Escape closes the window only once asked to.
    EXPECT_FALSE(view->subjectCommand(QStringLiteral("cancelOperation:")));
    EXPECT_TRUE(window.isVisible());
    view->setCloseEventOnEscape(true);
    view->subjectCommand(QStringLiteral("cancelOperation:"));
    EXPECT_FALSE(window.isVisible());
}

namespace {

// Takes the calls of both interfaces into one list, so a test can also check the order between
// them.
struct Recorder : IMessageEditDetailActions, IMessageEditorViewActions
{
    QStringList events;
    void onModified() override { events.append(QStringLiteral("modified")); }
    void onMessageEditorChangeType() override { events.append(QStringLiteral("type")); }
    void onAttachmentsAdd() override { events.append(QStringLiteral("attach")); }
    // The object's name goes into the log to prove which object the view passes along. It is used
    // unchecked, so the view must be given a composer before its buttons are clicked.
    void onMessageEditorSend(QObject* c) override { events.append(QStringLiteral("send ") + c->objectName()); }
    void onMessageEditorSave(QObject* c) override { events.append(QStringLiteral("save ") + c->objectName()); }
    void onMessageEditorCancel(QObject* c) override { events.append(QStringLiteral("cancel ") + c->objectName()); }
};

}  // namespace

TEST_F(DetailViewTest, ButtonsAndTypingReachTheirOwners)
{
    Recorder recorder;
    // Any named object will do, since only its name is read. It and the recorder are declared
    // before the view and so outlive it.
    QObject composer;
    composer.setObjectName(QStringLiteral("composer"));
    CMessageEditDetailView view(QRect(0, 0, 600, 114), true);
    view.setMessageEditDelegate(&recorder);
    view.setMessageViewDelegate(&recorder, &composer);
    for (const int tag : {DetailViewTag::Send, DetailViewTag::Save, DetailViewTag::Attachment, DetailViewTag::Cancel})
        qobject_cast<QPushButton*>(ViewCustom::viewWithTag(&view, tag))->click();
    // The attachment entry has no name because its callback takes no argument.
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("send composer"), QStringLiteral("save composer"),
                                            QStringLiteral("attach"), QStringLiteral("cancel composer")}));
    recorder.events.clear();
    QTest::keyClicks(view.subjectBox()->lineEdit(), QStringLiteral("Hi"));
    // One notice per typed character, not one per edit.
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("modified"), QStringLiteral("modified")}));
    auto* popup = qobject_cast<QComboBox*>(ViewCustom::viewWithTag(&view, DetailViewTag::TypePopup));
    recorder.events.clear();
    // Qt emits activated() only for a choice made by the user, so the test emits it by hand. The
    // selection itself stays as it was.
    Q_EMIT popup->activated(2);
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("type")});
}

TEST_F(DetailViewTest, Screenshot)
{
    // Must precede the construction of the view, so that the Bcc row is there from the start.
    // TearDown puts the setting back.
    WriteProfileInt32("Settings", "ViewBcc", 1);
    QWidget window;
    window.resize(640, 140);
    auto* view = new CMessageEditDetailView(QRect(0, 0, 640, 140), true, &window);
    view->addContactsFromString(QStringLiteral("bernd@example.org; Carla Beispiel"));
    view->recipientField(DetailViewTag::Cc)->addContactsFromString(QStringLiteral("dora@example.org"));
    view->setSubject(QStringLiteral("Re-2: Quartalszahlen"));
    window.show();
    // QImage::save() does not create missing folders.
    QDir().mkpath(qorvelArtefactDir());
    const QImage image = window.grab().toImage();
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/composer_header_view.png")));
    // With both optional rows the height is 58 + 2 * 26 = 110, and the button row takes the
    // remaining 30 of 140.
    EXPECT_EQ(view->informationFrame().height(), 110);
}
