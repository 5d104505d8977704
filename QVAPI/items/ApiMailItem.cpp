/*
 * Presents a stored or new mail as subject, body, addresses, options and attachments, reading the
 * server files only when they are needed. Initialising copies the send record; the first accessor
 * that needs the content runs ParseSMTPContent, which loads the text file and then fills the
 * item's members from the property file. A flag set at the start of that parse makes it happen
 * once and lets the parser call the same accessors without recursion. An item without a record
 * number is not parsed by the accessors and works with what was set on it. The sender falls back
 * to the record's tagged texts when the parse gave none, while the single recipient comes from
 * those texts alone.
 */
#include "QVAPI/items/ApiMailItem.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/MailAddressLines.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ToolkitHelpers.h"
#include "QVAPI/remote/PropertyNumbers.h"

#include <QVariant>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kJobListRecordType = 9;
constexpr uint32_t kItemRecordType = 34;
constexpr int32_t kCommandIncomplete = 24;

constexpr uint16_t kEntryInline = 0x100;  // attachment list entry flag

constexpr int32_t kExtensionFlagsKept = 0x18;  // S/MIME signing and encryption
constexpr int32_t kExtensionFlagsDraft = 0x04;
constexpr uint16_t kStatusJobWaiting = 0x0001;
constexpr uint32_t kViewedKeepMask = 0xFFFF;
// Every bit is set except 0x100; setViewed passes this mask together with no status bits when a
// mail is marked as not viewed.
constexpr uint32_t kViewedClearMask = 0xFFFFFEFF;

// The record's tagged text as bytes (the record copy is the item's own, so the reader may mark its
// area's end).
QByteArray tagBytes(TSendRec* record, uint8_t tag)
{
    if (!record)
        return {};
    // The bytes are copied up to the terminator, so the result stays valid when the record's text
    // area is rewritten afterwards; toggleFromTo depends on that.
    return QByteArray(_getstrbyid(record->Text(), TSendRec::kTextSize, tag));
}

QString tagText(TSendRec* record, uint8_t tag)
{
    QString text;
    // An empty byte array still yields a pointer to a zero byte, so the converter gets a valid
    // empty text when there is no record.
    ConvertDOSLatinUTF8(tagBytes(record, tag).constData(), text);
    return text;
}

QString serverText(const char* bytes)
{
    return CreateStringFromDOSLatin(bytes).value_or(QString());
}

// A 32-bit property; one of another size is malformed and reads as absent.
std::optional<int32_t> readLong(PropertyDescriptor* property, uint32_t number)
{
    // The first call, without a buffer, asks for the size, and only an answer of exactly 4 leads
    // to the real read. A 2-byte property therefore gives no value, and the caller's default
    // applies.
    std::array<uint8_t, 4> value{};
    if (SLReadProperty(property, number, nullptr, 0, nullptr, 0) != int32_t(value.size()))
        return std::nullopt;
    if (SLReadProperty(property, number, value.data(), uint32_t(value.size()), nullptr, 0) != int32_t(value.size()))
        return std::nullopt;
    return wire::i32(value.data(), 0);
}

// A string property of at most 19,999 bytes; empty when absent.
QByteArray readShortString(PropertyDescriptor* property, uint32_t number)
{
    // One byte more than the longest accepted text, zeroed, so that the terminator has room.
    std::vector<char> buffer(CApiMailItem::kMaxShortProperty + 1, 0);
    const int32_t n = SLReadStringProperty(property, number, buffer.data(), uint32_t(buffer.size()), nullptr, 0);
    if (n <= 0)
        return {};
    return QByteArray(buffer.data());  // the reader terminates within the buffer
}

// A zero-terminated field of a fixed-size entry; nothing when the field holds no terminator.
std::optional<QByteArray> terminatedField(const uint8_t* field, size_t size)
{
    // The search stays inside the field. With a size of 4, "ab" followed by zeros gives "ab",
    // "abcd" gives nothing, and a leading zero gives an empty text, which still counts as present.
    const void* end = std::memchr(field, 0, size);
    if (!end)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(field), qsizetype(static_cast<const uint8_t*>(end) - field));
}

