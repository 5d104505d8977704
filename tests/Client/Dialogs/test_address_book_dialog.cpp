// The address book dialog against the development server: the four books, moving rows to To, Cc and
// Bcc and back, the result on Apply and on Cancel, the book and folder remembered, and creating,
// editing and deleting entries of the folder shown.
#include "AddressBookFixture.h"
#include "Settle.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Fills the four books before a test builds its dialog, and the counts and positions in the tests
// rest on this stock. The personal book, for example, shows "..", qdial, team, Carl and Dina,
// which is where totals such as "0/5" come from. An entry added here shifts those numbers.
struct BookServer : AddressBookServer
{
    // Record numbers the server gave the two entries. Tests use them to find an entry again after
    // its name has changed or its row has gone.
    int32_t carl = 0, dina = 0;

    BookServer()
    {
        add(publicBook(), addressEntry(QStringLiteral("Acme Support"), {{41, QStringLiteral("help@acme.example")}}));
        // Has a fax number and no e-mail address, and must be listed all the same. The last
        // argument is the preferred address type; 0 is the value the editor test finds stored for
        // the fax.
        add(publicBook(), addressEntry(QStringLiteral("Berta Fax"), {{10, QStringLiteral("030 77")}}, 0));
        // Carl holds an e-mail address and a fax number, so the test that selects him also shows
        // which of the two the address line displays: the e-mail address.
        carl = add(personalBook(), addressEntry(QStringLiteral("Carl"), {{41, QStringLiteral("carl@example.org")},
                                                                        {10, QStringLiteral("030 1")}}));
        dina = add(personalBook(), addressEntry(QStringLiteral("Dina"), {{41, QStringLiteral("dina@example.org")}}));
        add(team(), addressEntry(QStringLiteral("Egon"), {{41, QStringLiteral("egon@example.org")}}));
        add(quickDial(), addressEntry(QStringLiteral("Fiona"), {{41, QStringLiteral("fiona@example.org")}}));
    }
    void makeTrash() { EXPECT_TRUE(store().makeFolder(personal() + QStringLiteral("system\\trash"))); }
    // Takes the user's trash folder away, so that the server refuses moves into it.
    void removeTrash()
    {
        const std::optional<QString> trash = store().localPath(personal() + QStringLiteral("system\\trash"));
        // An empty path has to stop here as well as a missing one. QDir takes an empty path as the
        // working directory, and the next line would then delete that.
        ASSERT_TRUE(trash && !trash->isEmpty());
        EXPECT_TRUE(QDir(*trash).removeRecursively());
    }
};

// Gives the names in row order, with ".." and the folders among them. The name comes from the row
// and not from the model, so the "To" prefix a recipients list displays is not part of it.
QStringList texts(CAddressListView* list)
{
    QStringList out;
    for (const AddressListItemPtr& row : list->rows())
        out << row->strShowName();
    return out;
}

// Looks for the whole name, with upper and lower case told apart, and gives the first match or -1.
// Tests also use the -1 to show that a row has gone.
int rowOf(CAddressListView* list, const char* text)
{
    const QStringList all = texts(list);
    return int(all.indexOf(QString::fromLatin1(text)));
}

// Selects rows of a list as clicks with the Control key do.
void select(CAddressListView* list, std::initializer_list<const char*> rows)
{
    // Without this the rows of an earlier call would stay selected and join the new ones.
    list->clearSelection();
    for (const char* text : rows) {
        const int row = rowOf(list, text);
        // A name that is not listed leaves the helper here, before the signal is sent, so the
        // buttons and texts keep the state of the previous click.
        ASSERT_GE(row, 0) << text;
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Selecting through the selection model is not a click, so the list's click signal is sent by
    // hand. It goes out once, after the last row, so that its receivers find the finished
    // selection.
    Q_EMIT list->itemClickedInTable(list);
}

// Turns recipients into names to compare. An element is either an address or a folder; one with
// neither still adds an empty string, so the result has as many names as there are elements.
QStringList names(const std::vector<CApiAddressElement>& elements)
{
    QStringList out;
    for (const CApiAddressElement& e : elements) {
        QString name;
        if (e.address)
            e.address->getDisplayName(name);
        else if (e.archive)
            name = e.archive->copyDisplayName();
        out << name;
    }
    return out;
}

// Setting the index from code does not send the combo box's activated signal, which is kept for
// choices by the user, so the handler is called directly. The rows may be read after settle has
// returned.
void showBook(CDialogAddressbook& d, int book)
{
    d.popUpButton()->setCurrentIndex(book);
    d.onAddressbookChanged(book);
    settle(d.addressView());
}

QAbstractButton* viewButton(CDialogAddressbook& d, const char* name)
{
    return d.addressView()->button(name);
}

}  // namespace

