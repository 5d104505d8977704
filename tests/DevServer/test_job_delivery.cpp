// Delivery of jobs on the development server: hand-made job files (with their property file,
// attachment list and side files) are put into the API folder and taken over as a hand-over does;
// the server files each item where the job says: the in-box of a user of this server, the sender's
// out-box, an archive; fax, SMS and outside addresses leave only the sender's copy; a job it cannot
// parse or deliver goes to the failed area with its reason.
#include "DevServer/DevServer.h"
#include "DevServer/JobDelivery.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// The default sender of handOver; the out-box checked in most tests is hers.
constexpr int32_t kAnna = 7;
constexpr int32_t kBernd = 8;
const QByteArray kAnnaMail = "anna@qorvel-dev.example";   // from the login and the server name
const QByteArray kBerndMail = "bernd.kurz@firma.example";  // configured

// Reads one tagged string from a record. The lookup works on a local copy, so the caller's record
// stays const, and the result owns its bytes. A tag that is not in the record comes back as an
// empty array, which several tests rely on.
QByteArray stringOf(const TSendRec& r, uint8_t tag)
{
    TSendRec copy = r;
    return QByteArray(_getstrbyid(copy.Text(), TSendRec::kTextSize, tag));
}

// Text property with the bytes exactly as given: nothing is converted and no terminator is added,
// so the caller chooses the encoding.
DevProperty stringProperty(const QByteArray& bytes)
{
    return {4096, bytes};
}

DevProperty binaryProperty(const QByteArray& bytes)
{
    return {4097, bytes};
}

DevProperty longProperty(uint32_t value)
{
    // The four bytes have to exist before put32 writes into them, since it fills the buffer in
    // place.
    QByteArray b(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(b.data()), 0, value);
    return {1, b};
}

// A job as a client leaves it in the API folder: the job file under its final name and side files.
struct HandMadeJob
{
    // The job file carries this name without an extension, and each side file adds its own to it.
    // Paths inside the job's content have to use the same stem, or the server looks for files that
    // were not written.
    QString stem;
    QByteArray content;
    DevPropertyMap properties;            // written as "<stem>.0tx" when not empty
    // handOver derives the list and the numbered files from this, so they agree with each other.
    // Tests that need them to disagree leave it empty and use extra.
    QList<DevMailAttachment> attachments;  // "<stem>.$00" and "<stem>.$01" …
    std::map<QString, QByteArray> extra;   // further side files by name
};

// A record read back from an archive together with its item path. The path comes from the record's
// own file name tag and is in server notation; properties and side files are reached through it.
struct StoredItem
{
    TSendRec record;
    QString item;
};

// A server with two users and the helpers to put a job in and look at what was filed. Folders are
// named by server paths throughout, and local() turns them into file system paths right before a
// file is touched. Tests that count items need a session of their own, since nothing is cleared
// between hand-overs.
struct DeliverySession
{
    TestServer ts;

    DeliverySession()
    {
        // Anna has no configured address, so the server has to form hers from the login; Bernd has
        // one, and his login alone finds him as well. This covers both ways of finding a
        // recipient.
        const struct
        {
            int32_t id;
            const char* login;
            const char* name;
            QByteArray mail;
        } users[] = {{kAnna, "anna", "Anna Berger", {}}, {kBernd, "bernd", "Bernd Kurz", kBerndMail}};
        for (const auto& u : users) {
            DevUser user;
            user.id = u.id;
            user.login = QString::fromLatin1(u.login);
            user.displayName = QString::fromLatin1(u.name);
            user.password = QStringLiteral("s3cret");
            user.mailAddress = QString::fromLatin1(u.mail);
            // Goes straight into the running server's configuration, so it has to happen before
            // the first hand-over looks up a sender or recipient.
            ts.server().config().users.append(user);
        }
    }

