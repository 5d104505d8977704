// Saving mail items end to end against the development server: filing a new item into an archive
// through a job, a direct save as a new archive entry, rewriting the stored item in place (body,
// property file, attachments and record), and what stops a save.
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "MailSendFixture.h"

namespace {

using Lines = QList<QByteArray>;

// Reopens a stored entry by record number, so checks on the result see what was stored and not the
// object that was saved. The cast gives null when the archive returns nothing or something other
// than a mail item, which is why most callers assert on the result before using it.
std::shared_ptr<CApiMailItem> openItem(const std::shared_ptr<CApiArchive>& archive, int32_t recno)
{
    return std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(recno), 34));
}

QString plainOf(CApiMailItem& item)
{
    QString text;
    item.copyBodyText()->getPlainText(text);
    return text;
}

QString htmlOf(CApiMailItem& item)
{
    QString text;
    item.copyBodyText()->getHtmlText(text);
    return text;
}

// Builds the expected HTML for a body that was saved and read back: the same text after the
// charset fix for utf-8. The parameter is a copy because FixCharsetMetaTag changes its argument in
// place, and the caller still needs the original.
QString withMeta(QString html)
{
    FixCharsetMetaTag(html, QStringLiteral("utf-8"));
    return html;
}

// Reads one tagged string out of the record's text area and decodes it from DOS Latin. A failed
// conversion comes out as an empty string, so a comparison with non-empty text fails cleanly
// instead of reading an empty optional.
QString tag(TSendRec record, uint8_t id)
{
    return CreateStringFromDOSLatin(_getstrbyid(record.Text(), TSendRec::kTextSize, id)).value_or(QString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filing through a job

TEST(MailSave, NewItemIsFiledThroughAJobThatNamesTheArchive)
{
    struct Case
    {
        const char* name;
        int32_t priority;
        int32_t icon;
        Lines options;  // the lines the options add
    };
    // The priority command is expected in Latin-1, where \xC4 is Ä. The escape ends before the T
    // because T is no hex digit, so the literal needs no split here.
    const Case cases[] = {
        {"without options", 0, 0, {}},
        {"priority and icon", 2, 3, {"@@PRIORIT\xC4T 2", "@@SETSRDATA 54,1,3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a session of its own, because the checks below expect exactly one job and
        // exactly one mail in drafts.
        MailSendSession s;
        const QString drafts = s.folderOf(LoggedOnSession::kAnnaId, "system\\drafts");
        const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(drafts);
        ASSERT_NE(archive, nullptr);
        auto item = s.newMail(QStringLiteral("Notiz"));
        MailSendSession::setPlain(*item, QStringLiteral("Text für später"));
        auto bcc = s.newList();
        bcc->addByMailAddress(kBerndMail, QString());
        item->setAddressesBCC(bcc);
        // The first case never asks for the options, so it also covers an item whose options the
        // test has not touched.
        if (c.priority || c.icon) {
            s.optionsOf(item)->setPriority(c.priority);
            s.optionsOf(item)->setIconNo(c.icon);
        }

        // Mode 1 sends the item as a job and lets the server file it, unlike mode 101 further
        // down, which makes the archive entry directly. 0 means success.
        EXPECT_EQ(item->save(archive.get(), 1), 0);

        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        // The lists are compared whole, so the order counts too: option lines belong after the
        // subject and before the body commands, and the UTF-8 switch goes from 0 at the start to 1
        // as the last command.
        Lines expected{"@@DATAFORMAT eMail", "@@UTF8COMMANDS 0", "@@SETSRSTR 55 Anna Berger",
                       "@@Archive= >" + drafts.toLatin1(), "@@SUBJECT Notiz"};
        expected += c.options;
        expected += Lines{"@@UTF8BODY", "@@COMMENTFILE " + s.jobPath(jobs[0], "0tx"), "@@UTF8COMMANDS 1"};
        EXPECT_EQ(jobs[0].commands, expected);
        // The body follows the last command directly and ends the content, with nothing after it.
        EXPECT_TRUE(jobs[0].content.endsWith("@@UTF8COMMANDS 1\r\n" + QByteArray("Text für später")));
        // The Bcc list is written for a saved item.
        EXPECT_EQ(MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 27), kBerndMail.toLatin1());
        // The server filed the item where the job said.
        const auto filed = mailsOf(s.account, drafts);
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_EQ(filed[0]->subject(), QStringLiteral("Notiz"));
        EXPECT_EQ(plainOf(*filed[0]), QStringLiteral("Text für später"));
        EXPECT_EQ(linesOf(filed[0]->copyBCC()), linesOf(bcc));
    }
}

// A refused save returns 1 and must leave no trace. The checks at the end cover all the refused
// calls together: no job sent, no entry in drafts, and an item that still counts as not stored.
TEST(MailSave, WhatIsNotSaved)
{
    MailSendSession s;
    const std::shared_ptr<CApiArchive> drafts =
        s.account->copyArchiveFromID(s.folderOf(LoggedOnSession::kAnnaId, "system\\drafts"));
    // Bernd's in-box grants Anna no right to create entries.
    const std::shared_ptr<CApiArchive> foreign = s.account->copyArchiveFromID(s.folderOf(LoggedOnSession::kBerndId, "in"));
    ASSERT_NE(drafts, nullptr);
    auto item = s.newMail(QStringLiteral("x"));
    MailSendSession::setPlain(*item, QStringLiteral("x"));
    EXPECT_EQ(item->save(drafts.get(), 103), 1);  // reminders are not a mail item's
    EXPECT_EQ(item->save(nullptr, 1), 1);         // a new item without archive
    // The account may hand out no archive object at all for a folder of another user; the two
    // calls then have nothing to run against. Otherwise both the job path and the direct path have
    // to refuse.
    if (foreign) {
        EXPECT_EQ(item->save(foreign.get(), 1), 1);
        EXPECT_EQ(item->save(foreign.get(), 101), 1);
    }
    EXPECT_TRUE(s.jobs().empty());
    EXPECT_EQ(s.recordCount(drafts->archivePath()), 0);
    EXPECT_EQ(item->recordNo(), CApiMessageItem::kNotStored);
}

// ---------------------------------------------------------------------------------------------
// A new archive entry, then changed in place

TEST(MailSave, DirectSaveMakesANewEntryThenChangesItInPlace)
{
    MailSendSession s;
    const QString drafts = s.folderOf(LoggedOnSession::kAnnaId, "system\\drafts");
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(drafts);
    ASSERT_NE(archive, nullptr);
    // The two files differ in content and length (206 and 5009 bytes), so swapped or cut
    // attachments show up in the byte comparison below.
    const QByteArray picture = QByteArray("GIF89a") + QByteArray(200, 'g');
    const QByteArray offer = QByteArray("%PDF-1.4\n") + QByteArray(5000, 'o');

    auto item = s.newMail(QStringLiteral("Entwurf für Bernd"));
    // The cid in the image source is the same one given to the picture when it is attached below.
    const QString html = QStringLiteral("<html><body><p>Grüße</p><img src=\"cid:bild@x\"></body></html>");
    MailSendSession::setHtml(*item, QStringLiteral("Grüße"), html);
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QStringLiteral("Bernd Kurz"));
    to->addByMailAddress(QStringLiteral("kim@example.org"), QString());
    item->setAddressesRecipients(to);
    auto cc = s.newList();
    cc->addByMailAddress(QStringLiteral("team@qorvel.test"), QStringLiteral("Team"));
    item->setAddressesCC(cc);
    item->setSensitivity(2);
    // A draft saved by the editor with a sender of its own.
    const std::shared_ptr<CApiMessageOptions> options = s.optionsOf(item);
    // The reply flag is set on purpose although it is not expected back: the reopened item should
    // show only the draft and signing flags.
    options->setExtensionFlags(MSGOPT_EXT_DRAFT | MSGOPT_EXT_SMIME_SIGN | MSGOPT_EXT_REPLY);
    auto sender = std::make_shared<CApiAddress>(nullptr, s.account);
    sender->initializeWithUser(QStringLiteral("Vertrieb"), QStringLiteral("vertrieb@qorvel.test"));
    options->setSenderAddress(sender);
    const CApiAttachmentsPtr list = s.attachmentsOf(item);
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("bild.gif"), picture), QStringLiteral("cid:bild@x")), nullptr);
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("angebot.pdf"), offer), QString()), nullptr);

    ASSERT_EQ(item->save(archive.get(), 101), 0);
    const int32_t recno = item->recordNo();
    ASSERT_NE(recno, CApiMessageItem::kNotStored);
    EXPECT_EQ(s.recordCount(drafts), 1);

    {
        // Checks the first save in a block of its own, since the names stored, stem and back are
        // used again below for the state after the second save.
        const TSendRec stored = s.storedRecord(drafts, recno);
        EXPECT_TRUE(stored.FlagsEx() & SR_FLAGEX_UTF8_BODY);
        EXPECT_TRUE(stored.Options() & SR_OPT_HAS_ATTACHMENTS);
        EXPECT_EQ(tag(stored, SR_TAG_SUBJECT), QStringLiteral("Entwurf für Bernd"));
        EXPECT_EQ(tag(stored, SR_TAG_FROM), QStringLiteral("vertrieb@qorvel.test"));
        EXPECT_EQ(tag(stored, SR_TAG_FROM_DISPLAY_NAME), QStringLiteral("Vertrieb"));
        const DevPropertyMap saved = s.itemProperties(tag(stored, SR_TAG_FILE_NAME));
        // The length is passed explicitly because the value contains zero bytes; without it the
        // expected array would end after the first byte.
        EXPECT_EQ(MailSendSession::property(saved, 3507), QByteArray("\x0C\0\0\0", 4));
        EXPECT_EQ(MailSendSession::property(saved, 3506), QByteArray("vertrieb@qorvel.test"));
        EXPECT_EQ(MailSendSession::property(saved, 309), QByteArray("<absent>"));  // a new item answers nothing
        EXPECT_EQ(stored.ErrorNo(), 0);

        auto back = openItem(archive, recno);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->subject(), QStringLiteral("Entwurf für Bernd"));
        EXPECT_EQ(plainOf(*back), QStringLiteral("Grüße"));
        EXPECT_EQ(htmlOf(*back), withMeta(html));
        EXPECT_EQ(linesOf(back->copyRecipients()), linesOf(to));
        EXPECT_EQ(linesOf(back->copyCC()), linesOf(cc));
        EXPECT_EQ(back->sensitivity(), 2);
        ASSERT_NE(back->copyOptions(), nullptr);
        EXPECT_EQ(back->copyOptions()->extensionFlags(), MSGOPT_EXT_DRAFT | MSGOPT_EXT_SMIME_SIGN);
        ASSERT_NE(back->copyOptions()->senderAddress(), nullptr);
        EXPECT_EQ(back->copyOptions()->senderAddress()->emailAddress(), QStringLiteral("vertrieb@qorvel.test"));
        const QString stem = tag(stored, SR_TAG_FILE_NAME);
        // Attachment files share the item's stem and are numbered in the order they were added:
        // the picture is $01, the offer $02.
        EXPECT_EQ(s.itemFile(stem, QStringLiteral("$01")), picture);
        EXPECT_EQ(s.itemFile(stem, QStringLiteral("$02")), offer);
        // A fresh list bound to the reopened item has to load from storage, so it can't repeat
        // what the saved item's own list still holds. It has only a weak reference, so back must
        // stay alive while it is used.
        auto reread = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(back), s.account);
        reread->loadAttachments();
        ASSERT_EQ(reread->getCount(), 2);
        QString shown;
        reread->copyItemAtIndex(1)->getDisplayName(shown);
        EXPECT_EQ(shown, QStringLiteral("angebot.pdf"));
    }

    // Changed in place: a plain body, other recipients, the attachments removed.
    item->setSubject(QStringLiteral("Angebot, überarbeitet"));
    MailSendSession::setPlain(*item, QStringLiteral("Nur noch Text."));
    auto newTo = s.newList();
    newTo->addByMailAddress(QStringLiteral("einkauf@example.org"), QStringLiteral("Einkauf"));
    item->setAddressesRecipients(newTo);
    item->setAddressesCC(s.newList());
    // Counts down because removing an entry shifts those behind it. With two attachments it
    // removes index 1, then 0; counting up would leave index 1 pointing past the end after the
    // first removal.
    for (int i = list->getCount() - 1; i >= 0; --i)
        list->remove(list->copyItemAtIndex(i));

    EXPECT_EQ(item->save(archive.get(), 101), 0);  // rewritten in place: a success
    // The same record number and an unchanged count together show that the second save replaced
    // the entry and added none.
    EXPECT_EQ(item->recordNo(), recno);
    EXPECT_EQ(s.recordCount(drafts), 1);

    const TSendRec stored = s.storedRecord(drafts, recno);
    EXPECT_FALSE(stored.Options() & SR_OPT_HAS_ATTACHMENTS);
    EXPECT_EQ(tag(stored, SR_TAG_SUBJECT), QStringLiteral("Angebot, überarbeitet"));
    const QString stem = tag(stored, SR_TAG_FILE_NAME);
    const DevPropertyMap properties = s.itemProperties(stem);
    for (uint32_t number : {1u, 16u, 230u})
        EXPECT_EQ(properties.count(number), 0u) << number;  // a plain body leaves no HTML behind
    // The expected text stands for a file that does not exist, so the old attachment must be gone
    // from storage as well as from the record's options.
    EXPECT_EQ(s.itemFile(stem, QStringLiteral("$01")), QByteArray("<missing>"));
    auto back = openItem(archive, recno);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->subject(), QStringLiteral("Angebot, überarbeitet"));
    EXPECT_EQ(plainOf(*back), QStringLiteral("Nur noch Text."));
    EXPECT_EQ(back->copyBodyText()->textType(), TEXTTYPE_PLAIN);
    EXPECT_EQ(linesOf(back->copyRecipients()), linesOf(newTo));
    EXPECT_TRUE(linesOf(back->copyCC()).empty());
}