// Starts on the users' book, where no entry can be created and no folder chosen, then walks
// through the other three. Folders come before entries in each expected list, and ".." before
// both.
TEST(AddressBookDialog, ShowsTheUsersThePublicAndPersonalBooksAndTheContacts)
{
    BookServer s;
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    CAddressView* view = d.addressView();
    EXPECT_EQ(d.whichAddressBook(), ADDRBOOK_LOCAL);
    EXPECT_EQ(d.window()->windowTitle(), resourceText("IDD_DIALOGADDRSEL"));
    EXPECT_EQ(texts(view->addressesList()), (QStringList{QStringLiteral("Anna Berger"), QStringLiteral("Bernd Kurz")}));
    EXPECT_EQ(view->addressesList()->rowAt(0)->type(), ADDRROW_LOCAL_USER);
    EXPECT_FALSE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_NEW_ADDRESS")));
    EXPECT_FALSE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_FOLDER_SELECT")));

    const struct
    {
        int book;
        QStringList rows;
        // Whether the button for the folder above is enabled. It goes with the ".." row: the
        // public and personal books have both, the contacts neither.
        bool upper;
    } rows[] = {
        {ADDRBOOK_PUBLIC,
         {QStringLiteral(".."), QStringLiteral("partners"), QStringLiteral("Acme Support"), QStringLiteral("Berta Fax")},
         true},
        {ADDRBOOK_PERSONAL,
         {QStringLiteral(".."), QStringLiteral("qdial"), QStringLiteral("team"), QStringLiteral("Carl"), QStringLiteral("Dina")},
         true},
        {ADDRBOOK_CONTACTS, {QStringLiteral("Fiona")}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.book);
        showBook(d, r.book);
        EXPECT_EQ(texts(view->addressesList()), r.rows);
        EXPECT_EQ(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_UPPER_FOLDER")), r.upper);
        EXPECT_TRUE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_NEW_ADDRESS")));
        // Changing the book leaves no row selected, so there is nothing to edit yet.
        EXPECT_FALSE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_EDIT_ADDRESS")));
        // The position comes first and then the number of rows, with 0 for no selection. The ".."
        // row and the folders count too: the personal book gives "0/5" with just two entries.
        EXPECT_EQ(view->addressSelectedText()->text(), QStringLiteral("0/%1").arg(r.rows.size()));
    }
    // A click on an entry offers edit and delete; a folder does not.
    showBook(d, ADDRBOOK_PERSONAL);
    select(view->addressesList(), {"Carl"});
    EXPECT_TRUE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_EDIT_ADDRESS")));
    EXPECT_EQ(view->addressText()->text(), QStringLiteral("carl@example.org"));
    // Carl stands at index 3, after "..", qdial and team, and positions count from 1, hence 4 of
    // 5.
    EXPECT_EQ(view->addressSelectedText()->text(), QStringLiteral("4/5    1 markiert"));
    select(view->addressesList(), {"team"});
    EXPECT_FALSE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_DELETE_ADDRESS")));
    EXPECT_TRUE(viewButton(d, "mFolderButton")->isEnabled());
}

TEST(AddressBookDialog, TheParentRowCannotBeChosenAndAFolderOpensInPlace)
{
    BookServer s;
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    showBook(d, ADDRBOOK_PERSONAL);
    CAddressView* view = d.addressView();
    select(view->addressesList(), {".."});
    for (const char* name : {"mToButton", "mCcButton", "mBccButton", "mFolderButton"})
        EXPECT_FALSE(viewButton(d, name)->isEnabled()) << name;
    // The parent row has a position, but unlike Carl's row it adds no count of marked rows.
    EXPECT_EQ(view->addressSelectedText()->text(), QStringLiteral("1/5"));
    EXPECT_TRUE(view->addressText()->text().isEmpty());
    // Calls the move itself, past the disabled buttons, to show that it refuses the parent row on
    // its own. No recipient appears and the five rows stay.
    view->addAddresses(view->addressesList(), view->toAddressesList(), ADDRMARK_TO, false);
    EXPECT_EQ(view->toAddressesList()->itemCount(), 0u);
    EXPECT_EQ(view->addressesList()->itemCount(), 5u);

    // The folder button opens the folder in place: its entries join the list, without "..".
    select(view->addressesList(), {"team"});
    viewButton(d, "mFolderButton")->click();
    settle(view);
    // Egon takes his place among the sorted entries while the team row disappears, so the count
    // stays at five. The ".." here is the one of the personal book; opening team in place brings
    // no second one.
    EXPECT_EQ(texts(view->addressesList()), (QStringList{QStringLiteral(".."), QStringLiteral("qdial"), QStringLiteral("Carl"),
                                                         QStringLiteral("Dina"), QStringLiteral("Egon")}));
    EXPECT_FALSE(d.isToolbarItemEnabled(QStringLiteral("DLG_ADDRESSBOOK_UPPER_FOLDER")));
}

TEST(AddressBookDialog, RowsMoveToToCcAndBccAndBackAndApplyReturnsThem)
{
    BookServer s;
    CApiAddresses to(s.account.getApiAccount());
    to.addByMailAddress(QStringLiteral("preset@example.org"), QStringLiteral("Preset"));
    CDialogAddressbook d(s.account, 1);
    settle(d.addressView());
    d.setTo(&to);
    showBook(d, ADDRBOOK_PERSONAL);
    CAddressView* view = d.addressView();
    // The steps must be handed over before runModal, which does not return until the dialog ends.
    // They run inside that call, so the locals they capture by reference are still alive.
    ModalLoop::answerNextWith([&](QWidget* window) {
        EXPECT_EQ(texts(view->toAddressesList()), QStringList{QStringLiteral("Preset")});
        // The model's text carries the prefix of the recipient kind, while the row's own name
        // compared above does not.
        EXPECT_EQ(view->toAddressesList()->model()->index(0, 0).data().toString(),
                  resourceText("IDS_TO") + QStringLiteral("Preset"));
        select(view->addressesList(), {"Carl"});
        QTest::mouseClick(viewButton(d, "mToButton"), Qt::LeftButton);
        select(view->addressesList(), {"Dina"});
        QTest::mouseClick(viewButton(d, "mCcButton"), Qt::LeftButton);
        // Rows that became recipients leave the book's list: without Carl and Dina three of the
        // five remain.
        EXPECT_EQ(texts(view->addressesList()), (QStringList{QStringLiteral(".."), QStringLiteral("qdial"), QStringLiteral("team")}));
        // Carl comes back from the recipients and is listed again, sorted.
        select(view->toAddressesList(), {"Carl"});
        EXPECT_TRUE(viewButton(d, "mBackButton")->isEnabled());
        QTest::mouseClick(viewButton(d, "mBackButton"), Qt::LeftButton);
        EXPECT_EQ(texts(view->addressesList()),
                  (QStringList{QStringLiteral(".."), QStringLiteral("qdial"), QStringLiteral("team"), QStringLiteral("Carl")}));
        select(view->addressesList(), {"Carl"});
        QTest::mouseClick(viewButton(d, "mBccButton"), Qt::LeftButton);
        // A folder goes as a folder.
        select(view->addressesList(), {"team"});
        QTest::mouseClick(viewButton(d, "mToButton"), Qt::LeftButton);
        // Ends the dialog with OK, which makes runModal return and lets the checks below read the
        // recipients.
        QTest::mouseClick(d.getButton(DialogFlag::Yes), Qt::LeftButton);
        Q_UNUSED(window);
    });
    EXPECT_EQ(d.runModal(), DialogResult::OK);
    std::vector<CApiAddressElement> got;
    // One vector serves all four getters, so each must replace what it holds. If getCc appended
    // instead, Preset and team would turn up beside Dina.
    d.getTo(got);
    EXPECT_EQ(names(got), (QStringList{QStringLiteral("Preset"), QStringLiteral("team")}));
    ASSERT_EQ(got.size(), 2u);
    // The folder is returned as a folder, not broken up into the entries it contains.
    EXPECT_TRUE(got[1].archive);
    d.getCc(got);
    EXPECT_EQ(names(got), QStringList{QStringLiteral("Dina")});
    d.getBcc(got);
    EXPECT_EQ(names(got), QStringList{QStringLiteral("Carl")});
    // This list is for rows applied without being made To, Cc or Bcc. Here recipients were chosen,
    // so it stays empty.
    d.getIndeterminate(got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "LastAddrBook", 0), ADDRBOOK_PERSONAL);
}

