#pragma once
// The mail item: an e-mail, SMS or DIrov message and the base of the fax, voice, appointment and task
// items. Beyond its send record it holds the subject, the sender, the record's single recipient, the
// To, Cc, Bcc and Reply-To lists, the body, the send options, the attachments, the user-defined
// fields, the send service and the sensitivity.
//
// A stored item (record number other than -1) reads its server data lazily, once: the property file
// "<stem>.0tx", the plain body "<stem>.001" and the table of embedded pictures. The stem is the text
// of tag 3 of the record; attachments are the side files "<stem>.$01", "<stem>.$02", ... listed in
// "<stem>.$00". A new item (record number -1) never reads the server.
#include "QVAPI/items/ApiItem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CApiAccount;
class CApiAddress;
class CApiArchive;
class CApiDocumentItem;
class CApiJobStream;
class CApiMailItem;
class CApiAddresses;
class CApiAttachments;
class CApiFormattedText;
class CApiMessageOptions;
class CFieldsHolder;
struct PropertyDescriptor;

// Results of sending (and of saving through a job).
enum : int32_t {
    MAILSEND_DONE = 0,              // the job was handed over
    MAILSEND_NOTHING = 1,           // no To and no Bcc list
    MAILSEND_NO_JOB = 10,           // the job file could not be created
    MAILSEND_NOT_HANDED_OVER = 25,  // written (maybe in part) but not handed over
};

// Called with the item and its open property file while a job's or a saved item's properties are
// written.
using MailPropertyCallback = std::function<void(CApiMailItem&, PropertyDescriptor*)>;

// Results of getSendRec.
enum : int32_t {
    SENDREC_SAME = 0,     // the stored record is still this item
    SENDREC_CHANGED = 1,  // gone, changed, or it could not be read
};

class CApiMailItem : public CApiMessageItem
{
public:
    // Sizes of the property reads.
    static constexpr uint32_t kMaxShortProperty = 19999;          // Reply-To, Bcc, names, charset
    static constexpr uint32_t kMaxAddressProperty = 10'000'000;   // To and Cc
    static constexpr uint32_t kResourceEntrySize = 355;           // one entry of property 16
    static constexpr uint32_t kResourceCidSize = 255;             // content id, bytes 0-254
    static constexpr uint32_t kResourceFileNameSize = 100;        // attachment name, bytes 255-354
    static constexpr uint32_t kResourcePathSize = 260;            // property 46

    // Send service -1, sensitivity 0, the empty subject, no lists, body, options or attachments,
    // item type 2.
    CApiMailItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiMailItem() override;

    // Takes the record and its number: a spam-flagged record (SpamStatus bit 5) gets SendTime 0 in the
    // item's copy; the subject becomes tag 4.
    void initializeWithSendRec(const TSendRec& record, int32_t recordNo) override;
    // Takes over the other item's account, body (copied), send service, sensitivity, subject, sender,
    // lists, options and attachments (the same objects), a copy of its record and its job-list flag.
    // The item gets record number -1 and counts as read, so it never reads the server.
    void initializeWithMailItem(CApiMailItem& other);

    // Lazy accessors. Each reads the property file first for a stored item and hands out the item's
    // own object (made on first request).
    std::shared_ptr<CApiFormattedText> copyBodyText();
    std::shared_ptr<CApiAddresses> copyRecipients();
    std::shared_ptr<CApiAddresses> copyCC();
    std::shared_ptr<CApiAddresses> copyBCC();
    std::shared_ptr<CApiAddresses> copyReplyTo();
    // The sender; made from tags 55 and 2 of the record when the property file named none. Null for
    // an item without record and sender.
    std::shared_ptr<CApiAddress> copyFrom();
    // The record's single recipient (tags 56 and 1); an empty address for an item without record.
    std::shared_ptr<CApiAddress> copyRecipient();
    // The options; from a record they take its priority and validation.
    std::shared_ptr<CApiMessageOptions> copyOptions();
    std::shared_ptr<CApiAttachments> copyAttachments();
    // The user-defined field values of the item's property file.
    std::shared_ptr<CFieldsHolder> copyFields();

