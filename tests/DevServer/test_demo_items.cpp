// The demo data holds an item of every kind the reading pane shows, each readable through the client
// library as the pane reads it.
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "DevServer/DevServer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "Platform/WireBytes.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The id addUsers gives anna. Demo::folder builds her server paths from it, so both must use the
// same value.
constexpr int32_t kAnnaId = 2;

// Passed to TestServer's constructor by Demo. The logon there repeats anna's login and password as
// literals, so a change here must be made there too.
void addUsers(ServerConfig& config)
{
    // Bernd never logs on in these tests. He is here because the sharing test looks for his
    // calendar under user id 3.
    for (const auto& [id, login] : {std::pair{kAnnaId, "anna"}, std::pair{3, "bernd"}}) {
        DevUser u;
        u.id = id;
        u.login = QLatin1String(login);
        u.displayName = QLatin1String(login);
        u.password = QStringLiteral("s3cret");
        config.users.append(u);
    }
}

// The member order matters: account is declared after ts and so destroyed first, and the
// destructor's logoff runs while the server still exists.
struct Demo
{
    TestServer ts{{}, addUsers};
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();

    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. A failed step is therefore reported and the test body still
    // runs.
    Demo()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(ts.server(), &error)) << error.toStdString();
        account->setServerPort(ts.port());
        EXPECT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    }
    ~Demo() { account->logoff(); }
    // Gives a server path, not a local one; callers that read the store directly pass it through
    // localPath first. The name is appended without a separator, so userFolder must already end in
    // one, and deeper names bring their own backslash.
    QString folder(const char* name) { return ts.server().store().userFolder(kAnnaId) + QLatin1String(name); }
};

// Returns an empty text when the item is no CApiMailItem or has no body. `type` is then left
// untouched, so callers start it at 0, which matches neither expected text type.
QString bodyOf(const std::shared_ptr<CApiMessageItem>& item, int32_t* type = nullptr)
{
    const auto mail = std::dynamic_pointer_cast<CApiMailItem>(item);
    const auto body = mail ? mail->copyBodyText() : nullptr;
    if (!body)
        return {};
    if (type)
        *type = body->textType();
    QString text;
    // Text type 2 is read as HTML and every other value as plain text; the tests expect 1 for a
    // plain mail.
    if (body->textType() == 2)
        body->getHtmlText(text);
    else
        body->getPlainText(text);
    return text;
}

// Fetches the file a record names through the client's connection, not from the server's disk. A
// failed open gives an empty array, which the voice check's RIFF comparison then reports.
QByteArray contentFile(const std::shared_ptr<CApiAccount>& account, TSendRec& record)
{
    QString name;
    GetSRFileNameUnicode(&record, name);
    CApiFile file(account);
    if (!file.open001(name, 0x8000, 64, 0))
        return {};
    QByteArray bytes(int(file.length()), '\0');
    // The buffer has the full file length, filled with zeros. Cutting it to the count actually
    // read keeps a short read from passing as a complete file with a zero tail.
    bytes.truncate(file.readStream(bytes.data(), int32_t(bytes.size())));
    return bytes;
}

}  // namespace

