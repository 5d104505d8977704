// Fax and voice items against the development server: the fax job's page files and "@@" lines, the
// series split, the dialog's choices, reading sent faxes and stored voice messages back through the
// archive's item factory, and the failures that must not send anything.
#include "MailSendFixture.h"
#include "DevServer/JobCommands.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/items/PrintCommand.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace {

// Sends faxes through a logged-on client session and compares the job text the server received,
// byte for byte, with text rebuilt here from page count, printed commands and dialog choices.
// FaxSession writes the local page images, newFax turns them and a list of numbers into an unsent
// item, and pageLines rebuilds the page part of a job. Page files are named after the job, so the
// expected text can only be put together once the fax is sent. Filed items are then read back from
// their archive to check class, recipient and page bytes.
struct FaxSession : MailSendSession
{
    std::vector<QString> pages;  // local page images

    explicit FaxSession(int pageCount = 3)
    {
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(localFile(QStringLiteral("page%1.pcx").arg(i), pageBytes(i)));
    }
    // Pages differ in digit, filler letter and length, so a swapped or shortened page shows up:
    // page 0 has 9 + 1 + 300 = 310 bytes and ends in "a", page 2 has 312 and ends in "c".
    static QByteArray pageBytes(int i) { return QByteArray("PCX page ") + QByteArray::number(i) + QByteArray(300 + i, char('a' + i)); }

    // An empty vector gives an empty recipient list, not a missing one; such a fax takes its
    // numbers from printed commands. The picture list is a fresh copy for each fax, so a test can
    // replace an entry without changing the session's pages.
    std::shared_ptr<CApiFaxItem> newFax(const std::vector<QString>& faxNumbers)
    {
        auto fax = std::make_shared<CApiFaxItem>(nullptr, account);
        auto list = newList();
        for (const QString& number : faxNumbers)
            list->addByFaxAddress(number, QString());
        fax->setAddressesRecipients(list);
        fax->setPictureStringList(std::make_shared<QStringList>(QStringList(pages.begin(), pages.end())));
        return fax;
    }

    // The page lines of a job: page files 001.. named after the job, each after its printed lines.
    QByteArray pageLines(const DevReceivedJob& job, int count, const std::function<QByteArray(int)>& printed = {})
    {
        QByteArray out;
        for (int n = 1; n <= count; ++n) {
            // An empty std::function throws when called, hence the check. The callback gets the
            // page counted from 0, as in the printed commands, while the page files count from 1.
            if (printed)
                out += printed(n - 1);
            // The file ending is the page number as three upper-case hexadecimal digits: page 1 is
            // 001, page 10 would be 00A.
            out += "@@APIGRAFIK " + jobPath(job, QStringLiteral("%1").arg(n, 3, 16, QLatin1Char('0')).toUpper().toLatin1().constData())
                   + ",DEL\r\n@@SEITENENDE\r\n";
        }
        return out;
    }
};

// Gives the bytes in which one printed command stands in an item's command list. The page counts
// from 0. The rectangle of -1 values is what commands without a graphic position pass; only the
// GRAFIK command below gives a real one.
QByteArray archived(const QString& text, int32_t page, QRectF graphicPos = QRectF(-1, -1, -1, -1))
{
    PrintCommand command(text, QRectF(10, 10, 50, 12), page);
    command.setGraphicPos(graphicPos);
    return command.archivedData();
}

}  // namespace

