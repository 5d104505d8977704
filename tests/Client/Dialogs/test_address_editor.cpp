// The address editor against the development server: pages, rows of the general page with the kinds
// they remember, saving with the rights check and folder choice, the close question, a failed save,
// names, postal addresses, details, dates, categories, the picture and the information page.
#include "AddressBookFixture.h"
#include "Client/AccountContacts.h"
#include "Client/ApplicationCommands.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/AddressCard.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/DialogFullName.h"
#include "Client/Dialogs/KindPullDown.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/ItemBody.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUrl>

#include <atomic>

namespace {

using AddressEditorTables::AddressSelection;

// Finds a widget of the editor by object name and type. A wrong name or type is reported as a
// failure but still returns null, since the ASSERT macros cannot be used in a function that
// returns a value.
template <class W>
W* outlet(const CDialogEditAddress& editor, const char* name)
{
    W* found = editor.view()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Rows count from 1 to 5, as in the widget names: row 1 is mPhoneEdit1. The temporary byte array
// lives until the call has returned, so the pointer into it stays valid.
QLineEdit* phoneEdit(const CDialogEditAddress& e, int row)
{
    return outlet<QLineEdit>(e, QByteArray("mPhoneEdit" + QByteArray::number(row)).constData());
}

// Gives the caption of a row, which names the kind the row shows at the moment and changes when
// another kind is chosen.
QString phoneLabel(const CDialogEditAddress& e, int row)
{
    return outlet<QLabel>(e, QByteArray("mPhoneLabel" + QByteArray::number(row)).constData())->text();
}

// A PNG picture filled up to exactly `size` bytes (the picture reader stops at the picture's end).
QByteArray pictureOfSize(qsizetype size)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Fills up with zero bytes after the picture's own end. The size must not be smaller than the
    // PNG itself; a negative count adds nothing, and the result would be longer than asked for.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Kinds of the phone rows and where the record keeps them: a string tag, or a named field.
struct KindPlace
{
    // Number of the kind: the entry of the row's menu, the index into kPhoneKinds and the value
    // packed into the stored selection.
    int kind;
    // Counts only where the field name is null. In the rows with a named field it is 0 and is not
    // read.
    uint8_t tag;
    const char* field;
};
// Lists the kinds 0 to 22 once each, written out apart from the editor's own tables. A number the
// editor stores in the wrong place is therefore noticed when the saved entry is read through this
// table.
const KindPlace kPhonePlaces[] = {
    {0, 38, nullptr},           {1, 0, "PhonePrivate2"},   {2, 12, nullptr},          {3, 0, "PhoneOffice2"},
    {4, 39, nullptr},           {5, 43, nullptr},          {6, 42, nullptr},          {7, 0, "Telex"},
    {8, 0, "VoIPNumber"},       {9, 0, "VoIPAddress"},     {10, 0, "PhoneAssistant"}, {11, 0, "PhoneCar"},
    {12, 0, "LocalExtension"},  {13, 0, "PhoneOther"},     {14, 0, "PhoneCallback"},  {15, 0, "PhoneCompany"},
    {16, 0, "PhonePrimary"},    {17, 0, "PhoneISDN"},      {18, 0, "PhoneRadio"},     {19, 0, "PhonePager"},
    {20, 10, nullptr},          {21, 40, nullptr},         {22, 0, "FaxOther"},
};

// Takes the links handed to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Must still be empty at the end of the link test: an address in it would mean that one of the
    // program's links was handed to the desktop.
    QList<QUrl> opened;
public Q_SLOTS:
    // Qt calls this by its name, which is given as text to setUrlHandler, so it has to remain a
    // slot that takes a URL.
    void open(const QUrl& url) { opened << url; }
};

// Reads a number straight from its place in the record, without the editor, so that a mistake in
// storing cannot be hidden by the same mistake in reading.
QString stored(CApiAddressItem& item, const KindPlace& place)
{
    return place.field ? fieldText(item, place.field) : item.getAddressString(place.tag);
}

}  // namespace

// The last constructor argument marks a new entry and decides the first page and the window title.
// Left out, the entry counts as an existing one.
TEST(AddressEditor, NewEntryOpensOnTheGeneralPageAnExistingOneOnTheInformationPage)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Clara Weiss")));
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.newEntry(s.personalBook()), true);
        EXPECT_EQ(editor.currentPage(), CDialogEditAddress::kPageGeneral);
        EXPECT_EQ(editor.window()->windowTitle(), resourceText("IDS_NEWADDRESS"));
    }
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    EXPECT_EQ(editor.currentPage(), CDialogEditAddress::kPageInformation);
    EXPECT_EQ(editor.window()->windowTitle(), resourceText("IDS_ADDRESSENTRY"));
    EXPECT_TRUE(editor.information().summary()->toPlainText().contains(QStringLiteral("Clara Weiss")));
    // Filling the pages must not count as a change, or closing an entry that was merely looked at
    // would ask whether to save.
    EXPECT_FALSE(editor.isAddressChanged());
}

TEST(AddressEditor, LeavingAPageStoresItSoThatItShowsTheSameWhenEnteredAgain)
{
    AddressBookServer s;
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.newEntry(s.personalBook()), true);
    outlet<QLineEdit>(editor, "mNameEdit")->setText(QStringLiteral("Dora Lind"));
    phoneEdit(editor, 1)->setText(QStringLiteral("030 1"));
    // Changing the page stores the fields of the page being left in the entry. Nothing is saved
    // here, so the texts found on return come from the entry the editor holds.
    editor.selectPage(CDialogEditAddress::kPageDetails);
    outlet<QLineEdit>(editor, "mDepartmentEdit")->setText(QStringLiteral("Sales"));
    editor.selectPage(CDialogEditAddress::kPageGeneral);
    EXPECT_EQ(outlet<QLineEdit>(editor, "mNameEdit")->text(), QStringLiteral("Dora Lind"));
    EXPECT_EQ(phoneEdit(editor, 1)->text(), QStringLiteral("030 1"));
    editor.selectPage(CDialogEditAddress::kPageDetails);
    EXPECT_EQ(outlet<QLineEdit>(editor, "mDepartmentEdit")->text(), QStringLiteral("Sales"));
}