TEST(AddressBookDialog, ClosingWithoutApplyReturnsThePresetRecipients)
{
    BookServer s;
    CApiAddresses to(s.account.getApiAccount());
    to.addByMailAddress(QStringLiteral("preset@example.org"), QStringLiteral("Preset"));
    CApiAddresses cc(s.account.getApiAccount());
    cc.addByMailAddress(QStringLiteral("copy@example.org"), QStringLiteral("Copy"));
    ModalLoop::answerNextWith([](QWidget* window) {
        auto* dialogView = window->findChild<CAddressView*>();
        settle(dialogView);
        select(dialogView->addressesList(), {"Anna Berger"});
        // Puts Anna Berger among the recipients first, so that Escape has a change to throw away.
        // Without it the preset lists would come back whatever Cancel did.
        dialogView->onBtnAddrselTo();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // No Bcc list is passed in, and the choice then holds an empty one.
    const AddressBookChoice choice = runAddressBook(s.account, 0, &to, &cc, nullptr);
    EXPECT_EQ(choice.result, DialogResult::Cancel);
    EXPECT_EQ(names(choice.to), QStringList{QStringLiteral("Preset")});
    EXPECT_EQ(names(choice.cc), QStringList{QStringLiteral("Copy")});
    EXPECT_TRUE(choice.bcc.empty());
    EXPECT_TRUE(choice.indeterminate.empty());
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "LastAddrBook", 0), 0);
}

