// The lists of the address book dialog: which addresses count for a selection type, unfolding an
// entry into its addresses, rows coming back from the recipient list, the quick finder, the repair
// after a removal, the order and the clicks.
#include "AddressBookFixture.h"
#include "Client/Contacts/AddressListView.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/items/ApiAddress.h"
#include "Toolkit/WaitFor.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Filled by position, so the order of the fields matters. The empty defaults let a test stop
// early: {"", "030 9"} is an address with a fax number alone.
struct Channels
{
    const char* mail = "";
    const char* fax = "";
    const char* fax2 = "";
    const char* sms = "";
    const char* phone = "";
};

// Needs no server: the account is an empty weak pointer and the folder may be null. The record
// number and the folder matter where a test asks whether two addresses belong to the same entry.
std::shared_ptr<CApiAddress> address(const char* name, const Channels& c, int32_t preferred = PREFTYPE_EMAIL,
                                     int32_t record = CApiAddress::kNoRecord, std::shared_ptr<CApiArchive> folder = nullptr)
{
    auto a = std::make_shared<CApiAddress>(folder, std::weak_ptr<CApiAccount>());
    a->initializeWithUser(QString::fromLatin1(name), QString::fromLatin1(c.mail), QString(), QString::fromLatin1(c.fax),
                          QString::fromLatin1(c.fax2), QString::fromLatin1(c.sms), QString::fromLatin1(c.phone));
    a->setPreferedType(preferred);
    a->check();
    a->setAddressID(record);
    return a;
}

// The selection type is set before a row arrives, because adding an entry already tests its
// addresses against that type.
std::unique_ptr<CAddressListView> newList(int32_t selectionType = 0)
{
    std::unique_ptr<CAddressListView> list(CBaseTableView::create<CAddressListView>());
    list->setSelectionType(selectionType);
    return list;
}

QStringList texts(const CAddressListView& list)
{
    QStringList out;
    for (const AddressListItemPtr& row : list.rows())
        out << row->strShowName();
    return out;
}

// Masks out the tested bit, so expectations hold whether or not a row carries it.
QList<int> flagsOf(const CAddressListView& list)
{
    QList<int> out;
    for (const AddressListItemPtr& row : list.rows())
        out << (row->flags() & ~ADDRROW_TESTED);
    return out;
}

// The flags are set after the initialization and replace what it left there, so a test starts from
// exactly the state it names. The tested bit is added to each such row.
AddressListItemPtr rowWith(const std::shared_ptr<CApiAddress>& a, uint8_t flags, int32_t selectionType = 0)
{
    auto row = std::make_shared<CAddressListItem>();
    row->initializeWithAddress(CApiAddressElement{a, nullptr}, ADDRMARK_NONE, ADDRROW_ENTRY, selectionType);
    row->setFlags(flags | ADDRROW_TESTED);
    return row;
}

// The qualified call goes straight to the base class and passes by the list's own test of
// addresses and its merging. Rows land unchanged and in the given order, even in states such as an
// unfolded entry that would otherwise need a server.
void put(CAddressListView& list, const QList<AddressListItemPtr>& rows)
{
    list.clearList();
    for (const AddressListItemPtr& row : rows)
        list.CBaseTableView::addItem(QVariant::fromValue(row));
}

}  // namespace