    // Queries on the record.

    // 3 fax, 6 DIrov, 4 SMS by the record's kind; 2 (mail) for any other kind or without record.
    int32_t getType() const override;
    void getSubject(QString& subject) const { subject = m_strSubject; }
    // A null text stores the empty text. The record changes only when the item is saved.
    void setSubject(const QString& subject);
    // Tag 9 of the record; the empty text without record.
    virtual void getTo(QString& to);
    // Tag 1 when present and not empty, else tag 9: 0. Without record: 1, the text untouched.
    int32_t getDestination(QString& destination);
    // The item path (tag 3 through the account's path expansion); the empty text without record.
    void getTextFileName(QString& path);
    void getPropertyFileName(QString& path);
    // The parent archive's path; the empty text when the parent is no archive.
    QString archivePath() const;
    uint32_t getStatusTime() const;
    // Property 33 (4 bytes); 0 when absent.
    uint32_t getSendTime();
    bool isWaiting() const { return isFromJobList(); }
    bool isReceived() const;
    bool isViewed() const;
    // Sets or clears the viewed bit of the stored record on the server (the item's copy stays as it
    // is).
    void setViewed(bool viewed);
    // Asks the account (command 24) whether the item is incomplete.
    bool isIncomplete();
    // Reads the stored record into the buffer: SENDREC_SAME when it still names this item's file,
    // SENDREC_CHANGED otherwise and for every failed read. A job-list item answers `Status` bit 0 of
    // the job record it read.
    int32_t getSendRec(TSendRec& buffer);
    // The side file of the attachment with that file name ("<stem>.$NN", NN its position + 1 in
    // upper-case hexadecimal); an attachment without description gets "cid:" and the content id as
    // its description. False, `out` untouched, when there is no such attachment.
    bool mapResourceCID(QString& out, const QString& fileName, const QString& cid);
    // The side file and the name of the attachment the content id names in the item's picture table.
    // Both outputs are emptied first; the side file is also the result.
    QString cidToFileName(const QString& cid, QString& outFileName, QString& outDescription);
    // Sender and recipient change places, in the item and in its record.
    void toggleFromTo();

    // Sending (MailSend.cpp). Results: MAILSEND_ codes. A job with any failed write, copy or property
    // write is never handed over (MAILSEND_NOT_HANDED_OVER).

