// Sending mail items end to end against the development server: the jobs a mail writes (their
// command lines, property file, body and attachments), the split into an e-mail job and a job for the
// other addresses, address-list properties with short names, replies and forwards that mark the
// answered message, stored drafts, and the failures that keep a job from being handed over.
#include "FolderEvents.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "MailSendFixture.h"

#include "QVAPI/remote/RemoteArchive.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using Lines = QList<QByteArray>;

const QString kFaxNumber = QStringLiteral("+49 30 1234567");
const QString kOutside = QStringLiteral("kim@example.org");

// Takes the literal's bytes up to its terminating zero, so it yields UTF-8 as long as the
// compiler's execution character set is UTF-8. The expected body bytes of the e-mail job depend on
// that.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

// The answered message of the reply tests: a mail from Bernd in Anna's in-box.
DevStoredMail storeMailFromBernd(MailSendSession& s, const QString& subject)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = subject;
    mail.fromAddress = kBerndMail;
    mail.fromName = QStringLiteral("Bernd Kurz");
    mail.to = {{QStringLiteral("Anna Berger"), kAnnaMail}};
    mail.plainBody = QStringLiteral("Bitte um Rückmeldung.");
    QString error;
    // Storing puts the message straight into the server's store without sending a job, so the
    // tests that use this helper still count just their own jobs.
    const std::optional<DevStoredMail> stored =
        DevMailFixture::storeMail(s.store(), s.folderOf(LoggedOnSession::kAnnaId, "in"), mail, &error);
    // EXPECT and not ASSERT: the fatal macros return without a value and so do not compile in a
    // function that returns one. After a failure the caller gets a default DevStoredMail and runs
    // on, with the error text already reported.
    EXPECT_TRUE(stored) << error.toStdString();
    return stored.value_or(DevStoredMail());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The main case: one mail, three kinds of recipient

