// Reading mail items end to end against the development server: fixture mails stored through the
// server's store (record, property file, body file, attachment list and side files) read back through
// the archive's item factory and the mail item: addresses, sender and recipient, body, content-id
// map, attachments, send options, DIrov and SMS items, malformed property data, the record queries
// and the account's numbered queries on items.
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/AddressList.h"
#include "QVAPI/ApiAddress.h"
#include "QVAPI/ApiAddressItem.h"
#include "QVAPI/ApiArchive.h"
#include "QVAPI/ApiMailItem.h"
#include "QVAPI/ItemBody.h"
#include "QVAPI/ServerStrings.h"
#include "AccountFixture.h"

#include <QFile>

#include <cstring>

namespace {

const QString kUtf8Meta = QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">");

// A logged-on session with Anna's inbox folder and the archive opened on it. The constructor uses
// EXPECT because the ASSERT macros return from the function, which a constructor does not allow; a
// failed setup is therefore reported, but the test body still runs.
struct MailSession : AccountSession
{
    std::shared_ptr<CApiArchive> archive;

    MailSession()
    {
        EXPECT_EQ(logon(), 0u);
        EXPECT_TRUE(store().makeFolder(inbox()));
        // The folder has to exist on the server before the archive is requested for it.
        archive = account->copyArchiveFromID(inbox());
        EXPECT_NE(archive, nullptr);
    }
    QString inbox() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in"); }
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    // Stores the mail in the inbox. A failure is recorded with the store's error text and an empty
    // DevStoredMail is returned, so the calling test goes on and fails again at its own checks.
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
        // The cast gives null when the factory returns nothing or an item of another class, so
        // callers assert on the result before using it.
        return std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored.recno), 34));
    }
    // Replaces the item's property file on the server.
    void replaceProperties(const DevStoredMail& stored, const DevPropertyMap& map)
    {
        // ASSERT leaves only this helper. The calling test continues even when the save failed.
        ASSERT_TRUE(DevPropertyFile::save(DevPropertyFile::forLocalPath(local(stored.item)), map));
    }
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

// Flattens an address list into name and address pairs, so that lists can be compared with
// EXPECT_EQ and failures print both sides. A null list gives the same result as an empty one, and
// elements without an address object are left out.
Lines linesOf(const std::shared_ptr<CApiAddresses>& list)
{
    Lines out;
    if (!list)
        return out;
    for (const CApiAddressElement& e : list->arrAddresses())
        if (e.address)
            out.emplace_back(e.address->displayName(), e.address->emailAddress());
    return out;
}

// The same form for the recipients a fixture mail was built from, which makes the stored and the
// read side directly comparable.
Lines linesOf(const QList<DevMailAddress>& list)
{
    Lines out;
    for (const DevMailAddress& a : list)
        out.emplace_back(a.name, a.address);
    return out;
}

// The bytes go into the property as given; callers supply line ends and encoded text themselves.
DevProperty stringProperty(const QByteArray& bytes)
{
    return {4096, bytes};
}

DevProperty binaryProperty(const QByteArray& bytes)
{
    return {4097, bytes};
}

// Copies the value as four bytes in the machine's own byte order. The malformed data test relies
// on this being the size the reader accepts for a number.
DevProperty longProperty(int32_t value)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &value, 4);
    return {1, b};
}