    // Kind 0 splits the recipients into an e-mail job and a job for all other addresses; a stored
    // reply or forward draft is sent as a reply or forward. When two jobs are due and the first
    // fails, the second is not written; the result is the first failure, or 0 when both went out.
    // When the e-mail job went out and the other did not, sending the unchanged mail again writes
    // only the other job.
    int32_t send(uint32_t kind, uint32_t flags) override;
    int32_t sendSimple(uint32_t kind, uint32_t flags, bool utf8);
    int32_t sendReply(uint32_t kind, uint32_t flags) { return sendForwardReply(kind, flags, false); }
    int32_t sendForward(uint32_t kind, uint32_t flags) { return sendForwardReply(kind, flags, true); }
    int32_t sendForwardReply(uint32_t kind, uint32_t flags, bool forward) { return sendForwardReply(kind, flags, forward, false); }
    // A stored archive item is sent (unless noSend) and then marked on the server as answered or
    // forwarded, with reply tracking entries in its property file.
    int32_t sendForwardReply(uint32_t kind, uint32_t flags, bool forward, bool noSend);
    void trackingReply(int32_t, int32_t, uint32_t) {}
    // A new open job of the account (flags 0), its file name in `name`; null when it cannot be opened.
    std::unique_ptr<CApiJobStream> newJobFileStream(QString& name);
    // The command lines up to the subject and address file. Flags bit 0: no data-format line.
    int32_t writeJobData(CApiJobStream& job, bool utf8, uint32_t kind, bool& appendDisList, bool& isEmail,
                         int32_t docType = 0, uint32_t flags = 0);
    // 1 when a data-format line was written.
    int32_t dataFormatFromRecipients(CApiJobStream& job, bool& isEmail);
    // The property file (e-mail jobs), attachments, body and the hand-over.
    int32_t writeJob(const QString& path, CApiJobStream& job, bool utf8, const QString& origFileName, uint32_t flags,
                     bool disList, bool isEmail, const MailPropertyCallback& callback);
    // The attachment list "<job>.$00" and side files; the "@@NewAttachment" line goes into `commands`.
    // Flags bit 0: embedded pictures only. The number of attachments written; -1 when one could not
    // be copied or the list could not be written (the job must not go out).
    int32_t writeJobAttachments(CApiJobStream& job, const QString& apiPath, const QString& origPath, uint32_t flags,
                                QString& commands);
    // The HTML body into properties 230 and 1 and the picture table into 16. 0 when nothing was
    // written or a write failed; 1 when written.
    int32_t writeHtmlText(PropertyDescriptor* property, bool useUtf8);
    int32_t writeHtmlText(PropertyDescriptor* property, bool useUtf8, const QString& text, const QString& charset);
    int32_t writeCIDMap(PropertyDescriptor* property);

    // Saving (MailSave.cpp). Save types: 101 direct save, 103 reminder, 104 direct save as a
    // document; others are the message kind of a job that files the item into the archive.
    int32_t save(CApiArchive* archive, uint32_t type) override;
    // 0 when the job was handed over, 1 when nothing was written, else the MAILSEND_ code.
    int32_t saveNew(CApiArchive* archive, uint32_t kind, uint32_t flags);
    // Rewrites a stored item in place: body file, property file, attachments and record. 0 when all of
    // it was written; 1 when the body file was not written (nothing else changed) or a later part
    // failed.
    int32_t saveExisting(const MailPropertyCallback& callback);
    int32_t doDirectSave(CApiArchive* archive, bool isDocument);
    int32_t doReminderCreate(CApiArchive*) { return 1; }
    // A new archive entry for the item; null when none is made (also after a stored item was saved
    // in place: `outContinue` is then false).
    std::shared_ptr<CApiDocumentItem> newDocumentItemForSave(CApiArchive* archive, const MailPropertyCallback& callback,
                                                             int32_t itemType, int32_t archiveType, uint32_t flags,
                                                             int32_t user, bool& outContinue, bool forceCreateNew = false);
    // Withdraws a waiting job of the job list.
    void deleteItem();

