// Saving a mail item: filing a new item into an archive through a job, making a new archive entry
// for it, and rewriting a stored item in place.
#include "QVAPI/items/MailSend.h"

#include "Platform/CodePages.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <array>

namespace {

// A stored item is written in a fixed order: body file, property file, attachment list and last
// the record, whose fields depend on the steps before it. An item without a record takes one of
// two ways. It is described by commands in a job stream that names the target archive, or it first
// gets a new archive entry, takes over that entry's record and is then written like a stored item.
// The save methods that are defined here return 0 for success and 1 for failure.
constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kJobListRecordType = 9;
constexpr uint32_t kRightCreate = 0x08;
constexpr int32_t kSaveDirect = 101;
constexpr int32_t kSaveReminder = 103;
constexpr int32_t kSaveDocument = 104;
constexpr int32_t kArchiveOtherCalendar = 107;
constexpr int32_t kArchiveOtherTasks = 109;
// The archive type that doDirectSave asks for; it matters only when the caller passes no archive,
// because a given archive is used as it is.
constexpr int32_t kDirectSaveArchive = 105;
constexpr uint8_t kDocumentErrorNo = 72;
constexpr int32_t kIconNoOffset = 54;  // `IconNo` of the record, set through "@@SETSRDATA"
constexpr unsigned kExtDocDirov = 3;
constexpr unsigned kExtDocSms = 7;

// Empty without an account or a user, and saveNew then leaves its command out. The name goes
// through oneLine because it becomes part of a job command that ends at CR LF.
QString userDisplayName(const std::shared_ptr<CApiAccount>& account)
{
    const std::shared_ptr<CApiUser> user = account ? account->user() : nullptr;
    return user ? oneLine(user->userDisplayName()) : QString();
}

// The text's DOS Latin 1 bytes, or nothing when it has characters that code page lacks.
std::optional<QByteArray> dosExact(const QString& text)
{
    // The euro sign is removed only from the copy that is tested; the conversion below gets the
    // full text. "5 €" is tested as "5 " and passes, while a text with a Cyrillic letter gives
    // nothing.
    QString rest = text;
    rest.remove(QChar(0x20AC));  // the server's 0x7F
    if (!CodePages::canEncode(CodePages::CodePage::DOSLatin1, rest))
        return std::nullopt;
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

void setTag(TSendRec& record, const QString& text, int maxLength, uint8_t tag)
{
    // The converted bytes are a temporary that lives until the end of this statement, so the
    // pointer is valid for the call but must not be kept.
    _addstrbyid(record.Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(text).constData(),
                maxLength, tag);
}

// ---------------------------------------------------------------------------------------------
// The steps of rewriting a stored item in place

bool writeBodyFile(const std::shared_ptr<CApiAccount>& account, CApiFormattedText& body, const QString& stem, bool utf8)
{
    std::shared_ptr<CApiPlainTextStream> plain = body.textStream();
    // A body without a text stream still gets its ".001" file written, from a newly made stream,
    // so the file does not go on holding the previous text.
    if (!plain)
        plain = std::make_shared<CApiPlainTextStream>(account);
    return WritePlainTextStream(stem + QStringLiteral(".001"), *plain, utf8);
}

// A draft keeps its security options and its sender address.
bool writeDraftOptions(CApiMailItem& item, CApiHandle* handle, PropertyDescriptor* property)
{
    const std::shared_ptr<CApiMessageOptions> options = item.copyOptions();
    // For an item that is not a draft this is a success with nothing written: properties already
    // in the file stay as they are.
    if (!options || !(options->extensionFlags() & MSGOPT_EXT_DRAFT))
        return true;
    // Only the sign, encrypt and draft bits are stored. Flags of draft, forward and sign, for
    // example, are written as draft and sign.
    bool ok = MailProperties::writeLong(property, PROP_OPTIONS_EXT_FLAGS,
                                        (options->extensionFlags() & (MSGOPT_EXT_SMIME_SIGN | MSGOPT_EXT_SMIME_CRYPT))
                                            | MSGOPT_EXT_DRAFT);
    // Deleted first, so that a draft whose sender address was taken away does not keep the old
    // one.
    SLDeleteProperty(property, PROP_OPTIONS_SENDER);
    if (options->senderAddress())
        ok = WriteAddressProperty(handle, property, PROP_OPTIONS_SENDER, options->senderAddress().get()) && ok;
    return ok;
}

// The item's property file: the HTML body (or none), draft options, address lists, charset and fields.
bool writeItemProperties(CApiMailItem& item, CApiHandle* handle, CApiFormattedText& body, const QString& stem,
                         const MailPropertyCallback& callback)
{
    PropertyFile propertyFile(handle, stem + QStringLiteral(".0tx"), PROPOPEN_WRITE);
    PropertyDescriptor* property = propertyFile.get();
    if (!property)
        return false;
    bool complete = true;
    // An HTML body without an HTML stream leaves the stored HTML properties alone and does not
    // count as a failure. A body of another type removes all three, as they would otherwise stay
    // beside the new plain text.
    if (body.textType() == TEXTTYPE_HTML) {
        if (body.htmlStream() && item.writeHtmlText(property, true) == 0)
            complete = false;
    } else {
        SLDeleteProperty(property, PROP_CHARSET_HTML);
        SLDeleteProperty(property, PROP_HTML);
        SLDeleteProperty(property, PROP_HTML_IMAGES);
    }
    bool ok = writeDraftOptions(item, handle, property);
    // The write stands to the left of "&& ok" here and in the lines below, so it is carried out
    // even after an earlier failure; turning the operands round would skip it.
    ok = WriteAddressProperties(handle, property, PROP_TO, item.addressesRecipients().get()) && ok;
    ok = WriteAddressProperties(handle, property, PROP_CC, item.addressesCC().get()) && ok;
    ok = WriteAddressProperties(handle, property, PROP_BCC, item.addressesBCC().get()) && ok;
    // A charset name that DOS Latin 1 cannot hold is not written and is no failure; the stored
    // property then stays.
    if (const std::optional<QByteArray> charset = dosExact(body.charset()))
        ok = MailProperties::write(property, PROP_CHARSET, PROPTYPE_STRING, *charset) && ok;
    // The callback gets the property file while it is open for writing. It runs before the item's
    // changed fields are written, and it has no result that could make the save fail.
    if (callback)
        callback(item, property);
    if (const std::shared_ptr<CFieldsHolder> holder = item.copyFields(); holder && holder->isDirty())
        ok = holder->writeFields(property) && ok;
    // Closed by hand instead of at the end of the scope, so that an error on closing reaches the
    // result.
    ok = propertyFile.close() && ok;
    return ok && complete;
}

// The attachment list; `stored` tells whether the item holds attachments afterwards. False when the
// list could not be saved: the stored list is then as it was, and so is what the record tells.
bool saveItemAttachments(CApiMailItem& item, const TSendRec& record, const QString& stem, int32_t& stored)
{
    stored = 0;
    const std::shared_ptr<CApiAttachments> list = item.copyAttachments();
    // An item without an attachment list counts as holding none, and markRecord then clears the
    // attachment option of the record.
    if (!list)
        return true;
    QString listPath;
    StringCustom::setExtension(listPath, stem, QStringLiteral("$00"));
    if (list->save(listPath, &stored) == ATTACH_SAVE_DONE)
        return true;
    stored = (record.Options() & SR_OPT_HAS_ATTACHMENTS) ? 1 : 0;
    return false;
}

// The record fields that follow what was written: the body's encoding, attachments and subject.
void markRecord(CApiMailItem& item, TSendRec& record, bool utf8, bool hasAttachments)
{
    if (utf8)
        record.setFlagsEx(record.FlagsEx() | SR_FLAGEX_UTF8_BODY);
    // The option is set or cleared to match the outcome of the attachment step, so
    // saveItemAttachments has to run first. The casts are there because the bit operations yield
    // an int.
    record.setOptions(hasAttachments ? uint16_t(record.Options() | SR_OPT_HAS_ATTACHMENTS)
                                     : uint16_t(record.Options() & ~SR_OPT_HAS_ATTACHMENTS));
    // The old subject goes in any case. When the new one does not fit DOS Latin 1, the record is
    // left without a subject tag instead of with an outdated or altered text.
    _removestrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT);
    if (const std::optional<QByteArray> subjectBytes = dosExact(item.subject()))
        _addstrbyid(record.Text(), TSendRec::kTextSize, subjectBytes->constData(), SR_MAX_SUBJECT, SR_TAG_SUBJECT);
}

// The record back into its archive (an item of the job list has none to write).
bool writeItemRecord(CApiMailItem& item, CApiHandle* handle, TSendRec& record)
{
    const std::shared_ptr<CApiArchive> archive = item.parentAs<CApiArchive>();
    if (!archive || item.isFromJobList())
        return true;
    TSendRec current;
    // The status is the server's (it may have changed since the item was read); a read that failed
    // leaves the item's own.
    if (archive->getNewSysRecAbsolute(kItemRecordType, item.recordNo(), current.bytes(), uint32_t(TSendRec::kSize)) >= 0)
        record.setStatus(current.Status());
    record.setLastChangedTime(uint32_t(fltime()));
    if (const std::shared_ptr<CApiMessageOptions> options = item.copyOptions(); options && options->iconNo() != 0)
        record.setIconNo(uint8_t(options->iconNo()));
    // Only a result of exactly 1 counts as written.
    return SLSetSysRecAbsolute(handle, kItemRecordType, uint32_t(item.recordNo()), record.bytes(), archive->archivePath(),
                               uint32_t(TSendRec::kSize))
           == 1;
}

}  // namespace

