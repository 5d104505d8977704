// What "qvise-0tx" requests read from the development server: whole item files up to the size
// limit and item properties by number.
#include "AccountFixture.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/SendRec.h"

#include <gtest/gtest.h>

namespace {

// Stores one mail whose item path has no extension; the tests append one such as ".$01" to name a
// file of the item. Property 243 ends in a lone E4 byte, which is not valid UTF-8.
struct ItemSession : SessionServer
{
    QString folder;
    DevStoredMail stored;

    ItemSession()
    {
        EXPECT_TRUE(logon());
        folder = makeFolder(QStringLiteral("in"));
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Bilder");
        mail.html = QStringLiteral("<p>Gr\u00FC\u00DFe</p>");
        mail.htmlCharset = QStringLiteral("utf-8");
        mail.extraProperties[243] = DevProperty{4096, QByteArrayLiteral("https://x.example/\xE4")};
        // The refused property does have content, so an empty answer for it comes from the refusal
        // and not from a missing value.
        mail.extraProperties[kRefusedProperty] = DevProperty{4096, QByteArrayLiteral("secret")};
        // If storing fails, the item stays empty and the next check records it.
        stored = DevMailFixture::storeMail(store(), folder, mail).value_or(DevStoredMail());
        EXPECT_FALSE(stored.item.isEmpty());
    }
    std::shared_ptr<CApiAccount> api() { return account.getApiAccount(); }
    // Replaces earlier content of the file, so one test can try several sizes. A failed ASSERT
    // leaves only this function, and the calling test goes on.
    void putItemFile(const QString& extension, const QByteArray& bytes)
    {
        QFile f(store().localPath(stored.item + extension).value_or(QString()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when f goes out of scope, so the bytes are written out before a test
        // asks the server for them.
        f.write(bytes);
    }
};

}  // namespace

TEST(URLSchemeReads, ServerFilesUpToSixMillionBytes)
{
    ItemSession s;
    QByteArray bytes(6'000'000, '\0');
    // A period of 251 does not line up with blocks of powers of two, so a lost or swapped block
    // would show: byte 4096 is 80, not 0 again.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    s.putItemFile(QStringLiteral(".$01"), bytes);
    EXPECT_EQ(ReadServedFile(*s.api(), s.stored.item + QStringLiteral(".$01")), bytes);
    // One byte over the limit yields nothing at all, not the first six million bytes.
    s.putItemFile(QStringLiteral(".$01"), bytes + 'x');
    EXPECT_TRUE(ReadServedFile(*s.api(), s.stored.item + QStringLiteral(".$01")).isEmpty());
    // A file that does not exist gives the same empty result as one that is too large; callers
    // cannot tell them apart.
    EXPECT_TRUE(ReadServedFile(*s.api(), s.stored.item + QStringLiteral(".$09")).isEmpty());
}

TEST(URLSchemeReads, PropertiesByNumber)
{
    ItemSession s;
    CApiHandle* handle = s.api()->getApiHandle().get();
    // Property 1 is the mail's HTML, delivered as UTF-8 bytes.
    EXPECT_EQ(ReadServedProperty(handle, s.stored.item, 1), QStringLiteral("<p>Gr\u00FC\u00DFe</p>").toUtf8());
    EXPECT_TRUE(ReadServedProperty(handle, s.stored.item, kRefusedProperty).isEmpty());
    EXPECT_TRUE(ReadServedProperty(handle, s.stored.item, 243).isEmpty()) << "not UTF-8";
    // This number was never stored; like the null handle below it gives an empty result.
    EXPECT_TRUE(ReadServedProperty(handle, s.stored.item, 4711).isEmpty());
    EXPECT_TRUE(ReadServedProperty(nullptr, s.stored.item, 1).isEmpty());
}

// The first attachment is found by its description, which holds the cid itself. The second has
// only its file name there and is reached through the picture table, which links second@x to
// b.png.
TEST(URLSchemeReads, CidResourcesByDescriptionAndByPictureTable)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.attachments = {DevMailAttachment{QStringLiteral("a.png"), QStringLiteral("cid:first@x"), QByteArrayLiteral("AAAA")},
                        DevMailAttachment{QStringLiteral("b.png"), QStringLiteral("b.png"), QByteArrayLiteral("BBBBBB")}};
    mail.pictures = {DevMailPicture{QStringLiteral("second@x"), QStringLiteral("b.png")}};
    const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
    ASSERT_TRUE(stored);
    const std::shared_ptr<CApiAccount> api = s.account.getApiAccount();
    // The record names the item below the archive root, as the reading pane has it.
    TSendRec record;
    QString archiveRoot;
    api->parsePath(QStringLiteral("%QA%"), archiveRoot);
    ASSERT_TRUE(stored->item.startsWith(archiveRoot));
    // Replaces the archive root at the front of the path by %QA% and keeps the rest unchanged.
    const QByteArray tag3 = "%QA%" + stored->item.mid(archiveRoot.size()).toLatin1();
    _addstrbyid(record.Text(), TSendRec::kTextSize, tag3.constData(), -1, SR_TAG_FILE_NAME);
    EXPECT_EQ(ReadCidResource(api, stored->item, nullptr, QStringLiteral("cid:first@x")), QByteArrayLiteral("AAAA"));
    // The scheme is matched without regard to case, and the picture table needs the record: the
    // same id without one finds nothing below.
    EXPECT_EQ(ReadCidResource(api, stored->item, &record, QStringLiteral("CID:second@x")), QByteArrayLiteral("BBBBBB"));
    EXPECT_TRUE(ReadCidResource(api, stored->item, nullptr, QStringLiteral("cid:second@x")).isEmpty());
    EXPECT_TRUE(ReadCidResource(api, stored->item, &record, QStringLiteral("cid:none@x")).isEmpty());
    // The id would match an attachment, but the scheme is not cid.
    EXPECT_TRUE(ReadCidResource(api, stored->item, &record, QStringLiteral("http://first@x")).isEmpty());
}
