// The attachment list file: the 208-byte entry with every field at its offset as a save writes it,
// the name cutting and size rules, the names of list, side and temporary files, single entries read
// from the server, and list files that are cut short or too long.
#include "AttachmentFixture.h"
#include "Platform/WireBytes.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>

namespace {

// Copies the whole entry, so a comparison also covers the reserved bytes and the zeros behind a
// text, which the accessors do not show.
QByteArray entryBytes(const TBinFileHdr& e)
{
    return QByteArray(reinterpret_cast<const char*>(e.bytes()), TBinFileHdr::kSize);
}

// QByteArray::mid stops at the end of the entry, so an entry that is too short fails the
// comparison instead of being read past its end.
QByteArray field(const QByteArray& entry, int offset, int size)
{
    return entry.mid(offset, size);
}

// The bytes of a text field: the text and zeros to its width.
QByteArray padded(const QByteArray& text, int width)
{
    // A text must not be longer than the width: with a negative count no zeros are added and the
    // text comes back at its own length. "Jahresbe.doc" has 12 bytes, so in the 13-byte ShortName
    // one zero follows.
    return text + QByteArray(width - text.size(), '\0');
}

}  // namespace

// Saves one new attachment through the list and then checks the raw list file on the server's
// disk, so that a mistake made the same way in writing and reading cannot hide. The checked fields
// leave no gap: 2 + 2 + 51 + 4 + 13 + 5 + 4 + 4 + 119 + 4 = 208 bytes.
TEST(AttachmentList, EntryWrittenBySaveHoldsEveryFieldAtItsOffset)
{
    AttachSession s;
    // The item starts without attachments, so the new one is the only entry and its bytes go to
    // side file $01.
    const DevStoredMail stored = s.put({});
    auto item = s.open(stored);
    ASSERT_NE(item, nullptr);
    auto list = s.listOf(item);
    // The stem is longer than 8 bytes and the extension longer than 3, so ShortName has to differ
    // from FileName; the 1234 bytes come back as FileSize.
    const QString source = s.localFile(QStringLiteral("Jahresbericht 2024.docx"), QByteArray(1234, 'j'));
    CApiAttachmentPtr a = list->newAddWithPath(source, QStringLiteral("Bericht f\u00fcr Bernd"));
    ASSERT_NE(a, nullptr);
    a->setFlagsN(0x4001);  // flags without a meaning of their own are carried
    ASSERT_EQ(list->save(), ATTACH_SAVE_DONE);

    const QByteArray entry = s.sideFile(stored, QStringLiteral("$00"));
    ASSERT_EQ(entry.size(), 208);
    const auto* b = reinterpret_cast<const uint8_t*>(entry.constData());
    EXPECT_EQ(field(entry, 0, 2), QByteArray(2, '\0')) << "Reserve1";
    EXPECT_EQ(wire::u16(b, 2), 0x4001) << "Flags";
    EXPECT_EQ(field(entry, 4, 51), padded("Bericht f\x81r Bernd", 51)) << "Description, DOS Latin 1";
    EXPECT_EQ(wire::u32(b, 55), a->slFileTime()) << "FileTime";
    // Without this check the comparison before it would also pass if both the entry and the
    // attachment held a time of 0.
    EXPECT_NE(a->slFileTime(), 0u);
    EXPECT_EQ(field(entry, 59, 13), padded("Jahresbe.doc", 13)) << "ShortName";
    EXPECT_EQ(field(entry, 72, 5), QByteArray(5, '\0')) << "Reserve2, Reserve3";
    EXPECT_EQ(wire::u32(b, 77), 1234u) << "FileSize";
    EXPECT_EQ(field(entry, 81, 4), QByteArray(4, '\0')) << "Reserve4";
    EXPECT_EQ(field(entry, 85, 119), padded("Jahresbericht 2024.docx", 119)) << "FileName";
    EXPECT_EQ(field(entry, 204, 4), QByteArray(4, '\0')) << "Reserve5";
    EXPECT_EQ(s.sideFile(stored, QStringLiteral("$01")), QByteArray(1234, 'j'));

    // The file time is the source's status-change time in server time.
    const QFileInfo info(source);
    // The expected time may carry a fraction while slFileTime is a whole number; the tolerance of
    // 1.0 takes up the rounding.
    const double expected = DateCustom::qorvelTime(info.metadataChangeTime().toUTC());
    EXPECT_NEAR(double(a->slFileTime()), expected, 1.0);
}

