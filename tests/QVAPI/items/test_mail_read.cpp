// Reading mail items end to end against the development server: fixture mails stored through the
// server's store (record, property file, body file, attachment list and side files) read back through
// the archive's item factory and the mail item: addresses, sender and recipient, body, content-id
// map, attachments, send options, DIrov and SMS items, malformed property data, the record queries
// and the account's numbered queries on items.
#include "DevServer/DemoData.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "AccountFixture.h"
#include "MailSendFixture.h"

#include <QFile>

#include <cstring>

namespace {

// Stands at the head of the HTML in fullMail; the text read back is compared whole, so the tag has
// to survive unchanged.
const QString kUtf8Meta = QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">");

// A logged-on session with an in-box and its archive, plus helpers that work on the server's store
// directly. Tests use these to put data behind the item's back and to see what is really stored,
// independent of the copy an item holds.
struct MailSession : AccountSession
{
    std::shared_ptr<CApiArchive> archive;

    // The in-box folder is made before its archive is looked up. The checks are EXPECT because
    // ASSERT returns from the function and cannot be used in a constructor; after a failure the
    // test therefore goes on, possibly with a null archive.
    MailSession()
    {
        EXPECT_EQ(logon(), 0u);
        EXPECT_TRUE(store().makeFolder(inbox()));
        archive = account->copyArchiveFromID(inbox());
        EXPECT_NE(archive, nullptr);
    }
    QString inbox() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in"); }
    // A server path that has no local counterpart gives an empty string.
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    // Stores the mail in the in-box and returns where it went, its record number and item path.
    // ASSERT is not possible in a function that returns a value, so a failure is logged with the
    // store's error text and a default result is handed back.
    DevStoredMail put(const DevMail& mail)
    {
        QString error;
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store(), inbox(), mail, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored.value_or(DevStoredMail());
    }
    // The item of a stored mail through the archive's factory.
    std::shared_ptr<CApiMailItem> open(const DevStoredMail& stored)
    {
        // The cast gives null both when the factory makes nothing and when it makes an item of
        // another class, so one null check in the test covers both.
        return std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored.recno), 34));
    }
    // Replaces the item's property file on the server.
    void replaceProperties(const DevStoredMail& stored, const DevPropertyMap& map)
    {
        // A failing ASSERT leaves this helper only; the calling test runs on with the old property
        // file.
        ASSERT_TRUE(DevPropertyFile::save(DevPropertyFile::forLocalPath(local(stored.item)), map));
    }
    // Reads the record from the store and not from the item, so that a test can tell a change on
    // the server from one in the item's copy. If it cannot be read, the result is a default
    // record, and comparisons with it are then likely to fail.
    TSendRec storedRecord(const DevStoredMail& stored)
    {
        TSendRec r;
        const auto bytes = store().readRecord(local(inbox()), 34, stored.recno);
        if (bytes)
            std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        return r;
    }
};

using Lines = std::vector<std::pair<QString, QString>>;

// Flattens a list into pairs of name and address, so that one comparison covers the number of
// entries, their order and both texts.
Lines linesOf(const QList<DevMailAddress>& list)
{
    Lines out;
    for (const DevMailAddress& a : list)
        out.emplace_back(a.name, a.address);
    return out;
}

// The bytes go in as they are: no line end or terminator is added, so a test that needs one must
// write it itself.
DevProperty stringProperty(const QByteArray& bytes)
{
    return {4096, bytes};
}

// Takes bytes of any length, which lets a test store a value whose size does not fit what the
// reader expects.
DevProperty binaryProperty(const QByteArray& bytes)
{
    return {4097, bytes};
}

// Stores the value as four bytes in the byte order of the machine running the test.
DevProperty longProperty(int32_t value)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &value, 4);
    return {1, b};
}

