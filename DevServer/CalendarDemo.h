#pragma once
// Calendar demo data: a calendar shared with another user (rights and a shortcut to it in the
// user's calendar) and the public holidays of the holiday archive.
#include <QString>

#include <cstdint>
#include <optional>

class DevStore;

namespace DevCalendarDemo {

// The server path of the holiday archive.
QString holidayArchive(const DevStore& store);

// Grants the user the rights on the owner's calendar and adds a shortcut to it (show name and
// symbol colour) to the user's calendar. Returns the shortcut's record number, or nothing.
std::optional<int32_t> shareCalendar(DevStore& store, int32_t ownerId, int32_t userId, uint32_t rights,
                                     const QString& showName, uint8_t symbolColor);

// Adds the public holidays of the year (all-day records, the name as subject) to the holiday archive.
bool addHolidays(DevStore& store, int year);

}  // namespace DevCalendarDemo