TEST(MailSend, MailToUserOutsideAddressAndFaxWritesTheTwoJobsOfTheCase)
{
    MailSendSession s;
    // The PNG signature with its carriage return, line feeds and 0x1A, then 300 filler bytes: 308
    // in all. A copy made in text mode would alter these control bytes.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
    const QByteArray report = QByteArray("Umsatz;Monat\r\n4711;März\r\n");
    // 70000 bytes is more than a 16-bit length can hold. The values i * 7 run through all 256 byte
    // values, because 7 and 256 share no factor, so zero bytes and line ends occur in the middle
    // of the file.
    QByteArray table(70000, '\0');
    for (int i = 0; i < table.size(); ++i)
        table[i] = char(i * 7);

    auto item = s.newMail(QStringLiteral("Quartalszahlen für März"));
    const QString html = QStringLiteral("<html><body><p>Die Zahlen für März</p><img src=\"cid:logo@qorvel\"></body></html>");
    MailSendSession::setHtml(*item, QStringLiteral("Die Zahlen für März"), html);
    // Two mail addresses and a fax number in one list: this mix makes send() split the mail into
    // two jobs. The outside address has no display name, so it is later expected as a bare address
    // without quotes and angle brackets.
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QStringLiteral("Bernd Kurz"));
    to->addByMailAddress(kOutside, QString());
    to->addByFaxAddress(kFaxNumber, QStringLiteral("Praxis Weber"));
    item->setAddressesRecipients(to);
    const CApiAttachmentsPtr list = s.attachmentsOf(item);
    // The second argument becomes the attachment's description. With "cid:" in front the file
    // counts as embedded in the HTML body, which the checks of the $00 list and of property 16
    // rely on; the other two files pass an empty string.
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("logo.png"), picture), QStringLiteral("cid:logo@qorvel")), nullptr);
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("bericht.csv"), report), QString()), nullptr);
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("tabelle.bin"), table), QString()), nullptr);
    // Taken before the send, because the split into two jobs must leave the item's own list with
    // the same entries in the same order.
    const auto before = linesOf(to);
    // Bernd watches his in-box.
    const std::shared_ptr<CApiAccount> bernd = logOnAs(s, "bernd");
    const QString berndInbox = s.folderOf(LoggedOnSession::kBerndId, "in");
    FolderEvents events;
    // Registered before the send, so that the event for the new mail cannot come before anyone
    // listens.
    ASSERT_TRUE(SLAddNotify(bernd->getApiHandle().get(), berndInbox, 0, &events));

    EXPECT_EQ(item->send(0, 0), MAILSEND_DONE);

    const std::vector<DevReceivedJob> jobs = s.jobs();
    // Fatal on purpose: the two references below index the vector. The e-mail job comes first and
    // the job for the fax number second.
    ASSERT_EQ(jobs.size(), 2u);
    const DevReceivedJob& mail = jobs[0];
    const DevReceivedJob& fax = jobs[1];
    // Two e-mail recipients give @@NUMBERLIST lines, where a single one would give @@NUMMER. The
    // subject is in the DOS code page, with 0x81 for ü and 0x84 for ä, while the body further down
    // is UTF-8; the closing @@UTF8COMMANDS 1 stands directly before that body.
    EXPECT_EQ(mail.commands, (Lines{"@@DATAFORMAT eMail", "@@SETSRSTR 55 Anna Berger", "@@UTF8COMMANDS 0",
                                    "@@NUMBERLIST eMail: " + kBerndMail.toLatin1(),
                                    "@@NUMBERLIST eMail: " + kOutside.toLatin1(), "@@UTF8BODY",
                                    "@@SUBJECT Quartalszahlen f\x81r M\x84rz",
                                    "@@COMMENTFILE " + s.jobPath(mail, "0tx"), "@@UTF8COMMANDS 1",
                                    "@@NewAttachment " + s.jobPath(mail, "JOB")}));
    // The body is not a command, so it is missing from the list above. This looks at the raw
    // content and proves both its place between two commands and its UTF-8 bytes.
    EXPECT_TRUE(mail.content.contains("@@UTF8COMMANDS 1\r\n" + utf8("Die Zahlen für März") + "\r\n@@NewAttachment "));
    // The other job: its single fax recipient by number, no data-format line, a DOS Latin 1 body.
    const QByteArray faxJob = "@@SETSRSTR 55 Anna Berger\r\n@@UTF8COMMANDS 0\r\n@@NUMMER " + kFaxNumber.toLatin1()
                              + "\r\n@@SUBJECT Quartalszahlen f\x81r M\x84rz\r\nDie Zahlen f\x81r M\x84rz"
                              + "\r\n@@NewAttachment " + s.jobPath(fax, "JOB") + "\r\n";
    // Compares the whole file, so any additional line fails as well: this job has no @@UTF8BODY,
    // no @@COMMENTFILE and no @@UTF8COMMANDS 1.
    EXPECT_EQ(fax.content, faxJob);

    // The e-mail job's property file.
    const DevPropertyMap properties = MailSendSession::jobProperties(mail);
    // One line per e-mail recipient, separated by CRLF and with none after the last. The fax
    // recipient of the same item does not show up here.
    EXPECT_EQ(MailSendSession::property(properties, 25),
              QByteArray("\"Bernd Kurz\" <" + kBerndMail.toLatin1() + ">\r\n" + kOutside.toLatin1()));
    // The text "<absent>" stands for a property that is not in the file at all. That differs from
    // one that is there with an empty or zero value, such as 310 below with its four zero bytes.
    EXPECT_EQ(MailSendSession::property(properties, 26), QByteArray("<absent>"));
    EXPECT_EQ(MailSendSession::property(properties, 230), QByteArray("utf-8"));
    EXPECT_EQ(MailSendSession::property(properties, 1), html.toUtf8());
    EXPECT_EQ(MailSendSession::property(properties, 231), QByteArray("utf-8"));
    EXPECT_EQ(MailSendSession::property(properties, 310), QByteArray(4, '\0'));
    EXPECT_EQ(MailSendSession::property(properties, 242), QByteArray("<absent>"));  // send service -1
    // The entry has a fixed size of 355 bytes: the content id starts at 0, the file name at 255,
    // and the rest is zero. The "cid:" in front is dropped here, although the attachment list
    // keeps it. The two files that are not embedded have no entry.
    QByteArray pictureEntry(355, '\0');
    std::memcpy(pictureEntry.data(), "logo@qorvel", 11);
    std::memcpy(pictureEntry.data() + 255, "logo.png", 8);
    EXPECT_EQ(MailSendSession::property(properties, 16), pictureEntry);

    // Both jobs carry the three attachments with their list.
    for (const DevReceivedJob& job : jobs) {
        SCOPED_TRACE(job.name.toStdString());
        const QByteArray entries = MailSendSession::jobFile(job, QStringLiteral("$00"));
        // One header of 208 bytes for each of the three attachments. The check is fatal because
        // the copy below reads the first 208 bytes.
        ASSERT_EQ(entries.size(), 3 * 208);
        TBinFileHdr first;
        std::memcpy(first.bytes(), entries.constData(), 208);
        EXPECT_EQ(first.Description(), QByteArray("cid:logo@qorvel"));
        EXPECT_TRUE(first.Flags() & BINFILE_EMBEDDED);
        // The data files are numbered from $01 in the order the attachments were added; $00 is
        // taken by the list of headers.
        EXPECT_EQ(MailSendSession::jobFile(job, QStringLiteral("$01")), picture);
        EXPECT_EQ(MailSendSession::jobFile(job, QStringLiteral("$02")), report);
        EXPECT_EQ(MailSendSession::jobFile(job, QStringLiteral("$03")), table);
    }
    // The lists hold what they held before, in their order.
    EXPECT_EQ(linesOf(item->addressesRecipients()), before);
    // The item never had a Cc list, and the send must not leave an empty one behind.
    EXPECT_EQ(item->addressesCC(), nullptr);

    // Bernd hears of the mail and reads it as Anna wrote it.
    const std::optional<FolderEvents::Event> heard = events.waitForFolder(berndInbox);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->code, 5u);
    const auto inbox = mailsOf(bernd, berndInbox);
    ASSERT_EQ(inbox.size(), 1u);
    const std::shared_ptr<CApiMailItem> received = inbox[0];
    // The event names the record number of the new mail, so a listener can fetch that one item
    // without reading the whole folder again.
    EXPECT_EQ(heard->records, std::vector<uint32_t>{uint32_t(received->recordNo())});
    EXPECT_EQ(received->subject(), QStringLiteral("Quartalszahlen für März"));
    const std::shared_ptr<CApiFormattedText> body = received->copyBodyText();
    EXPECT_EQ(body->textType(), TEXTTYPE_HTML);
    QString text;
    body->getPlainText(text);
    EXPECT_EQ(text, QStringLiteral("Die Zahlen für März"));
    body->getHtmlText(text);
    // The job's property 1 held the HTML unchanged, but the text read back has its charset tag put
    // right for UTF-8. The same function is applied to the expected text, so the test does not
    // depend on where the tag goes.
    QString expectedHtml = html;
    FixCharsetMetaTag(expectedHtml, QStringLiteral("utf-8"));
    EXPECT_EQ(text, expectedHtml);
    EXPECT_TRUE(body->cidDict().contains(QStringLiteral("logo@qorvel")));
    // Bernd sees the outside recipient too, with an empty name, but not the fax number, which
    // travelled in the other job.
    EXPECT_EQ(linesOf(received->copyRecipients()),
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("Bernd Kurz"), kBerndMail}, {QString(), kOutside}}));
    ASSERT_NE(received->copyFrom(), nullptr);
    EXPECT_EQ(received->copyFrom()->emailAddress(), kAnnaMail);
    const CApiAttachmentsPtr arrived = received->copyAttachments();
    ASSERT_EQ(arrived->getCount(), 3);
    QTemporaryDir out;
    const QList<QPair<QString, QByteArray>> expected{
        {QStringLiteral("logo.png"), picture}, {QStringLiteral("bericht.csv"), report}, {QStringLiteral("tabelle.bin"), table}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CApiAttachmentPtr attachment = arrived->copyItemAtIndex(i);
        ASSERT_NE(attachment, nullptr);
        QString name;
        attachment->getDisplayName(name);
        EXPECT_EQ(name, expected[i].first);
        // copyOut takes a directory and writes the file there under its display name, which is why
        // the copy is opened by the expected name below.
        ASSERT_EQ(attachment->copyOut(out.path()), 0);
        QFile copied(out.filePath(expected[i].first));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), expected[i].second);
    }

    // Bernd answers from his in-box: his copy is marked replied and Anna gets the answer.
    QString subject;
    // CheckReplyPrefix appends to its last argument, so the string has to be empty when it is
    // passed in.
    CheckReplyPrefix(received->subject(), QStringLiteral("Re"), subject);
    received->setSubject(subject);
    MailSendSession::setPlain(*received, QStringLiteral("Danke!"));
    // The list is built on Bernd's account, not on the session's, because the answer is sent from
    // his logon.
    auto back = std::make_shared<CApiAddresses>(bernd);
    back->addByMailAddress(kAnnaMail, QStringLiteral("Anna Berger"));
    received->setAddressesRecipients(back);
    // A reply does not carry the answered message's attachments along.
    for (const CApiAttachmentsPtr kept = received->copyAttachments(); kept->getCount() > 0;)
        kept->remove(kept->copyItemAtIndex(0));
    received->copyOptions()->setExtensionFlags(MSGOPT_EXT_REPLY);
    ASSERT_EQ(received->sendReply(0, 0), MAILSEND_DONE);
    // Reads the record in the server's store and not the item in memory, so the mark is known to
    // have reached the server.
    EXPECT_TRUE(s.storedRecord(berndInbox, received->recordNo()).Flags() & SR_FLAG_REPLIED);
    const auto annaInbox = mailsOf(s.account, s.folderOf(LoggedOnSession::kAnnaId, "in"));
    ASSERT_EQ(annaInbox.size(), 1u);
    EXPECT_EQ(annaInbox[0]->subject(), QStringLiteral("Re: Quartalszahlen für März"));
    EXPECT_EQ(annaInbox[0]->copyAttachments()->getCount(), 0);
    // The registration holds the address of the local events object, and cancelling it needs
    // Bernd's handle, so this comes before the logoff.
    SLCancelNotify(bernd->getApiHandle().get());
    bernd->logoff();
}