    DevStore& store() { return ts.server().store(); }
    // A path that maps to no local file becomes an empty string; reading it then gives "<missing>"
    // and the comparison fails, without a crash.
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }
    QString apiPath() { return store().apiPath(); }
    // userFolder ends in a separator, so the folder name is appended without one.
    QString inbox(int32_t user) { return store().userFolder(user) + QStringLiteral("in"); }
    QString outbox(int32_t user) { return store().userFolder(user) + QStringLiteral("out"); }

    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        // A failed assertion leaves this function only; the calling test goes on with the file
        // missing.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write(bytes);
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        // The placeholder tells a file that is not there from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Puts the job's files into the API folder and takes it over for the user.
    DevReceivedJob handOver(const HandMadeJob& job, int32_t user = kAnna)
    {
        // Job lines name files in server notation, but the files themselves are written through
        // the local path.
        const QString api = local(apiPath()) + QLatin1Char('/');
        write(api + job.stem, job.content);
        // An empty map writes no file at all. The failure tests use this to name a property file
        // that never came.
        if (!job.properties.empty()) {
            EXPECT_TRUE(DevPropertyFile::save(api + job.stem + QStringLiteral(".0tx"), job.properties));
        }
        if (!job.attachments.isEmpty()) {
            QByteArray list;
            // List entry i and the file numbered i + 1 are made in the same pass, since the server
            // matches them by position.
            for (qsizetype i = 0; i < job.attachments.size(); ++i) {
                list += DevMailFixture::listEntry(job.attachments[i]);
                // Two hexadecimal digits, zero filled and in capitals: the first attachment gets
                // "$01", the tenth "$0A". toUpper applies to the extension alone, so the path
                // keeps its case.
                write(api + job.stem + QStringLiteral(".$%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper(), job.attachments[i].bytes);
            }
            // Number 00 is the list itself, which is why the attachments start at 01.
            write(api + job.stem + QStringLiteral(".$00"), list);
        }
        // Written last, so an extra file of the same name replaces one made above.
        for (const auto& [name, bytes] : job.extra)
            write(api + name, bytes);
        // The result is complete when this returns, so tests can look at the folders without
        // waiting. A hand-over that is not taken is reported here and yields an empty result.
        const std::optional<DevReceivedJob> taken = ts.server().jobs().takeOver(user, api + job.stem);
        EXPECT_TRUE(taken);
        return taken.value_or(DevReceivedJob());
    }

    // Reads an archive's records back in the store's order. Tests rely on new items coming last:
    // they use back() for the latest one and indexes for earlier ones.
    std::vector<StoredItem> items(const QString& archive)
    {
        std::vector<StoredItem> out;
        for (const auto& [recno, bytes] : store().records(local(archive), 34)) {
            StoredItem s;
            // The record is a fixed block of kSize bytes, taken over as it is; every stored record
            // has to hold at least that many.
            std::memcpy(s.record.bytes(), bytes.constData(), TSendRec::kSize);
            s.item = QString::fromLatin1(stringOf(s.record, SR_TAG_FILE_NAME));
            out.push_back(s);
        }
        return out;
    }
    DevPropertyMap propertiesOf(const QString& item)
    {
        // A missing or unreadable file gives an empty map. A check that a property is absent
        // therefore proves something only next to one that finds another property present.
        return DevPropertyFile::load(DevPropertyFile::forLocalPath(local(item))).value_or(DevPropertyMap());
    }
    // The item path has no extension, so "001" gives the body or pages, "$00" the attachment list
    // and "$01" onwards the attachments.
    QByteArray sideFile(const QString& item, const QString& extension) { return read(local(item) + QLatin1Char('.') + extension); }
};

// The API folder as the job lines name it; handOver writes to the same folder through its local
// path.
const QString kApiServer = QStringLiteral("\\\\QORVEL-DEV\\QORVEL\\API\\");

QByteArray jobPath(const QString& stem, const char* extension)
{
    return (kApiServer + stem + QLatin1String(extension)).toLatin1();
}

// The mail of the first test: HTML with an inline picture and a file, to Bernd, an outside Cc and a
// blind copy.
HandMadeJob mailToBernd()
{
    HandMadeJob job;
    job.stem = QStringLiteral("K3F0A2M7");
    // The subject's bytes are DOS Latin 1 and stand before the switch, the body's euro sign is
    // UTF-8 and stands after it. The body ends with a line end of its own; the extra one in front
    // of "@@NewAttachment" belongs to the announcement and must not show up in the delivered text.
    job.content = "@@DATAFORMAT eMail\r\n"
                  "@@SETSRSTR 55 Anna Berger\r\n"
                  "@@UTF8COMMANDS 0\r\n"
                  "@@NUMBERLIST eMail: " + kBerndMail + "\r\n"
                  "@@NUMBERLIST eMail: partner@example.org|{cc}\r\n"
                  "@@NUMBERLIST eMail: hidden@example.org|{bcc}\r\n"
                  "@@UTF8BODY\r\n"
                  "@@SUBJECT Gr\x81\xE1" "e aus K\x94ln\r\n"
                  "@@COMMENTFILE " + jobPath(job.stem, ".0tx") + "\r\n"
                  "@@UTF8COMMANDS 1\r\n"
                  "Hallo Bernd,\r\nanbei das Bild. 3 \xE2\x82\xAC\r\n"
                  "\r\n@@NewAttachment " + jobPath(job.stem, ".JOB") + "\r\n";
    const QByteArray html = "<html><body><p>Hallo <b>Bernd</b> \xE2\x82\xAC</p><img src=\"cid:pic1\"></body></html>";
    // Connects the id used in the HTML's "cid:pic1" with the attachment of that file name.
    QByteArray cidTable = DevMailFixture::pictureEntry({QStringLiteral("pic1"), QStringLiteral("bild.png")});
    // Numbers 27 and 309 are there to be withheld from Bernd and kept for Anna; the others have to
    // reach him unchanged. Numbers 28 and 33 are left out because the server adds them itself.
    job.properties = {
        {1, stringProperty(html)},
        {16, binaryProperty(cidTable)},
        {25, stringProperty("\"Bernd Kurz\" <" + kBerndMail + ">")},
        {26, stringProperty("partner@example.org")},
        {27, stringProperty("hidden@example.org")},
        {230, stringProperty("utf-8")},
        {231, stringProperty("utf-8")},
        {242, longProperty(2)},
        {309, binaryProperty(QByteArray(430, '\x11'))},
        {310, longProperty(1)},
    };
    DevMailAttachment picture;
    picture.fileName = QStringLiteral("bild.png");
    picture.description = QStringLiteral("cid:pic1");
    picture.flags = 0x108;
    picture.fileTime = 0x12345678;
    picture.bytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(300, '\x7F');
    DevMailAttachment file;
    file.fileName = QString::fromUtf8("Angebot M\u00fcller \u20ac.pdf");  // DOS Latin 1 with the euro as 0x7F
    // 70004 bytes with a zero byte near the end. A copy that stops at 64 KiB or treats the content
    // as a string would lose the tail.
    file.bytes = QByteArray(70000, 'x') + QByteArray(1, '\0') + "end";
    // The order fixes the file numbers: the picture becomes "$01" and the document "$02".
    job.attachments = {picture, file};
    return job;
}

}  // namespace