// Types a value for each phone kind, saves once, and then checks the saved record in three ways:
// by its raw places, by the packed row selection and through a second editor.
TEST(AddressEditor, PhonesOfEveryKindEmailSlotsMessagingAndPreferredAddressRoundTripThroughSave)
{
    AddressBookServer s;
    const std::shared_ptr<CApiAddressItem> item = s.newEntry(s.personalBook());
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), item, true);
        // Rows 2 to 5 keep their kinds (private, mobile, business fax, extension); row 1 goes through
        // every other kind, typing a number for each.
        const int fixedKinds[] = {0, 4, 20, 12};
        // Row 2 is the first of the fixed ones, hence the index row - 2. Row 4, for example, gets
        // "n20", its kind being the business fax.
        for (int row = 2; row <= 5; ++row)
            phoneEdit(editor, row)->setText(QStringLiteral("n%1").arg(fixedKinds[row - 2]));
        for (const KindPlace& place : kPhonePlaces) {
            // Kinds already shown in rows 2 to 5 are left out. In row 1 they would put two rows on
            // the same stored number.
            if (std::find(std::begin(fixedKinds), std::end(fixedKinds), place.kind) != std::end(fixedKinds))
                continue;
            // Choosing a kind first puts away the number typed for the one before. The last kind
            // typed, 22, has no later choice to do that and is taken over by the save.
            outlet<CKindPullDown>(editor, "mPhonePopup1")->choose(place.kind);
            EXPECT_EQ(phoneLabel(editor, 1), resourceText(AddressEditorTables::kPhoneKinds[size_t(place.kind)].labelKey));
            phoneEdit(editor, 1)->setText(QStringLiteral("n%1").arg(place.kind));
        }
        outlet<QLineEdit>(editor, "mMailEdit")->setText(QStringLiteral("first@example.org"));
        // Slots count from 0, so 2 is the third e-mail address. The first address, typed just
        // before, must survive the change although the edit field is shared.
        outlet<CKindPullDown>(editor, "mMailPopup")->choose(2);
        EXPECT_EQ(outlet<QLabel>(editor, "mMailLabel")->text(), resourceText("IDS_ADDR_EMAIL3"));
        outlet<QLineEdit>(editor, "mMailEdit")->setText(QStringLiteral("third@example.org"));
        editor.general().onIMChanged(1);
        outlet<QLineEdit>(editor, "mInstanMessangerEdit")->setText(QStringLiteral("12345"));
        outlet<QComboBox>(editor, "mPreferedAddress")->setCurrentIndex(4);
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    // Fetched again from the server under the number the save gave the item, so the checks see
    // what was stored and not the item the editor worked on.
    const std::shared_ptr<CApiAddressItem> again = s.entry(s.personalBook(), item->recordNo());
    ASSERT_TRUE(again);
    for (const KindPlace& place : kPhonePlaces) {
        SCOPED_TRACE(place.kind);
        EXPECT_EQ(stored(*again, place), QStringLiteral("n%1").arg(place.kind));
    }
    QString mail;
    again->getEMail(mail);
    EXPECT_EQ(mail, QStringLiteral("first@example.org"));
    EXPECT_EQ(fieldText(*again, "eMail3"), QStringLiteral("third@example.org"));
    EXPECT_EQ(fieldText(*again, "IMA-ICQ"), QStringLiteral("12345"));
    // The popup's index is not the stored value: index 4 is kept as 3. The fax, in a later test,
    // is index 2 and kept as 0.
    EXPECT_EQ(again->getPreferredType(), 3);
    // The rows' kinds: e-mail slot 2, row 4 business fax (20), row 1 the last kind typed (22), row 2
    // private (0); row 3 mobile (4), row 5 extension (12), postal kind 0, messaging service 4.
    const std::shared_ptr<FieldDefObject> flags1 = again->getFieldFromValue(AddressSelection::kField1);
    ASSERT_TRUE(flags1);
    EXPECT_EQ(flags1->dwFlags(), 3u);
    // Bit 31 marks the value as used. Below it come row 2, row 1, row 4 and the e-mail slot: 0,
    // 22, 20 and 2 give 0x80161402. Compared without sign, because that bit makes the stored
    // number negative.
    EXPECT_EQ(uint32_t(AddressFields::getFieldLong(again.get(), AddressSelection::kField1)),
              0x80000000u | (0u << 24) | (22u << 16) | (20u << 8) | 2u);
    // The top byte holds the messaging service and the lowest one row 3; both happen to be 4 here.
    // With postal kind 0 and row 5 at 12 the value is 0x84000C04.
    EXPECT_EQ(uint32_t(AddressFields::getFieldLong(again.get(), AddressSelection::kField2)),
              0x80000000u | (4u << 24) | (0u << 16) | (12u << 8) | 4u);

    // Shows that the selection is read back too: row 1 comes up with kind 22 and the mail field
    // with the third address, not with their defaults.
    CDialogEditAddress reopened(nullptr, s.archive(s.personalBook()), again);
    reopened.selectPage(CDialogEditAddress::kPageGeneral);
    EXPECT_EQ(phoneLabel(reopened, 1), resourceText("IDS_ADDR_FAXOTHER"));
    EXPECT_EQ(phoneEdit(reopened, 1)->text(), QStringLiteral("n22"));
    EXPECT_EQ(outlet<QLineEdit>(reopened, "mMailEdit")->text(), QStringLiteral("third@example.org"));
    // Index 1 of the popup was stored as service 4, so the number has to be turned back into an
    // index when the entry is opened.
    EXPECT_EQ(outlet<QComboBox>(reopened, "mInstanMessangerPopup")->currentIndex(), 1);
    EXPECT_EQ(outlet<QLineEdit>(reopened, "mInstanMessangerEdit")->text(), QStringLiteral("12345"));
    EXPECT_EQ(outlet<QComboBox>(reopened, "mPreferedAddress")->currentIndex(), 4);
}

