/*
 * Defines the tables that tie the editor's rows to places in an address entry, and the code that
 * reads and writes through them. A slot leads either to a string of the address record or to a
 * named field, and `readSlot` and `writeSlot` hide the difference from the phone, e-mail and
 * postal callers. `AddressSelection` packs the row choices into two numbers, stored as hidden text
 * fields. The `AddressFields` functions at the end do all named-field access: a write builds a
 * record through `CAddressAllFieldsItem`, then replaces every field of that name in the entry's
 * list.
 */
#include "Client/Dialogs/AddressEditorTables.h"

#include "Client/Dialogs/AddressAllFieldsItem.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/ApiAddressItem.h"

namespace AddressEditorTables {

namespace {

// Marks a packed value as really stored. It makes the number negative, which sets it apart from
// the 0 read for a missing field.
constexpr uint32_t kBit31 = 0x80000000u;
constexpr int kMaxPhoneKind = kPhoneKindCount - 1;

// The tag 0 is only a filler: a slot with a field name is never read by its tag.
constexpr Slot field(const char* name, const char* key)
{
    return {name, 0, key};
}

// The null field name is what sends `readSlot` and `writeSlot` to the record's string.
constexpr Slot builtIn(uint8_t tag, const char* key)
{
    return {nullptr, tag, key};
}

}  // namespace

// The position is the kind number, which entries keep in their packed fields and which
// `kDefaultPhoneKinds` and the card's link schemes use. Reordering would make stored choices point
// to other numbers.
const std::array<Slot, kPhoneKindCount> kPhoneKinds = {{
    builtIn(ADDR_TAG_PHONE_PRIVATE, "IDS_PHONE_PRIVATE"),
    field("PhonePrivate2", "IDS_PHONE_PRIVATE2"),
    builtIn(ADDR_TAG_PHONE_OFFICE, "IDS_PHONE_OFFICE"),
    field("PhoneOffice2", "IDS_PHONE_OFFICE2"),
    builtIn(ADDR_TAG_MOBILE, "IDS_PHONE_MOBILE"),
    builtIn(ADDR_TAG_SMS, "IDS_PHONE_SMS"),
    builtIn(ADDR_TAG_VOICE_BOX, "IDS_PHONE_VOICEBOX"),
    field("Telex", "IDS_PHONE_TELEX"),
    field("VoIPNumber", "IDS_PHONE_VOICEIP"),
    field("VoIPAddress", "IDS_PHONE_VOICEADDRESS"),
    field("PhoneAssistant", "IDS_PHONE_ASSISTANT"),
    field("PhoneCar", "IDS_PHONE_CAR"),
    field("LocalExtension", "IDS_PHONE_LOCALEXT"),
    field("PhoneOther", "IDS_PHONE_OTHER"),
    field("PhoneCallback", "IDS_PHONE_CALLBACK"),
    field("PhoneCompany", "IDS_PHONE_COMPANY"),
    field("PhonePrimary", "IDS_PHONE_PRIMARY"),
    field("PhoneISDN", "IDS_PHONE_ISDN"),
    field("PhoneRadio", "IDS_PHONE_RADIO"),
    field("PhonePager", "IDS_PHONE_PAGER"),
    builtIn(ADDR_TAG_FAX, "IDS_ADDR_FAXBUSINESS"),
    builtIn(ADDR_TAG_SECOND_FAX, "IDS_ADDR_FAXHOME"),
    field("FaxOther", "IDS_ADDR_FAXOTHER"),
}};

// The position is the slot number that `packed1` stores, so the order has to stay.
const std::array<Slot, kEmailSlotCount> kEmailSlots = {{
    builtIn(ADDR_TAG_EMAIL, "IDS_ADDR_EMAIL"),
    builtIn(ADDR_TAG_SECOND_EMAIL, "IDS_ADDR_EMAIL2"),
    field("eMail3", "IDS_ADDR_EMAIL3"),
}};

// The position is the display order and differs from the stored number: ICQ is at position 1 but
// has number 4. Use `imPosition` to get from one to the other.
const std::array<ImService, kImServiceCount> kImServices = {{
    {1, "IMA-Aol", "IDS_IMA_AOL"},
    {4, "IMA-ICQ", "IDS_IMA_ICQ"},
    {0, "IMA-Msn", "IDS_IMA_MSN"},
    {3, "IMA-Skype", "IDS_IMA_SKYPE"},
    {2, "IMA-Other", "IDS_IMA_OTHER"},
}};

// The position is the index of the choice, `type` is what the entry keeps; the fax choice at index
// 2 has type 0.
const std::array<PreferredChoice, 6> kPreferredChoices = {{
    {"IDS_ADDR_PREF_EMAIL", 2},
    {"IDS_ADDR_PREF_EMAIL2", 5},
    {"IDS_ADDR_PREF_FAX", 0},
    {"IDS_ADDR_PREF_FAX2", 1},
    {"IDS_ADDR_PREF_VOICE", 3},
    {"IDS_ADDR_PREF_SMS", 4},
}};

// The slots carry no label of their own, as an address is labelled as a whole by its kind.
const std::array<PostalKind, 3> kPostalKinds = {{
    {"IDS_ADDR_BUSINESS",
     {{builtIn(ADDR_TAG_STREET, nullptr), builtIn(ADDR_TAG_ZIP_CODE, nullptr), builtIn(ADDR_TAG_CITY, nullptr),
       builtIn(ADDR_TAG_COUNTRY, nullptr), builtIn(ADDR_TAG_STATE, nullptr)}}},
    {"IDS_ADDR_HOME",
     {{field("HomeStreet", nullptr), field("HomeZip", nullptr), field("HomeCity", nullptr),
       field("HomeCountry", nullptr), field("HomeState", nullptr)}}},
    {"IDS_ADDR_HOME2",
     {{field("Home2Street", nullptr), field("Home2Zip", nullptr), field("Home2City", nullptr),
       field("Home2Country", nullptr), field("Home2State", nullptr)}}},
}};

// Joins the object name of each edit, by which the details page finds it, with the entry field it
// shows.
const std::array<DetailField, 10> kDetailFields = {{
    {"mDepartmentEdit", "Department", "mDepartmentLabel", "IDC_STATIC_DEPARTMENT"},
    {"mOfficeEdit", "Office", "mOfficeLabel", "IDC_STATIC_OFFICE"},
    {"mJobTitleEdit", "JobTitle", "mJobTitleLabel", "IDC_STATIC_JOBTITLE"},
    {"mProfessionEdit", "Profession", "mProfessionLabel", "IDC_STATIC_PROFESSION"},
    {"mManagerEdit", "Manager", "mManagerLabel", "IDC_STATIC_MANAGER"},
    {"mAssistantEdit", "Assistant", "mAssistantLabel", "IDC_STATIC_ASSISTANT"},
    {"mNicknameEdit", "Nickname", "mNicknameLabel", "IDC_STATIC_NICKNAME"},
    {"mSpouseEdit", "SpouseName", "mSpouseLabel", "IDC_STATIC_SPOUSE"},
    {"mPersonalNumberEdit", "PersonalNumber", "mPersonalNumberLabel", "IDC_STATIC_PERSONALNUMBER"},
    {"mLicenseNumberEdit", "LicensePlateNumber", "mLicenseNumberLabel", "IDC_STATIC_LICENSENNUMBER"},
}};

QString readSlot(CApiAddressItem& item, const Slot& slot)
{
    if (!slot.field)
        return item.getAddressString(slot.tag);
    QString text;
    AddressFields::getFieldString(&item, text, QString::fromLatin1(slot.field));
    return text;
}

void writeSlot(CApiAddressItem& item, const Slot& slot, const QString& text)
{
    if (!slot.field)
        item.replaceAddressEntry(text, slot.tag);
    else
        AddressFields::setFieldString(&item, text, QString::fromLatin1(slot.field));
}

QString emailAddress(CApiAddressItem& item, int slot)
{
    // The slot may come from a stored byte that `unpack` takes unchecked (0 to 255), so the range
    // is tested before indexing.
    return slot >= 0 && slot < kEmailSlotCount ? readSlot(item, kEmailSlots[size_t(slot)]) : QString();
}

void storeEmailAddress(CApiAddressItem& item, int slot, const QString& text)
{
    if (slot >= 0 && slot < kEmailSlotCount)
        writeSlot(item, kEmailSlots[size_t(slot)], text);
}

QString phoneNumber(CApiAddressItem& item, int kind)
{
    return kind >= 0 && kind < kPhoneKindCount ? readSlot(item, kPhoneKinds[size_t(kind)]) : QString();
}

void storePhoneNumber(CApiAddressItem& item, int kind, const QString& text)
{
    // A kind outside the table writes nothing and leaves the entry as it is.
    if (kind >= 0 && kind < kPhoneKindCount)
        writeSlot(item, kPhoneKinds[size_t(kind)], text);
}

int imPosition(int32_t serviceNumber)
{
    for (int i = 0; i < kImServiceCount; ++i)
        if (kImServices[size_t(i)].number == serviceNumber)
            return i;
    return -1;
}

int preferredIndex(int32_t preferredType)
{
    for (size_t i = 0; i < kPreferredChoices.size(); ++i)
        if (kPreferredChoices[i].type == preferredType)
            return int(i);
    return 2;
}

const PostalKind& postalKind(int kind)
{
    // Also catches any stray postal byte that `unpack` accepted, so the index stays within the
    // table.
    return kPostalKinds[kind == 0 ? 0 : kind == 1 ? 1 : 2];
}

// From the top: marker bit, row 2, row 1, row 4, e-mail slot. Row 2 has 7 bits because the marker
// takes the eighth, so a kind there must stay below 128. The defaults (row 1 kind 2, row 2 kind 0,
// row 4 kind 20, slot 0) give 0x80021400.
int32_t AddressSelection::packed1() const
{
    const uint32_t v = kBit31 | (uint32_t(phone[1] & 0x7F) << 24) | (uint32_t(phone[0] & 0xFF) << 16) |
                       (uint32_t(phone[3] & 0xFF) << 8) | uint32_t(emailSlot & 0xFF);
    return int32_t(v);
}

// From the top: marker bit, messaging service in 7 bits, postal kind, row 5, row 3. The defaults
// (service 0, postal 0, row 5 kind 12, row 3 kind 4) give 0x80000C04.
int32_t AddressSelection::packed2() const
{
    const uint32_t v = kBit31 | (uint32_t(imService & 0x7F) << 24) | (uint32_t(postal & 0xFF) << 16) |
                       (uint32_t(phone[4] & 0xFF) << 8) | uint32_t(phone[2] & 0xFF);
    return int32_t(v);
}

void AddressSelection::unpack(int32_t value1, int32_t value2)
{
    // Rejects kinds beyond the table, so a damaged or foreign value cannot put an unusable kind
    // into a row.
    const auto takeKind = [this](int row, uint32_t kind) {
        if (int(kind) <= kMaxPhoneKind)
            phone[size_t(row)] = int(kind);
    };
    // Negative means bit 31 is set. Each value is judged alone: if only one is stored, the parts
    // of the other keep what they had. The shifts mirror `packed1`, so 0x80021400 gives slot 0,
    // row 4 kind 20, row 1 kind 2 and row 2 kind 0.
    if (value1 < 0) {
        const uint32_t v = uint32_t(value1);
        emailSlot = int(v & 0xFF);
        takeKind(3, (v >> 8) & 0xFF);
        takeKind(0, (v >> 16) & 0xFF);
        takeKind(1, (v >> 24) & 0x7F);
    }
    if (value2 < 0) {
        const uint32_t v = uint32_t(value2);
        takeKind(2, v & 0xFF);
        takeKind(4, (v >> 8) & 0xFF);
        // Postal kind and service are taken without a range check; `postalKind` maps unknown kinds
        // to the second home and `imPosition` answers -1 for unknown services.
        postal = int((v >> 16) & 0xFF);
        imService = int32_t((v >> 24) & 0x7F);
    }
}

// Missing fields read as 0 and change nothing, so a freshly made selection keeps its defaults. A
// reused one would keep the choices of the entry before.
void AddressSelection::load(CApiAddressItem& item)
{
    unpack(AddressFields::getFieldLong(&item, kField1), AddressFields::getFieldLong(&item, kField2));
}

// Both numbers are negative because of the marker and are stored as decimal text; the default
// `packed1` becomes "-2147347456".
void AddressSelection::store(CApiAddressItem& item) const
{
    AddressFields::setFieldInt(&item, packed1(), kField1);
    AddressFields::setFieldInt(&item, packed2(), kField2);
}

QString composeDisplayName(const QString& last, const QString& first, const QString& middle)
{
    QString name;
    if (!last.isEmpty()) {
        name = last;
        if (!first.isEmpty() || !middle.isEmpty())
            name += QStringLiteral(", ");
    }
    if (!first.isEmpty())
        name += first;
    if (!middle.isEmpty())
        name += QLatin1Char(' ') + middle;
    // With only a middle name the text starts with the joining blank, which trimming removes.
    return name.trimmed();
}

// Separators are replaced before the leading dots are stripped: "../a:b" becomes ".._a_b" and then
// "_a_b". The loop takes dots and blanks in any mixture, so ". ..x" ends as "x".
QString plainFileName(const QString& name)
{
    QString plain;
    for (const QChar c : name)
        plain += c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control ? QChar(u'_') : c;
    while (!plain.isEmpty() && (plain.front() == u'.' || plain.front().isSpace()))
        plain.remove(0, 1);
    plain = plain.trimmed();
    return plain.isEmpty() ? QStringLiteral("_") : plain;
}

}  // namespace AddressEditorTables

