// The preview-text loader, end to end against the development server.
#include "Client/AccountPreview.h"
#include "Common/Notification.h"
#include "DevServer/Archives.h"
#include "QVAPI/SessionFixture.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/SendRec.h"
#include "Toolkit/WaitFor.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Kind = CMessageGridItem::Kind;
// addJob raises this bit on each row handed to it, and a row whose job is pushed out of the queue
// loses it again. The tests therefore read it as "asked for and not dropped", not as "text has
// arrived".
constexpr uint32_t kAsked = CMessageGridItem::kPreviewAsked;

// Anna's in-box with entries whose texts are "Text 1", "Text 2", ...
struct Inbox
{
    LoggedOnSession s;
    QString path;

    // The folder is made straight in the server's store, not through the session. The user
    // folder's name is joined to "in" with no separator between them, so it has to end in one
    // already.
    Inbox()
    {
        DevStore& store = s.ts.server().store();
        const QString root = store.userFolder(LoggedOnSession::kAnnaId);
        EXPECT_TRUE(store.makeFolder(root));
        DevArchives::createArchive(store, store.localPath(root).value_or(QString()), QStringLiteral("in"));
        path = root + QStringLiteral("in");
    }

    // A new entry with the given text; its record number.
    uint32_t add(const QByteArray& text)
    {
        // The entry goes in through the session like a client's own, but its body is then written
        // directly into the store. On the way out the file-name tag holds only the folder; the
        // server's answer supplies the item's name.
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        r.setPageCount(1);
        _addstrbyid(r.Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(path).constData(), -1,
                    SR_TAG_FILE_NAME);
        QByteArray data(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
        const int32_t n = SLDirectory(&s.handle, 403, data, 430, 0).value_or(0);
        EXPECT_GT(n, 0);
        // SLDirectory leaves its answer in the buffer that carried the request. Without copying it
        // back, the tag read next would still be the folder's path, and the body would be written
        // under the wrong name.
        std::memcpy(r.bytes(), data.constData(), TSendRec::kSize);
        const QString item = CreateStringFromDOSLatin(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)).value_or(QString());
        // The body file is the item's name plus ".001". QFile closes and flushes when add returns,
        // so the text is complete on disk before a caller can queue a job for it.
        QFile body(s.ts.server().store().localPath(item + QStringLiteral(".001")).value_or(QString()));
        EXPECT_TRUE(body.open(QIODevice::WriteOnly));
        body.write(text);
        return uint32_t(n);
    }

    std::shared_ptr<CMessageGridItem> row(uint32_t position, Kind kind = Kind::EMail)
    {
        return std::make_shared<CMessageGridItem>(CArchiveDescriptor{path, 0}, position, kind);
    }

    // Handed to the worker as a plain pointer through session(). Every test declares its Inbox
    // before its worker, so the lock and the handle are still there while the worker is being
    // joined.
    std::recursive_mutex textLock;
    PreviewSession session()
    {
        // An empty owner combined with the address of s.handle gives a shared pointer that counts
        // nothing and never deletes the handle. The Inbox keeps ownership and must outlive each
        // session made from it.
        return {std::shared_ptr<CApiHandle>(std::shared_ptr<void>(), &s.handle), LoggedOnSession::kAnnaId, &textLock};
    }
};

// A list view that notes each redraw: on which thread, and which texts its rows had by then.
class RowsView : public QWidget
{
public:
    std::vector<std::shared_ptr<CMessageGridItem>> rows;
    std::atomic<int> paints{0};
    std::atomic<bool> offGuiThread{false};
    QStringList textsAtLastPaint;

protected:
    // The count goes up only after the texts are gathered, so a test that sees paints above zero
    // also finds a filled list. A redraw on a wrong thread is only noted here and checked later by
    // the test.
    void paintEvent(QPaintEvent*) override
    {
        if (QThread::currentThread() != qApp->thread())
            offGuiThread = true;
        textsAtLastPaint.clear();
        for (const auto& r : rows)
            textsAtLastPaint << r->strContent();
        ++paints;
    }
};

}  // namespace

