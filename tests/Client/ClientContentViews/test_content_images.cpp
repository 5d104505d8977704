// The inline picture collector's rules: which sources become attachments under which paths and
// names, and what the elements and the attachment list get, over a host that records the calls.
#include "Client/ClientContentViews/ContentImageParser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// In-memory host for the parser. A test fills attachments, firstEntries and sizes as the answers
// the parser will get, runs add and finalizeParsing, then reads the other containers as the record
// of what the parser did.
class RecordingHost : public IContentImageHost
{
public:
    std::map<QString, Existing> attachments;  // by content id
    std::map<QString, Existing> firstEntries;  // by path
    std::map<QString, int64_t> sizes;          // by path
    std::map<int, QString> sources;            // element -> content id
    // Lists hold their entries in call order, so comparing one with an expected list checks the
    // order as well as the content.
    QStringList kept, added, pasted, sizeAsked;
    // When not empty, this is returned for every new content id, which forces the parser to tell
    // its pictures apart itself.
    QString frozenId;
    QByteArray pastedBytes;
    bool refuseAdd = false;
    int nextId = 1;

    // As the item's list: content ids without regard to case.
    std::optional<Existing> attachmentForContentId(const QString& cid) override
    {
        // A map lookup would compare case exactly, so the entries are walked: a stored
        // "CID:9999-0042-0A-VB-C" must also answer for "cid:9999-0042-0A-VB-C".
        for (const auto& [id, existing] : attachments)
            if (id.compare(cid, Qt::CaseInsensitive) == 0)
                return existing;
        return std::nullopt;
    }
    std::optional<Existing> firstAttachmentEntry(const QString& path) override
    {
        const auto it = firstEntries.find(path);
        return it == firstEntries.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<int64_t> fileSize(const QString& path) override
    {
        // Noted before the lookup, so that a question about an unknown path leaves a trace too. An
        // empty sizeAsked therefore proves that no size was asked for.
        sizeAsked.append(path);
        const auto it = sizes.find(path);
        return it == sizes.end() ? std::nullopt : std::optional(it->second);
    }
    QString newContentId() override { return frozenId.isEmpty() ? QStringLiteral("cid:new%1").arg(nextId++) : frozenId; }
    QString savePastedImage(const QByteArray& bytes) override
    {
        pastedBytes = bytes;
        // The number is taken before the path is appended, so the first picture gets -7 and the
        // second -8. The minus sign makes the double dash in "image-copied--7.png".
        const QString path = QStringLiteral("/run/user/0/qorvel/image-copied-%1.png").arg(-7 - int(pasted.size()));
        pasted.append(path);
        return path;
    }
    // A later call for the same element replaces the earlier one. An element missing from the map
    // was never touched, while an empty string means its source was taken out.
    void setElementSource(int element, const QString& cid) override { sources[element] = cid; }
    void keepAttachment(const QString& cid) override { kept.append(cid); }
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override
    {
        // A refusal leaves no entry in added, so that list holds successful additions only.
        if (refuseAdd)
            return false;
        // Path, content id and name are joined into one string, which lets a test check all three
        // in a single comparison.
        added.append(path + u'|' + cid + u'|' + name);
        return true;
    }
};

}  // namespace