// Adds the addresses of a text to the list, made with the account when missing.
void addAddresses(CApiMailItem& item, std::shared_ptr<CApiAddresses>& list, const char* text)
{
    // The list is passed by reference, so one made here is stored in the item's own member.
    if (!list)
        list = std::make_shared<CApiAddresses>(item.account());
    GetAddressesFromBuffer(text, *list);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

CApiMailItem::CApiMailItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMessageItem(parent, account)
{
    mMessageType = ITEMTYPE_MAIL;
}

CApiMailItem::~CApiMailItem() = default;

void CApiMailItem::initializeWithSendRec(const TSendRec& record, int32_t recordNo)
{
    CApiMessageItem::initializeWithSendRec(record, recordNo);
    TSendRec& copy = ensureSendRec();
    // The send time is cleared in the item's copy alone; the caller's record keeps its value.
    if (copy.SpamStatus().f2ndscannecessary())
        copy.setSendTime(0);
    m_fSendRec = true;
    // The tag reader needs a writable area and may change it, so it works on a scratch copy
    // instead of the caller's const record.
    TSendRec given = record;
    m_strSubject = serverText(_getstrbyid(given.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT));
}

void CApiMailItem::initializeWithMailItem(CApiMailItem& other)
{
    // The account comes first because the body created next is bound to it.
    setAccount(other.account());
    m_pText = std::make_shared<CApiFormattedText>(account());
    // This call may parse the other mail, and that parse fills its service, sensitivity and
    // address members. It has to run before they are copied below, or they would still be empty
    // for a mail nobody has read yet.
    if (const std::shared_ptr<CApiFormattedText> body = other.copyBodyText()) {
        QString text;
        body->getPlainText(text);
        m_pText->setPlainText(text);
        body->getHtmlText(text);
        m_pText->setHtmlText(text);
        m_pText->setCharset(body->charset());
        m_pText->setTextType(body->textType());
    }
    m_nSendService = other.m_nSendService;
    m_nSensitivity = other.m_nSensitivity;
    m_strSubject = other.m_strSubject;
    // The address objects, the options and the attachment list are shared with the other mail, so
    // a change made through one item shows in both. The body is a separate object that received
    // copies of the texts.
    m_pFrom = other.m_pFrom;
    m_pCC = other.m_pCC;
    m_pBCC = other.m_pBCC;
    m_pRecipients = other.m_pRecipients;
    m_pReplayTo = other.m_pReplayTo;
    if (const TSendRec* record = other.sendRec())
        ensureSendRec() = *record;
    setFromJobList(other.isFromJobList());
    m_pOptions = other.m_pOptions;
    m_pAttachments = other.copyAttachments();
    setRecordNo(kNotStored);
    m_fSendRec = true;
    // The copy has no record number and counts as parsed, so its accessors never go to the server
    // files and keep the content taken over here.
    m_fComParsed = true;
}

// ---------------------------------------------------------------------------------------------
// Lazy accessors

QString CApiMailItem::recordFileName()
{
    QString name;
    if (TSendRec* record = sendRec())
        GetSRFileNameUnicode(record, name);
    return name;
}

void CApiMailItem::parseOnce()
{
    // An item not stored yet leaves the flag unset, so its content can still be parsed once it has
    // been given a record number.
    if (recordNo() == kNotStored || m_fComParsed)
        return;
    QString path;
    getTextFileName(path);
    ParseSMTPContent(*this, path, sendRec());
}

std::shared_ptr<CApiFormattedText> CApiMailItem::copyBodyText()
{
    // ParseSMTPContent calls this method itself. Its flag is set by then, so the nested call
    // returns at once and the parser receives the body object it has to fill.
    parseOnce();
    if (!m_pText)
        m_pText = std::make_shared<CApiFormattedText>(account());
    return m_pText;
}

std::shared_ptr<CApiAddresses>& CApiMailItem::ensureList(std::shared_ptr<CApiAddresses>& list)
{
    // The list is made before the parse, so addAddresses fills this same object. After the parse
    // it may still be empty, but it is never null.
    if (!list)
        list = std::make_shared<CApiAddresses>(account());
    parseOnce();
    return list;
}

std::shared_ptr<CApiAddresses> CApiMailItem::copyRecipients()
{
    return ensureList(m_pRecipients);
}

std::shared_ptr<CApiAddresses> CApiMailItem::copyCC()
{
    return ensureList(m_pCC);
}

std::shared_ptr<CApiAddresses> CApiMailItem::copyBCC()
{
    return ensureList(m_pBCC);
}

std::shared_ptr<CApiAddresses> CApiMailItem::copyReplyTo()
{
    return ensureList(m_pReplayTo);
}

std::shared_ptr<CApiAddress> CApiMailItem::copyFrom()
{
    // The parse goes first because it may set a sender with the full name from the property file,
    // which takes precedence over the record's tags. Without a record and without a parsed sender
    // the answer is null.
    parseOnce();
    if (!m_pFrom) {
        if (TSendRec* record = sendRec()) {
            m_pFrom = std::make_shared<CApiAddress>(nullptr, account());
            m_pFrom->initializeWithUser(tagText(record, SR_TAG_FROM_DISPLAY_NAME), tagText(record, SR_TAG_FROM));
        }
    }
    return m_pFrom;
}

std::shared_ptr<CApiAddress> CApiMailItem::copyRecipient()
{
    TSendRec* record = sendRec();
    // The recipient is taken from the record without parsing the mail. An object made before the
    // record arrived has no display name and is filled in by the second branch on a later call.
    if (!m_pRecipient) {
        m_pRecipient = std::make_shared<CApiAddress>(nullptr, account());
        if (record)
            m_pRecipient->initializeWithUser(tagText(record, SR_TAG_TO_DISPLAY_NAME), tagText(record, SR_TAG_TO));
    } else if (record && m_pRecipient->displayName().isEmpty()) {
        m_pRecipient->initializeWithUser(tagText(record, SR_TAG_TO_DISPLAY_NAME), tagText(record, SR_TAG_TO));
    }
    return m_pRecipient;
}

std::shared_ptr<CApiMessageOptions> CApiMailItem::copyOptions()
{
    if (!m_pOptions)
        m_pOptions = std::make_shared<CApiMessageOptions>(weak_from_this(), account());
    // Priority and validation are taken from the record on each call, so values set on the options
    // object are replaced the next time it is fetched from an item that has a record.
    if (const TSendRec* record = sendRec()) {
        m_pOptions->setPriority(int32_t(record->Priority()));
        m_pOptions->setValidation(int32_t(record->Validation()));
    }
    return m_pOptions;
}

std::shared_ptr<CApiAttachments> CApiMailItem::copyAttachments()
{
    if (!m_pAttachments)
        m_pAttachments = std::make_shared<CApiAttachments>(weak_from_this(), account());
    return m_pAttachments;
}

std::shared_ptr<CFieldsHolder> CApiMailItem::copyFields()
{
    if (!m_oFields) {
        // The property calls take the item path.
        QString path;
        // The path is fixed when the holder is first made; later calls return the same holder
        // without working out the path again.
        getTextFileName(path);
        m_oFields = std::make_shared<CFieldsHolder>(account(), path);
    }
    return m_oFields;
}

// ---------------------------------------------------------------------------------------------
// Queries

int32_t CApiMailItem::getType() const
{
    const TSendRec* record = sendRec();
    if (!record)
        return ITEMTYPE_MAIL;
    // The record's kind decides, not the type field set in the constructor; without a record the
    // item counts as a mail.
    switch (record->Kind()) {
    case SR_KIND_FAX: return ITEMTYPE_FAX;
    case SR_KIND_DIROV: return ITEMTYPE_DIROV;
    case SR_KIND_SMS: return ITEMTYPE_SMS;
    default: return ITEMTYPE_MAIL;
    }
}

void CApiMailItem::setSubject(const QString& subject)
{
    // A null text becomes an empty one. Only the item's subject member changes; the subject tag in
    // the record copy stays as it was.
    m_strSubject = subject.isNull() ? QStringLiteral("") : subject;
}

void CApiMailItem::getTo(QString& to)
{
    to = tagText(sendRec(), SR_TAG_TO_EMAIL);
}

int32_t CApiMailItem::getDestination(QString& destination)
{
    TSendRec* record = sendRec();
    // Without a record the answer is 1 and the destination text is left untouched.
    if (!record)
        return 1;
    ConvertDOSLatinUTF8(GetSRToEx(record), destination);
    return 0;
}

void CApiMailItem::getTextFileName(QString& path)
{
    path.clear();
    // On failure the path is emptied again, so callers such as getSendTime can test for an empty
    // path and never see a partial one.
    const std::shared_ptr<CApiAccount> acc = account();
    if (!GetItemFilePath(acc.get(), sendRec(), path))
        path = QStringLiteral("");
}

void CApiMailItem::getPropertyFileName(QString& path)
{
    getTextFileName(path);
}

QString CApiMailItem::archivePath() const
{
    const std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>();
    return archive ? archive->archivePath() : QStringLiteral("");
}

uint32_t CApiMailItem::getStatusTime() const
{
    const TSendRec* record = sendRec();
    return record ? record->StatusTime() : 0;
}

uint32_t CApiMailItem::getSendTime()
{
    QString path;
    getPropertyFileName(path);
    if (path.isEmpty())
        return 0;
    CApiHandle* handle = handleOf(account());
    std::array<uint8_t, 4> value{};
    // The time comes from the property file, not from the record copy, whose send time
    // initializeWithSendRec may have cleared. A missing property or one that is not 4 bytes long
    // gives 0.
    if (SLGetPropertySize(handle, path, PROP_SEND_TIME) != int32_t(value.size())
        || SLGetProperty(handle, path, PROP_SEND_TIME, value.data(), uint32_t(value.size()), PROPOPEN_READ)
               != int32_t(value.size()))
        return 0;
    return wire::u32(value.data(), 0);
}

bool CApiMailItem::isReceived() const
{
    const TSendRec* record = sendRec();
    if (!record)
        return false;
    // For an item without a record number the status bit alone decides; stored items go through
    // the shared IsReceived test.
    if (recordNo() == kNotStored)
        return record->Status() & SR_STATUS_RECEIVED;
    return IsReceived(*record);
}

bool CApiMailItem::isViewed() const
{
    const TSendRec* record = sendRec();
    return record && (record->Status() & SR_STATUS_VIEWED);
}

void CApiMailItem::setViewed(bool viewed)
{
    QString path;
    getTextFileName(path);
    // This changes the status on the server only. The item's record copy is not updated, so
    // isViewed goes on answering from the old status until the copy is refreshed.
    SLSetSysStatusEx(handleOf(account()), kItemRecordType, path, uint32_t(recordNo()),
                     viewed ? kViewedKeepMask : kViewedClearMask, viewed ? SR_STATUS_VIEWED : 0);
}

bool CApiMailItem::isIncomplete()
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return false;
    // The account takes the item as a shared item; one that is not shared is lent for the call.
    std::shared_ptr<CApiMessageItem> self = std::static_pointer_cast<CApiMessageItem>(weak_from_this().lock());
    // The pointer made here has no owner count and does not keep the item alive, so it is good
    // only while this call runs.
    if (!self)
        self = std::shared_ptr<CApiMessageItem>(std::shared_ptr<void>(), this);
    const QVariant answer = acc->newExecCommand(kCommandIncomplete, QVariant::fromValue(self));
    return answer.isValid() && answer.toBool();
}