// ---------------------------------------------------------------------------------------------------
// Named fields of an entry

namespace {

// A null record matches no name, so `replaceField` leaves it in the list.
bool sameName(const std::shared_ptr<FieldDefObject>& field, const QString& name)
{
    return field && field->name().compare(name, Qt::CaseInsensitive) == 0;
}

// Replaces every field of the name by the record (none: only removes them).
void replaceField(CApiAddressItem& item, const QString& name, const std::shared_ptr<FieldDefObject>& record)
{
    // Works on a copy of the list and hands the whole list back at the end; the new record goes
    // last, whatever position the old one had.
    FieldDefList fields = item.copyFields();
    // A field of that name in another spelling would be read in place of the new one.
    std::erase_if(fields, [&](const std::shared_ptr<FieldDefObject>& f) { return sameName(f, name); });
    if (record)
        fields.push_back(record);
    item.setFields(fields);
}

}  // namespace

int32_t AddressFields::getFieldLong(CApiAddressItem* item, const QString& name)
{
    QString text;
    getFieldString(item, text, name);
    return DialogKit::integerValue(text);
}

void AddressFields::getFieldString(CApiAddressItem* item, QString& out, const QString& name)
{
    // Cleared before any test, so that every early way out leaves an empty text and not the
    // caller's old one.
    out.clear();
    if (!item)
        return;
    const std::shared_ptr<FieldDefObject> field = item->getFieldFromValue(name);
    // A field of the right name but another type counts as absent.
    if (field && field->wType() == FIELDTYPE_TEXT)
        CApiAddressItem::getFieldText(field.get(), out);
}

