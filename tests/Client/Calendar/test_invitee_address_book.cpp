// The address buttons of the meeting request's invitation row and of the task request's addressee
// row against the development server's address books: the dialog opens with the row's recipients
// in its To list, and afterwards the row holds the dialog's To list. The options tab's address book
// button adds what the dialog answers to the attendees.
#include "AddressBookDialogSteps.h"
#include "AddressBookFixture.h"
#include "Settle.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/AddressView.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

namespace {

// 2027-01-11 09:00 server time, a Monday.
constexpr int32_t kMonday9 = 1799658000;

// Fills the books and installs the token field factory before a test opens a window, since the
// rows' fields are made through that factory. Fritz is added before Eva on purpose of order: the
// whole-book case expects them in this sequence, which is not the alphabetical one.
struct InviteeServer : AddressBookServer
{
    LocalZoneScope zone{"CET"};
    QString cal;

    InviteeServer()
    {
        add(personalBook(), addressEntry(QStringLiteral("Carl"), {{41, QStringLiteral("carl@example.org")}}));
        add(personalBook(), addressEntry(QStringLiteral("Dina"), {{41, QStringLiteral("dina@example.org")}}));
        add(team(), addressEntry(QStringLiteral("Fritz"), {{41, QStringLiteral("fritz@example.org")}}));
        add(team(), addressEntry(QStringLiteral("Eva"), {{41, QStringLiteral("eva@example.org")}}));
        // The rows get the contacts part's token field, as in the application.
        CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
            auto* field = new CContactTokenField(parent);
            // The field works on the fixture's own account, so the factory's lambda captures this
            // and must not be called once the fixture is gone.
            field->setAccount(&account);
            return field;
        };
        makeFolder(QStringLiteral("cal"));
        cal = account.specialArchive(SpecialArchive::Calendar);
    }
    // The factory is static and would keep a pointer to the destroyed fixture, so it is emptied
    // here, before the members go.
    ~InviteeServer() { CEditContactView::tokenFieldFactory() = {}; }
};

// Types into the field's inner editor, which the interface does not offer, hence the cast; it
// holds because the fixture's factory makes this class. Callers end the text with a semicolon,
// after which the address counts as a recipient. A failed assertion leaves this helper but not the
// calling test.
void typeInto(IContactTokenField* field, const QString& text)
{
    auto* tokens = dynamic_cast<CContactTokenField*>(field);
    ASSERT_NE(tokens, nullptr);
    tokens->editor()->setFocus();
    QTest::keyClicks(tokens->editor(), text);
}

