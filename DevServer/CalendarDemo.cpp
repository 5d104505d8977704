/*
 * Fills the store with calendar samples through the record helpers of DevArchives. Sharing first
 * merges a grant into the owner's rights file and then files a shortcut record in the other user's
 * calendar. The holidays are computed from the date of Easter and added as ordinary entries.
 * Neither function looks for earlier results, so a repeated call adds further records.
 */
#include "DevServer/CalendarDemo.h"

#include "DevServer/ArchiveRights.h"
#include "DevServer/Archives.h"
#include "DevServer/Store.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/SendRec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <map>

#include <mutex>

namespace DevCalendarDemo {

namespace {

// Byte offsets into the same packed record as the DevArchives constants; both fields are four
// bytes wide.
constexpr int kSendTimeOffset = 26;
constexpr int kStopTimeOffset = 416;
constexpr uint8_t kFileNameTag = 3, kSubjectTag = 4;

// Easter Sunday of the Gregorian calendar (the anonymous algorithm).
QDate easter(int y)
{
    // All divisions are whole-number ones. For 2024: a = 10, b = 20, c = 24, d = 5, e = 0, f = 1,
    // g = 6.
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    // For 2024 h = 214 % 30 = 4 and l = 40 % 7 = 5: h places the full moon, l moves on to the
    // Sunday.
    const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024 m is 0 and the sum 4 + 5 + 114 = 123, so the month is 123 / 31 = 3 and the day 123
    // % 31 + 1 = 31, 31 March.
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(y, month, day);
}

}  // namespace

QString holidayArchive(const DevStore& store)
{
    // The parts are joined without a separator, so the system path has to end with its own.
    return store.sysPath(31) + QStringLiteral("resource\\hol");
}

std::optional<int32_t> shareCalendar(DevStore& store, int32_t ownerId, int32_t userId, uint32_t rights,
                                     const QString& showName, uint8_t symbolColor)
{
    const QString calendar = store.userFolder(ownerId) + QStringLiteral("cal");
    const auto ownerLocal = store.localPath(calendar);
    const auto userLocal = store.localPath(store.userFolder(userId) + QStringLiteral("cal"));
    if (!ownerLocal || !userLocal || !store.makeFolder(calendar))
        return std::nullopt;
    // Starts from the grants already on file, so other users keep theirs; an earlier grant of this
    // user is replaced.
    std::map<int32_t, uint32_t> grants;
    if (const auto existing = store.localPath(calendar + QLatin1Char('\\') + DevArchiveRights::kFileName)) {
        QFile file(*existing);
        if (file.open(QIODevice::ReadOnly))
            grants = DevArchiveRights::parse(file.readAll());
    }
    grants[userId] = rights;
    // Rights are written before the shortcut, so no shortcut appears when the rights could not be
    // stored.
    if (!DevArchiveRights::write(*ownerLocal, grants))
        return std::nullopt;
    QByteArray record(DevArchives::kRecordSize, '\0');
    // Bit 0 marks a shortcut. ownEntry skips such records, which keeps this one from passing for
    // the calendar's own entry although tag 3 names it.
    DevArchives::setU32(record, DevArchives::kOptionsOffset, 0x1);
    record[DevArchives::kSymNumberOffset] = char(symbolColor);
    if (!DevArchives::setTagText(record, kFileNameTag, StringCustom::cStringUsingDOSLatinEncoding(calendar)) ||
        !DevArchives::setTagText(record, kSubjectTag, StringCustom::cStringUsingDOSLatinEncoding(showName)))
        return std::nullopt;
    // The guard spans both writes, since the record gets its number between them.
    std::lock_guard lock(store.lock());
    const int32_t n = store.writeRecord(*userLocal, DevArchives::kArchiveType, -1, record);
    if (n < 1)
        return std::nullopt;
    DevArchives::setU32(record, DevArchives::kRecnoOffset, uint32_t(n));
    if (store.writeRecord(*userLocal, DevArchives::kArchiveType, n, record) != n)
        return std::nullopt;
    return n;
}

bool addHolidays(DevStore& store, int year)
{
    const QString path = holidayArchive(store);
    if (!store.makeFolder(path))
        return false;
    const auto local = store.localPath(path);
    if (!local)
        return false;
    const QDate e = easter(year);
    // Movable days count from Easter Sunday. With Easter on 31 March 2024, -2 is 29 March, 39 is 9
    // May and 50 is 20 May.
    const std::pair<QDate, const char*> days[] = {
        {QDate(year, 1, 1), "New Year's Day"},   {e.addDays(-2), "Good Friday"},          {e.addDays(1), "Easter Monday"},
        {QDate(year, 5, 1), "Labour Day"},        {e.addDays(39), "Ascension Day"},        {e.addDays(50), "Whit Monday"},
        {QDate(year, 12, 24), "Christmas Eve"},   {QDate(year, 12, 25), "Christmas Day"},  {QDate(year, 12, 26), "Second Christmas Day"},
        {QDate(year, 12, 31), "New Year's Eve"},
    };
    for (const auto& [day, name] : days) {
        QByteArray record(DevArchives::kRecordSize, '\0');
        const uint32_t start = uint32_t(DateCustom::qorvelTime(day.startOfDay()));
        DevArchives::setU32(record, DevArchives::kFlagsOffset, SR_FLAG_CALENDAR | SR_FLAG_ALL_DAY);
        DevArchives::setU32(record, kSendTimeOffset, start);
        // The stop lies 86400 seconds, one full day, after the start.
        DevArchives::setU32(record, kStopTimeOffset, start + 86400);
        // addEntry's defaults apply, so every holiday gets an item name and its own change notice.
        // A failure ends the loop, and days added before it remain.
        if (!DevArchives::setTagText(record, kSubjectTag, QByteArray(name)) || DevArchives::addEntry(store, *local, record) < 1)
            return false;
    }
    return true;
}

}  // namespace DevCalendarDemo
