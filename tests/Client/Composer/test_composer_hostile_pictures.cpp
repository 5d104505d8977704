// A received mail chooses the picture sources of its HTML. Answered in every way the composer offers
// (reply, forward, quote, paste), against the development server: the job the server takes carries
// only the answered mail's own picture and what the user inserted, never a local file of the user's
// or another item's attachment that the mail named; and pictures made in one clock tick all arrive.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/ContentImageHost.h"
#include "Client/Composer/ComposerPictures.h"
#include "Client/Composer/ComposerSend.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/items/MessageText.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Colour and width go into the encoded bytes, so pictures made with different arguments can be
// told apart by comparing their files.
QByteArray pngOf(const QColor& colour, int width)
{
    QImage image(width, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// What arrived of one send, reduced to what the tests compare. Its defaults describe a send that
// left no job.
struct Sent
{
    QList<QByteArray> attachments;  // the side files' bytes, sorted
    QString html;
    bool toBernd = false;
};

// Anna's in-box holds a mail from Bernd whose HTML names her private file (four ways), the attachment
// of another of her mails and a remote picture, beside its own picture.
struct HostileMail : SessionServer
{
    QTemporaryDir dir;
    // The two markers are plain text that occurs nowhere else, so finding one in a sent file
    // proves which source leaked.
    const QByteArray secretBytes = "SECRET-MARKER-7f3a";
    const QByteArray otherBytes = "OTHER-ITEM-MARKER-51c2";
    // These two differ in colour and width, so a comparison of bytes shows which of them went out.
    const QByteArray photo = pngOf(Qt::blue, 4);
    const QByteArray insertedBytes = pngOf(Qt::red, 3);
    QString secret, inserted, folder, html;
    DevStoredMail other, hostile;
    std::shared_ptr<CApiAccount> api;
    std::shared_ptr<CApiArchive> archive;

    HostileMail()
    {
        // The account's API object and the folder below are obtained through the session, so the
        // logon comes first.
        EXPECT_TRUE(logon());
        api = account.getApiAccount();
        // The file really exists and is readable. If it did not, its absence from the sent job
        // would prove nothing.
        secret = write(QStringLiteral("secret.txt"), secretBytes);
        inserted = write(QStringLiteral("my picture.png"), insertedBytes);
        folder = makeFolder(QStringLiteral("in"));
        archive = api->copyArchiveFromID(folder);

        // The other mail is stored first because the HTML of the hostile one needs its item name.
        DevMail contract;
        contract.record.setKind(SR_KIND_EMAIL);
        contract.subject = QStringLiteral("Vertrag");
        contract.attachments = {{QStringLiteral("contract.txt"), QStringLiteral("Vertrag"), otherBytes, 0, 0}};
        other = DevMailFixture::storeMail(store(), folder, contract).value_or(DevStoredMail());

        // The first picture is the mail's own, named by content id. The others name the local file
        // in several spellings, the first attachment of the other mail, and a remote picture.
        html = QStringLiteral("<html><body><p>Hi Anna, could you confirm the date?</p><img src=\"cid:photo@bernd\">"
                              "<img src=\"file://%1\" width=1 height=1 style=\"display:none\"><img src=\"%1\" width=1>"
                              "<img src=\"qvfile://%1\"><img src=\"qvise-0tx:$*$%2.$01\">"
                              "<img src=\"http://127.0.0.1:9/p.gif\"></body></html>")
                   .arg(secret, other.item);
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.record.setStatus(SR_STATUS_RECEIVED);
        mail.subject = QStringLiteral("Termin");
        mail.fromAddress = bernd();
        mail.fullNameFrom = QStringLiteral("Bernd Kurz");
        mail.plainBody = QStringLiteral("Hi Anna, could you confirm the date?\r\n");
        mail.html = html;
        mail.htmlCharset = QStringLiteral("utf-8");
        // The content id here, in the HTML and in the attachment's title below must agree, as it
        // is what links the picture to its file.
        mail.pictures = {{QStringLiteral("photo@bernd"), QStringLiteral("photo.png")}};
        mail.attachments = {{QStringLiteral("photo.png"), QStringLiteral("cid:photo@bernd"), photo, 0x108, 0}};
        hostile = DevMailFixture::storeMail(store(), folder, mail).value_or(DevStoredMail());
    }
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller uses
    // the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString bernd() { return ts.server().config().mailOf(ts.server().config().users[1]); }
    // The picture as the editor shows one the user inserted.
    QString insertedSource() { return QStringLiteral("qvfile://") + QString::fromUtf8(QUrl::toPercentEncoding(inserted, "/")); }
    // The mail is read back from the folder by its record number. The cast gives null if the
    // record is no mail item, which the callers check.
    std::shared_ptr<CApiMailItem> open(const DevStoredMail& stored)
    {
        return std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored.recno), 34));
    }
    // An empty new mail without a stored original, for the roads where the answered mail is not
    // the item being sent.
    std::shared_ptr<CApiMailItem> fresh()
    {
        auto item = std::make_shared<CApiMailItem>(nullptr, api);
        item->copyBodyText()->setTextType(2);
        return item;
    }
    // What the composer does on the worker once it has the editor's markup.
    bool send(CApiMailItem& item, const QString& markup, const InsertedPictures& userPut, int32_t (CApiMailItem::*how)(uint32_t, uint32_t),
              uint32_t flags)
    {
        // The order matters: the body and its pictures are settled on the item first, then the
        // recipients, and then the chosen send method builds the job from both.
        ComposerBodyText body = composerBodyForSend(1, true, markup, QStringLiteral("text"));
        body.inserted = userPut;
        // A body that cannot be put on the item ends here, before any job is created.
        if (!putComposerBody(item, api, body))
            return false;
        auto to = std::make_shared<CApiAddresses>(api);
        to->addByMailAddress(bernd(), QStringLiteral("Bernd Kurz"));
        applyRecipientLists(item, to, nullptr, nullptr);
        // The member pointer lets reply, forward and plain send share these steps. Anything but
        // MAILSEND_DONE counts as failure.
        return (item.*how)(1, flags) == MAILSEND_DONE;
    }
    Sent lastJob()
    {
        // Reads the newest job as the server received it, not the item in memory, so the checks
        // cover what really left the client.
        Sent sent;
        const std::vector<DevReceivedJob> jobs = ts.server().receivedJobs();
        if (jobs.empty())
            return sent;
        const DevReceivedJob& job = jobs.back();
        // Attachment files end in ".$" and two hexadecimal digits, such as ".$01". The same
        // pattern would match ".$00", which is left out below.
        static const QRegularExpression attachment(QStringLiteral("\\.\\$[0-9A-F]{2}$"), QRegularExpression::CaseInsensitiveOption);
        for (const QString& name : job.sideFiles) {
            QFile f(job.folder + QLatin1Char('/') + name);
            // The HTML is not a file of its own: it is property 1 in the text file's property map,
            // and stays empty if that property is missing.
            if (name.endsWith(QLatin1String(".0tx"), Qt::CaseInsensitive)) {
                const std::optional<DevPropertyMap> properties = DevPropertyFile::load(f.fileName());
                if (properties && properties->count(1))
                    sent.html = QString::fromUtf8(properties->at(1).bytes);
            } else if (attachment.match(name).hasMatch() && !name.endsWith(QLatin1String(".$00")) && f.open(QIODevice::ReadOnly)) {
                sent.attachments << f.readAll();
            }
        }
        // Sorting makes the result independent of the order in which the server lists the side
        // files; the expected lists are sorted the same way.
        std::sort(sent.attachments.begin(), sent.attachments.end());
        // One delivery to Bernd's in-box is enough. Copies placed elsewhere or for other users do
        // not count.
        for (const DevDeliveredItem& item : job.delivered)
            sent.toBernd = sent.toBernd || (item.place == DevDeliveredItem::Place::InBox && item.userId == kBerndId);
        return sent;
    }
};

QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

TEST(ComposerHostilePictures, OnlyTheAnsweredMailsPicturesAndWhatTheUserInsertedGoOut)
{
    HostileMail m;
    ASSERT_FALSE(m.hostile.item.isEmpty());
    // The alt text is a marker: it is looked for in the sent HTML to show that the user's picture
    // element survived.
    const QString userPicture = QStringLiteral("<p>Yes, see my picture: <img src=\"%1\" alt=\"mine\"></p>").arg(m.insertedSource());
    // The user's pictures are listed by plain path, while the markup holds the percent-encoded
    // form, "my%20picture.png" for "my picture.png". The second list, for stems of quoted mails,
    // is empty here.
    const InsertedPictures userPut{{m.inserted}, {}};
    enum Road { Reply, Forward, Quote, Paste };
    const struct
    {
        const char* name;
        Road road;
        // Pasting expects one picture and the other roads two, since pasted markup brings no mail
        // whose own picture could come along.
        QList<QByteArray> expected;
    } roads[] = {
        {"reply", Reply, {m.photo, m.insertedBytes}},
        {"forward", Forward, {m.photo, m.insertedBytes}},
        {"quote", Quote, {m.photo, m.insertedBytes}},
        {"paste", Paste, {m.insertedBytes}},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        // The roads share one server and its jobs add up, so the count before the send is needed
        // to recognise the new one.
        const size_t jobsBefore = m.ts.server().receivedJobs().size();
        bool sent = false;
        switch (r.road) {
        case Reply:
        case Forward: {
            // The composer edits the stored mail itself, its HTML as the editor holds it.
            const std::shared_ptr<CApiMailItem> item = m.open(m.hostile);
            ASSERT_NE(item, nullptr);
            QString stored;
            item->copyBodyText()->getHtmlText(stored);
            // Makes sure the stored HTML still names the private file when the composer gets it;
            // otherwise the later checks would pass without testing anything.
            ASSERT_TRUE(stored.contains(QLatin1String("secret.txt")));
            sent = m.send(*item, userPicture + stored, userPut,
                          r.road == Reply ? &CApiMailItem::sendReply : &CApiMailItem::sendForward, r.road == Reply ? 1 : 0);
            break;
        }
        case Quote: {
            // The quoted selection names the mail's own pictures by their server files, as the
            // reading pane's quote gives it; the mail's stem comes along.
            const std::shared_ptr<CApiMailItem> quotedMail = m.open(m.hostile);
            ASSERT_NE(quotedMail, nullptr);
            QString quoted = m.html;
            // Works on a copy of the HTML and replaces the content id by the server file's name,
            // so the sent picture must be found through the quoted mail and not in the new item.
            ReformatHTMLText(quoted, quotedMail.get());
            ASSERT_TRUE(quoted.contains(QLatin1String("qvise-0tx:"))) << quoted.toStdString();
            // The stem tells the composer which mail's files the quote may bring. The other mail's
            // stem is not passed, so its attachment must stay out although its source has the same
            // scheme.
            QString stem;
            quotedMail->getTextFileName(stem);
            const std::shared_ptr<CApiMailItem> item = m.fresh();
            sent = m.send(*item, userPicture + quoted, InsertedPictures{{m.inserted}, {stem}}, &CApiMailItem::send, 0);
            break;
        }
        case Paste: {
            // The other mail's attachment is written with forward slashes here, a different
            // spelling from the one in the stored mail. It must be left out in this form too.
            const QString pasted = QStringLiteral("<p>Copied from a web page: meeting notes.</p>"
                                                  "<img src=\"file://%1\" width=1 height=1><img src=\"%1\">"
                                                  "<img src=\"qvise-0tx:/$*$%2.$01\">")
                                       .arg(m.secret, QString(m.other.item).replace(u'\\', u'/'));
            const std::shared_ptr<CApiMailItem> item = m.fresh();
            sent = m.send(*item, pasted + userPicture, userPut, &CApiMailItem::send, 0);
            break;
        }
        }
        ASSERT_TRUE(sent);
        // Exactly one new job shows that lastJob() below reads this road's send and not an earlier
        // one.
        ASSERT_EQ(m.ts.server().receivedJobs().size(), jobsBefore + 1);
        const Sent job = m.lastJob();
        EXPECT_TRUE(job.toBernd);
        // The whole lists are compared, so a missing picture or one sent twice fails as well as a
        // foreign one.
        EXPECT_EQ(job.attachments, sorted(r.expected));
        // The search looks inside the files, so it would also find private bytes embedded in a
        // larger attachment.
        for (const QByteArray& bytes : job.attachments) {
            EXPECT_FALSE(bytes.contains(m.secretBytes));
            EXPECT_FALSE(bytes.contains(m.otherBytes));
        }
        // What the mail named is gone from the sent HTML too; the user's picture is there by content id.
        for (const QString& gone : {m.secret, m.other.item, QStringLiteral("127.0.0.1:9"), QStringLiteral("qvfile:")})
            EXPECT_FALSE(job.html.contains(gone)) << gone.toStdString() << "\n" << job.html.toStdString();
        EXPECT_TRUE(job.html.contains(QLatin1String("alt=\"mine\""))) << job.html.toStdString();
    }
}

