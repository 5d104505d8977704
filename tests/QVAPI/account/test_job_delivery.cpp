// Jobs end to end: one user writes a job through the client's job stream (command lines, the job's
// property file, attachment list and side files) and hands it over; the development server delivers
// it, the other user's watcher hears the new item and reads it back through the item model; a job
// that files into an archive lands there; a job the server cannot parse is kept aside while the
// session goes on.
#include "FolderEvents.h"
#include "AccountFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFile>

#include <chrono>
#include <condition_variable>

using namespace std::chrono_literals;

namespace {

constexpr int32_t kBernd = 8;

using Lines = std::vector<std::pair<QString, QString>>;

// Keeps the order of the list and skips elements without an address. A missing list gives no
// lines, so comparing the result checks number, order and content at once.
Lines linesOf(const std::shared_ptr<CApiAddresses>& list)
{
    Lines out;
    if (list)
        for (const CApiAddressElement& e : list->arrAddresses())
            if (e.address)
                out.emplace_back(e.address->displayName(), e.address->emailAddress());
    return out;
}

// The call answers the number of bytes it took, so anything but the full length counts as failure.
// The length leaves out the closing zero of a string.
bool writeProperty(PropertyDescriptor* props, uint32_t number, uint16_t type, const QByteArray& bytes)
{
    return SLWriteProperty(props, number, type, bytes.constData(), uint32_t(bytes.size()), nullptr, 0) == bytes.size();
}

// A server file written through the client.
bool writeServerFile(const std::shared_ptr<CApiAccount>& account, const QString& path, const QByteArray& bytes)
{
    CApiFile file(account);
    if (!file.open(path, 0x8101, 16, 0600))
        return false;
    // At most 4000 bytes go in one write, and the next begins where the last one ended, also after
    // a short one: 20000 bytes take five full writes. An answer of 0 or less gives up, which keeps
    // the loop from running forever.
    for (qsizetype done = 0; done < bytes.size();) {
        const int32_t n = file.write(bytes.constData() + done, int32_t(std::min<qsizetype>(bytes.size() - done, 4000)));
        if (n <= 0)
            return false;
        done += n;
    }
    return file.close();
}

// A file that cannot be opened gives a marker instead of nothing, so a failed comparison tells it
// from an empty one.
QByteArray readServerFile(const std::shared_ptr<CApiAccount>& account, const QString& path)
{
    CApiFile file(account);
    if (!file.open(path, 0, 64, 0))
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    for (int32_t n; (n = file.read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    file.close();
    return bytes;
}

// The base class supplies the server and Anna's account; this adds a second logged-on account on
// the same server. The checks in the constructor are EXPECT, since ASSERT returns from the
// function and cannot be used in a constructor.
struct TwoUsers : AccountSession
{
    std::shared_ptr<CApiAccount> bernd = std::make_shared<CApiAccount>();

    TwoUsers()
    {
        EXPECT_EQ(logon(), 0u);
        // The port is that of this test's server and has to be set before the logon that connects
        // to it.
        bernd->setServerPort(ts.port());
        EXPECT_EQ(bernd->logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), true), 0u);
    }
    ~TwoUsers() { bernd->logoff(); }
};

}  // namespace