// Checks unpacking and packing without an editor or a server. Each case starts from the defaults,
// so what a value does not set, or sets out of range, must still be the default afterwards.
TEST(AddressEditor, TheRowSelectionPacksIntoTwoHiddenFields)
{
    struct Row
    {
        const char* what;
        int32_t value1, value2;
        AddressSelection expected;
    };
    AddressSelection defaults;
    AddressSelection telexInRow4 = defaults;
    // The array counts from 0, so index 3 is row 4.
    telexInRow4.phone[3] = 7;
    AddressSelection everything;
    everything.emailSlot = 2;
    // In row order 1 to 5. The packed form scatters them: rows 2, 1 and 4 lie in the first value,
    // rows 5 and 3 in the second.
    everything.phone = {21, 1, 5, 7, 19};
    everything.postal = 7;
    everything.imService = 4;
    AddressSelection tooLargeKindKept = defaults;
    tooLargeKindKept.emailSlot = 1;
    // The first value of the "every part" case is 0x81150702: row 2 is 1, row 1 is 21, row 4 is 7,
    // the slot is 2. The second is 0x84071305: service 4, postal kind 7, row 5 is 19, row 3 is 5.
    // In the last case 23, 99 and 40 are all above 22, so the three rows keep their defaults,
    // while slot 1 from the same value is still taken.
    const Row rows[] = {
        {"no fields", 0, 0, defaults},
        {"a value without bit 31 is not used", 0x01020304, 0x01020304, defaults},
        {"row 4 telex", int32_t(0x80000000u | (0u << 24) | (2u << 16) | (7u << 8)), 0, telexInRow4},
        {"every part", int32_t(0x80000000u | (1u << 24) | (21u << 16) | (7u << 8) | 2u),
         int32_t(0x80000000u | (4u << 24) | (7u << 16) | (19u << 8) | 5u), everything},
        {"a kind above 22 leaves its row", int32_t(0x80000000u | (23u << 24) | (99u << 16) | (40u << 8) | 1u), 0,
         tooLargeKindKept},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AddressSelection read;
        read.unpack(r.value1, r.value2);
        EXPECT_EQ(read.emailSlot, r.expected.emailSlot);
        EXPECT_EQ(read.phone, r.expected.phone);
        EXPECT_EQ(read.postal, r.expected.postal);
        EXPECT_EQ(read.imService, r.expected.imService);
        AddressSelection back;
        // Packs what was read and unpacks it again; the phone rows must come out the same, also
        // where a kind was refused on the first reading.
        back.unpack(read.packed1(), read.packed2());
        EXPECT_EQ(back.phone, read.phone);
        // Bit 31 is set even when the selection is the default one, so a packed value is never
        // mistaken for an entry that stored none.
        EXPECT_LT(read.packed1(), 0);
        EXPECT_LT(read.packed2(), 0);
    }
}

// With nothing stored the five rows show office, private, mobile, business fax and extension, the
// kinds 2, 0, 4, 20 and 12. The other tests that type into a row of a new entry count on this
// order.
TEST(AddressEditor, AnEntryWithoutStoredKindsShowsTheDefaultRows)
{
    AddressBookServer s;
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.newEntry(s.personalBook()), true);
    // In row order; the loop counts rows from 1, hence the index row - 1.
    const char* keys[] = {"IDS_PHONE_OFFICE", "IDS_PHONE_PRIVATE", "IDS_PHONE_MOBILE", "IDS_ADDR_FAXBUSINESS",
                          "IDS_PHONE_LOCALEXT"};
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(phoneLabel(editor, row), resourceText(keys[row - 1])) << row;
    EXPECT_EQ(outlet<QLabel>(editor, "mMailLabel")->text(), resourceText("IDS_ADDR_EMAIL"));
    EXPECT_EQ(outlet<QComboBox>(editor, "mInstanMessangerPopup")->currentText(), resourceText("IDS_IMA_MSN"));
}

// The entry carries type 7, which the popup does not offer. It falls back to the fax at index 2.
TEST(AddressEditor, APreferredTypeOutsideTheChoicesShowsTheFaxAndIsStoredAsTheFax)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Nils"), {{10, QStringLiteral("030 5")}}, 7));
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        EXPECT_EQ(outlet<QComboBox>(editor, "mPreferedAddress")->currentIndex(), 2);
        // Nothing was edited, yet saving writes what the popup shows: the 7 in the record is
        // replaced by 0, the value of the fax.
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    EXPECT_EQ(s.entry(s.personalBook(), recno)->getPreferredType(), 0);
}

TEST(AddressEditor, AllAndNoneTickEveryCategoryAndMarkTheEditor)
{
    AddressBookServer s;
    DevAddress a = addressEntry(QStringLiteral("Olga"));
    // Each category has a bit, counted from 0 in the order of the list. Bit 2 therefore ticks the
    // third of the four.
    a.category = 1u << 2;
    const int32_t recno = s.add(s.personalBook(), a);
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    editor.selectPage(CDialogEditAddress::kPageDetails);
    auto* categories = outlet<CCategoriesList>(editor, "mCategoriesList");
    // Reads the ticks in list order, so that a whole state is compared at once.
    const auto ticked = [&] {
        QList<bool> out;
        for (int i = 0; i < int(categories->itemCount()); ++i)
            out << categories->itemAt(i)->checked();
        return out;
    };
    EXPECT_EQ(ticked(), (QList<bool>{false, false, true, false}));
    outlet<QAbstractButton>(editor, "mSelectAllButton")->click();
    EXPECT_EQ(ticked(), (QList<bool>{true, true, true, true}));
    // The click on All has already marked the editor. Taking the mark away lets the check below
    // prove that None sets it by itself.
    editor.setAddressChanged(false);
    outlet<QAbstractButton>(editor, "mDeselectAllButton")->click();
    EXPECT_EQ(ticked(), (QList<bool>{false, false, false, false}));
    EXPECT_TRUE(editor.isAddressChanged());
    EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    EXPECT_EQ(s.entry(s.personalBook(), recno)->getCategory(), 0u);
}

