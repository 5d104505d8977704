// The address-book entry: its record strings, names, user fields, notes, picture and recipient
// addresses, and its save through the development server; the address categories.
#include "AccountFixture.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "DevServer/DropHook.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/SendRec.h"


#include <cstring>

namespace {

// Logs on as the demo user Anna and gives her a contacts archive of its own next to the demo ones.
// Tests reach the same entry by two ways: through the account and its items, and through store(),
// which reads the server's files directly. A check through store() therefore does not depend on
// the client code under test.
struct ContactsFolder : AccountSession
{
    std::shared_ptr<CApiArchive> book;
    QTemporaryDir dir;

    // The demo data must be there before the logon, and the archive must exist on disk before
    // copyArchiveFromID looks it up. The checks are EXPECT because the ASSERT macros return from
    // the function and cannot be used in a constructor, so a failed setup shows up as a failure
    // but the test body still runs.
    explicit ContactsFolder(const std::function<void(ServerConfig&)>& configure = {}) : AccountSession(configure)
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
        const QString personal = store().userFolder(LoggedOnSession::kAnnaId);
        EXPECT_GE(DevArchives::createArchive(store(), local(personal), QStringLiteral("contacts")), 1);
        book = account->copyArchiveFromID(path());
    }
    QString path() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("contacts"); }
    // Turns a server path into the path on the local disk. A path the store cannot map gives an
    // empty string.
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }
    std::shared_ptr<CApiAddressItem> newItem()
    {
        // The cast gives null if the archive hands out another kind of item, so a test that wants
        // a clear failure asserts on the result first.
        return std::dynamic_pointer_cast<CApiAddressItem>(book->newItemWithType(ITEMTYPE_ADDRESS));
    }
    // Goes back through the account by path and record number instead of asking the saved item or
    // book, so the checks that follow look at what the save stored.
    std::shared_ptr<CApiAddressItem> reread(int32_t recno)
    {
        auto fresh = account->copyArchiveFromID(path());
        return fresh->copyAddressItemFromId(recno);
    }
    // The stem of the files of the entry with that number, as the server keeps it.
    QString stemFromStore(int32_t recno)
    {
        // Reads the list line straight from record file 34, without any item. This also works
        // after a failed save. A missing line becomes an empty array, which leaves the name empty,
        // and the caller then gets an empty string instead of a path built from nothing.
        const QByteArray line = store().readRecord(local(path()), 34, recno).value_or(QByteArray());
        QString item;
        ConvertDOSLatinUTF8(DevArchives::tagText(line, SR_TAG_FILE_NAME).constData(), item);
        return item.isEmpty() ? QString() : local(item);
    }
    // The stem of the entry's files on the server's disk.
    QString stemOnDisk(CApiAddressItem& item)
    {
        // Asks the item itself for its server file name. The result has no extension: callers
        // append .001 for the notes or .$00 for an attachment.
        QString file;
        item.getFileName(file);
        return local(file);
    }
    // A local picture file (pictures are told by their extension).
    QString picture(const QString& name, const QByteArray& bytes)
    {
        // Writes the file into the temporary folder, which is deleted together with the fixture,
        // and returns its path for setPicture. The bytes passed in follow the eight-byte PNG
        // signature and make the pictures of different tests distinguishable.
        const QString file = dir.filePath(name);
        put(file, QByteArray("\x89PNG\r\n\x1a\n") + bytes);
        return file;
    }
};

// Builds the field from raw record bytes, so a test can store values other than the usual yes and
// no, such as 1.
std::shared_ptr<FieldDefObject> yesNoField(const char* name, int32_t value)
{
    DevAddressField f;
    f.name = QString::fromLatin1(name);
    f.type = FIELDTYPE_YES_NO;
    // The four bytes must exist before put32 writes through the data pointer, since writing there
    // does not make the array longer.
    f.value = QByteArray(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(f.value.data()), 0, uint32_t(value));
    auto object = std::make_shared<FieldDefObject>();
    object->setField(DevAddressFixture::fieldRecord(f));
    return object;
}