// ---------------------------------------------------------------------------------------------
// Single jobs: the lines of each kind and recipient set

TEST(MailSend, CommandLinesByKindAndRecipients)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
        // A function and not a finished list: address lists belong to a session's account, and
        // each case creates its session later, inside the loop.
        std::function<void(MailSendSession&, CApiMailItem&)> recipients;
        int32_t result;
        std::vector<Lines> jobs;  // the "@@" lines of each job
    };
    using Names = std::vector<const char*>;  // kept by value: an initializer list's array dies with the call
    const auto mails = [](Names to, Names cc, Names bcc) {
        // Captures copies of the three name lists. The parameters are gone once mails() has
        // returned, while this closure runs later in the loop over the cases.
        return [=](MailSendSession& s, CApiMailItem& item) {
            const auto fill = [&](const Names& names) {
                // No names give a null pointer and not an empty list, so the item looks as if that
                // kind of recipient had never been set.
                if (names.empty())
                    return std::shared_ptr<CApiAddresses>();
                auto list = s.newList();
                for (const char* n : names)
                    list->addByMailAddress(QString::fromLatin1(n), QString());
                return list;
            };
            item.setAddressesRecipients(fill(to));
            item.setAddressesCC(fill(cc));
            item.setAddressesBCC(fill(bcc));
        };
    };
    const auto sms = [](MailSendSession& s, CApiMailItem& item) {
        auto list = s.newList();
        list->addByType(ADDRTYPE_SMS, QStringLiteral("0170 111"), QString());
        list->addByType(ADDRTYPE_SMS, QStringLiteral("0170 222"), QString());
        item.setAddressesRecipients(list);
    };
    // Kind 0 lets the recipients decide, while 1 and 4 fix e-mail and SMS. A single address is
    // written as @@NUMMER; several become @@NUMBERLIST lines, and To, Cc and Bcc count together:
    // one of each makes three list lines. An SMS job has no @@UTF8BODY, no @@COMMENTFILE and no
    // closing @@UTF8COMMANDS 1. Where nothing is to be sent, the expected job list is empty.
    const Case cases[] = {
        {"one recipient by number, no list", 0, mails({"a@x.de"}, {}, {}), MAILSEND_DONE,
         {{"@@DATAFORMAT eMail", "@@SETSRSTR 55 Anna Berger", "@@UTF8COMMANDS 0", "@@NUMMER a@x.de", "@@UTF8BODY",
           "@@SUBJECT Termin", "@@COMMENTFILE", "@@UTF8COMMANDS 1"}}},
        {"Cc and Bcc carry their markers", 1, mails({"a@x.de"}, {"b@x.de"}, {"c@x.de"}), MAILSEND_DONE,
         {{"@@DATAFORMAT eMail", "@@SETSRSTR 55 Anna Berger", "@@UTF8COMMANDS 0", "@@NUMBERLIST eMail: a@x.de",
           "@@NUMBERLIST eMail: b@x.de|{cc}", "@@NUMBERLIST eMail: c@x.de|{bcc}", "@@UTF8BODY", "@@SUBJECT Termin",
           "@@COMMENTFILE", "@@UTF8COMMANDS 1"}}},
        {"only Cc: nothing to send", 0, mails({}, {"b@x.de"}, {}), MAILSEND_NOTHING, {}},
        // The data-format line of the recipients follows the sender's name.
        {"automatic kind, only SMS recipients", 0, sms, MAILSEND_DONE,
         {{"@@SETSRSTR 55 Anna Berger", "@@DATAFORMAT SMS", "@@UTF8COMMANDS 0", "@@NUMBERLIST sms: 0170 111",
           "@@NUMBERLIST sms: 0170 222", "@@SUBJECT Termin"}}},
        {"SMS kind given", 4, sms, MAILSEND_DONE,
         {{"@@DATAFORMAT SMS", "@@SETSRSTR 55 Anna Berger", "@@UTF8COMMANDS 0", "@@NUMBERLIST sms: 0170 111",
           "@@NUMBERLIST sms: 0170 222", "@@SUBJECT Termin"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session per case, so that jobs() returns nothing left over from the case before.
        MailSendSession s;
        auto item = s.newMail(QStringLiteral("Termin"));
        MailSendSession::setPlain(*item, QStringLiteral("Morgen um zehn."));
        c.recipients(s, *item);
        EXPECT_EQ(item->send(c.kind, 0), c.result);
        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), c.jobs.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            // A copy, because the path behind @@COMMENTFILE is cut off before the comparison; the
            // expected lines carry the bare word for the same reason.
            Lines lines = jobs[i].commands;
            // The job's own names differ from run to run: only the command word is compared there.
            for (QByteArray& line : lines)
                if (line.startsWith("@@COMMENTFILE "))
                    line = "@@COMMENTFILE";
            EXPECT_EQ(lines, c.jobs[i]);
        }
    }
}