TEST(FaxItem, ThreePagesTwoRecipientsMakeOneJobOfPageFilesAndNumberList)
{
    FaxSession s;
    const auto fax = s.newFax({QStringLiteral("0123 4567"), QStringLiteral("0987 6543")});
    fax->setSubject(QStringLiteral("Offer"));
    EXPECT_EQ(fax->getType(), ITEMTYPE_FAX);
    ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);

    const auto jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& job = jobs.front();
    EXPECT_FALSE(job.failed) << job.failure.toStdString();
    // With two recipients each number gets its own "@@NUMBERLIST" line. A fax to a single number
    // has one "@@NUMMER" line instead, as the tests below expect.
    EXPECT_EQ(job.content, s.pageLines(job, 3)
                               + "@@NUMBERLIST fax: 0123 4567\r\n@@NUMBERLIST fax: 0987 6543\r\n@@SUBJECT Offer\r\n");
    const QString stem = job.name;
    EXPECT_EQ(job.sideFiles, QStringList({stem + ".001", stem + ".002", stem + ".003"}));

    // Filed as sent in Anna's out-box; read back it is a fax whose page file is the first page.
    const auto items = mailsOf(s.account, s.folderOf(LoggedOnSession::kAnnaId, "out"));
    ASSERT_EQ(items.size(), 1u);
    const auto sent = std::dynamic_pointer_cast<CApiFaxItem>(items.front());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->getType(), ITEMTYPE_FAX);
    EXPECT_EQ(sent->getPageCount(), 3u);
    QString to;
    sent->getTo(to);
    // Both recipients share the one filed entry, and getTo gives the first number only.
    EXPECT_EQ(to, QStringLiteral("0123 4567"));
    QString image;
    sent->getImageFileName(image);
    QString fileName;
    GetSRFileNameUnicode(sent->sendRec(), fileName);
    EXPECT_EQ(image, fileName + QStringLiteral(".001"));
    CApiFile page(s.account);
    ASSERT_TRUE(page.open(image, APIFILE_RDONLY | APIFILE_BINARY, APIFILE_SH_DENYNO));
    // The buffer is larger than the 310 bytes of page 0, so a single read covers the file, and its
    // result cuts the buffer to the length that is compared.
    QByteArray bytes(4096, '\0');
    bytes.resize(page.read(bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(bytes, FaxSession::pageBytes(0));
    // The ",DEL" page files are gone from the job's folder.
    EXPECT_FALSE(QFileInfo::exists(job.folder + "/" + stem + ".001"));

    // The numbered query on the item's path gives the fax too.
    const QVariant made = s.account->newExecCommand(38, fileName);
    // The variant holds a pointer to the base item type and has to be asked for exactly that type;
    // value() would give a null pointer for another one. The cast down then shows that the query
    // picked the fax class.
    EXPECT_NE(std::dynamic_pointer_cast<CApiFaxItem>(made.value<std::shared_ptr<CApiMessageItem>>()), nullptr);
}

// Each row puts its choices on a fresh two-page fax to one number. The expected job is head, page
// lines, "@@NUMMER 0123" and tail; of the choices in the table only the form stands before the
// pages.
TEST(FaxItem, DialogChoicesBecomeTheirLines)
{
    const struct
    {
        const char* what;
        std::function<void(CApiFaxItem&)> set;
        QByteArray head;  // before the pages
        QByteArray tail;  // after "@@NUMMER"
    } rows[] = {
        {"nothing chosen", [](CApiFaxItem&) {}, "", ""},
        {"contact", [](CApiFaxItem& f) { f.setContact(QStringLiteral("Ms Weber")); }, "", "@@CONTACT Ms Weber\r\n"},
        {"hold", [](CApiFaxItem& f) { f.setUserHoldType(1); }, "", "@@USERHOLD YES\r\n"},
        {"do not hold", [](CApiFaxItem& f) { f.setUserHoldType(2); }, "", "@@USERHOLD NO\r\n"},
        {"send time",
         [](CApiFaxItem& f) { f.setSendDate(QDateTime(QDate(2030, 12, 24), QTime(8, 30, 5))); },
         "",
         "@@SDL 24.12.2030 08:30:05\r\n"},
        {"send time left at its default",
         [](CApiFaxItem& f) { f.setSendDate(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())); }, "", ""},
        {"cover page", [](CApiFaxItem& f) { f.setCoverpage(QStringLiteral("Standard"), false); }, "", "@@CVP Standard\r\n"},
        {"extended cover page", [](CApiFaxItem& f) { f.setCoverpage(QStringLiteral("Firma"), true); }, "", "@@XCP Firma\r\n"},
        {"form", [](CApiFaxItem& f) { f.setFaxForm(QStringLiteral("Letter")); }, "@@SETFORMLAYOUT Letter\r\n", ""},
        {"free text", [](CApiFaxItem& f) { f.setTextAdditions(QStringLiteral("Please call back")); }, "",
         "Please call back\r\n"},
        // The additions are the user's own lines, fax commands included, whatever ended them.
        {"free text of several lines",
         [](CApiFaxItem& f) { f.setTextAdditions(QStringLiteral("@@USERHOLD NO\nZeile 2\rZeile 3\r\n\r\nZeile 5\n")); },
         "",
         "@@USERHOLD NO\r\nZeile 2\r\nZeile 3\r\n\r\nZeile 5\r\n"},
        // Any other value never starts a line or a command of its own.
        {"contact with line breaks",
         [](CApiFaxItem& f) { f.setContact(QStringLiteral("@@Ms Weber\r\n@@USERHOLD NO")); },
         "",
         "@@CONTACT Ms Weber@@USERHOLD NO\r\n"},
        {"all in order",
         [](CApiFaxItem& f) {
             // Behind the number the job keeps a fixed order: subject, contact, hold, send time,
             // cover page, free text. The document title is set as well and must leave no line.
             f.setSubject(QStringLiteral("Offer"));
             f.setContact(QStringLiteral("Ms Weber"));
             f.setUserHoldType(2);
             f.setSendDate(QDateTime(QDate(2031, 1, 2), QTime(23, 59, 0)));
             f.setCoverpage(QStringLiteral("Firma"), true);
             f.setTextAdditions(QStringLiteral("Thanks"));
             f.setDocTitle(QStringLiteral("never written"));
         },
         "",
         "@@SUBJECT Offer\r\n@@CONTACT Ms Weber\r\n@@USERHOLD NO\r\n@@SDL 02.01.2031 23:59:00\r\n@@XCP Firma\r\nThanks\r\n"},
    };
    FaxSession s(2);
    size_t seen = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto fax = s.newFax({QStringLiteral("0123")});
        row.set(*fax);
        ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);
        const auto jobs = s.jobs();
        // The session is shared by the rows and the server keeps earlier jobs, so the count grows
        // by one per row and the last job belongs to the current row.
        ASSERT_EQ(jobs.size(), ++seen);
        const DevReceivedJob& job = jobs.back();
        EXPECT_FALSE(job.failed) << job.failure.toStdString();
        EXPECT_EQ(job.content, row.head + s.pageLines(job, 2) + "@@NUMMER 0123\r\n" + row.tail);
    }
}