// Follows one full mail through both copies. What Bernd gets and what Anna keeps are compared with
// the job's own data, so the differences between the two copies are exactly those checked.
TEST(JobDelivery, AnEMailToAUserLandsInTheInBoxAsACompleteItemAndTheSenderKeepsACopy)
{
    DeliverySession s;
    const HandMadeJob job = mailToBernd();
    // Taken before the hand-over, since the check further down can only show that the number
    // moved.
    const uint32_t counter = s.store().changeCounter(s.local(s.inbox(kBernd)));
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    // One in-box and one out-box. The outside Cc and the blind copy have no in-box here and add
    // nothing, and the in-box copy is listed first.
    ASSERT_EQ(received.delivered.size(), 2u);
    EXPECT_EQ(received.delivered[0].place, DevDeliveredItem::Place::InBox);
    EXPECT_EQ(received.delivered[0].userId, kBernd);
    EXPECT_EQ(received.delivered[1].place, DevDeliveredItem::Place::OutBox);
    EXPECT_EQ(received.delivered[1].userId, kAnna);
    EXPECT_NE(s.store().changeCounter(s.local(s.inbox(kBernd))), counter);  // the folder event went out

    // Bernd's in-box: the record ...
    const std::vector<StoredItem> in = s.items(s.inbox(kBernd));
    ASSERT_EQ(in.size(), 1u);
    const TSendRec& r = in[0].record;
    // The kind sits in the option bits from bit 12 up, so the constant is shifted before it is
    // compared.
    EXPECT_EQ(r.Options() & SR_OPT_KIND_MASK, SR_KIND_EMAIL << 12);
    EXPECT_EQ(r.Status(), SR_STATUS_RECEIVED);
    EXPECT_TRUE(r.FlagsEx() & SR_FLAGEX_UTF8_BODY);
    EXPECT_TRUE(r.Options() & SR_OPT_HAS_ATTACHMENTS);
    EXPECT_NE(r.SendTime(), 0u);
    // The subject came in DOS Latin 1, which is also the record's form, so the bytes are the same
    // as in the job.
    EXPECT_EQ(stringOf(r, SR_TAG_SUBJECT), QByteArray("Gr\x81\xE1" "e aus K\x94ln"));
    EXPECT_EQ(stringOf(r, SR_TAG_FROM), kAnnaMail);
    EXPECT_EQ(stringOf(r, SR_TAG_FROM_DISPLAY_NAME), QByteArray("Anna Berger"));
    // Names the To recipient alone; the Cc and the blind copy do not appear in this tag.
    EXPECT_EQ(stringOf(r, SR_TAG_TO), kBerndMail);
    EXPECT_EQ(stringOf(r, SR_TAG_TO_EMAIL), kBerndMail);
    EXPECT_EQ(stringOf(r, SR_TAG_TO_DISPLAY_NAME), QByteArray("Bernd Kurz"));
    EXPECT_EQ(in[0].item, received.delivered[0].item);
    EXPECT_TRUE(in[0].item.startsWith(s.inbox(kBernd) + QLatin1Char('\\'), Qt::CaseInsensitive));

    // ... the properties as the job carried them, without the blind copies and the answered record ...
    const DevPropertyMap props = s.propertiesOf(in[0].item);
    // The list leaves out 27 and 309 on purpose. Presence is asserted first because at() needs the
    // property to exist.
    for (uint32_t n : {1u, 16u, 25u, 26u, 230u, 231u, 242u, 310u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(props.count(n), 1u);
        EXPECT_EQ(props.at(n).type, job.properties.at(n).type);
        EXPECT_EQ(props.at(n).bytes, job.properties.at(n).bytes);
    }
    EXPECT_EQ(props.count(27), 0u);
    EXPECT_EQ(props.count(309), 0u);
    // Not in the job's file: the server adds the sender's display name.
    ASSERT_EQ(props.count(28), 1u);
    EXPECT_EQ(props.at(28).bytes, QByteArray("Anna Berger"));
    ASSERT_EQ(props.count(33), 1u);
    // Also added by the server: the four bytes hold the same time as the record, so the two cannot
    // drift apart.
    EXPECT_EQ(wire::u32(reinterpret_cast<const uint8_t*>(props.at(33).bytes.constData()), 0), r.SendTime());

    // ... the body and the attachments with their list.
    EXPECT_EQ(s.sideFile(in[0].item, QStringLiteral("001")), QByteArray("Hallo Bernd,\r\nanbei das Bild. 3 \xE2\x82\xAC\r\n"));
    const QByteArray list = s.sideFile(in[0].item, QStringLiteral("$00"));
    ASSERT_EQ(list.size(), 2 * DevMailFixture::kListEntrySize);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const DevMailAttachment& a = job.attachments[i];
        EXPECT_EQ(list.mid(i * DevMailFixture::kListEntrySize, DevMailFixture::kListEntrySize), DevMailFixture::listEntry(a));
        // The decimal digit after "$0" matches handOver's hexadecimal numbering for up to nine
        // attachments.
        EXPECT_EQ(s.sideFile(in[0].item, QStringLiteral("$0%1").arg(i + 1)), a.bytes);
    }
    EXPECT_EQ(list.mid(208 + 85, 20), QByteArray("Angebot M\x81ller \x7F.pdf"));

    // Anna's out-box: the sent copy with everything she wrote.
    const std::vector<StoredItem> out = s.items(s.outbox(kAnna));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].record.Status(), 0);
    EXPECT_EQ(stringOf(out[0].record, SR_TAG_TO), kBerndMail);
    EXPECT_EQ(stringOf(out[0].record, SR_TAG_TO_DISPLAY_NAME), QByteArray("Bernd Kurz"));
    const DevPropertyMap sent = s.propertiesOf(out[0].item);
    // The blind copies and property 309 were taken out of Bernd's copy; the sender's copy has to
    // keep both.
    EXPECT_EQ(sent.count(27), 1u);
    EXPECT_EQ(sent.count(309), 1u);
    EXPECT_EQ(s.sideFile(out[0].item, QStringLiteral("$02")), job.attachments[1].bytes);

    // Nobody else got anything; the job stays among the received ones.
    EXPECT_TRUE(s.items(s.inbox(kAnna)).empty());
    EXPECT_TRUE(received.folder.startsWith(s.ts.server().jobs().receivedRoot()));
    EXPECT_TRUE(QFile::exists(received.folder + QLatin1Char('/') + job.stem));

    // Both copies carry the job's id, the topic of the mail's live comments; the next mail has
    // another, a fax none.
    EXPECT_NE(r.JobID(), 0u);
    // Two separate records, one per user, share the id, which ties them to the same conversation.
    EXPECT_EQ(out[0].record.JobID(), r.JobID());
    EXPECT_TRUE(IsLiveComments(r));
    ASSERT_FALSE(s.handOver({QStringLiteral("K3F0A2M9"), "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nHi", {}, {}, {}}).failed);
    ASSERT_FALSE(s.handOver({QStringLiteral("K3F0A2MA"), "@@NUMMER 0221 4711\r\nHi", {}, {}, {}}).failed);
    // In order of hand-over: index 0 is the first mail, 1 the second mail, 2 the fax.
    const std::vector<StoredItem> later = s.items(s.outbox(kAnna));
    ASSERT_EQ(later.size(), 3u);
    EXPECT_NE(later[1].record.JobID(), 0u);
    EXPECT_NE(later[1].record.JobID(), r.JobID());
    EXPECT_EQ(later[2].record.JobID(), 0u);
}