TEST(DemoItems, EveryKindThePaneShowsIsThereAndReadable)
{
    using Check = std::function<void(Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>&)>;
    // One row per kind: `is` picks records by their raw fields, and `readable` then checks what
    // the client makes of them. Every record a row picks must pass its check, so a predicate has
    // to leave out the kinds other rows cover.
    const struct Kind
    {
        const char* name;
        const char* folder;
        std::function<bool(const TSendRec&)> is;
        Check readable;
    } kinds[] = {
        {"HTML mail with pictures", "in",
         [](const TSendRec& r) { return r.Kind() == SR_KIND_EMAIL && (r.Options() & SR_OPT_HAS_ATTACHMENTS); },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             int32_t type = 0;
             EXPECT_TRUE(bodyOf(item, &type).contains(QStringLiteral("cid:logo@qorvel.example")));
             EXPECT_EQ(type, 2);
             const auto list = std::dynamic_pointer_cast<CApiMailItem>(item)->copyAttachments();
             ASSERT_NE(list, nullptr);
             // Counts the attachments without bit 8 in flagsN. With the three expected here, two
             // must carry the bit and one must not.
             int shown = 0;
             for (int32_t i = 0; i < list->getCount(); ++i)
                 shown += (list->copyItemAtIndex(i)->flagsN() & 8) ? 0 : 1;
             EXPECT_EQ(list->getCount(), 3);
             EXPECT_EQ(shown, 1);  // the document; the pictures are inline
         }},
        {"plain mail", "in",
         [](const TSendRec& r) {
             // Mails with attachments, calendar mails and links are left out, because they share
             // the folder or the kind and need not have a plain body of type 1.
             return r.Kind() == SR_KIND_EMAIL && !(r.Options() & SR_OPT_HAS_ATTACHMENTS) && !(r.Flags() & SR_FLAG_CALENDAR)
                    && !(r.FlagsEx() & 0x10);
         },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             int32_t type = 0;
             EXPECT_FALSE(bodyOf(item, &type).isEmpty());
             EXPECT_EQ(type, 1);
         }},
        {"SMS", "in", [](const TSendRec& r) { return r.Kind() == SR_KIND_SMS; },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             EXPECT_EQ(bodyOf(item), QStringLiteral("Running 10 minutes late."));
         }},
        {"link", "in", [](const TSendRec& r) { return r.Kind() == SR_KIND_EMAIL && (r.FlagsEx() & 0x10); },
         [](Demo& d, TSendRec& r, const std::shared_ptr<CApiMessageItem>&) {
             QString name, address;
             GetSRFileNameUnicode(&r, name);
             EXPECT_GT(SLGetStringProperty(handleOf(d.account), name, 243, address, 2048, 0), 0);
             EXPECT_EQ(address, QStringLiteral("https://www.qorvel.example/news"));
         }},
        {"feed item", "system\\feeds", [](const TSendRec& r) { return r.Kind() == SR_KIND_EMAIL && (r.FlagsEx() & 0x10); },
         [](Demo& d, TSendRec& r, const std::shared_ptr<CApiMessageItem>&) {
             QString name, address, content, feed;
             GetSRFileNameUnicode(&r, name);
             EXPECT_GT(SLGetStringProperty(handleOf(d.account), name, 243, address, 2048, 0), 0);
             EXPECT_TRUE(address.startsWith(QStringLiteral("https://"))) << address.toStdString();
             EXPECT_GT(SLGetStringProperty(handleOf(d.account), name, 3510, content, 4096, 0), 0);
             EXPECT_TRUE(content.startsWith(QStringLiteral("<p>")));
             // Filed for one of the configured feeds, with the start time the ticker sorts by.
             ConvertDOSLatinUTF8(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FROM), feed);
             EXPECT_TRUE(feed == QStringLiteral("Harbour Gazette") || feed == QStringLiteral("Tech Notes"));
             EXPECT_EQ(wire::u32(r.bytes(), 26), r.StatusTime());
         }},
        {"task", "todo", [](const TSendRec& r) { return r.Kind() == SR_KIND_EXTENDED && r._ExtDocType() == SR_EXT_TASK; },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             // The cast gives null unless the client built a task item for the record, so this
             // checks the class chosen by newItemFromID.
             EXPECT_NE(std::dynamic_pointer_cast<CApiTaskItem>(item), nullptr);
         }},
        {"appointment", "cal", [](const TSendRec& r) { return (r.Flags() & SR_FLAG_CALENDAR) != 0; },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             const auto appointment = std::dynamic_pointer_cast<CApiCalendarItem>(item);
             ASSERT_NE(appointment, nullptr);
             // The comparison is strict, so an appointment of no length fails too.
             EXPECT_LT(appointment->getStartTime(), appointment->getStopTime());
         }},
        {"invitation", "in", [](const TSendRec& r) { return (r.Flags() & SR_FLAG_CALENDAR) != 0; },
         [](Demo&, TSendRec&, const std::shared_ptr<CApiMessageItem>& item) {
             // The same flag selects appointments; the inbox folder and the request notification
             // tell an invitation apart.
             const auto invitation = std::dynamic_pointer_cast<CApiCalendarItem>(item);
             ASSERT_NE(invitation, nullptr);
             EXPECT_EQ(invitation->getNotificationType(), CALNOTIFY_REQUEST);
             QString location;
             invitation->getLocation(location);
             EXPECT_EQ(location, QStringLiteral("Room 2"));
             // bodyOf returns text only for a CApiMailItem, so this also requires the calendar
             // item to be one.
             EXPECT_FALSE(bodyOf(item).isEmpty());
         }},
        {"fax", "in", [](const TSendRec& r) { return r.Kind() == SR_KIND_FAX; },
         [](Demo& d, TSendRec& r, const std::shared_ptr<CApiMessageItem>&) {
             const auto pages = PCXTiff::readBwTiff(contentFile(d.account, r));
             ASSERT_TRUE(pages);
             ASSERT_EQ(pages->size(), 1u);
             // 1728 pixels is the standard width of a fax scan line.
             EXPECT_EQ(pages->front().width, 1728);
         }},
        {"voice message", "in", [](const TSendRec& r) { return r.Kind() == SR_KIND_SOUND; },
         [](Demo& d, TSendRec& r, const std::shared_ptr<CApiMessageItem>&) {
             const QByteArray wav = contentFile(d.account, r);
             EXPECT_TRUE(wav.startsWith("RIFF"));
             EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
             // The length the header names is there, and lasts as long as the record says.
             ASSERT_GE(wav.size(), 44);
             // The data size is stored low byte first: 80 BB 00 00 gives 0x80 + 0xBB00 = 48000.
             // The top byte is widened before its shift, since a value of 128 or more would not
             // fit a signed int.
             const uint32_t data = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 | uint32_t(uint8_t(wav[43])) << 24;
             EXPECT_EQ(uint32_t(wav.size()), 44 + data);
             // 8000 samples of 2 bytes make 16000 bytes a second, so 48000 bytes last 3 seconds.
             // The division drops a started second.
             EXPECT_EQ(data / (8000 * 2), r.Duration());
         }},
    };
    Demo d;
    DevStore& store = d.ts.server().store();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString folder = d.folder(k.folder);
        const auto archive = d.account->copyArchiveFromID(folder);
        ASSERT_NE(archive, nullptr);
        int found = 0;
        // The records come straight from the store, so the search for a kind does not depend on
        // the client code under test.
        for (const auto& [n, bytes] : store.records(store.localPath(folder).value(), 34)) {
            TSendRec r;
            std::memcpy(r.bytes(), bytes.constData(), TSendRec::kSize);
            if (!k.is(r))
                continue;
            ++found;
            const auto item = archive->newItemFromID(QVariant(n), 34);
            ASSERT_NE(item, nullptr);
            // An ASSERT that fails inside a check leaves only that lambda; the loop goes on with
            // the next record.
            k.readable(d, r, item);
        }
        // Without this a kind missing from the demo data would pass, since no check would have run
        // for it.
        EXPECT_GE(found, 1);
    }
}