// Three type values have a way of their own; any other value is handed to saveNew as the message
// kind, where 0 to 4 choose the data format.
int32_t CApiMailItem::save(CApiArchive* archive, uint32_t type)
{
    switch (int32_t(type)) {
    case kSaveDocument: return doDirectSave(archive, true);
    case kSaveReminder: return doReminderCreate(archive);
    case kSaveDirect: return doDirectSave(archive, false);
    default: return saveNew(archive, type, 0);
    }
}

int32_t CApiMailItem::saveNew(CApiArchive* archive, uint32_t kind, uint32_t /*flags*/)
{
    // Without an archive there is nowhere to file a new item, so only a stored one can be saved,
    // in place.
    if (!archive)
        return recordNo() != kNotStored ? saveExisting({}) : 1;
    if (!(archive->accessRights() & kRightCreate))
        return 1;
    QString name;
    const std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return 1;
    const std::shared_ptr<CApiAccount> acc = account();
    QString path = name;
    // The path starts as the job's name and is replaced only by what the account makes of it;
    // writeJob gets both.
    if (acc)
        acc->checkMakeLocalPath(&name, path);

    bool isEmail = false;
    // Kinds 0 and 1 both mean e-mail. An unknown kind gets no data format command, but the job is
    // still written.
    switch (kind) {
    case 0:
    case 1:
        job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n"));
        isEmail = true;
        break;
    case 2: job->print(false, QStringLiteral("@@DATAFORMAT FAX\r\n")); break;
    case 3: job->print(false, QStringLiteral("@@DATAFORMAT DIROV\r\n")); break;
    case 4: job->print(false, QStringLiteral("@@DATAFORMAT SMS\r\n")); break;
    default: break;
    }
    job->print(false, QStringLiteral("@@UTF8COMMANDS 0\r\n"));
    if (const QString displayName = userDisplayName(acc); !displayName.isEmpty())
        job->printOem(false, QStringLiteral("@@SETSRSTR 55 ") + displayName + QStringLiteral("\r\n"));
    job->print(false, QStringLiteral("@@Archive= >") + oneLine(archive->archivePath()) + QStringLiteral("\r\n"));
    if (!subject().isEmpty())
        job->printOem(false, QStringLiteral("@@SUBJECT ") + oneLine(subject()) + QStringLiteral("\r\n"));
    if (const std::shared_ptr<CApiMessageOptions> options = copyOptions()) {
        if (options->priority() != 0)
            job->print(false, QStringLiteral("@@PRIORIT\u00C4T %1\r\n").arg(options->priority()));
        if (options->iconNo() > 0)
            job->print(false, QStringLiteral("@@SETSRDATA %1,%2,%3\r\n").arg(kIconNoOffset).arg(1).arg(options->iconNo()));
    }
    // The command and the flag given to writeJob come from the same variable, so the job announces
    // a UTF-8 body for just those kinds.
    if (isEmail)
        job->print(false, QStringLiteral("@@UTF8BODY\r\n"));
    return writeJob(path, *job, isEmail, name, 0x4, false, true, {});
}