int32_t CApiMailItem::getSendRec(TSendRec& buffer)
{
    const std::shared_ptr<CApiAccount> acc = account();
    // Job-list items are read by record number into a cleared buffer. A failed read or a set
    // waiting bit answers SENDREC_CHANGED; file names are not compared for them.
    if (isFromJobList()) {
        buffer.clear();
        if (SLGetNewSysPartRecEx(handleOf(acc), kJobListRecordType, SYSREC_NO_PATH, uint32_t(recordNo()), 0,
                                 buffer.bytes(), uint32_t(TSendRec::kSize)) < 0)
            return SENDREC_CHANGED;
        return (buffer.Status() & kStatusJobWaiting) ? SENDREC_CHANGED : SENDREC_SAME;
    }
    const std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>();
    if (!archive || archive->getNewSysRecAbsolute(kItemRecordType, recordNo(), buffer.bytes(), uint32_t(TSendRec::kSize)) < 0)
        return SENDREC_CHANGED;
    TSendRec* own = sendRec();
    if (!own)
        return SENDREC_CHANGED;
    // A record number can come to hold a different mail, so the stored file name is compared with
    // the item's own, ignoring case: "ABC" and "abc" are the same item. The buffer holds the
    // stored record even when the answer is SENDREC_CHANGED.
    const QByteArray stored = tagBytes(&buffer, SR_TAG_FILE_NAME);
    const QByteArray mine = tagBytes(own, SR_TAG_FILE_NAME);
    return stored.compare(mine, Qt::CaseInsensitive) == 0 ? SENDREC_SAME : SENDREC_CHANGED;
}