TEST(PreviewText, OnlyTheNewestTenOfFifteenWaitingJobsAreFetched)
{
    Inbox box;
    std::vector<std::shared_ptr<CMessageGridItem>> rows;
    for (int i = 1; i <= 15; ++i)
        rows.push_back(box.row(box.add("Text " + QByteArray::number(i))));

    // All fifteen jobs are queued before start(), so the worker cannot take any while the queue
    // fills. Were it already running, the rows that drop out would depend on timing.
    CItemGetTextThread worker(box.session());
    for (const auto& r : rows) {
        worker.addJob({r, false, nullptr});
        EXPECT_TRUE(r->displayFlags() & kAsked);
    }
    worker.start();
    // The last row serves as the signal that the nine before it are done too. That holds only as
    // long as the worker takes its jobs in the order they were queued.
    ASSERT_TRUE(waitFor([&] { return rows.back()->strContent() == QStringLiteral("Text 15"); }, 10000));
    worker.cancel();
    worker.wait();

    for (int i = 1; i <= 15; ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[size_t(i - 1)];
        // Fifteen jobs less the ten that are kept leaves five dropped: row 5 has an empty text and
        // no flag, row 6 has "Text 6" and keeps its flag.
        const bool fetched = i > 5;
        EXPECT_EQ(r->strContent(), fetched ? QStringLiteral("Text %1").arg(i) : QString());
        EXPECT_EQ(bool(r->displayFlags() & kAsked), fetched);
    }
}

TEST(PreviewText, TextsArriveAnnouncedOnTheWorkerAndTheListRedrawsOnTheGuiThread)
{
    Inbox box;
    RowsView view;
    view.resize(200, 100);
    view.show();
    // A window that is not exposed gets no paint events, and the waits for a redraw below would
    // then run out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QByteArray umlauts = "Grüße aus Köln";
    for (const QByteArray& text : {QByteArray("Hallo"), umlauts, QByteArray("Dritter")})
        view.rows.push_back(box.row(box.add(text)));
    // This flag makes the second row's announcement go out as PreviewTextSecond instead of
    // PreviewText. addJob must add its own bit to the flags and not replace them, or the code
    // checked below would be wrong.
    view.rows[1]->setDisplayFlags(CMessageGridItem::kSecondKindNotice);
    ASSERT_TRUE(waitFor([&] { return view.paints > 0; }));
    // The first painting belongs to showing the window. Starting again from zero keeps it from
    // passing for the redraw that the worker asks for.
    view.paints = 0;

    struct Seen
    {
        qint32 code;
        std::shared_ptr<CMessageGridItem> row;
        QString text;
        bool onWorker;
    };
    std::mutex seenLock;
    std::vector<Seen> seen;
    QObject context;
    const std::thread::id guiThread = std::this_thread::get_id();
    // The observer runs on the worker, hence the lock around seen. It copies the row's text at the
    // moment of the announcement, because reading it later could not show whether the text was
    // stored first.
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& n) {
        auto row = n.parameter().value<std::shared_ptr<CMessageGridItem>>();
        std::lock_guard lock(seenLock);
        seen.push_back({n.message(), row, row ? row->strContent() : QString(), std::this_thread::get_id() != guiThread});
    });

    CItemGetTextThread worker(box.session());
    worker.start();
    worker.addJob({view.rows[0], true, &view});
    worker.addJob({view.rows[1], true, &view});
    worker.addJob({view.rows[2], false, &view});
    const QStringList expected{QStringLiteral("Hallo"), QString::fromUtf8(umlauts), QStringLiteral("Dritter")};
    // Redraws can be merged or come between two texts, so a paint alone proves little. The wait
    // ends at a paint that found all three texts, including the row that is not announced.
    ASSERT_TRUE(waitFor([&] { return view.paints > 0 && view.textsAtLastPaint == expected; }, 10000));
    EXPECT_FALSE(view.offGuiThread);
    for (const auto& r : view.rows)
        EXPECT_TRUE(r->displayFlags() & kAsked);

    worker.cancel();
    // The worker is joined before the observer is removed, so no announcement can still be running
    // into the local variables it captured.
    worker.wait();
    NotificationCenter::defaultCenter().removeObserver(&context);
    std::lock_guard lock(seenLock);
    ASSERT_EQ(seen.size(), 2u);  // the third job did not ask to be announced
    EXPECT_EQ(seen[0].code, JixMessage::PreviewText);
    EXPECT_EQ(seen[0].row, view.rows[0]);
    EXPECT_EQ(seen[0].text, expected[0]);  // stored before the announcement
    EXPECT_EQ(seen[1].code, JixMessage::PreviewTextSecond);
    EXPECT_EQ(seen[1].row, view.rows[1]);
    EXPECT_EQ(seen[1].text, expected[1]);
    EXPECT_TRUE(seen[0].onWorker && seen[1].onWorker);
}