TEST(AddressSelectionType, EachTypeCountsItsOwnAddressesAndShowsOne)
{
    // All five values are filled and the second fax is preferred, so the shown text tells whether
    // the preference or the selection type decided.
    const auto full = address("Ute", {"ute@example.org", "030 1", "030 2", "0171 3", "040 4"}, PREFTYPE_SECOND_FAX);
    // Type 0 counts 1 mail + 2 fax + 1 SMS = 4 and leaves the phone number out; that one counts
    // for type 3. Types 0, 2 and 102 show the preferred "030 2", while 1, 3 and 4 show the one
    // address of their own kind. The unknown type 7 counts nothing and shows an empty text.
    const struct
    {
        int32_t type;
        int count;
        const char* shown;
    } rows[] = {
        {0, 4, "030 2"}, {1, 1, "ute@example.org"}, {2, 2, "030 2"}, {3, 1, "040 4"}, {4, 1, "0171 3"}, {102, 1, "030 2"}, {7, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(AddressSelectionType::usableAddressCount(*full, r.type), r.count);
        EXPECT_EQ(AddressSelectionType::addressFor(*full, r.type), QString::fromLatin1(r.shown));
    }
    // The same rule asked for a single kind of address. A mail address counts for 0, 1 and 102,
    // but not for the fax type 2 or the unknown type 9.
    const struct
    {
        int32_t addressType;
        int32_t selectionType;
        bool counts;
    } types[] = {
        {ADDRTYPE_EMAIL, 0, true}, {ADDRTYPE_SMS, 0, true},   {ADDRTYPE_EMAIL, 1, true},  {ADDRTYPE_FAX, 1, false},
        {ADDRTYPE_FAX, 2, true},   {ADDRTYPE_EMAIL, 2, false}, {ADDRTYPE_DIROV, 3, true}, {ADDRTYPE_SMS, 4, true},
        {ADDRTYPE_EMAIL, 102, true}, {ADDRTYPE_EMAIL, 9, false},
    };
    for (const auto& t : types)
        EXPECT_EQ(AddressSelectionType::checkAddressType(t.addressType, t.selectionType), t.counts)
            << t.addressType << " for " << t.selectionType;
}

TEST(AddressListView, AnEntryIsListedOnlyWithAnAddressItsSelectionTypeCounts)
{
    const auto mailOnly = address("Vera", {"vera@example.org"});
    // Walt has a phone number alone, so he is missing even from the list of type 0 and turns up
    // just for type 3.
    const auto phoneOnly = address("Walt", {"", "", "", "", "0301"}, PREFTYPE_PHONE);
    const struct
    {
        int32_t type;
        QStringList listed;
    } rows[] = {
        {0, {QStringLiteral("Vera")}},
        {1, {QStringLiteral("Vera")}},
        {2, {}},
        {3, {QStringLiteral("Walt")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        auto list = newList(r.type);
        list->addItem(CApiAddressElement{mailOnly, nullptr});
        list->addItem(CApiAddressElement{phoneOnly, nullptr});
        // Users of the server and folders are not tested.
        list->addItem(CApiAddressElement{address("Xaver", {}), nullptr}, ADDRROW_LOCAL_USER);
        // Xaver has no address at all and is still expected for each type, which shows that the
        // local user flag skips the test.
        EXPECT_EQ(texts(*list), r.listed + QStringList{QStringLiteral("Xaver")});
    }
}

TEST(AddressListView, AnEntryUnfoldsIntoItsAddressesInReverseOrderAndFoldsBack)
{
    // The fields are stored in the order 41, 10, 40, 43. The expected rows below depend on this
    // order, not on the numbers.
    AddressBookServer s;
    s.add(s.personalBook(), addressEntry(QStringLiteral("Yara"), {{41, QStringLiteral("yara@example.org")},
                                                                  {10, QStringLiteral("030 10")},
                                                                  {40, QStringLiteral("040 40")},
                                                                  {43, QStringLiteral("0171 43")}}));
    const auto book = s.archive(s.personalBook())->copyAddressBook();
    auto list = newList(0);
    list->setSession(&s.account);
    list->addEntriesFromAddressbook(book.get());
    ASSERT_EQ(list->itemCount(), 1u);
    list->resize(400, 200);
    list->show();
    // The mark for several addresses is waited for, not expected at once after the fill. Without
    // it the triangle would have nothing to unfold.
    ASSERT_TRUE(waitFor([&] { return list->rowAt(0)->hasFlag(ADDRROW_MULTIPLE); }));

    // A click into the triangle at the row's right edge unfolds.
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 5, cell.center().y()));
    // The addresses come from the server after the click; the list is not held up meanwhile.
    EXPECT_TRUE(list->isUnfolding());
    EXPECT_TRUE(waitFor([&] { return !list->isUnfolding(); }));
    // The entry's own row takes the mail address it already shows. The other three follow from the
    // last stored to the first: 43, 40, 10. That makes four rows for four addresses, not five.
    EXPECT_EQ(texts(*list), (QStringList{QStringLiteral("Yara eMail:<yara@example.org>"), QStringLiteral("Yara SMS:<0171 43>"),
                                         QStringLiteral("Yara Fax:<040 40>"), QStringLiteral("Yara Fax:<030 10>")}));
    EXPECT_EQ(flagsOf(*list), (QList<int>{ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS, ADDRROW_ADDRESS, ADDRROW_ADDRESS}));
    // The row's text wraps the number with name and kind, while the address itself stays bare for
    // use as a recipient.
    EXPECT_EQ(list->rowAt(1)->strAddress(), QStringLiteral("0171 43"));
    // A click elsewhere on the row only selects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 30, cell.center().y()));
    EXPECT_EQ(list->itemCount(), 4u);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 5, cell.center().y()));
    // Folding removes the three address rows and gives the entry its plain name back. It keeps the
    // mark for several addresses, so it can be unfolded again.
    EXPECT_EQ(texts(*list), QStringList{QStringLiteral("Yara")});
    EXPECT_EQ(flagsOf(*list), QList<int>{ADDRROW_MULTIPLE});

    // In a fax list only the fax numbers unfold, and the number the row shows makes no row of its own.
    auto faxes = newList(2);
    faxes->setSession(&s.account);
    faxes->addEntriesFromAddressbook(book.get());
    faxes->toggleExpansion(0);
    EXPECT_TRUE(waitFor([&] { return !faxes->isUnfolding(); }));
    // Two fax numbers give two rows, the first being the entry itself. Unlike in the list of type
    // 0, the text names no kind before the number.
    EXPECT_EQ(texts(*faxes), (QStringList{QStringLiteral("Yara <030 10>"), QStringLiteral("Yara <040 40>")}));
}