// Writes body, properties, attachments and record in that order. It returns 1 before anything is
// written when there is no record or file stem, and a body that fails stops it before the other
// parts are touched.
int32_t CApiMailItem::saveExisting(const MailPropertyCallback& callback)
{
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    // A stored item reads what it holds before it is written back.
    const std::shared_ptr<CApiFormattedText> body = copyBodyText();
    TSendRec* record = sendRec();
    QString stem;
    getTextFileName(stem);
    if (!record || stem.isEmpty())
        return 1;

    const unsigned extDocType = GetSRExtDocType(*record);
    // A calendar or type 10 flag makes the body UTF-8 whatever the document type. Without them
    // types 3 and 7 are not UTF-8 and the others are: type 3 alone gives false, type 3 with the
    // calendar flag true.
    const bool utf8 = (record->Flags() & (SR_FLAG_CALENDAR | SR_FLAG_EXT_DOC_TYPE_10)) != 0
                      || (extDocType != kExtDocDirov && extDocType != kExtDocSms);
    if (!writeBodyFile(acc, *body, stem, utf8))
        return 1;

    // Everything after the body is written even when a part fails; the result then reports it.
    bool complete = writeItemProperties(*this, handle, *body, stem, callback);
    int32_t stored = 0;
    complete = saveItemAttachments(*this, *record, stem, stored) && complete;
    markRecord(*this, *record, utf8, stored != 0);
    // The record goes last because markRecord has just changed it; written earlier, it would lack
    // the new attachment option and subject.
    complete = writeItemRecord(*this, handle, *record) && complete;
    return complete ? 0 : 1;
}