TEST(FaxItem, AdditionsReachTheServerAsTheirLinesAndTheirBroadcastListIsApplied)
{
    FaxSession s(1);
    // The job names the list by its bare file name, and the server finds it in this folder, so the
    // folder and the file have to exist before the fax is sent.
    const QString lists = s.store().sysPath(11);
    ASSERT_TRUE(s.store().makeFolder(lists));
    QFile list(s.local(lists + QStringLiteral("kunden.rnd")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("; Alle Kunden\r\neMail:" + kBerndMail.toLatin1() + "\r\nfax:+49 30 1234567\r\n");
    // QFile buffers what is written; closing it puts the list on disk before the server reads it.
    list.close();

    const auto fax = s.newFax({QStringLiteral("0123")});
    fax->setTextAdditions(QStringLiteral("Zeile 1\n@@RND kunden.rnd\nZeile 3"));
    // A subject cannot add a command: its line end and leading "@@" go, so it stays one line.
    fax->setSubject(QStringLiteral("@@Angebot\r\n@@RND andere.rnd"));
    ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);

    const auto jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& job = jobs.front();
    ASSERT_FALSE(job.failed) << job.failure.toStdString();
    EXPECT_EQ(job.content, s.pageLines(job, 1)
                               + "@@NUMMER 0123\r\n@@SUBJECT Angebot@@RND andere.rnd\r\nZeile 1\r\n@@RND kunden.rnd\r\nZeile 3\r\n");
    // Parsing the received text again shows what the server makes of it. "@@RND andere.rnd" stands
    // in the middle of the subject line and so is text, while the line from the additions is a
    // command: one broadcast list, not two.
    const std::optional<DevParsedJob> parsed = DevJobCommands::parseJob(job.content, nullptr);
    ASSERT_TRUE(parsed);
    const QList<const DevJobCommand*> broadcast = parsed->all(DevJobCommandKind::BroadcastList);
    ASSERT_EQ(broadcast.size(), 1);
    EXPECT_EQ(broadcast.front()->text, QStringLiteral("kunden.rnd"));

    // The list's user has the fax in his in-box; Anna's out-box keeps the copy for the number she typed.
    const auto bernd = logOnAs(s, "bernd");
    const auto received = mailsOf(bernd, s.folderOf(LoggedOnSession::kBerndId, "in"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front()->getType(), ITEMTYPE_FAX);
    EXPECT_EQ(received.front()->subject(), QStringLiteral("Angebot@@RND andere.rnd"));
    const auto sent = mailsOf(s.account, s.folderOf(LoggedOnSession::kAnnaId, "out"));
    ASSERT_EQ(sent.size(), 1u);
    QString to;
    std::dynamic_pointer_cast<CApiFaxItem>(sent.front())->getTo(to);
    EXPECT_EQ(to, QStringLiteral("0123"));
}

TEST(FaxItem, PrintedCommandsGoOnTheirPagesUnlessTheDialogReplacesThem)
{
    FaxSession s(2);
    // Builds a new list on each call, because sending removes replaced commands from the list the
    // fax was given; a shared list would reach the second fax already changed.
    const auto commands = [] {
        return std::make_shared<QList<QByteArray>>(QList<QByteArray>{
            archived(QStringLiteral("NUMMER 0800 1"), 0),
            archived(QStringLiteral("SUBJECT Printed"), 0),
            archived(QStringLiteral("GRAFIK LOGO.PCX"), 1, QRectF(100.7, 220.2, 5, 5)),
            archived(QStringLiteral("WARTEN"), 1),
            archived(QStringLiteral("DECKBLATT Old"), 1),
            archived(QStringLiteral("SFY Printed"), 1),
            QByteArray("broken entry"),
        });
    };

    // No dialog choices: every printed command stays, on its page; the broken entry is passed over.
    auto fax = s.newFax({});
    fax->setCommandList(commands());
    ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);
    auto jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs.back().failed) << jobs.back().failure.toStdString();
    EXPECT_EQ(jobs.back().content, s.pageLines(jobs.back(), 2, [](int page) -> QByteArray {
        // The logo's position 100.7, 220.2 is written as 100,220: the fraction is cut off, as
        // rounding would give 101.
        return page == 0 ? "@@NUMMER 0800 1\r\n@@SUBJECT Printed\r\n"
                         : "@@GRAFIK LOGO.PCX 100,220\r\n@@WARTEN\r\n@@DECKBLATT Old\r\n@@SFY Printed\r\n";
    }));
    // With nothing chosen the list keeps its seven entries, the unreadable one included: it is
    // skipped for the job but not removed.
    EXPECT_EQ(fax->commandList()->size(), 7);

    // Each choice of the dialog drops the printed commands it replaces from the item's list.
    fax = s.newFax({QStringLiteral("0123")});
    fax->setCommandList(commands());
    fax->setSubject(QStringLiteral("Dialog"));
    fax->setUserHoldType(1);
    fax->setCoverpage(QStringLiteral("New"), false);
    fax->setFaxForm(QStringLiteral("Letter"));
    ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);
    jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs.back().content, "@@SETFORMLAYOUT Letter\r\n"
                                       + s.pageLines(jobs.back(), 2, [](int page) -> QByteArray {
                                             // Both commands printed on page 0, number and
                                             // subject, have been replaced by the dialog's, so
                                             // that page has no printed lines left.
                                             return page == 0 ? "" : "@@GRAFIK LOGO.PCX 100,220\r\n";
                                         })
                                       + "@@NUMMER 0123\r\n@@SUBJECT Dialog\r\n@@USERHOLD YES\r\n@@CVP New\r\n");
    // Five of the seven entries are gone: number, subject, hold, cover page and form. The graphic,
    // which no choice replaces, and the unreadable entry remain.
    EXPECT_EQ(fax->commandList()->size(), 2);
}