// Stores the 64-bit time as two 32-bit halves, the low one at offset 0 and the high one at offset
// 4. A time of 0x0000000100000002 puts 2 first and 1 behind it.
std::shared_ptr<FieldDefObject> dateField(const char* name, uint16_t type, uint64_t fileTime)
{
    DevAddressField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.value = QByteArray(8, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(f.value.data()), 0, uint32_t(fileTime));
    wire::put32(reinterpret_cast<uint8_t*>(f.value.data()), 4, uint32_t(fileTime >> 32));
    auto object = std::make_shared<FieldDefObject>();
    object->setField(DevAddressFixture::fieldRecord(f));
    return object;
}

QString fieldText(CApiAddressItem& item, const char* name)
{
    QString text;
    // The field pointer returned by the lookup is a temporary that lives until the end of this
    // statement, so the raw pointer stays valid while the text is read.
    CApiAddressItem::getFieldText(item.getFieldFromValue(QLatin1String(name)).get(), text);
    return text;
}

QByteArray fileBytes(const QString& localFile)
{
    QFile f(localFile);
    // A file that cannot be opened reads like an empty one. Where that difference matters, a test
    // asks QFileInfo::exists instead.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Works on the record alone: the item has no archive and no account, so nothing here reaches a
// server.
TEST(AddressItem, StringsAreReplacedAtTheEndAndNeverOverflowTheArea)
{
    CApiAddressItem item(nullptr, nullptr);
    EXPECT_EQ(item.getPreferredType(), 2);
    EXPECT_EQ(item.getType(), ITEMTYPE_ADDRESS);
    item.setCity(QStringLiteral("Berlin"));
    item.setEMail(QStringLiteral("a@b.example"));
    item.setCity(QStringLiteral("K\u00F6ln"));
    // The replaced string moved behind the other one.
    const uint8_t* text = item.addrRec().Text();
    // The first tag sits at index 1 of the text area. The city was entered first, so finding the
    // e-mail tag here shows that setting the city again took out the old entry and appended the
    // new one.
    EXPECT_EQ(text[1], ADDR_TAG_EMAIL);
    QString city;
    item.getCity(city);
    EXPECT_EQ(city, QStringLiteral("K\u00F6ln"));
    // An empty text removes the entry, and the getter then has to clear the variable that still
    // holds the earlier name.
    item.setCity(QString());
    item.getCity(city);
    EXPECT_TRUE(city.isEmpty());

    // A text longer than the area is cut to what fits; the area ends with its terminators.
    item.setCompany(QString(600, QLatin1Char('x')));
    QString company;
    item.getCompany(company);
    // The area has 512 - 76 = 436 bytes. The e-mail entry takes 13 of them (tag, 11 characters,
    // NUL), so the 600 characters must end up shorter than 436 but still fill most of the area.
    EXPECT_GT(company.size(), 400);
    EXPECT_LT(company.size(), 436);
    EXPECT_EQ(item.addrRec().b[511], 0);
    QString mail;
    // The overlong company was cut to the space left over and did not push out the entry that was
    // already there.
    item.getEMail(mail);
    EXPECT_EQ(mail, QStringLiteral("a@b.example"));
}

TEST(AddressItem, NamesResolveThroughTheFixedTableAndTheUserFields)
{
    CApiAddressItem item(nullptr, nullptr);
    item.getAddrRec().Text()[0] = 0;
    // No display name is set, so the second name has to answer for it in the rows below.
    item.replaceAddressEntry(QStringLiteral("Second Name"), ADDR_TAG_SECOND_NAME);
    item.setLastName(QStringLiteral("Berger"));
    // The fields cover the edge values of each kind: yes/no values of -1, 1 and 0, a date of zero,
    // and a date with a time of day. DefaultAddress shares its name with a row of the fixed table.
    item.setFields({CApiAddressItem::newTextField(QStringLiteral("Department"), QStringLiteral("Einkauf")),
                    yesNoField("Vip", -1), yesNoField("Odd", 1), yesNoField("Newsletter", 0),
                    dateField("Anniversary", FIELDTYPE_DATE, 0),
                    dateField("Met", FIELDTYPE_DATE, DateCustom::qorvelFileTime(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)))),
                    CApiAddressItem::newTextField(QStringLiteral("DefaultAddress"), QStringLiteral("field"))});
    // Lookups ignore case, as "SHOWNAME" and "department" show. A yes/no value of -1 reads Yes and
    // 0 reads No, while 1 gives no text. A zero date is empty, and a real one shows the day
    // without its time: 9 March 2024, 14:05:07 becomes 09.03.2024. For DefaultAddress the user
    // field supplies the text.
    const struct
    {
        const char* name;
        const char* expected;
    } rows[] = {
        {"displayname", "Second Name"}, {"SHOWNAME", "Second Name"}, {"Partner", "Berger"},
        {"department", "Einkauf"},      {"Vip", "Yes"},              {"Odd", ""},
        {"Newsletter", "No"},           {"Anniversary", ""},         {"Met", "09.03.2024"},
        {"DefaultAddress", "field"},    {"Unknown", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with a text that no row expects, so a lookup that leaves the output untouched
        // fails even where the expected text is empty.
        QString out = QStringLiteral("stale");
        item.getStringFromValue(QLatin1String(row.name), out);
        EXPECT_EQ(out, QString::fromLatin1(row.expected));
    }
    // A value row of the table leaves the output as it was.
    QString out = QStringLiteral("kept");
    item.getStringFromStaticValue(QStringLiteral("AddressCategories"), out);
    EXPECT_EQ(out, QStringLiteral("kept"));
    item.setStringFromStaticValue(QStringLiteral("zipcode"), QStringLiteral("10115"));
    QString zip;
    item.getZipCode(zip);
    EXPECT_EQ(zip, QStringLiteral("10115"));
    // Without a user field of that name the value row gives nothing.
    CApiAddressItem plain(nullptr, nullptr);
    plain.setFields({});
    // The variable still holds "kept" from above. The full lookup clears it, whereas
    // getStringFromStaticValue left it alone.
    plain.getStringFromValue(QStringLiteral("DefaultAddress"), out);
    EXPECT_TRUE(out.isEmpty());
}