// Mode 104 saves directly like 101 but leaves 72 as the record's error number, where 101 leaves 0.
// The item in memory has to carry the same mark as the stored record.
TEST(MailSave, DirectSaveAsADocumentMarksTheRecord)
{
    MailSendSession s;
    const QString drafts = s.folderOf(LoggedOnSession::kAnnaId, "system\\drafts");
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(drafts);
    auto item = s.newMail(QStringLiteral("Vorlage"));
    MailSendSession::setPlain(*item, QStringLiteral("x"));
    ASSERT_EQ(item->save(archive.get(), 104), 0);
    EXPECT_EQ(s.storedRecord(drafts, item->recordNo()).ErrorNo(), 72);
    EXPECT_EQ(item->sendRec()->ErrorNo(), 72);
}

// ---------------------------------------------------------------------------------------------
// Rewriting stored items

TEST(MailSave, RewriteWritesTheBodyInTheItemsEncoding)
{
    struct Case
    {
        const char* name;
        unsigned kind;
        QByteArray body;
        bool utf8Bit;
    };
    // In DOS Latin 1 ü is 81 and ß is E1, so the SMS body is 5 bytes, against 7 in UTF-8. The
    // literal is split before the e because e is a hex digit and would otherwise become part of
    // the escape.
    const Case cases[] = {
        {"SMS: DOS Latin 1, the bit as it was", SR_KIND_SMS, "Gr\x81\xE1" "e", false},
        {"e-mail: UTF-8, the bit set", SR_KIND_EMAIL, "Grüße", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailSendSession s;
        const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
        DevMail mail;
        mail.record.setKind(c.kind);
        mail.subject = QStringLiteral("Kurz");
        // Both items start without the UTF-8 bit, so the e-mail case shows the rewrite setting it
        // and the SMS case shows it left alone.
        mail.utf8 = false;
        mail.plainBody = QStringLiteral("alt");
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), inbox, mail);
        ASSERT_TRUE(stored);
        const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
        auto item = openItem(archive, stored->recno);
        ASSERT_NE(item, nullptr);
        MailSendSession::setPlain(*item, QStringLiteral("Grüße"));

        EXPECT_EQ(item->saveExisting({}), 0);

        EXPECT_EQ(s.itemFile(stored->item, QStringLiteral("001")), c.body);
        EXPECT_EQ(bool(s.storedRecord(inbox, stored->recno).FlagsEx() & SR_FLAGEX_UTF8_BODY), c.utf8Bit);
        // Reopened, both encodings must decode to the same text, which ties the raw bytes to the
        // flag that describes them.
        EXPECT_EQ(plainOf(*openItem(archive, stored->recno)), QStringLiteral("Grüße"));
    }
}