// Shows how a recipient line decides between a local in-box and an outside address. In each case
// the sender's out-box gets one item.
TEST(JobDelivery, RecipientsAreFoundByMailAddressOrLoginAndOthersAreFiledAsSent)
{
    // In the case with To and Cc, "bernd" and his mail address are the same user, so he gets one
    // copy; Anna, as blind copy, gets the other. Of the two SMS numbers the first is a Cc, so the
    // sent copy names "0171 2", the first To. With mixed channels the first number decides the
    // kind. "bernd" as a fax number reaches no in-box.
    const struct
    {
        const char* name;
        QByteArray content;
        // In the order in which the copies are delivered, which is compared too.
        std::vector<int32_t> inboxes;  // whose in-box gets a copy
        unsigned kind;                 // of the sent copy
        QByteArray to;                 // tag 1 of the sent copy
    } cases[] = {
        {"an outside address", "@@DATAFORMAT eMail\r\n@@UTF8COMMANDS 0\r\n@@NUMMER someone@example.org\r\nHi", {}, SR_KIND_EMAIL,
         "someone@example.org"},
        {"a login name", "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nHi", {kBernd}, SR_KIND_EMAIL, "bernd"},
        {"a configured address in other letters", "@@DATAFORMAT eMail\r\n@@NUMMER BERND.KURZ@FIRMA.EXAMPLE\r\nHi", {kBernd},
         SR_KIND_EMAIL, "BERND.KURZ@FIRMA.EXAMPLE"},
        {"an address made of login and server name", "@@DATAFORMAT eMail\r\n@@NUMMER anna@qorvel-dev.example\r\nHi", {kAnna},
         SR_KIND_EMAIL, kAnnaMail},
        {"the same user in To and Cc", "@@DATAFORMAT eMail\r\n@@NUMBERLIST eMail: bernd\r\n@@NUMBERLIST eMail: " + kBerndMail
                                           + "|{cc}\r\n@@NUMBERLIST eMail: anna|{bcc}\r\nHi",
         {kBernd, kAnna}, SR_KIND_EMAIL, "bernd"},
        {"a fax number without data format", "@@SETSRSTR 55 Anna\r\n@@UTF8COMMANDS 0\r\n@@NUMMER 030 555\r\nText", {}, SR_KIND_FAX,
         "030 555"},
        {"a fax number that looks like a user", "@@DATAFORMAT FAX\r\n@@NUMMER bernd\r\nText", {}, SR_KIND_FAX, "bernd"},
        {"SMS numbers", "@@DATAFORMAT SMS\r\n@@NUMBERLIST sms: 0171 1|{cc}\r\n@@NUMBERLIST sms: 0171 2\r\nHi", {}, SR_KIND_SMS,
         "0171 2"},
        {"a DIrov call", "@@DATAFORMAT DIROV\r\n@@NUMMER 0301\r\n@@CONNECT\r\n@@FROM 0302\r\n@@USERHOLD no\r\n", {}, SR_KIND_DIROV,
         "0301"},
        {"fax and SMS numbers mixed", "@@UTF8COMMANDS 0\r\n@@NUMBERLIST sms: 0171\r\n@@NUMBERLIST fax: 030\r\nHi", {}, SR_KIND_SMS,
         "0171"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so the counts of one and the numbers below do not depend on
        // the cases before.
        DeliverySession s;
        HandMadeJob job;
        job.stem = QStringLiteral("J0000001");
        job.content = c.content;
        const DevReceivedJob received = s.handOver(job);
        ASSERT_FALSE(received.failed) << received.failure.toStdString();
        // One entry per in-box plus the sender's own copy, which comes last.
        ASSERT_EQ(received.delivered.size(), c.inboxes.size() + 1);
        for (size_t i = 0; i < c.inboxes.size(); ++i) {
            EXPECT_EQ(received.delivered[i].place, DevDeliveredItem::Place::InBox);
            EXPECT_EQ(received.delivered[i].userId, c.inboxes[i]);
            EXPECT_EQ(s.items(s.inbox(c.inboxes[i])).size(), 1u);
        }
        const std::vector<StoredItem> out = s.items(s.outbox(kAnna));
        ASSERT_EQ(out.size(), 1u);
        // Shifted down by 12 to compare with the plain kind numbers in the table.
        EXPECT_EQ((out[0].record.Options() & SR_OPT_KIND_MASK) >> 12, c.kind);
        EXPECT_EQ(stringOf(out[0].record, SR_TAG_TO), c.to);
        // Only mails fill the address tag; for fax, SMS and DIrov numbers it has to stay empty
        // although tag 1 is set.
        EXPECT_EQ(stringOf(out[0].record, SR_TAG_TO_EMAIL), c.kind == SR_KIND_EMAIL ? c.to : QByteArray());
        EXPECT_EQ(out[0].record.Status(), 0);
    }
}

TEST(JobDelivery, AnArchiveJobFilesItsItemWhereItSays)
{
    DeliverySession s;
    const QString archive = s.store().userFolder(kAnna) + QStringLiteral("Ablage");
    // The folder has to exist first: a job naming an archive that is not there fails and does not
    // create it.
    ASSERT_TRUE(s.store().makeFolder(archive));
    HandMadeJob job;
    job.stem = QStringLiteral("A0000001");
    // There is no recipient line at all; the archive line alone makes the job deliverable. The
    // priority word is written with the Windows Latin 1 byte 0xC4 although the rest of the header
    // follows the record's code page.
    job.content = "@@DATAFORMAT eMail\r\n@@UTF8COMMANDS 0\r\n@@SETSRSTR 55 Anna B.\r\n@@Archive= >" + archive.toLatin1()
                  + "\r\n@@SUBJECT Entwurf\r\n@@PRIORIT\xC4T 2\r\n@@SETSRDATA 54,1,3\r\n@@UTF8BODY\r\n@@COMMENTFILE "
                  + jobPath(job.stem, ".0tx") + "\r\n@@UTF8COMMANDS 1\r\nText \xC3\xA4";
    // With no recipient lines in the job, this is where the record's To fields come from. Two
    // recipients are listed and the first one, Bernd, is expected in the tags.
    job.properties = {{25, stringProperty("\"Bernd Kurz\" <" + kBerndMail + ">\r\nother@example.org")},
                      {27, stringProperty("hidden@example.org")}};
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    ASSERT_EQ(received.delivered.size(), 1u);
    EXPECT_EQ(received.delivered[0].place, DevDeliveredItem::Place::Archive);
    EXPECT_EQ(received.delivered[0].archive.compare(archive, Qt::CaseInsensitive), 0);

    const std::vector<StoredItem> filed = s.items(archive);
    ASSERT_EQ(filed.size(), 1u);
    const TSendRec& r = filed[0].record;
    EXPECT_EQ(r.Status(), 0);
    // The priority lies in the option bits from bit 2 up, so a shift by 2 gives back the 2 of the
    // job line.
    EXPECT_EQ((r.Options() & SR_OPT_PRIORITY_MASK) >> 2, 2);
    // Set by "@@SETSRDATA 54,1,3": offset 54, one byte, value 3.
    EXPECT_EQ(r.IconNo(), 3);
    EXPECT_EQ(stringOf(r, SR_TAG_SUBJECT), QByteArray("Entwurf"));
    // "Anna B." comes from the job's record line and wins over the configured "Anna Berger".
    EXPECT_EQ(stringOf(r, SR_TAG_FROM_DISPLAY_NAME), QByteArray("Anna B."));
    EXPECT_EQ(stringOf(r, SR_TAG_TO), kBerndMail);
    EXPECT_EQ(stringOf(r, SR_TAG_TO_DISPLAY_NAME), QByteArray("Bernd Kurz"));
    EXPECT_TRUE(r.FlagsEx() & SR_FLAGEX_UTF8_BODY);
    EXPECT_EQ(s.sideFile(filed[0].item, QStringLiteral("001")), QByteArray("Text \xC3\xA4"));
    EXPECT_EQ(s.propertiesOf(filed[0].item).count(27), 1u);  // her own item keeps the blind copies
    // Filing sends nothing.
    EXPECT_TRUE(s.items(s.outbox(kAnna)).empty());
    EXPECT_TRUE(s.items(s.inbox(kBernd)).empty());
}

TEST(JobDelivery, FaxesAreFiledAsSentAndTheirPageFilesGoAfterUse)
{
    DeliverySession s;
    // A fax with two pages whose files go, and one named without ",DEL" that stays.
    HandMadeJob job;
    job.stem = QStringLiteral("F0000001");
    // The third page has no ",DEL" and so checks the opposite of the first two.
    job.content = "@@APIGRAFIK " + jobPath(job.stem, ".001") + ",DEL\r\n@@SEITENENDE\r\n@@APIGRAFIK " + jobPath(job.stem, ".002")
                  + ",DEL\r\n@@SEITENENDE\r\n@@APIGRAFIK " + jobPath(job.stem, ".003") + "\r\n@@SEITENENDE\r\n"
                  "@@NUMMER 030 1234\r\n@@SUBJECT Seiten\r\n@@USERHOLD NO\r\n";
    // Short texts that no page reader can decode. The first page's bytes are then expected
    // unchanged in the item, while all three still count as pages.
    job.extra = {{job.stem + QStringLiteral(".001"), "II*-page one"}, {job.stem + QStringLiteral(".002"), "II*-page two"},
                 {job.stem + QStringLiteral(".003"), "II*-page three"}};
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    const std::vector<StoredItem> out = s.items(s.outbox(kAnna));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(IsFax(out[0].record));
    EXPECT_EQ(out[0].record.PageCount(), 3);
    EXPECT_EQ(stringOf(out[0].record, SR_TAG_TO), QByteArray("030 1234"));
    EXPECT_EQ(s.sideFile(out[0].item, QStringLiteral("001")), QByteArray("II*-page one"));
    // Looked for in the job's received folder, because taking the job over moved its files there
    // from the API folder.
    EXPECT_FALSE(QFile::exists(received.folder + QStringLiteral("/F0000001.001")));
    EXPECT_FALSE(QFile::exists(received.folder + QStringLiteral("/F0000001.002")));
    EXPECT_TRUE(QFile::exists(received.folder + QStringLiteral("/F0000001.003")));

    // A fax filed into an archive by its image takes the pages of the item named.
    const QString archive = s.store().userFolder(kAnna) + QStringLiteral("Faxe");
    ASSERT_TRUE(s.store().makeFolder(archive));
    HandMadeJob save;
    save.stem = QStringLiteral("F0000002");
    // No page file comes with this job: the image line names the item just sent, and its pages are
    // copied. The archive path ends in a backslash here, which has to be accepted.
    save.content = "@@UTF8COMMANDS 0\r\n@@subject Kopie\r\n@@from 030 999\r\n@@to 030 1234\r\n@@image " + out[0].item.toLatin1()
                   + "\r\n@@archive=>>" + archive.toLatin1() + "\\\r\n";
    const DevReceivedJob saved = s.handOver(save);
    ASSERT_FALSE(saved.failed) << saved.failure.toStdString();
    const std::vector<StoredItem> filed = s.items(archive);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_TRUE(IsFax(filed[0].record));
    EXPECT_EQ(stringOf(filed[0].record, SR_TAG_FROM), QByteArray("030 999"));
    EXPECT_EQ(stringOf(filed[0].record, SR_TAG_TO), QByteArray("030 1234"));
    EXPECT_EQ(stringOf(filed[0].record, SR_TAG_SUBJECT), QByteArray("Kopie"));
    // The same bytes as in the item named by the image line.
    EXPECT_EQ(s.sideFile(filed[0].item, QStringLiteral("001")), QByteArray("II*-page one"));
    EXPECT_EQ(s.items(s.outbox(kAnna)).size(), 1u);  // filing sent nothing
}

// The fax program hands over the printer's PCX pages (a job may also carry TIFF pages). The fax is
// kept as one multi-page TIFF with every page, which the client's viewer reads.
TEST(JobDelivery, AFaxOfPrintedPagesIsKeptAsOneTiffOfAllItsPages)
{
    DeliverySession s;
    // A PCX page 64 pixels wide and 4 rows high, its first row black.
    QByteArray pcx(128, '\0');
    // The bytes set here follow the PCX header. Width and height are stored as the last column and
    // last row, so 63 and 3 mean 64 and 4. Eight bytes per row carry the 64 pixels of a single
    // one-bit plane; everything else stays zero.
    pcx[0] = 0x0A;
    pcx[2] = 1;
    pcx[3] = 1;
    pcx[8] = 63;
    pcx[10] = 3;
    pcx[65] = 1;
    pcx[66] = 8;
    // Each row is one run: 0xC8 has its two top bits set to mark a run, and the low six bits give
    // 8 repeats of the byte that follows. Zero bits are black, so row 0 is black and the others
    // white. The explicit length keeps the zero byte in the literal.
    for (int y = 0; y < 4; ++y)
        pcx += y == 0 ? QByteArray("\xC8\x00", 2) : QByteArray("\xC8\xFF", 2);
    PCXTiff::BwBitmap second;
    second.width = 32;
    second.height = 2;
    // Four bytes per row of 32 pixels, times two rows.
    second.bits = std::vector<uint8_t>(8, 0xFF);
    HandMadeJob job;
    job.stem = QStringLiteral("F0000003");
    job.content = "@@APIGRAFIK " + jobPath(job.stem, ".001") + ",DEL\r\n@@SEITENENDE\r\n@@APIGRAFIK " + jobPath(job.stem, ".002")
                  + ",DEL\r\n@@SEITENENDE\r\n@@NUMMER 030 1234\r\n@@SUBJECT Printed\r\n";
    // One page as PCX and one as TIFF, so the joined file has to accept both in one fax.
    job.extra = {{job.stem + QStringLiteral(".001"), pcx}, {job.stem + QStringLiteral(".002"), PCXTiff::writeBwTiff(second)}};
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    const std::vector<StoredItem> out = s.items(s.outbox(kAnna));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].record.PageCount(), 2);
    const std::optional<std::vector<PCXTiff::BwBitmap>> pages = PCXTiff::readBwTiff(s.sideFile(out[0].item, QStringLiteral("001")));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[0].width, 64);
    EXPECT_EQ((*pages)[0].height, 4);
    // pixel() is true for white. Checking a black and a white row shows that the colours were not
    // inverted on the way from PCX to TIFF.
    EXPECT_FALSE((*pages)[0].pixel(10, 0));  // black
    EXPECT_TRUE((*pages)[0].pixel(10, 1));   // white
    // The PCX header above leaves its resolution at zero; the stored page has to carry the fax
    // resolution all the same.
    EXPECT_EQ((*pages)[0].xDpi, PCXTiff::kFaxDpiAcross);
    EXPECT_EQ((*pages)[1].width, 32);
    EXPECT_EQ((*pages)[1].height, 2);
}

