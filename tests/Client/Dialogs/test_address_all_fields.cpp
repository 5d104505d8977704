// The all-fields page of the address editor: the field records its rows are read from and written as,
// the four views, new, renamed and deleted fields, and the archive's field definitions, which are
// written only when they changed and keep those the user cannot see.
#include "AddressBookFixture.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/Dialogs/DialogNewField.h"
#include "Client/Dialogs/DialogYesNo.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace {

using Item = CAddressAllFieldsItem;

QByteArray valueBytes(const FieldDefObject& record)
{
    return record.value();
}

// The low half is stored first: halves of 1 and 1 give 1 + 2^32 = 4294967297. A value shorter than
// 8 bytes gives 0, the same as a date that is not set.
uint64_t fileTimeOf(const FieldDefObject& record)
{
    const QByteArray v = record.value();
    const auto* b = reinterpret_cast<const uint8_t*>(v.constData());
    return v.size() >= 8 ? uint64_t(wire::u32(b, 0)) | (uint64_t(wire::u32(b, 4)) << 32) : 0;
}

// By default a field of the record itself without flags. The name is taken as it is; one that is
// too long shows only when the record is made.
Item row(const char* name, uint32_t type, const QVariant& value, uint32_t source = Item::kSourceRecord, uint32_t flags = 0)
{
    Item r;
    r.setStrName(QString::fromLatin1(name));
    r.setType(type);
    r.setValueObject(value);
    r.setSource(source);
    r.setDwFlags(flags);
    return r;
}

// The definitions the archive keeps now, as (name, type, flags).
QList<std::tuple<QString, uint16_t, uint32_t>> definitionsOf(AddressBookServer& s, const QString& folder)
{
    QList<std::tuple<QString, uint16_t, uint32_t>> out;
    // Kept in a variable for the length of the loop: a range-for over a chained call would not
    // keep the temporary owner of the elements alive.
    const auto definitions = s.archive(folder)->copyFieldDefinitions();
    for (const auto& d : definitions->elements())
        out << std::make_tuple(d->name(), d->wType(), d->dwFlags());
    return out;
}

void selectRow(QTableView* list, int row)
{
    list->selectRow(row);
}

}  // namespace

TEST(AddressAllFieldsItem, EachTypeIsWrittenAndReadAsItsRecord)
{
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 30, 15));
    // The lengths are 70 bytes plus the value, which takes at least 4: ten characters and one more
    // byte give 81, while "ab" would need 3 and is filled up to 74. Dates take 8 bytes, numbers
    // and yes/no 4, and the five foreign bytes give 75.
    const struct
    {
        const char* what;
        Item row;
        int length;
        QString shown;
    } rows[] = {
        {"two characters", row("a", 0, QStringLiteral("ab")), 74, QStringLiteral("ab")},
        {"ten characters", row("a", 0, QStringLiteral("abcdefghij")), 81, QStringLiteral("abcdefghij")},
        {"a number", row("n", 1, QStringLiteral("42")), 74, QStringLiteral("42")},
        {"a date", row("d", 4, noon), 78, QStringLiteral("05.03.2024")},
        {"a date and time", row("d", 2, noon), 78, QStringLiteral("05.03.2024 12:30:15")},
        {"a time", row("t", 3, noon), 78, QStringLiteral("12:30:15")},
        {"the 1970 date", row("d", 4, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), 78, QString()},
        {"yes", row("y", 5, 1), 74, resourceText("IDS_YES")},
        {"no", row("y", 5, 0), 74, resourceText("IDS_NO")},
        {"yes/no not set", row("y", 5, QVariant()), 74, QString()},
        {"a type of another program", row("x", 9, QByteArray("\x01\x02\x03\x04\x05", 5)), 75, QString()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::shared_ptr<FieldDefObject> record = r.row.getFieldDefinition();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->wLength(), r.length);
        EXPECT_EQ(record->field().size(), r.length);
        EXPECT_EQ(r.row.displayText(), r.shown);
        // Reading the record back and writing it again must give the same bytes. This also holds
        // for the unknown type, which shows no text but must not lose its value.
        Item back;
        back.setFieldDefinition(*record);
        EXPECT_EQ(back.strName(), r.row.strName());
        EXPECT_EQ(back.type(), r.row.type());
        EXPECT_EQ(back.displayText(), r.shown);
        EXPECT_EQ(back.getFieldDefinition()->field(), record->field());
    }
    // The stored values: the date as the server's file time, 0 for the 1970 date; yes -1, no 0, unset -2.
    EXPECT_EQ(fileTimeOf(*row("d", 4, noon).getFieldDefinition()), DateCustom::qorvelFileTime(noon));
    // The start of 1970 stands for "no date": it shows as empty text and is stored as 0, not as
    // the file time of that day.
    EXPECT_EQ(fileTimeOf(*row("d", 4, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)).getFieldDefinition()), 0u);
    // The record and its bytes are temporaries that live until the end of the full expression, so
    // the pointer is valid only within this one check.
    for (const auto& [value, storedValue] : {std::pair{QVariant(1), -1}, std::pair{QVariant(0), 0}, std::pair{QVariant(), -2}})
        EXPECT_EQ(wire::i32(reinterpret_cast<const uint8_t*>(valueBytes(*row("y", 5, value).getFieldDefinition()).constData()), 0),
                  storedValue);
    // A name longer than a record holds makes no record.
    EXPECT_FALSE(row(QByteArray(60, 'n').constData(), 0, QStringLiteral("x")).getFieldDefinition());
}