TEST(AddressEditor, AKindMenuChecksTheKindsThatHoldANumberAndATypedNumberStaysWithItsKind)
{
    AddressBookServer s;
    // Tag 12 is kind 2, the office number, and tag 40 is kind 21. With the Telex field, kind 7,
    // three kinds hold a number, and these are the ones the menu has to check.
    DevAddress a = addressEntry(QStringLiteral("Emil Roth"), {{12, QStringLiteral("030 9")}, {40, QStringLiteral("040 8")}});
    a.fields = {{QStringLiteral("Telex"), 0, QStringLiteral("TX 1"), {}}};
    const int32_t recno = s.add(s.personalBook(), a);
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    editor.selectPage(CDialogEditAddress::kPageGeneral);
    auto* popup = outlet<CKindPullDown>(editor, "mPhonePopup1");
    // The menu works out its check marks when it is about to open, so that signal is sent here in
    // place of a click.
    Q_EMIT popup->willPopUp();
    // One title for each kind from 0 to 22. The test ends here on a different number, as the
    // comparison below is laid out for 23.
    ASSERT_EQ(popup->titles().size(), 23);
    std::vector<bool> expected(23, false);
    expected[2] = expected[7] = expected[21] = true;
    EXPECT_EQ(popup->checkedEntries(), expected);

    // Typed behind the number shown, which makes "030 9-5". Going to the telex and back must bring
    // this text again and not the stored "030 9".
    QTest::keyClicks(phoneEdit(editor, 1), QStringLiteral("-5"));
    popup->choose(7);
    EXPECT_EQ(phoneEdit(editor, 1)->text(), QStringLiteral("TX 1"));
    popup->choose(2);
    EXPECT_EQ(phoneEdit(editor, 1)->text(), QStringLiteral("030 9-5"));
    EXPECT_TRUE(editor.isAddressChanged());
}

// The first OK finds no folder to save in, the second one does. The editor must survive the first
// with nothing stored, and go over to the chosen folder on the second.
TEST(AddressEditor, WithoutTheRightToSaveWhereTheEntryLiesTheUserChoosesAFolder)
{
    AddressBookServer s;
    // Bernd's folder: Anna has no rights there.
    const auto foreign =
        std::make_shared<CApiArchive>(s.account.getApiAccount(), s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("address"));
    const auto item = std::dynamic_pointer_cast<CApiAddressItem>(foreign->newItemWithType(ITEMTYPE_ADDRESS));
    CDialogEditAddress editor(nullptr, foreign, item, true);
    outlet<QLineEdit>(editor, "mNameEdit")->setText(QStringLiteral("Fritz Nagel"));
    const QList<int32_t> before = s.entries(s.personalBook());

    ModalLoop::answerNextWith([&](QWidget*) {
        // No answer is set for the folder chooser yet, which counts as the user choosing none: OK
        // returns false and the window stays.
        EXPECT_FALSE(editor.onButtonOk());
        EXPECT_TRUE(editor.window()->isVisible());
        // The chooser was started once, at the folder the entry was meant for.
        EXPECT_EQ(s.chooserStarts, QStringList{foreign->archivePath()});
        EXPECT_EQ(s.entries(s.personalBook()), before);
        // From now on the chooser gives Anna's own book, where she may save, so the same button
        // now succeeds and ends the modal run with OK.
        s.chooserAnswers = {s.personalBook()};
        EXPECT_TRUE(editor.onButtonOk());
    });
    EXPECT_EQ(editor.runModal(), DialogResult::OK);
    // The editor takes over the chosen folder as its own. Upper and lower case are ignored, as the
    // two paths may be spelled differently.
    EXPECT_EQ(editor.currentArchive()->archivePath().compare(s.personalBook(), Qt::CaseInsensitive), 0);
    const auto saved = s.entry(s.personalBook(), item->recordNo());
    ASSERT_TRUE(saved);
    QString name;
    saved->getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("Fritz Nagel"));
}