TEST(PreviewText, AListHoldingTheTextLockSeesNoTextChange)
{
    Inbox box;
    auto row = box.row(box.add("Neu"));
    // A known old text lets the check under the lock tell "not changed yet" from "never had a
    // text".
    row->setContent(QStringLiteral("alt"));
    CItemGetTextThread worker(box.session());
    worker.start();
    {
        // The mutex is recursive only for the thread that holds it. The worker is another thread,
        // so it has to wait until this block ends.
        std::lock_guard drawing(box.textLock);
        worker.addJob({row, false, nullptr});
        spinFor(200);  // time for the fetch; the store must wait for the lock
        EXPECT_EQ(row->strContent(), QStringLiteral("alt"));
    }
    ASSERT_TRUE(waitFor([&] { return row->strContent() == QStringLiteral("Neu"); }));
}

TEST(PreviewText, OnlyRowsWithATextAreQueuedAndEveryRowIsMarked)
{
    struct Case
    {
        const char* name;
        Kind kind;
        bool registered;
        bool viewed;
        bool queued;
    } cases[] = {
        {"e-mail", Kind::EMail, false, false, true},
        {"SMS", Kind::SMS, false, false, true},
        {"task", Kind::Task, false, false, true},
        {"DIrov", Kind::DIrov, false, false, true},
        {"fax", Kind::Fax, false, false, false},
        {"voice", Kind::Voice, false, false, false},
        {"other", Kind::Other, false, false, false},
        {"registered delivery not yet viewed", Kind::EMail, true, false, false},
        {"registered delivery viewed", Kind::EMail, true, true, true},
    };
    // An empty session is enough here because addJob and copyNextJob work on the queue and nothing
    // is fetched.
    CItemGetTextThread worker(PreviewSession{});  // never started: the queue alone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_shared<CMessageGridItem>(CArchiveDescriptor{QStringLiteral("x"), 0}, 1, c.kind);
        row->setRegisteredDelivery(c.registered);
        row->setViewed(c.viewed);
        worker.addJob({row, false, nullptr});
        EXPECT_TRUE(row->displayFlags() & kAsked);
        // Taking the job also removes it, so each case starts with an empty queue. With nothing
        // queued the call returns empty at once and does not wait for a job.
        const auto job = worker.copyNextJob();
        EXPECT_EQ(job.has_value(), c.queued);
        if (job) {
            EXPECT_EQ(job->item, row);
        }
    }
}