// Null with outContinue false means the item was already stored and has gone through saveExisting
// here, so the caller has no entry to fill. Null with outContinue true means that no entry was
// made.
std::shared_ptr<CApiDocumentItem> CApiMailItem::newDocumentItemForSave(CApiArchive* archive,
                                                                       const MailPropertyCallback& callback,
                                                                       int32_t itemType, int32_t archiveType,
                                                                       uint32_t flags, int32_t user, bool& outContinue,
                                                                       bool forceCreateNew)
{
    outContinue = true;
    const std::shared_ptr<CApiAccount> acc = account();
    // Owns an archive opened here; target is only a plain pointer to it, so this must live until
    // the entry has been made.
    std::shared_ptr<CApiArchive> made;
    CApiArchive* target = archive;
    // A given archive with forceCreateNew skips both the stored check and the choice of archive,
    // so even a stored item gets a new entry there.
    if (!(archive && forceCreateNew)) {
        if (recordNo() != kNotStored) {
            if (TSendRec* record = sendRec())
                record->setStatusTime(uint32_t(fltime()));
            outContinue = false;
            saveExisting(callback);
            return nullptr;
        }
        // A user number takes precedence over a given archive: the target becomes that user's
        // calendar or task archive, and any other archive type gives null.
        if (user != 0) {
            if (!acc)
                return nullptr;
            QString folder;
            acc->getUserFolder(folder, user);
            if (archiveType == kArchiveOtherCalendar)
                made = std::make_shared<CApiArchive>(acc, folder + QStringLiteral("cal"));
            else if (archiveType == kArchiveOtherTasks)
                made = std::make_shared<CApiArchive>(acc, folder + QStringLiteral("todo"));
            else
                return nullptr;
            target = made.get();
        } else if (!archive) {
            if (!acc)
                return nullptr;
            made = acc->copySpecialArchive(ApiArchiveType(archiveType));
            target = made.get();
        }
    }
    if (!target || !(target->accessRights() & kRightCreate))
        return nullptr;
    return target->newArchiveEntryWithMailItem(this, itemType, subject(), flags, user);
}