TEST(AddressEditor, CancelAsksOnlyAfterAChangeAndItsAnswerDecides)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Gerd Ost")));
    // Fetches the entry anew on each call, so it reports what is stored and not what an open
    // editor holds.
    const auto nameOnServer = [&] {
        QString name;
        s.entry(s.personalBook(), recno)->getDisplayName(name);
        return name;
    };
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        // No box answer is prepared, because an unchanged entry has to close on Escape without a
        // question.
        ModalLoop::answerNextWith([&](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
        EXPECT_EQ(editor.runModal(), DialogResult::Cancel);
    }
    // The order matters, as both rows work on the same entry. No leaves "Gerd Ost" in place, and
    // the Yes row then starts from it and appends its x. Turned round, the No row would find "Gerd
    // Ostx".
    const struct
    {
        const char* what;
        int answer;
        int result;
        const char* stored;
    } rows[] = {
        {"No closes without saving", DialogResult::No, DialogResult::Cancel, "Gerd Ost"},
        {"Yes saves and closes", DialogResult::OK, DialogResult::OK, "Gerd Ostx"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        ModalLoop::answerNextWith([&](QWidget* window) {
            QLineEdit* name = outlet<QLineEdit>(editor, "mNameEdit");
            name->setFocus();
            // Puts the cursor at the end with nothing selected, so that the x is appended and does
            // not replace the name.
            name->end(false);
            QTest::keyClicks(name, QStringLiteral("x"));
            EXPECT_TRUE(editor.isAddressChanged());
            QString question;
            // Cancel answers the question, not the editor: the window stays open with its changes.
            // That is why Escape can be pressed again below and asks a second time.
            answerBox(DialogResult::Cancel, &question);
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_EQ(question, resourceText("IDS_CHANGESSAVE"));
            EXPECT_TRUE(editor.window()->isVisible());
            answerBox(r.answer);
            QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(editor.runModal(), r.result);
        EXPECT_EQ(nameOnServer(), QString::fromLatin1(r.stored));
    }
}

TEST(AddressEditor, AFailedSaveKeepsTheEditorOpenAndSaysSo)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Hanna Port")));
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("face.png"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pictureOfSize(2000));
    }
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    ASSERT_TRUE(editor.general().takePicture(picture));
    // The picture goes away before the save can take it over.
    QFile::remove(picture);
    ModalLoop::answerNextWith([&](QWidget*) {
        QString told;
        // The message box comes up inside onButtonOk and waits for its answer, so the answer has
        // to be ready before that call.
        answerBox(DialogResult::OK, &told);
        EXPECT_FALSE(editor.onButtonOk());
        EXPECT_EQ(told, resourceText("IDS_ADDRESS_SAVE_FAILED"));
        EXPECT_TRUE(editor.window()->isVisible());
        // The change mark survives the failure, so the user can try again and would still be asked
        // before closing.
        EXPECT_TRUE(editor.isAddressChanged());
        // Ends the run directly. With the change mark still set, Escape would bring up the
        // question about saving.
        ModalLoop::stop(editor.window(), DialogResult::Cancel);
    });
    EXPECT_EQ(editor.runModal(), DialogResult::Cancel);
}

// Fills both pages of one editor, with three postal kinds sharing the same address fields, saves
// once and checks each value in the record fetched again.
TEST(AddressEditor, NamesPostalKindsDetailsDatesAndCategoriesRoundTrip)
{
    AddressBookServer s;
    DevAddress a = addressEntry(QStringLiteral("Ida Quast"), {{14, QStringLiteral("Main St 1")}, {15, QStringLiteral("Berlin")}});
    a.category = 1u << 3;
    const int32_t recno = s.add(s.personalBook(), a);
    const QDateTime birthday(QDate(1980, 5, 17), QTime(0, 0));
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        // The business address, then the home fields, then a kind read as the second home.
        EXPECT_EQ(outlet<QPlainTextEdit>(editor, "mStreetEdit")->toPlainText(), QStringLiteral("Main St 1"));
        outlet<QLineEdit>(editor, "mCityEdit")->setText(QStringLiteral("Potsdam"));
        // Changing the postal kind puts the shown fields away under the old kind before it loads
        // the new one. Potsdam goes to the business address, and the empty city proves that it is
        // not carried over to the home address.
        editor.general().onButtonAddress(1);
        EXPECT_TRUE(outlet<QLineEdit>(editor, "mCityEdit")->text().isEmpty());
        outlet<QLineEdit>(editor, "mCityEdit")->setText(QStringLiteral("Hamburg"));
        outlet<QLineEdit>(editor, "mPostalCodeEdit")->setText(QStringLiteral("20095"));
        // Kind 7 reads and writes the second home, so the street typed next must be found in
        // Home2Street.
        editor.general().onButtonAddress(7);
        outlet<QPlainTextEdit>(editor, "mStreetEdit")->setPlainText(QStringLiteral("Lake Rd 2"));
        outlet<QComboBox>(editor, "mTitleEdit")->setEditText(QStringLiteral("Dr."));
        outlet<QPlainTextEdit>(editor, "mCompanyEdit")->setPlainText(QStringLiteral("Quast & Co"));
        outlet<QLineEdit>(editor, "mWebEdit")->setText(QStringLiteral("www.quast.example"));
        outlet<QTextEdit>(editor, "mCommentEdit")->setPlainText(QStringLiteral("Call after five."));

        editor.selectPage(CDialogEditAddress::kPageDetails);
        auto* categories = outlet<CCategoriesList>(editor, "mCategoriesList");
        ASSERT_EQ(categories->itemCount(), 4u);
        EXPECT_TRUE(categories->itemAt(3)->checked());
        EXPECT_FALSE(categories->itemAt(0)->checked());
        // The general page has already marked the editor. The mark is cleared so that the toggle
        // alone must set it.
        editor.setAddressChanged(false);
        categories->toggle(1);
        EXPECT_TRUE(editor.isAddressChanged());
        outlet<QLineEdit>(editor, "mDepartmentEdit")->setText(QStringLiteral("Sales"));
        outlet<QLineEdit>(editor, "mSpouseEdit")->setText(QStringLiteral("Jan"));
        outlet<QComboBox>(editor, "mSuffixEdit")->setEditText(QStringLiteral("Jr."));
        outlet<QLineEdit>(editor, "mPdaCategoryEdit")->setText(QStringLiteral("VIP"));
        outlet<CTextDatePicker>(editor, "mBirthdayEdit")->setSelectedDate(birthday);
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    const auto again = s.entry(s.personalBook(), recno);
    QString value;
    again->getCity(value);
    EXPECT_EQ(value, QStringLiteral("Potsdam"));
    EXPECT_EQ(fieldText(*again, "HomeCity"), QStringLiteral("Hamburg"));
    EXPECT_EQ(fieldText(*again, "HomeZip"), QStringLiteral("20095"));
    EXPECT_EQ(fieldText(*again, "Home2Street"), QStringLiteral("Lake Rd 2"));
    again->getTitle(value);
    EXPECT_EQ(value, QStringLiteral("Dr."));
    again->getCompany(value);
    EXPECT_EQ(value, QStringLiteral("Quast & Co"));
    again->getWebSite(value);
    EXPECT_EQ(value, QStringLiteral("www.quast.example"));
    again->getNotes(value);
    // Compares just the beginning, so anything the stored notes hold after the typed text does not
    // matter.
    EXPECT_TRUE(value.startsWith(QStringLiteral("Call after five."))) << value.toStdString();
    EXPECT_EQ(fieldText(*again, "Department"), QStringLiteral("Sales"));
    EXPECT_EQ(fieldText(*again, "SpouseName"), QStringLiteral("Jan"));
    EXPECT_EQ(fieldText(*again, "NameSuffix"), QStringLiteral("Jr."));
    again->getPDACategory(value);
    EXPECT_EQ(value, QStringLiteral("VIP"));
    EXPECT_EQ(AddressFields::getFieldDate(again.get(), QStringLiteral("BirthDayDate")), birthday);
    // Bit 3 came with the entry and bit 1 from the toggle, which makes 8 + 2 = 10. The tick that
    // was there must not be lost.
    EXPECT_EQ(again->getCategory(), (1u << 3) | (1u << 1));
    // The postal kind shown last is remembered (7 reads as the second home).
    AddressSelection selection;
    selection.load(*again);
    EXPECT_EQ(selection.postal, 7);
}

TEST(AddressEditor, AnEmptiedNamedFieldAndAClearedDateAreRemovedFromTheEntry)
{
    AddressBookServer s;
    DevAddress a = addressEntry(QStringLiteral("Jonas Ried"));
    // A date field is stored as eight bytes: the lower half of the 64-bit time at offset 0, the
    // upper half at offset 4.
    QByteArray fileTime(8, '\0');
    const uint64_t time = DateCustom::qorvelFileTime(QDateTime(QDate(1975, 1, 2), QTime(0, 0)));
    wire::put32(reinterpret_cast<uint8_t*>(fileTime.data()), 0, uint32_t(time));
    wire::put32(reinterpret_cast<uint8_t*>(fileTime.data()), 4, uint32_t(time >> 32));
    // Text fields carry their value in the third member, the date carries its bytes in the fourth.
    a.fields = {{QStringLiteral("Department"), 0, QStringLiteral("Sales"), {}},
                {QStringLiteral("PhoneCar"), 0, QStringLiteral("0170 1"), {}},
                {QStringLiteral("BirthDayDate"), 4, {}, fileTime}};
    const int32_t recno = s.add(s.personalBook(), a);
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageDetails);
        outlet<QLineEdit>(editor, "mDepartmentEdit")->clear();
        // The start of 1970 in UTC stands for no date in the picker, so the save has to remove the
        // field and not store that day.
        outlet<CTextDatePicker>(editor, "mBirthdayEdit")->setSelectedDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        // Kind 11 is the car phone. Its number must be on display before it can be cleared, as row
        // 1 starts on another kind.
        outlet<CKindPullDown>(editor, "mPhonePopup1")->choose(11);
        EXPECT_EQ(phoneEdit(editor, 1)->text(), QStringLiteral("0170 1"));
        phoneEdit(editor, 1)->clear();
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    const auto again = s.entry(s.personalBook(), recno);
    // The fields must be gone and not merely empty, hence the check for no field at all instead of
    // an empty text.
    for (const char* name : {"Department", "PhoneCar", "BirthDayDate"})
        EXPECT_FALSE(again->getFieldFromValue(QString::fromLatin1(name))) << name;
}

