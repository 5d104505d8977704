/*
 * Holds one address-book entry and moves it between its stored parts: a fixed-size address record,
 * a send record that serves as the entry's list line, and a file whose name comes from that send
 * record. Short texts sit in the address record under tags; user fields and HTML notes are
 * properties of the file, and plain notes lie in it behind a fixed offset. Send record, fields and
 * notes are fetched on first use, so a plain getter can cause a server call. Saving depends on its
 * order: the send record must exist before the file name is known, and the file and address record
 * are written after that. The archive functions at the end build entries from stored records.
 */
#include "QVAPI/items/ApiAddressItem.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Record type under which the send record is read and written by number. The address record is
// kept under TAddrRec::kSysRecType with the same record number.
constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kNewEntryOperation = 403;
constexpr uint16_t kEntryStatus = 0x8001;
// The kind starts at bit 12 of the 16-bit options word; saving ors the priority bits of the old
// entry into this value.
constexpr uint16_t kAddressKindOptions = uint16_t(SR_KIND_ADDRESS << 12);
// saveWithArchive asks for one of these two rights: this one when a new record will be made, the
// next one when an existing record is rewritten.
constexpr uint32_t kRightNewRecord = 0x08;
constexpr uint32_t kRightChangeRecord = 0x80;
// Limit handed over for the name in the list line. It does not shorten the name held in the
// address record.
constexpr int kMaxListName = 95;
constexpr int32_t kPictureKind = 1;  // CheckFileType: a picture
// The plain notes read from the side file, at most (a larger file is read up to here).
constexpr int64_t kMaxNotesBytes = 4 * 1024 * 1024;
// A stored yes/no field that was never set.
constexpr int32_t kYesNoUnset = -2;

// Bytes that cannot be converted give an empty string, so callers cannot tell them from an empty
// entry.
QString serverText(const char* bytes)
{
    return CreateStringFromDOSLatin(bytes).value_or(QString());
}

// Rows of the fixed-name table: text rows name a string of the address record; value rows name
// values reached through other operations.
enum class RowKind { Text, Value, Notes };

// The id is a tag of the address record and has a meaning in Text rows only. Value and Notes rows
// carry 0, so the kind must be tested before the id is used.
struct StaticRow
{
    const char* name;
    RowKind kind;
    uint8_t id;
};

// Some names share a tag: Partner and LastName, Telephone and PhoneOffice, AltFaxNumber and
// FaxNumber2. Setting one of such a pair changes what the other returns. DisplayName and ShowName
// both reach ADDR_TAG_SECOND_NAME, not ADDR_TAG_DISPLAY_NAME, which saving reads first for the
// list line.
constexpr StaticRow kStaticValues[] = {
    {"AltFaxNumber", RowKind::Text, ADDR_TAG_SECOND_FAX},
    {"Telephone", RowKind::Text, ADDR_TAG_PHONE_OFFICE},
    {"Partner", RowKind::Text, ADDR_TAG_LAST_NAME},
    {"Street", RowKind::Text, ADDR_TAG_STREET},
    {"City", RowKind::Text, ADDR_TAG_CITY},
    {"Country", RowKind::Text, ADDR_TAG_COUNTRY},
    {"DisplayName", RowKind::Text, ADDR_TAG_SECOND_NAME},
    {"ShowName", RowKind::Text, ADDR_TAG_SECOND_NAME},
    {"FirstName", RowKind::Text, ADDR_TAG_FIRST_NAME},
    {"MiddleInitial", RowKind::Text, ADDR_TAG_MIDDLE_INITIAL},
    {"LastName", RowKind::Text, ADDR_TAG_LAST_NAME},
    {"Salutation", RowKind::Text, ADDR_TAG_SALUTATION},
    {"Title", RowKind::Text, ADDR_TAG_TITLE},
    {"Company", RowKind::Text, ADDR_TAG_COMPANY},
    {"ZipCode", RowKind::Text, ADDR_TAG_ZIP_CODE},
    {"PhoneOffice", RowKind::Text, ADDR_TAG_PHONE_OFFICE},
    {"PhonePrivate", RowKind::Text, ADDR_TAG_PHONE_PRIVATE},
    {"PhoneMobile", RowKind::Text, ADDR_TAG_MOBILE},
    {"FaxNumber", RowKind::Text, ADDR_TAG_FAX},
    {"FaxNumber2", RowKind::Text, ADDR_TAG_SECOND_FAX},
    {"eMail", RowKind::Text, ADDR_TAG_EMAIL},
    {"VoiceBox", RowKind::Text, ADDR_TAG_VOICE_BOX},
    {"SMSNumber", RowKind::Text, ADDR_TAG_SMS},
    {"DayOfBirth", RowKind::Text, ADDR_TAG_BIRTHDAY},
    {"WebSite", RowKind::Text, ADDR_TAG_WEB_SITE},
    {"State", RowKind::Text, ADDR_TAG_STATE},
    {"AltEMail", RowKind::Text, ADDR_TAG_SECOND_EMAIL},
    {"DefaultAddress", RowKind::Value, 0},
    {"AddressCategories", RowKind::Value, 0},
    {"PDACategory", RowKind::Text, ADDR_TAG_PDA_CATEGORY},
    {"Notes", RowKind::Notes, 0},
};
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(std::size(kStaticValues) == 31);

