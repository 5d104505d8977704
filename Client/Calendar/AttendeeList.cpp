/*
 * Turns typed text into attendee objects and changes single groups of bits in their flags, so that
 * a table can show each group as a pop-up or check box. The free functions translate between a
 * pop-up entry and the stored value through small tables in which the position stands for the
 * entry. CAttendeeRows holds the attendees in a vector; its empty row is not stored but is the
 * index one past the end, by which modify() tells adding from replacing.
 */
#include "Client/Calendar/AttendeeList.h"

#include "QVAPI/calendar/ApiAttendee.h"

#include <array>

namespace AttendeeText {

QStringList splitNames(const QString& text)
{
    QStringList names;
    qsizetype from = 0;
    // The loop goes one step past the last character, so the end of the text closes a name just as
    // a separator does: "a; b,,c" gives a, b and c.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u';' && text[i] != u',')
            continue;
        const QString name = text.mid(from, i - from).trimmed();
        if (!name.isEmpty())
            names << name;
        from = i + 1;
    }
    return names;
}

}  // namespace AttendeeText

namespace AttendeeFlagRules {

namespace {
constexpr std::array<uint32_t, 3> kRoles = {ATTENDEE_ROLE_REQUIRED, ATTENDEE_ROLE_OPTIONAL, ATTENDEE_ROLE_NONPARTICIPANT};
constexpr std::array<uint32_t, 3> kAnswers = {ATTENDEE_ACCEPTED, ATTENDEE_DECLINED, ATTENDEE_TENTATIVE};
constexpr uint32_t kAnswerBits = ATTENDEE_ACCEPTED | ATTENDEE_DECLINED | ATTENDEE_TENTATIVE;
constexpr uint32_t kOptionCreation = 0x10, kOptionReminder = 0x20;
// Show-as values by pop-up entry.
constexpr std::array<int, 4> kShowAs = {1, 2, 0, 3};
constexpr std::array<int, 3> kPriority = {1, 0, 2};
}  // namespace

int attendanceIndex(uint32_t flags)
{
    for (size_t i = 0; i < kRoles.size(); ++i)
        if (flags & kRoles[i])
            return int(i);
    return 0;
}

int responseIndex(uint32_t flags)
{
    for (size_t i = 0; i < kAnswers.size(); ++i)
        if (flags & kAnswers[i])
            return int(i) + 1;
    return 0;
}

uint32_t withAttendance(uint32_t flags, int index)
{
    flags &= ~uint32_t(ATTENDEE_ROLE_MASK);
    if (index >= 0 && size_t(index) < kRoles.size())
        flags |= kRoles[size_t(index)];
    return flags;
}

uint32_t withResponse(uint32_t flags, int index)
{
    flags &= ~kAnswerBits;
    // Entry 0 means no answer and has no bit, so the table is read one place lower: entry 2 takes
    // kAnswers[1], declined. responseIndex() adds the one back.
    if (index >= 1 && size_t(index) <= kAnswers.size())
        flags |= kAnswers[size_t(index) - 1];
    return flags;
}

uint32_t withOptions(uint32_t flags, bool onCreation, bool withReminder)
{
    return (flags & ~(kOptionCreation | kOptionReminder)) | (onCreation ? kOptionCreation : 0)
           | (withReminder ? kOptionReminder : 0);
}

int showAsIndex(int value)
{
    for (size_t i = 0; i < kShowAs.size(); ++i)
        if (kShowAs[i] == value)
            return int(i);
    return 2;
}

int showAsValue(int index) { return index >= 0 && size_t(index) < kShowAs.size() ? kShowAs[size_t(index)] : 0; }

int priorityIndex(int value)
{
    // The stored value is searched, not used as an index: 0 is found at position 1, the normal
    // entry.
    for (size_t i = 0; i < kPriority.size(); ++i)
        if (kPriority[i] == value)
            return int(i);
    return -1;
}

int priorityValue(int index) { return index >= 0 && size_t(index) < kPriority.size() ? kPriority[size_t(index)] : 0; }

}  // namespace AttendeeFlagRules

CAttendeeRows::CAttendeeRows(std::weak_ptr<CApiAccount> account) : m_account(std::move(account)) {}

uint32_t CAttendeeRows::flagsAt(int row) const
{
    return row >= 0 && row < count() && m_rows[size_t(row)] ? m_rows[size_t(row)]->flags() : 0;
}

void CAttendeeRows::setFlagsAt(int row, uint32_t flags)
{
    if (row >= 0 && row < count() && m_rows[size_t(row)])
        m_rows[size_t(row)]->setFlags(flags);
}

std::shared_ptr<CApiAttendee> CAttendeeRows::attendeeFromText(const QString& text) const
{
    // A temporary list does the parsing, and its first address is taken. Null means that the text
    // gave no attendee; modify() then leaves the rows as they are.
    CApiAttendees list(m_account);
    list.addByObject(text, text, 0);
    const auto& made = list.arrAddresses();
    return made.empty() ? nullptr : std::dynamic_pointer_cast<CApiAttendee>(made.front().address);
}

int CAttendeeRows::modify(int row, const QString& text)
{
    if (row < 0 || row > count() || text.trimmed().isEmpty())
        return row;
    if (row == emptyRow()) {
        for (const QString& name : AttendeeText::splitNames(text))
            if (auto attendee = attendeeFromText(name))
                m_rows.push_back(std::move(attendee));
        // Asked after the additions, so the selection moves on: with two rows, two names typed
        // into row 2 lead to row 4.
        return emptyRow();
    }
    auto attendee = attendeeFromText(text);
    if (!attendee)
        return row;
    // The flags must be copied before the slot is overwritten, as the old attendee may end with
    // it.
    if (m_rows[size_t(row)])
        attendee->setFlags(m_rows[size_t(row)]->flags());
    m_rows[size_t(row)] = std::move(attendee);
    return row;
}

void CAttendeeRows::remove(int row)
{
    if (row >= 0 && row < count())
        m_rows.erase(m_rows.begin() + row);
}