// The last name comes first, followed by a comma if there is another name. The first name and the
// middle name are joined by a space, which is kept when a last name stands without a first name:
// "Doe", "" and "Q" give "Doe, " and " Q", so two spaces follow the comma.
TEST(AddressEditor, TheDisplayNameIsComposedFromTheNames)
{
    const struct
    {
        const char *last, *first, *middle, *shown;
    } rows[] = {
        {"Doe", "John", "Q", "Doe, John Q"}, {"Doe", "", "", "Doe"},     {"", "John", "", "John"},
        {"", "John", "Q", "John Q"},         {"Doe", "", "Q", "Doe,  Q"}, {"", "", "", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AddressEditorTables::composeDisplayName(QString::fromLatin1(r.last), QString::fromLatin1(r.first),
                                                          QString::fromLatin1(r.middle)),
                  QString::fromLatin1(r.shown))
            << r.shown;
}

TEST(AddressEditor, TheFullNameDialogComposesTheNameOnlyAfterAChangeButAlwaysMarksTheEditor)
{
    AddressBookServer s;
    // The entry has the display name "Kai" and the last name "Lutz" under tag 13. The two differ,
    // so a newly composed name can be told from the old one.
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Kai"), {{13, QStringLiteral("Lutz")}}));
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    editor.selectPage(CDialogEditAddress::kPageGeneral);
    // Prepares the answer to the next dialog: types a first name, or touches nothing when given a
    // null string, and presses Return. The name is captured by value, because the inner function
    // runs after this one has returned.
    auto okWith = [](const QString& first) {
        ModalLoop::answerNextWith([first](QWidget* window) {
            auto* field = window->findChild<QLineEdit*>(QStringLiteral("mFirstNameEdit"));
            if (!first.isNull())
                field->setText(first);
            QTest::keyClick(window, Qt::Key_Return);
        });
    };
    okWith(QString());
    editor.general().onButtonFullName();
    EXPECT_TRUE(editor.isAddressChanged());
    // OK without a change leaves "Kai" standing, although it is not what the names would give. The
    // editor counts as changed all the same.
    EXPECT_EQ(outlet<QLineEdit>(editor, "mNameEdit")->text(), QStringLiteral("Kai"));
    okWith(QStringLiteral("Karl"));
    editor.general().onButtonFullName();
    EXPECT_EQ(outlet<QLineEdit>(editor, "mNameEdit")->text(), QStringLiteral("Lutz, Karl"));
}

TEST(AddressEditor, APictureUpToOneMillionBytesIsShownAndTakenALargerOneIsRefused)
{
    AddressBookServer s;
    // The two sizes lie on either side of the limit: exactly one million bytes is still shown, one
    // byte more is not.
    for (const qsizetype size : {qsizetype(1000000), qsizetype(1000001)}) {
        SCOPED_TRACE(size);
        DevAddress a = addressEntry(QStringLiteral("Lena Moos"));
        a.attachments = {{QStringLiteral("face.png"), QString(), pictureOfSize(size), 0, 0}};
        const int32_t recno = s.add(s.personalBook(), a);
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        EXPECT_EQ(!editor.general().shownPicture().isNull(), size == 1000000);
    }
    QTemporaryDir dir;
    // Writes a picture of the given size and returns its path. The file is closed when the
    // function returns, so the editor finds it complete.
    const auto file = [&](const char* name, qsizetype size) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pictureOfSize(size));
        return f.fileName();
    };
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Mia Nord")));
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        EXPECT_TRUE(editor.general().validatePictureCommand("onNewPicture:"));
        // Without a picture there is nothing to remove, so that command is off while choosing a
        // new one is on.
        EXPECT_FALSE(editor.general().validatePictureCommand("onRemovePicture:"));
        QString told;
        answerBox(DialogResult::OK, &told);
        // Takes the place of the file dialog and returns the path of a file made on the spot, as
        // if the user had picked it.
        CAddressGeneralPage::openPicturePanel() = [&](QWidget*, const QString&, const QString&) {
            return file("big.png", 1000001);
        };
        editor.general().onNewPicture();
        EXPECT_EQ(told, resourceText("IDS_PICTURE_TOO_LARGE"));
        // A refused file must leave the page as it was, here without a picture.
        EXPECT_TRUE(editor.general().shownPicture().isNull());
        CAddressGeneralPage::openPicturePanel() = [&](QWidget*, const QString&, const QString&) {
            return file("fits.png", 1000000);
        };
        editor.general().onNewPicture();
        EXPECT_FALSE(editor.general().shownPicture().isNull());
        EXPECT_TRUE(editor.general().validatePictureCommand("onSaveAsPicture:"));
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    // A fresh editor on the stored entry shows that the picture went to the server with the save
    // and was not just on display.
    CDialogEditAddress reopened(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    EXPECT_FALSE(reopened.general().shownPicture().isNull());
    // Removing the picture removes the picture alone.
    reopened.general().onRemovePicture();
    EXPECT_TRUE(reopened.general().shownPicture().isNull());
    EXPECT_EQ(reopened.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    // The removal has to reach the server too, so a third editor opens the entry once more.
    CDialogEditAddress without(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    EXPECT_TRUE(without.general().shownPicture().isNull());
}

TEST(AddressEditor, SavingThePictureUnderANameProposesAPlainFileName)
{
    AddressBookServer s;
    DevAddress a = addressEntry(QStringLiteral("../../etc/Ole: Paul"));
    a.attachments = {{QStringLiteral("face.png"), QString(), pictureOfSize(500), 0, 0}};
    const int32_t recno = s.add(s.personalBook(), a);
    DevAddress unnamed = addressEntry(QString());
    unnamed.attachments = a.attachments;
    const int32_t second = s.add(s.personalBook(), unnamed);
    QTemporaryDir dir;
    // Slashes and the colon become underscores, which gives ".._.._etc_Ole_ Paul"; the dots in
    // front then go, leaving "_.._etc_Ole_ Paul". An entry without a name gets the text for
    // unnamed ones.
    for (const auto& [number, proposed] : {std::pair{recno, QStringLiteral("_.._etc_Ole_ Paul.png")},
                                           std::pair{second, resourceText("IDS_UNNAMED") + QStringLiteral(".png")}}) {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), number));
        QString asked;
        // Stands in for the save dialog: notes the name it is offered and returns a path in the
        // temporary folder, where the picture is then written.
        CAddressGeneralPage::savePicturePanel() = [&](QWidget*, const QString&, const QString& name) {
            asked = name;
            return dir.filePath(QStringLiteral("saved.png"));
        };
        editor.general().onSaveAsPicture();
        EXPECT_EQ(asked, proposed);
        EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("saved.png"))).isNull());
    }
}