// Selects the named rows of the book, moving none.
void selectRows(CAddressView* view, int book, std::initializer_list<const char*> names)
{
    auto* books = view->window()->findChild<QComboBox*>(QStringLiteral("mPopUpButton"));
    ASSERT_NE(books, nullptr);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is sent by hand. Settling afterwards lets the list change to the new
    // book before rows are looked up in it.
    books->setCurrentIndex(book);
    Q_EMIT books->activated(book);
    settle(view);
    view->addressesList()->clearSelection();
    for (const char* name : names) {
        // A name that is not in the list gives -1 and fails the assertion below with that name in
        // the message.
        const int row = int(rowTexts(view->addressesList()).indexOf(QString::fromLatin1(name)));
        ASSERT_GE(row, 0) << name;
        // Select without Clear adds to the selection, so several names end up selected together;
        // the earlier clearSelection removed what was there before.
        view->addressesList()->selectionModel()->select(view->addressesList()->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Selecting through the model is no click, so the view is told of one.
    Q_EMIT view->addressesList()->itemClickedInTable(view->addressesList());
}

// Splits the row's text at "; ". An empty row gives an empty list and not a list with one empty
// string, because empty parts are skipped.
QStringList recipients(IContactTokenField* field)
{
    QString line;
    field->getContactsAsString(line);
    return line.split(QStringLiteral("; "), Qt::SkipEmptyParts);
}

}  // namespace

// Runs the same dialog steps twice, closing once with the button and once with Escape. After the
// button the row has the moved recipients behind the typed one; after Escape it still has the
// typed one alone. In both cases the attendee list must match the row.
TEST(InviteeAddressBook, TheInvitationRowTakesTheDialogsToListWhateverClosedIt)
{
    const struct
    {
        const char* name;
        bool apply;
    } cases[] = {{"apply", true}, {"cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so nothing carries over from the one before. It is declared
        // ahead of the document, which uses its account and is therefore destroyed first.
        InviteeServer s;
        auto doc = std::make_unique<CDocumentCalendar>(s.account);
        bool opened = false;
        // Opening finishes through the callback, so the editor view is fetched only after the wait
        // has seen the flag.
        doc->startNewCalendar(s.cal, kMonday9, kMonday9 + 3600, AppointmentKind::Meeting, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
        CMessageViewCalendarEditor* view = doc->editorView();
        CMessageCalendarDetailView* form = view->calDetailView();
        // A new meeting request takes what the user types first into its empty invitation row.
        QWidget* to = form->toField()->widget();
        EXPECT_TRUE(doc->window()->focusWidget() == to || doc->window()->focusWidget() == to->focusProxy());
        typeInto(form->toField(), QStringLiteral("dora@qorvel.test;"));
        ASSERT_EQ(recipients(form->toField()), QStringList{QStringLiteral("dora@qorvel.test")});
        // Typing the address is a change too; the flag is cleared so that the later check sees the
        // change made by the dialog.
        view->setModified(false);

        QStringList presetShown;
        // The answer has to be in place before the button is clicked, because the modal dialog
        // holds up that click until it is closed. The lambda can use the test's local variables by
        // reference for the same reason.
        ModalLoop::answerNextWith([&](QWidget* window) {
            auto* dialogView = window->findChild<CAddressView*>();
            ASSERT_NE(dialogView, nullptr);
            settle(dialogView);
            // Read before anything is moved, so it holds just what the dialog took over from the
            // row.
            presetShown = rowTexts(dialogView->toAddressesList());
            // Local users with and without an e-mail address, an address and a whole book; the user
            // without an address is invited by the login name, the book is not taken apart.
            moveToTo(dialogView, ADDRBOOK_LOCAL, {"Anna Berger", "Bernd Kurz"});
            moveToTo(dialogView, ADDRBOOK_PERSONAL, {"Carl", "team"});
            if (c.apply)
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        ASSERT_TRUE(form->toButton()->isEnabled());
        QTest::mouseClick(form->toButton(), Qt::LeftButton);

        EXPECT_EQ(presetShown, QStringList{QStringLiteral("dora@qorvel.test")});
        const QStringList now = recipients(form->toField());
        if (c.apply) {
            // Five entries were in the dialog's list but four reach the row: dora, who was there
            // first, then Anna, Bernd and Carl in the order they were moved. The book "team"
            // leaves no entry.
            ASSERT_EQ(now.size(), 4) << now.join(u',').toStdString();
            EXPECT_EQ(now[0], QStringLiteral("dora@qorvel.test"));
            EXPECT_EQ(now[1], QStringLiteral("anna@qorvel.example"));
            EXPECT_EQ(now[2], QStringLiteral("bernd"));
            EXPECT_EQ(now[3], QStringLiteral("carl@example.org"));
            EXPECT_EQ(form->toField()->getContactsCount(), 4u);
            EXPECT_TRUE(view->modified());
        } else {
            EXPECT_EQ(now, QStringList{QStringLiteral("dora@qorvel.test")});
        }
        // The attendee list follows the row when the options tab is shown.
        view->tabView()->setCurrentIndex(1);
        QStringList attendees;
        for (const std::shared_ptr<CApiAttendee>& a : view->optionsView()->rows().attendees())
            attendees << a->emailAddress();
        // Compared as lists, so the order has to agree as well as the addresses.
        EXPECT_EQ(attendees, now);
        doc->finalizeDocument();
    }
}

// Follows the path of the invitation row with a task: type one recipient, open the dialog, move
// one more and confirm. The typed recipient stays first and the moved one is appended.
TEST(InviteeAddressBook, TheTaskRequestsAddresseeRowUsesTheSameDialog)
{
    InviteeServer s;
    auto doc = std::make_unique<CDocumentTask>(s.account);
    bool opened = false;
    doc->startNewTask(QString(), true, [&opened] { opened = true; });
    ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
    CMessageViewTaskEditor* view = doc->editorView();
    CMessageTaskDetailView* form = view->taskDetailView();
    typeInto(form->toField(), QStringLiteral("dora@qorvel.test;"));
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* dialogView = window->findChild<CAddressView*>();
        ASSERT_NE(dialogView, nullptr);
        settle(dialogView);
        // Checked inside the dialog, before the move changes the list.
        EXPECT_EQ(rowTexts(dialogView->toAddressesList()), QStringList{QStringLiteral("dora@qorvel.test")});
        moveToTo(dialogView, ADDRBOOK_PERSONAL, {"Dina"});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
    });
    QTest::mouseClick(form->toButton(), Qt::LeftButton);
    EXPECT_EQ(recipients(form->toField()), (QStringList{QStringLiteral("dora@qorvel.test"), QStringLiteral("dina@example.org")}));
    EXPECT_TRUE(view->modified());
    doc->finalizeDocument();
}

// The options tab's address book button: after OK the dialog's To list, or the rows left selected
// when nothing was moved, become attendees before the empty row, a whole book one per entry in the
// book's order; Cancel changes nothing.
TEST(InviteeAddressBook, TheOptionsTabsButtonAddsWhatTheDialogAnswers)
{
    const struct
    {
        const char* name;
        // What the user does in the open dialog before it is closed; the loop below is the same
        // for all cases.
        std::function<void(CAddressView*)> choose;
        bool apply;
        // The addresses expected behind the one attendee already present, in order. For the
        // cancelled case it is empty although Carl was moved.
        QStringList added;
    } cases[] = {
        {"to list",
         [](CAddressView* v) {
             moveToTo(v, ADDRBOOK_LOCAL, {"Anna Berger"});
             moveToTo(v, ADDRBOOK_PERSONAL, {"Carl"});
         },
         true,
         {QStringLiteral("anna@qorvel.example"), QStringLiteral("carl@example.org")}},
        {"a whole book", [](CAddressView* v) { moveToTo(v, ADDRBOOK_PERSONAL, {"team"}); }, true,
         {QStringLiteral("fritz@example.org"), QStringLiteral("eva@example.org")}},
        {"rows left selected", [](CAddressView* v) { selectRows(v, ADDRBOOK_PERSONAL, {"Dina"}); }, true,
         {QStringLiteral("dina@example.org")}},
        {"cancel", [](CAddressView* v) { moveToTo(v, ADDRBOOK_PERSONAL, {"Carl"}); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InviteeServer s;
        auto doc = std::make_unique<CDocumentCalendar>(s.account);
        bool opened = false;
        doc->startNewCalendar(s.cal, kMonday9, kMonday9 + 3600, 0, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
        CMessageViewCalendarEditor* view = doc->editorView();
        // A new appointment takes it into its subject.
        EXPECT_EQ(doc->window()->focusWidget(), view->calDetailView()->subject());
        view->tabView()->setCurrentIndex(1);
        CCalOptionsView* options = view->optionsView();
        // Puts one attendee in the first row, so that the cases show additions behind existing
        // entries. The change is then cleared from the modified flag, which the checks after the
        // dialog rely on.
        options->modifyRow(0, QStringLiteral("dora@qorvel.test"));
        view->setModified(false);

        // Both start as true, so the checks for hidden buttons also fail if the dialog never
        // opened and the lambda did not run.
        bool ccShown = true, bccShown = true;
        ModalLoop::answerNextWith([&](QWidget* window) {
            auto* dialogView = window->findChild<CAddressView*>();
            ASSERT_NE(dialogView, nullptr);
            settle(dialogView);
            ccShown = dialogView->button("mCcButton")->isVisible();
            bccShown = dialogView->button("mBccButton")->isVisible();
            c.choose(dialogView);
            if (c.apply)
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        // The button is found by its tag; the cast gives null if no view or another kind of widget
        // has that tag, and the assertion stops the test before the click.
        auto* button = qobject_cast<QPushButton*>(ViewCustom::viewWithTag(options, CCalOptionsView::TagAddressBook));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(ccShown);
        EXPECT_FALSE(bccShown);

        const QStringList expected = QStringList{QStringLiteral("dora@qorvel.test")} + c.added;
        auto attendees = [options] {
            QStringList out;
            for (const std::shared_ptr<CApiAttendee>& a : options->rows().attendees())
                out << a->emailAddress();
            return out;
        };
        // After OK the attendees may arrive later than the click returns, so the modified flag is
        // waited for. After Cancel there is no event to wait for; settling gives an unwanted
        // change the time to show itself.
        if (c.apply)
            ASSERT_TRUE(waitFor([&] { return view->modified(); }, 20000));
        else
            settle(options);
        EXPECT_EQ(attendees(), expected);
        EXPECT_EQ(view->modified(), c.apply);
        // The empty row stays last.
        ASSERT_EQ(options->table()->rowCount(), expected.size() + 1);
        EXPECT_EQ(options->table()->item(int(expected.size()), CCalOptionsView::ColumnName)->text(), QString());
        doc->finalizeDocument();
    }
}
