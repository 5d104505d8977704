// Sending a mail item: the jobs, their command lines, their property file, body and attachments, and
// the marking of the answered message.
#include "QVAPI/items/MailSend.h"

#include "Platform/CodePages.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kFlagsField = 4;  // `Flags` of the record, for SLSetSysBits
// These bits are ORed into the draft's FlagsEx by takeOverAnswered(); the answered record's other
// FlagsEx bits stay behind.
constexpr uint32_t kDraftTakeOverFlagsEx = SR_FLAGEX_REPLY | SR_FLAGEX_FORWARD | SR_FLAGEX_ORIG_TRACKING_ID;
constexpr uint16_t kDraftTakeOverOptions = 0x20;
// Compared with the length of the path in its DOS form, in bytes and not in characters.
constexpr int kMaxJobPathBytes = 260;
// Side files are numbered by two hexadecimal digits after a dollar sign. $00 is the list itself,
// so $01 to $FF leaves room for 255 attachments.
constexpr int kMaxJobAttachments = 255;
constexpr int32_t kListCreateFlags = 0x8101;
// The flag word at offset 0 and the time at offset 4; the tagged list follows directly behind
// them.
constexpr uint32_t kTrackingFixedSize = 8;
constexpr size_t kTrackingListSize = 1000;
constexpr int kTrackingMaxText = 255;
constexpr uint32_t kTrackingReply = 0x1;
constexpr uint32_t kTrackingCc = 0x2;
constexpr uint8_t kTrackingTagAddress = 1;
constexpr uint8_t kTrackingTagName = 2;
constexpr uint8_t kTrackingTagUser = 3;
// The picture table entry: content id in bytes 0-254, the file name in 255-354.
constexpr size_t kCidOffsetInDescription = 8;  // behind "cid:" of the description at offset 4
// Bounds the search for the end of a content id, so that writeCIDMap() does not read on into the
// field behind the description.
constexpr size_t kCidFieldEnd = TBinFileHdr::kDescriptionOffset + TBinFileHdr::kDescriptionSize;
// The name field has 100 bytes, 255 to 354, so a name cut to 99 still keeps a terminating zero.
constexpr int kMaxPictureFileName = 99;