TEST(AddressAllFields, ANewEntryShowsTheBuiltInAndStandardNamesSortedWithCapitalsFirst)
{
    AddressBookServer s;
    const auto item = s.newEntry(s.personalBook());
    item->setFirstName(QStringLiteral("Quinn"));
    auto* list = CBaseTableView::create<CAddressAllFields>();
    // `list` is for use and `owner` deletes it. Declared after `item`, the list is destroyed
    // before the entry it was loaded from.
    std::unique_ptr<CAddressAllFields> owner(list);
    const FieldDefList none;
    list->load(item.get(), &none);
    // The archive's definitions are empty here, so these 69 rows do not come from them; most have
    // no value yet.
    ASSERT_EQ(list->itemCount(), 22u + 47u);
    QStringList names;
    for (uint32_t i = 0; i < list->itemCount(); ++i)
        names << list->rowAt(int(i))->strName();
    QStringList sorted = names;
    // QString's operator< compares code units, so capitals come before small letters. That puts
    // "eMail3" last, behind names with a capital later in the alphabet.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.last(), QStringLiteral("eMail3"));
    for (const char* internal : {"$AddrLocalFlags1", "$AddrLocalFlags2", "$BirthDayLink", "$BirthDayCalendar", "$BirthDaySubject"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(internal))) << internal;
    EXPECT_EQ(list->rowAt(list->rowOf(QStringLiteral("FirstName")))->displayText(), QStringLiteral("Quinn"));
    // A name without a value has an invalid variant, which is different from an empty text.
    EXPECT_FALSE(list->rowAt(list->rowOf(QStringLiteral("Department")))->valueObject().isValid());
}