TEST(AttachmentList, NameCutting)
{
    const QByteArray name130 = QByteArray(125, 'a') + ".abcd";  // a five-byte extension, no other dot
    // A name over 118 bytes loses the end of its stem: 130 bytes with the 5-byte ".abcd" keep 118
    // - 5 = 113 bytes of stem. With a 117-byte extension one stem byte is left; with 118 bytes
    // none would be, so the name is simply cut after 118. The short name is 8 bytes before the
    // last dot and 3 after it, and empty without a dot. It takes a dot in a folder too:
    // "dir.v2/nnn" gives "dir" and "v2/".
    const struct
    {
        const char* what;
        QString name;
        // The expected bytes as DOS Latin 1. The literals are split after \xe1 because the "e"
        // that follows is a hex digit and would otherwise become part of the escape.
        QByteArray stored;
        QByteArray shortName;
    } cases[] = {
        {"short", QStringLiteral("Angebot.pdf"), "Angebot.pdf", "Angebot.pdf"},
        {"long stem, long extension", QStringLiteral("Jahresbericht.docx"), "Jahresbericht.docx", "Jahresbe.doc"},
        {"no dot", QStringLiteral("README"), "README", ""},
        {"two dots", QStringLiteral("a.b.c"), "a.b.c", "a.b.c"},
        {"DOS Latin 1", QStringLiteral("Gr\u00fc\u00dfe.txt"), "Gr\x81\xe1" "e.txt", "Gr\x81\xe1" "e.txt"},
        {"118 bytes stay", QString(114, QLatin1Char('x')) + QStringLiteral(".pdf"), QByteArray(114, 'x') + ".pdf",
         "xxxxxxxx.pdf"},
        {"130 bytes keep their extension", QString::fromLatin1(name130), QByteArray(113, 'a') + ".abcd", "aaaaaaaa.abc"},
        {"no extension: the first 118 bytes", QString(130, QLatin1Char('n')), QByteArray(118, 'n'), ""},
        {"extension of 117 bytes", QString(20, QLatin1Char('b')) + QLatin1Char('.') + QString(116, QLatin1Char('e')),
         "b." + QByteArray(116, 'e'), "b.eee"},
        {"extension of 118 bytes: the first 118 bytes", QString(20, QLatin1Char('b')) + QLatin1Char('.') + QString(117, QLatin1Char('e')),
         QByteArray(20, 'b') + '.' + QByteArray(97, 'e'), "bbbbbbbb.eee"},
        {"a dot in a folder is no extension", QStringLiteral("dir.v2/") + QString(130, QLatin1Char('n')),
         "dir.v2/" + QByteArray(111, 'n'), "dir.v2/"},
        {"backslash separates too", QStringLiteral("dir.v2\\") + QString(130, QLatin1Char('n')),
         "dir.v2\\" + QByteArray(111, 'n'), "dir.v2\\"},
    };
    for (const auto& c : cases) {
        TBinFileHdr e;
        EXPECT_TRUE(SetBfxFileName(e, c.name)) << c.what;
        // Gets nothing but the entry, so the name must have been set before: the short name is
        // made from the stored, already cut FileName.
        SetBfxShortName(e);
        EXPECT_EQ(e.FileName(), c.stored) << c.what;
        EXPECT_LE(e.FileName().size(), 118) << c.what;
        // Byte 203 is the last of FileName, which covers 85 to 203. A name of the full 118 bytes
        // ends at 202 and leaves it zero.
        EXPECT_EQ(e.bytes()[85 + 118], 0) << c.what << ": the field ends with a NUL";
        EXPECT_EQ(e.ShortName(), c.shortName) << c.what;
        QString back;
        // The macro takes both values by reference, so "back" is compared after the call has
        // filled it: the returned name and the one in the parameter must agree.
        EXPECT_EQ(GetBfxFileName(e, back), back);
        QString expectedBack;
        // Worked out from the stored bytes and not from c.name, because a cut name cannot give the
        // full one back.
        ConvertDOSLatinUTF8(c.stored.constData(), expectedBack);
        EXPECT_EQ(back, expectedBack) << c.what;
    }

    // A name without a DOS Latin 1 form of at most 400 bytes leaves the entry as it was.
    TBinFileHdr e;
    // A known name goes in first, so that a refused call which cleared or half filled the field
    // would be noticed.
    ASSERT_TRUE(SetBfxFileName(e, QStringLiteral("before.txt")));
    // 401 letters and ".txt" make 405 bytes, over the 400 that are accepted; such a name is
    // refused as a whole, not cut.
    EXPECT_FALSE(SetBfxFileName(e, QString(401, QLatin1Char('z')) + QStringLiteral(".txt")));
    EXPECT_EQ(e.FileName(), "before.txt");
}