bool CApiMailItem::mapResourceCID(QString& out, const QString& fileName, const QString& cid)
{
    const CApiAttachmentPtr attachment = copyAttachments()->findByName(fileName);
    if (!attachment)
        return false;
    // The side file's extension is the one-based position in at least two hexadecimal digits:
    // position 0 of item "X" gives "X.$01" and position 9 gives "X.$0A". Counting from one leaves
    // "$00" free, which GetInlineText opens as the attachment list.
    const QByteArray side = tagBytes(sendRec(), SR_TAG_FILE_NAME) + ".$"
                            + QByteArray::number(attachment->position() + 1, 16).toUpper().rightJustified(2, '0');
    ConvertDOSLatinUTF8(side.constData(), out);
    // An existing description is kept; only an empty one receives the content id.
    if (attachment->strDescription().isEmpty())
        attachment->setDescription(QStringLiteral("cid:") + cid);
    return true;
}

QString CApiMailItem::cidToFileName(const QString& cid, QString& outFileName, QString& outDescription)
{
    outFileName = QStringLiteral("");
    outDescription = QStringLiteral("");
    // Both texts were emptied first, so an unstored item, or one without a record, answers with
    // empty texts, not with the caller's old values.
    if (recordNo() != kNotStored && sendRec())
        CIDToFileName(account(), sendRec(), cid, outFileName, &outDescription);
    return outFileName;
}