// The base mail that tests adapt. It sets no reply-to, copies, send service or sensitivity, so the
// defaults of those can be checked. The body holds a euro sign, which ISO 8859-1 cannot express
// although that charset is named; the text is still expected back unchanged.
DevMail plainMail()
{
    DevMail m;
    m.record.setKind(SR_KIND_EMAIL);
    m.record.setStatus(SR_STATUS_RECEIVED);
    m.record.setStatusTime(1'000'000);
    m.record.setSendTime(999'000);
    m.subject = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln");
    m.fromAddress = QStringLiteral("bernd@qorvel.example");
    m.fromName = QStringLiteral("Bernd Kurz");
    m.toAddress = QStringLiteral("anna@qorvel.example");
    m.toMail = QStringLiteral("anna@qorvel.example");
    m.toName = QStringLiteral("Anna Berger");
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
    // Creating the item and asking for its type and subject does not read the content yet. This
    // check has to stay ahead of copyBodyText, which triggers the reading and sets the flag.
    EXPECT_FALSE(item->comParsed());

    const auto body = item->copyBodyText();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(item->comParsed());
    QString text;
    body->getPlainText(text);
    EXPECT_EQ(text, mail.plainBody);
    // The variable still holds the plain text, so an empty result proves that getHtmlText
    // overwrites its argument when there is no HTML part.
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
    // The record was stored with a send time of 999,000, so 0 shows that getSendTime does not fall
    // back on the record.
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
    // The kind in the record alone decides the item type here; the rest of the mail is built the
    // same way for each row.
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
        // Differs from toAddress in each row, so the destination check below shows which of the
        // two fields getDestination uses.
        m.toMail = QStringLiteral("fallback@qorvel.example");
        m.fromAddress = QStringLiteral("bernd@qorvel.example");
        m.utf8 = true;
        m.plainBody = QStringLiteral("Bitte zur\u00fcckrufen: %1").arg(QString::fromLatin1(row.number));
        // No property file at all: the body is read, the lists stay empty.
        const auto item = s.open(s.put(m));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getType(), row.type);
        QString destination;
        EXPECT_EQ(item->getDestination(destination), 0);
        EXPECT_EQ(destination, QString::fromLatin1(row.number));
        QString text;
        item->copyBodyText()->getPlainText(text);
        EXPECT_EQ(text, m.plainBody);
        EXPECT_EQ(item->copyRecipients()->getCount(), 0u);
        EXPECT_EQ(item->copyFrom()->emailAddress(), m.fromAddress);
        // Must follow copyBodyText, which has already read the content. The result is 1 even with
        // an empty path, whereas a first reading that fails returns 0.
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
    // Property 25 is the To list, 242 the send service and 310 the sensitivity. A number of the
    // wrong size leaves its default, -1 or 0, without spoiling its neighbours: in the last row 242
    // is refused while 310 still yields 2. In the unclosed quote row only the damaged line is
    // lost. The NUL row passes its length of 36 explicitly, since a plain C string would end at
    // the NUL and the second address would never reach the server.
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
        // Rows without property 25 expect an empty list, so the default recipient must not be
        // stored.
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
        // The inner block closes the file, and so flushes it, before the item reads it. Truncating
        // matters too: otherwise the tail of the valid property file would remain behind the new
        // bytes.
        QFile f(DevPropertyFile::forLocalPath(s.local(stored.item)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("NOTPROPS and some bytes");
    }
    auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    QString path;
    item->getTextFileName(path);
    // This is the first reading, made directly to see its result. It returns 0 for the unusable
    // file, yet comParsed is set afterwards, so a failed attempt counts as done.
    EXPECT_EQ(ParseSMTPContent(*item, path, item->sendRec()), 0);
    EXPECT_TRUE(item->comParsed());
    QString text;
    item->copyBodyText()->getPlainText(text);
    EXPECT_EQ(text, m.plainBody);
    EXPECT_EQ(item->copyRecipients()->getCount(), 0u);
    // The charset is kept in the property file, so it is lost with it, while the body text comes
    // from its own file.
    EXPECT_EQ(item->copyBodyText()->charset(), QString());
    // The file is now valid and names one recipient. A count that stays 0 shows that the flag, not
    // the state of the file, decides whether the item reads again.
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
    // The first list requested triggers the one reading, so it must come before the properties are
    // replaced.
    EXPECT_EQ(linesOf(item->copyCC()), linesOf(m.cc));
    // What the server holds now is not read again.
    s.replaceProperties(stored, {{26, stringProperty("other@x.example\r\nmore@x.example\r\n")},
                                 {25, stringProperty("new@x.example")}});
    EXPECT_EQ(linesOf(item->copyCC()), linesOf(m.cc));
    // The To list was not requested before the replacement, yet it shows the old recipient: the
    // single reading fills the other lists as well, not just the one asked for.
    EXPECT_EQ(linesOf(item->copyRecipients()), linesOf(m.to));
}

TEST(MailRead, AddressListsOfAnyLength)
{
    MailSession s;
    // A To list of many packets and one just over the buffer limit: only its beginning is read, and
    // the last byte of the buffer is the terminator.
    QByteArray many;
    Lines expected;
    // An entry takes 33 to 39 bytes depending on the digits of its number, so 40,000 bytes need
    // more than a thousand entries. The expected list grows alongside, which also checks the
    // order.
    for (int i = 0; many.size() < 40000; ++i) {
        const QString name = QStringLiteral("Empf\u00e4nger %1").arg(i);
        const QString address = QStringLiteral("user%1@x.example").arg(i);
        // Names are stored in the DOS Latin encoding, not in UTF-8; the umlaut in each name would
        // show a wrong conversion.
        many += '"' + StringCustom::cStringUsingDOSLatinEncoding(name) + "\" <" + address.toLatin1() + ">\r\n";
        expected.emplace_back(name, address);
    }
    DevMail m = plainMail();
    // This property 25 takes the place of the To list that the mail's own recipient would produce,
    // which is why m.to need not be cleared.
    m.extraProperties = {{25, stringProperty(many)}};
    auto item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(linesOf(item->copyRecipients()), expected);

    const QByteArray line = "0123456789@x.example\r\n";  // 22 bytes
    QByteArray huge;
    huge.reserve(10'000'100);
    // Ends at exactly 10,000,100 bytes, which is 454,550 lines of 22 bytes. The reserved size is
    // therefore never exceeded, and the text is 101 bytes longer than what can be read.
    while (huge.size() < 10'000'100)
        huge += line;
    m.extraProperties = {{25, stringProperty(huge)}};
    item = s.open(s.put(m));
    ASSERT_NE(item, nullptr);
    // The count is asserted, not just expected, because the lines below index up to the last
    // element and would reach past the end of a shorter list.
    const auto to = item->copyRecipients();
    // 9,999,999 bytes of text: 454,545 whole lines and the first 9 bytes of the next one.
    ASSERT_EQ(to->getCount(), 454'546u);
    EXPECT_EQ(to->copyItemAtIndex(0).address->emailAddress(), QStringLiteral("0123456789@x.example"));
    // 454,545 lines fill 9,999,990 bytes, leaving 9 for the next. That fragment has neither an @
    // nor a line end, but it is still taken as an address.
    EXPECT_EQ(to->copyItemAtIndex(454'545).address->emailAddress(), QStringLiteral("012345678"));
}
