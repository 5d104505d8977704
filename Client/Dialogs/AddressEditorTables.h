#pragma once
// The tables of the address editor's pages and what they read from and write into an entry: the
// phone kinds of the five phone rows, the e-mail slots, the messaging services, the preferred-address
// choices, the postal address kinds, the detail fields, the two hidden fields that remember which
// kind every row shows, and the display name composed from the names.
#include <QString>

#include <array>
#include <cstdint>

class CApiAddressItem;

namespace AddressEditorTables {

// A value of an entry: a string of its address record (tag) or a named field (field).
struct Slot
{
    const char* field;  // null: the record's string `tag`
    uint8_t tag;
    const char* labelKey;
};

QString readSlot(CApiAddressItem& item, const Slot& slot);
// A named field takes an empty text as "remove the field"; a record string is cleared by it.
void writeSlot(CApiAddressItem& item, const Slot& slot, const QString& text);

inline constexpr int kPhoneKindCount = 23;
extern const std::array<Slot, kPhoneKindCount> kPhoneKinds;
// The kinds rows 1 to 5 show without a stored choice.
inline constexpr std::array<int, 5> kDefaultPhoneKinds = {2, 0, 4, 20, 12};

inline constexpr int kEmailSlotCount = 3;
extern const std::array<Slot, kEmailSlotCount> kEmailSlots;
// The slot's address; the empty text for a slot outside 0 to 2.
QString emailAddress(CApiAddressItem& item, int slot);
void storeEmailAddress(CApiAddressItem& item, int slot, const QString& text);
QString phoneNumber(CApiAddressItem& item, int kind);
void storePhoneNumber(CApiAddressItem& item, int kind, const QString& text);

struct ImService
{
    int32_t number;  // what the entry keeps
    const char* field;
    const char* labelKey;
};
inline constexpr int kImServiceCount = 5;
extern const std::array<ImService, kImServiceCount> kImServices;
inline constexpr int32_t kDefaultImService = 0;
// The position of a service number; -1 for none.
int imPosition(int32_t serviceNumber);

struct PreferredChoice
{
    const char* labelKey;
    uint8_t type;  // the entry's preferred type
};
extern const std::array<PreferredChoice, 6> kPreferredChoices;
// The choice of a preferred type; the fax choice (2) for a type outside 0 to 5.
int preferredIndex(int32_t preferredType);

// Postal kinds: 0 business (the record's strings), 1 home, 2 second home. Fields in the order street,
// postal code, city, country, state.
struct PostalKind
{
    const char* labelKey;
    std::array<Slot, 5> fields;
};
extern const std::array<PostalKind, 3> kPostalKinds;
// The kind's table; any kind other than 0 and 1 is the second home.
const PostalKind& postalKind(int kind);

// The named text fields of the details page, in the order the page stores them.
struct DetailField
{
    const char* outlet;
    const char* field;
    const char* labelOutlet;
    const char* labelKey;
};
extern const std::array<DetailField, 10> kDetailFields;
inline constexpr const char* kSuffixField = "NameSuffix";
inline constexpr const char* kBirthdayField = "BirthDayDate";
inline constexpr const char* kAnniversaryField = "AnniversaryDate";

// Which kind every row of the general page shows, kept in the entry's hidden fields
// "$AddrLocalFlags1" and "$AddrLocalFlags2".
struct AddressSelection
{
    static inline const QString kField1 = QStringLiteral("$AddrLocalFlags1");
    static inline const QString kField2 = QStringLiteral("$AddrLocalFlags2");

    int emailSlot = 0;
    std::array<int, 5> phone = kDefaultPhoneKinds;  // rows 1 to 5
    int postal = 0;
    int32_t imService = kDefaultImService;

    int32_t packed1() const;
    int32_t packed2() const;
    // Takes the parts of both values that carry bit 31; a phone kind above 22 leaves its row as it is.
    void unpack(int32_t value1, int32_t value2);
    void load(CApiAddressItem& item);
    void store(CApiAddressItem& item) const;
};

// "Last, First M", or the parts there are.
QString composeDisplayName(const QString& last, const QString& first, const QString& middle);

// A name from the server as a plain file name for the local disk: no folder parts, no control
// characters, no leading dots or blanks; "_" for a name that keeps nothing.
QString plainFileName(const QString& name);

}  // namespace AddressEditorTables