TEST(AddressListView, ARowComingBackMergesWithTheRowOfItsEntry)
{
    const auto folder = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\QORVEL\\A"));
    const auto other = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\QORVEL\\B"));
    const Channels both{"z@example.org", "030 9"};
    // An entry is known by its folder and record number together, here folder A and record 5. The
    // name and the number do not decide, as the cases with folder B and without a record show.
    const auto entry = address("Zoe", both, PREFTYPE_EMAIL, 5, folder);
    // Same folder and record as the entry, but with one of its two addresses: it stands for a
    // single address row that had been moved away.
    const auto oneAddress = address("Zoe", {"", "030 9"}, PREFTYPE_FAX, 5, folder);
    const auto wholeEntry = address("Zoe", both, PREFTYPE_EMAIL, 5, folder);
    // Each case starts with one row for Zoe and adds one arrival. Dropping a single address also
    // leaves a trace: the entry starts with flags 0 and ends marked as having several addresses.
    // When the whole entry meets its unfolded row, the list ends with two rows, the first being
    // the unfolded entry with its mail address and the second an address row.
    const struct
    {
        const char* what;
        uint8_t entryFlags;
        std::shared_ptr<CApiAddress> arriving;
        QStringList shown;
        QList<int> flags;
    } rows[] = {
        {"another entry is appended", ADDRROW_MULTIPLE, address("Abe", {"abe@example.org"}, PREFTYPE_EMAIL, 6, folder),
         {QStringLiteral("Zoe"), QStringLiteral("Abe")}, {ADDRROW_MULTIPLE, 0}},
        {"the same number in another folder is another entry", ADDRROW_MULTIPLE,
         address("Zoe", {"", "030 9"}, PREFTYPE_FAX, 5, other), {QStringLiteral("Zoe"), QStringLiteral("Zoe")},
         {ADDRROW_MULTIPLE, 0}},
        {"an unstored address is no entry's", ADDRROW_MULTIPLE, address("Zoe", {"", "030 9"}, PREFTYPE_FAX),
         {QStringLiteral("Zoe"), QStringLiteral("Zoe")}, {ADDRROW_MULTIPLE, 0}},
        {"one address of a folded entry is dropped", 0, oneAddress, {QStringLiteral("Zoe")}, {ADDRROW_MULTIPLE}},
        {"one address of an unfolded entry follows it", ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, oneAddress,
         {QStringLiteral("Zoe"), QStringLiteral("Zoe Fax:<030 9>")},
         {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS}},
        {"the whole entry with its entry folded is dropped", ADDRROW_MULTIPLE, wholeEntry, {QStringLiteral("Zoe")},
         {ADDRROW_MULTIPLE}},
        {"the whole entry takes the place of its unfolded entry", ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, wholeEntry,
         {QStringLiteral("Zoe eMail:<z@example.org>"), QStringLiteral("Zoe")},
         {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto list = newList(0);
        put(*list, {rowWith(entry, r.entryFlags)});
        // The existing row was put in directly, but the arrival goes through the list's own
        // addItem, since the merging happens there.
        list->addItem(CApiAddressElement{r.arriving, nullptr}, ADDRROW_ENTRY, ADDRMARK_NONE, true);
        EXPECT_EQ(texts(*list), r.shown);
        EXPECT_EQ(flagsOf(*list), r.flags);
    }
}

TEST(AddressListView, RemovingARowRepairsTheUnfoldedEntryAroundIt)
{
    const auto a = address("Ben", {"ben@example.org", "030 1"});
    // The helpers build new rows on each call. A removal changes the flags of the rows left
    // behind, so rows shared between cases would carry one case's result into the next.
    const auto head = [&] { return rowWith(a, ADDRROW_MULTIPLE | ADDRROW_UNFOLDED); };
    const auto line = [&](const char* text) {
        auto row = rowWith(a, ADDRROW_ADDRESS);
        row->setShowName(QString::fromLatin1(text));
        return row;
    };
    const auto plain = [&] { return rowWith(address("Cleo", {"cleo@example.org"}), 0); };
    // The rule kept: an unfolded entry has at least one address row straight below it. Removing
    // row 0 from entry, "1", "2", Cleo makes "1" the entry and leaves "2" below it. With "1" alone
    // nothing is left to unfold, so the remaining row loses both marks and ends with flags 0.
    const struct
    {
        const char* what;
        QList<AddressListItemPtr> rows;
        uint32_t removed;
        QList<int> flags;
    } rows[] = {
        {"the entry: its first address row becomes the entry", {head(), line("1"), line("2"), plain()}, 0,
         {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS, 0}},
        {"the entry with one address row: the row stands alone", {head(), line("1"), plain()}, 0, {0, 0}},
        {"an address row with another below: the entry stays unfolded", {head(), line("1"), line("2"), plain()}, 1,
         {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS, 0}},
        {"the last address row: the entry stays unfolded", {head(), line("1"), line("2"), plain()}, 2,
         {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS, 0}},
        {"the only address row: the entry is folded", {head(), line("1"), plain()}, 1, {0, 0}},
        {"another row", {plain(), head(), line("1")}, 0, {ADDRROW_MULTIPLE | ADDRROW_UNFOLDED, ADDRROW_ADDRESS}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto list = newList(0);
        put(*list, r.rows);
        list->removeItemAtIndex(r.removed);
        EXPECT_EQ(flagsOf(*list), r.flags);
    }
    // A folded entry shows its name again.
    auto list = newList(0);
    auto entryRow = head();
    entryRow->setShowName(QStringLiteral("Ben eMail:<ben@example.org>"));
    put(*list, {entryRow, line("Ben <030 1>")});
    list->removeItemAtIndex(1);
    EXPECT_EQ(texts(*list), QStringList{QStringLiteral("Ben")});
}

TEST(AddressListView, TheQuickFinderKeepsTheParentRowAndForgetsItsRowsWhenTheListIsFilledAnew)
{
    auto list = newList(0);
    const auto folder = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\QORVEL\\A"));
    const auto add = [&](const char* name) { list->addItem(CApiAddressElement{address(name, {"x@example.org"}), nullptr}); };
    add("Hanna");
    add("Joanna");
    add("Karl");
    list->addArchiveItem(folder, ADDRMARK_NONE, ADDRROW_PARENT_FOLDER);
    // Three names were added before, so the parent row is at index 3 at this point; the narrowing
    // below moves it to the top.
    list->rowAt(3)->setShowName(QStringLiteral(".."));
    QLineEdit finder;
    finder.setText(QStringLiteral("ANN"));
    list->checkFilter(&finder);
    // The text is found inside a name and in any case: "ANN" fits Hanna and Joanna, but not Karl.
    // The parent row stays although ".." does not contain it.
    EXPECT_EQ(texts(*list), (QStringList{QStringLiteral(".."), QStringLiteral("Hanna"), QStringLiteral("Joanna")}));
    // A row that arrives meanwhile is there when the finder is cleared.
    add("Anton");
    finder.clear();
    list->checkFilter(&finder);
    // Anton does not contain "ann" and came in while the list was narrowed. He must still appear,
    // and in his sorted place, not at the end.
    EXPECT_EQ(texts(*list), (QStringList{QStringLiteral(".."), QStringLiteral("Anton"), QStringLiteral("Hanna"),
                                         QStringLiteral("Joanna"), QStringLiteral("Karl")}));

    finder.setText(QStringLiteral("karl"));
    list->checkFilter(&finder);
    EXPECT_EQ(texts(*list), (QStringList{QStringLiteral(".."), QStringLiteral("Karl")}));
    // Removed while narrowed: gone for good.
    list->removeItemAtIndex(1);
    // Emptying the list has to drop the rows the finder holds back too. Otherwise Hanna, Joanna
    // and Anton would come back next to Lotte once the finder is cleared.
    list->clearList();
    add("Lotte");
    finder.clear();
    list->checkFilter(&finder);
    EXPECT_EQ(texts(*list), QStringList{QStringLiteral("Lotte")});
}

TEST(AddressListView, TheOrderPutsTheParentRowAndFoldersFirstAndKeepsAddressRowsWithTheirEntry)
{
    auto list = newList(0);
    const auto folder = [](const char* path) {
        return std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QString::fromLatin1(path));
    };
    const auto entry = [&](const char* name, uint8_t flags) {
        auto row = rowWith(address(name, {"x@example.org", "030"}), flags);
        return row;
    };
    auto unfolded = entry("Zeno", ADDRROW_MULTIPLE | ADDRROW_UNFOLDED);
    auto lineRow = entry("Zeno <030>", ADDRROW_ADDRESS);
    lineRow->setShowName(QStringLiteral("Zeno <030>"));
    // The rows go in out of order, and the folder and the parent row follow at indexes 4 and 5, so
    // the sort has to move them to the front.
    put(*list, {entry("bert", 0), unfolded, lineRow, entry("Anna", 0)});
    list->addArchiveItem(folder("\\\\S\\QORVEL\\F"), ADDRMARK_NONE, ADDRROW_FOLDER);
    list->addArchiveItem(folder("\\\\S\\QORVEL\\P"), ADDRMARK_NONE, ADDRROW_PARENT_FOLDER);
    list->rowAt(4)->setShowName(QStringLiteral("folder"));
    list->rowAt(5)->setShowName(QStringLiteral(".."));
    list->sortRows();
    // The unfolded Zeno stands before Anna in spite of his name, and his address row stays
    // directly below him. Anna and bert then follow by name.
    EXPECT_EQ(texts(*list), (QStringList{QStringLiteral(".."), QStringLiteral("folder"), QStringLiteral("Zeno"),
                                         QStringLiteral("Zeno <030>"), QStringLiteral("Anna"), QStringLiteral("bert")}));
}

TEST(AddressListView, RowsShowTheirRecipientMarkAndClicksReachTheOwner)
{
    auto list = newList(1);
    list->addItem(CApiAddressElement{address("Dana", {"dana@example.org"}), nullptr}, ADDRROW_ENTRY, ADDRMARK_CC);
    list->addItem(CApiAddressElement{address("Egon", {"egon@example.org"}), nullptr}, ADDRROW_ENTRY, ADDRMARK_BCC);
    // The mark is put before the name in the model's text, so the painted row shows it.
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), resourceText("IDS_CC") + QStringLiteral("Dana"));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), resourceText("IDS_BCC") + QStringLiteral("Egon"));

    list->resize(400, 200);
    list->show();
    QSignalSpy clicked(list.get(), &CAddressListView::itemClickedInTable);
    QSignalSpy doubled(list.get(), &CAddressListView::doubleAction);
    const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second);
    // A press alone selects nothing; the selection and the click signal come with the release.
    EXPECT_TRUE(list->selectedRowIndexes().empty());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(list->selectedRowIndexes(), CBaseTableView::IndexSet{1});
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(doubled.count(), 0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(doubled.count(), 1);
    // A point below the two rows: a click on the empty part of the list clears the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 190));
    EXPECT_TRUE(list->selectedRowIndexes().empty());
}