TEST(PreviewText, AnotherUsersJobShowsItsTextOnlyWithItsSideFile)
{
    Inbox box;
    DevStore& store = box.s.ts.server().store();
    const QString sideBase = store.userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("job1");
    struct Case
    {
        const char* name;
        int32_t owner;
        bool sideFile;
        bool fetched;
    } cases[] = {
        {"own job", LoggedOnSession::kAnnaId, false, true},
        {"other's job with side file", LoggedOnSession::kBerndId, true, true},
        {"other's job without side file", LoggedOnSession::kBerndId, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString side = store.localPath(sideBase + QStringLiteral(".0tx")).value_or(QString());
        // The side file of the second case would still be there for the third, which needs it to
        // be missing.
        QFile::remove(side);
        if (c.sideFile) {
            // The file is created empty: that it exists is what lets the other user's job through,
            // not what it contains.
            QFile f(side);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TSendRec record;
        record.setOwner(uint32_t(c.owner));
        _addstrbyid(record.Text(), TSendRec::kTextSize,
                    StringCustom::cStringUsingDOSLatinEncoding(sideBase + QStringLiteral(".001")).constData(), -1,
                    SR_TAG_FILE_NAME);
        auto row = std::make_shared<CMessageGridItem>(CArchiveDescriptor{QStringLiteral("!"), 9}, 1, Kind::EMail);
        row->setSendRec(record);
        row->setContent(QStringLiteral("before"));
        CItemGetTextThread worker(box.session());
        worker.addJob({row, false, nullptr});
        auto job = worker.copyNextJob();
        ASSERT_TRUE(job);
        // The job is run on the test's own thread, so its result is there on return and no waiting
        // is needed.
        worker.processItem(*job);
        // The job list answers the empty text; a row not fetched keeps what it had.
        EXPECT_EQ(row->strContent(), c.fetched ? QString() : QStringLiteral("before"));
        EXPECT_TRUE(row->displayFlags() & kAsked);
    }
}

TEST(PreviewText, ACutNeverSplitsACharacter)
{
    // With their endings these prefixes make 399 bytes, the full length. In "3-byte missing one",
    // 396 + 1 + 2 bytes end in two thirds of a character; both bytes go and 397 remain.
    const QByteArray a397(397, 'a');
    const QByteArray a396(396, 'a');
    const QByteArray a395(395, 'a');
    struct Case
    {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"ASCII at full length", QByteArray(399, 'a'), QByteArray(399, 'a')},
        {"short ASCII", "Hallo", "Hallo"},
        {"empty", "", ""},
        {"2-byte lead at the last place", a397 + "a\xC3", a397 + "a"},
        {"2-byte whole at the end", a397 + "\xC3\xA4", a397 + "\xC3\xA4"},
        {"stray high byte after ASCII at the last place", a397 + "a\x80", a397 + "a"},
        {"3-byte missing one", a396 + "a\xE2\x82", a396 + "a"},
        {"3-byte missing two", a397 + "a\xE2", a397 + "a"},
        {"3-byte whole", a396 + "\xE2\x82\xAC", a396 + "\xE2\x82\xAC"},
        {"4-byte missing one", a395 + "a\xF0\x9F\x98", a395 + "a"},
        {"4-byte whole", a395 + "\xF0\x9F\x98\x80", a395 + "\xF0\x9F\x98\x80"},
        {"short text ending in a split 3-byte", "ab\xE2\x82", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutPreviewText(c.in), c.out);
        // DecodePreviewText cuts by itself before decoding, so it takes the uncut input and must
        // give the same text as the cut one.
        EXPECT_EQ(DecodePreviewText(c.in), QString::fromUtf8(c.out));
    }
    // Not UTF-8 inside the text: the preview is empty rather than garbled.
    EXPECT_EQ(DecodePreviewText("Gr\xFC\xDF" "e"), QString());
    // 0xC3 calls for a second byte that "(" cannot be. The cut looks only at the end of the text,
    // so the fault stays inside and the whole preview is given up.
    EXPECT_EQ(DecodePreviewText("a\xC3(b"), QString());
    // The server's UTF-8 marker in front is no text.
    EXPECT_EQ(DecodePreviewText("\x01Gr\xC3\xBC\xC3\x9F" "e"), QStringLiteral("Grüße"));
}

TEST(PreviewText, StoppingWithJobsWaitingJoinsAndReleasesThem)
{
    Inbox box;
    std::vector<std::shared_ptr<CMessageGridItem>> rows;
    const uint32_t n = box.add("eins");
    // Forty separate rows point at the same record, so one body is enough, and they are far more
    // than the ten jobs the queue keeps.
    for (int i = 0; i < 40; ++i)
        rows.push_back(box.row(n));
    {
        CItemGetTextThread idle(box.session());
        idle.start();
    }  // waiting: ends at once
    {
        CItemGetTextThread worker(box.session());
        worker.start();
        for (const auto& r : rows)
            worker.addJob({r, true, nullptr});
    }  // cancelled while jobs wait or run
    // Only the vector may still hold a row. A job left in the queue, or one kept by the stopped
    // thread, would raise the count to 2; the loop's reference adds nothing.
    for (const auto& r : rows)
        EXPECT_EQ(r.use_count(), 1);
}
