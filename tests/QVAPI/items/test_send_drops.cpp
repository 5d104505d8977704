// Sending a mail while the connection drops at each request of the send in turn, before the server
// carries the request out and after it with the reply lost: the send's answer tells the truth, no job
// arrives twice or cut short, and sending again once the connection is back delivers the rest once.
#include "MailSendFixture.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "support/TestServer.h"


#include <chrono>
#include <thread>

namespace {

using Moment = DevDropRule::Moment;

const QString kFax = QStringLiteral("+49 30 1234567");
const QByteArray kReport = "Umsatz;Monat\r\n4711;M\xe4rz\r\n";
const QByteArray kTable = [] {
    QByteArray bytes(5000, '\0');  // more than one copy block
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}();

// Waits until the account reaches the server again.
bool waitForConnection(MailSendSession& s)
{
    for (int i = 0; i < 400; ++i) {
        tag_WINSTAT32 status;
        if (SLFileStat(s.handle(), s.store().apiPath(), &status) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A mail to Bernd and to a fax number (an e-mail job and a fax job) with two attachments.
std::shared_ptr<CApiMailItem> composeMail(MailSendSession& s)
{
    auto item = s.newMail(QStringLiteral("Quartalszahlen"));
    MailSendSession::setPlain(*item, QStringLiteral("Die Zahlen für März"));
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QStringLiteral("Bernd Kurz"));
    to->addByFaxAddress(kFax, QStringLiteral("Praxis Weber"));
    item->setAddressesRecipients(to);
    const CApiAttachmentsPtr list = s.attachmentsOf(item);
    EXPECT_NE(list->newAddWithPath(s.localFile(QStringLiteral("bericht.csv"), kReport), QString()), nullptr);
    EXPECT_NE(list->newAddWithPath(s.localFile(QStringLiteral("tabelle.bin"), kTable), QString()), nullptr);
    return item;
}

bool isMailJob(const DevReceivedJob& job)
{
    return job.commands.contains("@@DATAFORMAT eMail");
}

// A job as it arrived, its own name taken out: the job file and every side file by extension, each as
// its length and a checksum; the attachment list by its entries' names and sizes (its file times
// are the local files').
using Image = std::map<std::string, std::string>;

Image imageOf(const DevReceivedJob& job)
{
    const QString stem = job.name.section(QLatin1Char('.'), 0, 0);
    const auto summary = [](const QByteArray& bytes) {
        return std::to_string(bytes.size()) + " bytes, sum " + std::to_string(qChecksum(bytes));
    };
    Image image;
    image["JOB"] = summary(QByteArray(job.content).replace(stem.toLatin1(), "STEM"));
    for (const QString& side : job.sideFiles) {
        const QString extension = side.mid(stem.size() + 1);
        const QByteArray bytes = MailSendSession::jobFile(job, extension);
        if (extension != QStringLiteral("$00")) {
            image[extension.toStdString()] = summary(bytes);
            continue;
        }
        std::string entries;
        for (qsizetype at = 0; at + 208 <= bytes.size(); at += 208) {
            TBinFileHdr entry;
            std::memcpy(entry.bytes(), bytes.constData() + at, 208);
            entries += entry.FileName().toStdString() + " " + std::to_string(entry.FileSize()) + "; ";
        }
        image["$00"] = entries + (bytes.size() % 208 ? "cut" : "");
    }
    if (job.failed)
        image["failure"] = job.failure.toStdString();
    return image;
}

struct Outcome
{
    int mails = 0;
    int faxes = 0;
    int inbox = 0;  // items in Bernd's in-box
};

Outcome outcomeOf(MailSendSession& s, const Image& mailImage, const Image& faxImage)
{
    Outcome out;
    for (const DevReceivedJob& job : s.jobs()) {
        // Whatever arrived, arrived whole.
        EXPECT_FALSE(job.failed) << job.failure.toStdString();
        EXPECT_EQ(imageOf(job), isMailJob(job) ? mailImage : faxImage) << job.name.toStdString();
        ++(isMailJob(job) ? out.mails : out.faxes);
    }
    out.inbox = s.recordCount(s.folderOf(LoggedOnSession::kBerndId, "in"));
    return out;
}

// The send as it goes without a drop: its requests and the two jobs it hands over.
struct Reference
{
    std::vector<DevSeenRequest> steps;
    Image mailImage, faxImage;
};

void takeReference(Reference& ref)
{
    MailSendSession s;
    auto item = composeMail(s);
    s.ts.drops().watch();
    ASSERT_EQ(item->send(0, 0), MAILSEND_DONE);
    ref.steps = s.ts.drops().seen();
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    ASSERT_TRUE(isMailJob(jobs[0]));
    ref.mailImage = imageOf(jobs[0]);
    ref.faxImage = imageOf(jobs[1]);
    ASSERT_EQ(MailSendSession::jobFile(jobs[0], QStringLiteral("$02")), kTable);
    ASSERT_EQ(MailSendSession::jobFile(jobs[1], QStringLiteral("$01")), kReport);
    ASSERT_EQ(s.recordCount(s.folderOf(LoggedOnSession::kBerndId, "in")), 1);
    ASSERT_GT(ref.steps.size(), 20u);
}

void dropAtEveryRequest(Moment moment)
{
    Reference ref;
    ASSERT_NO_FATAL_FAILURE(takeReference(ref));
    for (size_t n = 1; n <= ref.steps.size(); ++n) {
        const DevSeenRequest& step = ref.steps[n - 1];
        SCOPED_TRACE("request " + std::to_string(n) + " (What " + std::to_string(step.what) + ", FuncNr "
                     + std::to_string(step.funcNr) + ")");
        MailSendSession s;
        s.account->getConnection()->setReopenDelayMs(10);
        auto item = composeMail(s);
        s.ts.drops().watch(DevDropRule{int(n), {}, {}, moment});

        const int32_t result = item->send(0, 0);
        ASSERT_TRUE(s.ts.drops().fired());
        ASSERT_TRUE(waitForConnection(s));
        const Outcome first = outcomeOf(s, ref.mailImage, ref.faxImage);
        EXPECT_LE(first.mails, 1);
        EXPECT_LE(first.faxes, 1);
        EXPECT_EQ(first.inbox, first.mails);
        // Success means both jobs went out; a failure means one at least did not.
        EXPECT_EQ(result == MAILSEND_DONE, first.mails == 1 && first.faxes == 1) << "result " << result;

        if (result != MAILSEND_DONE) {
            EXPECT_EQ(item->send(0, 0), MAILSEND_DONE);
            const Outcome second = outcomeOf(s, ref.mailImage, ref.faxImage);
            EXPECT_EQ(second.mails, 1);
            EXPECT_EQ(second.faxes, 1);
            EXPECT_EQ(second.inbox, 1);
        }
        // The lists hold what they held before.
        EXPECT_EQ(linesOf(item->addressesRecipients()).size(), 2u);
    }
}

}  // namespace

TEST(SendDrops, EveryRequestOfASendDroppedBeforeTheServerCarriesItOut)
{
    dropAtEveryRequest(Moment::Before);
}

// The server acts and the answer is lost: the hand-over of a job that went is a success all the same.
TEST(SendDrops, EveryRequestOfASendDroppedWithItsAnswerLost)
{
    dropAtEveryRequest(Moment::After);
}