TEST(JobDelivery, ABroadcastListAddsItsRecipientsToTheJobsOwn)
{
    DeliverySession s;
    const QString lists = s.store().sysPath(11);
    ASSERT_TRUE(s.store().makeFolder(lists));
    // The description, an empty line and a comment name nobody; a line without a channel, or with one
    // that is none, is a fax number.
    DeliverySession::write(s.local(lists + QStringLiteral("kunden.rnd")),
                           "; Alle Kunden\r\n\r\neMail:" + kBerndMail + "\r\n+49 30 555\r\nHerr M\x81ller: 0123\r\n"
                           "sms:0171 1\r\n; noch ein Kommentar\r\neMail: anna\r\n");
    // The same list named three ways: by its file name, in other letters, and by its full server
    // path. All have to find it.
    for (const QByteArray& list : {QByteArray("kunden.rnd"), QByteArray("KUNDEN.RND"), (lists + QStringLiteral("kunden.rnd")).toLatin1()}) {
        SCOPED_TRACE(list.constData());
        // The session is shared by the three passes, so each one is measured against the count
        // before it.
        const size_t before = s.items(s.inbox(kBernd)).size();
        HandMadeJob job;
        job.stem = QStringLiteral("R0000001");
        // The list line stands in the middle of the text and still has to be read as a command.
        // The stem can be used again in each pass because the previous job's files have left the
        // API folder.
        job.content = "@@NUMMER 030 1234\r\n@@SUBJECT Rundschreiben\r\nZeile 1\r\n@@RND " + list + "\r\nZeile 3\r\n";
        const DevReceivedJob received = s.handOver(job);
        ASSERT_FALSE(received.failed) << received.failure.toStdString();
        // The users of the list get the fax in their in-boxes; the sender's copy names the job's own recipient.
        const std::vector<StoredItem> bernd = s.items(s.inbox(kBernd));
        ASSERT_EQ(bernd.size(), before + 1);
        EXPECT_TRUE(IsFax(bernd.back().record));
        EXPECT_EQ(stringOf(bernd.back().record, SR_TAG_SUBJECT), QByteArray("Rundschreiben"));
        // Bernd's copy names him by the address from the list, not the job's fax number.
        EXPECT_EQ(stringOf(bernd.back().record, SR_TAG_TO), kBerndMail);
        // Bernd and Anna. The fax and SMS numbers of the list add no in-box.
        EXPECT_EQ(std::count_if(received.delivered.begin(), received.delivered.end(),
                                [](const DevDeliveredItem& d) { return d.place == DevDeliveredItem::Place::InBox; }),
                  2);
        EXPECT_EQ(stringOf(s.items(s.outbox(kAnna)).back().record, SR_TAG_TO), QByteArray("030 1234"));
    }
    // One for each way of naming the list; Anna is on it through her login.
    EXPECT_EQ(s.items(s.inbox(kAnna)).size(), 3u);
}