// Follows one mail from the job to both sides. The watch is set before the job exists so that the
// event cannot be missed, and all side files are written before finalizeJob hands the job over.
// What the server reports as delivered supplies the record numbers with which the items are then
// checked and opened.
TEST(JobDelivery, AMailHandedOverByOneUserArrivesInTheOthersInBox)
{
    TwoUsers s;
    const QString inbox = s.store().userFolder(kBernd) + QStringLiteral("in");
    ASSERT_TRUE(s.store().makeFolder(inbox));
    FolderEvents events;
    ASSERT_TRUE(SLAddNotify(s.bernd->getApiHandle().get(), inbox, 0, &events));

    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    const QString stem = job->fileName().chopped(4);  // without ".JOB"

    // The job's property file.
    const QString html = QStringLiteral("<html><body><p>Hallo <b>Bernd</b>, Gr\u00fc\u00dfe \u20ac</p></body></html>");
    QString propertyPath;
    // Fills in the path of the property file, which the job names later in its @@COMMENTFILE line.
    PropertyDescriptor* props = job->openProperty(propertyPath);
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(writeProperty(props, 1, PROPTYPE_STRING, html.toUtf8()));
    // The @@NUMBERLIST line has the bare address; the name Bernd Kurz, checked below, stands in
    // the job only here.
    EXPECT_TRUE(writeProperty(props, 25, PROPTYPE_STRING, "\"Bernd Kurz\" <bernd@qorvel-dev.example>"));
    EXPECT_TRUE(writeProperty(props, 26, PROPTYPE_STRING, "partner@example.org"));
    // The content id must equal the one in the attachment's description, without the cid: prefix
    // there. The check of cidDict expects this id to lead to the picture's file.
    EXPECT_TRUE(writeProperty(props, 16, PROPTYPE_BINARY,
                              DevMailFixture::pictureEntry({QStringLiteral("pic1@x.example"), QStringLiteral("bild.png")})));
    EXPECT_TRUE(writeProperty(props, 230, PROPTYPE_STRING, "utf-8"));
    EXPECT_TRUE(writeProperty(props, 231, PROPTYPE_STRING, "utf-8"));
    EXPECT_TRUE(SLCloseProperty(props, 0));

    // An inline picture and an attachment with their list.
    DevMailAttachment first, second;
    first.fileName = QStringLiteral("bild.png");
    first.description = QStringLiteral("cid:pic1@x.example");
    first.flags = 0x108;
    first.fileTime = 0x5A000000;
    first.bytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, '\x01');
    second.fileName = QStringLiteral("data.bin");
    // Longer than one 4000-byte write and one 4096-byte read, so both helpers must join their
    // parts in the right order.
    for (int i = 0; i < 20000; ++i)
        second.bytes.append(char(i * 7));
    // The list is numbered 00 and the contents follow from 01 in the order of its entries, so the
    // picture is 01 and data.bin 02. The read-back below relies on the same order.
    ASSERT_TRUE(writeServerFile(s.account, stem + QStringLiteral(".$00"),
                                DevMailFixture::listEntry(first) + DevMailFixture::listEntry(second)));
    ASSERT_TRUE(writeServerFile(s.account, stem + QStringLiteral(".$01"), first.bytes));
    ASSERT_TRUE(writeServerFile(s.account, stem + QStringLiteral(".$02"), second.bytes));

    // The command lines and the body, in the code pages their writers use.
    const QString body = QStringLiteral("Hallo Bernd,\r\nGr\u00fc\u00dfe \u20ac\r\n");
    EXPECT_EQ(job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@SETSRSTR 55 Anna Berger\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8COMMANDS 0\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@NUMBERLIST eMail: bernd@qorvel-dev.example\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@NUMBERLIST eMail: partner@example.org|{cc}\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8BODY\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@SUBJECT Gr\u00fc\u00dfe aus K\u00f6ln\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@COMMENTFILE %1\r\n").arg(propertyPath)), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8COMMANDS 1\r\n")), 0);
    EXPECT_EQ(job->print(true, body), 0);
    // Starts with a line break of its own so that the command begins a line. That break is not
    // part of the body: the plain text read back must equal the body exactly.
    EXPECT_EQ(job->print(false, QStringLiteral("\r\n@@NewAttachment %1\r\n").arg(job->fileName())), 0);
    ASSERT_EQ(job->finalizeJob(), 0);

    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_FALSE(received[0].failed) << received[0].failure.toStdString();
    ASSERT_EQ(received[0].delivered.size(), 2u);  // Bernd's in-box and Anna's out-box

    // Bernd's watcher hears the new item.
    const std::optional<FolderEvents::Event> heard = events.waitForFolder(inbox);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->code, 5u);
    // One event with exactly one record, the one the server reports for the in-box; this number
    // opens the item below.
    EXPECT_EQ(heard->records, std::vector<uint32_t>{uint32_t(received[0].delivered[0].recno)});

    // Bernd reads it through the item model.
    const std::shared_ptr<CApiArchive> archive = s.bernd->copyArchiveFromID(inbox);
    ASSERT_NE(archive, nullptr);
    // The cast gives null for any other kind of item, so the assertion after it checks the kind as
    // well as the existence.
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(heard->records[0]), 34));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->subject(), QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"));
    EXPECT_TRUE(item->isReceived());
    const auto text = item->copyBodyText();
    ASSERT_NE(text, nullptr);
    QString plain, htmlRead;
    text->getPlainText(plain);
    text->getHtmlText(htmlRead);
    EXPECT_EQ(plain, body);
    EXPECT_EQ(text->textType(), TEXTTYPE_HTML);
    // Looks for the inner part and not the whole, so the markup around it may differ.
    EXPECT_TRUE(htmlRead.contains(QStringLiteral("Hallo <b>Bernd</b>, Gr\u00fc\u00dfe \u20ac"))) << htmlRead.toStdString();
    EXPECT_EQ(linesOf(item->copyRecipients()), (Lines{{QStringLiteral("Bernd Kurz"), QStringLiteral("bernd@qorvel-dev.example")}}));
    EXPECT_EQ(linesOf(item->copyCC()), (Lines{{QString(), QStringLiteral("partner@example.org")}}));
    const auto from = item->copyFrom();
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->displayName(), QStringLiteral("Anna Berger"));
    // No line or property written above contains this address; the job gives the sender's name
    // alone.
    EXPECT_EQ(from->emailAddress(), QStringLiteral("anna@qorvel-dev.example"));
    QString itemPath;
    item->getTextFileName(itemPath);
    // The path is that of the delivered item, not of the job: the side file keeps its ending under
    // the item's name.
    const QHash<QString, QString> cids{{QStringLiteral("pic1@x.example"), itemPath + QStringLiteral(".$01")}};
    EXPECT_EQ(text->cidDict(), cids);
    const auto attachments = item->copyAttachments();
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->getCount(), 2);
    const DevMailAttachment* written[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto a = attachments->copyItemAtIndex(i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->strFileName(), written[i]->fileName);
        EXPECT_EQ(a->strDescription(), written[i]->description);
        EXPECT_EQ(a->flagsN(), written[i]->flags);
        EXPECT_EQ(a->slFileTime(), written[i]->fileTime);
        EXPECT_EQ(a->fileSize(), written[i]->bytes.size());
        QString path;
        a->getPath(path);
        EXPECT_EQ(readServerFile(s.bernd, path), written[i]->bytes);
    }

    // Anna finds her sent copy in her out-box.
    const std::shared_ptr<CApiArchive> outbox = s.account->copyArchiveFromID(s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("out"));
    ASSERT_NE(outbox, nullptr);
    // The second delivery is the sender's copy, with the same subject as Bernd's item but not
    // marked as received.
    const auto sent = std::dynamic_pointer_cast<CApiMailItem>(outbox->newItemFromID(QVariant(received[0].delivered[1].recno), 34));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->subject(), item->subject());
    EXPECT_FALSE(sent->isReceived());
}

