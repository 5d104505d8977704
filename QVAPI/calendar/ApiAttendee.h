#pragma once
// An appointment's attendees: addresses that also carry a role in the meeting, the attendee's answer
// and the tracking id of the invitation copy that went to that attendee. The item's attendee
// property (db_ReadAttendees, db_WriteAttendees) fills such lists through addAttendee.
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <array>
#include <cstdint>

// Attendee flags.
enum : uint32_t {
    ATTENDEE_KIND_MASK = 0x000F,  // the channel; 0 is read as e-mail
    ATTENDEE_KIND_EMAIL = 1,
    ATTENDEE_KIND_SMS = 2,
    ATTENDEE_KIND_PHONE = 3,
    ATTENDEE_KIND_FAX = 4,
    ATTENDEE_ROLE_REQUIRED = 0x0100,
    ATTENDEE_ROLE_OPTIONAL = 0x0200,
    ATTENDEE_ROLE_NONPARTICIPANT = 0x0400,
    ATTENDEE_ROLE_MASK = 0x0700,
    ATTENDEE_ACCEPTED = 0x1000,
    ATTENDEE_DECLINED = 0x2000,
    ATTENDEE_TENTATIVE = 0x4000,
    ATTENDEE_INVITED = 0x8000,  // a request went out; stands in place of an answer
    ATTENDEE_ANSWER_MASK = 0xF000,
};

class CApiAttendee : public CApiAddress
{
public:
    // The parent is the archive of the address or null. Flags 1 (e-mail), tracking id 0, 0.
    CApiAttendee(const std::shared_ptr<CApiObject>& archive, const std::weak_ptr<CApiAccount>& account);
    // A copy of the address's channels, names and server ties; the kind follows its preferred type.
    CApiAttendee(const std::shared_ptr<CApiObject>& archive, const std::weak_ptr<CApiAccount>& account,
                 const CApiAddress& address);
    ~CApiAttendee() override;

    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    const std::array<uint32_t, 2>& trackingID() const { return m_TrackingID; }
    void setTrackingID(uint32_t word1, uint32_t word2) { m_TrackingID = {word1, word2}; }

    // The display name, or the e-mail when the display name is empty.
    void getDisplayName(QString& out) const override;

private:
    std::array<uint32_t, 2> m_TrackingID{};
    uint32_t m_flags = ATTENDEE_KIND_EMAIL;
};

// A list of attendees. Texts become attendees of the channel the type names, addresses become
// attendees, an archive stands for its address book.
class CApiAttendees : public CApiAddresses
{
public:
    explicit CApiAttendees(const std::weak_ptr<CApiAccount>& account);
    ~CApiAttendees() override;

    // 0 when the object was taken, 1 for an object of no accepted kind (nothing changes). For a text
    // of type 0 whose display name is not a mail address the attendee has no kind and the result is
    // the new count. `position` (may be null) receives the index of an attendee or address taken, and
    // the new count after an archive (the count before when its book cannot be read); it is not
    // written for texts.
    uint32_t addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type, uint32_t* position);
    uint32_t addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type) override;
    // Inserts an attendee or a text at the index; an index below 0 or above the count adds instead.
    // Addresses and archives are not inserted (1).
    uint32_t insertByObject(int32_t index, const CApiAddressObject& object, const QString& displayName, int32_t type,
                            uint32_t* position);
    uint32_t insertByObject(int32_t index, const CApiAddressObject& object, const QString& displayName, int32_t type);

private:
    // A new attendee of the list's account for a text. Sets `appendOnly` when the attendee has no
    // kind (type 0 with a display name that is not a mail address).
    std::shared_ptr<CApiAttendee> attendeeFromText(const QString& text, const QString& displayName, int32_t type,
                                                   bool& appendOnly) const;
};
