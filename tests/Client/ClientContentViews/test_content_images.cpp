// The inline picture collector's rules: which sources become attachments under which paths and
// names, and what the elements and the attachment list get, over a host that records the calls.
#include "Client/ClientContentViews/ContentImageParser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class RecordingHost : public IContentImageHost
{
public:
    std::map<QString, Existing> attachments;  // by content id
    std::map<QString, Existing> firstEntries;  // by path
    std::map<QString, int64_t> sizes;          // by path
    std::map<int, QString> sources;            // element -> content id
    QStringList kept, added, pasted;
    QByteArray pastedBytes;
    bool refuseAdd = false;
    int nextId = 1;

    std::optional<Existing> attachmentForContentId(const QString& cid) override
    {
        const auto it = attachments.find(cid);
        return it == attachments.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<Existing> firstAttachmentEntry(const QString& path) override
    {
        const auto it = firstEntries.find(path);
        return it == firstEntries.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<int64_t> fileSize(const QString& path) override
    {
        const auto it = sizes.find(path);
        return it == sizes.end() ? std::nullopt : std::optional(it->second);
    }
    QString newContentId() override { return QStringLiteral("cid:new%1").arg(nextId++); }
    QString savePastedImage(const QByteArray& bytes) override
    {
        pastedBytes = bytes;
        const QString path = QStringLiteral("/run/user/0/qorvel/image-copied-%1.png").arg(-7 - int(pasted.size()));
        pasted.append(path);
        return path;
    }
    void setElementSource(int element, const QString& cid) override { sources[element] = cid; }
    void keepAttachment(const QString& cid) override { kept.append(cid); }
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override
    {
        if (refuseAdd)
            return false;
        added.append(path + u'|' + cid + u'|' + name);
        return true;
    }
};

}  // namespace

TEST(ContentImages, SourcesAndTheirPaths)
{
    const struct
    {
        const char* source;
        ImageSourceKind kind;
        const char* path = "";
    } rows[] = {
        {"cid:part1.abc@x", ImageSourceKind::ContentId},
        // Only the lower-case prefix is a content id; the capital one is taken as a file.
        {"CID:part1.abc@x", ImageSourceKind::File, "CID:part1.abc@x"},
        {"https://example.com/a.png", ImageSourceKind::KeepAsIs},
        {"HTTP://example.com/a.png", ImageSourceKind::KeepAsIs},
        {"data:text/plain,hallo", ImageSourceKind::KeepAsIs},
        {"DATA:image/png;base64,iVBORw0K", ImageSourceKind::Pasted},
        {"file:///home/anna/logo.png", ImageSourceKind::File, "/home/anna/logo.png"},
        {"qvfile:///home/anna/logo.png", ImageSourceKind::File, "/home/anna/logo.png"},
        {"/tmp/logo.png", ImageSourceKind::File, "/tmp/logo.png"},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.$01", ImageSourceKind::File, "\\\\srv\\QORVEL\\in\\A1B2.$01"},
        {"QVISE-0TX:/$*$//srv/QORVEL/in/A1B2.$01", ImageSourceKind::File, "\\\\srv\\QORVEL\\in\\A1B2.$01"},
        {"qvise-0tx:$*$\\\\srv\\in\\A1B2?pid=1", ImageSourceKind::File, "qvise-0tx:$*$\\\\srv\\in\\A1B2?pid=1"},
        {"qvise-0tx:/$*$//srv/in/A1B2?x", ImageSourceKind::File, "qvise-0tx:\\$*$\\\\srv\\in\\A1B2?x"},
    };
    for (const auto& r : rows) {
        const QString source = QString::fromUtf8(r.source);
        EXPECT_EQ(ClassifyImageSource(source), r.kind) << r.source;
        if (r.kind == ImageSourceKind::File) {
            EXPECT_EQ(ImageSourcePath(source), QString::fromUtf8(r.path)) << r.source;
        }
    }
}

TEST(ContentImages, ClashingNamesKeepTheirExtension)
{
    const struct
    {
        const char* name;
        QStringList taken;
        const char* result;
    } rows[] = {
        {"logo.png", {"logo.png"}, "logo(0).png"},
        {"logo.png", {"logo.png", "LOGO(0).PNG"}, "logo(1).png"},
        {"logo(0).png", {"logo(0).png", "logo.png"}, "logo(1).png"},
        {"README", {"README"}, "README(0)"},
        {"scan.2024.tif", {"scan.2024.tif"}, "scan(0).tif"},
    };
    for (const auto& r : rows) {
        const QString result = UniqueImageName(QString::fromUtf8(r.name), [&r](const QString& candidate) {
            return r.taken.contains(candidate, Qt::CaseInsensitive);
        });
        EXPECT_EQ(result, QString::fromUtf8(r.result)) << r.name;
    }
}

TEST(ContentImages, PastedPictureBytes)
{
    EXPECT_EQ(PastedImageBytes(QStringLiteral("data:image/png;base64,UE5HIQ==")), QByteArray("PNG!"));
    EXPECT_EQ(PastedImageBytes(QStringLiteral("data:image/svg+xml,%3Csvg%2F%3E")), QByteArray("<svg/>"));
    for (const char* source : {"data:image/png;base64,!!!", "data:image/png;base64,", "data:image/png", "data:text/plain,x",
                               "data:image/png,\xC3\xA4"})
        EXPECT_EQ(PastedImageBytes(QString::fromUtf8(source)), std::nullopt) << source;
}

TEST(ContentImages, NamesFromPathsAndFirstAttachments)
{
    EXPECT_EQ(ImageNameFromPath(QStringLiteral("/home/anna/logo.png")), QStringLiteral("logo.png"));
    EXPECT_EQ(ImageNameFromPath(QStringLiteral("\\\\srv\\in\\A1B2.$01")), QStringLiteral("A1B2.$01"));
    EXPECT_EQ(ImageNameFromPath(QString(100, u'x') + QStringLiteral(".png")), QString(90, u'x'));
    EXPECT_TRUE(IsFirstAttachmentPath(QStringLiteral("\\\\srv\\in\\A1B2.$01")));
    EXPECT_TRUE(IsFirstAttachmentPath(QStringLiteral("/home/a.$01")));
    EXPECT_FALSE(IsFirstAttachmentPath(QStringLiteral("\\\\srv\\in\\A1B2.$02")));
    EXPECT_FALSE(IsFirstAttachmentPath(QStringLiteral("qvise-0tx:x.$01")));
}

TEST(ContentImageParser, TheSameFileTwiceIsAttachedOnce)
{
    RecordingHost host;
    host.sizes[QStringLiteral("/home/anna/logo.png")] = 1200;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("qvfile:///home/anna/logo.png"));
    parser.add(1, QStringLiteral("file:///home/anna/logo.png"));
    EXPECT_EQ(host.sources, (std::map<int, QString>{{1, QStringLiteral("cid:new1")}}));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/home/anna/logo.png|cid:new1|logo.png")});
    EXPECT_EQ(host.sources, (std::map<int, QString>{{0, QStringLiteral("cid:new1")}, {1, QStringLiteral("cid:new1")}}));
}