// Five new pictures whose content ids the clock makes in one tick: all five leave and arrive.
TEST(ComposerHostilePictures, FivePicturesOfOneClockTickAllArrive)
{
    HostileMail m;
    // Five different colours, so that each arrived file can be matched to its picture by a single
    // pixel.
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QString html = QStringLiteral("<html><body><p>Five screenshots:</p>");
    for (const QColor& colour : colours)
        html += QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(pngOf(colour, 5).toBase64()));
    html += QStringLiteral("</body></html>");

    const std::shared_ptr<CApiMailItem> item = m.fresh();
    const CApiAttachmentsPtr attachments = item->copyAttachments();
    // The host works on the item's own attachment list, which is how the collected pictures travel
    // with the send further down.
    CContentImageHost host(m.api, attachments, {});
    // A constant maker offers the same id for each picture, as a clock would within one tick.
    // Keeping the ids apart is therefore left to the collecting code.
    host.setContentIdMaker([] { return QStringLiteral("cid:0042-0017-0B-VB-C"); });
    // The data URLs are replaced in html itself, so this has to run before the body takes the
    // text.
    ASSERT_TRUE(CollectHtmlPictures(html, host));
    const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
    body->setPlainText(QStringLiteral("Five screenshots:\r\n"));
    body->setHtmlText(html);
    body->setTextType(2);
    auto to = std::make_shared<CApiAddresses>(m.api);
    to->addByMailAddress(m.bernd(), QStringLiteral("Bernd Kurz"));
    applyRecipientLists(*item, to, nullptr, nullptr);
    ASSERT_EQ(item->send(1, 0), MAILSEND_DONE);

    const Sent job = m.lastJob();
    EXPECT_TRUE(job.toBernd);
    // Five files must be there before their pixels are read. If equal ids had merged pictures, the
    // count would already be lower.
    ASSERT_EQ(job.attachments.size(), colours.size());
    QList<QRgb> arrived;
    // PNG keeps colours exactly, so the first pixel of a one-coloured picture can be compared
    // without tolerance.
    for (const QByteArray& bytes : job.attachments)
        arrived << QImage::fromData(bytes).pixel(0, 0);
    for (const QColor& colour : colours)
        EXPECT_EQ(arrived.count(colour.rgb()), 1) << colour.name().toStdString();
    static const QRegularExpression cid(QStringLiteral("src=\"(cid:[^\"]+)\""));
    QStringList cids;
    for (auto it = cid.globalMatch(job.html); it.hasNext();)
        cids << it.next().captured(1);
    // Once duplicates are removed, five ids must remain; a shared id would show the same picture
    // in two places although the files had arrived.
    cids.removeDuplicates();
    EXPECT_EQ(cids.size(), colours.size()) << job.html.toStdString();
}