TEST(MailSend, SubjectOutsideDosLatinTravelsAsMarkedUtf8AndLineBreaksStayInOneLine)
{
    MailSendSession s;
    // Kept as it is, the line break would end the @@SUBJECT line and turn the rest of the subject
    // into a command naming a further recipient.
    auto item = s.newMail(QStringLiteral("Привет\r\n@@NUMMER 0900 666"));
    MailSendSession::setPlain(*item, QStringLiteral("x"));
    auto to = s.newList();
    to->addByMailAddress(QStringLiteral("a@x.de"), QString());
    item->setAddressesRecipients(to);
    ASSERT_EQ(item->send(1, 0), MAILSEND_DONE);
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // Cyrillic has no place in the DOS code page, so the subject is written in UTF-8 with the byte
    // 0x01 in front as a mark. The CRLF is removed without a replacement, which joins "Привет"
    // directly to "@@NUMMER".
    EXPECT_TRUE(jobs[0].commands.contains("@@SUBJECT \x01" + QStringLiteral("Привет@@NUMMER 0900 666").toUtf8()));
    EXPECT_EQ(jobs[0].commands.count("@@NUMMER a@x.de"), 1);
    for (const QByteArray& line : jobs[0].commands)
        EXPECT_FALSE(line.startsWith("@@NUMMER 0900"));
}

TEST(MailSend, HtmlBodyOfAJobWithoutUtf8IsWrittenInWindowsLatin1)
{
    MailSendSession s;
    auto item = s.newMail(QStringLiteral("Grüße"));
    // The three kinds of character matter: ü and ß exist in Latin 1, the euro sign exists in
    // windows-1252 but not in ISO 8859-1, and the omega exists in neither.
    MailSendSession::setHtml(*item, QStringLiteral("Grüße"), QStringLiteral("<html><body>Grüße € Ω</body></html>"));
    auto to = s.newList();
    to->addByMailAddress(QStringLiteral("a@x.de"), QString());
    to->addByFaxAddress(kFaxNumber, QString());
    item->setAddressesRecipients(to);
    // Mixed recipients in one job: no data-format line, but an e-mail job all the same.
    ASSERT_EQ(item->sendSimple(0, 0, false), MAILSEND_DONE);
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevPropertyMap properties = MailSendSession::jobProperties(jobs[0]);
    EXPECT_EQ(MailSendSession::property(properties, 230), QByteArray("windows-1252"));
    const QByteArray body = MailSendSession::property(properties, 1);
    // The literal is split after \xDF because the following "e" is a hex digit and would otherwise
    // be read as part of the escape. 0x80 is the euro sign in windows-1252; the two spaces around
    // the dropped omega leave one before the tag and one after the euro.
    EXPECT_TRUE(body.contains("Gr\xFC\xDF" "e \x80 </body>")) << body.constData();  // the omega is dropped
    // The source HTML names no charset. The tag has to be added and must agree with property 230,
    // or a reader would decode the bytes wrongly.
    EXPECT_TRUE(body.contains("charset=windows-1252"));
    EXPECT_FALSE(jobs[0].commands.contains("@@UTF8BODY"));
}

