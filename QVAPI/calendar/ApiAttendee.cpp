/*
 * Builds attendees from address objects, typed texts and stored values, and puts them into an
 * address list that is guarded by a recursive lock. An attendee's channel shows in three places
 * that are set together: the field holding the address, the preferred type and the kind bits of
 * its flags. Texts go through attendeeFromText, plain addresses through the converting
 * constructor, and an archive is unfolded into the entries of its address book. Inserting at an
 * index outside the list falls back to adding.
 */
#include "QVAPI/calendar/ApiAttendee.h"

#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ItemHelpers.h"

namespace {

// Both fax preferences fold into the one fax kind, and any value not listed, the second e-mail
// included, counts as e-mail.
uint32_t kindOfPreferredType(int32_t preferredType)
{
    switch (preferredType) {
    case PREFTYPE_SMS:
        return ATTENDEE_KIND_SMS;
    case PREFTYPE_PHONE:
        return ATTENDEE_KIND_PHONE;
    case PREFTYPE_FAX:
    case PREFTYPE_SECOND_FAX:
        return ATTENDEE_KIND_FAX;
    default:
        return ATTENDEE_KIND_EMAIL;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CApiAttendee

CApiAttendee::CApiAttendee(const std::shared_ptr<CApiObject>& archive, const std::weak_ptr<CApiAccount>& account)
    : CApiAddress(archive, account)
{
}

CApiAttendee::CApiAttendee(const std::shared_ptr<CApiObject>& archive, const std::weak_ptr<CApiAccount>& account,
                           const CApiAddress& address)
    : CApiAddress(archive, account)
{
    setAddressType(address.addressType());
    // An address that prefers its second e-mail holds it in the e-mail field; the attendee keeps
    // preferring that field (the preferred-type setter takes only 0 to 4).
    const int32_t preferred = address.preferedType();
    setPreferedType(preferred == PREFTYPE_SECOND_EMAIL ? PREFTYPE_EMAIL : preferred);
    setDisplayName(address.displayName());
    setEmailAddress(address.emailAddress());
    setAltFaxNumber(address.altFaxNumber());
    setFaxNumber(address.faxNumber());
    setPhoneNumber(address.phoneNumber());
    setSmsNumber(address.smsNumber());
    setAddressID(address.addressID());
    setCategory(address.category());
    setUserID(address.userID());
    // Assigns the whole word, so a converted address starts with its kind and no other flag. The
    // kind comes from the address's own preference, not from the adjusted one set above.
    m_flags = kindOfPreferredType(preferred);
}

CApiAttendee::~CApiAttendee() = default;

// Falls back to the e-mail address when no name is stored; the result is still empty when that is
// empty too.
void CApiAttendee::getDisplayName(QString& out) const
{
    CApiAddress::getDisplayName(out);
    if (out.isEmpty())
        out = emailAddress();
}

// ---------------------------------------------------------------------------------------------------
// CApiAddresses::addAttendee (the attendee reader fills lists through it)

uint32_t CApiAddresses::addAttendee(const QString& address, const QString& name, int32_t uid, uint32_t flags,
                                    const uint32_t* trackingId)
{
    auto attendee = std::make_shared<CApiAttendee>(nullptr, account());
    // Only the kind bits choose the channel, and kind 0 is handled as e-mail. The other flag bits
    // play no part here.
    switch (flags & ATTENDEE_KIND_MASK) {
    case 0:
    case ATTENDEE_KIND_EMAIL:
        attendee->initializeWithUser(name, address);
        break;
    case ATTENDEE_KIND_SMS:
        attendee->setSmsNumber(address);
        attendee->setAddressType(ADDRTYPE_SMS);
        attendee->setPreferedType(PREFTYPE_SMS);
        attendee->setDisplayName(name);
        break;
    case ATTENDEE_KIND_PHONE:
        attendee->setPhoneNumber(address);
        attendee->setAddressType(ADDRTYPE_DIROV);
        attendee->setPreferedType(PREFTYPE_PHONE);
        attendee->setDisplayName(name);
        break;
    case ATTENDEE_KIND_FAX:
        attendee->setFaxNumber(address);
        attendee->setAddressType(ADDRTYPE_FAX);
        attendee->setPreferedType(PREFTYPE_FAX);
        attendee->setDisplayName(name);
        break;
    default:
        break;
    }
    attendee->setUserID(uid);
    // The flags are passed on as given, so an entry read with kind 0 is not rewritten to the
    // e-mail kind.
    attendee->setFlags(flags);
    // A tracking id is two 32-bit words, so a non-null pointer must lead to at least two values.
    if (trackingId)
        attendee->setTrackingID(trackingId[0], trackingId[1]);
    append({attendee, nullptr});
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// CApiAttendees

CApiAttendees::CApiAttendees(const std::weak_ptr<CApiAccount>& account) : CApiAddresses(account) {}

CApiAttendees::~CApiAttendees() = default;

// Makes a new attendee from a text without touching the list, which is why callers may run it
// before taking the lock. A negative type lets the text choose between e-mail and fax; otherwise
// the type names the channel. With appendOnly set, the callers put the attendee at the end and
// return the new count instead of 0.
std::shared_ptr<CApiAttendee> CApiAttendees::attendeeFromText(const QString& text, const QString& displayName,
                                                              int32_t type, bool& appendOnly) const
{
    appendOnly = false;
    auto attendee = std::make_shared<CApiAttendee>(nullptr, account());
    if (!displayName.isEmpty())
        attendee->setDisplayName(displayName);
    // Clears the kind bits but keeps the rest, so the kind OR-ed in below cannot mix with an
    // earlier one.
    uint32_t flags = attendee->flags() & ~ATTENDEE_KIND_MASK;

    if (type < 0) {
        // The channel is chosen by the text itself, which is what the caller typed.
        if (QVIsMailAddress(text)) {
            attendee->setEmailAddress(text);
            attendee->setPreferedType(PREFTYPE_EMAIL);
            attendee->setAddressType(ADDRTYPE_EMAIL);
            flags |= ATTENDEE_KIND_EMAIL;
        } else {
            // Whatever is not a mail address ends up here, so a bare number typed without a type
            // becomes a fax number, never a phone or SMS number.
            attendee->setFaxNumber(text);
            attendee->setPreferedType(PREFTYPE_FAX);
            attendee->setAddressType(ADDRTYPE_FAX);
            flags |= ATTENDEE_KIND_FAX;
        }
        attendee->setFlags(flags);
        return attendee;
    }

    switch (type) {
    case ADDRTYPE_EMAIL:
        attendee->setEmailAddress(text);
        attendee->setPreferedType(PREFTYPE_EMAIL);
        if (!QVIsMailAddress(displayName)) {
            attendee->setFlags(flags);
            appendOnly = true;
            return attendee;
        }
        flags |= ATTENDEE_KIND_EMAIL;
        break;
    case ADDRTYPE_FAX:
        attendee->setFaxNumber(text);
        attendee->setPreferedType(PREFTYPE_FAX);
        flags |= ATTENDEE_KIND_FAX;
        break;
    case ADDRTYPE_DIROV:
        attendee->setPhoneNumber(text);
        attendee->setPreferedType(PREFTYPE_PHONE);
        flags |= ATTENDEE_KIND_PHONE;
        break;
    case ADDRTYPE_SMS:
        attendee->setSmsNumber(text);
        attendee->setPreferedType(PREFTYPE_SMS);
        flags |= ATTENDEE_KIND_SMS;
        break;
    default:
        break;
    }
    attendee->setAddressType(type);
    attendee->setFlags(flags);
    return attendee;
}

// Returns 0 on success and 1 for a null pointer or an empty variant choice that matches none of
// the three cases. What position receives depends on the object: an index for an address, the new
// count for an archive, and nothing for a text, so the caller must initialise it.
uint32_t CApiAttendees::addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type,
                                    uint32_t* position)
{
    if (const auto* address = std::get_if<std::shared_ptr<CApiAddress>>(&object)) {
        if (!*address)
            return 1;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (auto attendee = std::dynamic_pointer_cast<CApiAttendee>(*address)) {
            // The list shares the caller's attendee instead of copying it, so later changes to
            // that object show in the list as well.
            m_arrAddresses.push_back({attendee, nullptr});
            if (position) {
                // An attendee that is in the list twice is named by its first place.
                uint32_t index = 0;
                // Needs no bounds check, because the attendee was just appended under the same
                // lock. Adding A to [A, B] gives [A, B, A] and position 0.
                while (m_arrAddresses[index].address != attendee)
                    ++index;
                *position = index;
            }
            return 0;
        }
        // A plain address is converted into a new attendee, so the list never shares the caller's
        // object, and the last index is certain to be its place.
        m_arrAddresses.push_back({std::make_shared<CApiAttendee>(nullptr, account(), **address), nullptr});
        if (position)
            *position = uint32_t(m_arrAddresses.size() - 1);
        return 0;
    }
    if (const auto* archive = std::get_if<std::shared_ptr<CApiArchive>>(&object)) {
        if (!*archive)
            return 1;
        // The archive stands for its address book: each entry is added as an attendee, all under
        // the lock; a book that cannot be read leaves the list as it is.
        const std::shared_ptr<CApiAddressBook> book = (*archive)->copyAddressBook();
        // The nested addByObject calls lock again, which works only because the mutex is
        // recursive. Holding it across the loop keeps other threads' entries from landing between
        // those of the book.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (book)
            for (uint32_t i = 0; i < book->getCount(); ++i)
                if (std::shared_ptr<CApiAddress> entry = book->copyItemAtIndex(i))
                    addByObject(CApiAddressObject(entry), displayName, type);
        // This is the count after adding, not the index of an entry: three book entries added to a
        // list of two give 5.
        if (position)
            *position = uint32_t(m_arrAddresses.size());
        return 0;
    }
    if (const auto* text = std::get_if<QString>(&object)) {
        bool appendOnly = false;
        std::shared_ptr<CApiAttendee> attendee = attendeeFromText(*text, displayName, type, appendOnly);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_arrAddresses.push_back({attendee, nullptr});
        // An append-only text reports the new count, so a non-zero result here does not mean that
        // nothing was added. The third entry of a list returns 3.
        return appendOnly ? uint32_t(m_arrAddresses.size()) : 0;
    }
    return 1;
}

uint32_t CApiAttendees::addByObject(const CApiAddressObject& object, const QString& displayName, int32_t type)
{
    // The type goes on: a typed text keeps its address in the channel the type names.
    uint32_t position = 0;
    return addByObject(object, displayName, type, &position);
}

uint32_t CApiAttendees::insertByObject(int32_t index, const CApiAddressObject& object, const QString& displayName,
                                       int32_t type, uint32_t* position)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    // An index equal to the size is valid and inserts at the end; only a negative or larger one is
    // handed to addByObject.
    if (index < 0 || size_t(index) > m_arrAddresses.size()) {
        // Released first so that addByObject can fetch an archive's book before it locks. The list
        // may change in between, which is harmless because addByObject works out the position
        // under its own lock.
        lock.unlock();
        return addByObject(object, displayName, type, position);
    }
    if (const auto* address = std::get_if<std::shared_ptr<CApiAddress>>(&object)) {
        // Only an object that already is an attendee can be placed at an index. A plain address or
        // a null pointer fails the cast and returns 1 with the list unchanged, whereas addByObject
        // converts a plain address.
        auto attendee = std::dynamic_pointer_cast<CApiAttendee>(*address);
        if (!attendee)
            return 1;
        m_arrAddresses.insert(m_arrAddresses.begin() + index, {attendee, nullptr});
        // The index is reported directly, without the search addByObject makes, even if the same
        // attendee also stands earlier in the list.
        if (position)
            *position = uint32_t(index);
        return 0;
    }
    if (const auto* text = std::get_if<QString>(&object)) {
        bool appendOnly = false;
        std::shared_ptr<CApiAttendee> attendee = attendeeFromText(*text, displayName, type, appendOnly);
        // The requested index is ignored for an append-only text, and the return value is the new
        // count, as in addByObject.
        if (appendOnly) {
            m_arrAddresses.push_back({attendee, nullptr});
            return uint32_t(m_arrAddresses.size());
        }
        m_arrAddresses.insert(m_arrAddresses.begin() + index, {attendee, nullptr});
        return 0;
    }
    // An archive reaches this line when the index is valid. With three entries, index 3 returns 1
    // for it, while index 4 or -1 adds its whole book through addByObject.
    return 1;
}

uint32_t CApiAttendees::insertByObject(int32_t index, const CApiAddressObject& object, const QString& displayName,
                                       int32_t type)
{
    uint32_t position = 0;
    return insertByObject(index, object, displayName, type, &position);
}
