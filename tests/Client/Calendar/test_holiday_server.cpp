/*
 * Counts how often the holiday cache turns to the server's archive. The fixture stores three
 * holidays as raw records, puts a counting wrapper in front of the handler for record numbers and
 * gives the shared cache the account as its source. The test then moves a month control between
 * months and expects one request for each of two years and none for rendering.
 */
#include "AccountFixture.h"
#include "Client/Calendar/HolidayCache.h"
#include "Client/Calendar/MonthControl.h"
#include "DevServer/Archives.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QImage>

#include <atomic>

namespace {

// The holiday archive of the development server, filled with holidays, and the record-number
// requests it answers counted.
struct HolidayServer
{
    SessionServer server;
    // Shared with the handler, which holds its own copy, so the counter stays valid for as long as
    // either of them lives.
    std::shared_ptr<std::atomic<int>> numberRequests = std::make_shared<std::atomic<int>>(0);

    HolidayServer()
    {
        EXPECT_TRUE(server.logon());
        QString path;
        server.account.getSpecialArchive(SpecialArchive::Holidays, path);
        EXPECT_TRUE(server.store().makeFolder(path));
        const QString local = server.store().localPath(path).value_or(QString());
        for (const auto& [day, name] : {std::pair{QDate(2011, 12, 26), "Second Christmas Day"},
                                       std::pair{QDate(2012, 1, 1), "New Year"}, std::pair{QDate(2012, 5, 1), "Labour Day"}}) {
            QByteArray record(DevArchives::kRecordSize, '\0');
            DevArchives::setU32(record, 4, 0x10000000u);
            DevArchives::setU32(record, 26, uint32_t(DateCustom::qorvelTime(day.startOfDay())));
            DevArchives::setU32(record, 416, uint32_t(DateCustom::qorvelTime(day.startOfDay())) + 86400);
            EXPECT_TRUE(DevArchives::setTagText(record, 4, QByteArray(name)));
            EXPECT_GT(DevArchives::addEntry(server.store(), local, record), 0);
        }
        DevServer& dev = server.ts.server();
        // Fetched before the new registration, so that the wrapper can still pass the request on
        // after counting it.
        DevServer::Handler answer = dev.handlerFor(op::RecordNumbers);
        dev.registerHandler(op::RecordNumbers, [answer, count = numberRequests](DevSession& s, TRequestPacket& r) {
            ++*count;
            answer(s, r);
        });
        CHolidays::sharedInstance().setSource(CHolidays::accountSource(server.account));
    }
    // The cache outlives the fixture, so its source is taken away before the members, and with
    // them the account, are destroyed.
    ~HolidayServer() { CHolidays::sharedInstance().setSource(nullptr); }
};

TEST(HolidayServer, EachYearIsReadOnceAndPaintingReadsNothing)
{
    HolidayServer h;
    MonthControl control;
    control.resize(210, 180);
    *h.numberRequests = 0;
    control.setMonthValue(QDate(2012, 1, 1));  // its grid starts on 26 December 2011
    EXPECT_EQ(*h.numberRequests, 2);
    const CHolidays& cache = CHolidays::sharedInstance();
    EXPECT_TRUE(cache.isKnownHoliday(2011, 12, 26));
    EXPECT_TRUE(cache.isKnownHoliday(2012, 1, 1));
    EXPECT_TRUE(cache.isKnownHoliday(2012, 5, 1));
    EXPECT_EQ(cache.getName(QDate(2012, 5, 1)), QStringLiteral("Labour Day"));
    // Only the year's own holidays: New Year 2012 is not taken for 1 January 2011.
    EXPECT_FALSE(cache.isKnownHoliday(2011, 1, 1));

    QImage image(control.size(), QImage::Format_ARGB32);
    control.render(&image);
    // This grid runs from 30 January to 11 March 2012 and that of December from 28 November to 8
    // January, both within the two years already read.
    control.setMonthValue(QDate(2012, 2, 1));
    control.render(&image);
    control.setMonthValue(QDate(2011, 12, 1));
    control.render(&image);
    EXPECT_EQ(*h.numberRequests, 2);
}

}  // namespace