// Received HTML chooses the sources; only the item's own pictures, pasted pictures and what the user
// inserted into this editor may go.
TEST(ContentImages, OnlyWhatTheUserInsertedMayLeave)
{
    // The first list names single files, the second names items whose attachments may go. The item
    // is written without the ".$01" ending that the sources carry.
    const InsertedPictures inserted{{QStringLiteral("/home/anna/logo.png"), QStringLiteral("/home/anna/my pic.png")},
                                    {QStringLiteral("\\\\srv\\QORVEL\\in\\A1B2")}};
    // Accepted paths come back in normal form: "my%20pic.png" is decoded to "my pic.png", and
    // "/$*$//srv/QORVEL/in/a1b2.$0A" gets backslashes. That one matches the inserted A1B2 without
    // regard to case, yet keeps its own spelling in the result.
    const struct
    {
        const char* source;
        ImageSourceKind kind;
        // Rows that leave the path out expect an empty one, so a dropped source must not hand a
        // path to the caller either.
        const char* path = "";
    } rows[] = {
        {"cid:part1.abc@x", ImageSourceKind::ContentId},
        // Only the lower-case prefix is a content id.
        {"CID:part1.abc@x", ImageSourceKind::Dropped},
        {"res://qvwin32.exe/PNG/PNG99", ImageSourceKind::Program},
        {"DATA:image/png;base64,iVBORw0K", ImageSourceKind::Pasted},
        {"data:image/svg+xml,%3Csvg%2F%3E", ImageSourceKind::Dropped},
        {"data:text/plain,hallo", ImageSourceKind::Dropped},
        {"https://example.com/a.png", ImageSourceKind::Dropped},
        {"HTTP://example.com/a.png", ImageSourceKind::Dropped},
        {"//example.com/a.png", ImageSourceKind::Dropped},
        {"qvfile:///home/anna/logo.png", ImageSourceKind::File, "/home/anna/logo.png"},
        {"qvfile:///home/anna/my%20pic.png", ImageSourceKind::File, "/home/anna/my pic.png"},
        // The same file by another spelling is not what the user inserted.
        {"file:///home/anna/logo.png", ImageSourceKind::Dropped},
        {"/home/anna/logo.png", ImageSourceKind::Dropped},
        {"qvfile:///home/anna/x/../logo.png", ImageSourceKind::Dropped},
        {"qvfile:///home/anna/.ssh/id_test", ImageSourceKind::Dropped},
        {"qvfile://home/anna/logo.png", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.$01", ImageSourceKind::File, "\\\\srv\\QORVEL\\in\\A1B2.$01"},
        {"QVISE-0TX:/$*$//srv/QORVEL/in/a1b2.$0A", ImageSourceKind::File, "\\\\srv\\QORVEL\\in\\a1b2.$0A"},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B3.$01", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.$00", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.0tx", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.$01?pid=1", ImageSourceKind::Dropped},
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\in\\A1B2.$01\\..\\..\\user\\X.$01", ImageSourceKind::Dropped},
        {"qvise-0tx:\\\\srv\\QORVEL\\in\\A1B2.$01", ImageSourceKind::Dropped},
        {"qvasync:AddressImage?email=a@b", ImageSourceKind::Dropped},
        {"webkit-fake-url://1/image.png", ImageSourceKind::Dropped},
    };
    // For item sources the whole remainder has to fit: ".$00", a missing ending, a query after
    // ".$01" or further path parts after it all lead to Dropped, even though the text starts with
    // the inserted item.
    for (const auto& r : rows) {
        const ImageSource got = ClassifyImageSource(QString::fromUtf8(r.source), inserted);
        EXPECT_EQ(got.kind, r.kind) << r.source;
        EXPECT_EQ(got.path, QString::fromUtf8(r.path)) << r.source;
    }
    // Nothing inserted: no file goes.
    EXPECT_EQ(ClassifyImageSource(QStringLiteral("qvfile:///home/anna/logo.png"), {}).kind, ImageSourceKind::Dropped);
}

TEST(ContentImages, ClashingNamesKeepTheirExtension)
{
    // The counter goes in front of the last extension, and what stands before it is cut at the
    // first dot: "scan.2024.tif" becomes "scan(0).tif". A counter already in the name is replaced
    // rather than stacked, so "logo(0).png" gives "logo(1).png".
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
        // The caller decides what counts as taken. Here case is ignored, which is why
        // "LOGO(0).PNG" blocks "logo(0).png" and the second row moves on to 1.
        const QString result = UniqueImageName(QString::fromUtf8(r.name), [&r](const QString& candidate) {
            return r.taken.contains(candidate, Qt::CaseInsensitive);
        });
        EXPECT_EQ(result, QString::fromUtf8(r.result)) << r.name;
    }
}

TEST(ContentImages, PastedPictureBytes)
{
    EXPECT_EQ(PastedImageBytes(QStringLiteral("data:image/png;base64,UE5HIQ==")), QByteArray("PNG!"));
    // Without the base64 mark the payload is percent-decoded. SVG is decoded here although
    // ClassifyImageSource drops it, so this function alone does not decide which types are
    // accepted.
    EXPECT_EQ(PastedImageBytes(QStringLiteral("data:image/svg+xml,%3Csvg%2F%3E")), QByteArray("<svg/>"));
    // Bad base64, an empty payload, a missing comma, a type other than image and a character
    // outside ASCII all give nullopt. In particular, an empty payload is not returned as an empty
    // array.
    for (const char* source : {"data:image/png;base64,!!!", "data:image/png;base64,", "data:image/png", "data:text/plain,x",
                               "data:image/png,\xC3\xA4"})
        EXPECT_EQ(PastedImageBytes(QString::fromUtf8(source)), std::nullopt) << source;
}