TEST(AttachmentList, NameOfAnEntryAndItsBoundedFields)
{
    TBinFileHdr e;
    e.setShortName("KURZ.TXT");
    QString name;
    EXPECT_EQ(GetBfxFileName(e, name), QStringLiteral("KURZ.TXT")) << "an empty FileName shows the short name";
    // Fields filled to their end without a NUL are read up to their end, never beyond.
    std::fill_n(e.bytes() + 85, 119, uint8_t('n'));
    // 4 + 51 = 55 and 85 + 119 = 204, so each fill ends right before the next field. The name read
    // back has 119 characters, one more than SetBfxFileName stores.
    std::fill_n(e.bytes() + 4, 51, uint8_t('d'));
    EXPECT_EQ(GetBfxFileName(e, name), QString(119, QLatin1Char('n')));
    EXPECT_EQ(e.Description(), QByteArray(51, 'd'));
    // A first byte of 0x01 makes the rest of the field be read as UTF-8 instead of DOS Latin 1;
    // the mark itself is not part of the name.
    e.bytes()[85] = 0x01;  // a server text in UTF-8
    // The 7 bytes are two for the letter, four for ".txt" and the closing NUL. The NUL is needed,
    // as the field behind it still holds the "n" bytes filled in above.
    std::memcpy(e.bytes() + 86, "\xc3\xa4.txt", 7);
    EXPECT_EQ(GetBfxFileName(e, name), QStringLiteral("\u00e4.txt"));
}

// Sizes below 2^31 are stored in bytes; from there on the field counts KiB and flag 0x80 says so.
// 2^31 becomes 2^31 / 1024 = 2097152. 2^50 would need 2^40 KiB, which does not fit into 32 bits,
// so the largest count is stored; a negative size becomes 0.
TEST(AttachmentList, SizeRule)
{
    const int64_t two31 = int64_t(1) << 31;
    const struct
    {
        int64_t size;
        uint32_t field;
        bool inKiB;
        // The division rounds down, so up to 1023 bytes are lost: 2^31 + 1023 is stored as 2097152
        // and reads back as 2^31.
        int64_t readBack;
    } cases[] = {
        {0, 0, false, 0},
        {1, 1, false, 1},
        {two31 - 1, uint32_t(two31 - 1), false, two31 - 1},
        {two31, 2097152, true, two31},
        {two31 + 1023, 2097152, true, two31},
        {int64_t(3) << 40, uint32_t(3) << 30, true, int64_t(3) << 40},
        {int64_t(1) << 50, UINT32_MAX, true, int64_t(UINT32_MAX) * 1024},
        {-5, 0, false, 0},
    };
    for (const auto& c : cases) {
        TBinFileHdr e;
        // The entry starts with the opposite of the expected 0x80, so the call has to set the bit
        // in one case and clear it in the other, and not just leave it alone. 0x0008 must survive
        // both.
        e.setFlags(c.inKiB ? 0x0008 : 0x0088);  // 0x80 follows the size, other bits stay
        SetBfxFileSize(e, c.size);
        EXPECT_EQ(e.FileSize(), c.field) << c.size;
        EXPECT_EQ(e.Flags(), c.inKiB ? 0x0088 : 0x0008) << c.size;
        EXPECT_EQ(GetBfxFileSize(e), c.readBack) << c.size;
    }
}