TEST(JobDelivery, RecordLinesSetTheFieldsOfTheDeliveredRecord)
{
    DeliverySession s;
    HandMadeJob job;
    job.stem = QStringLiteral("I0000001");
    // The data lines give offset, width and value; the flag lines have -1 in third place, which
    // leaves the bits already set, and then the bits to add. 268435456 is 0x10000000 and 4194304
    // is 0x400000.
    job.content = "@@dataformat eMail, 9\r\n@@to bernd\r\n@@SUBJECT Besprechung\r\n@@setsrstr 33, Raum 4\r\n@@setsrstr 55, Anna\r\n"
                  "@@priority 1\r\n@@SETSRDATA 100, 4, 12345\r\n@@SETSRDATA 47, 2, 17\r\n@@SETSRFLAGS 4, 4, -1, 268435456\r\n"
                  "@@SETSRFLAGS 8,4,-1,4194304\r\n@@SETSRDATA 26,4, 0\r\n@@ORIGTRACKINGID 5, -6\r\n@@UTF8BODY\r\n\r\n";
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    const std::vector<StoredItem> in = s.items(s.inbox(kBernd));
    ASSERT_EQ(in.size(), 1u);
    const TSendRec& r = in[0].record;
    EXPECT_TRUE(r.Flags() & SR_FLAG_CALENDAR);
    EXPECT_TRUE(IsEMail(r));
    EXPECT_EQ(r.TaskStatusTime(), 12345u);  // offset 100
    // An odd offset, so the two bytes are read through wire::u16 and not through an aligned field.
    EXPECT_EQ(wire::u16(r.bytes(), 47), 17);
    EXPECT_EQ(r.FlagsEx() & 0x400000u, 0x400000u);
    // An ordinary mail gets a send time, as the first test shows; here "@@SETSRDATA 26,4, 0" has
    // to win over it.
    EXPECT_EQ(r.SendTime(), 0u);
    EXPECT_EQ(r.TrackingID(0), 5u);
    // The negative number is kept as its 32-bit pattern, 4294967290.
    EXPECT_EQ(r.TrackingID(1), uint32_t(-6));
    EXPECT_EQ((r.Options() & SR_OPT_PRIORITY_MASK) >> 2, 1);
    EXPECT_EQ(stringOf(r, SR_TAG_LOCATION), QByteArray("Raum 4"));
    EXPECT_EQ(stringOf(r, SR_TAG_FROM_DISPLAY_NAME), QByteArray("Anna"));
    // The server's own property takes the name from the record line, not the configured "Anna
    // Berger".
    EXPECT_EQ(s.propertiesOf(in[0].item).at(28).bytes, QByteArray("Anna"));
    EXPECT_EQ(s.sideFile(in[0].item, QStringLiteral("001")), QByteArray("<missing>"));  // an empty body has no file
}