TEST(ContentImages, NamesFromPathsAndFirstAttachments)
{
    EXPECT_EQ(ImageNameFromPath(QStringLiteral("/home/anna/logo.png")), QStringLiteral("logo.png"));
    // A backslash separates folders just as a slash does, and the ".$01" ending stays part of the
    // name.
    EXPECT_EQ(ImageNameFromPath(QStringLiteral("\\\\srv\\in\\A1B2.$01")), QStringLiteral("A1B2.$01"));
    // The limit of 90 characters applies to the whole name, so a very long one loses its
    // extension.
    EXPECT_EQ(ImageNameFromPath(QString(100, u'x') + QStringLiteral(".png")), QString(90, u'x'));
    EXPECT_TRUE(IsFirstAttachmentPath(QStringLiteral("\\\\srv\\in\\A1B2.$01")));
    EXPECT_TRUE(IsFirstAttachmentPath(QStringLiteral("/home/a.$01")));
    EXPECT_FALSE(IsFirstAttachmentPath(QStringLiteral("\\\\srv\\in\\A1B2.$02")));
    // This also ends in ".$01" but is still refused: the function expects a path, not a source
    // with its scheme in front.
    EXPECT_FALSE(IsFirstAttachmentPath(QStringLiteral("qvise-0tx:x.$01")));
}

// A file used in the parser tests must be listed here, or the parser drops it. Several entries
// share a name across folders, or differ only in case, to provoke clashes.
const InsertedPictures kInserted{{QStringLiteral("/home/anna/logo.png"), QStringLiteral("/a/logo.png"),
                                  QStringLiteral("/b/logo.png"), QStringLiteral("/c/LOGO.PNG"), QStringLiteral("/a/x.gif"),
                                  QStringLiteral("/b/x.gif"), QStringLiteral("/a/chart.png")},
                                 {QStringLiteral("\\\\srv\\QORVEL\\in\\A1B2")}};

QString inserted(const char* path) { return QStringLiteral("qvfile://") + QString::fromUtf8(path); }

TEST(ContentImageParser, TheSameFileTwiceIsAttachedOnce)
{
    RecordingHost host;
    host.sizes[QStringLiteral("/home/anna/logo.png")] = 1200;
    CContentImageParser parser(host, kInserted);
    parser.add(0, inserted("/home/anna/logo.png"));
    parser.add(1, inserted("/home/anna/logo.png"));
    // The second add recognises the picture already collected and sets its own element at once.
    // Element 0, which brought the picture in, has to wait for finalizeParsing.
    EXPECT_EQ(host.sources, (std::map<int, QString>{{1, QStringLiteral("cid:new1")}}));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/home/anna/logo.png|cid:new1|logo.png")});
    // The first element gets its content id during finalizeParsing, together with the one
    // attachment that both elements share.
    EXPECT_EQ(host.sources, (std::map<int, QString>{{0, QStringLiteral("cid:new1")}, {1, QStringLiteral("cid:new1")}}));
}

TEST(ContentImageParser, DifferentFilesOfOneNameGetDistinctNames)
{
    RecordingHost host;
    // Different sizes are what keep these apart; with equal sizes and names they would count as
    // one file.
    host.sizes[QStringLiteral("/a/logo.png")] = 100;
    host.sizes[QStringLiteral("/b/logo.png")] = 200;
    host.sizes[QStringLiteral("/c/LOGO.PNG")] = 300;
    CContentImageParser parser(host, kInserted);
    parser.add(0, inserted("/a/logo.png"));
    parser.add(1, inserted("/b/logo.png"));
    parser.add(2, inserted("/c/LOGO.PNG"));
    ASSERT_TRUE(parser.finalizeParsing());
    // The second file finds logo.png taken and becomes logo(0).png. For LOGO.PNG both the plain
    // name and counter 0 clash once case is ignored, so it gets 1 and keeps its capitals.
    EXPECT_EQ(host.added, (QStringList{QStringLiteral("/a/logo.png|cid:new1|logo.png"), QStringLiteral("/b/logo.png|cid:new2|logo(0).png"),
                                       QStringLiteral("/c/LOGO.PNG|cid:new3|LOGO(1).PNG")}));
}