int32_t CApiMailItem::doDirectSave(CApiArchive* archive, bool isDocument)
{
    // A copy of the record as it was on entry, since the item takes over the new entry's record
    // further down. Number -1 marks that there was none, and then no answered record is written.
    TSendRec kept;
    if (const TSendRec* record = sendRec())
        kept = *record;
    else
        kept.setRecno(uint32_t(-1));

    // A stored item is rewritten in place; that is a save like any other.
    if (recordNo() != kNotStored) {
        if (TSendRec* record = sendRec())
            record->setStatusTime(uint32_t(fltime()));
        return saveExisting({});
    }

    bool proceed = true;
    const std::shared_ptr<CApiDocumentItem> entry =
        newDocumentItemForSave(archive, {}, ITEMTYPE_MAIL, kDirectSaveArchive, 0, 0, proceed);
    if (!entry || !proceed)
        return 1;

    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    // A reference into the entry's record, so entry has to stay alive while it is used. The sender
    // tags go in before entry->save, so they are part of what it saves and of what the item takes
    // over.
    TSendRec& entryRecord = *entry->sendRec();
    if (const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr) {
        QString mail;
        user->getMailAddress(mail);
        setTag(entryRecord, mail, SR_MAX_FROM, SR_TAG_FROM);
    }
    const std::shared_ptr<CApiMessageOptions> options = copyOptions();
    if (options && options->senderAddress()) {
        setTag(entryRecord, options->senderAddress()->emailAddress(), SR_MAX_FROM, SR_TAG_FROM);
        setTag(entryRecord, options->senderAddress()->displayName(), SR_MAX_DISPLAY_NAME, SR_TAG_FROM_DISPLAY_NAME);
    }
    if (entry->save(nullptr, 0) != ITEM_DONE)
        return 1;

    // The item's lists and body are what is saved: the new entry's empty files are not read over them.
    initializeWithSendRec(entryRecord, int32_t(entryRecord.recno()));
    setComParsed(true);
    if (isDocument) {
        // Set on both records: the entry was saved before this point, and the closing saveExisting
        // writes the item's own record.
        entryRecord.setErrorNo(kDocumentErrorNo);
        if (TSendRec* record = sendRec())
            record->setErrorNo(kDocumentErrorNo);
    }
    const std::shared_ptr<CApiArchive> entryArchive = entry->parentAs<CApiArchive>();
    if (const std::shared_ptr<CApiArchive> own = parentAs<CApiArchive>(); own && entryArchive)
        own->setArchive(*entryArchive);
    else if (!own && entryArchive)
        // Without an archive of its own the item could not write its record back.
        setParent(entryArchive);
    if (const std::shared_ptr<CApiAttachments> list = copyAttachments())
        list->resetNew();

    QString path;
    getTextFileName(path);
    PropertyFile propertyFile = path.isEmpty() ? PropertyFile() : PropertyFile(handle, path, PROPOPEN_WRITE);
    if (PropertyDescriptor* property = propertyFile.get()) {
        // A send service of -1 is not written.
        if (sendService() != -1)
            MailProperties::writeLong(property, PROP_SEND_SERVICE, sendService());
        MailProperties::writeLong(property, PROP_SENSITIVITY, sensitivity());
        const int32_t extension = options ? options->extensionFlags() : 0;
        if ((extension & (MSGOPT_EXT_FORWARD | MSGOPT_EXT_REPLY)) && kept.recno() != uint32_t(-1)) {
            // The forward flag wins when both bits are set. It is put on the copy, so the stored
            // answered record tells how it was used while the item's own record is unchanged.
            kept.setFlagsEx(kept.FlagsEx() | ((extension & MSGOPT_EXT_FORWARD) ? SR_FLAGEX_FORWARD : SR_FLAGEX_REPLY));
            MailProperties::write(property, PROP_ANSWERED_RECORD, PROPTYPE_BINARY,
                                  QByteArrayView(kept.bytes(), qsizetype(TSendRec::kSize)));
        }
        if ((extension & MSGOPT_EXT_DRAFT) && options->senderAddress())
            WriteAddressProperty(handle, property, PROP_OPTIONS_SENDER, options->senderAddress().get());
        propertyFile.close();
    }
    // By now the item has the entry's record and, if the entry has an archive, a parent to write
    // it to, so it is written like any stored item and this result is the result of the save.
    return saveExisting({});
}

void CApiMailItem::deleteItem()
{
    const TSendRec* record = sendRec();
    // Deletes only records of the job list; for an item from an archive, or one never stored, the
    // call does nothing.
    if (!isFromJobList() || !record || recordNo() == kNotStored)
        return;
    SLDeleteSysRec(handleOf(account()), kJobListRecordType, record->recno());
}