TEST(JobDelivery, TextsTooLongForTheRecordAreCutOrLeftOutAndTheItemNameAlwaysFits)
{
    DeliverySession s;
    // 62 bytes: 50 letters and the 12 of the domain.
    const QByteArray longAddress = QByteArray(50, 'a') + "@example.org";  // longer than tag 9 takes
    HandMadeJob job;
    job.stem = QStringLiteral("L0000001");
    // The marker and 120 omegas of two bytes each make 241 bytes, far more than the record's text
    // area gives a subject; the location line then competes for what is left.
    job.content = "@@DATAFORMAT eMail\r\n@@NUMMER " + longAddress + "\r\n@@SUBJECT \x01" + QString(120, QChar(0x03A9)).toUtf8()
                  + "\r\n@@SETSRSTR 33 " + QByteArray(100, 'L') + "\r\nHi";
    const DevReceivedJob received = s.handOver(job);
    ASSERT_FALSE(received.failed) << received.failure.toStdString();
    const std::vector<StoredItem> out = s.items(s.outbox(kAnna));
    ASSERT_EQ(out.size(), 1u);
    const TSendRec& r = out[0].record;
    // The file name tag must survive the crowding, since without it the record could no longer be
    // tied to its files. The outside address has no in-box, so entry 0 is the out-box copy.
    EXPECT_EQ(out[0].item, received.delivered[0].item);  // tag 3 is there
    EXPECT_FALSE(out[0].item.isEmpty());
    EXPECT_EQ(stringOf(r, SR_TAG_FROM), kAnnaMail);
    // Tag 1 has room for the whole address, while the mail address tag below does not.
    EXPECT_EQ(stringOf(r, SR_TAG_TO), longAddress);
    EXPECT_EQ(stringOf(r, SR_TAG_TO_EMAIL), QByteArray());  // an address is never cut
    // One marker byte and 47 characters of two bytes are 95 bytes; a cut must not leave half a
    // character.
    EXPECT_EQ(stringOf(r, SR_TAG_SUBJECT), "\x01" + QString(47, QChar(0x03A9)).toUtf8());  // 95 bytes, whole characters
    EXPECT_EQ(stringOf(r, SR_TAG_FROM_DISPLAY_NAME), QByteArray("Anna Berger"));
    EXPECT_EQ(stringOf(r, SR_TAG_LOCATION), QByteArray());  // no room left for it
}

