// The inline picture collector over a stored mail on the development server: a picture the mail
// carries, the same picture by its server path, a local file of the same name and a pasted picture
// end up as the attachments and content ids the body needs.
#include "Client/ClientContentViews/ContentImageHost.h"
#include "QVAPI/AttachmentFixture.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

TEST(ContentImageHost, PicturesOfAStoredMailBecomeItsAttachments)
{
    AttachSession s;
    const DevStoredMail stored = s.put({attachment(QStringLiteral("logo.png"), QByteArray(1000, 'L'), QStringLiteral("cid:logo@x"))});
    const std::shared_ptr<CApiMessageItem> item = s.open(stored);
    ASSERT_NE(item, nullptr);
    const CApiAttachmentsPtr list = s.listOf(item);
    list->fromFile(stored.item);
    ASSERT_EQ(list->getCount(), 1);
    const QString localLogo = s.localFile(QStringLiteral("pictures/logo.png"), QByteArray(10, 'x'));

    std::map<int, QString> sources;
    CContentImageHost host(s.account, list, [&sources](int element, const QString& cid) { sources[element] = cid; });
    // The user brought the mail's pictures in (as a quote does) and inserted the local logo.
    CContentImageParser parser(host, InsertedPictures{{localLogo}, {stored.item}});
    parser.add(0, QStringLiteral("cid:logo@x"));
    // The same picture by its place on the server: entry 0 of the list gives its name and size.
    parser.add(1, QStringLiteral("qvise-0tx:$*$") + stored.item + QStringLiteral(".$01"));
    // Another file of that name: the server's size of a local file is its own.
    parser.add(2, QStringLiteral("qvfile://") + localLogo);
    parser.add(3, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(2, 2).toBase64()));
    ASSERT_TRUE(parser.finalizeParsing());

    ASSERT_EQ(list->getCount(), 3);
    QStringList names, descriptions;
    for (int32_t i = 0; i < list->getCount(); ++i) {
        QString name, description;
        list->copyItemAtIndex(i)->getDisplayName(name);
        list->copyItemAtIndex(i)->getDescription(description);
        names.append(name);
        descriptions.append(description);
    }
    EXPECT_EQ(names[0], QStringLiteral("logo.png"));
    EXPECT_EQ(names[1], QStringLiteral("logo(0).png"));
    EXPECT_TRUE(names[2].startsWith(QStringLiteral("image-copied-")) && names[2].endsWith(QStringLiteral(".png"))) << names[2].toStdString();
    EXPECT_EQ(sources[1], QStringLiteral("cid:logo@x"));
    EXPECT_EQ(sources[2], descriptions[1]);
    EXPECT_EQ(sources[3], descriptions[2]);
    EXPECT_TRUE(sources[2].startsWith(QStringLiteral("cid:")));
    EXPECT_NE(sources[2], sources[3]);
    EXPECT_EQ(sources.count(0), 0u) << "a picture the mail carries keeps its source";
    EXPECT_EQ(list->copyItemAtIndex(2)->fileSize(), pngOf(2, 2).size());
}

// A pasted drawing could name a file of the user's that drawing it would read into the picture: only
// pictures of pixels are taken.
TEST(ContentImageHost, PastedPicturesArePixelsOnly)
{
    AttachSession s;
    const QString secret = s.localFile(QStringLiteral("secret.png"), pngOf(3, 3));
    CContentImageHost host(s.account, s.listOf(nullptr), {});
    const QByteArray drawing = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                              "width='3' height='3'><image xlink:href='%1' width='3' height='3'/></svg>")
                                   .arg(secret)
                                   .toUtf8();
    EXPECT_TRUE(host.savePastedImage(drawing).isEmpty());
    EXPECT_TRUE(host.savePastedImage("not a picture").isEmpty());
    const QString saved = host.savePastedImage(pngOf(2, 2));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(QImage(saved).size() == QSize(2, 2));
}