TEST(AddressBookDialog, ApplyWithoutRecipientsReturnsTheSelectedRows)
{
    BookServer s;
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    showBook(d, ADDRBOOK_PERSONAL);
    ModalLoop::answerNextWith([&](QWidget*) {
        // The parent row is selected on purpose. It must be dropped from the result, which leaves
        // Carl and Dina as recipients of no particular kind.
        select(d.addressView()->addressesList(), {"..", "Carl", "Dina"});
        d.onButtonYes();
    });
    EXPECT_EQ(d.runModal(), DialogResult::OK);
    std::vector<CApiAddressElement> got;
    d.getIndeterminate(got);
    EXPECT_EQ(names(got), (QStringList{QStringLiteral("Carl"), QStringLiteral("Dina")}));
    d.getTo(got);
    EXPECT_TRUE(got.empty());
}

TEST(AddressBookDialog, TheNextDialogOpensOnTheBookAndFolderShownLast)
{
    // The first dialog lives in a block of its own, so it is gone before the next one is built.
    // What the second one shows can then come only from what was stored on Apply.
    BookServer s;
    {
        CDialogAddressbook d(s.account);
        settle(d.addressView());
    settle(d.addressView());
        showBook(d, ADDRBOOK_PERSONAL);
        select(d.addressView()->addressesList(), {"team"});
        // Used on a folder, this goes into it and replaces the list by its content. The folder
        // button of the earlier test instead adds the content to the list already shown.
        d.addressView()->addItemToSelectedAddresses();
        settle(d.addressView());
        EXPECT_EQ(texts(d.addressView()->addressesList()), (QStringList{QStringLiteral(".."), QStringLiteral("Egon")}));
        ModalLoop::answerNextWith([&](QWidget*) { d.onButtonYes(); });
        d.runModal();
    }
    CDialogAddressbook next(s.account);
    settle(next.addressView());
    EXPECT_EQ(next.whichAddressBook(), ADDRBOOK_PERSONAL);
    EXPECT_EQ(next.popUpButton()->currentIndex(), ADDRBOOK_PERSONAL);
    EXPECT_EQ(texts(next.addressView()->addressesList()), (QStringList{QStringLiteral(".."), QStringLiteral("Egon")}));
    // ".." goes up to the folder above.
    select(next.addressView()->addressesList(), {".."});
    next.addressView()->addItemToSelectedAddresses();
    settle(next.addressView());
    // Back in the personal book the rows are "..", qdial, team, Carl and Dina, which puts Carl at
    // index 3.
    EXPECT_EQ(rowOf(next.addressView()->addressesList(), "Carl"), 3);
}