// Each kind of failure has to leave the same traces: a folder in the failed area with the job and
// its reason, nothing delivered, and nothing left waiting.
TEST(JobDelivery, AJobThatCannotBeParsedOrDeliveredGoesToTheFailedAreaWithItsReason)
{
    DeliverySession s;
    // This archive really exists, so the job that names it can only be refused because it belongs
    // to someone else.
    const QString bernds = s.store().userFolder(kBernd) + QStringLiteral("Privat");
    ASSERT_TRUE(s.store().makeFolder(bernds));
    const QByteArray comment = "\r\n@@COMMENTFILE " + jobPath(QStringLiteral("X0000001"), ".0tx") + "\r\n";
    const QByteArray announce = "\r\n@@NewAttachment " + jobPath(QStringLiteral("X0000001"), ".JOB") + "\r\n";
    DevMailAttachment one;
    one.fileName = QStringLiteral("a.txt");
    one.bytes = "a";
    // In "an attachment missing" the list has two entries but only "$01" is there, so the second
    // is named in the reason. It is written through extra, because handOver would supply every
    // attachment it lists. In "another job's attachments" the files lie under X0000001 while the
    // announcement names Y0000001.
    const struct
    {
        const char* name;
        QByteArray content;
        DevPropertyMap properties;
        std::map<QString, QByteArray> extra;
        QList<DevMailAttachment> attachments;
        const char* reason;
    } cases[] = {
        {"a malformed line", "@@DATAFORMAT eMail\r\n@@PRIORITY 7\r\n", {}, {}, {}, "cannot be parsed: line 2: priority 7"},
        {"no recipient", "@@DATAFORMAT eMail\r\n@@SUBJECT x\r\nbody", {}, {}, {}, "names neither a recipient nor an archive"},
        {"a property file that did not come", "@@DATAFORMAT eMail\r\n@@NUMMER bernd" + comment, {}, {}, {}, "property file"},
        {"a property file that is none", "@@DATAFORMAT eMail\r\n@@NUMMER bernd" + comment, {},
         {{QStringLiteral("X0000001.0tx"), "garbage"}}, {}, "is no property file"},
        {"attachments without their list", "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nbody" + announce, {}, {}, {},
         "attachment list"},
        {"an attachment missing", "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nbody" + announce, {},
         {{QStringLiteral("X0000001.$00"), DevMailFixture::listEntry(one) + DevMailFixture::listEntry(one)},
          {QStringLiteral("X0000001.$01"), "a"}},
         {}, "attachment 2"},
        {"another job's attachments", "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nbody\r\n@@NewAttachment " + jobPath(QStringLiteral("Y0000001"), ".JOB") + "\r\n",
         {}, {}, {one}, "another job"},
        {"an archive that does not exist", "@@DATAFORMAT eMail\r\n@@Archive= >\\\\QORVEL-DEV\\QORVEL\\ARCHIVE\\nowhere\r\nx", {}, {}, {},
         "does not exist"},
        {"another user's archive", "@@DATAFORMAT eMail\r\n@@Archive= >" + bernds.toLatin1() + "\r\nx", {}, {}, {}, "another user's"},
        {"a page file that did not come", "@@APIGRAFIK " + jobPath(QStringLiteral("X0000001"), ".001") + ",DEL\r\n@@NUMMER 030\r\n", {}, {}, {},
         "page file"},
        {"a broadcast list that is not there", "@@NUMMER 030\r\n@@RND fehlt.rnd\r\n", {}, {}, {}, "broadcast list fehlt.rnd"},
        {"a broadcast list outside the share", "@@NUMMER 030\r\n@@RND ..\\..\\etc\\passwd\r\n", {}, {}, {}, "broadcast list"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandMadeJob job;
        // The same name each time, so the failed area has to keep jobs of equal names in separate
        // folders; the count after the loop checks this.
        job.stem = QStringLiteral("X0000001");
        job.content = c.content;
        job.properties = c.properties;
        job.extra = c.extra;
        job.attachments = c.attachments;
        const DevReceivedJob received = s.handOver(job);
        ++n;
        EXPECT_TRUE(received.failed);
        EXPECT_TRUE(received.failure.contains(QString::fromLatin1(c.reason))) << received.failure.toStdString();
        // A failure must not leave a partial delivery, for instance a copy in Bernd's in-box while
        // the rest of the job is refused.
        EXPECT_TRUE(received.delivered.empty());
        EXPECT_EQ(QFileInfo(received.folder).dir().path(), s.ts.server().jobs().failedRoot());
        // The log holds the reason that was returned and a line end, nothing else.
        EXPECT_EQ(DeliverySession::read(received.folder + QStringLiteral("/failure.log")), received.failure.toUtf8() + '\n');
        EXPECT_TRUE(QFile::exists(received.folder + QStringLiteral("/X0000001")));
        // Nothing of it is left waiting in the API folder.
        EXPECT_TRUE(QDir(s.local(s.apiPath())).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(QDir(s.ts.server().jobs().failedRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), n);
    EXPECT_TRUE(s.items(s.inbox(kBernd)).empty());
    EXPECT_TRUE(s.items(s.outbox(kAnna)).empty());

    // The server goes on delivering.
    HandMadeJob good;
    // A name that has failed many times before must not stop a later job from being delivered.
    good.stem = QStringLiteral("X0000001");
    good.content = "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nHi";
    EXPECT_FALSE(s.handOver(good).failed);
    EXPECT_EQ(s.items(s.inbox(kBernd)).size(), 1u);
}

// Forces a write error in the middle of a delivery by lowering the process's file size limit, then
// checks that neither a record nor a file of the item remains.
TEST(JobDelivery, AnItemWhoseFilesCannotBeWrittenIsTakenBackWhole)
{
    DeliverySession s;
    HandMadeJob job;
    job.stem = QStringLiteral("W0000001");
    job.content = "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nHi\r\n@@NewAttachment " + jobPath(job.stem, ".JOB") + "\r\n";
    DevMailAttachment big;
    big.fileName = QStringLiteral("big.bin");
    // Four times the limit set below, so its copy cannot be completed, while the small record and
    // body files fit.
    big.bytes = QByteArray(256 * 1024, 'b');
    job.attachments = {big};
    ASSERT_TRUE(s.store().makeFolder(s.inbox(kBernd)));
    // A mail delivered without the limit, so that the check at the end also shows that taking back
    // the second item leaves earlier ones alone.
    ASSERT_FALSE(s.handOver(HandMadeJob{QStringLiteral("W0000000"), "@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nfirst", {}, {}, {}}).failed);

    // Files may not grow beyond 64 KiB for a while: the attachment's copy in the in-box fails.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. With it ignored, the write that passes the limit
    // returns an error, which the server can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The job's own files are in place before the limit holds; taking it over only renames them.
    const QString api = s.local(s.apiPath()) + QLatin1Char('/');
    // Written by hand because handOver writes the files and takes them over in one go, with no
    // place in between to set the limit.
    DeliverySession::write(api + job.stem, job.content);
    DeliverySession::write(api + job.stem + QStringLiteral(".$00"), DevMailFixture::listEntry(big));
    DeliverySession::write(api + job.stem + QStringLiteral(".$01"), big.bytes);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
    // special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<DevReceivedJob> received = s.ts.server().jobs().takeOver(kAnna, api + job.stem);
    // Limit and signal handler are restored before the first assertion. They hold for the whole
    // process, and a failing assertion that left early would pass them on to later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(received);
    EXPECT_TRUE(received->failed);
    EXPECT_TRUE(received->failure.contains(QStringLiteral("cannot file into"))) << received->failure.toStdString();
    // Only the first mail is there: no record and no file of the second one.
    const std::vector<StoredItem> in = s.items(s.inbox(kBernd));
    ASSERT_EQ(in.size(), 1u);
    // Looks at the directory itself, as a leftover file without a record would not show up among
    // the items. Allowed are the files named after the first item and the store's own record
    // files.
    const QStringList files = QDir(s.local(s.inbox(kBernd))).entryList(QDir::Files);
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith(QFileInfo(s.local(in[0].item)).fileName()) || f.startsWith(QLatin1String(".records"))) << f.toStdString();
}

// An attendee's answer carries the attendee list as the attendee saw it: its answer bits (and the id
// of the attendee's calendar entry) go into the organiser's list, for that address only.
TEST(JobDelivery, AnAnswerMarksOnlyTheAnsweringAttendeeInTheOrganisersList)
{
    // A line holds the address, two hexadecimal fields and a pair of ids. The answers below change
    // the second field and, if given, the pair; name and first field have to stay as the organiser
    // wrote them.
    const QByteArray organisers = "\"Bernd Kurz\" <bernd>,00000008,00008001,00000000 00000000\r\n"
                                  "ext.person@example.org,00000000,00001001,00000000 00000000\r\n";
    // Accepting adds 0x1000, so 00008001 becomes 00009001; a tentative answer adds 0x4000 and
    // gives 0000C001. "BERND" finds "bernd" in other letters, and the organiser's spelling of the
    // name is kept. ext.person stays at 00001001 although the answer carries 00008001 for that
    // address. An answer without these bits, or a line that cannot be read, leaves the list as it
    // was.
    const struct
    {
        const char* name;
        QByteArray answer;
        // The ids of the attendee's calendar entry; when empty, the organiser's zeros stay in
        // place.
        std::optional<std::pair<uint32_t, uint32_t>> entry;
        QByteArray expected;
    } cases[] = {
        {"accepted", "\"Bernd\" <BERND>,00000008,00001001,00000000 00000000\r\n"
                     "ext.person@example.org,00000000,00008001,00000000 00000000\r\n",
         std::pair<uint32_t, uint32_t>{0xA1, 0xB2},
         "\"Bernd Kurz\" <bernd>,00000008,00009001,000000A1 000000B2\r\n"
         "ext.person@example.org,00000000,00001001,00000000 00000000\r\n"},
        {"tentative over an answer", "bernd,00000008,00004001,00000000 00000000\r\n", std::nullopt,
         "\"Bernd Kurz\" <bernd>,00000008,0000C001,00000000 00000000\r\n"
         "ext.person@example.org,00000000,00001001,00000000 00000000\r\n"},
        {"no answer given", "bernd,00000008,00008001,00000000 00000000\r\n", std::nullopt, organisers},
        {"a line it cannot read", "bernd has accepted\r\n", std::nullopt, organisers},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevJobDelivery::withAnswers(organisers, c.answer, c.entry), c.expected) << c.name;
}