// Upper and lower case do not matter, so "email" finds "eMail". A null result tells
// getStringFromValue to look among the user fields alone.
const StaticRow* findStaticRow(const QString& name)
{
    for (const StaticRow& row : kStaticValues)
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

// The value of a date field: a server file time, low word first; 0 when the record is too short.
uint64_t fieldFileTime(const FieldDefObject& field)
{
    const QByteArray value = field.value();
    if (value.size() < 8)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(value.constData());
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A low word of 1 and a high word of 2 give 0x0000000200000001.
    return uint64_t(wire::u32(b, 0)) | (uint64_t(wire::u32(b, 4)) << 32);
}

// A value that is too short gives no number instead of 0, because 0 is a real answer: it means
// "No" in a yes/no field.
std::optional<int32_t> fieldNumber(const FieldDefObject& field)
{
    const QByteArray value = field.value();
    if (value.size() < 4)
        return std::nullopt;
    return wire::i32(reinterpret_cast<const uint8_t*>(value.constData()), 0);
}

// A field that holds nothing is not stored: an empty text, no date, an unset yes/no.
bool holdsValue(const FieldDefObject& field)
{
    switch (field.wType()) {
    case FIELDTYPE_TEXT:
    case FIELDTYPE_NUMBER_TEXT: {
        QString text;
        // The text ends at its first NUL, so a value made up of zero bytes counts as empty here.
        return CApiAddressItem::getFieldText(&field, text) > 0;
    }
    case FIELDTYPE_DATE_TIME:
    case FIELDTYPE_TIME:
    case FIELDTYPE_DATE:
        return fieldFileTime(field) != 0;
    case FIELDTYPE_YES_NO:
        // A value too short to hold a number is treated like one that was never set, and so is not
        // stored.
        return fieldNumber(field).value_or(kYesNoUnset) != kYesNoUnset;
    default:
        // Other field types are kept whatever they contain; a numeric field holding 0 is still
        // written.
        return true;
    }
}

}  // namespace

CApiAddressItem::CApiAddressItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMailItem(parent, account)
{
    mMessageType = ITEMTYPE_ADDRESS;
    // Applies to entries created in memory; initializeWithAddrRec replaces the whole record, this
    // default included.
    m_addrRec.setDefaultAddress(kNewDefaultAddress);
}

CApiAddressItem::~CApiAddressItem() = default;

// ---------------------------------------------------------------------------------------------------
// Records

void CApiAddressItem::initializeWithAddrRec(const TAddrRec& record, int32_t id)
{
    setRecordNo(id);
    // Only the record and its number change here. The send record, the fields and the notes are
    // left to be fetched later under that number.
    m_addrRec = record;
}

// Puts the record in the cache, creating the cache if needed. getSendRec then returns it without
// asking the server.
void CApiAddressItem::setSendRec(const TSendRec& record)
{
    ensureSendRec() = record;
}

// Returns the cached list line, or tries to read it once. The caller gets a reference into the
// item, so changes made through it, as in setPriority, stay with the item until a save.
TSendRec& CApiAddressItem::getSendRec()
{
    if (TSendRec* existing = sendRec())
        return *existing;
    TSendRec& record = ensureSendRec();
    bool read = false;
    if (recordNo() != kNotStored) {
        const std::shared_ptr<CApiArchive> archive = copyArchiveFromAddress();
        const std::shared_ptr<CApiAccount> acc = account();
        if (archive && acc)
            read = acc->getNewSysRecAbsolute(archive->archivePath(), kItemRecordType, recordNo(), record.bytes(),
                                             uint32_t(TSendRec::kSize));
    }
    // A new entry or a failed read gets a default record that has at least its number and the
    // address kind. Since the cache now exists, later calls return this default and do not read
    // again.
    if (!read) {
        record = TSendRec{};
        record.setRecno(uint32_t(recordNo()));
        record.setOptions(kAddressKindOptions);
    }
    return record;
}

// Reads the send record afresh instead of using the cached one, so unsaved changes there have no
// influence on the name. An empty result means there is no file to read; loadFields and loadNotes
// stop on it.
void CApiAddressItem::getFileName(QString& out)
{
    out.clear();
    if (recordNo() == kNotStored)
        return;
    const std::shared_ptr<CApiArchive> archive = copyArchiveFromAddress();
    const std::shared_ptr<CApiAccount> acc = account();
    if (!archive || !acc)
        return;
    TSendRec record;
    if (acc->getNewSysRecAbsolute(archive->archivePath(), kItemRecordType, recordNo(), record.bytes(),
                                  uint32_t(TSendRec::kSize)))
        GetSRFileNameUnicode(&record, out);
}

std::shared_ptr<CApiArchive> CApiAddressItem::copyArchiveFromAddress() const
{
    // The parent decides where the entry is read from. Saving into a given archive sets a new
    // parent, and from then on this returns that archive.
    return parentAs<CApiArchive>();
}

// ---------------------------------------------------------------------------------------------------
// Strings of the address record