TEST(MailSend, PlainMailJobAlwaysCarriesTheBodyCharset)
{
    const struct
    {
        const char* what;
        QString charset;
        QByteArray stored;
    } rows[] = {
        // No charset: the empty C string, so the property is there all the same.
        {"none", QString(), QByteArray(1, '\0')},
        {"named", QStringLiteral("iso-8859-1"), QByteArray("iso-8859-1")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MailSendSession s;
        auto item = s.newMail(QStringLiteral("Plain"));
        MailSendSession::setPlain(*item, QStringLiteral("Morgen um zehn."));
        // The charset is set through the object that copyBodyText() returns, and it turns up in
        // the job: the call hands out the item's own text and not a detached copy.
        item->copyBodyText()->setCharset(row.charset);
        auto to = s.newList();
        to->addByMailAddress(kBerndMail, QString());
        item->setAddressesRecipients(to);
        ASSERT_EQ(item->send(1, 0), MAILSEND_DONE);
        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_FALSE(jobs[0].failed) << jobs[0].failure.toStdString();
        EXPECT_EQ(MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 231), row.stored);
        // Bernd reads the charset back as it was sent.
        const auto bernd = logOnAs(s, "bernd");
        const auto received = mailsOf(bernd, s.folderOf(LoggedOnSession::kBerndId, "in"));
        ASSERT_EQ(received.size(), 1u);
        // In the row without a charset a null QString is compared with what was read from one zero
        // byte. Qt treats null and empty strings as equal, so either result passes.
        EXPECT_EQ(received.front()->copyBodyText()->charset(), row.charset);
    }
}

// ---------------------------------------------------------------------------------------------
// Address-list properties

TEST(MailSend, AddressListPropertyLines)
{
    MailSendSession s;
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> addresses;  // display name, e-mail
        QByteArray expected;
    };
    // Lines end in CRLF, and the last one goes without it when the list's last address is written
    // directly. If that address is left out, or is a short name sent to the server, the CRLF
    // before or after it stays: "Ann" followed by "Nobody" gives one line with its line end. "BK"
    // comes back as a name with a mailbox, while the unknown "xy" is written as given.
    const Case cases[] = {
        {"name in quotes, the last line without line end", {{"Ann", "ann.addr"}, {"", "bob.addr"}},
         "\"Ann\" <ann.addr>\r\nbob.addr"},
        {"an address without e-mail is left out", {{"Ann", "ann.addr"}, {"Nobody", ""}}, "\"Ann\" <ann.addr>\r\n"},
        {"short names resolved by the server", {{"", "ann.addr"}, {"", "BK"}, {"", "xy"}},
         "ann.addr\r\n\"Bernd Kurz\" <bernd>\r\nxy\r\n"},
        {"a line break in a name stays in its line", {{"Ann\r\nEve", "ann.addr"}}, "\"AnnEve\" <ann.addr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = s.newList();
        for (const auto& [name, mail] : c.addresses) {
            // Built by hand and not with addByMailAddress, so that the list can also hold an
            // address with a name but no e-mail.
            auto address = std::make_shared<CApiAddress>(nullptr, s.account);
            address->initializeWithUser(QString::fromUtf8(name), QString::fromUtf8(mail));
            list->addByAddress(address);
        }
        const QString file = s.folderOf(LoggedOnSession::kAnnaId, "in") + QStringLiteral("\\liste.0tx");
        PropertyDescriptor* property = SLOpenProperty(s.handle(), file, PROPOPEN_WRITE);
        ASSERT_NE(property, nullptr);
        EXPECT_TRUE(WriteAddressProperties(s.handle(), property, 25, list.get()));
        // Closed before the file is read, because the check loads the finished file through its
        // local path and not through the open property.
        ASSERT_TRUE(SLCloseProperty(property, 0));
        // A file that cannot be loaded gives an empty map; the comparison below then reports a
        // mismatch, and no empty optional is dereferenced.
        const auto map = DevPropertyFile::load(s.local(file)).value_or(DevPropertyMap());
        EXPECT_EQ(MailSendSession::property(map, 25), c.expected);
    }
}

TEST(MailSend, ShortNamesGoToTheServerInBatchesOfTen)
{
    MailSendSession s;
    std::mutex lock;
    QList<QByteArray> requests;
    // A server that resolves nothing: every name is written as it is.
    s.server().registerHandler(36, 205, [&](DevSession& session, TRequestPacket& request) {
        {
            std::lock_guard g(lock);
            // Copies the text out of the packet, since the request belongs to the server and is
            // used here just for the length of the call.
            requests << QByteArray(reinterpret_cast<const char*>(request.Data()));
        }
        TRequestPacket reply;
        beginReply(session, request, reply);
        reply.setAnzahl(0);
        session.sendReply(reply);
    });
    // Twelve names make one full batch and a rest of two; ten fill a batch exactly and must not
    // cause a second, empty request.
    for (int total : {12, 10}) {
        SCOPED_TRACE(total);
        // Both rounds share one session and one handler, so the requests of the round before are
        // removed first.
        requests.clear();
        auto list = s.newList();
        QByteArray expected;
        for (int i = 0; i < total; ++i) {
            // Pads to two digits, so 7 becomes "k07" and all names have the same length in the
            // expected requests.
            const QString name = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
            list->addByMailAddress(name, QString());
            expected += name.toLatin1() + "\r\n";
        }
        const QString file = s.folderOf(LoggedOnSession::kAnnaId, "in") + QStringLiteral("\\kurz.0tx");
        PropertyDescriptor* property = SLOpenProperty(s.handle(), file, PROPOPEN_WRITE);
        ASSERT_NE(property, nullptr);
        WriteAddressProperties(s.handle(), property, 26, list.get());
        ASSERT_TRUE(SLCloseProperty(property, 0));
        EXPECT_EQ(MailSendSession::property(DevPropertyFile::load(s.local(file)).value_or(DevPropertyMap()), 26), expected);
        // With twelve names both requests end in a comma. With exactly ten the only request ends
        // without one, because the tenth name is also the last of the list.
        if (total == 12)
            EXPECT_EQ(requests, (QList<QByteArray>{"k00,k01,k02,k03,k04,k05,k06,k07,k08,k09,", "k10,k11,"}));
        else
            EXPECT_EQ(requests, (QList<QByteArray>{"k00,k01,k02,k03,k04,k05,k06,k07,k08,k09"}));
    }
}