// The table checks the decision alone. The parts after it follow a phone link and a web link
// through an open editor, with the desktop, the program's handler and the browser replaced by
// recorders.
TEST(AddressEditor, InformationPageLinksAreTheProgramsOrTheDesktopsAndCloseTheEditorWhenAsked)
{
    const struct
    {
        const char* url;
        bool autoClose;
        // What becomes of the link: phone, mail, fax and sms stay in the program and close the
        // editor when that is asked for. A web address goes to the desktop and leaves the editor
        // open even then. The file and javascript links lead nowhere.
        bool program, desktop, close;
    } rows[] = {
        {"phone:030%201", true, true, false, true},        {"phone:030%201", false, true, false, false},
        {"MAILTO:a@b.example", true, true, false, true},   {"fax:040", true, true, false, true},
        {"sms:0171", false, true, false, false},           {"https://www.example.org", true, false, true, false},
        {"file:///etc/passwd", true, false, false, false}, {"javascript:alert(1)", true, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const AddressCard::LinkAction action = AddressCard::linkAction(QUrl(QString::fromLatin1(r.url)), r.autoClose);
        EXPECT_EQ(action.program, r.program);
        EXPECT_EQ(action.desktop, r.desktop);
        EXPECT_EQ(action.close, r.close);
    }

    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("<b>Otto</b>"), {{12, QStringLiteral("030 1")}}));
    // The program's links never reach the desktop: its own handler takes them.
    LinkCatcher catcher;
    // A phone link that was handed to the desktop would end up in the catcher instead of starting
    // a real application.
    QDesktopServices::setUrlHandler(QStringLiteral("phone"), &catcher, "open");
    std::vector<LinkAction> followed;
    ProgramLinkHandler() = [&followed](const LinkAction& action) { followed.push_back(action); };
    for (const bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose);
        followed.clear();
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        const QString html = AddressCard::html(*editor.item());
        // The name contains markup, which must be shown as plain characters and not take effect on
        // the page.
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Otto&lt;/b&gt;")));
        EXPECT_FALSE(html.contains(QStringLiteral("<b>Otto")));
        ASSERT_TRUE(html.contains(QStringLiteral("href=\"phone:030%201\"")));
        outlet<QCheckBox>(editor, "mCheckCloseButton")->setChecked(autoClose);
        editor.showWindow();
        // Sends the signal a click on the link would send. The address is the one just found in
        // the page, with the space written as %20.
        Q_EMIT editor.information().summary()->anchorClicked(QUrl(QStringLiteral("phone:030%201")));
        ASSERT_EQ(followed.size(), 1u);
        // The number arrives decoded, with a real space again.
        EXPECT_EQ(followed.front(), (LinkAction{LinkAction::Call, 0, QStringLiteral("030 1")}));
        // The window may close a little after the click, so up to three seconds are allowed for
        // it. When it has to stay open, 300 milliseconds without a change are enough.
        EXPECT_EQ(waitFor([&] { return !editor.window()->isVisible(); }, autoClose ? 3000 : 300), autoClose);
        editor.closeWindow();
    }
    EXPECT_TRUE(catcher.opened.empty());
    // The handler refers to a local vector, and the desktop handler below to a local object. Both
    // must be taken back before these go.
    ProgramLinkHandler() = nullptr;
    QDesktopServices::unsetUrlHandler(QStringLiteral("phone"));

    // A web address goes to the desktop's browser; without one the user is told so.
    auto& opener = CApplicationCommands::webSiteOpener();
    // The opener is shared by the whole program and reached by reference, so its old value is
    // copied here and put back at the end.
    const auto saved = opener;
    QStringList handed;
    opener = [&handed](const QUrl& url) {
        handed << url.toString();
        // Reports that no browser took the address, which is what makes the editor show its
        // message.
        return false;
    };
    QString said;
    ModalLoop::answerNextWith([&said](QWidget* window) {
        const auto* text = window->findChild<CMessageTextView*>();
        // Keeps the text for the check after the click. A window without a message text gives an
        // empty string, which fails there instead of crashing here.
        said = text ? text->text() : QString();
        ModalLoop::stop(window, DialogResult::OK);
    });
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
    editor.showWindow();
    Q_EMIT editor.information().summary()->anchorClicked(QUrl(QStringLiteral("https://otto.example/")));
    EXPECT_EQ(handed, QStringList{QStringLiteral("https://otto.example/")});
    EXPECT_TRUE(said.contains(QStringLiteral("https://otto.example/"))) << said.toStdString();
    editor.closeWindow();
    opener = saved;
}