TEST(AddressAllFields, TheViewsChooseRowsBySourceAndStandardFlag)
{
    AddressBookServer s;
    const auto item = s.newEntry(s.personalBook());
    FieldDefList fields;
    // One field for each reason to be shown or left out: own, of the archive, standard, hidden by
    // flag, and hidden by its internal name although it has no flag.
    for (const Item& r : {row("Own", 0, QStringLiteral("o")), row("Shared", 0, QStringLiteral("s"), Item::kSourceArchive),
                          row("Department", 0, QStringLiteral("d"), Item::kSourceRecord, Item::kStandard),
                          row("Secret", 0, QStringLiteral("h"), Item::kSourceRecord, Item::kHidden | Item::kStandard),
                          row("$BirthDayLink", 0, QStringLiteral("l"))})
        fields.push_back(r.getFieldDefinition());
    item->setFields(fields);
    auto* list = CBaseTableView::create<CAddressAllFields>();
    std::unique_ptr<CAddressAllFields> owner(list);
    // No archive definitions are passed, so "Shared" can be recognized as a field of the archive
    // only by what its own record says.
    list->load(item.get(), nullptr);
    // The user-defined view joins the other two. "Department" is missing from all three because of
    // its standard flag, although its source is the record.
    const struct
    {
        int view;
        QStringList shown;
    } rows[] = {
        {CAddressAllFields::kViewArchive, {QStringLiteral("Shared")}},
        {CAddressAllFields::kViewRecord, {QStringLiteral("Own")}},
        {CAddressAllFields::kViewUserDefined, {QStringLiteral("Own"), QStringLiteral("Shared")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.view);
        list->setSelection(r.view);
        QStringList names;
        for (uint32_t i = 0; i < list->itemCount(); ++i)
            names << list->rowAt(int(i))->strName();
        EXPECT_EQ(names, r.shown);
    }
    // The full view brings back the standard field but not the hidden ones. rowOf() is negative
    // for a name that is not listed.
    list->setSelection(CAddressAllFields::kViewAll);
    EXPECT_GE(list->rowOf(QStringLiteral("Department")), 0);
    EXPECT_LT(list->rowOf(QStringLiteral("Secret")), 0);
    EXPECT_LT(list->rowOf(QStringLiteral("$BirthDayLink")), 0);
    // What the list does not show survives a store.
    list->save();
    // save() has to carry over the loaded fields that have no row. If it wrote just the visible
    // rows, opening and saving an entry would delete these two.
    EXPECT_TRUE(item->getFieldFromValue(QStringLiteral("Secret")));
    EXPECT_TRUE(item->getFieldFromValue(QStringLiteral("$BirthDayLink")));
}

TEST(AddressAllFields, FieldsAreAddedRenamedEditedAndDeletedOnTheEditorsPage)
{
    AddressBookServer s;
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Rita")));
    {
        // The block ends the editor before the entry is read again below, so those checks see what
        // was stored and not the editor's state.
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageAllFields);
        CAddressAllFields* list = editor.fields().allFieldsList();
        auto* popup = editor.view()->findChild<QComboBox*>(QStringLiteral("mFieldSelectionPopup"));
        popup->setCurrentIndex(CAddressAllFields::kViewRecord);
        // The handler is called directly, so the list changes its view whether or not setting the
        // index in code notifies it. The popup's order has to follow the view constants.
        editor.fields().onFieldSelection(CAddressAllFields::kViewRecord);
        // Must be called before the dialog is opened, because it only queues the answer for the
        // next one. It captures by value since the answer runs after this function has returned.
        // The type doubles as the index in the type popup.
        const auto newField = [](const char* name, int type) {
            ModalLoop::answerNextWith([=](QWidget* window) {
                window->findChild<QLineEdit*>(QStringLiteral("mNameEdit"))->setText(QString::fromLatin1(name));
                window->findChild<QComboBox*>(QStringLiteral("mTypeButton"))->setCurrentIndex(type);
                QTest::keyClick(window, Qt::Key_Return);
            });
        };
        // An empty name is refused with a message and the dialog stays open.
        ModalLoop::answerNextWith([](QWidget* window) {
            QString told;
            answerBox(DialogResult::OK, &told);
            QTest::keyClick(window, Qt::Key_Return);
            EXPECT_EQ(told, resourceText("IDS_ERROR_NONAME"));
            EXPECT_TRUE(window->isVisible());
            QTest::keyClick(window, Qt::Key_Escape);
        });
        editor.fields().openNewFieldDialog();
        EXPECT_EQ(list->itemCount(), 0u);

        newField("Customer", FIELDTYPE_TEXT);
        editor.fields().openNewFieldDialog();
        newField("Member", FIELDTYPE_YES_NO);
        editor.fields().openNewFieldDialog();
        ASSERT_EQ(list->itemCount(), 2u);
        // The view decides where a new field belongs: in the record view it becomes a field of
        // this entry. In the archive view it becomes a definition, as the last test shows.
        EXPECT_EQ(list->rowAt(0)->source(), Item::kSourceRecord);
        QString told;
        // Two answers are queued in the order in which the windows appear: first the dialog with
        // the name already in use, then the message about it.
        newField("Customer", FIELDTYPE_TEXT);
        answerBox(DialogResult::OK, &told);
        editor.fields().openNewFieldDialog();
        EXPECT_EQ(told, resourceText("IDS_FIELD_ALREADY_EXIST"));
        EXPECT_EQ(list->itemCount(), 2u);

        // Values: text in place, yes/no through its dialog; each marks the editor changed.
        editor.setAddressChanged(false);
        // Column 1 holds the value. The flag was cleared just before, so it can only come from
        // this edit and not from adding the fields.
        list->model()->setData(list->model()->index(list->rowOf(QStringLiteral("Customer")), 1), QStringLiteral("C-7"));
        EXPECT_TRUE(editor.isAddressChanged());
        // Index 1 of the popup is No. The stored answer differs from the index, so the row is
        // checked by its text.
        ModalLoop::answerNextWith([](QWidget* window) {
            auto* yesNo = window->findChild<QComboBox*>(QStringLiteral("mYesNoButton"));
            EXPECT_EQ(yesNo->currentIndex(), 0);
            yesNo->setCurrentIndex(1);
            QTest::keyClick(window, Qt::Key_Return);
        });
        list->editValueAtRow(list->rowOf(QStringLiteral("Member")));
        EXPECT_EQ(list->rowAt(list->rowOf(QStringLiteral("Member")))->displayText(), resourceText("IDS_NO"));

        // Renaming, then deleting the renamed field removes it for good.
        selectRow(list, list->rowOf(QStringLiteral("Member")));
        // The dialog for editing a field has the same controls as the one for a new field, so the
        // same answer serves to rename it. It works on the selected row.
        newField("Club", FIELDTYPE_YES_NO);
        editor.fields().openEditFieldDialog();
        EXPECT_GE(list->rowOf(QStringLiteral("Club")), 0);
        EXPECT_LT(list->rowOf(QStringLiteral("Member")), 0);
        // The row is looked up again by its new name, because a renamed field may stand in another
        // place.
        selectRow(list, list->rowOf(QStringLiteral("Club")));
        // No answer is queued here: a field of the record is deleted without a question, unlike a
        // definition of the archive.
        editor.fields().openDeleteField();
        EXPECT_EQ(list->itemCount(), 1u);
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    // The old name is checked as well as the new one, since a rename that only added a field would
    // leave "Member" behind.
    const auto again = s.entry(s.personalBook(), recno);
    EXPECT_EQ(fieldText(*again, "Customer"), QStringLiteral("C-7"));
    EXPECT_FALSE(again->getFieldFromValue(QStringLiteral("Club")));
    EXPECT_FALSE(again->getFieldFromValue(QStringLiteral("Member")));
}

TEST(AddressAllFields, TheUserDefinedViewOffersNoNewDeleteOrProperties)
{
    AddressBookServer s;
    CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.newEntry(s.personalBook()), true);
    editor.selectPage(CDialogEditAddress::kPageAllFields);
    // The buttons are found by their object names, so renaming one in the layout breaks this test
    // with a null pointer.
    const auto enabled = [&](const char* name) {
        return editor.view()->findChild<QAbstractButton*>(QString::fromLatin1(name))->isEnabled();
    };
    editor.fields().onFieldSelection(CAddressAllFields::kViewAll);
    // A row is selected first because deleting works on the selection.
    selectRow(editor.fields().allFieldsList(), 0);
    EXPECT_TRUE(enabled("mAddFieldButton"));
    EXPECT_TRUE(enabled("mDeleteFieldButton"));
    // This view mixes fields of the record with those of the archive, and all three buttons are
    // off in it.
    editor.fields().onFieldSelection(CAddressAllFields::kViewUserDefined);
    for (const char* name : {"mAddFieldButton", "mDeleteFieldButton", "mPreferenceFieldButton"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST(AddressAllFields, TheArchiveDefinitionsAreWrittenOnlyWhenTheyChangeAndKeepTheHiddenOnes)
{
    AddressBookServer s;
    const auto archive = s.archive(s.personalBook());
    auto hidden = FieldDefArchiveArray::newDefinition(QStringLiteral("Internal"), 0);
    hidden->setFlags(Item::kHidden);
    // This replaces the whole list, so the hidden definition has to be passed along with the
    // visible one.
    ASSERT_TRUE(archive->copyFieldDefinitions()->replaceDefinitions(
        {hidden, FieldDefArchiveArray::newDefinition(QStringLiteral("Region"), 0)}));
    const int32_t recno = s.add(s.personalBook(), addressEntry(QStringLiteral("Sven")));
    const QString file = s.local(s.personalBook()) + QStringLiteral("/archive.def");
    // A date far in the past makes any later write visible, even one that follows within the same
    // clock tick.
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    // setFileTime() needs an open file. ReadWrite keeps the content, whereas WriteOnly alone would
    // truncate the definitions.
    const auto age = [&] {
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(old, QFileDevice::FileModificationTime);
    };
    age();
    {
        CDialogEditAddress editor(nullptr, archive, s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageAllFields);
        editor.fields().onFieldSelection(CAddressAllFields::kViewArchive);
        // Two definitions are stored but one row is shown: "Internal" has the hidden flag.
        ASSERT_EQ(editor.fields().allFieldsList()->itemCount(), 1u);
        EXPECT_EQ(editor.fields().allFieldsList()->rowAt(0)->strName(), QStringLiteral("Region"));
        // This sets the value of the field for this entry and leaves the definition itself as it
        // was.
        editor.fields().allFieldsList()->model()->setData(editor.fields().allFieldsList()->model()->index(0, 1), QStringLiteral("North"));
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    // The value went into the entry, as the next check shows, while the definitions file was not
    // touched.
    EXPECT_EQ(QFileInfo(file).lastModified(), old);
    EXPECT_EQ(fieldText(*s.entry(s.personalBook(), recno), "Region"), QStringLiteral("North"));

    {
        CDialogEditAddress editor(nullptr, archive, s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageAllFields);
        editor.fields().onFieldSelection(CAddressAllFields::kViewArchive);
        // Only the name is filled in, so the type stays at the dialog's default, which the
        // definitions below show as 0.
        ModalLoop::answerNextWith([](QWidget* window) {
            window->findChild<QLineEdit*>(QStringLiteral("mNameEdit"))->setText(QStringLiteral("Branch"));
            QTest::keyClick(window, Qt::Key_Return);
        });
        editor.fields().openNewFieldDialog();
        // Leaving the page and coming back shows the new definition still.
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        editor.selectPage(CDialogEditAddress::kPageAllFields);
        EXPECT_GE(editor.fields().allFieldsList()->rowOf(QStringLiteral("Branch")), 0);
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    EXPECT_NE(QFileInfo(file).lastModified(), old);
    const auto definitions = definitionsOf(s, s.personalBook());
    // The order counts too: the hidden definition keeps its place and its flag although the editor
    // never listed it, and the new one is appended.
    EXPECT_EQ(definitions, (QList<std::tuple<QString, uint16_t, uint32_t>>{
                               {QStringLiteral("Internal"), 0, Item::kHidden}, {QStringLiteral("Region"), 0, 0},
                               {QStringLiteral("Branch"), 0, 0}}));

    // Deleting a definition of the archive asks first; No keeps it.
    age();
    {
        CDialogEditAddress editor(nullptr, archive, s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageAllFields);
        editor.fields().onFieldSelection(CAddressAllFields::kViewArchive);
        selectRow(editor.fields().allFieldsList(), editor.fields().allFieldsList()->rowOf(QStringLiteral("Branch")));
        QString asked;
        // The same question is answered twice, first with No and then with OK. The row has to
        // survive the first, and the selection with it, because the second delete does not select
        // again.
        answerBox(DialogResult::No, &asked);
        editor.fields().openDeleteField();
        EXPECT_EQ(asked, resourceText("IDS_WARNING_FIELDS1"));
        EXPECT_GE(editor.fields().allFieldsList()->rowOf(QStringLiteral("Branch")), 0);
        answerBox(DialogResult::OK);
        editor.fields().openDeleteField();
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    // The definition is gone from the archive only after the save, and the hidden one has come
    // through this rewrite as well.
    EXPECT_EQ(definitionsOf(s, s.personalBook()),
              (QList<std::tuple<QString, uint16_t, uint32_t>>{{QStringLiteral("Internal"), 0, Item::kHidden},
                                                              {QStringLiteral("Region"), 0, 0}}));
}