void CApiMailItem::toggleFromTo()
{
    // Both addresses are fetched before anything is exchanged, since either may be built from the
    // record tags that are rewritten below.
    std::shared_ptr<CApiAddress> from = copyFrom();
    std::shared_ptr<CApiAddress> to = copyRecipient();
    m_pFrom = std::move(to);
    m_pRecipient = std::move(from);

    TSendRec* record = sendRec();
    if (!record)
        return;
    // All four texts are copied out before the first write, because each write changes the area
    // they are read from. Writing directly would put the new recipient back in as the sender.
    const QByteArray toName = tagBytes(record, SR_TAG_TO_DISPLAY_NAME);
    const QByteArray fromName = tagBytes(record, SR_TAG_FROM_DISPLAY_NAME);
    const QByteArray fromAddress = tagBytes(record, SR_TAG_FROM);
    const QByteArray toAddress(GetSRToEx(record));
    uint8_t* area = record->Text();
    _addstrbyid(area, TSendRec::kTextSize, fromName.constData(), SR_MAX_DISPLAY_NAME, SR_TAG_TO_DISPLAY_NAME);
    // The old sender's address goes into both recipient tags, so getTo, which reads the e-mail
    // tag, and copyRecipient, which reads the other one, agree after the swap.
    _addstrbyid(area, TSendRec::kTextSize, fromAddress.constData(), SR_MAX_TO_EMAIL, SR_TAG_TO_EMAIL);
    _addstrbyid(area, TSendRec::kTextSize, fromAddress.constData(), SR_MAX_TO, SR_TAG_TO);
    _addstrbyid(area, TSendRec::kTextSize, toName.constData(), SR_MAX_DISPLAY_NAME, SR_TAG_FROM_DISPLAY_NAME);
    _addstrbyid(area, TSendRec::kTextSize, toAddress.constData(), SR_MAX_FROM, SR_TAG_FROM);
}

// ---------------------------------------------------------------------------------------------
// Reading the property file