// Without an archive the notes can come from the record's own notes tag. A saved entry differs:
// its notes lie in the .001 file and the tag holds a single form feed, as the round trip test
// below shows.
TEST(AddressItem, InlineNotesAreReadFromTheRecordOnly)
{
    CApiAddressItem item(nullptr, nullptr);
    item.replaceAddressEntry(QStringLiteral("call after 5"), ADDR_TAG_NOTES);
    QString notes;
    item.getNotes(notes);
    EXPECT_EQ(notes, QStringLiteral("call after 5"));
    QString viaName;
    item.getStringFromValue(QStringLiteral("Notes"), viaName);
    EXPECT_EQ(viaName, notes);
}

TEST(AddressItem, RecipientAddressesInTheirOrder)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<uint8_t, const char*>> texts;
        std::vector<std::pair<const char*, const char*>> fields;
        std::vector<std::pair<int32_t, const char*>> expected;  // address type, address
    } rows[] = {
        {"all kinds",
         {{ADDR_TAG_EMAIL, "a@x.example"}, {ADDR_TAG_SECOND_EMAIL, "b@x.example"}, {ADDR_TAG_FAX, "030 1"},
          {ADDR_TAG_SECOND_FAX, "030 2"}, {ADDR_TAG_SMS, "0171 1"}, {ADDR_TAG_MOBILE, "0171 2"}},
         {{"eMail3", "c@x.example"}, {"FaxOther", "030 3"}},
         {{0, "a@x.example"}, {0, "b@x.example"}, {0, "c@x.example"}, {1, "030 1"}, {1, "030 2"}, {1, "030 3"},
          {3, "0171 1"}, {3, "0171 2"}}},
        {"second e-mail equal to the first",
         {{ADDR_TAG_EMAIL, "a@x.example"}, {ADDR_TAG_SECOND_EMAIL, "a@x.example"}},
         {{"eMail3", "a@x.example"}},
         {{0, "a@x.example"}}},
        {"e-mails differing in case",
         {{ADDR_TAG_EMAIL, "a@x.example"}, {ADDR_TAG_SECOND_EMAIL, "A@x.example"}},
         {},
         {{0, "a@x.example"}, {0, "A@x.example"}}},
        {"no fax but an SMS number", {{ADDR_TAG_SMS, "0171 9"}}, {}, {{3, "0171 9"}}},
        {"equal faxes", {{ADDR_TAG_FAX, "1"}, {ADDR_TAG_SECOND_FAX, "1"}}, {{"FaxOther", "1"}}, {{1, "1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The addresses name this item as their parent, so it is held by a shared_ptr here and not
        // placed on the stack as in the tests above.
        auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
        item->setDisplayName(QStringLiteral("Carla Ruiz"));
        item->setCategory(0x24);
        // Gives the item its own record back together with the number 17, which the addresses then
        // report as their addressID.
        item->initializeWithAddrRec(item->addrRec(), 17);
        for (const auto& [tag, text] : row.texts)
            item->replaceAddressEntry(QString::fromLatin1(text), tag);
        FieldDefList fields;
        for (const auto& [name, text] : row.fields)
            fields.push_back(CApiAddressItem::newTextField(QString::fromLatin1(name), QString::fromLatin1(text)));
        item->setFields(fields);
        const auto list = item->copyAddresses();
        // Stops the row here on a wrong count, because the loop below indexes the list by the
        // expected size.
        ASSERT_EQ(list->getCount(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i) {
            const auto a = list->copyItemAtIndex(uint32_t(i)).address;
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->addressType(), row.expected[i].first) << i;
            QString address;
            // The preferred address follows the type of the entry, so one call reads the e-mail,
            // the fax or the SMS number alike.
            a->getPreferredAddress(address);
            EXPECT_EQ(address, QString::fromLatin1(row.expected[i].second)) << i;
            EXPECT_EQ(a->displayName(), QStringLiteral("Carla Ruiz"));
            EXPECT_EQ(a->addressID(), 17);
            EXPECT_EQ(a->category(), 0x24);
            EXPECT_EQ(a->parent(), item);
        }
    }
}

TEST(AddressCategoryPages, NamesUpToTheCountAndTheLastWithoutTab)
{
    // Reading ends at the count or at the end of the page, whichever comes first. "A\tB\tC" with a
    // count of 2 gives A and B and never reaches C, so the flag stays false. A single name under a
    // count of 5 ends the list early and sets the flag, as it has no tab behind it. The literal
    // "Pr\x81" "fer" is split because the f and e would otherwise be read as further hex digits.
    const struct
    {
        QByteArray page;
        uint32_t count;
        QStringList names;
        bool endsWithoutTab;
    } rows[] = {
        {QByteArray("Kunden\tLieferanten\tPresse"), 3, {"Kunden", "Lieferanten", "Presse"}, true},
        {QByteArray("A\tB\t"), 2, {"A", "B"}, false},
        {QByteArray("A\tB\tC"), 2, {"A", "B"}, false},
        {QByteArray("Pr\x81" "fer"), 5, {QString::fromUtf8("Pr\u00FCfer")}, true},
        {QByteArray("unterminated"), 1, {"unterminated"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page.toStdString());
        bool last = false;
        // The page is not terminated: the reader stops at its end.
        const QStringList names = AddressCategoryPageNames(reinterpret_cast<const uint8_t*>(row.page.constData()),
                                                           size_t(row.page.size()), row.count, &last);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(last, row.endsWithoutTab);
    }
}

TEST(AddressCategories, BitsInServerOrderAndNoMoreThanAMaskHolds)
{
    // One total lies below and one above the 32 bits of a category mask. With 40 names the list
    // stops at 32, and Kategorie 32 to Kategorie 39 are left out.
    for (const int total : {3, 40}) {
        SCOPED_TRACE(total);
        QStringList names;
        for (int i = 0; i < total; ++i)
            names << QStringLiteral("Kategorie %1").arg(i);
        // Each total gets a server of its own, since the names go in through the configuration
        // callback before the logon.
        AccountSession s([&](ServerConfig& cfg) { cfg.addressCategories = names; });
        ASSERT_EQ(s.logon(), 0u);
        const auto book = s.account->copyLocalAddressBook();
        const auto categories = book->newAddressCategories();
        ASSERT_EQ(categories->getCount(), std::min(total, 32));
        for (int32_t i = 0; i < categories->getCount(); ++i) {
            const auto c = categories->copyItemAtIndex(i);
            EXPECT_EQ(c->name(), names[i]);
            // Category i is bit i of the mask: index 0 gives 1, index 2 gives 4. Both sides are
            // compared unsigned because index 31 sets the sign bit of the signed id.
            EXPECT_EQ(uint32_t(c->categoryID()), uint32_t(1) << i);
            EXPECT_EQ(c->account(), s.account);
        }
        // The index just behind the last category answers null rather than an object.
        EXPECT_EQ(categories->copyItemAtIndex(categories->getCount()), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Saving through the development server

TEST(AddressItemServer, AnEntryRoundTripsAndClearedNotesAndFieldsAreGone)
{
    ContactsFolder s;
    auto item = s.newItem();
    ASSERT_NE(item, nullptr);
    item->setDisplayName(QStringLiteral("Carla R\u00FCtli"));
    item->setEMail(QStringLiteral("carla@ruetli.example"));
    item->setFaxNumber(QStringLiteral("+41 44 123"));
    item->setCity(QStringLiteral("Z\u00FCrich"));
    item->setCategory(0x5);
    item->setPreferredType(0);
    item->setFields({CApiAddressItem::newTextField(QStringLiteral("Department"), QStringLiteral("Einkauf")),
                     CApiAddressItem::newTextField(QStringLiteral("Hobby"), QStringLiteral("Segeln"))});
    // Despite the name of the call, both lines edit the same notes of the item: the plain text set
    // here and the HTML set next are both found after the save.
    item->copyFormattedNotes()->setPlainText(QStringLiteral("abc\ndef"));
    item->copyFormattedNotes()->setHtmlText(QStringLiteral("<p>abc<br>def</p>"));
    const QString png = s.picture(QStringLiteral("carla.png"), "red");
    item->setPicture(png);
    ASSERT_EQ(item->save(), ITEM_DONE);
    ASSERT_GT(item->recordNo(), 0);
    const int32_t recno = item->recordNo();

    auto read = s.reread(recno);
    ASSERT_NE(read, nullptr);
    QString text;
    read->getDisplayName(text);
    EXPECT_EQ(text, QStringLiteral("Carla R\u00FCtli"));
    read->getCity(text);
    EXPECT_EQ(text, QStringLiteral("Z\u00FCrich"));
    read->getFaxNumber(text);
    EXPECT_EQ(text, QStringLiteral("+41 44 123"));
    EXPECT_EQ(read->getCategory(), 0x5u);
    EXPECT_EQ(read->getPreferredType(), 0);
    // The notes are kept in the entry's file, and the tag in the record holds just a form feed.
    EXPECT_EQ(read->getAddressString(ADDR_TAG_NOTES), QStringLiteral("\f"));
    EXPECT_EQ(fieldText(*read, "department"), QStringLiteral("Einkauf"));
    EXPECT_EQ(fieldText(*read, "Hobby"), QStringLiteral("Segeln"));
    read->getNotes(text);
    // Line ends become CR LF and the last line gets one as well, so "abc\ndef" comes back as
    // "abc\r\ndef\r\n".
    EXPECT_EQ(text, QStringLiteral("abc\r\ndef\r\n"));
    read->copyFormattedNotes()->getHtmlText(text);
    // Only containment is checked, so markup around the fragment does not matter.
    EXPECT_TRUE(text.contains(QStringLiteral("<p>abc<br>def</p>"))) << text.toStdString();
    const QString stem = s.stemOnDisk(*read);
    // The plain text starts behind a head of 512 bytes in the .001 file.
    EXPECT_EQ(fileBytes(stem + QStringLiteral(".001")).mid(512), QByteArray("abc\r\ndef\r\n"));
    // The list line carries the display name; the picture is an attachment of the entry.
    const QByteArray line = s.store().readRecord(s.local(s.path()), 34, recno).value_or(QByteArray());
    // The list line holds server bytes, so the display name (tag 4) is converted to the DOS code
    // page before the comparison.
    EXPECT_EQ(DevArchives::tagText(line, SR_TAG_SUBJECT), StringCustom::cStringUsingDOSLatinEncoding(item->getAddressString(4)));
    EXPECT_TRUE(wire::u16(reinterpret_cast<const uint8_t*>(line.constData()), 2) & SR_OPT_HAS_ATTACHMENTS);
    QString pictureOnServer;
    // The result reads the other way round from what one expects: false means that a picture was
    // found, true that there is none.
    EXPECT_FALSE(read->getPicture(pictureOnServer));
    EXPECT_EQ(fileBytes(s.local(pictureOnServer)), fileBytes(png));

    // Notes and one named field cleared, the city too: all three are gone; the picture stays.
    read->copyFormattedNotes()->setPlainText(QString());
    read->copyFormattedNotes()->setHtmlText(QString());
    read->setCity(QString());
    // A field handed over with an empty text is dropped by the save. Hobby is handed over again
    // with its text and stays.
    read->setFields({CApiAddressItem::newTextField(QStringLiteral("Department"), QString()),
                     CApiAddressItem::newTextField(QStringLiteral("Hobby"), QStringLiteral("Segeln"))});
    ASSERT_EQ(read->save(), ITEM_DONE);
    auto again = s.reread(recno);
    ASSERT_NE(again, nullptr);
    again->getNotes(text);
    EXPECT_TRUE(text.isEmpty());
    again->copyFormattedNotes()->getHtmlText(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(again->getAddressString(ADDR_TAG_NOTES).isEmpty());
    // The file is still there but has shrunk to its 512-byte head.
    EXPECT_EQ(fileBytes(stem + QStringLiteral(".001")).size(), 512) << "the old notes do not come back";
    again->getCity(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(again->getFieldFromValue(QStringLiteral("Department")), nullptr);
    EXPECT_EQ(fieldText(*again, "Hobby"), QStringLiteral("Segeln"));
    // No setPicture call came before the second save, and that must not be taken as a request to
    // remove the picture.
    EXPECT_FALSE(again->getPicture(pictureOnServer));
    EXPECT_EQ(fileBytes(s.local(pictureOnServer)), fileBytes(png));
}

TEST(AddressItemServer, ShorterNotesLeaveNoTailAndTheSecondNameNamesANewEntry)
{
    ContactsFolder s;
    auto item = s.newItem();
    item->getAddrRec().Text()[0] = 0;
    item->replaceAddressEntry(QStringLiteral("Zweitname"), ADDR_TAG_SECOND_NAME);
    item->copyFormattedNotes()->setPlainText(QStringLiteral("a long first version of the notes"));
    ASSERT_EQ(item->save(), ITEM_DONE);
    QString name;
    item->getDisplayName(name);
    // With no display name in the record, the entry goes by its second name, both in the item and
    // as the subject of its list line.
    EXPECT_EQ(name, QStringLiteral("Zweitname"));
    const QByteArray line = s.store().readRecord(s.local(s.path()), 34, item->recordNo()).value_or(QByteArray());
    EXPECT_EQ(DevArchives::tagText(line, SR_TAG_SUBJECT), QByteArray("Zweitname"));

    // A second save of the same item updates the same entry.
    item->copyFormattedNotes()->setPlainText(QStringLiteral("short"));
    const int32_t recno = item->recordNo();
    ASSERT_EQ(item->save(), ITEM_DONE);
    EXPECT_EQ(item->recordNo(), recno);
    // The contacts archive was empty at the start, so a single line after two saves shows that the
    // second one added nothing.
    EXPECT_EQ(s.store().recordNumbers(s.local(s.path()), 34).size(), 1u);
    // The first notes had 33 characters and the new ones have 5. The comparison covers the rest of
    // the file, so leftover bytes of the longer text would fail it.
    EXPECT_EQ(fileBytes(s.stemOnDisk(*item) + QStringLiteral(".001")).mid(512), QByteArray("short\r\n"));
}

TEST(AddressItemServer, ClearingThePictureRemovesOnlyThePicture)
{
    ContactsFolder s;
    DevAddress entry;
    entry.displayName = QStringLiteral("Dora Doc");
    DevMailAttachment doc;
    doc.fileName = QStringLiteral("vertrag.pdf");
    doc.bytes = "%PDF-1.4";
    DevMailAttachment pic;
    pic.fileName = QStringLiteral("dora.png");
    pic.bytes = "\x89PNG not really";
    // The picture is deliberately the second attachment. It has to be recognised by its extension
    // and not by its place in the list.
    entry.attachments = {doc, pic};
    const auto stored = DevAddressFixture::storeAddress(s.store(), s.path(), entry);
    ASSERT_TRUE(stored);

    auto item = s.reread(stored->recno);
    ASSERT_NE(item, nullptr);
    QString picture;
    EXPECT_FALSE(item->getPicture(picture));
    EXPECT_TRUE(picture.endsWith(QStringLiteral(".$02"), Qt::CaseInsensitive)) << picture.toStdString();
    // An empty path asks for removal. The request is kept as a flag on the item, checked here
    // before the save.
    item->setPicture(QString());
    EXPECT_TRUE(item->flags() & CApiAddressItem::kPictureRemoved);
    ASSERT_EQ(item->save(), ITEM_DONE);

    auto again = s.reread(stored->recno);
    // The variable still holds the old server path, so this also shows that the call empties it
    // when there is no picture.
    EXPECT_TRUE(again->getPicture(picture));
    EXPECT_TRUE(picture.isEmpty());
    const auto list = again->copyAttachments();
    ASSERT_EQ(list->getCount(), 1);
    QString left;
    list->copyItemAtIndex(0)->getDisplayName(left);
    EXPECT_EQ(left, QStringLiteral("vertrag.pdf"));
}

TEST(AddressItemServer, ANewPictureLeadsTheListOfOtherAttachments)
{
    ContactsFolder s;
    DevAddress entry;
    entry.displayName = QStringLiteral("Emil Anhang");
    DevMailAttachment doc;
    doc.fileName = QStringLiteral("liste.txt");
    doc.bytes = "eins";
    entry.attachments = {doc};
    const auto stored = DevAddressFixture::storeAddress(s.store(), s.path(), entry);
    ASSERT_TRUE(stored);
    auto item = s.reread(stored->recno);
    // The entry already has a text file as its first attachment. The new picture must come before
    // it, and the text file must remain as the second.
    item->setPicture(s.picture(QStringLiteral("emil.png"), "blue"));
    ASSERT_EQ(item->save(), ITEM_DONE);
    auto again = s.reread(stored->recno);
    const auto list = again->copyAttachments();
    ASSERT_EQ(list->getCount(), 2);
    QString first;
    list->copyItemAtIndex(0)->getDisplayName(first);
    EXPECT_EQ(first, QStringLiteral("emil.png"));
}

TEST(AddressItemServer, ASaveStopsAtTheFirstFailingStep)
{
    ContactsFolder s;
    // No right to create entries in another user's personal folder: nothing happens.
    auto foreign = std::make_shared<CApiArchive>(s.account, s.store().userFolder(LoggedOnSession::kBerndId)
                                                                + QStringLiteral("address"));
    auto item = s.newItem();
    item->setDisplayName(QStringLiteral("Nobody"));
    EXPECT_EQ(item->saveWithArchive(foreign), ITEM_FAILED);

    // The address record is refused: the save reports it and writes neither picture nor notes.
    auto other = s.newItem();
    other->setDisplayName(QStringLiteral("Half Saved"));
    other->copyFormattedNotes()->setPlainText(QStringLiteral("never written"));
    other->setPicture(s.picture(QStringLiteral("half.png"), "green"));
    // The rule drops the operation that writes the address record. It is set just before the save,
    // so the entry's setup is not affected.
    DevDropRule rule;
    rule.what = op::WriteSysRecord;
    s.ts.drops().watch(rule);
    EXPECT_EQ(other->save(), ITEM_FAILED);
    // Shows that the save failed at the intended operation and not at an earlier one.
    EXPECT_TRUE(s.ts.drops().fired());
    s.ts.drops().stop();
    // The item keeps its record number although the save failed, and the line in the store then
    // leads to the entry's files.
    const QString stem = s.stemFromStore(other->recordNo());
    ASSERT_FALSE(stem.isEmpty()) << "the entry itself was made before the failure";
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".001")));
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".$00")));
}

TEST(AddressItemServer, ACopyInAnotherArchiveTakesNotesFieldsAndAttachmentsAlong)
{
    ContactsFolder s;
    const QString personal = s.store().userFolder(LoggedOnSession::kAnnaId);
    ASSERT_GE(DevArchives::createArchive(s.store(), s.local(personal), QStringLiteral("zweit")), 1);
    // The entry is written by the fixture, not by a save, so the copy starts from data that the
    // code under test did not produce.
    DevAddress entry = {};
    entry.displayName = QStringLiteral("Ida Kopie");
    entry.texts[ADDR_TAG_EMAIL] = QStringLiteral("ida@kopie.example");
    entry.notes = QStringLiteral("erste Zeile");
    entry.htmlNotes = QStringLiteral("<b>fett</b>");
    entry.fields = {{QStringLiteral("Hobby"), 0, QStringLiteral("Rudern"), {}}};
    DevMailAttachment doc;
    doc.fileName = QStringLiteral("lebenslauf.pdf");
    doc.bytes = "%PDF";
    DevMailAttachment pic;
    pic.fileName = QStringLiteral("ida.jpg");
    pic.bytes = "JPEG";
    entry.attachments = {doc, pic};
    const auto stored = DevAddressFixture::storeAddress(s.store(), s.path(), entry);
    ASSERT_TRUE(stored);

    auto item = s.reread(stored->recno);
    const auto target = s.account->copyArchiveFromID(personal + QStringLiteral("zweit"));
    ASSERT_EQ(item->saveWithArchive(target), ITEM_DONE);
    // After the save the item belongs to the target archive, and its recordNo counts there. This
    // is why the next line looks the number up in target and not in the old archive. Paths are
    // compared without regard to case.
    EXPECT_EQ(item->copyArchiveFromAddress()->archivePath().compare(target->archivePath(), Qt::CaseInsensitive), 0);

    auto copy = target->copyAddressItemFromId(item->recordNo());
    ASSERT_NE(copy, nullptr);
    QString text;
    copy->getEMail(text);
    EXPECT_EQ(text, QStringLiteral("ida@kopie.example"));
    copy->getNotes(text);
    EXPECT_EQ(text, QStringLiteral("erste Zeile\r\n"));
    copy->copyFormattedNotes()->getHtmlText(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<b>fett</b>")));
    EXPECT_EQ(fieldText(*copy, "Hobby"), QStringLiteral("Rudern"));
    const auto list = copy->copyAttachments();
    ASSERT_EQ(list->getCount(), 2);
    QString picture;
    EXPECT_FALSE(copy->getPicture(picture));
    // The bytes are read through the copy's own picture path, so the copy must bring a readable
    // file and not just a list entry.
    EXPECT_EQ(fileBytes(s.local(picture)), QByteArray("JPEG"));
    // The original stays as it was.
    EXPECT_EQ(s.store().recordNumbers(s.local(s.path()), 34).size(), 1u);
    auto original = s.reread(stored->recno);
    EXPECT_EQ(original->copyAttachments()->getCount(), 2);
}

// Reading adds a CR LF behind the last line. If a save wrote that back as text of its own, each
// round would make the notes one line longer.
TEST(AddressItemServer, NotesSavedAgainUnchangedStayTheSame)
{
    ContactsFolder s;
    auto item = s.newItem();
    item->setDisplayName(QStringLiteral("Jan Zweimal"));
    item->copyFormattedNotes()->setPlainText(QStringLiteral("eins\n\nzwei"));
    ASSERT_EQ(item->save(), ITEM_DONE);
    QString first;
    s.reread(item->recordNo())->getNotes(first);
    EXPECT_EQ(first, QStringLiteral("eins\r\n\r\nzwei\r\n"));
    for (int round = 0; round < 2; ++round) {
        auto again = s.reread(item->recordNo());
        // Changes something other than the notes in each round. The notes are thus carried through
        // the save as they were read, and two rounds would reveal any growth.
        again->setCity(QStringLiteral("Runde %1").arg(round));
        ASSERT_EQ(again->save(), ITEM_DONE);
    }
    QString last;
    s.reread(item->recordNo())->getNotes(last);
    EXPECT_EQ(last, first);
}