QDateTime AddressFields::getFieldDate(CApiAddressItem* item, const QString& name)
{
    const std::shared_ptr<FieldDefObject> field = item ? item->getFieldFromValue(name) : nullptr;
    if (!field || field->wType() != FIELDTYPE_DATE)
        return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // The row object does the decoding, the same as for the all-fields list, so the date format is
    // known in one place only.
    CAddressAllFieldsItem row;
    row.setFieldDefinition(*field);
    return row.valueObject().toDateTime();
}

void AddressFields::setFieldDate(CApiAddressItem* item, const QDateTime& date, const QString& name)
{
    if (!item)
        return;
    // Stays null when there is no date, which makes `replaceField` only remove the old field.
    std::shared_ptr<FieldDefObject> record;
    if (date.isValid() && date.toSecsSinceEpoch() != 0) {
        CAddressAllFieldsItem row;
        row.setStrName(name);
        row.setType(FIELDTYPE_DATE);
        row.setValueObject(date);
        record = row.getFieldDefinition();
        // The date could not be made into a record. Leaving here keeps the old field, since going
        // on with a null record would delete it.
        if (!record)
            return;
    }
    replaceField(*item, name, record);
}

void AddressFields::setFieldInt(CApiAddressItem* item, int32_t value, const QString& name)
{
    // The text of a number is never empty, so even 0 is stored as a field and does not remove it.
    // The hidden flag joins the standard flag added in `setFieldString`: 1 | 2 = 3.
    setFieldString(item, QString::number(value), name, CAddressAllFieldsItem::kHidden);
}

void AddressFields::setFieldString(CApiAddressItem* item, const QString& text, const QString& name, uint32_t flags)
{
    if (!item)
        return;
    std::shared_ptr<FieldDefObject> record;
    if (!text.isEmpty()) {
        CAddressAllFieldsItem row;
        row.setStrName(name);
        row.setType(FIELDTYPE_TEXT);
        row.setDwFlags(flags | CAddressAllFieldsItem::kStandard);
        row.setValueObject(text);
        record = row.getFieldDefinition();
        // As with dates, a name that does not fit a record leaves the entry unchanged; only an
        // empty text may reach `replaceField` with a null record.
        if (!record)
            return;
    }
    replaceField(*item, name, record);
}