// ---------------------------------------------------------------------------------------------
// Replies and forwards

TEST(MailSend, ReplyAndForwardMarkTheAnsweredMessageAndCarryItsRecord)
{
    struct Case
    {
        bool forward;
        const char* prefix;
        // This bit is expected in the flags of the answered message on the server; flagEx below is
        // the matching bit in the copy of the record that travels with the job.
        uint32_t flag;
        uint32_t flagEx;
        const char* subject;
    };
    for (const Case c : {Case{false, "Re", SR_FLAG_REPLIED, SR_FLAGEX_REPLY, "Re-2: Angebot"},
                         Case{true, "Fw", SR_FLAG_FORWARDED, SR_FLAGEX_FORWARD, "Fw: Re: Angebot"}}) {
        SCOPED_TRACE(c.prefix);
        MailSendSession s;
        const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
        const DevStoredMail stored = storeMailFromBernd(s, QStringLiteral("Re: Angebot"));
        const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
        ASSERT_NE(archive, nullptr);
        auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored.recno), 34));
        ASSERT_NE(item, nullptr);
        // A copy by value, taken before the send, so that the later comparisons have the untouched
        // record even if the item's own one changes.
        const TSendRec original = *item->sendRec();

        // The editor turns the item into the answer: subject, body and recipients of its own.
        QString subject;
        CheckReplyPrefix(item->subject(), QString::fromLatin1(c.prefix), subject);
        item->setSubject(subject);
        MailSendSession::setPlain(*item, QStringLiteral("Einverstanden."));
        auto to = s.newList();
        // The reply uses the name in the form "Kurz, Bernd" so that the tracking entry can show
        // the reordered "Bernd Kurz". The forward goes to an address without a name and skips that
        // check.
        to->addByMailAddress(c.forward ? kOutside : kBerndMail, c.forward ? QString() : QStringLiteral("Kurz, Bernd"));
        item->setAddressesRecipients(to);
        auto cc = s.newList();
        cc->addByMailAddress(QStringLiteral("team@qorvel.test"), QStringLiteral("Team"));
        item->setAddressesCC(cc);
        s.optionsOf(item)->setExtensionFlags(c.forward ? MSGOPT_EXT_FORWARD : MSGOPT_EXT_REPLY);

        EXPECT_EQ(c.forward ? item->sendForward(0, 0) : item->sendReply(0, 0), MAILSEND_DONE);
        // The prefix was already added by CheckReplyPrefix, and the send must not add another:
        // still "Re-2: Angebot" and not "Re-3: Angebot".
        EXPECT_EQ(item->subject(), QString::fromLatin1(c.subject));

        // The answered message is marked on the server.
        const TSendRec after = s.storedRecord(inbox, stored.recno);
        // Masking with both bits shows that the right one is set and the other is not; the next
        // line shows that the remaining flags are as before.
        EXPECT_EQ(after.Flags() & (SR_FLAG_REPLIED | SR_FLAG_FORWARDED), c.flag);
        EXPECT_EQ(after.Flags() & ~(SR_FLAG_REPLIED | SR_FLAG_FORWARDED), original.Flags());

        // The job carries the subject and the answered record with the reply or forward bit.
        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].commands.contains("@@SUBJECT " + QByteArray(c.subject)));
        const QByteArray answered = MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 309);
        // Property 309 holds the raw record. Its size is checked fatally because the copy into
        // kept reads exactly 430 bytes.
        ASSERT_EQ(answered.size(), 430);
        TSendRec kept;
        std::memcpy(kept.bytes(), answered.constData(), 430);
        EXPECT_EQ(kept.FlagsEx() & (SR_FLAGEX_REPLY | SR_FLAGEX_FORWARD), c.flagEx);
        EXPECT_EQ(kept.recno(), original.recno());

        // Reply tracking in the answered message's property file: one entry per To and Cc address.
        const QByteArray tracking = MailSendSession::property(s.itemProperties(stored.item), 39);
        ASSERT_GE(tracking.size(), 16);
        // The tracking data starts with a 32-bit number that is 1 after a reply and 0 after a
        // forward. The strings behind it are told apart by a leading byte: 1 before a mail
        // address, 2 before a display name, 3 before the user.
        EXPECT_EQ(wire::u32(reinterpret_cast<const uint8_t*>(tracking.constData()), 0), c.forward ? 0u : 1u);
        EXPECT_TRUE(tracking.contains(QByteArray("\x03") + "anna"));
        EXPECT_TRUE(tracking.contains(QByteArray("\x01") + (c.forward ? kOutside : kBerndMail).toLatin1()));
        if (!c.forward) {
            EXPECT_TRUE(tracking.contains(QByteArray("\x02") + "Bernd Kurz"));  // the name reordered
        }
        EXPECT_TRUE(tracking.contains(QByteArray("\x01") + "team@qorvel.test"));
        // Two recipients are tracked, but the user is named once. The literal is split because the
        // "a" of "anna" is a hex digit and would be taken into the escape \x03.
        EXPECT_EQ(tracking.count("\x03" "anna"), 1);
    }
}