TEST(AddressEditor, ThePriorityPopupSetsTheEntrysPriority)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Pia")));
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        auto* popup = editor.window()->findChild<QComboBox*>(QStringLiteral("mPriorityPopup"));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->currentIndex(), 1);
        popup->setCurrentIndex(2);
        // Called by hand, since setting the index from code is not the same as a choice by the
        // user.
        editor.onChangePriority(popup);
        EXPECT_TRUE(editor.isAddressChanged());
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    const auto again = s.entry(s.personalBook(), recno);
    again->getSendRec();
    EXPECT_EQ(again->getPriority(), 2);
    CDialogEditAddress reopened(nullptr, s.archive(s.personalBook()), again);
    // The popup has to come up on the stored priority and not on index 1, where the entry started.
    EXPECT_EQ(reopened.window()->findChild<QComboBox*>(QStringLiteral("mPriorityPopup"))->currentIndex(), 2);
}

TEST(AddressEditor, OpenedForTheMainWindowItRunsOnItsOwnAndGoesWhenItEnds)
{
    AddressBookServer s;
    // The session's contact engine hears of the saved entry, for the completion of recipients.
    struct CountingContacts : IContactManager
    {
        // Shared with the test, because the session owns the manager and the count must be
        // readable without it. It is atomic, so it stays right whichever thread reports the
        // change.
        std::shared_ptr<std::atomic<int>> changes;
        void start(CAccount&) override {}
        void close() override {}
        void foldersChanged() override { ++*changes; }
    };
    const auto changes = std::make_shared<std::atomic<int>>(0);
    s.account.contacts().setContactManagerFactory([changes]() -> std::unique_ptr<IContactManager> {
        auto contacts = std::make_unique<CountingContacts>();
        contacts->changes = changes;
        return contacts;
    });
    // The factory must be set before this, as connecting is what needs a manager.
    s.account.contacts().connectContacts();
    SetCurrentAccount(&s.account);
    // Takes the account back on each way out, also when an ASSERT leaves the test early. Declared
    // after the server, it runs before the account in it is destroyed.
    const auto noCurrentAccount = qScopeGuard([] { SetCurrentAccount(nullptr); });
    const qsizetype before = s.entries(s.personalBook()).size();
    // The editor deletes itself when it ends. The guarded pointer then turns null, which is what
    // the wait further down looks for.
    const QPointer<CDialogEditAddress> editor = openAddressEditor(s.newEntry(s.personalBook()), true);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_FALSE(editor->isModal());
    EXPECT_EQ(editor->currentArchive()->archivePath(), s.archive(s.personalBook())->archivePath());
    // The focus checked next and the typed keys depend on the window being active, which the
    // window system may bring about with a delay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    // What the user types first is the new entry's name; F10 saves and closes.
    auto* name = outlet<QLineEdit>(*editor, "mNameEdit");
    ASSERT_EQ(editor->window()->focusWidget(), name);
    QTest::keyClicks(name, QStringLiteral("Quirin"));
    EXPECT_EQ(name->text(), QStringLiteral("Quirin"));
    QTest::keyClick(editor->window(), Qt::Key_F10);
    EXPECT_TRUE(waitFor([&] { return editor.isNull(); }, 5000));
    EXPECT_EQ(s.entries(s.personalBook()).size(), before + 1);
    // One save must report one change, no more, although the editor both stored the entry and
    // closed.
    EXPECT_EQ(*changes, 1);
}

// Separators and colons turn into underscores, and dots and spaces in front are dropped. "../x"
// first becomes ".._x" and then "_x". When nothing is left, as with ".." or an empty name, a
// single underscore is used, so the result is never empty.
TEST(AddressEditor, AServerNameBecomesAPlainFileName)
{
    const struct
    {
        const char *name, *plain;
    } rows[] = {{"Anna", "Anna"}, {"../x", "_x"}, {"a/b\\c:d", "a_b_c_d"}, {"..", "_"}, {" .hidden", "hidden"}, {"", "_"}};
    for (const auto& r : rows)
        EXPECT_EQ(AddressEditorTables::plainFileName(QString::fromLatin1(r.name)), QString::fromLatin1(r.plain)) << r.name;
}

#include "test_address_editor.moc"