// Each series page after the first one opens a new job. With series pages 1, 2 and 3 of four, page
// 1 stays in the job that page 0 began, so the jobs have 2, 1 and 1 pages.
TEST(FaxItem, SeriesFaxPagesStartNewJobs)
{
    const struct
    {
        const char* what;
        std::vector<int> seriesPages;
        std::vector<int> pagesPerJob;
    } rows[] = {
        {"series on pages 0 and 2", {0, 2}, {2, 2}},
        {"series on page 2 only: the first series page stays", {2}, {4}},
        {"series on pages 1, 2 and 3", {1, 2, 3}, {2, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A session per row gives an empty job list and out-box, so the counts below belong to
        // this row alone.
        FaxSession s(4);
        // Each letter of a series carries its own number.
        auto commands = std::make_shared<QList<QByteArray>>();
        for (int page : row.seriesPages) {
            commands->append(archived(QStringLiteral("SERIENFAX"), page));
            commands->append(archived(QStringLiteral("NUMMER 0%1").arg(page), page));
        }
        const auto fax = s.newFax({});
        fax->setCommandList(commands);
        ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);
        const auto jobs = s.jobs();
        ASSERT_EQ(jobs.size(), row.pagesPerJob.size());
        int firstPage = 0;
        for (size_t j = 0; j < jobs.size(); ++j) {
            const DevReceivedJob& job = jobs[j];
            SCOPED_TRACE(j);
            const int start = firstPage;
            EXPECT_EQ(job.content, s.pageLines(job, row.pagesPerJob[j], [&](int n) -> QByteArray {
                // pageLines counts pages within the job, the series within the whole fax. In the
                // last row the second job starts at 2, so its page 0 is page 2 of the fax and
                // carries "@@NUMMER 02".
                const int page = start + n;
                if (!std::count(row.seriesPages.begin(), row.seriesPages.end(), page))
                    return "";
                return "@@SERIENFAX\r\n@@NUMMER 0" + QByteArray::number(page) + "\r\n";
            }));
            EXPECT_FALSE(job.failed) << job.failure.toStdString();
            QStringList files;
            // File numbers start again at 001 in every job. Decimal digits do here, since no job
            // has more than four pages.
            for (int n = 0; n < row.pagesPerJob[j]; ++n)
                files.append(job.name + QStringLiteral(".%1").arg(n + 1, 3, 10, QLatin1Char('0')));
            EXPECT_EQ(job.sideFiles, files);
            firstPage += row.pagesPerJob[j];
        }
        // Every job is filed as sent.
        EXPECT_EQ(s.recordCount(s.folderOf(LoggedOnSession::kAnnaId, "out")), int32_t(jobs.size()));
    }
}

TEST(FaxItem, NothingIsHandedOverWhenAPageCannotGoOut)
{
    FaxSession s(3);
    // An unreadable page image.
    auto fax = s.newFax({QStringLiteral("0123")});
    // The middle page is the missing one, so a readable page comes before it; the checks further
    // down show that no copy of that page is left behind either.
    fax->pictureStringList()->replace(1, s.dir.filePath(QStringLiteral("missing.pcx")));
    auto commands = std::make_shared<QList<QByteArray>>(QList<QByteArray>{archived(QStringLiteral("NUMMER 1"), 0)});
    fax->setCommandList(commands);
    EXPECT_EQ(fax->sendFax(), MAILSEND_NOT_HANDED_OVER);
    EXPECT_EQ(commands->size(), 1);  // refused before anything was touched

    // More pages than one job can number.
    fax = s.newFax({QStringLiteral("0123")});
    // The same readable file is listed 256 times, so only the number of pages can be the reason
    // for the refusal.
    fax->setPictureStringList(std::make_shared<QStringList>(QStringList(256, s.pages.front())));
    EXPECT_EQ(fax->sendFax(), MAILSEND_NOT_HANDED_OVER);

    EXPECT_TRUE(s.jobs().empty());
    // Page files are handed over in this folder, so it has to be empty after both refusals, not
    // just free of jobs.
    EXPECT_TRUE(QDir(s.local(s.store().apiPath())).entryList(QDir::Files).isEmpty());

    // No session: no job can be made.
    auto offline = std::make_shared<CApiFaxItem>(nullptr, std::make_shared<CApiAccount>());
    EXPECT_EQ(offline->sendFax(), MAILSEND_NO_JOB);
}

TEST(FaxItem, SaveFilesTheStoredFaxIntoAnArchive)
{
    FaxSession s(2);
    const auto fax = s.newFax({QStringLiteral("0123")});
    fax->setSubject(QStringLiteral("Offer"));
    ASSERT_EQ(fax->sendFax(), MAILSEND_DONE);
    const auto items = mailsOf(s.account, s.folderOf(LoggedOnSession::kAnnaId, "out"));
    ASSERT_EQ(items.size(), 1u);
    const auto sent = std::dynamic_pointer_cast<CApiFaxItem>(items.front());
    ASSERT_NE(sent, nullptr);

    // Without an archive the save gives 3 and makes no job: the two jobs counted below are the one
    // from sendFax and the one from the save that follows.
    EXPECT_EQ(sent->save(nullptr, 0), 3);
    const QString folder = s.folderOf(LoggedOnSession::kAnnaId, "faxes");
    ASSERT_TRUE(s.store().makeFolder(folder));
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(folder);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(sent->save(archive.get(), 0), 0);

    const auto jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    QString image;
    GetSRFileNameUnicode(sent->sendRec(), image);
    // The sender is taken as the record's raw bytes, without conversion, because it is compared
    // with the raw text of the job.
    QByteArray from = _getstrbyid(sent->sendRec()->Text(), TSendRec::kTextSize, SR_TAG_FROM);
    // Saving sends no page images. The job names the stored fax by its file name without a page
    // ending and gives the target archive with a backslash after its path.
    EXPECT_EQ(jobs.back().content, "@@UTF8COMMANDS 0\r\n@@subject Offer\r\n@@from " + from + "\r\n@@to 0123\r\n@@image "
                                       + image.toLatin1() + "\r\n@@archive=>>" + archive->archivePath().toLatin1() + "\\\r\n");
    EXPECT_FALSE(jobs.back().failed) << jobs.back().failure.toStdString();
    const auto filed = mailsOf(s.account, folder);
    ASSERT_EQ(filed.size(), 1u);
    const auto copy = std::dynamic_pointer_cast<CApiFaxItem>(filed.front());
    ASSERT_NE(copy, nullptr);
    QString copyImage;
    copy->getImageFileName(copyImage);
    // The image name ends in ".001"; chopping these four characters leaves the item's name, which
    // itemFile takes apart from the ending. The copy has its own page file with the same bytes.
    EXPECT_EQ(s.itemFile(copyImage.chopped(4), QStringLiteral("001")), FaxSession::pageBytes(0));
}

TEST(VoiceItem, StoredRecordNamesItsAudioFileCallerAndRecipient)
{
    MailSendSession s;
    const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
    DevMail voice;
    voice.record.setKind(SR_KIND_SOUND);
    voice.record.setStatus(SR_STATUS_RECEIVED);
    voice.fromAddress = QStringLiteral("+49 30 1234567");
    voice.toAddress = QStringLiteral("Anna Ähnlich");
    voice.subject = QStringLiteral("Voice message");
    voice.utf8 = false;
    // The sound is stored as the mail's body, 16 header characters and 64 filler bytes, and has to
    // come back unchanged as the item's file 001.
    voice.plainBodyBytes = QByteArray("RIFF....WAVEfmt ", 16) + QByteArray(64, '\x7f');
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), inbox, voice);
    ASSERT_TRUE(stored.has_value());

    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
    ASSERT_NE(archive, nullptr);
    // The archive's factory chooses the class from the record's kind, so the cast fails if
    // SR_KIND_SOUND does not lead to a voice item.
    const auto item = std::dynamic_pointer_cast<CApiVoiceItem>(archive->newItemFromID(QVariant(stored->recno), 34));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getType(), ITEMTYPE_VOICE);
    QString audio, caller, to;
    item->getAudioFileName(audio);
    item->getCaller(caller);
    item->getTo(to);
    EXPECT_EQ(audio.compare(stored->item + QStringLiteral(".001"), Qt::CaseInsensitive), 0) << audio.toStdString();
    EXPECT_EQ(caller, voice.fromAddress);
    EXPECT_EQ(to, voice.toAddress);
    EXPECT_EQ(s.itemFile(stored->item, QStringLiteral("001")), voice.plainBodyBytes);
    // Through the mail item's interface the recipient is the same.
    CApiMailItem& mail = *item;
    QString viaMail;
    // Called through the base class, this reaches the voice item's getTo only if that overrides
    // the base method; one that merely hid it would pass the check above and fail here.
    mail.getTo(viaMail);
    EXPECT_EQ(viaMail, voice.toAddress);

    // Without a record every name is empty.
    CApiVoiceItem fresh(nullptr, s.account);
    // The three strings still hold the values read above, so they end up empty only if the getters
    // clear them.
    fresh.getAudioFileName(audio);
    fresh.getCaller(caller);
    fresh.getTo(to);
    EXPECT_TRUE(audio.isEmpty() && caller.isEmpty() && to.isEmpty());
    CApiFaxItem freshFax(nullptr, s.account);
    freshFax.getImageFileName(audio);
    EXPECT_TRUE(audio.isEmpty());
    EXPECT_EQ(freshFax.getPageCount(), 0u);
}