// The target is an archive and no recipient stands on a command line, so one delivery is expected
// where the mail above had two. The folder name, with its umlaut, has to survive the way from the
// job line to the store.
TEST(JobDelivery, AnItemFiledByAJobReadsBackFromItsArchive)
{
    TwoUsers s;
    const QString archivePath = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("Entw\u00fcrfe");
    ASSERT_TRUE(s.store().makeFolder(archivePath));
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    QString propertyPath;
    PropertyDescriptor* props = job->openProperty(propertyPath);
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(writeProperty(props, 25, PROPTYPE_STRING, "\"Bernd Kurz\" <bernd@qorvel-dev.example>"));
    EXPECT_TRUE(SLCloseProperty(props, 0));
    EXPECT_EQ(job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8COMMANDS 0\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@SETSRSTR 55 Anna Berger\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@Archive= >%1\r\n").arg(archivePath)), 0);  // Windows Latin 1
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@SUBJECT Entwurf\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@PRIORIT\u00c4T 3\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8BODY\r\n")), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@COMMENTFILE %1\r\n").arg(propertyPath)), 0);
    EXPECT_EQ(job->print(false, QStringLiteral("@@UTF8COMMANDS 1\r\n")), 0);
    // Ends without a line break at the end of the job; the text read back must not gain one.
    EXPECT_EQ(job->print(true, QStringLiteral("Noch nicht fertig \u2026")), 0);
    ASSERT_EQ(job->finalizeJob(), 0);

    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_FALSE(received[0].failed) << received[0].failure.toStdString();
    ASSERT_EQ(received[0].delivered.size(), 1u);
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(archivePath);
    ASSERT_NE(archive, nullptr);
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(received[0].delivered[0].recno), 34));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->subject(), QStringLiteral("Entwurf"));
    const auto record = s.store().readRecord(s.store().localPath(archivePath).value_or(QString()), 34, received[0].delivered[0].recno);
    ASSERT_TRUE(record);
    // Taken from the stored record itself and not through the item. The priority starts two bits
    // up in the 16-bit value, so a 3 from the job stands there as 12.
    EXPECT_EQ((wire::u16(reinterpret_cast<const uint8_t*>(record->constData()), 2) & SR_OPT_PRIORITY_MASK) >> 2, 3);
    QString plain;
    item->copyBodyText()->getPlainText(plain);
    EXPECT_EQ(plain, QStringLiteral("Noch nicht fertig \u2026"));
    EXPECT_EQ(linesOf(item->copyRecipients()), (Lines{{QStringLiteral("Bernd Kurz"), QStringLiteral("bernd@qorvel-dev.example")}}));
}

// Both jobs share their first two lines and the text; the first has one more line, the third,
// which the failure must name. finalizeJob answers 0 for both, so a successful hand-over says
// nothing of the parse, and the outcome is taken from receivedJobs.
TEST(JobDelivery, AJobTheServerCannotParseIsKeptAsideAndTheSessionGoesOn)
{
    TwoUsers s;
    std::unique_ptr<CApiJobStream> job = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    EXPECT_EQ(job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\n@@SETSRDATA 16,4,99\r\nHi")), 0);
    EXPECT_EQ(job->finalizeJob(), 0);  // handed over: the server decides afterwards
    std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].failed);
    EXPECT_TRUE(received[0].failure.contains(QStringLiteral("line 3"))) << received[0].failure.toStdString();
    EXPECT_TRUE(QFile::exists(received[0].folder + QStringLiteral("/failure.log")));

    // The next job of the same session is delivered.
    std::unique_ptr<CApiJobStream> next = s.account->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(next->open());
    EXPECT_EQ(next->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n@@NUMMER bernd\r\nHi")), 0);
    EXPECT_EQ(next->finalizeJob(), 0);
    received = s.server().receivedJobs();
    // The list runs on through the session and keeps the failed job first, so the new one is at
    // index 1.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[1].failed) << received[1].failure.toStdString();
    EXPECT_EQ(received[1].delivered.size(), 2u);
}