QByteArray dos(const QString& text)
{
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

uint32_t countOf(const std::shared_ptr<CApiAddresses>& list)
{
    return list ? list->getCount() : 0;
}

// The addresses of a list in order (elements that stand for a whole address book carry no number).
std::vector<std::shared_ptr<CApiAddress>> addressesOf(const std::shared_ptr<CApiAddresses>& list)
{
    std::vector<std::shared_ptr<CApiAddress>> out;
    if (!list)
        return out;
    for (const CApiAddressElement& element : list->arrAddresses())
        if (element.address)
            out.push_back(element.address);
    return out;
}

// Replaces the content of the item's own list object in place, which is how send() narrows the
// item to one job and widens it again. The elements must be a separate copy, because the list is
// emptied before they are read. An element with neither address nor archive is left out.
void refill(const std::shared_ptr<CApiAddresses>& list, const std::vector<CApiAddressElement>& elements)
{
    if (!list)
        return;
    list->clear();
    for (const CApiAddressElement& element : elements) {
        if (element.address)
            list->addByAddress(element.address);
        else if (element.archive)
            list->addByArchive(element.archive, true);
    }
}

// Characters outside Windows Latin 1 are dropped.
QByteArray windowsLatinDropping(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // Going by whole code points means that a character outside the basic plane is looked up once
    // and dropped once, not as two surrogate halves.
    for (const char32_t ch : text.toUcs4()) {
        const int byte = CodePages::fromUnicode(CodePages::CodePage::WindowsLatin1, ch);
        if (byte >= 0)
            out.append(char(byte));
    }
    return out;
}

// The answered message's record in property 309 of the item; only a whole record counts.
bool readAnsweredRecord(CApiMailItem& item, TSendRec& out)
{
    QString path;
    item.getTextFileName(path);
    CApiHandle* handle = handleOf(item.account());
    if (path.isEmpty() || !handle)
        return false;
    // The size is checked before the read, so a property of another length is never taken for a
    // record.
    if (SLGetPropertySize(handle, path, PROP_ANSWERED_RECORD) != int32_t(TSendRec::kSize))
        return false;
    out.clear();
    return SLGetProperty(handle, path, PROP_ANSWERED_RECORD, out.bytes(), uint32_t(TSendRec::kSize), PROPOPEN_READ)
           == int32_t(TSendRec::kSize);
}

// A draft's record takes over what marks the message it answers: reply or forward, tracking, job and
// sender.
void takeOverAnswered(TSendRec& record, TSendRec answered)
{
    // Bits are added and none are cleared. With a draft FlagsEx of 0 and an answered record that
    // has only the forward bit, the result is a forward; if neither record has either bit, the
    // next step makes it a reply.
    record.setFlagsEx(record.FlagsEx() | (answered.FlagsEx() & kDraftTakeOverFlagsEx));
    // A kept record without either bit counts as a reply, so this step never runs twice.
    if (!(record.FlagsEx() & (SR_FLAGEX_REPLY | SR_FLAGEX_FORWARD)))
        record.setFlagsEx(record.FlagsEx() | SR_FLAGEX_REPLY);
    record.setFlags(record.Flags() | (answered.Flags() & SR_FLAG_FORWARDED));
    record.setOptions(uint16_t(record.Options() | (answered.Options() & kDraftTakeOverOptions)));
    // Unlike the flags, both tracking ids and the job id are overwritten, whatever the draft held
    // before.
    record.setTrackingID(0, answered.TrackingID(0));
    record.setTrackingID(1, answered.TrackingID(1));
    record.setJobID(answered.JobID());
    // The sender is copied into its own byte array first and then stored in the draft's text area
    // under the same tag.
    const QByteArray from(_getstrbyid(answered.Text(), TSendRec::kTextSize, SR_TAG_FROM));
    _addstrbyid(record.Text(), TSendRec::kTextSize, from.constData(), SR_MAX_FROM, SR_TAG_FROM);
}

// The HTML recipient block of an appended recipient list.
QString htmlRecipientBlock(const std::shared_ptr<CApiAddresses>& to, const std::shared_ptr<CApiAddresses>& cc)
{
    QString block = QStringLiteral("<DIV style=\"FONT: 10pt Courier New\">");
    // The label goes in front of the first address that has text, and later ones are indented by
    // four hard spaces. A list without such an address adds nothing, not even its label.
    const auto addLines = [&block](const std::shared_ptr<CApiAddresses>& list, const QString& label) {
        bool first = true;
        for (const std::shared_ptr<CApiAddress>& address : addressesOf(list)) {
            if (address->emailAddress().isEmpty())
                continue;
            block += first ? label : QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
            // Escaping keeps characters such as angle brackets in an address from being read as
            // HTML tags.
            block += address->emailAddress().toHtmlEscaped() + QStringLiteral("<BR>");
            first = false;
        }
    };
    addLines(to, QStringLiteral("<BR><BR>To: "));
    addLines(cc, QStringLiteral("<BR><BR>Cc: "));
    block += QStringLiteral("</DIV>");
    return block;
}

// The plain-text recipient block of an appended recipient list (DOS Latin 1).
QByteArray plainRecipientBlock(const std::shared_ptr<CApiAddresses>& to, const std::shared_ptr<CApiAddresses>& cc)
{
    QString text = QStringLiteral("\r\n\r\nTo: ");
    bool first = true;
    for (const std::shared_ptr<CApiAddress>& address : addressesOf(to)) {
        if (address->emailAddress().isEmpty())
            continue;
        text += (first ? QString() : QStringLiteral("    ")) + oneLine(address->emailAddress()) + QStringLiteral("\r\n");
        first = false;
    }
    text += QStringLiteral("Cc: ");
    first = true;
    for (const std::shared_ptr<CApiAddress>& address : addressesOf(cc)) {
        text += (first ? QString() : QStringLiteral("    ")) + oneLine(address->emailAddress()) + QStringLiteral("\r\n");
        first = false;
    }
    return dos(text);
}

// What an e-mail job of the item carries: its recipients, subject, body and attachments.
QByteArray mailJobKey(CApiMailItem& item, const std::array<std::vector<CApiAddressElement>, 3>& recipients)
{
    // The key is compared byte for byte by send() to recognise an e-mail job that already went
    // out. Zero bytes end the names and addresses, and a byte 1 ends each list and text, so moving
    // an address from To to Cc gives a different key although the addresses are the same.
    QByteArray key;
    for (const std::vector<CApiAddressElement>& list : recipients) {
        for (const CApiAddressElement& element : list)
            if (element.address)
                key += element.address->displayName().toUtf8() + '\0' + element.address->emailAddress().toUtf8() + '\0';
        key += '\1';
    }
    key += item.subject().toUtf8() + '\1';
    if (const std::shared_ptr<CApiFormattedText> body = item.copyBodyText()) {
        QString text;
        body->getPlainText(text);
        key += text.toUtf8() + '\1';
        body->getHtmlText(text);
        key += text.toUtf8() + '\1';
    }
    if (const std::shared_ptr<CApiAttachments> list = item.copyAttachments()) {
        for (int32_t i = 0; i < list->getCount(); ++i) {
            if (const CApiAttachmentPtr attachment = list->copyItemAtIndex(i)) {
                TBinFileHdr entry;
                // An attachment enters the key through its header record, not through the content
                // of its file.
                attachment->getBinFileHeader(entry);
                key += QByteArray(reinterpret_cast<const char*>(entry.bytes()), qsizetype(TBinFileHdr::kSize));
            }
        }
    }
    // The key is never empty, since the three list marks and the subject mark are added in every
    // case. That lets send() use an empty key to mean that the item was not split.
    return key;
}

// Appends one entry of the reply tracking property: the flag word, the time and the tagged list.
bool appendTrackingEntry(PropertyDescriptor* property, int32_t& continuation, uint32_t flagWord, uint32_t time,
                         const std::array<uint8_t, kTrackingListSize>& list)
{
    // The buffer has 8 + 1000 + 2 = 1010 bytes and starts zeroed. The last two bytes are never
    // filled, so the tagged list is followed by zeros even when it uses all of its 1000 bytes.
    std::array<uint8_t, kTrackingFixedSize + kTrackingListSize + 2> entry{};
    wire::put32(entry.data(), 0, flagWord);
    wire::put32(entry.data(), 4, time);
    std::memcpy(entry.data() + kTrackingFixedSize, list.data(), list.size());
    // The length passed counts the fixed 8 bytes only; the tagged list lies behind them in the
    // same buffer. The continuation is shared by the calls, so each entry goes behind the one
    // before.
    return SLWriteProperty(property, PROP_REPLY_TRACKING, PROPTYPE_SUMSTRUCT, entry.data(), kTrackingFixedSize,
                           &continuation, 0)
           == 0;
}

// The text is taken by value, so the display name check works on a copy and not on the address
// object. The same list is reused for one address after another, which relies on _addstrbyid
// replacing a string already stored under the tag.
void putTrackingText(std::array<uint8_t, kTrackingListSize>& list, QString text, uint8_t tag, bool displayName)
{
    if (displayName)
        CheckDisplayName(text);
    _addstrbyid(list.data(), list.size(), dos(text).constData(), kTrackingMaxText, tag);
}

// The reply tracking entries of the answered message: one per To address (the first also names the
// sending user), then one per Cc address with the Cc bit.
void writeReplyTracking(CApiMailItem& item, PropertyDescriptor* property, bool forward)
{
    // The flag word ends up as 1 for To and 3 for Cc of a reply, and as 0 for To and 2 for Cc of a
    // forward.
    uint32_t flagWord = forward ? 0 : kTrackingReply;
    // Taken once, so that all entries of one answer carry the same time.
    const uint32_t time = uint32_t(fltime());
    std::array<uint8_t, kTrackingListSize> list{};
    QString userName;
    if (const std::shared_ptr<CApiAccount> account = item.account())
        if (const std::shared_ptr<CApiUser> user = account->user())
            userName = user->userName();
    putTrackingText(list, userName, kTrackingTagUser, true);
    int32_t continuation = 0;
    for (const std::shared_ptr<CApiAddress>& address : addressesOf(item.addressesRecipients())) {
        putTrackingText(list, address->emailAddress(), kTrackingTagAddress, false);
        putTrackingText(list, address->displayName(), kTrackingTagName, true);
        appendTrackingEntry(property, continuation, flagWord, time, list);
        // Done after the entry is written: the first To entry names the sending user, the later
        // ones do not.
        _removestrbyid(list.data(), list.size(), kTrackingTagUser);
    }
    // Needed when there is no To address, because the loop above then never removed the user and
    // the Cc entries would carry the name.
    _removestrbyid(list.data(), list.size(), kTrackingTagUser);
    flagWord |= kTrackingCc;
    for (const std::shared_ptr<CApiAddress>& address : addressesOf(item.addressesCC())) {
        putTrackingText(list, address->emailAddress(), kTrackingTagAddress, false);
        putTrackingText(list, address->displayName(), kTrackingTagName, true);
        appendTrackingEntry(property, continuation, flagWord, time, list);
    }
}

// Writes one property at an advancing position.
struct LineWriter
{
    PropertyDescriptor* property;
    uint32_t number;
    // Handed to SLWriteProperty by address on each call; starting again at 0 would write from the
    // beginning of the property instead of behind the last piece.
    int32_t continuation = 0;
    // Once false it stays false. Later pieces are still written, and the caller looks at the
    // result at the end.
    bool ok = true;

    void write(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        if (SLWriteProperty(property, number, PROPTYPE_STRING, bytes.constData(), uint32_t(bytes.size()), &continuation,
                            0)
            != int32_t(bytes.size()))
            ok = false;
    }
};

void writeAnswerPieces(LineWriter& writer, const QByteArray& answer)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        if (answer[i] == ',' || answer[i] == ';') {
            pieces << answer.mid(start, i - start);
            start = i + 1;
        }
    }
    // The rest behind the last separator is kept apart and written only if it has text, so an
    // answer that ends in a separator does not add an empty line.
    const QByteArray last = answer.mid(start).trimmed();
    for (const QByteArray& piece : pieces)
        writer.write(piece.trimmed() + "\r\n");
    if (!last.isEmpty())
        writer.write(last + "\r\n");
}