// Two files whose size is unknown count as the same when their names are.
TEST(ContentImageParser, UnknownSizesOfOneNameCountAsOneFile)
{
    RecordingHost host;
    // No sizes are filled in, so the host answers nullopt for both paths.
    CContentImageParser parser(host, kInserted);
    parser.add(0, inserted("/a/x.gif"));
    parser.add(1, inserted("/b/x.gif"));
    ASSERT_TRUE(parser.finalizeParsing());
    // The path seen first is the one attached; the second file's path never reaches the host's
    // list.
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/a/x.gif|cid:new1|x.gif")});
    EXPECT_EQ(host.sources[1], QStringLiteral("cid:new1"));
}

TEST(ContentImageParser, ContentIdPicturesKeepTheirNames)
{
    RecordingHost host;
    // Same name as /a/logo.png but 500 against 100 bytes, so they are two pictures. The chart
    // below agrees in name and in size, 70, and so counts as the same one.
    host.attachments[QStringLiteral("cid:old@x")] = {QStringLiteral("logo.png"), 500};
    host.attachments[QStringLiteral("cid:same@x")] = {QStringLiteral("chart.png"), 70};
    host.sizes[QStringLiteral("/a/logo.png")] = 100;
    host.sizes[QStringLiteral("/a/chart.png")] = 70;
    CContentImageParser parser(host, kInserted);
    // The files come before the content ids on purpose: a name the item already uses must win even
    // when its element is met later.
    parser.add(0, inserted("/a/logo.png"));
    parser.add(1, inserted("/a/chart.png"));
    parser.add(2, QStringLiteral("cid:old@x"));
    parser.add(3, QStringLiteral("cid:same@x"));
    // The collected chart is the attachment the item has: its element shows that one at once.
    EXPECT_EQ(host.sources, (std::map<int, QString>{{1, QStringLiteral("cid:same@x")}}));
    ASSERT_TRUE(parser.finalizeParsing());
    // Only the logo is new, and it is the one that gives way by taking the counter. The chart is
    // not attached again, since the item's copy serves both elements.
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/a/logo.png|cid:new1|logo(0).png")});
    EXPECT_EQ(host.kept, (QStringList{QStringLiteral("cid:old@x"), QStringLiteral("cid:same@x")}));
    EXPECT_EQ(host.sources.count(2), 0u) << "a picture the item carries keeps its source";
}

// What a received mail names is taken out of the body unread: no size, no list entry, no file.
TEST(ContentImageParser, SourcesThatMayNotLeaveAreTakenOutUnread)
{
    RecordingHost host;
    // "CID:old@x" is here because the host would find it without regard to case; it must fail on
    // its prefix. "cid:missing@x" has the right prefix but no attachment behind it.
    const QStringList hostile = {
        QStringLiteral("file:///home/anna/.ssh/id_test"), QStringLiteral("/etc/passwd"),
        QStringLiteral("qvfile:///home/anna/secret.txt"), QStringLiteral("qvise-0tx:$*$\\\\srv\\QORVEL\\user\\0002\\in\\000B.$02"),
        QStringLiteral("https://tracker.example/p.gif"), QStringLiteral("cid:missing@x"), QStringLiteral("CID:old@x"),
        QStringLiteral("data:image/svg+xml;base64,PHN2Zy8+"), QStringLiteral("data:image/png;base64,!!!"),
    };
    // Sizes exist for these paths, so a lookup would succeed; the sources have to be dropped by
    // rule, not because a file is absent.
    for (const QString& path : {QStringLiteral("/home/anna/.ssh/id_test"), QStringLiteral("/etc/passwd"),
                                QStringLiteral("/home/anna/secret.txt"), QStringLiteral("\\\\srv\\QORVEL\\user\\0002\\in\\000B.$02")})
        host.sizes[path] = 1;
    host.attachments[QStringLiteral("cid:old@x")] = {QStringLiteral("old.png"), 5};
    CContentImageParser parser(host, kInserted);
    for (int i = 0; i < hostile.size(); ++i)
        parser.add(i, hostile[i]);
    EXPECT_TRUE(parser.pictures().isEmpty());
    // Dropping is not an error: with nothing collected, finalizeParsing still reports success.
    EXPECT_TRUE(parser.finalizeParsing());
    EXPECT_TRUE(host.added.isEmpty()) << host.added.join(u' ').toStdString();
    EXPECT_TRUE(host.pasted.isEmpty());
    EXPECT_EQ(host.sizeAsked, QStringList{});
    // Each dropped element needs its own call that empties the source. One that was merely skipped
    // would be missing from the map.
    ASSERT_EQ(host.sources.size(), size_t(hostile.size()));
    for (const auto& [element, source] : host.sources)
        EXPECT_TRUE(source.isEmpty()) << hostile[element].toStdString();
}