// The number is written in upper-case hex with at least two digits: 10 gives 0A, 255 gives FF and
// 256 gives 100. Number 0 is the list file, so side files start at 1. An extension on the last
// path component is replaced, not added to.
TEST(AttachmentList, FileNames)
{
    const QString item = QStringLiteral("\\\\QV\\QORVEL\\ARCHIVE\\user\\00000007\\in\\0000002A");
    const struct
    {
        QString got;
        QString expected;
    } cases[] = {
        {BinFileListPath(item), item + QStringLiteral(".$00")},
        {BinFileSidePath(item, 1), item + QStringLiteral(".$01")},
        {BinFileSidePath(item, 10), item + QStringLiteral(".$0A")},
        {BinFileSidePath(item, 255), item + QStringLiteral(".$FF")},
        {BinFileSidePath(item, 256), item + QStringLiteral(".$100")},
        {BinFileTempPath(item, 1), item + QStringLiteral(".Y01")},
        {BinFileTempPath(item, 0x1A0), item + QStringLiteral(".Y1A0")},
        // From the list path the same names come.
        {BinFileSidePath(item + QStringLiteral(".$00"), 11), item + QStringLiteral(".$0B")},
        // A "$" or "." in a folder name stays as it is.
        {BinFileSidePath(QStringLiteral("\\\\QV\\QORVEL\\$remind$\\R1.V2\\0001.$00"), 2),
         QStringLiteral("\\\\QV\\QORVEL\\$remind$\\R1.V2\\0001.$02")},
        {BinFileListPath(QStringLiteral("\\\\QV\\QORVEL\\$remind$\\0001")), QStringLiteral("\\\\QV\\QORVEL\\$remind$\\0001.$00")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(AttachmentList, SingleEntriesFromTheServer)
{
    AttachSession s;
    const DevStoredMail stored = s.put({attachment(QStringLiteral("eins.txt"), "1"), attachment(QStringLiteral("zwei.txt"), "22")});
    const QString listFile = s.local(stored.item + QStringLiteral(".$00"));
    const QByteArray two = s.sideFile(stored, QStringLiteral("$00"));
    // Two entries of 208 bytes. The check comes first because mid(208) of a shorter list would
    // give a shorter comparison value.
    ASSERT_EQ(two.size(), 416);

    TBinFileHdr e;
    ASSERT_TRUE(GetBinFileHeader(s.account, e, 1, stored.item));
    // Entry 1 starts at 1 * 208, so bytes 208 to 415 of the list file must come back unchanged.
    EXPECT_EQ(entryBytes(e), two.mid(208));
    QString name;
    EXPECT_EQ(GetBfxFileName(e, name), QStringLiteral("zwei.txt"));

    // 415 bytes hold one entry: the second is not whole, and the buffer comes back zeroed.
    {
        QFile f(listFile);
        // 415 = 208 + 207, one byte short of the second entry. QFile::resize works by name without
        // opening the file, so nothing is held open when the server reads it.
        ASSERT_TRUE(f.resize(415));
    }
    EXPECT_TRUE(GetBinFileHeader(s.account, e, 0, stored.item));
    // Dirties the buffer, so the zeros found after the refused read must come from that call.
    e.setFlags(0xFFFF);
    EXPECT_FALSE(GetBinFileHeader(s.account, e, 1, stored.item));
    EXPECT_EQ(entryBytes(e), QByteArray(208, '\0'));
    // Entry 2 would start at byte 416, behind the end of the file. This index, a negative one and
    // a missing item are all answered with false.
    EXPECT_FALSE(GetBinFileHeader(s.account, e, 2, stored.item));
    EXPECT_FALSE(GetBinFileHeader(s.account, e, -1, stored.item));
    EXPECT_FALSE(GetBinFileHeader(s.account, e, 0, s.inbox() + QStringLiteral("\\NOSUCH")));
    EXPECT_EQ(entryBytes(e), QByteArray(208, '\0'));

    // The list file opened from the item's path; closed again, so the item can be renamed.
    const SLFILE file = OpenBinFile(s.account, stored.item, 0);
    ASSERT_NE(file, nullptr);
    // The length is that of the file as it is, with the cut second entry counted in.
    EXPECT_EQ(SLFileLength(file), 415);
    EXPECT_EQ(SLCloseFile(file), 0);
}

// Each case overwrites the list file of a freshly stored item and opens the item. Whole entries
// count and a cut rest is ignored: 415 bytes give one entry, 100 bytes none. Above 256 entries
// nothing is taken over, not even the first 256.
TEST(AttachmentList, ListFilesCutShortOrTooLong)
{
    AttachSession s;
    const DevMailAttachment one = attachment(QStringLiteral("a.bin"), "A", QStringLiteral("erste"), 0x0001, 111);
    const QByteArray entry = DevMailFixture::listEntry(one);
    // An entry whose size counts KiB, with the largest count.
    QByteArray huge = DevMailFixture::listEntry(attachment(QStringLiteral("gross.iso"), "x"));
    // Patches the raw entry at the offsets of Flags and FileSize; 0x0080 turns the size into a
    // count of KiB.
    wire::put16(reinterpret_cast<uint8_t*>(huge.data()), 2, 0x0080);
    wire::put32(reinterpret_cast<uint8_t*>(huge.data()), 77, UINT32_MAX);

    const struct
    {
        const char* what;
        QByteArray list;
        int count;      // attachments read
        bool saveable;  // the list may be saved over
    } cases[] = {
        {"empty", QByteArray(), 0, true},
        {"one entry and a cut one", entry + entry.left(207), 1, true},
        {"two entries", entry + entry, 2, true},
        {"a rest only", entry.left(100), 0, true},
        {"the size in KiB", huge, 1, true},
        {"256 entries", entry.repeated(256), 256, true},
        {"257 entries", entry.repeated(257), 0, false},
        {"far too long", entry.repeated(5000), 0, false},
    };
    for (const auto& c : cases) {
        const DevStoredMail stored = s.put({one});
        {
            // The inner block closes the file before the item is opened, so the written bytes have
            // reached the disk when the list is read.
            QFile f(s.local(stored.item + QStringLiteral(".$00")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.list);
        }
        const auto before = s.filesOf(stored);
        auto item = s.open(stored);
        auto list = s.listOf(item);
        EXPECT_EQ(list->getCount(), c.count) << c.what;
        // A refused list counts as loaded as well, so isLoaded together with a count of 0 does not
        // mean that the list may be saved.
        EXPECT_TRUE(list->isLoaded()) << c.what;
        if (c.count > 0) {
            CApiAttachmentPtr first = list->copyItemAtIndex(0);
            EXPECT_EQ(first->position(), 0);
            if (c.list.startsWith(huge)) {
                // UINT32_MAX * 1024 needs 42 bits, hence the 64-bit product.
                EXPECT_EQ(first->fileSize(), int64_t(UINT32_MAX) * 1024) << c.what;
            } else {
                EXPECT_EQ(first->strFileName(), QStringLiteral("a.bin")) << c.what;
                EXPECT_EQ(first->strDescription(), QStringLiteral("erste")) << c.what;
                EXPECT_EQ(first->flagsN(), 0x0001) << c.what;
                EXPECT_EQ(first->slFileTime(), 111u) << c.what;
                EXPECT_EQ(first->fileSize(), 1) << c.what;
            }
        }
        if (!c.saveable) {
            // A refused list never replaces what is stored.
            EXPECT_EQ(list->save(), ATTACH_SAVE_FAILED) << c.what;
            EXPECT_EQ(s.filesOf(stored), before) << c.what;
        }
    }
}