// Asks the directory for the addresses of short names, one batch at a time, and moves on by the
// number of names resolved, not by the batch size. With five names in one batch and three
// resolved, the next request starts at the fourth name. If that request resolves nothing, the
// remaining two are written as they stand. Each pass advances by at least one name, so the loop
// ends.
void resolveShortNames(CApiHandle* handle, LineWriter& writer, const QStringList& names)
{
    const qsizetype total = names.size();
    qsizetype start = 0;
    while (start < total) {
        const qsizetype end = std::min<qsizetype>(start + kShortNameBatch, total);
        QByteArray request;
        for (qsizetype i = start; i < end; ++i) {
            request += dos(names[i]);
            // Each name is followed by a comma, except the last name of all when it also fills its
            // batch. Two names in a larger batch give "AB,CD," with the comma at the end.
            if (!(i - start == kShortNameBatch - 1 && i == total - 1))
                request += ',';
        }
        std::array<uint8_t, kShortNameBufferSize> source{};
        std::array<uint8_t, kShortNameBufferSize> answer{};
        uint16_t resolved = 0;
        // Short names are at most three characters, so a batch always fits.
        if (request.size() < qsizetype(source.size())) {
            // The request is shorter than the zeroed buffer, so at least one zero stays behind it
            // and ends the string.
            std::memcpy(source.data(), request.constData(), size_t(request.size()));
            resolved = SLDirectoryEx2(handle, kShortNameRequest, source.data(), uint32_t(source.size()), answer.data(),
                                      uint32_t(answer.size()), 0, 0);
        }
        if (resolved != 0) {
            // Ends the text inside the buffer even if the answer filled it, because the byte array
            // below is built up to the first zero.
            answer.back() = 0;
            writeAnswerPieces(writer, QByteArray(reinterpret_cast<const char*>(answer.data())));
            start += resolved;
        } else {
            // Names the directory did not resolve stay in the list in their short form, one to a
            // line, rather than being lost.
            for (qsizetype i = start; i < end; ++i)
                writer.write(dos(oneLine(names[i]) + QStringLiteral("\r\n")));
            start = end;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The steps of writing a job

// The HTML body into the job's property file, with the recipient block of an appended list in front
// of its end tag. False when the body was not written.
bool writeJobHtml(CApiMailItem& item, PropertyDescriptor* property, CApiFormattedText& body, bool utf8,
                  bool appendList)
{
    const std::shared_ptr<CApiHtmlTextStream> html = body.htmlStream();
    int32_t written;
    // The block needs an end tag to stand in front of. HTML without one takes the other branch and
    // is written without the recipient list.
    if (appendList && html && html->findNoCase(QStringLiteral("</body>")) != kTextNotFound) {
        QString& text = html->textValue();
        text.insert(html->findNoCase(QStringLiteral("</body>")),
                    htmlRecipientBlock(item.addressesRecipients(), item.addressesCC()));
        // writeHtmlText() refuses a UTF-8 text without a charset, so a stream that names none is
        // given utf-8 here.
        const QString charset = html->charset().isEmpty() && utf8 ? QStringLiteral("utf-8") : html->charset();
        written = item.writeHtmlText(property, utf8, text, charset);
    } else {
        written = item.writeHtmlText(property, utf8);
    }
    // Without an HTML stream there was nothing to write, which is no failure; with one, a result
    // of 0 means that the text or the picture table did not arrive.
    return !html || written != 0;
}

// The mail's own properties: address lists, charset, send service, sensitivity, the answered
// message's record and the fields. False when a write failed.
bool writeMailProperties(CApiMailItem& item, PropertyDescriptor* property, CApiFormattedText& body, uint32_t flags,
                         const MailPropertyCallback& callback)
{
    CApiHandle* handle = handleOf(item.account());
    bool ok = WriteAddressProperties(handle, property, PROP_TO, item.addressesRecipients().get());
    // The write stands before "&& ok" here and below, so it still runs after an earlier failure.
    // Turned round, one failed property would silently skip the ones after it.
    ok = WriteAddressProperties(handle, property, PROP_CC, item.addressesCC().get()) && ok;
    // Bcc addresses go into the property file only when the caller sets this bit; the job's own
    // recipient lines carry them in any case.
    if (flags & 0x4)
        ok = WriteAddressProperties(handle, property, PROP_BCC, item.addressesBCC().get()) && ok;
    // Written in every case; a body without a charset gets the empty C string, since writing no bytes
    // would leave the property out.
    const QByteArray charset = dos(body.charset());
    ok = MailProperties::write(property, PROP_CHARSET, PROPTYPE_STRING, charset.isEmpty() ? QByteArray(1, '\0') : charset) && ok;
    // -1 means that no send service was chosen, and the property is then not written.
    if (item.sendService() != -1)
        ok = MailProperties::writeLong(property, PROP_SEND_SERVICE, item.sendService()) && ok;
    ok = MailProperties::writeLong(property, PROP_SENSITIVITY, item.sensitivity()) && ok;
    const std::shared_ptr<CApiMessageOptions> options = item.copyOptions();
    const int32_t extension = options ? options->extensionFlags() : 0;
    const TSendRec* record = item.sendRec();
    // A record number of -1 belongs to a record that is not stored and so cannot name the answered
    // message.
    if ((extension & (MSGOPT_EXT_FORWARD | MSGOPT_EXT_REPLY)) && record && record->recno() != uint32_t(-1)) {
        // The bit is set on a copy, so that writing the job does not alter the item's own record.
        // Forward wins if the options carry both bits.
        TSendRec copy = *record;
        copy.setFlagsEx(copy.FlagsEx() | ((extension & MSGOPT_EXT_FORWARD) ? SR_FLAGEX_FORWARD : SR_FLAGEX_REPLY));
        ok = MailProperties::write(property, PROP_ANSWERED_RECORD, PROPTYPE_BINARY,
                                   QByteArrayView(copy.bytes(), qsizetype(TSendRec::kSize)))
             && ok;
    }
    // Runs after the standard properties and before the fields, while the property file is still
    // open, so it can add to or replace what was written above.
    if (callback)
        callback(item, property);
    if (const std::shared_ptr<CFieldsHolder> holder = item.copyFields(); holder && holder->isDirty())
        ok = holder->writeFields(property) && ok;
    return ok;
}

// The e-mail job's own property file and its "@@COMMENTFILE" line. False when any of it failed.
bool writeJobProperties(CApiMailItem& item, CApiJobStream& job, CApiFormattedText& body, bool utf8, uint32_t flags,
                        bool appendList, const MailPropertyCallback& callback)
{
    QString propertyPath;
    // Holds the descriptor that openProperty() returned; the path filled in by the same call is
    // what the command line below names.
    PropertyFile propertyFile(job.openProperty(propertyPath));
    PropertyDescriptor* property = propertyFile.get();
    if (!property)
        return false;
    // A plain body needs just the picture table here, as its text goes into the job file later.
    // The HTML path writes the same table at the end of writeHtmlText().
    bool complete = body.textType() == TEXTTYPE_PLAIN ? item.writeCIDMap(property) != 0
                                                      : writeJobHtml(item, property, body, utf8, appendList);
    job.print(false, QStringLiteral("@@COMMENTFILE ") + oneLine(propertyPath) + QStringLiteral("\r\n"));
    bool ok = writeMailProperties(item, property, body, flags, callback);
    // The close runs whatever happened before, and its result counts, since a property file that
    // did not close properly must not be handed over.
    ok = propertyFile.close() && ok;
    return ok && complete;
}

// The plain body, an appended recipient list and the trailing command lines. False when the body
// could not be written.
bool writeJobBody(CApiMailItem& item, CApiJobStream& job, CApiFormattedText& body, bool utf8, bool appendList,
                  const QString& commands)
{
    bool complete = true;
    if (const std::shared_ptr<CApiPlainTextStream> plain = body.textStream()) {
        if (!plain->textValue().isEmpty()) {
            // writeJobData() switched this setting to 0 for its own lines, so it has to be
            // switched on again directly before a UTF-8 text.
            if (utf8)
                job.print(false, QStringLiteral("@@UTF8COMMANDS 1\r\n"));
            if (!WritePlainTextStream(job, *plain, utf8))
                complete = false;
        } else {
            // An empty plain stream still gets its line break; an item without a plain stream
            // writes no body text here at all.
            job.print(false, QStringLiteral("\r\n"));
        }
        if (appendList) {
            const QByteArray text = plainRecipientBlock(item.addressesRecipients(), item.addressesCC());
            job.writeData(text.constData(), uint32_t(text.size()));
        }
    }
    // The commands come last, behind the body, and begin with a line break so that they do not run
    // on from a body whose last line is not ended.
    if (!commands.isEmpty())
        job.print(false, QStringLiteral("\r\n") + commands);
    return complete;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Property writes

namespace MailProperties {

// Writes a whole property in one call and succeeds only if the server reports as many bytes as
// were passed.
bool write(PropertyDescriptor* property, uint32_t number, uint16_t type, QByteArrayView bytes)
{
    if (!property)
        return false;
    // An empty value removes the property instead of storing one of length zero. A caller that
    // needs it present but empty must pass a single zero byte, as the charset in
    // writeMailProperties() does.
    if (bytes.isEmpty()) {
        SLDeleteProperty(property, number);
        return true;
    }
    int32_t continuation = 0;
    return SLWriteProperty(property, number, type, bytes.data(), uint32_t(bytes.size()), &continuation, 0)
           == int32_t(bytes.size());
}

// Passes four bytes in every case, so a value of 0 is stored and does not fall into the deletion
// of an empty value.
bool writeLong(PropertyDescriptor* property, uint32_t number, int32_t value)
{
    std::array<uint8_t, 4> bytes{};
    wire::put32(bytes.data(), 0, uint32_t(value));
    return write(property, number, PROPTYPE_LONG, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

}  // namespace MailProperties

bool WriteAddressProperty(CApiHandle*, PropertyDescriptor* property, uint32_t number, const CApiAddress* address)
{
    // A null address clears the property, while an address without e-mail text leaves the stored
    // one as it is. Both count as success.
    if (!address) {
        SLDeleteProperty(property, number);
        return true;
    }
    if (address->emailAddress().isEmpty())
        return true;
    return MailProperties::write(property, number, PROPTYPE_STRING, dos(oneLine(address->emailAddress())));
}

bool WriteAddressProperties(CApiHandle* handle, PropertyDescriptor* property, uint32_t number, CApiAddresses* list)
{
    // A null list leaves the property untouched, whereas an existing but empty list clears it
    // through the deletion below.
    if (!list)
        return true;
    // The old lines have to go first: a list with nothing to write makes no write call at all, and
    // they would otherwise remain.
    SLDeleteProperty(property, number);
    LineWriter writer{property, number};
    QStringList shortNames;
    const std::vector<CApiAddressElement> elements = list->arrAddresses();
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::shared_ptr<CApiAddress>& address = elements[i].address;
        if (!address || address->emailAddress().isEmpty())
            continue;
        const QString mail = oneLine(address->emailAddress());
        // Up to three characters without an at sign count as a short name: "KM" is collected,
        // "a@b" is not. Short names are resolved after the loop, so they end up behind the full
        // addresses whatever their place in the list.
        if (mail.size() <= 3 && !mail.contains(u'@')) {
            shortNames << mail;
            continue;
        }
        const bool last = i + 1 == elements.size() && shortNames.isEmpty();
        const QString lineEnd = last ? QString() : QStringLiteral("\r\n");
        const QString name = oneLine(address->displayName());
        const QString line = name.isEmpty() ? mail + lineEnd
                                            : QStringLiteral("\"") + name + QStringLiteral("\" <") + mail
                                                  + QStringLiteral(">") + lineEnd;
        writer.write(dos(line));
    }
    if (!shortNames.isEmpty())
        resolveShortNames(handle, writer, shortNames);
    return writer.ok;
}

// ---------------------------------------------------------------------------------------------
// Sending

int32_t CApiMailItem::send(uint32_t kind, uint32_t flags)
{
    // A stored item reads its lists and body first.
    copyBodyText();

    TSendRec* record = sendRec();
    TSendRec answered;
    // Only a stored item with neither answer bit is checked. takeOverAnswered() sets one of the
    // two bits, so when sendForwardReply() calls send() again, this branch is passed over and the
    // job is really written.
    if (record && recordNo() != kNotStored && !(record->FlagsEx() & (SR_FLAGEX_REPLY | SR_FLAGEX_FORWARD))
        && readAnsweredRecord(*this, answered)) {
        // A stored reply or forward draft: it goes out as an answer to the message it keeps.
        takeOverAnswered(*record, answered);
        return (record->FlagsEx() & SR_FLAGEX_FORWARD) ? sendForward(kind, flags) : sendReply(kind, flags);
    }

    const std::shared_ptr<CApiAddresses> to = addressesRecipients();
    const std::shared_ptr<CApiAddresses> cc = addressesCC();
    const std::shared_ptr<CApiAddresses> bcc = addressesBCC();
    // Cc alone is not enough: without a To and a Bcc list sendSimple() returns MAILSEND_NOTHING.
    if (!to && !bcc)
        return sendSimple(kind, flags, true);
    // With a fixed kind all recipients share one job, and only an e-mail job has a UTF-8 body.
    if (kind != 0)
        return sendSimple(kind, flags, kind == NUMBERLIST_EMAIL);

    // Automatic kind: one e-mail job and one job for all other addresses.
    const std::array<std::shared_ptr<CApiAddresses>, 3> lists{to, cc, bcc};
    std::array<std::vector<CApiAddressElement>, 3> saved, mail, other;
    bool anyMail = false;
    bool anyOther = false;
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i])
            continue;
        saved[i] = lists[i]->arrAddresses();
        for (const CApiAddressElement& element : saved[i]) {
            if (IsEMailAddress(element.address.get())) {
                mail[i].push_back(element);
                anyMail = true;
            } else {
                other[i].push_back(element);
                anyOther = true;
            }
        }
    }
    int32_t result = MAILSEND_DONE;
    // The key matters only when two jobs are written. With e-mail recipients alone it stays empty,
    // and the job below is then sent on every call.
    const QByteArray mailJob = anyMail && anyOther ? mailJobKey(*this, mail) : QByteArray();
    // If the previous call sent the e-mail job but failed on the other one, an unchanged item has
    // the same key. The e-mail job is then skipped, the result stays MAILSEND_DONE and only the
    // other job is tried again. Any change to recipients, subject, body or attachment headers
    // gives a new key and sends the mail.
    if (anyMail && (mailJob.isEmpty() || mailJob != m_mailJobSentFor)) {
        for (size_t i = 0; i < lists.size(); ++i)
            refill(lists[i], mail[i]);
        result = sendSimple(NUMBERLIST_EMAIL, flags, true);
    }
    // Cleared after the comparison and set again only if the other job fails. A remembered key
    // therefore serves just the next attempt, and sending the same item again after a full success
    // sends both jobs.
    m_mailJobSentFor.clear();
    // After a failed e-mail job the other job is not written: the caller sees the failure and may
    // send again without duplicating what already went out.
    if (anyOther && result == MAILSEND_DONE) {
        for (size_t i = 0; i < lists.size(); ++i)
            refill(lists[i], other[i]);
        // Kind 0 leaves it to writeJobData() to derive the data format from the recipients that
        // remain.
        result = sendSimple(0, flags, false);
        if (result != MAILSEND_DONE)
            m_mailJobSentFor = mailJob;
    }
    // The full lists come back whether the jobs succeeded or not; the item would otherwise keep
    // just the recipients of the last job.
    for (size_t i = 0; i < lists.size(); ++i)
        refill(lists[i], saved[i]);
    if (anyMail || anyOther)
        return result;
    // The lists exist but hold no elements, so this ends in MAILSEND_NOTHING.
    return sendSimple(0, flags, true);
}

// Writes one job from start to end: open the stream, write the command lines with writeJobData(),
// then let writeJob() add properties, attachments and body and hand the job over. An early return
// leaves the job without finalizeJob().
int32_t CApiMailItem::sendSimple(uint32_t kind, uint32_t flags, bool utf8)
{
    if (!addressesRecipients() && !addressesBCC())
        return MAILSEND_NOTHING;
    // A job without a single recipient would go nowhere.
    if (addressesOf(addressesRecipients()).empty() && addressesOf(addressesCC()).empty()
        && addressesOf(addressesBCC()).empty())
        return MAILSEND_NOTHING;
    QString name;
    const std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return MAILSEND_NO_JOB;
    QString path = name;
    if (const std::shared_ptr<CApiAccount> acc = account())
        acc->checkMakeLocalPath(&name, path);
    bool appendDisList = false;
    bool isEmail = false;
    // A result other than 0 means that a recipient could not be formatted; stopping here keeps the
    // job from going out to just some of them.
    if (writeJobData(*job, utf8, kind, appendDisList, isEmail) != 0)
        return MAILSEND_NOT_HANDED_OVER;
    return writeJob(path, *job, utf8, name, flags, appendDisList, isEmail, {});
}

// Returns an open stream owned by the caller, or null without an account or when opening fails.
// The name is set on success only.
std::unique_ptr<CApiJobStream> CApiMailItem::newJobFileStream(QString& name)
{
    const std::shared_ptr<CApiAccount> acc = account();
    if (!acc)
        return nullptr;
    std::unique_ptr<CApiJobStream> job = acc->newJobStream(0);
    if (!job || !job->open())
        return nullptr;
    name = job->fileName();
    return job;
}

// Writes the lines in front of the body in a fixed order: data format, sender name, recipients,
// body marks, subject and address file. It sets isEmail when the job needs a mail property file,
// and returns 1 if a recipient could not be written.
int32_t CApiMailItem::writeJobData(CApiJobStream& job, bool utf8, uint32_t kind, bool& /*appendDisList*/,
                                   bool& isEmail, int32_t docType, uint32_t flags)
{
    const QString eMailLine = docType != 0 ? QStringLiteral("@@DATAFORMAT eMail, %1\r\n").arg(docType)
                                           : QStringLiteral("@@DATAFORMAT eMail\r\n");
    // Bit 0x1 suppresses the data format line for a fixed kind, and with it this first setting of
    // isEmail. Kind 0 falls through without a line, as its format is found from the recipients
    // further down.
    if (!(flags & 0x1)) {
        switch (kind) {
        case NUMBERLIST_EMAIL:
            job.print(false, eMailLine);
            isEmail = true;
            break;
        case NUMBERLIST_FAX: job.print(false, QStringLiteral("@@DATAFORMAT FAX\r\n")); break;
        case NUMBERLIST_DIROV: job.print(false, QStringLiteral("@@DATAFORMAT DIROV\r\n")); break;
        case NUMBERLIST_SMS: job.print(false, QStringLiteral("@@DATAFORMAT SMS\r\n")); break;
        default: break;
        }
    }

    const std::shared_ptr<CApiAccount> acc = account();
    if (const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr) {
        const QString displayName = oneLine(user->userDisplayName());
        if (!displayName.isEmpty())
            job.printOem(false, QStringLiteral("@@SETSRSTR 55 ") + displayName + QStringLiteral("\r\n"));
    }

    const auto to = addressesOf(addressesRecipients());
    const auto cc = addressesOf(addressesCC());
    const auto bcc = addressesOf(addressesBCC());
    int32_t result = 0;
    // Exactly one recipient is written as a single number line. Any other count goes through the
    // number list, where each entry can carry its Cc or Bcc mark.
    if (to.size() + cc.size() + bcc.size() == 1) {
        CApiAddress& address = !to.empty() ? *to.front() : !cc.empty() ? *cc.front() : *bcc.front();
        QString number;
        switch (kind) {
        case NUMBERLIST_EMAIL:
            address.getEMail(number);
            isEmail = true;
            break;
        case NUMBERLIST_FAX: address.getFaxNumber(number); break;
        case NUMBERLIST_DIROV: address.getPhoneNumber(number); break;
        case NUMBERLIST_SMS: address.getSMSNumber(number); break;
        // The address's own preference decides both the number and the data format line; types not
        // named here get no line.
        case 0:
            address.getPreferredAddress(number);
            switch (address.getPreferredType()) {
            case PREFTYPE_EMAIL:
            case PREFTYPE_SECOND_EMAIL:
                job.print(false, eMailLine);
                isEmail = true;
                break;
            case PREFTYPE_PHONE: job.print(false, QStringLiteral("@@DATAFORMAT DIROV\r\n")); break;
            case PREFTYPE_SMS: job.print(false, QStringLiteral("@@DATAFORMAT SMS\r\n")); break;
            default: break;
            }
            break;
        default: break;
        }
        // Switched off before the number, because the recipient lines that follow are printed in
        // the OEM character set.
        job.print(false, QStringLiteral("@@UTF8COMMANDS 0\r\n"));
        number = oneLine(number);
        if (!number.isEmpty())
            job.printOem(false, QStringLiteral("@@NUMMER ") + number + QStringLiteral("\r\n"));
    } else {
        // For a fixed kind the line was already settled at the top, so the recipients are counted
        // only for the automatic kind.
        if (kind == 0)
            dataFormatFromRecipients(job, isEmail);
        job.print(false, QStringLiteral("@@UTF8COMMANDS 0\r\n"));
        const auto writeLines = [&](const std::vector<std::shared_ptr<CApiAddress>>& list, const char* marker) {
            for (const std::shared_ptr<CApiAddress>& address : list) {
                char entry[kNumberListEntrySize];
                // The loop goes on after a failed entry, but the result of 1 makes sendSimple()
                // give the whole job up.
                if (!FormatNumberListEntry(int32_t(kind), *address, entry, sizeof entry, kind == 0, nullptr))
                    result = 1;  // a recipient that cannot be written would be lost
                job.printOem(false, entry);
                job.printOem(false, marker);
            }
        };
        writeLines(to, "\r\n");
        // The mark follows the entry on the same line; To entries have none.
        writeLines(cc, "|{cc}\r\n");
        writeLines(bcc, "|{bcc}\r\n");
    }

    if (utf8)
        job.print(false, QStringLiteral("@@UTF8BODY\r\n"));
    if (const TSendRec* record = sendRec(); record && (record->FlagsEx() & SR_FLAGEX_ORIG_TRACKING_ID))
        job.print(false, QStringLiteral("@@ORIGTRACKINGID %1, %2\r\n").arg(record->TrackingID(0)).arg(record->TrackingID(1)));
    if (!subject().isEmpty()) {
        QString serverForm;
        // A line break inside the subject would end the command early and leave the rest as a line
        // of its own, so the subject is first reduced to one line.
        const QByteArray bytes = ConvertUnicode(oneLine(subject()), serverForm, true);
        job.printOem(false, QByteArray("@@SUBJECT " + bytes + "\r\n").constData());
    }
    // Only the first To address can name an address file, and only if getExternal() gives 0.
    if (!to.empty() && to.front()->getExternal() == 0) {
        QString file;
        to.front()->getFileName(file);
        file = oneLine(file);
        if (!file.isEmpty())
            job.print(false, QStringLiteral("@@ADDRESSFILE ") + file + QStringLiteral("\r\n"));
    }
    return result;
}

// Writes a data format line only if all counted recipients prefer the same kind, and returns 1 in
// that case. Three that prefer e-mail give 3 of 3 and the eMail line; two e-mail and one fax give
// 2 of 3, no line and a return of 0.
int32_t CApiMailItem::dataFormatFromRecipients(CApiJobStream& job, bool& isEmail)
{
    // One counter for each preference type from 0 to 5. A type outside that range is not counted,
    // so it does not stop the others from agreeing.
    std::array<int, 6> byType{};
    for (const auto& list : {addressesRecipients(), addressesCC(), addressesBCC()})
        for (const std::shared_ptr<CApiAddress>& address : addressesOf(list))
            if (address->preferedType() >= 0 && address->preferedType() < int32_t(byType.size()))
                ++byType[size_t(address->preferedType())];
    const int mail = byType[PREFTYPE_EMAIL] + byType[PREFTYPE_SECOND_EMAIL];
    const int fax = byType[PREFTYPE_FAX] + byType[PREFTYPE_SECOND_FAX];
    const int phone = byType[PREFTYPE_PHONE];
    const int sms = byType[PREFTYPE_SMS];
    const int all = mail + fax + phone + sms;
    if (all > 0 && mail == all) {
        job.print(false, QStringLiteral("@@DATAFORMAT eMail\r\n"));
        isEmail = true;
        return 1;
    }
    if (all > 0 && fax == all) {
        job.print(false, QStringLiteral("@@DATAFORMAT FAX\r\n"));
        return 1;
    }
    if (all > 0 && phone == all) {
        job.print(false, QStringLiteral("@@DATAFORMAT DIROV\r\n"));
        return 1;
    }
    if (all > 0 && sms == all) {
        job.print(false, QStringLiteral("@@DATAFORMAT SMS\r\n"));
        return 1;
    }
    // A mixed job gets no common format, but its e-mail recipients still need the property file
    // that writeJob() creates when isEmail is set.
    if (mail > 0)
        isEmail = true;
    return 0;
}

int32_t CApiMailItem::writeJob(const QString& path, CApiJobStream& job, bool utf8, const QString& origFileName,
                               uint32_t flags, bool disList, bool isEmail, const MailPropertyCallback& callback)
{
    // Every part of the job must arrive whole: a failed property write, attachment or body leaves the
    // job unfinished on the server instead of handing over a mail with something missing.
    const std::shared_ptr<CApiFormattedText> body = copyBodyText();
    const std::shared_ptr<CApiAddresses> to = addressesRecipients();
    const std::shared_ptr<CApiAddresses> cc = addressesCC();
    // With a single To or Cc recipient there is no list worth showing, so none is appended.
    const bool appendList = disList && countOf(to) + countOf(cc) > 1;

    bool complete = !isEmail || writeJobProperties(*this, job, *body, utf8, flags, appendList, callback);
    QString commands;
    // Zero or more is the number of attachments taken; only a negative result is a failure. The
    // attachments come before the body because they produce the command line that has to stand
    // behind it.
    if (complete && writeJobAttachments(job, path, origFileName, flags, commands) < 0)
        complete = false;
    if (complete)
        complete = writeJobBody(*this, job, *body, utf8, appendList, commands);

    // The results of the single print calls are not looked at one by one; the stream's error
    // condition is asked here, before the job is finalized.
    if (!complete || job.errorCondition() != 0)
        return MAILSEND_NOT_HANDED_OVER;
    return job.finalizeJob() == 0 ? MAILSEND_DONE : MAILSEND_NOT_HANDED_OVER;
}

// Copies the attachments to side files next to the job and lists their headers in a list file.
// Returns how many were taken, 0 if there was nothing to do and -1 on failure, and fills commands
// only when at least one was taken.
int32_t CApiMailItem::writeJobAttachments(CApiJobStream& job, const QString& apiPath, const QString& /*origPath*/,
                                          uint32_t flags, QString& commands)
{
    commands.clear();
    const std::shared_ptr<CApiAttachments> list = copyAttachments();
    const int32_t count = list ? list->getCount() : 0;
    const QByteArray pathBytes = dos(apiPath);
    const qsizetype slash = apiPath.lastIndexOf(u'\\');
    const QString fileName = apiPath.mid(slash + 1);
    if (count == 0 || !fileName.contains(u'.'))
        return 0;
    // Side files are named after the job; a path that does not fit would name other files.
    if (pathBytes.size() > kMaxJobPathBytes || slash < 0)
        return -1;
    const QString folder = apiPath.left(slash);

    QString listPath;
    // For a job named AB.JOB the list is AB.$00 and the attachments are AB.$01, AB.$02 and so on,
    // all in the job's folder.
    StringCustom::setExtension(listPath, apiPath, QStringLiteral("$00"));
    CApiFile listFile(account());
    if (!listFile.open(listPath, kListCreateFlags, APIFILE_SH_DENYRW, APIFILE_S_IREAD | APIFILE_S_IWRITE))
        return -1;

    int32_t written = 0;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        const CApiAttachmentPtr attachment = list->copyItemAtIndex(i);
        if (!attachment)
            continue;
        TBinFileHdr entry;
        attachment->getBinFileHeader(entry);
        const bool embedded = entry.Flags() & BINFILE_EMBEDDED;
        // Bit 0 of the attachment's own flags takes it in any case. Otherwise an embedded one
        // needs a valid image, and one that is not embedded is taken only while bit 0x1 of the
        // send flags is clear.
        const bool taken = (attachment->flagsDW() & 0x1)
                           || ((!(flags & 0x1) || embedded) && (!embedded || attachment->isImageValid()));
        if (!taken)
            continue;
        if (written == kMaxJobAttachments)
            break;
        // Counted before the name is built, so the first attachment gets 01 and never collides
        // with the list file at 00. Skipped attachments use up no number.
        ++written;
        // The header is written in the same pass as its side file, so the position of an entry in
        // the list matches the number in the file's extension.
        if (listFile.write(entry.bytes(), int32_t(TBinFileHdr::kSize)) != int32_t(TBinFileHdr::kSize)) {
            ok = false;
            break;
        }
        QString sideName;
        // The number is padded to two digits in upper-case hexadecimal: the tenth attachment gets
        // $0A, the 255th $FF.
        StringCustom::setExtension(sideName, fileName, QStringLiteral("$%1").arg(written, 2, 16, QLatin1Char('0')).toUpper());
        // An attachment that cannot be copied fails the job rather than travel as an empty file.
        if (!attachment->copyToApi(folder, sideName))
            ok = false;
    }
    // Runs after a failed write or copy as well, so the list file does not stay open.
    if (!listFile.close())
        ok = false;
    if (!ok)
        return -1;
    // The command names the job file. If no attachment was taken, the list file holds no entry and
    // is deleted, since no command would refer to it.
    if (written > 0)
        commands += QStringLiteral("@@NewAttachment ") + oneLine(job.fileName()) + QStringLiteral("\r\n");
    else
        SLDeleteFile(handleOf(account()), listPath);
    return written;
}

int32_t CApiMailItem::writeHtmlText(PropertyDescriptor* property, bool useUtf8)
{
    if (!property)
        return 0;
    const std::shared_ptr<CApiFormattedText> body = copyBodyText();
    const std::shared_ptr<CApiHtmlTextStream> html = body ? body->htmlStream() : nullptr;
    // The result 0 covers a missing HTML stream as well as a failed write; writeJobHtml() looks at
    // the stream itself to tell them apart.
    if (!html)
        return 0;
    // A UTF-8 body whose stream names no charset is UTF-8 all the same; a body that is not UTF-8 is
    // written in Windows Latin 1, so that it is not dropped.
    QString charset = html->charset();
    if (useUtf8 && charset.isEmpty())
        charset = QStringLiteral("utf-8");
    return writeHtmlText(property, useUtf8, html->textValue(), charset);
}

int32_t CApiMailItem::writeHtmlText(PropertyDescriptor* property, bool useUtf8, const QString& text,
                                    const QString& charset)
{
    // A null text is refused, but an empty one is not: it goes on and removes the HTML property.
    // The charset argument matters for UTF-8 only, as the other branch uses windows-1252 whatever
    // was passed.
    if (!property || text.isNull() || (useUtf8 && charset.isEmpty()))
        return 0;
    bool ok;
    if (useUtf8) {
        ok = MailProperties::write(property, PROP_CHARSET_HTML, PROPTYPE_STRING, charset.toUtf8());
        ok = MailProperties::write(property, PROP_HTML, PROPTYPE_STRING, text.toUtf8()) && ok;
    } else {
        const QString windowsLatin = QStringLiteral("windows-1252");
        ok = MailProperties::write(property, PROP_CHARSET_HTML, PROPTYPE_STRING, windowsLatin.toLatin1());
        QString copy = text;
        // The meta tag inside the text must name the charset the bytes are really written in. It
        // is changed in a copy, so the caller's text stays as it was.
        FixCharsetMetaTag(copy, windowsLatin);
        ok = MailProperties::write(property, PROP_HTML, PROPTYPE_STRING, windowsLatinDropping(copy)) && ok;
    }
    // The picture table is written even if the text failed, and 0 is returned if either of the two
    // went wrong.
    const int32_t map = writeCIDMap(property);
    return ok ? map : 0;
}

// Returns 1 when the table matches the attachments, also when there are none to list, and 0
// without a property or after a failed write.
int32_t CApiMailItem::writeCIDMap(PropertyDescriptor* property)
{
    if (!property)
        return 0;
    // The table is written anew: a picture no longer in the body must not stay listed.
    SLDeleteProperty(property, PROP_HTML_IMAGES);
    const std::shared_ptr<CApiAttachments> list = copyAttachments();
    if (!list)
        return 1;
    // Kept across the loop, so that each entry lands behind the one before and the property
    // becomes a table of equal-sized records.
    int32_t continuation = 0;
    bool ok = true;
    const int32_t count = list->getCount();
    for (int32_t i = 0; i < count; ++i) {
        const CApiAttachmentPtr attachment = list->copyItemAtIndex(i);
        // Ordinary attachments and embedded ones without a valid image are not referred to by the
        // body's pictures and stay out of the table.
        if (!attachment || !attachment->isImageValid() || !(attachment->flagsN() & BINFILE_EMBEDDED))
            continue;
        TBinFileHdr header;
        attachment->getBinFileHeader(header);
        // Zeroed for each picture, so nothing of the previous name or content id remains behind a
        // shorter one.
        std::array<uint8_t, kResourceEntrySize> entry{};
        const uint8_t* cid = header.bytes() + kCidOffsetInDescription;
        // The description starts at offset 4 and its "cid:" prefix takes four bytes, so the id
        // begins at 8. The length is limited to what is left of the field, so an id without a
        // terminating zero still ends there.
        const size_t cidLength = wire::textLength(header.bytes(), kCidOffsetInDescription, kCidFieldEnd - kCidOffsetInDescription);
        std::memcpy(entry.data(), cid, cidLength);
        const QByteArray name = header.FileName().left(kMaxPictureFileName);
        std::memcpy(entry.data() + kResourceCidSize, name.constData(), size_t(name.size()));
        if (SLWriteProperty(property, PROP_HTML_IMAGES, PROPTYPE_BINARY, entry.data(), uint32_t(entry.size()),
                            &continuation, 0)
            != int32_t(entry.size()))
            ok = false;
    }
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Replies and forwards

int32_t CApiMailItem::sendForwardReply(uint32_t kind, uint32_t flags, bool forward, bool noSend)
{
    const std::shared_ptr<CApiArchive> archive = parentAs<CApiArchive>();
    // Marking needs a stored record in an archive. Without one the item is merely sent, or nothing
    // happens if the caller wanted only the marking.
    if (recordNo() == kNotStored || isFromJobList() || !archive)
        return noSend ? MAILSEND_NOTHING : send(kind, flags);

    // The marking follows a successful send, so a failed one leaves the message unmarked. With
    // noSend the send is skipped and only the marking is done.
    if (!noSend) {
        const int32_t result = send(kind, flags);
        if (result != MAILSEND_DONE)
            return result;
    }
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    // The mail went out: a marking that fails does not make it a failed send.
    if (sendRec())
        SLSetSysBits(handle, kItemRecordType, archive->archivePath(), recordNo(), kFlagsField, 0xFFFFFFFF,
                     forward ? SR_FLAG_FORWARDED : SR_FLAG_REPLIED);
    QString path;
    getTextFileName(path);
    // An item without a text file gives an empty PropertyFile, and the null check below then skips
    // the tracking entries.
    PropertyFile propertyFile = path.isEmpty() ? PropertyFile() : PropertyFile(handle, path, PROPOPEN_WRITE);
    if (PropertyDescriptor* property = propertyFile.get()) {
        writeReplyTracking(*this, property, forward);
        propertyFile.close();
    }
    return MAILSEND_DONE;
}

// Keeps a value within its command line. Zero characters go too, because the lines are partly
// passed on as C strings, which would end at the first one.
QString oneLine(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(QChar(0));
    return text;
}

QString jobLineValue(const QString& text)
{
    QString value = oneLine(text);
    // Repeated until no pair is left in front, so that the value cannot start like a command:
    // "@@@@X" becomes "X" and "@@@X" becomes "@X".
    while (value.startsWith(QLatin1String("@@")))
        value.remove(0, 2);
    return value;
}