// The base mail that tests copy and then alter. It sets no full sender name, send service,
// sensitivity or send time outside the record, so that what the item reports for them is the
// fallback or the default.
DevMail plainMail()
{
    DevMail m;
    m.record.setKind(SR_KIND_EMAIL);
    m.record.setStatus(SR_STATUS_RECEIVED);
    // The two times differ, so a mix-up of status time and send time would show.
    m.record.setStatusTime(1'000'000);
    m.record.setSendTime(999'000);
    m.subject = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln");
    m.fromAddress = QStringLiteral("bernd@qorvel.example");
    m.fromName = QStringLiteral("Bernd Kurz");
    m.toAddress = QStringLiteral("anna@qorvel.example");
    m.toMail = QStringLiteral("anna@qorvel.example");
    m.toName = QStringLiteral("Anna Berger");
    // The body is not stored as UTF-8 although it holds an umlaut and a euro sign; reading it with
    // the wrong code page would break the comparison of the text.
    m.utf8 = false;
    m.plainBody = QStringLiteral("Hallo Anna,\r\n\r\n\u00c4pfel kosten 3 \u20ac.\r\n");
    m.charset = QStringLiteral("iso-8859-1");
    m.to = {{QStringLiteral("Anna Berger"), QStringLiteral("anna@qorvel.example")}};
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain mails, DIrov and SMS

TEST(MailRead, PlainTextMailReadsBackAsStored)
{
    MailSession s;
    const DevMail mail = plainMail();
    const DevStoredMail stored = s.put(mail);
    const auto item = s.open(stored);
    ASSERT_NE(item, nullptr);

    EXPECT_EQ(item->recordNo(), stored.recno);
    EXPECT_EQ(item->getType(), ITEMTYPE_MAIL);
    EXPECT_EQ(item->subject(), mail.subject);
    // Making the item and asking for its subject does not read the property file yet. The first
    // copyBodyText does, which is why comParsed is true a few lines below.
    EXPECT_FALSE(item->comParsed());

    const auto body = item->copyBodyText();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(item->comParsed());
    QString text;
    body->getPlainText(text);
    EXPECT_EQ(text, mail.plainBody);
    // The variable still holds the plain body here, so this also shows that a missing HTML body
    // empties the caller's text.
    body->getHtmlText(text);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(body->textType(), TEXTTYPE_PLAIN);
    EXPECT_EQ(body->charset(), mail.charset);
    EXPECT_TRUE(body->cidDict().isEmpty());

    EXPECT_EQ(linesOf(item->copyRecipients()), linesOf(mail.to));
    EXPECT_EQ(item->copyCC()->getCount(), 0u);
    EXPECT_EQ(item->copyBCC()->getCount(), 0u);
    EXPECT_EQ(item->copyReplyTo()->getCount(), 0u);
    // No property 28: the sender comes from the record.
    const auto from = item->copyFrom();
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->displayName(), mail.fromName);
    EXPECT_EQ(from->emailAddress(), mail.fromAddress);
    const auto recipient = item->copyRecipient();
    EXPECT_EQ(recipient->displayName(), mail.toName);
    EXPECT_EQ(recipient->emailAddress(), mail.toAddress);
    // Absent properties read as their defaults.
    EXPECT_EQ(item->sendService(), -1);
    EXPECT_EQ(item->sensitivity(), 0);
    // Zero although the record has 999,000: the record's send time does not serve as a fallback
    // here. In the full mail the same call returns the mail's own sendTime.
    EXPECT_EQ(item->getSendTime(), 0u);

    EXPECT_EQ(item->getStatusTime(), 1'000'000u);
    EXPECT_TRUE(item->isReceived());
    EXPECT_FALSE(item->isViewed());
    QString to;
    item->getTo(to);
    EXPECT_EQ(to, mail.toMail);
    EXPECT_EQ(item->archivePath(), s.inbox());
    QString path;
    item->getTextFileName(path);
    EXPECT_EQ(path, stored.item);
}

TEST(MailRead, DirovAndSmsItems)
{
    // The three kinds run through the same steps; what differs is the item type derived from the
    // record's kind and the form of the destination, a phone number or an address.
    const struct
    {
        const char* what;
        unsigned kind;
        int32_t type;
        const char* number;
    } rows[] = {
        {"DIrov", SR_KIND_DIROV, ITEMTYPE_DIROV, "0123 456789"},
        {"SMS", SR_KIND_SMS, ITEMTYPE_SMS, "0171 2345678"},
        {"e-mail", SR_KIND_EMAIL, ITEMTYPE_MAIL, "anna@qorvel.example"},
    };
    MailSession s;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DevMail m;
        m.record.setKind(row.kind);
        m.subject = QString::fromLatin1(row.what);
        m.toAddress = QString::fromLatin1(row.number);
        // A second address that must not win: getDestination takes toAddress as long as there is
        // one. RecordQueries covers the case without it.
        m.toMail = QStringLiteral("fallback@qorvel.example");
        m.fromAddress = QStringLiteral("bernd@qorvel.example");
        m.utf8 = true;
        m.plainBody = QStringLiteral("Bitte zur\u00fcckrufen: %1").arg(QString::fromLatin1(row.number));
        // No property file at all: the body is read, the lists stay empty.
        const auto item = s.open(s.put(m));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getType(), row.type);
        QString destination;
        // 0 is success here; an item without a record returns 1.
        EXPECT_EQ(item->getDestination(destination), 0);
        EXPECT_EQ(destination, QString::fromLatin1(row.number));
        QString text;
        item->copyBodyText()->getPlainText(text);
        EXPECT_EQ(text, m.plainBody);
        EXPECT_EQ(item->copyRecipients()->getCount(), 0u);
        // With no property file the sender still exists, because it is built from the record.
        EXPECT_EQ(item->copyFrom()->emailAddress(), m.fromAddress);
        // copyBodyText has parsed the item above, so this second parse reports 1. A parse that
        // really runs reports 0, as the test with the broken property file shows.
        EXPECT_EQ(ParseSMTPContent(*item, QString(), item->sendRec()), 1);  // read already
    }
}

// ---------------------------------------------------------------------------------------------
// Malformed property data