void CApiMailItem::mapResources(PropertyDescriptor* property)
{
    const std::shared_ptr<CApiFormattedText> body = m_pText;
    if (!body)
        return;
    TSendRec* own = sendRec();
    // The resources of such an item are not in its attachment list: the table is not mapped.
    if (!tagBytes(own, SR_TAG_UNMAPPED_RESOURCES).isEmpty())
        return;
    // The reader keeps its position in this variable between calls, so each call delivers the next
    // entry. Resetting it inside the loop would read the first entry again and again.
    int32_t continuation = 0;
    std::array<uint8_t, kResourceEntrySize> entry{};
    for (;;) {
        entry.fill(0);
        // Anything other than a full entry ends the table, including an error or a truncated last
        // entry.
        if (SLReadProperty(property, PROP_HTML_IMAGES, entry.data(), uint32_t(entry.size()), &continuation, 0)
            != int32_t(entry.size()))
            break;
        // An entry whose fields are not terminated is malformed and passed over.
        const std::optional<QByteArray> cid = terminatedField(entry.data(), kResourceCidSize);
        const std::optional<QByteArray> name = terminatedField(entry.data() + kResourceCidSize, kResourceFileNameSize);
        if (!cid || !name)
            continue;
        QString cidText;
        QString nameText;
        ConvertDOSLatinUTF8(cid->constData(), cidText);
        ConvertDOSLatinUTF8(name->constData(), nameText);
        QString path;
        // An entry whose file name matches no attachment is skipped, so the body receives only
        // content ids that lead to a side file.
        if (mapResourceCID(path, nameText, cidText))
            body->addCID(cidText, path);
    }
}

int32_t ParseSMTPContent(CApiMailItem& item, const QString& path, const TSendRec* record)
{
    if (item.m_fComParsed)
        return 1;
    // Set before any work, because copyBodyText below would otherwise start a second parse. It
    // also means that a parse which fails later is not repeated.
    item.m_fComParsed = true;

    const std::shared_ptr<CApiAccount> account = item.account();
    const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
    body->setTextType(TEXTTYPE_PLAIN);
    const bool utf8 = record && (record->FlagsEx() & SR_FLAGEX_UTF8_BODY);

    auto plain = std::make_shared<CApiPlainTextStream>(account);
    // The plain text is loaded before the property file is opened. When that file cannot be opened
    // the function answers 0, but the body already has its text.
    plain->loadText(path + QStringLiteral(".001"), utf8 ? TEXTLOAD_PLAIN_UTF8 : TEXTLOAD_PLAIN_SERVER, 0);
    body->setTextStream(plain);

    PropertyFile propertyFile(handleOf(account), path, PROPOPEN_READ);
    PropertyDescriptor* property = propertyFile.get();
    if (!property)
        return 0;

    body->setCharset(QStringLiteral(""));
    body->setCharset(serverText(readShortString(property, PROP_CHARSET).constData()));

    // A missing send service reads as -1, which keeps it apart from a stored 0; a missing
    // sensitivity reads as 0.
    item.m_nSendService = readLong(property, PROP_SEND_SERVICE).value_or(-1);
    item.m_nSensitivity = readLong(property, PROP_SENSITIVITY).value_or(0);

    const QByteArray replyTo = readShortString(property, PROP_REPLY_TO);
    if (!replyTo.isEmpty())
        addAddresses(item, item.m_pReplayTo, replyTo.constData());
    const QByteArray bcc = readShortString(property, PROP_BCC);
    if (!bcc.isEmpty())
        addAddresses(item, item.m_pBCC, bcc.constData());
    // The Cc and To lists are read into a buffer sized from the property, as they can outgrow the
    // fixed one used for Reply-To and Bcc.
    if (const std::unique_ptr<char[]> cc = ReadAddressProperty(property, PROP_CC))
        addAddresses(item, item.m_pCC, cc.get());
    if (const std::unique_ptr<char[]> to = ReadAddressProperty(property, PROP_TO))
        addAddresses(item, item.m_pRecipients, to.get());

    if (record) {
        const QByteArray fullName = readShortString(property, PROP_FULLNAME_FROM);
        // Without a full name no sender is set here, which leaves copyFrom to build one from the
        // record's tags.
        if (!fullName.isEmpty()) {
            if (!item.m_pFrom)
                item.m_pFrom = std::make_shared<CApiAddress>(nullptr, account);
            // The tag lookup needs a writable record, and the one passed in is const.
            TSendRec copy = *record;
            item.m_pFrom->initializeWithUser(serverText(fullName.constData()),
                                             serverText(_getstrbyid(copy.Text(), TSendRec::kTextSize, SR_TAG_FROM)));
        }
    }

    if (const int32_t extension = readLong(property, PROP_OPTIONS_EXT_FLAGS).value_or(0)) {
        const std::shared_ptr<CApiMessageOptions> options = item.copyOptions();
        // Only bits 0x10 and 0x08 survive from the stored flags and 0x04 is always added: a stored
        // 0x09 becomes 0x0C. When the stored flags are zero or missing, this whole step is
        // skipped.
        options->setExtensionFlags((extension & kExtensionFlagsKept) | kExtensionFlagsDraft);
        const QByteArray sender = readShortString(property, PROP_OPTIONS_SENDER);
        if (!sender.isEmpty()) {
            auto address = std::make_shared<CApiAddress>(nullptr, account);
            address->initializeWithUser(QString(), serverText(sender.constData()));
            options->setSenderAddress(address);
        }
    }

    auto html = std::make_shared<CApiHtmlTextStream>(account);
    html->loadText(property, utf8 ? TEXTLOAD_HTML_PROPERTY : TEXTLOAD_HTML_PROPERTY_OLD, 0);
    body->setHtmlStream(html);
    // The body was marked plain at the start and becomes HTML only when the property really
    // delivered HTML text.
    if (!html->textValue().isEmpty())
        body->setTextType(TEXTTYPE_HTML);

    // The image table is read through the same open property file, so this has to come before the
    // close, and after the body has been typed.
    if (body->textType() == TEXTTYPE_HTML)
        item.mapResources(property);

    propertyFile.close();
    return 1;
}