// The body has to be written before the property file and the record. If it fails, the save
// returns 1 and the other two keep their old content, so the stored item never mixes old and new
// parts.
TEST(MailSave, BodyFileThatCannotBeWrittenStopsTheRewrite)
{
    MailSendSession s;
    const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Unverändert");
    mail.to = {{QString(), kBerndMail}};
    mail.plainBody = QStringLiteral("alt");
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), inbox, mail);
    ASSERT_TRUE(stored);
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
    auto item = openItem(archive, stored->recno);
    ASSERT_NE(item, nullptr);
    // Each of the three changes lands in a different place: the body file, the subject in the
    // record, and the recipients in the property file.
    MailSendSession::setPlain(*item, QStringLiteral("neu"));
    item->setSubject(QStringLiteral("Geändert"));
    item->setAddressesRecipients(s.newList());
    // The server takes no file data.
    s.server().registerHandler(199, 4, [](DevSession& session, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        reply.setFfs72(-1);
        session.sendReply(reply);
    });

    EXPECT_EQ(item->saveExisting({}), 1);

    EXPECT_EQ(tag(s.storedRecord(inbox, stored->recno), SR_TAG_SUBJECT), QStringLiteral("Unverändert"));
    // The item now has an empty recipient list, so finding Bernd's address here proves that the
    // property file was not rewritten.
    EXPECT_EQ(MailSendSession::property(s.itemProperties(stored->item), 25), kBerndMail.toLatin1() + "\r\n");
}