TEST(MailRead, MalformedPropertyDataIsRefused)
{
    MailSession s;
    const QByteArray longCid(255, 'x');  // no terminator inside the content-id field
    QByteArray badEntry = DevMailFixture::pictureEntry({QString(), QStringLiteral("a.png")});
    badEntry.replace(0, 255, longCid);
    const struct
    {
        const char* what;
        DevPropertyMap properties;
        int32_t sendService;
        int32_t sensitivity;
        Lines to;
    } rows[] = {
        {"a send service of two bytes and a sensitivity of three",
         {{242, binaryProperty("\x05\x00")}, {310, binaryProperty("\x01\x00\x00")}},
         -1, 0, {}},
        {"a name without closing quote that runs into its CR",
         {{25, stringProperty("\"Open Name open@x.example\r\nnext@x.example\r\n")}},
         -1, 0, {{QString(), QStringLiteral("next@x.example")}}},
        {"an address text with a NUL inside ends there",
         {{25, stringProperty(QByteArray("first@x.example\r\n\0second@x.example\r\n", 36))}},
         -1, 0, {{QString(), QStringLiteral("first@x.example")}}},
        {"a long property of the wrong size",
         {{242, binaryProperty(QByteArray(12, '\x07'))}, {310, longProperty(2)}},
         -1, 2, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DevMail m = plainMail();
        // The mail's own To list is removed, so that recipients can come from the row's property
        // 25 alone.
        m.to.clear();
        m.extraProperties = row.properties;
        const auto item = s.open(s.put(m));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(linesOf(item->copyRecipients()), row.to);
        EXPECT_EQ(item->sendService(), row.sendService);
        EXPECT_EQ(item->sensitivity(), row.sensitivity);
    }

    // A property file that is no property file: nothing but the plain body is read, and the item
    // does not try again.
    DevMail m = plainMail();
    const DevStoredMail stored = s.put(m);
    {
        // The block closes the file at its end, so the bytes are written out before the item is
        // opened.
        QFile f(DevPropertyFile::forLocalPath(s.local(stored.item)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("NOTPROPS and some bytes");
    }
    auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    QString path;
    item->getTextFileName(path);
    // 0 means that the parse ran, not that it found properties; the item counts as parsed from
    // here on.
    EXPECT_EQ(ParseSMTPContent(*item, path, item->sendRec()), 0);
    EXPECT_TRUE(item->comParsed());
    QString text;
    item->copyBodyText()->getPlainText(text);
    EXPECT_EQ(text, m.plainBody);
    EXPECT_EQ(item->copyRecipients()->getCount(), 0u);
    // The body text comes from its own file, but the charset is known from the property file and
    // stays empty without it.
    EXPECT_EQ(item->copyBodyText()->charset(), QString());
    s.replaceProperties(stored, {{25, stringProperty("late@x.example")}});
    EXPECT_EQ(item->copyRecipients()->getCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Reading once

TEST(MailRead, PropertyFileIsReadOnce)
{
    MailSession s;
    DevMail m = plainMail();
    m.cc = {{QStringLiteral("Carla Cc"), QStringLiteral("carla@x.example")}};
    const DevStoredMail stored = s.put(m);
    const auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    // This call triggers the one read of the property file; what comes later has to answer from
    // memory.
    EXPECT_EQ(linesOf(item->copyCC()), linesOf(m.cc));
    // What the server holds now is not read again.
    s.replaceProperties(stored, {{26, stringProperty("other@x.example\r\nmore@x.example\r\n")},
                                 {25, stringProperty("new@x.example")}});
    EXPECT_EQ(linesOf(item->copyCC()), linesOf(m.cc));
    // The To list was not asked for before the file was replaced and still has the old entry, so
    // asking for the Cc list must have read the To list as well.
    EXPECT_EQ(linesOf(item->copyRecipients()), linesOf(m.to));
}

TEST(MailRead, AddressListsOfAnyLength)
{
    MailSession s;
    // A To list of many packets and one just over the buffer limit: only its beginning is read, and
    // the last byte of the buffer is the terminator.
    QByteArray many;
    Lines expected;
    // Adds lines until the list has at least 40,000 bytes. The expected pairs grow in step, so the
    // number of lines need not be known.
    for (int i = 0; many.size() < 40000; ++i) {
        const QString name = QStringLiteral("Empf\u00e4nger %1").arg(i);
        const QString address = QStringLiteral("user%1@x.example").arg(i);
        // Each line has the form "name" <address> with CR and LF. Names hold an umlaut and are
        // written in the DOS code page; the addresses are plain ASCII, so toLatin1 changes nothing
        // in them.
        many += '"' + StringCustom::cStringUsingDOSLatinEncoding(name) + "\" <" + address.toLatin1() + ">\r\n";
        expected.emplace_back(name, address);
    }
    DevMail m = plainMail();
    m.extraProperties = {{25, stringProperty(many)}};
    auto item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(linesOf(item->copyRecipients()), expected);

    // A list over the read limit: only its beginning is read, and the last byte of the buffer is the
    // terminator. A small limit shows it; the items read with the limit of 10,000,000 bytes.
    const QByteArray line = "0123456789@x.example\r\n";  // 22 bytes
    QByteArray huge;
    // Ends at 228 lines, 5,016 bytes, well above the largest limit of 1000 tried below.
    while (huge.size() < 5000)
        huge += line;
    m.extraProperties = {{25, stringProperty(huge)}};
    const DevStoredMail stored = s.put(m);
    // The property file is opened directly, because the limit can be passed to ReadAddressProperty
    // but not to an item. The handle must be given back with SLCloseProperty.
    PropertyDescriptor* property = SLOpenProperty(s.handle(), stored.item, PROPOPEN_READ);
    ASSERT_NE(property, nullptr);
    const struct
    {
        uint32_t limit;
        int lines;  // whole lines, then the part of the next one
        const char* rest;
    } cases[] = {
        {1000, 45, "012345678"},  // 999 bytes of text: 45 lines and 9 bytes
        {23, 1, ""},              // 22 bytes: exactly one line
        {1, 0, ""},               // room for the terminator alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::unique_ptr<char[]> text = ReadAddressProperty(property, 25, c.limit);
        ASSERT_NE(text, nullptr);
        // The array is built up to the first NUL, so a terminator that is missing or misplaced
        // would change the compared length.
        EXPECT_EQ(QByteArray(text.get()), line.repeated(c.lines) + c.rest);
    }
    // With a limit of 0 there is no room even for the terminator, so there is no text at all,
    // unlike the empty text for a limit of 1.
    EXPECT_EQ(ReadAddressProperty(property, 25, 0), nullptr);
    EXPECT_EQ(QByteArray(ReadAddressProperty(property, 25).get()), huge) << "within the items' limit: whole";
    SLCloseProperty(property, 0);

    // The item's parse of a cut list: the part of the last line is an address of its own.
    m.extraProperties = {{25, stringProperty(line.repeated(45) + "012345678")}};
    item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    const auto to = item->copyRecipients();
    // 45 whole lines and the rest of nine characters. The rest has no @ and still becomes an
    // entry, so a cut list can end in a mutilated address.
    ASSERT_EQ(to->getCount(), 46u);
    EXPECT_EQ(to->copyItemAtIndex(0).address->emailAddress(), QStringLiteral("0123456789@x.example"));
    EXPECT_EQ(to->copyItemAtIndex(45).address->emailAddress(), QStringLiteral("012345678"));
}

// ---------------------------------------------------------------------------------------------
// Queries on the record

TEST(MailRead, RecordQueries)
{
    MailSession s;
    // A record that is not marked received but flagged by the spam scan reads as received, and the
    // item's copy loses its send time.
    DevMail m = plainMail();
    // Clears the received status that plainMail sets; the spam flag below is then the one reason
    // left for isReceived to be true.
    m.record.setStatus(0);
    TSRSpamStatus spam;
    spam.setf2ndscannecessary(1);
    m.record.setSpamStatus(spam);
    // Removes the first choice for the destination, which the check of getDestination further down
    // depends on.
    m.toAddress.clear();
    const DevStoredMail stored = s.put(m);
    auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isReceived());
    EXPECT_EQ(item->sendRec()->SendTime(), 0u);
    EXPECT_EQ(s.storedRecord(stored).SendTime(), 999'000u);
    // Without tag 1 the destination is tag 9.
    QString destination;
    EXPECT_EQ(item->getDestination(destination), 0);
    EXPECT_EQ(destination, m.toMail);

    // Viewed: the stored record changes, the item's copy does not.
    item->setViewed(true);
    EXPECT_EQ(s.storedRecord(stored).Status() & SR_STATUS_VIEWED, SR_STATUS_VIEWED);
    EXPECT_FALSE(item->isViewed());
    EXPECT_EQ(s.open(stored)->isViewed(), true);
    // The item's own copy never got the viewed bit, so setViewed must write to the server without
    // first asking that copy whether anything changes.
    item->setViewed(false);
    EXPECT_EQ(s.storedRecord(stored).Status() & SR_STATUS_VIEWED, 0);

    // The stored record still names the item; then it is changed, then gone.
    TSendRec buffer;
    // The item's copy already differs from the stored record in its send time, 0 against 999,000,
    // and the answer is still SENDREC_SAME. What counts is the file name in the record, which is
    // the field changed next.
    EXPECT_EQ(item->getSendRec(buffer), SENDREC_SAME);
    EXPECT_EQ(buffer.recno(), uint32_t(stored.recno));
    TSendRec changed = s.storedRecord(stored);
    _addstrbyid(changed.Text(), TSendRec::kTextSize, "\\\\elsewhere\\X", -1, SR_TAG_FILE_NAME);
    // writeRecord returns the position it wrote to; the same number as before means the record was
    // replaced in place and not appended.
    ASSERT_EQ(s.store().writeRecord(s.local(s.inbox()), 34, stored.recno,
                                    QByteArray(reinterpret_cast<const char*>(changed.bytes()), TSendRec::kSize)),
              stored.recno);
    EXPECT_EQ(item->getSendRec(buffer), SENDREC_CHANGED);
    ASSERT_TRUE(s.store().deleteRecord(s.local(s.inbox()), 34, stored.recno));
    // A deleted record gives the same answer as a changed one, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(item->getSendRec(buffer), SENDREC_CHANGED);
    // An item without an archive parent cannot read its record.
    CApiMailItem orphan(nullptr, s.account);
    orphan.initializeWithSendRec(*item->sendRec(), stored.recno);
    EXPECT_EQ(orphan.getSendRec(buffer), SENDREC_CHANGED);
}

TEST(MailRead, NewItemsNeverReadTheServer)
{
    MailSession s;
    // No archive and no record: the item has nothing to read from, and the getters must cope with
    // that.
    CApiMailItem fresh(nullptr, s.account);
    EXPECT_EQ(fresh.getType(), ITEMTYPE_MAIL);
    EXPECT_EQ(fresh.recordNo(), CApiMessageItem::kNotStored);
    EXPECT_EQ(fresh.sendService(), -1);
    QString text = QStringLiteral("untouched");
    // Failure is reported by 1 and the caller's text stays. getTo and getTextFileName below behave
    // differently: they return nothing and empty the text.
    EXPECT_EQ(fresh.getDestination(text), 1);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    fresh.getTo(text);
    EXPECT_EQ(text, QString());
    fresh.getTextFileName(text);
    EXPECT_EQ(text, QString());
    // Without a record the sender is null, whereas copyRecipient gives an object with an empty
    // address. Code that handles new items has to check the sender before using it.
    EXPECT_EQ(fresh.copyFrom(), nullptr);
    EXPECT_EQ(fresh.copyRecipient()->emailAddress(), QString());
    EXPECT_FALSE(fresh.isReceived());
    EXPECT_FALSE(fresh.comParsed());
    // On a stored item this call would start the parse; here it returns an empty list and the item
    // stays unparsed.
    EXPECT_EQ(fresh.copyCC()->getCount(), 0u);
    EXPECT_FALSE(fresh.comParsed());
    // A null subject is kept as an empty text that is not null.
    fresh.setSubject(QString());
    EXPECT_FALSE(fresh.subject().isNull());

    // A copy of a stored item takes over its objects and never reads the server itself.
    DevMail m = plainMail();
    m.cc = {{QStringLiteral("Carla Cc"), QStringLiteral("carla@x.example")}};
    m.sendService = 3;
    m.sensitivity = 2;
    const auto stored = s.open(s.put(m));
    ASSERT_NE(stored, nullptr);
    CApiMailItem copy(nullptr, s.account);
    copy.initializeWithMailItem(*stored);
    // The copy gets the contents of the record but not its number, so it counts as a new item that
    // has no place on the server yet.
    EXPECT_EQ(copy.recordNo(), CApiMessageItem::kNotStored);
    // Nothing has asked the stored item for its contents so far, so taking it over has to bring
    // the parse with it.
    EXPECT_TRUE(copy.comParsed());
    // These compare pointers: both items hold the same list objects, and a change made through one
    // is seen through the other. The body below is a separate object with equal text.
    EXPECT_EQ(copy.copyCC(), stored->copyCC());
    EXPECT_EQ(copy.copyRecipients(), stored->copyRecipients());
    EXPECT_NE(copy.copyBodyText(), stored->copyBodyText());
    QString plain;
    copy.copyBodyText()->getPlainText(plain);
    EXPECT_EQ(plain, m.plainBody);
    EXPECT_EQ(copy.copyBodyText()->charset(), m.charset);
    EXPECT_EQ(copy.subject(), m.subject);
    EXPECT_EQ(copy.sendService(), 3);
    EXPECT_EQ(copy.sensitivity(), 2);
    ASSERT_NE(copy.sendRec(), nullptr);
    // The record is equal byte for byte, although the copy reports no record number.
    EXPECT_EQ(copy.sendRec()->b, stored->sendRec()->b);
    // A new item with a record reads it: the recipient, and received from the Status bit alone.
    EXPECT_EQ(copy.copyRecipient()->emailAddress(), m.toAddress);
    EXPECT_TRUE(copy.isReceived());
}

TEST(MailRead, ToggleFromTo)
{
    MailSession s;
    DevMail m = plainMail();
    const auto item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    // Swaps sender and recipient in the address objects and in the record together; the checks
    // below look at both, since either could be left behind.
    item->toggleFromTo();
    EXPECT_EQ(item->copyFrom()->emailAddress(), m.toAddress);
    EXPECT_EQ(item->copyFrom()->displayName(), m.toName);
    EXPECT_EQ(item->copyRecipient()->emailAddress(), m.fromAddress);
    EXPECT_EQ(item->copyRecipient()->displayName(), m.fromName);
    // The pointer leads into the item's own record, so it and the lambda below are good only as
    // long as the item lives.
    TSendRec* r = item->sendRec();
    const auto tag = [r](uint8_t t) { return QString::fromLatin1(_getstrbyid(r->Text(), TSendRec::kTextSize, t)); };
    EXPECT_EQ(tag(SR_TAG_TO_DISPLAY_NAME), m.fromName);
    EXPECT_EQ(tag(SR_TAG_TO), m.fromAddress);
    // The sender has one address, and it goes into both address tags of the recipient.
    EXPECT_EQ(tag(SR_TAG_TO_EMAIL), m.fromAddress);
    EXPECT_EQ(tag(SR_TAG_FROM_DISPLAY_NAME), m.toName);
    EXPECT_EQ(tag(SR_TAG_FROM), m.toAddress);
}

// ---------------------------------------------------------------------------------------------
// The archive's item factory and the account's queries on items

TEST(MailRead, ItemFactoryChoosesTheClass)
{
    MailSession s;
    // Builds a record with just the fields that decide the class; the others keep their defaults.
    const auto withKind = [](unsigned kind, uint8_t ext = 0, uint32_t flags = 0) {
        TSendRec r;
        r.setKind(kind);
        r.set_ExtDocType(ext);
        r.setFlags(flags);
        return r;
    };
    // The class a row expects; None means that the factory returns null.
    enum Made { None, Mail, Address, Appointment, Task };
    // The calendar flag outweighs the kind: the appointment row has the kind of an e-mail and
    // still has to become a calendar item. The fax, in contrast, stays a mail with or without its
    // flag.
    const struct
    {
        const char* what;
        TSendRec record;
        Made made;
    } rows[] = {
        {"e-mail", withKind(SR_KIND_EMAIL), Mail},
        {"DIrov", withKind(SR_KIND_DIROV), Mail},
        {"SMS", withKind(SR_KIND_SMS), Mail},
        {"kind 1", withKind(1), Mail},
        {"link", withKind(SR_KIND_EXTENDED, SR_EXT_LINK), Mail},
        {"TV programme", withKind(SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM), Mail},
        {"document 0x20", withKind(SR_KIND_EXTENDED, 0x20), Mail},
        {"fax with Flags bit 18", withKind(SR_KIND_FAX, 0, SR_FLAG_EXT_DOC_TYPE_10), Mail},
        {"appointment", withKind(SR_KIND_EMAIL, 0, SR_FLAG_CALENDAR), Appointment},
        {"fax", withKind(SR_KIND_FAX), Mail},
        {"voice", withKind(SR_KIND_SOUND), Mail},
        {"task", withKind(SR_KIND_EXTENDED, SR_EXT_TASK), Task},
        {"address without address record", withKind(SR_KIND_ADDRESS), None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The 5 is a free choice; it has to come back as the record number, although no such
        // record is stored.
        const auto item = s.archive->newItemWithSendRec(row.record, 5);
        EXPECT_EQ(item != nullptr, row.made != None);
        if (row.made == Appointment) {
            EXPECT_NE(std::dynamic_pointer_cast<CApiCalendarItem>(item), nullptr);
        }
        // An appointment goes through the mail checks too, because its object must also cast to
        // CApiMailItem.
        if (row.made == Mail || row.made == Appointment) {
            const auto mail = std::dynamic_pointer_cast<CApiMailItem>(item);
            ASSERT_NE(mail, nullptr);
            EXPECT_EQ(mail->recordNo(), 5);
            EXPECT_TRUE(mail->hasSendRecCopy());
            EXPECT_EQ(mail->parent(), s.archive);
        }
        if (row.made == Task) {
            const auto task = std::dynamic_pointer_cast<CApiTaskItem>(item);
            ASSERT_NE(task, nullptr);
            EXPECT_EQ(task->recordNo(), 5);
            EXPECT_EQ(task->getType(), ITEMTYPE_TASK);
        }
    }

    // Items made from a bare type number are new ones; numbers such as 0, 3 and 13 give null.
    const struct
    {
        int32_t type;
        Made made;
    } types[] = {{1, Address}, {2, Mail}, {8, Mail}, {0, None}, {3, None}, {7, Appointment}, {12, Task}, {13, None}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        const auto item = s.archive->newItemWithType(t.type);
        EXPECT_EQ(item != nullptr, t.made != None);
        if (t.made == Address) {
            EXPECT_NE(std::dynamic_pointer_cast<CApiAddressItem>(item), nullptr);
        } else if (t.made == Appointment) {
            EXPECT_NE(std::dynamic_pointer_cast<CApiCalendarItem>(item), nullptr);
        } else if (t.made == Task) {
            EXPECT_NE(std::dynamic_pointer_cast<CApiTaskItem>(item), nullptr);
        } else if (t.made == Mail) {
            EXPECT_EQ(item->recordNo(), CApiMessageItem::kNotStored);
            // Type 8 starts with a blank record and type 2 with none, so code working on a new
            // mail must check sendRec for null.
            EXPECT_EQ(item->sendRec() != nullptr, t.type == 8);
            if (t.type == 8) {
                EXPECT_EQ(item->sendRec()->b, TSendRec().b);
            }
        }
    }

    // By id: a position of the archive, an item path, nothing else.
    const DevStoredMail stored = s.put(plainMail());
    // The same mail is found by its path, and the item gets the record number although the caller
    // did not give it.
    auto item = std::dynamic_pointer_cast<CApiMailItem>(s.archive->newItemFromID(QVariant(stored.item), 34));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->recordNo(), stored.recno);
    EXPECT_EQ(item->subject(), plainMail().subject);
    // One mail is stored, so the position after it has no record.
    EXPECT_EQ(s.archive->newItemFromID(QVariant(stored.recno + 1), 34), nullptr);
    EXPECT_EQ(s.archive->newItemFromID(QVariant(2.0), 34), nullptr);
    EXPECT_EQ(s.archive->newItemFromID(QVariant(), 34), nullptr);
}

TEST(MailRead, AccountQueriesOnItems)
{
    MailSession s;
    DevMail m = plainMail();
    m.record.setFlagsEx(0x00040000);  // bit 18: incomplete
    const DevStoredMail stored = s.put(m);
    const auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    // The variant must hold a pointer to the base class CApiMessageItem. QVariant tells types
    // apart exactly, so a pointer to CApiMailItem would be another type to whoever unpacks it.
    const QVariant param = QVariant::fromValue(std::shared_ptr<CApiMessageItem>(item));

    // 22: the record with its number.
    item->sendRec()->setRecno(0);
    // The number in the item's record was set to 0 just before, so the right number in the
    // returned bytes has to come from the item itself.
    const QByteArray record = s.account->newExecCommand(22, param).toByteArray();
    ASSERT_EQ(record.size(), qsizetype(TSendRec::kSize));
    TSendRec r;
    std::memcpy(r.bytes(), record.constData(), TSendRec::kSize);
    EXPECT_EQ(r.recno(), uint32_t(stored.recno));

    // 24: incomplete by FlagsEx bits 18 and 19.
    EXPECT_TRUE(item->isIncomplete());
    item->sendRec()->setFlagsEx(0x00080000);
    EXPECT_TRUE(item->isIncomplete());
    // Replaces the whole field by a flag that is neither bit 18 nor bit 19.
    item->sendRec()->setFlagsEx(SR_FLAGEX_UTF8_BODY);
    EXPECT_FALSE(item->isIncomplete());

    // 30: changed on the server?
    EXPECT_EQ(s.account->newExecCommand(30, param), QVariant(false));
    // The answer above was false although the item's copy has other FlagsEx by now, so command 30
    // does not compare whole records. A changed Status, written next, does count.
    TSendRec server = s.storedRecord(stored);
    server.setStatus(uint16_t(server.Status() | 0x400));
    ASSERT_EQ(s.store().writeRecord(s.local(s.inbox()), 34, stored.recno,
                                    QByteArray(reinterpret_cast<const char*>(server.bytes()), TSendRec::kSize)),
              stored.recno);
    EXPECT_EQ(s.account->newExecCommand(30, param), QVariant(true));

    // 38: the item of a path.
    const QVariant made = s.account->newExecCommand(38, QVariant(stored.item));
    // Unpacked as the base class first, the type the variant holds, and then cast down.
    const auto byPath = std::dynamic_pointer_cast<CApiMailItem>(made.value<std::shared_ptr<CApiMessageItem>>());
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(byPath->recordNo(), stored.recno);
    EXPECT_EQ(byPath->archivePath().compare(s.inbox(), Qt::CaseInsensitive), 0);
    // An unknown path gives an invalid variant, so isValid is enough to tell that there is no
    // item.
    EXPECT_FALSE(s.account->newExecCommand(38, QVariant(s.inbox() + QStringLiteral("\\NOSUCH"))).isValid());

    // 47: the record number read again.
    EXPECT_EQ(s.account->newExecCommand(47, param), QVariant(true));
    EXPECT_EQ(item->recordNo(), stored.recno);
    // Moves the item's number to a position without a record, which command 47 must answer with
    // false.
    item->setRecordNo(stored.recno + 40);
    EXPECT_EQ(s.account->newExecCommand(47, param), QVariant(false));

    // Anything but a shared mail item is no item; an item without record number gives nothing.
    for (const int32_t command : {22, 24, 30})
        EXPECT_FALSE(s.account->newExecCommand(command, QVariant(QStringLiteral("text"))).isValid()) << command;
    // Without a record number command 24 answers with an invalid variant, while isIncomplete
    // called directly says false.
    item->setRecordNo(CApiMessageItem::kNotStored);
    EXPECT_FALSE(s.account->newExecCommand(24, param).isValid());
    EXPECT_FALSE(s.account->newExecCommand(30, param).isValid());
    EXPECT_FALSE(item->isIncomplete());
}

// ---------------------------------------------------------------------------------------------
// The whole mail: addresses, body, pictures, attachments and options

namespace {

// Gives the same bytes on each run: with seed 1 they start 1, 32, 63, and the one at index 9 is
// 280 & 0xFF, or 24. As 31 is odd, 256 bytes in a row hold each value once, NUL, CR and LF among
// them, so a read that treats the data as text would show.
QByteArray binaryBytes(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

// The bytes of an attachment's side file, read through the attachment's own path.
QByteArray attachmentBytes(const std::shared_ptr<CApiAccount>& account, const CApiAttachment& attachment)
{
    QString path;
    // Failures come back as a readable text in place of the bytes, so the comparison in the test
    // fails and names the reason.
    if (attachment.getPath(path) != 0)
        return "<no side file>";
    CApiFile file(account);
    if (!file.open(path, APIFILE_BINARY, APIFILE_SH_DENYNO))
        return "<not opened>";
    QByteArray all;
    std::array<char, 4000> block;
    // Reads until a call returns 0 or less, so an error in the middle shows as too few bytes. If
    // the blocks come back full, the 12,345 bytes of the PDF take four of them, the last with 345.
    for (int32_t n; (n = file.read(block.data(), int32_t(block.size()))) > 0;)
        all.append(block.data(), n);
    return all;
}

// A mail with each part filled, and with values chosen so that a mix-up of sources shows.
DevMail fullMail()
{
    DevMail m;
    m.record.setKind(SR_KIND_EMAIL);
    m.record.setStatus(SR_STATUS_RECEIVED);
    m.record.setPriority(2);
    m.record.setValidation(1);
    m.subject = QStringLiteral("Angebot f\u00fcr 2026");
    m.fromAddress = QStringLiteral("bernd@qorvel.example");
    m.fromName = QStringLiteral("Bernd");
    m.toAddress = QStringLiteral("anna@qorvel.example");
    m.toName = QStringLiteral("Anna Berger");
    // Differs from fromName, so the test can see that the full name wins over the one in the
    // record.
    m.fullNameFrom = QStringLiteral("Bernd Kurz (B\u00fcro)");
    // The comma in the second name must not split the entry in two, and the third entry has an
    // address without a name.
    m.to = {{QStringLiteral("Anna Berger"), QStringLiteral("anna@qorvel.example")},
            {QStringLiteral("Smith, John"), QStringLiteral("smith@x.example")},
            {QString(), QStringLiteral("plain@x.example")}};
    m.cc = {{QStringLiteral("Carla M\u00fcller"), QStringLiteral("carla@x.example")},
            {QStringLiteral("Dieter"), QStringLiteral("dieter@x.example")}};
    m.bcc = {{QString(), QStringLiteral("hidden@x.example")}};
    m.replyTo = {{QStringLiteral("Projektb\u00fcro"), QStringLiteral("projects@x.example")}};
    m.utf8 = true;
    m.charset = QStringLiteral("utf-8");
    m.htmlCharset = QStringLiteral("utf-8");
    m.plainBody = QStringLiteral("Hallo Anna,\r\nanbei das Angebot \u2013 500 \u20ac.\r\n");
    m.html = kUtf8Meta + QStringLiteral("<html><body><p>Hallo Anna,</p><img src=\"cid:logo@x.example\">"
                                        "<p>anbei das Angebot \u2013 500 \u20ac.</p><img src=\"cid:chart@x.example\">"
                                        "</body></html>");
    // A picture names its attachment by file name, not by position, so both names here must occur
    // in the attachment list below.
    m.pictures = {{QStringLiteral("logo@x.example"), QStringLiteral("logo.png")},
                  {QStringLiteral("chart@x.example"), QStringLiteral("chart.png")}};
    // The first picture has no description and the second brings its own, to show when the content
    // id is filled in. The sizes range from less than one read block to several.
    m.attachments = {
        {QStringLiteral("logo.png"), QString(), binaryBytes(700, 1), 0x108, 1'000'000},
        {QStringLiteral("chart.png"), QStringLiteral("cid:chart@x.example"), binaryBytes(5000, 2), 0x108, 1'000'100},
        {QStringLiteral("Angebot 2026.pdf"), QStringLiteral("Angebot"), binaryBytes(12345, 3), 0, 1'000'200},
    };
    m.sendService = 5;
    m.sensitivity = 2;
    m.sendTime = 1'234'567;
    m.optionFlags = 0x1F;
    m.optionSender = QStringLiteral("office@x.example");
    return m;
}

}  // namespace

TEST(MailRead, FullMailReadsBackExactly)
{
    MailSession s;
    const DevMail m = fullMail();
    const DevStoredMail stored = s.put(m);
    const auto item = s.open(stored);
    ASSERT_NE(item, nullptr);

    EXPECT_EQ(item->subject(), m.subject);
    EXPECT_EQ(linesOf(item->copyRecipients()), linesOf(m.to));
    EXPECT_EQ(linesOf(item->copyCC()), linesOf(m.cc));
    EXPECT_EQ(linesOf(item->copyBCC()), linesOf(m.bcc));
    EXPECT_EQ(linesOf(item->copyReplyTo()), linesOf(m.replyTo));
    const auto from = item->copyFrom();
    // Here the name comes from fullNameFrom, not from the record as in the plain mail.
    EXPECT_EQ(from->displayName(), m.fullNameFrom);
    EXPECT_EQ(from->emailAddress(), m.fromAddress);
    EXPECT_EQ(item->copyRecipient()->displayName(), m.toName);

    const auto body = item->copyBodyText();
    QString text;
    body->getHtmlText(text);
    EXPECT_EQ(text, m.html);
    body->getPlainText(text);
    EXPECT_EQ(text, m.plainBody);
    EXPECT_EQ(body->textType(), TEXTTYPE_HTML);
    EXPECT_EQ(body->charset(), m.charset);
    // The suffix is the position of the attachment counted from one: logo.png is first in the list
    // and gets .$01.
    const QHash<QString, QString> cids{{QStringLiteral("logo@x.example"), stored.item + QStringLiteral(".$01")},
                                       {QStringLiteral("chart@x.example"), stored.item + QStringLiteral(".$02")}};
    EXPECT_EQ(body->cidDict(), cids);

    const auto attachments = item->copyAttachments();
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->getCount(), int32_t(m.attachments.size()));
    for (int i = 0; i < attachments->getCount(); ++i) {
        SCOPED_TRACE(i);
        const auto a = attachments->copyItemAtIndex(i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->strFileName(), m.attachments[i].fileName);
        EXPECT_EQ(a->fileSize(), m.attachments[i].bytes.size());
        EXPECT_EQ(a->slFileTime(), m.attachments[i].fileTime);
        EXPECT_EQ(a->flagsN(), m.attachments[i].flags);
        EXPECT_EQ(a->position(), i);
        EXPECT_EQ(attachmentBytes(s.account, *a), m.attachments[i].bytes);
    }
    // A picture without description is described by its content id.
    EXPECT_EQ(attachments->copyItemAtIndex(0)->strDescription(), QStringLiteral("cid:logo@x.example"));
    EXPECT_EQ(attachments->copyItemAtIndex(1)->strDescription(), m.attachments[1].description);
    EXPECT_EQ(attachments->copyItemAtIndex(2)->strDescription(), m.attachments[2].description);
    // The lookup works with the description that was derived from the content id, and finds the
    // object in the list, not a copy.
    EXPECT_EQ(attachments->copyItemWithString(QStringLiteral("cid:logo@x.example")), attachments->copyItemAtIndex(0));

    QString file, description;
    EXPECT_EQ(item->cidToFileName(QStringLiteral("chart@x.example"), file, description).compare(
                  stored.item + QStringLiteral(".$02"), Qt::CaseInsensitive), 0);
    // The description given here is the picture's file name, not the description of the
    // attachment.
    EXPECT_EQ(description, QStringLiteral("chart.png"));
    // Content ids are compared with case, and a miss empties the description left from the call
    // before.
    EXPECT_EQ(item->cidToFileName(QStringLiteral("CHART@x.example"), file, description), QString());
    EXPECT_EQ(description, QString());

    const auto options = item->copyOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->priority(), 2);
    EXPECT_EQ(options->validation(), 1);
    // The mail was stored with 0x1F; the two lowest bits do not appear in extensionFlags, which
    // leaves 0x1C.
    EXPECT_EQ(options->extensionFlags(), 0x1C);
    ASSERT_NE(options->senderAddress(), nullptr);
    EXPECT_EQ(options->senderAddress()->emailAddress(), m.optionSender);
    EXPECT_EQ(options->senderAddress()->displayName(), QString());
    EXPECT_EQ(item->sendService(), 5);
    EXPECT_EQ(item->sensitivity(), 2);
    EXPECT_EQ(item->getSendTime(), 1'234'567u);
}

TEST(MailRead, PictureTableEdgeCases)
{
    MailSession s;
    // The picture of the eleventh attachment maps to side file 0B; an entry that is not terminated
    // and a cut entry at the end are passed over; a picture whose file is no attachment maps to
    // nothing.
    DevMail m = fullMail();
    m.attachments.clear();
    // Eleven are needed because position 11 is the first to have the same digit count in decimal
    // and hex but another text: it must give 0B, not 11.
    for (int i = 0; i < 11; ++i)
        m.attachments.append({QStringLiteral("p%1.png").arg(i), QString(), binaryBytes(10, i), 0x108, 0});
    QByteArray table = DevMailFixture::pictureEntry({QStringLiteral("eleven@x"), QStringLiteral("p10.png")});
    QByteArray unterminated = DevMailFixture::pictureEntry({QStringLiteral("bad@x"), QStringLiteral("p1.png")});
    // Fills the whole content-id field of 255 bytes, leaving no terminator in it.
    unterminated.replace(0, 255, QByteArray(255, 'c'));
    table += unterminated;
    table += DevMailFixture::pictureEntry({QStringLiteral("none@x"), QStringLiteral("missing.png")});
    table += DevMailFixture::pictureEntry({QStringLiteral("first@x"), QStringLiteral("P0.PNG")});
    // 200 bytes end inside the content-id field, so this entry has no file name at all.
    table += DevMailFixture::pictureEntry({QStringLiteral("cut@x"), QStringLiteral("p2.png")}).left(200);
    m.extraProperties = {{16, binaryProperty(table)}};
    DevStoredMail stored = s.put(m);
    auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    const QHash<QString, QString> cids{{QStringLiteral("eleven@x"), stored.item + QStringLiteral(".$0B")},
                                       {QStringLiteral("first@x"), stored.item + QStringLiteral(".$01")}};
    EXPECT_EQ(item->copyBodyText()->cidDict(), cids);

    // A record with tag 46 keeps its pictures elsewhere: the table is not mapped.
    _addstrbyid(m.record.Text(), TSendRec::kTextSize, "elsewhere", -1, SR_TAG_UNMAPPED_RESOURCES);
    // Compared with the item before, the tag in the record is the one thing that has changed.
    item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->copyBodyText()->cidDict().isEmpty());
    // The tag turns off the mapping alone; the HTML body is still read.
    EXPECT_EQ(item->copyBodyText()->textType(), TEXTTYPE_HTML);

    // A plain mail does not map its table.
    m = fullMail();
    // The mail was built afresh, so the tag and the handmade table are gone, and the missing HTML
    // alone decides.
    m.html.clear();
    item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->copyBodyText()->textType(), TEXTTYPE_PLAIN);
    EXPECT_TRUE(item->copyBodyText()->cidDict().isEmpty());
}

TEST(MailRead, InlineTextOfTheAttachmentList)
{
    MailSession s;
    // The flags 0x100 make an entry inline; the second lambda differs in nothing but that.
    const auto inlined = [](const char* name) { return DevMailAttachment{QString::fromLatin1(name), QString(), "x", 0x100, 0}; };
    const auto plain = [](const char* name) { return DevMailAttachment{QString::fromLatin1(name), QString(), "x", 0, 0}; };
    // The extension decides, in either case. For an HTML body an inline HTML entry ends the search
    // with false, even though c.txt follows; for a plain body the same entry is passed over and
    // c.txt gives true.
    const struct
    {
        const char* what;
        QList<DevMailAttachment> list;
        bool html;
        bool expected;
    } rows[] = {
        {"a text", {plain("a.htm"), inlined("b.TXT")}, true, true},
        {"HTML for an HTML body", {inlined("b.html"), inlined("c.txt")}, true, false},
        {"HTML for a plain body goes on", {inlined("b.HTM"), inlined("c.txt")}, false, true},
        {"other kinds go on", {inlined("b.doc"), inlined("c.txt")}, true, true},
        {"no inline entry", {plain("a.txt")}, false, false},
        {"no list", {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DevMail m = plainMail();
        m.attachments = row.list;
        const DevStoredMail stored = s.put(m);
        QString out = QStringLiteral("x");
        EXPECT_EQ(GetInlineText(s.account, stored.item, out, row.html), row.expected);
        // The text is emptied in each row, also where the result is true; the answer is in the
        // return value.
        EXPECT_EQ(out, QString());
    }
}

TEST(MailRead, DemoMailsReadThroughTheItem)
{
    // MailSession would log on in its constructor, but here the demo data has to be in place
    // before the logon.
    AccountSession s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    const auto in = s.account->copySpecialArchive(ApiArchiveType::InBox);
    ASSERT_NE(in, nullptr);
    // The positions 4, 5 and 6 follow from the order in which makeDemoData stores its mails; a
    // change there has to be carried over here.
    const auto rich = std::dynamic_pointer_cast<CApiMailItem>(in->newItemFromID(QVariant(4), 34));
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->subject(), QStringLiteral("Project kick-off"));
    EXPECT_EQ(rich->copyRecipients()->getCount(), 2u);
    EXPECT_EQ(rich->copyCC()->getCount(), 1u);
    EXPECT_EQ(rich->copyBodyText()->textType(), TEXTTYPE_HTML);
    EXPECT_EQ(rich->copyBodyText()->cidDict().size(), 2);
    EXPECT_EQ(rich->copyAttachments()->getCount(), 3);
    EXPECT_EQ(rich->copyOptions()->priority(), 3);
    const auto dirov = std::dynamic_pointer_cast<CApiMailItem>(in->newItemFromID(QVariant(5), 34));
    ASSERT_NE(dirov, nullptr);
    EXPECT_EQ(dirov->getType(), ITEMTYPE_DIROV);
    const auto sms = std::dynamic_pointer_cast<CApiMailItem>(in->newItemFromID(QVariant(6), 34));
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->getType(), ITEMTYPE_SMS);
    QString text;
    sms->copyBodyText()->getPlainText(text);
    EXPECT_EQ(text, QStringLiteral("Running 10 minutes late."));
}