TEST(MailSend, NewMailWithoutStoredRecordIsSentWithoutMarking)
{
    MailSendSession s;
    auto item = s.newMail(QStringLiteral("Hallo"));
    MailSendSession::setPlain(*item, QStringLiteral("x"));
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QString());
    item->setAddressesRecipients(to);
    EXPECT_EQ(item->sendReply(0, 0), MAILSEND_DONE);
    EXPECT_EQ(s.jobs().size(), 1u);
    // With no stored message behind the item, this call has nothing to work on and adds no job:
    // the count stays at the one job that sendReply() produced.
    EXPECT_EQ(item->sendForwardReply(0, 0, false, true), MAILSEND_NOTHING);
    EXPECT_EQ(s.jobs().size(), 1u);
}

TEST(MailSend, StoredDraftWhoseAnsweredRecordHasNeitherBitIsSentOnceAsAReply)
{
    MailSendSession s;
    const QString drafts = s.folderOf(LoggedOnSession::kAnnaId, "system\\drafts");
    // The answered record is made by hand, with neither the reply nor the forward bit in its
    // extended flags. The job id 0x1234 serves as a marker by which it is recognised after the
    // send.
    TSendRec answered;
    answered.setKind(SR_KIND_EMAIL);
    answered.setJobID(0x1234);
    answered.setTrackingID(0, 11);
    answered.setTrackingID(1, 22);
    answered.setFlagsEx(SR_FLAGEX_ORIG_TRACKING_ID);
    _addstrbyid(answered.Text(), TSendRec::kTextSize, "bernd@qorvel.test", SR_MAX_FROM, SR_TAG_FROM);
    DevMail draft;
    draft.record.setKind(SR_KIND_EMAIL);
    draft.subject = QStringLiteral("Re: Angebot");
    draft.to = {{QStringLiteral("Bernd Kurz"), kBerndMail}};
    draft.plainBody = QStringLiteral("Entwurf");
    // Stored as the raw 430 bytes under 309, the same property in which a job carries its answered
    // record.
    draft.extraProperties[309] = DevProperty{PROPTYPE_BINARY, QByteArray(reinterpret_cast<const char*>(answered.bytes()), 430)};
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), drafts, draft);
    ASSERT_TRUE(stored);
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(drafts);
    auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored->recno), 34));
    ASSERT_NE(item, nullptr);

    EXPECT_EQ(item->send(0, 0), MAILSEND_DONE);

    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // Both tracking ids of the answered record go into one line, separated by a comma and a space.
    EXPECT_TRUE(jobs[0].commands.contains("@@ORIGTRACKINGID 11, 22"));
    EXPECT_TRUE(jobs[0].commands.contains("@@NUMMER " + kBerndMail.toLatin1()));
    // After the send the item holds the answered record and not the draft's own: the marker id is
    // there, and the missing reply bit has been filled in.
    EXPECT_EQ(item->sendRec()->JobID(), 0x1234u);
    EXPECT_TRUE(item->sendRec()->FlagsEx() & SR_FLAGEX_REPLY);
    // The mark lands on the record in the drafts folder, the one the item was opened from.
    EXPECT_EQ(s.storedRecord(drafts, stored->recno).Flags() & (SR_FLAG_REPLIED | SR_FLAG_FORWARDED), SR_FLAG_REPLIED);
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(MailSend, UnreadableAttachmentFailsTheSendAndNoJobIsHandedOver)
{
    MailSendSession s;
    auto item = s.newMail(QStringLiteral("Anhang"));
    MailSendSession::setPlain(*item, QStringLiteral("siehe Anhang"));
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QString());
    to->addByFaxAddress(kFaxNumber, QString());
    item->setAddressesRecipients(to);
    const QString path = s.localFile(QStringLiteral("weg.pdf"), "%PDF-1.4");
    ASSERT_NE(s.attachmentsOf(item)->newAddWithPath(path, QString()), nullptr);
    // Deleted after it was added, so adding succeeds and the failure arises while the job is being
    // written.
    ASSERT_TRUE(QFile::remove(path));

    EXPECT_EQ(item->send(0, 0), MAILSEND_NOT_HANDED_OVER);
    // The recipients would give two jobs. The first one already fails, and nothing reaches the
    // server.
    EXPECT_TRUE(s.jobs().empty());
    EXPECT_EQ(linesOf(item->addressesRecipients()).size(), 2u);
}