std::unique_ptr<char[]> ReadAddressProperty(PropertyDescriptor* property, uint32_t number, uint32_t limit)
{
    const int32_t size = SLReadProperty(property, number, nullptr, 0, nullptr, 0);
    // A limit of 0 is refused here because the code below writes to the first and the last byte of
    // the buffer.
    if (size <= 0 || limit == 0)
        return nullptr;
    // One byte is added for the terminator and the limit caps the total: a size of 50 with a limit
    // of 20 gives a 20-byte buffer holding at most 19 bytes of text.
    const uint32_t length = std::min<uint32_t>(uint32_t(size) + 1, limit);
    std::unique_ptr<char[]> buffer(new char[length]);
    buffer[0] = 0;
    const int32_t got = SLReadPropertyStream(property, number, buffer.get(), length, nullptr, true);
    // The text ends within the buffer whatever the stream delivered.
    buffer[std::clamp<int64_t>(got, 0, int64_t(length) - 1)] = 0;
    buffer[length - 1] = 0;
    return buffer;
}

bool GetInlineText(const std::shared_ptr<CApiAccount>& account, const QString& path, QString& out, bool html)
{
    out = QStringLiteral("");
    QString listPath;
    StringCustom::setExtension(listPath, path, QStringLiteral("$00"));
    CApiFile list(account);
    if (!list.open(listPath, APIFILE_BINARY, APIFILE_SH_DENYNO))
        return false;
    TBinFileHdr entry;
    while (list.read(entry.bytes(), int32_t(TBinFileHdr::kSize)) == int32_t(TBinFileHdr::kSize)) {
        // Entries without the inline flag have no influence on the answer.
        if (!(entry.Flags() & kEntryInline))
            continue;
        const QByteArray name = entry.FileName();
        const QByteArray extension(GetExtensionPtr(name.constData()));
        // The first decisive entry settles the result. With `html` set, "b.htm" before "a.txt"
        // answers false and the reverse order answers true; without it the HTML entry is passed
        // over and both orders answer true.
        if (html && (extension.compare(".htm", Qt::CaseInsensitive) == 0 || extension.compare(".html", Qt::CaseInsensitive) == 0))
            return false;
        if (extension.compare(".txt", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