QString CApiAddressItem::getAddressString(uint8_t id) const
{
    // The reader marks the end of the area it walks: it works on a copy.
    std::array<uint8_t, TAddrRec::kTextSize> area;
    std::memcpy(area.data(), m_addrRec.Text(), area.size());
    return serverText(_getstrbyid(area.data(), area.size(), id));
}

void CApiAddressItem::replaceAddressEntry(const QString& text, uint8_t id)
{
    // Must stay the counterpart of serverText, which decodes DOS Latin; with another encoding,
    // non-ASCII letters would come back changed.
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    _addstrbyid2(m_addrRec.Text(), TAddrRec::kTextSize, bytes.constData(), 0, -1, id);
}

int32_t CApiAddressItem::getPriority() const
{
    // Looks at the cache only and makes no server call: an entry whose send record was not fetched
    // yet reports 0.
    const TSendRec* record = sendRec();
    return record ? int32_t(record->Priority()) : 0;
}

void CApiAddressItem::setPriority(int32_t priority)
{
    // Only the two low bits are kept, so the range is 0 to 3: 5 becomes 1 and -1 becomes 3.
    // getSendRec loads the record first, so the other stored values are not lost.
    getSendRec().setPriority(unsigned(priority) & 3);
    // The change stays in memory; this flag makes saveWithArchive write the send record again.
    m_flags |= kPriorityChanged;
}

std::shared_ptr<CApiAddress> CApiAddressItem::copyAddress()
{
    auto address = std::make_shared<CApiAddress>(copyArchiveFromAddress(), account());
    address->initializeWithAddrRec(m_addrRec, recordNo());
    return address;
}

// ---------------------------------------------------------------------------------------------------
// Names and user fields

void CApiAddressItem::getStringFromStaticValue(const QString& name, QString& out) const
{
    // For a name that is unknown or is not a Text row, the output keeps whatever the caller had in
    // it.
    const StaticRow* row = findStaticRow(name);
    if (row && row->kind == RowKind::Text)
        out = getAddressString(row->id);
}

void CApiAddressItem::setStringFromStaticValue(const QString& name, const QString& value)
{
    // Names outside the Text rows are ignored without any report to the caller.
    const StaticRow* row = findStaticRow(name);
    if (row && row->kind == RowKind::Text)
        replaceAddressEntry(value, row->id);
}

void CApiAddressItem::loadFields()
{
    if (m_fieldsLoaded)
        return;
    // Set before the checks below, so an entry without a file counts as loaded with no fields and
    // the server is not asked on each access.
    m_fieldsLoaded = true;
    const std::shared_ptr<CApiAccount> acc = account();
    QString file;
    getFileName(file);
    if (!acc || file.isEmpty())
        return;
    // Starts out as the server's file name, which remains in use if the call below leaves the path
    // alone.
    QString path = file;
    acc->checkMakeLocalPath(&file, path);
    QVGetFieldsFromProperty(acc.get(), path, m_pDefs);
}

const FieldDefList& CApiAddressItem::copyFields()
{
    loadFields();
    return m_pDefs;
}

void CApiAddressItem::setFields(const FieldDefList& fields)
{
    // Marks the list as loaded; otherwise the next access would fetch the stored fields into it.
    m_fieldsLoaded = true;
    m_pDefs = fields;
}