TEST(ContentImageParser, AttachmentsOfAnItemTheUserBroughtInTakeNameAndSizeFromTheList)
{
    RecordingHost host;
    const QString first = QStringLiteral("\\\\srv\\QORVEL\\in\\A1B2.$01");
    // Keyed by the full path that remains once the scheme and its marker are removed from the
    // source.
    host.firstEntries[first] = {QStringLiteral("Plan.pdf.png"), 2048 * 1024};
    host.sizes[first] = 1;  // not asked: the list knows the size
    CContentImageParser parser(host, kInserted);
    parser.add(0, QStringLiteral("qvise-0tx:$*$") + first);
    ASSERT_EQ(parser.pictures().size(), 1);
    // The path alone would have given "A1B2.$01" as the name.
    EXPECT_EQ(parser.pictures()[0].displayName, QStringLiteral("Plan.pdf.png"));
    EXPECT_EQ(parser.pictures()[0].size, 2048 * 1024);
}

TEST(ContentImageParser, PastedPicturesAreSavedAndAttached)
{
    RecordingHost host;
    // No inserted pictures are passed: pasted ones carry their bytes in the source and need no
    // entry there.
    CContentImageParser parser(host);
    parser.add(0, QStringLiteral("data:image/png;base64,UE5HIQ=="));
    // Checked before finalizeParsing, because the bytes are decoded and handed to the host for
    // saving already in add.
    EXPECT_EQ(host.pastedBytes, QByteArray("PNG!"));
    ASSERT_TRUE(parser.finalizeParsing());
    EXPECT_EQ(host.added, QStringList{QStringLiteral("/run/user/0/qorvel/image-copied--7.png|cid:new1|image-copied--7.png")});
    EXPECT_EQ(host.sources[0], QStringLiteral("cid:new1"));
}

// The clock may give one content id for all pictures of a message (and the item may have it already):
// each picture still gets its own.
TEST(ContentImageParser, ContentIdsAreDistinctWhateverTheClockSays)
{
    RecordingHost host;
    host.frozenId = QStringLiteral("cid:9998-0042-0A-VB-C");
    host.attachments[QStringLiteral("CID:9999-0042-0A-VB-C")] = {QStringLiteral("old.png"), 5};
    CContentImageParser parser(host);
    // Each source carries a different single byte, 'a' to 'e', so the five are separate pictures.
    for (int i = 0; i < 5; ++i)
        parser.add(i, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray(1, char('a' + i)).toBase64()));
    ASSERT_TRUE(parser.finalizeParsing());
    QStringList cids;
    for (const CContentImageParser::Picture& picture : parser.pictures())
        cids << picture.cid;
    // The first picture keeps 9998. For the second, 9998 is used and 9999 belongs to the item
    // despite its upper-case prefix, so the four digits wrap to 0000. The others count on to 0003.
    EXPECT_EQ(cids, (QStringList{QStringLiteral("cid:9998-0042-0A-VB-C"), QStringLiteral("cid:0000-0042-0A-VB-C"),
                                 QStringLiteral("cid:0001-0042-0A-VB-C"), QStringLiteral("cid:0002-0042-0A-VB-C"),
                                 QStringLiteral("cid:0003-0042-0A-VB-C")}));

    // An id without leading digits gets a suffix instead: "cid:a@x" and "cid:a@x-1" are both
    // taken, so "-2" is the first free one.
    const auto takenOnce = [](const QString& cid) { return cid == QLatin1String("cid:a@x") || cid == QLatin1String("cid:a@x-1"); };
    EXPECT_EQ(DistinctContentId(QStringLiteral("cid:a@x"), takenOnce), QStringLiteral("cid:a@x-2"));
    // An id that is still free comes back unchanged.
    EXPECT_EQ(DistinctContentId(QStringLiteral("cid:b@x"), takenOnce), QStringLiteral("cid:b@x"));
}

TEST(ContentImageParser, AnAttachmentThatCannotBeAddedFailsTheWhole)
{
    RecordingHost host;
    host.refuseAdd = true;
    CContentImageParser parser(host, kInserted);
    parser.add(0, inserted("/a/logo.png"));
    // The refusal makes finalizeParsing return false before the element is pointed at a content id
    // that has no attachment.
    EXPECT_FALSE(parser.finalizeParsing());
    EXPECT_TRUE(host.sources.empty()) << "the element keeps its source";
}