TEST(AddressBookDialog, ExtendedFlagsHideTheButtonsTheyName)
{
    BookServer s;
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    // 6 has two bits set and hides two buttons, Cc and Bcc, while To stays.
    d.setExtendedFlags(6);
    // A widget counts as visible only while its window is shown, so the buttons are looked at from
    // inside the modal run. Before it the To button would read as hidden as well.
    ModalLoop::answerNextWith([&](QWidget* window) {
        EXPECT_TRUE(viewButton(d, "mToButton")->isVisible());
        EXPECT_FALSE(viewButton(d, "mCcButton")->isVisible());
        EXPECT_FALSE(viewButton(d, "mBccButton")->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
    });
    d.runModal();
}

TEST(AddressBookDialog, EntriesAreCreatedEditedAndDeletedInTheFolderShown)
{
    BookServer s;
    s.makeTrash();
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    showBook(d, ADDRBOOK_PERSONAL);
    CAddressView* view = d.addressView();
    // Taken before Gina is added, so it holds Carl and Dina. The size check after creating and the
    // list compared at the end both start from it.
    const QList<int32_t> before = s.entries(s.personalBook());

    ModalLoop::answerNextWith([](QWidget* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("mNameEdit"))->setText(QStringLiteral("Gina"));
        editor->findChild<QLineEdit*>(QStringLiteral("mMailEdit"))->setText(QStringLiteral("gina@example.org"));
        editor->findChild<QAbstractButton*>(QStringLiteral("SaveAndClose"))->click();
    });
    d.openNewAddressDialog(nullptr);
    EXPECT_GE(rowOf(view->addressesList(), "Gina"), 0);
    EXPECT_EQ(s.entries(s.personalBook()).size(), before.size() + 1);

    select(view->addressesList(), {"Carl"});
    ModalLoop::answerNextWith([](QWidget* editor) {
        // An existing entry opens on its information page, so the general page has to be brought
        // up first. The editor for Gina above was new and opened on it.
        clickTab(editor, CDialogEditAddress::kPageGeneral);
        editor->findChild<QLineEdit*>(QStringLiteral("mNameEdit"))->setText(QStringLiteral("Carla"));
        editor->findChild<QAbstractButton*>(QStringLiteral("SaveAndClose"))->click();
    });
    d.openEditAddressDialog(nullptr);
    settle(view);
    EXPECT_EQ(rowOf(view->addressesList(), "Carl"), -1);
    EXPECT_GE(rowOf(view->addressesList(), "Carla"), 0);
    QString name;
    // Read from the server under Carl's old number, which shows that the edit changed the record
    // in place and did not store a second one.
    s.entry(s.personalBook(), s.carl)->getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("Carla"));

    // One entry asks with the text for one; No, or the question ended unanswered (the program ends),
    // leaves everything as it was.
    QString asked;
    for (const int answer : {int(DialogResult::No), ModalLoop::kAborted}) {
        // Selected anew in each round, so the second question does not depend on the selection the
        // first one left behind.
        select(view->addressesList(), {"Dina"});
        answerBox(answer, &asked);
        d.openDeleteAddress(nullptr);
        settle(d.addressView());
        EXPECT_EQ(asked, resourceText("IDS_DUSTBIN1"));
        EXPECT_GE(rowOf(view->addressesList(), "Dina"), 0) << answer;
    }
    // Several entries (a folder row among them stays) go into the trash.
    select(view->addressesList(), {"team", "Dina", "Gina"});
    answerBox(DialogResult::OK, &asked);
    d.openDeleteAddress(nullptr);
    settle(d.addressView());
    // The question counts the selected rows, so the folder makes it 3, although only Dina and Gina
    // are moved.
    EXPECT_EQ(asked, StringCustom::stringWithFormat(resourceText("IDS_DUSTBIN2"), 3LL));
    EXPECT_EQ(texts(view->addressesList()),
              (QStringList{QStringLiteral(".."), QStringLiteral("qdial"), QStringLiteral("team"), QStringLiteral("Carla")}));
    // Gina is not in this list, as it was taken before she was created. Taking Dina out leaves
    // Carl's number alone.
    QList<int32_t> left = before;
    left.removeAll(s.dina);
    EXPECT_EQ(s.entries(s.personalBook()), left);
    EXPECT_EQ(s.entries(s.personal() + QStringLiteral("system\\trash")).size(), 2);
}

TEST(AddressBookDialog, AnEntryThatCannotGoIntoTheTrashKeepsItsRowAndTheUserIsTold)
{
    // No trash folder: the server refuses the move.
    BookServer s;
    s.removeTrash();
    CDialogAddressbook d(s.account);
    settle(d.addressView());
    showBook(d, ADDRBOOK_PERSONAL);
    select(d.addressView()->addressesList(), {"Dina"});
    // Two boxes come up one after the other: this answer is for the question whether to delete,
    // the next one reads the message that the move failed. Both must be waiting before the call.
    answerBox(DialogResult::OK);
    QString told;
    answerBox(DialogResult::OK, &told);
    d.openDeleteAddress(nullptr);
    settle(d.addressView());
    EXPECT_EQ(told, resourceText("IDS_DELETE_ADDRESS_FAILED"));
    EXPECT_GE(rowOf(d.addressView()->addressesList(), "Dina"), 0);
    // The row alone would not prove it, so the server is asked too: a refused move must leave the
    // entry in its folder.
    EXPECT_TRUE(s.entries(s.personalBook()).contains(s.dina));
}