TEST(DemoItems, BerndsCalendarIsSharedWithAnnaAndTheHolidaysAreThere)
{
    Demo d;
    DevStore& store = d.ts.server().store();
    const QString berndsCalendar = store.userFolder(3) + QStringLiteral("cal");
    const auto annasCalendar = store.localPath(d.folder("cal"));
    ASSERT_TRUE(annasCalendar);
    int shortcuts = 0;
    for (const auto& [n, record] : store.records(*annasCalendar, DevArchives::kArchiveType)) {
        // Only entries with bit 0 of the options count as shortcuts; other archive entries in the
        // calendar are passed over.
        if (!(DevArchives::u32(record, DevArchives::kOptionsOffset) & 0x1))
            continue;
        ++shortcuts;
        // Text 3 of a shortcut holds the server path it leads to, compared without regard to
        // letter case.
        EXPECT_EQ(QString::fromLatin1(DevArchives::tagText(record, 3)).compare(berndsCalendar, Qt::CaseInsensitive), 0);
        EXPECT_EQ(DevArchives::u32(record, DevArchives::kRecnoOffset), uint32_t(n));
    }
    EXPECT_EQ(shortcuts, 1);
    // Asked over anna's connection, so these are her rights to bernd's folder. Equality makes a
    // right too many fail as well as a missing one.
    EXPECT_EQ(SLGetEffectiveRights(handleOf(d.account), berndsCalendar, 0x2000000), 130u);
    TSendRec appointment;
    EXPECT_TRUE(d.account->getNewSysRecAbsolute(berndsCalendar, 34, 1, appointment.bytes(), uint32_t(TSendRec::kSize)));
    EXPECT_TRUE(appointment.Flags() & SR_FLAG_CALENDAR);

    // The holiday query of the month control finds this year's holidays.
    const QString holidays = store.sysPath(31) + QStringLiteral("resource\\hol");
    const int year = QDate::currentDate().year();
    TExtGetRecNos filter;
    // Both bounds are local midnights, of the first and the last day of the year.
    filter.setWord(12, uint32_t(DateCustom::qorvelTime(QDate(year, 1, 1).startOfDay())));
    filter.setWord(16, uint32_t(DateCustom::qorvelTime(QDate(year, 12, 31).startOfDay())));
    filter.setWord(20, 0x200301FF);
    // The size must match the 40 passed to the query. Zeroed, so that entry 8 is defined even if
    // fewer numbers come back.
    uint32_t numbers[40] = {};
    EXPECT_EQ(SLGetRecNosEx(handleOf(d.account), holidays, 34, numbers, &filter, 40), 10);
    TSendRec christmas;
    // Index 8 is the ninth of the ten holidays, so the test also relies on the order in which the
    // query returns them.
    ASSERT_TRUE(d.account->getNewSysRecAbsolute(holidays, 34, int32_t(numbers[8]), christmas.bytes(), uint32_t(TSendRec::kSize)));
    QString name;
    GetSRSubjectUnicode(&christmas, name);
    EXPECT_EQ(name, QStringLiteral("Second Christmas Day"));
    // The date is taken in local time: midnight of 26 December in a zone one hour ahead of UTC is
    // still 23:00 on the 25th in UTC.
    EXPECT_EQ(DateCustom::dateWithQorvelTime(double(christmas.SendTime())).toLocalTime().date(), QDate(year, 12, 26));
}