TEST(ContentImageParser, DifferentFilesOfOneNameGetDistinctNames)
{
    RecordingHost host;
    host.sizes[QStringLiteral("/a/logo.png")] = 100;
    host.sizes[QStringLiteral("/b/logo.png")] = 200;
    host.sizes[QStringLiteral("/c/LOGO.PNG")] = 300;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("/a/logo.png"));
    parser.add(1, QStringLiteral("/b/logo.png"));
    parser.add(2, QStringLiteral("/c/LOGO.PNG"));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, (QStringList{QStringLiteral("/a/logo.png|cid:new1|logo.png"), QStringLiteral("/b/logo.png|cid:new2|logo(0).png"),
                                       QStringLiteral("/c/LOGO.PNG|cid:new3|LOGO(1).PNG")}));
}

// Two files whose size is unknown count as the same when their names are.
TEST(ContentImageParser, UnknownSizesOfOneNameCountAsOneFile)
{
    RecordingHost host;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("/a/x.gif"));
    parser.add(1, QStringLiteral("/b/x.gif"));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/a/x.gif|cid:new1|x.gif")});
    EXPECT_EQ(host.sources[1], QStringLiteral("cid:new1"));
}

TEST(ContentImageParser, ContentIdPicturesKeepTheirNames)
{
    RecordingHost host;
    host.attachments[QStringLiteral("cid:old@x")] = {QStringLiteral("logo.png"), 500};
    host.attachments[QStringLiteral("cid:same@x")] = {QStringLiteral("chart.png"), 70};
    host.sizes[QStringLiteral("/a/logo.png")] = 100;
    host.sizes[QStringLiteral("/a/chart.png")] = 70;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("/a/logo.png"));
    parser.add(1, QStringLiteral("/a/chart.png"));
    parser.add(2, QStringLiteral("cid:old@x"));
    parser.add(3, QStringLiteral("cid:same@x"));
    // A content id the item does not have, and a web picture, stay as they are.
    parser.add(4, QStringLiteral("cid:missing@x"));
    parser.add(5, QStringLiteral("https://example.com/a.png"));
    // The collected chart is the attachment the item has: its element shows that one at once.
    EXPECT_EQ(host.sources, (std::map<int, QString>{{1, QStringLiteral("cid:same@x")}}));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/a/logo.png|cid:new1|logo(0).png")});
    EXPECT_EQ(host.kept, (QStringList{QStringLiteral("cid:old@x"), QStringLiteral("cid:same@x")}));
    EXPECT_EQ(host.sources.count(4), 0u);
    EXPECT_EQ(host.sources.count(5), 0u);
}

TEST(ContentImageParser, FirstAttachmentsTakeNameAndSizeFromTheList)
{
    RecordingHost host;
    const QString first = QStringLiteral("\\\\srv\\QORVEL\\in\\A1B2.$01");
    host.firstEntries[first] = {QStringLiteral("Plan.pdf.png"), 2048 * 1024};
    host.sizes[first] = 1;  // not asked: the list knows the size
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("qvise-0tx:$*$") + first);
    ASSERT_EQ(parser.pictures().size(), 1);
    EXPECT_EQ(parser.pictures()[0].displayName, QStringLiteral("Plan.pdf.png"));
    EXPECT_EQ(parser.pictures()[0].size, 2048 * 1024);
}

TEST(ContentImageParser, PastedPicturesAreSavedAndAttached)
{
    RecordingHost host;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("data:image/png;base64,UE5HIQ=="));
    EXPECT_EQ(host.pastedBytes, QByteArray("PNG!"));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/run/user/0/qorvel/image-copied--7.png|cid:new1|image-copied--7.png")});
    EXPECT_EQ(host.sources[0], QStringLiteral("cid:new1"));
}

TEST(ContentImageParser, AnAttachmentThatCannotBeAddedFailsTheWhole)
{
    RecordingHost host;
    host.refuseAdd = true;
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("/a/logo.png"));
    EXPECT_FALSE(parser.finalizeParsing());
    EXPECT_TRUE(host.sources.empty()) << "the element keeps its source";
}
