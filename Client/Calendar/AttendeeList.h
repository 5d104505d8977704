#pragma once
// The attendee table of the appointment's options, free of the widgets: the rows are the item's
// attendees followed by one empty row for typing a new one. Typed text may name several attendees;
// the attendance and response columns and the two option check boxes change only their own bits.
// The show-as and priority pop-ups list their values in another order than the item stores them.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;
class CApiAttendee;

namespace AttendeeText {

// The names in a typed text: split at every ";" and ",", each trimmed; empty names are dropped, so a
// stray separator makes no attendee without an address.
QStringList splitNames(const QString& text);

}  // namespace AttendeeText

namespace AttendeeFlagRules {

// Pop-up entries of the attendance column (required, optional, resource) and the response column
// (none, accepted, declined, tentative). Reading takes the first bit set; none of the role bits
// reads as required.
int attendanceIndex(uint32_t flags);
int responseIndex(uint32_t flags);
// The flags with the role bits (0x700) or the answer bits (0x7000) replaced by the entry's; every
// other bit stays. An entry outside the pop-up clears the bits it owns.
uint32_t withAttendance(uint32_t flags, int index);
uint32_t withResponse(uint32_t flags, int index);
// The two options of the tab's check boxes, set alike on every attendee.
uint32_t withOptions(uint32_t flags, bool onCreation, bool withReminder);

// Show-as pop-up entry (free, tentative, busy, out of office) and the stored value; a value without
// an entry shows as busy.
int showAsIndex(int value);
int showAsValue(int index);
// Priority pop-up entry (low, normal, high) and the stored value (1, 0, 2); -1 for a value without
// an entry (the pop-up keeps its preselected entry).
int priorityIndex(int value);
int priorityValue(int index);

}  // namespace AttendeeFlagRules

class CAttendeeRows
{
public:
    explicit CAttendeeRows(std::weak_ptr<CApiAccount> account);

    // The attendee rows; the empty row follows them at index count().
    const std::vector<std::shared_ptr<CApiAttendee>>& attendees() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    int emptyRow() const { return count(); }
    void setAttendees(std::vector<std::shared_ptr<CApiAttendee>> rows) { m_rows = std::move(rows); }

    // 0 for a row that holds no attendee.
    uint32_t flagsAt(int row) const;
    void setFlagsAt(int row, uint32_t flags);

    // Text typed into a name cell. In the empty row every name of the text becomes an attendee, in
    // order, before the empty row; in an attendee row the attendee is replaced by one made from the
    // whole text, which keeps the old one's flags (role, answer, options, sent mark). Blank text
    // changes nothing. Answers the row to select afterwards.
    int modify(int row, const QString& text);
    // An attendee made from a typed text, as the table makes them (e-mail when it reads as one).
    std::shared_ptr<CApiAttendee> attendeeFromText(const QString& text) const;
    void remove(int row);

private:
    std::weak_ptr<CApiAccount> m_account;
    std::vector<std::shared_ptr<CApiAttendee>> m_rows;
};