TEST(MailSend, FailingJobFailsTheWholeSend)
{
    // A number too long for its list entry cannot be written: that job is not handed over.
    const QString tooLong(500, u'7');
    struct Case
    {
        const char* name;
        QStringList mails;
        QStringList faxes;
        size_t handedOver;
    };
    // The e-mail job is handed over before the fax job. In the first case it has therefore gone
    // out although send() reports a failure, so that result does not mean that nobody received the
    // mail; sending again would deliver it twice. Each failing job has two recipients, so its
    // numbers are written as list entries.
    const Case cases[] = {
        {"the second job fails after the first went out", {kBerndMail}, {kFaxNumber, tooLong}, 1},
        {"a failed first job stops the second", {kBerndMail, tooLong + QStringLiteral("@x.de")}, {kFaxNumber}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailSendSession s;
        auto item = s.newMail(QStringLiteral("Zwei Aufträge"));
        MailSendSession::setPlain(*item, QStringLiteral("x"));
        auto to = s.newList();
        for (const QString& m : c.mails)
            to->addByMailAddress(m, QString());
        for (const QString& f : c.faxes)
            to->addByFaxAddress(f, QString());
        item->setAddressesRecipients(to);
        EXPECT_EQ(item->send(0, 0), MAILSEND_NOT_HANDED_OVER);
        EXPECT_EQ(s.jobs().size(), c.handedOver);
        // A failed send must also leave the item with its full list, including the addresses that
        // belonged to the job that was not handed over.
        EXPECT_EQ(linesOf(item->addressesRecipients()).size(), size_t(c.mails.size() + c.faxes.size()));
    }
}

TEST(MailSend, NoJobFileGivesTen)
{
    MailSendSession s;
    // The server names an API folder that does not exist.
    s.server().registerHandler(23, [](DevSession& session, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        const QByteArray path = "\\\\QORVEL-DEV\\nirgends\\";
        wire::putText(reply.Data(), 0, TRequestPacket::kDataSize, path.constData(), size_t(path.size()));
        session.sendReply(reply);
    });
    auto item = s.newMail(QStringLiteral("x"));
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QString());
    item->setAddressesRecipients(to);
    EXPECT_EQ(item->send(1, 0), MAILSEND_NO_JOB);
    EXPECT_TRUE(s.jobs().empty());
}

TEST(MailSend, AtMost255AttachmentsTravelWithAJob)
{
    MailSendSession s;
    auto item = s.newMail(QStringLiteral("Viele"));
    MailSendSession::setPlain(*item, QStringLiteral("x"));
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QString());
    item->setAddressesRecipients(to);
    const CApiAttachmentsPtr list = s.attachmentsOf(item);
    // Each file contains its own index as text, so a data file in the job shows which attachment
    // it came from.
    for (int i = 0; i < 300; ++i)
        ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("a%1.txt").arg(i), QByteArray::number(i)), QString()),
                  nullptr);
    ASSERT_EQ(item->send(1, 0), MAILSEND_DONE);
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The list has 255 headers of 208 bytes, or 53040 bytes. The attachments beyond that are left
    // out and the send still succeeds.
    EXPECT_EQ(MailSendSession::jobFile(jobs[0], QStringLiteral("$00")).size(), 255 * 208);
    EXPECT_EQ(MailSendSession::jobFile(jobs[0], QStringLiteral("$01")), QByteArray("0"));
    // The numbers are hexadecimal and start at $01 with index 0, so $FF is the 255th file with
    // index 254; $100 would be the next and must not exist.
    EXPECT_EQ(MailSendSession::jobFile(jobs[0], QStringLiteral("$FF")), QByteArray("254"));
    EXPECT_EQ(MailSendSession::jobFile(jobs[0], QStringLiteral("$100")), QByteArray("<missing>"));
    EXPECT_EQ(jobs[0].commands.count("@@NewAttachment " + s.jobPath(jobs[0], "JOB")), 1);
}

// ---------------------------------------------------------------------------------------------
// Reply and forward subjects

TEST(ReplySubjects, CountedPrefixes)
{
    const struct
    {
        // A prefix counts when it is a known word such as "Re", "AW", "Antwort" or "WG", with an
        // optional number of up to two digits, as in "Re-4" or "Re[2]". "Re-123" and "Reply" are
        // ordinary text. "RE" is accepted, but "ANTWORT" in capitals is not.
        const char* subject;
        const char* prefix;
        // Leading prefixes of the same kind are added up and raised by one: "RE: Re:" counts two
        // and gives "Re-3". A run of the other kind is shortened but kept behind the new prefix,
        // so "Fw: Fw:" becomes "Re: Fw-2:". Counting stops at the first part that is no prefix.
        const char* result;
    } cases[] = {
        {"Hello", "Re", "Re: Hello"},
        {"Re: Hello", "Re", "Re-2: Hello"},
        {"RE: Re: Hello", "Re", "Re-3: Hello"},
        {"Re-4: Hello", "Re", "Re-5: Hello"},
        {"Re[2]: Hello", "Re", "Re-3: Hello"},
        {"AW: Hello", "Re", "Re-2: Hello"},
        {"Fw: Hello", "Re", "Re: Fw: Hello"},
        {"Fw: Fw: Hello", "Re", "Re: Fw-2: Hello"},
        {"Antwort: Hello", "Re", "Re-2: Hello"},
        {"ANTWORT: Hello", "Re", "Re: ANTWORT: Hello"},
        {"Re-12: Hello", "Re", "Re-13: Hello"},
        {"Re-123: Hello", "Re", "Re: Re-123: Hello"},
        {"Reply: Hello", "Re", "Re: Reply: Hello"},
        {"Ant: Hello", "Re", "Re-2: Hello"},
        {"WG: Hello", "Fw", "Fw-2: Hello"},
        {"Re: Re: Hello", "Fw", "Fw: Re-2: Hello"},
        {"Re: Re-123: Hello", "Re", "Re-2: Re-123: Hello"},
        {"", "Re", "Re: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // Starts with a character of its own to show that the result is appended and that existing
        // text is kept.
        QString out = QStringLiteral(">");
        CheckReplyPrefix(QString::fromUtf8(c.subject), QString::fromLatin1(c.prefix), out);
        EXPECT_EQ(out, QStringLiteral(">") + QString::fromUtf8(c.result));
    }
}

TEST(ReplySubjects, LongSubjectsAreCutAt511Characters)
{
    QString out;
    CheckReplyPrefix(QString(600, u'x'), QStringLiteral("Re"), out);
    // The limit covers prefix and subject together: "Re: " takes 4 characters, which leaves 507 of
    // the 600.
    EXPECT_EQ(out.size(), 511);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Re: xxx")));
}