    // Properties.
    int32_t sendService() const { return m_nSendService; }
    void setSendService(int32_t service) { m_nSendService = service; }
    int32_t sensitivity() const { return m_nSensitivity; }
    void setSensitivity(int32_t sensitivity) { m_nSensitivity = sensitivity; }
    const QString& subject() const { return m_strSubject; }
    bool hasSendRecCopy() const { return m_fSendRec; }
    bool comParsed() const { return m_fComParsed; }
    void setComParsed(bool parsed) { m_fComParsed = parsed; }
    // The item's own objects as they stand, without reading the server; null when not made yet.
    const std::shared_ptr<CApiAddress>& addressFrom() const { return m_pFrom; }
    void setAddressFrom(std::shared_ptr<CApiAddress> from) { m_pFrom = std::move(from); }
    const std::shared_ptr<CApiAddress>& addressRecipient() const { return m_pRecipient; }
    void setAddressRecipient(std::shared_ptr<CApiAddress> recipient) { m_pRecipient = std::move(recipient); }
    const std::shared_ptr<CApiAddresses>& addressesCC() const { return m_pCC; }
    void setAddressesCC(std::shared_ptr<CApiAddresses> list) { m_pCC = std::move(list); }
    const std::shared_ptr<CApiAddresses>& addressesBCC() const { return m_pBCC; }
    void setAddressesBCC(std::shared_ptr<CApiAddresses> list) { m_pBCC = std::move(list); }
    const std::shared_ptr<CApiAddresses>& addressesRecipients() const { return m_pRecipients; }
    void setAddressesRecipients(std::shared_ptr<CApiAddresses> list) { m_pRecipients = std::move(list); }
    const std::shared_ptr<CApiAddresses>& addressesReplayTo() const { return m_pReplayTo; }
    void setAddressesReplayTo(std::shared_ptr<CApiAddresses> list) { m_pReplayTo = std::move(list); }
    const std::shared_ptr<CApiFormattedText>& formattedText() const { return m_pText; }
    const std::shared_ptr<CApiMessageOptions>& options() const { return m_pOptions; }
    void setOptions(std::shared_ptr<CApiMessageOptions> options) { m_pOptions = std::move(options); }
    const std::shared_ptr<CApiAttachments>& attachments() const { return m_pAttachments; }
    void setAttachments(std::shared_ptr<CApiAttachments> attachments) { m_pAttachments = std::move(attachments); }
    const std::shared_ptr<CFieldsHolder>& fields() const { return m_oFields; }

private:
    friend int32_t ParseSMTPContent(CApiMailItem& item, const QString& path, const TSendRec* record);

    // The record's file name (tag 3) as a text; empty without record.
    QString recordFileName();
    // The list, made with the account when missing.
    std::shared_ptr<CApiAddresses>& ensureList(std::shared_ptr<CApiAddresses>& list);
    // Reads the property file once for a stored item.
    void parseOnce();
    // Property 16 of the open property file into the body's content-id map.
    void mapResources(PropertyDescriptor* property);

    int32_t m_nSendService = -1;
    int32_t m_nSensitivity = 0;
    QString m_strSubject;
    std::shared_ptr<CApiAddress> m_pFrom;
    std::shared_ptr<CApiAddress> m_pRecipient;
    std::shared_ptr<CApiAddresses> m_pCC;
    std::shared_ptr<CApiAddresses> m_pBCC;
    std::shared_ptr<CApiAddresses> m_pRecipients;
    std::shared_ptr<CApiAddresses> m_pReplayTo;
    std::shared_ptr<CApiFormattedText> m_pText;
    bool m_fSendRec = false;
    bool m_fComParsed = false;
    std::shared_ptr<CApiMessageOptions> m_pOptions;
    std::shared_ptr<CApiAttachments> m_pAttachments;
    std::shared_ptr<CFieldsHolder> m_oFields;
    // After a split send whose e-mail job went out and whose other job did not: what the e-mail job
    // carried, so that sending the same mail again does not send it twice. Empty otherwise.
    QByteArray m_mailJobSentFor;
};

// Reads the item's property file (the item path) and its plain body once: the lists, the sender
// (with a record), send service, sensitivity, charset, options, the HTML body and its embedded
// pictures. 1 when read or already read; 0 when the property file could not be opened (the plain
// body is loaded all the same, and the item counts as read).
int32_t ParseSMTPContent(CApiMailItem& item, const QString& path, const TSendRec* record);
// Property `number` of the open property file as a NUL-terminated buffer of at most `limit` bytes
// (a longer property is cut); null when the property is empty or absent or cannot be read.
std::unique_ptr<char[]> ReadAddressProperty(PropertyDescriptor* property, uint32_t number,
                                            uint32_t limit = CApiMailItem::kMaxAddressProperty);
// Sets `out` to the empty text; true when the first inline attachment (flag 0x100) of the item's
// list "<path>.$00" is a ".txt" file, false for ".htm"/".html" with `html`, for none, or when the list
// cannot be read.
bool GetInlineText(const std::shared_ptr<CApiAccount>& account, const QString& path, QString& out, bool html);