// Hands out the object held in the item's own list, so a change to the field is also a change to
// what the next save writes. With equal names the first one wins.
std::shared_ptr<FieldDefObject> CApiAddressItem::getFieldFromValue(const QString& name)
{
    loadFields();
    for (const auto& field : m_pDefs)
        if (field && field->name().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

// Returns the length of the text in QString units. A null field gives 0 and leaves the output
// untouched; a field that is not text gives 0 and clears it.
int32_t CApiAddressItem::getFieldText(const FieldDefObject* field, QString& out)
{
    if (!field)
        return 0;
    out.clear();
    if (field->wType() == FIELDTYPE_TEXT || field->wType() == FIELDTYPE_NUMBER_TEXT) {
        const QByteArray value = field->value();
        const qsizetype nul = value.indexOf('\0');
        // Anything behind the first NUL is dropped: "abc", NUL, "xyz" yields "abc" and the length
        // 3. The cut part is copied into its own QByteArray because the converter takes a bare
        // pointer, and constData() of that copy ends with a NUL.
        out = CreateStringFromWindowsLatin(QByteArray(value.left(nul < 0 ? value.size() : nul)).constData())
                  .value_or(QString());
    }
    return int32_t(out.size());
}

// Builds a field but does not add it to the item's list. The text is stored in Windows Latin, the
// encoding getFieldText reads, unlike the DOS Latin of the address record.
std::shared_ptr<FieldDefObject> CApiAddressItem::newTextField(const QString& name, const QString& text)
{
    const QByteArray bytes = StringCustom::cStringUsingWindowsLatinEncoding(text);
    QByteArray record = QVAllocateFieldString(name, FIELDTYPE_TEXT, int(bytes.size()));
    if (record.isEmpty())
        return nullptr;
    // The value lies behind the field header. The record was allocated for exactly this count of
    // bytes, so the two sizes must be taken from the same encoded text.
    std::memcpy(record.data() + tag_TFieldDef::kValueOffset, bytes.constData(), size_t(bytes.size()));
    auto field = std::make_shared<FieldDefObject>();
    field->setField(std::move(record));
    return field;
}

// Tries the sources in order: notes, the address record, then a user field of the same name. The
// output is cleared first and stays empty if none of them has a value.
void CApiAddressItem::getStringFromValue(const QString& name, QString& out)
{
    out.clear();
    const StaticRow* row = findStaticRow(name);
    if (row && row->kind == RowKind::Notes) {
        getNotes(out);
        return;
    }
    if (row && row->kind == RowKind::Text) {
        out = getAddressString(row->id);
        // An empty address string is not the final answer; the search goes on to a user field of
        // that name. Value rows such as "DefaultAddress" get there directly.
        if (!out.isEmpty())
            return;
    }
    const std::shared_ptr<FieldDefObject> field = getFieldFromValue(name);
    if (!field)
        return;
    const auto date = [&](const char* format) {
        const uint64_t time = fieldFileTime(*field);
        // A date that was never set has the time 0 and leaves the output empty.
        if (time != 0)
            out = DateCustom::dateWithQorvelFileTime(time).toString(QLatin1String(format));
    };
    switch (field->wType()) {
    case FIELDTYPE_TEXT:
    case FIELDTYPE_NUMBER_TEXT:
        getFieldText(field.get(), out);
        break;
    case FIELDTYPE_DATE:
        date("dd.MM.yyyy");
        break;
    case FIELDTYPE_DATE_TIME:
        date("dd.MM.yyyy HH:mm:ss");
        break;
    case FIELDTYPE_TIME:
        date("HH:mm:ss");
        break;
    case FIELDTYPE_YES_NO: {
        const std::optional<int32_t> value = fieldNumber(*field);
        // Yes is stored as -1 and No as 0. The unset value -2 and a value that is too short match
        // neither, so the output stays empty.
        if (value == -1)
            out = QStringLiteral("Yes");
        else if (value == 0)
            out = QStringLiteral("No");
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Notes and picture

std::shared_ptr<CApiFormattedText> CApiAddressItem::copyFormattedNotes()
{
    // Runs once per item; later calls return the same object with any edits made to it. loadNotes
    // writes into m_pNotes, so the object has to exist before that call.
    if (!m_pNotes) {
        m_pNotes = std::make_shared<CApiFormattedText>(account());
        m_pNotes->setTextType(2);
        loadNotes();
    }
    return m_pNotes;
}

void CApiAddressItem::loadNotes()
{
    getSendRec();
    const QString inlineNotes = getAddressString(ADDR_TAG_NOTES);
    // The first character decides where the notes are. Without the marker the address record holds
    // the whole text; with it the text is in the entry's file.
    if (!inlineNotes.startsWith(QLatin1Char(kNotesMarker))) {
        m_pNotes->setPlainText(inlineNotes);
        return;
    }
    const std::shared_ptr<CApiAccount> acc = account();
    QString file;
    getFileName(file);
    if (!acc || file.isEmpty() || !acc->getApiHandle())
        return;
    {
        // The inner block ends the life of the property file before the same file is opened again
        // below, this time as plain bytes.
        PropertyFile property(acc->getApiHandle().get(), file, PROPOPEN_READ);
        if (property) {
            auto html = std::make_shared<CApiHtmlTextStream>(acc);
            html->loadText(property.get(), TEXTLOAD_HTML_PROPERTY, 0);
            m_pNotes->setHtmlStream(html);
            m_pNotes->setTextType(2);
        }
    }
    CApiFile side(acc);
    if (!side.open001(file, APIFILE_BINARY, APIFILE_SH_DENYWR, 0))
        return;
    const int64_t length = side.length64();
    // Up to the offset the file holds no plain notes, so a file of exactly that length leaves the
    // text unset.
    if (length > kNotesOffset && side.seek(kNotesOffset, 0) == kNotesOffset) {
        // The buffer covers what follows the offset, up to the limit. With the offset of 512, a
        // file of 700 bytes leaves 188 to read. The limit also keeps the size within the 32-bit
        // count that read takes.
        QByteArray bytes(qsizetype(std::min(length - kNotesOffset, kMaxNotesBytes)), '\0');
        qsizetype got = 0;
        // A read may deliver less than was asked for, so it is repeated until the buffer is full
        // or nothing more comes. The truncate below then removes the part that was not filled.
        while (got < bytes.size()) {
            const int32_t n = side.read(bytes.data() + got, int32_t(bytes.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        QString text;
        ConvertDOSLatinUTF8_2(bytes.constData(), static_cast<unsigned long>(bytes.size()), text);
        m_pNotes->setPlainText(text);
    }
    side.close();
}

void CApiAddressItem::getNotes(QString& out)
{
    // May load the notes from the server on the first call.
    copyFormattedNotes()->getPlainText(out);
}

int32_t CApiAddressItem::firstPictureIndex()
{
    // Takes the first attachment whose display name is that of a picture; the content is not
    // examined. The result is -1 if there is none, and an index is good only until the list
    // changes.
    const std::shared_ptr<CApiAttachments> list = copyAttachments();
    const int32_t count = list->getCount();
    for (int32_t i = 0; i < count; ++i) {
        const CApiAttachmentPtr attachment = list->copyItemAtIndex(i);
        QString name;
        if (attachment && attachment->getDisplayName(name) >= 0 && CheckFileType(name, kPictureKind) == kPictureKind)
            return i;
    }
    return -1;
}

// The result is the reverse of what one might expect: false means a picture was found, true means
// there is none. A path set but not yet saved takes precedence over the stored attachment.
bool CApiAddressItem::getPicture(QString& out)
{
    if (!m_strPicture.isEmpty()) {
        out = m_strPicture;
        return false;
    }
    const int32_t index = firstPictureIndex();
    if (index >= 0) {
        copyAttachments()->copyItemAtIndex(index)->getPath(out);
        return false;
    }
    out.clear();
    return true;
}

void CApiAddressItem::setPicture(const QString& path)
{
    // Setting the same path again raises no flag, so savePicture does not take it for a change.
    if (path != m_strPicture)
        m_flags |= kPictureChanged;
    m_strPicture = path;
    // Only an empty path on a stored entry goes on to remove the picture. The flag check limits
    // this to one removal: with two pictures attached, clearing twice takes away the first and
    // leaves the second.
    if (!path.isEmpty() || recordNo() == kNotStored || (m_flags & kPictureRemoved))
        return;
    // Only the picture goes; other attachments of the entry stay.
    const int32_t index = firstPictureIndex();
    if (index < 0)
        return;
    const std::shared_ptr<CApiAttachments> list = copyAttachments();
    // A result of 0 means the attachment was removed from the list in memory. The flag tells
    // savePicture to store the shorter list.
    if (list->remove(list->copyItemAtIndex(index)) == 0)
        m_flags |= kPictureRemoved;
}

// ---------------------------------------------------------------------------------------------------
// Addresses

std::shared_ptr<CApiAddresses> CApiAddressItem::copyAddresses()
{
    // Without an account the caller still gets a list, never a null pointer.
    const std::shared_ptr<CApiAccount> acc = account();
    auto list = acc ? acc->newAddressList() : std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    const QString name = getAddressString(ADDR_TAG_DISPLAY_NAME);
    const auto add = [&](int32_t type, const QString& text) {
        // The result is used as the new length of the list: 3 means the new address is at index 2.
        // The values 0 and NSNotFound leave nothing to complete.
        const uint32_t count = list->addByType(type, text, name);
        if (count == 0 || count == CApiAddresses::NSNotFound)
            return;
        if (const std::shared_ptr<CApiAddress> address = list->copyItemAtIndex(count - 1).address)
            cloneAddress(*address);
    };
    const auto fieldText = [&](const char* fieldName) {
        QString text;
        // The temporary pointer keeps the field alive until the call returns. If the field does
        // not exist, the text stays empty and the address is skipped.
        getFieldText(getFieldFromValue(QLatin1String(fieldName)).get(), text);
        return text;
    };
    const QString mail = getAddressString(ADDR_TAG_EMAIL);
    const QString mail2 = getAddressString(ADDR_TAG_SECOND_EMAIL);
    const QString mail3 = fieldText("eMail3");
    if (!mail.isEmpty())
        add(ADDRTYPE_EMAIL, mail);
    // Equal addresses appear once: with a, b and a the list gets a and b. The comparison is exact,
    // so a different case counts as a different address.
    if (!mail2.isEmpty() && mail2 != mail)
        add(ADDRTYPE_EMAIL, mail2);
    if (!mail3.isEmpty() && mail3 != mail && mail3 != mail2)
        add(ADDRTYPE_EMAIL, mail3);
    const QString fax = getAddressString(ADDR_TAG_FAX);
    const QString fax2 = getAddressString(ADDR_TAG_SECOND_FAX);
    const QString fax3 = fieldText("FaxOther");
    if (!fax.isEmpty())
        add(ADDRTYPE_FAX, fax);
    if (!fax2.isEmpty() && fax2 != fax)
        add(ADDRTYPE_FAX, fax2);
    if (!fax3.isEmpty() && fax3 != fax && fax3 != fax2)
        add(ADDRTYPE_FAX, fax3);
    const QString sms = getAddressString(ADDR_TAG_SMS);
    const QString mobile = getAddressString(ADDR_TAG_MOBILE);
    if (!sms.isEmpty())
        add(ADDRTYPE_SMS, sms);
    if (!mobile.isEmpty())
        add(ADDRTYPE_SMS, mobile);
    return list;
}

void CApiAddressItem::cloneAddress(CApiAddress& address)
{
    // Makes this item the parent, which requires that the item itself is owned by a shared_ptr;
    // shared_from_this throws otherwise.
    address.setParent(std::static_pointer_cast<CApiObject>(shared_from_this()));
    address.setCategory(m_addrRec.Category());
    address.setAddressID(recordNo());
}

// ---------------------------------------------------------------------------------------------------
// Saving

int32_t CApiAddressItem::save(CApiArchive* archive, uint32_t /*type*/)
{
    // Without an archive the entry is saved where it belongs; with one, a new entry is made there.
    if (!archive)
        return saveWithArchive(nullptr);
    // Saving needs shared ownership, as the archive may become the item's parent. If the given
    // object is not held by a shared_ptr, a copy with its account, path and contents is used.
    std::shared_ptr<CApiArchive> target = std::dynamic_pointer_cast<CApiArchive>(archive->weak_from_this().lock());
    if (!target) {
        target = std::make_shared<CApiArchive>(archive->account(), archive->archivePath());
        target->setArchive(*archive);
    }
    return saveWithArchive(target);
}

int32_t CApiAddressItem::saveWithArchive(const std::shared_ptr<CApiArchive>& archive)
{
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    if (!handle)
        return ITEM_FAILED;
    // Must come before the record number is reset below, because the send record is read under the
    // old number. The priority of a copied entry is taken from it.
    getSendRec();

    // 1. The target: a new entry of the given archive (carrying the attachments over), or the own.
    std::shared_ptr<CApiArchive> target = archive;
    bool carryOver = false;
    if (target) {
        if (recordNo() != kNotStored) {
            // What the copy takes along is read from the entry it was read from, before it becomes new.
            copyAttachments()->getCount();
            copyFormattedNotes();
            loadFields();
            carryOver = true;
        }
        // Even if the given archive is the one the entry came from, it becomes a new entry.
        setRecordNo(kNotStored);
    } else {
        target = copyArchiveFromAddress();
    }
    if (!target)
        return ITEM_FAILED;
    // True for a copy, whose number was just reset, and for an entry of the own archive that was
    // never stored.
    const bool isNew = recordNo() == kNotStored;
    // Checked before the first write, so a missing right leaves the server's data as it was.
    if (!target->checkAccess(isNew ? kRightNewRecord : kRightChangeRecord))
        return ITEM_FAILED;

    // 2. Notes: out of line when there are any; cleared notes leave no marker behind.
    QString notes;
    copyFormattedNotes()->getPlainText(notes);
    replaceAddressEntry(notes.isEmpty() ? QString() : QString(QLatin1Char(kNotesMarker)), ADDR_TAG_NOTES);

    // 3. The entry's list line.
    const TSendRec* cached = sendRec();
    TSendRec working;
    working.setStatus(kEntryStatus);
    // Of the old options only the priority is carried over. The attachment bit is set later by
    // savePicture, once the list has been stored.
    working.setOptions(uint16_t(kAddressKindOptions | (cached ? (cached->Options() & SR_OPT_PRIORITY_MASK) : 0)));
    std::shared_ptr<CApiUser> user;
    acc->apiGetUser(&user);
    const uint32_t userId = user ? uint32_t(user->userID()) : 0;
    working.setOwner(userId);
    if (isNew)
        working.setCreator(userId);
    QString displayName = getAddressString(ADDR_TAG_DISPLAY_NAME);
    // An entry without a display name is listed under its second name, and that name is also set
    // as the item's display name.
    if (displayName.isEmpty()) {
        displayName = getAddressString(ADDR_TAG_SECOND_NAME);
        setDisplayName(displayName);
    }
    _addstrbyid(working.Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(displayName).constData(),
                kMaxListName, SR_TAG_SUBJECT);

    // 4. The entry's send record: a new one made by the server, or the existing one.
    if (isNew) {
        const std::optional<QByteArray> path = CodePages::encode(CodePages::CodePage::MacOSRoman, target->archivePath());
        if (!path)
            return ITEM_FAILED;
        // The request carries the target archive's path under the file name tag. The record that
        // comes back replaces this one completely, and the entry's own file name is read from it
        // below.
        _addstrbyid(working.Text(), TSendRec::kTextSize, path->constData(), -1, SR_TAG_FILE_NAME);
        QByteArray data(reinterpret_cast<const char*>(working.bytes()), qsizetype(TSendRec::kSize));
        const std::optional<int32_t> answer = SLDirectory(handle, kNewEntryOperation, data, uint32_t(TSendRec::kSize), 0);
        // No answer, 0 and -1 all count as failure. The size check protects the copy below, which
        // always takes kSize bytes.
        if (!answer || *answer == 0 || *answer == -1 || data.size() < qsizetype(TSendRec::kSize))
            return ITEM_FAILED;
        std::memcpy(working.bytes(), data.constData(), TSendRec::kSize);
        // The address record is written further down under this number, which ties the two records
        // together.
        setRecordNo(int32_t(working.recno()));
        setSendRec(working);
    } else if (cached) {
        // An existing entry goes on with its stored list line; the one put together in step 3
        // serves new entries only.
        working = *cached;
    } else if (!acc->getNewSysRecAbsolute(target->archivePath(), kItemRecordType, recordNo(), working.bytes(),
                                          uint32_t(TSendRec::kSize))) {
        return ITEM_FAILED;
    }
    QString fileName;
    GetSRFileNameUnicode(&working, fileName);
    // Fields, notes and attachments are all placed by this name, so saving cannot go on without
    // it.
    if (fileName.isEmpty())
        return ITEM_FAILED;

    // 5. Fields and HTML notes, then the address record.
    if (!saveFieldsAndHtmlNotes(fileName))
        return ITEM_FAILED;
    if (SLSetSysRecAbsolute(handle, TAddrRec::kSysRecType, uint32_t(recordNo()), m_addrRec.bytes(), target->archivePath(),
                            uint32_t(TAddrRec::kSize)) != 1)
        return ITEM_FAILED;
    // The send record is written again only if the priority was set, and savePicture continues
    // with the same working copy, so both changes end up in one record.
    if (cached && (m_flags & kPriorityChanged)) {
        working.setPriority(getSendRec().Priority());
        if (!writeSendRecord(target->archivePath(), working))
            return ITEM_FAILED;
    }

    // 6. Attachments carried over, the picture, the plain notes.
    if (carryOver && attachments()) {
        // Directs the loaded list to the new entry's file before savePicture stores it there.
        attachments()->resetNew();
        attachments()->setStrBinFile(BinFileListPath(fileName));
    }
    if (!savePicture(working, carryOver, target->archivePath()))
        return ITEM_FAILED;
    if (!saveNotesFile(fileName, notes))
        return ITEM_FAILED;
    // A copy belongs to the archive it was stored in: a later save updates it there.
    if (archive)
        setParent(target);
    return ITEM_DONE;
}

bool CApiAddressItem::writeSendRecord(const QString& archivePath, TSendRec& working)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return false;
    const bool written = SLSetSysRecAbsolute(acc->getApiHandle().get(), kItemRecordType, uint32_t(recordNo()),
                                             working.bytes(), archivePath, uint32_t(TSendRec::kSize)) == 1;
    // The cache follows only after the server has accepted the record, so a failed write does not
    // leave the new values in it.
    if (written)
        setSendRec(working);
    return written;
}

// Relies on m_pNotes being set; saveWithArchive ensures this by calling copyFormattedNotes
// beforehand.
bool CApiAddressItem::saveFieldsAndHtmlNotes(const QString& fileName)
{
    const std::shared_ptr<CApiAccount> acc = account();
    PropertyFile property(acc->getApiHandle().get(), fileName, PROPOPEN_WRITE);
    if (!property)
        return false;
    // Fields that were cleared are left out, so that they are gone from the entry.
    FieldDefList kept;
    for (const auto& field : m_pDefs)
        if (field && field->hasField() && holdsValue(*field))
            kept.push_back(field);
    // The old property goes first, so the entry ends up with the kept records and no others.
    SLDeleteProperty(property.get(), kFieldDefProperty);
    bool ok = QVWriteFieldRecords(property.get(), kept);

    static const char kOem[] = "Oem";
    int32_t continuation = 0;
    // The call returns the number of bytes written, so 3 is success here; the NUL behind "Oem" is
    // not counted.
    ok = ok && SLWriteProperty(property.get(), PROP_CHARSET, PROPTYPE_STRING, kOem, 3, &continuation, 0) == 3;
    QString html;
    m_pNotes->getHtmlText(html);
    if (html.isEmpty()) {
        // Removes HTML from an earlier save, which would otherwise be loaded again beside the new
        // notes.
        SLDeleteProperty(property.get(), PROP_HTML);
    } else if (ok) {
        const QByteArray bytes = html.toUtf8();
        continuation = 0;
        // Counted in UTF-8 bytes, not characters: a single "ä" is 2 bytes, and only the answer 2
        // is a success.
        ok = SLWriteProperty(property.get(), PROP_HTML, PROPTYPE_STRING, bytes.constData(), uint32_t(bytes.size()),
                             &continuation, 0) == int32_t(bytes.size());
    }
    // close stands first so that the file is closed even when an earlier step failed; its result
    // counts as well.
    return property.close() && ok;
}

// Handles one of three cases: a picture path was set, the stored picture was removed, or
// attachments came along with a copy. In any other case nothing is written.
bool CApiAddressItem::savePicture(TSendRec& working, bool carryOver, const QString& archivePath)
{
    QString fileName;
    GetSRFileNameUnicode(&working, fileName);
    const auto markAttachments = [&](bool has) {
        const bool hasBit = working.Options() & SR_OPT_HAS_ATTACHMENTS;
        // Avoids a needless write. If the bit already matches, the record is written only when a
        // new picture was set, so that its change time moves on.
        if (has == hasBit && !(has && (m_flags & kPictureChanged)))
            return true;
        working.setOptions(uint16_t(has ? working.Options() | SR_OPT_HAS_ATTACHMENTS
                                        : working.Options() & ~SR_OPT_HAS_ATTACHMENTS));
        working.setLastChangedTime(uint32_t(fltime()));
        return writeSendRecord(archivePath, working);
    };
    const auto saveList = [&](const std::shared_ptr<CApiAttachments>& list) {
        return list->save(BinFileListPath(fileName), nullptr) == ATTACH_SAVE_DONE;
    };

    if (!m_strPicture.isEmpty()) {
        const std::shared_ptr<CApiAttachments> list = copyAttachments();
        if (!carryOver)
            list->getCount();  // the stored list, before it changes
        // A new picture takes the place of the first stored one, which is removed before the new
        // file is added.
        const int32_t old = firstPictureIndex();
        if (old >= 0)
            list->remove(list->copyItemAtIndex(old));
        const CApiAttachmentPtr added = list->newAddWithPath(m_strPicture, QString());
        if (!added)
            return false;
        // If there was no picture before, the last attachment is moved against position 0: with
        // three in the list the call gets 2 and 0. A single attachment is already there.
        if (old < 0 && list->getCount() >= 2)
            list->toggleFromPos(list->getCount() - 1, 0);
        return saveList(list) && markAttachments(true);
    }
    if (m_flags & kPictureRemoved) {
        const std::shared_ptr<CApiAttachments> list = copyAttachments();
        if (!saveList(list))
            return false;
        // The attachment bit is cleared only when the list is empty. If one of two attachments was
        // the picture, the other remains and so does the bit.
        return list->getCount() > 0 || markAttachments(false);
    }
    // A copy has to store its attachments under its own file name even though none of them
    // changed.
    if (carryOver && attachments() && attachments()->getCount() > 0)
        return saveList(attachments()) && markAttachments(true);
    return true;
}

bool CApiAddressItem::saveNotesFile(const QString& fileName, const QString& notes)
{
    const std::shared_ptr<CApiAccount> acc = account();
    CApiFile side(acc);
    if (notes.isEmpty()) {
        // Notes cleared: an existing side file keeps only its first 512 bytes.
        if (!side.open001(fileName, APIFILE_BINARY | APIFILE_WRONLY, APIFILE_SH_DENYWR, 0))
            return true;
        const int32_t length = side.length();
        // A file no longer than the offset has no notes to cut. The length test comes first, so
        // such a file is never resized and cannot grow.
        const bool cut = length <= kNotesOffset || side.changeSize(kNotesOffset) == 0;
        return side.close() && cut;
    }
    if (!side.open001(fileName, APIFILE_BINARY | APIFILE_WRONLY | APIFILE_CREAT, APIFILE_SH_DENYWR,
                      APIFILE_S_IREAD | APIFILE_S_IWRITE))
        return false;
    // The writer ends the notes with a line end; one the notes already end with (as read back) is
    // not doubled, so that notes do not grow by a line with every save.
    QString text = notes;
    // Takes off one line end at most: "a\r\n" becomes "a", while "a\n\n" keeps one of its two.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    MakePlainTextCRLF(text);
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    // Writing starts at the offset, so the bytes in front of it are not touched.
    bool ok = side.seek(kNotesOffset, 0) == kNotesOffset;
    ok = ok && side.write(bytes.constData(), int32_t(bytes.size())) == int32_t(bytes.size());
    // Shorter notes than before leave no tail of the old ones.
    ok = ok && side.changeSize(kNotesOffset + int32_t(bytes.size())) == 0;
    return side.close() && ok;
}
// ---------------------------------------------------------------------------------------------------
// The archive's address-book items

namespace {

// Used to read a send record from the list at a given path, where the number belongs to that list
// and not to the archive.
constexpr uint32_t kItemByPathType = 255;

bool fitsPosition(int64_t recordNo)
{
    // The record calls take 32-bit numbers. Without this check the cast would silently select
    // another record: 4294967297 would turn into 1.
    return recordNo >= INT32_MIN && recordNo <= INT32_MAX;
}

}  // namespace

// Reads just the address record; the send record follows when something asks for it. A number out
// of range, a missing account or a failed read gives a null pointer.
std::shared_ptr<CApiAddressItem> CApiArchive::copyAddressItemFromId(int64_t recordNo)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc || !fitsPosition(recordNo))
        return nullptr;
    TAddrRec rec;
    if (!acc->getNewSysRecAbsolute(m_strArchiveID, TAddrRec::kSysRecType, int32_t(recordNo), rec.bytes(),
                                   uint32_t(TAddrRec::kSize)))
        return nullptr;
    // The archive becomes the parent only if a shared_ptr owns it; otherwise lock() gives null and
    // the item starts without an archive.
    auto item = std::make_shared<CApiAddressItem>(weak_from_this().lock(), acc);
    item->initializeWithAddrRec(rec, int32_t(recordNo));
    return item;
}

// Works in two steps: the number finds a send record in the list at itemPath, and the number
// inside that record finds the address record in this archive. If either read fails, the result is
// null.
std::shared_ptr<CApiAddressItem> CApiArchive::copyAddressItemFromId(int64_t recordNo, const QString& itemPath)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc || !fitsPosition(recordNo))
        return nullptr;
    TSendRec entry;
    if (!acc->getNewSysRecAbsolute(itemPath, kItemByPathType, int32_t(recordNo), entry.bytes(),
                                   uint32_t(TSendRec::kSize)))
        return nullptr;
    TAddrRec rec;
    if (!acc->getNewSysRecAbsolute(m_strArchiveID, TAddrRec::kSysRecType, int32_t(entry.recno()), rec.bytes(),
                                   uint32_t(TAddrRec::kSize)))
        return nullptr;
    auto item = std::make_shared<CApiAddressItem>(weak_from_this().lock(), acc);
    item->initializeWithAddrRec(rec, int32_t(recordNo));
    // The send record was already read above; storing it spares getSendRec a second read.
    item->setSendRec(entry);
    return item;
}
