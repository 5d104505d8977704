// The item helper functions: the case tables of the address tests, text conversions, names, paths
// and file kinds, "@@NUMBERLIST" entries, and end to end against the development server the side
// files of an item (copy, delete, attachment lookup by name and by content id) and whole-file copies.
#include "AccountFixture.h"
#include "DevServer/DevServer.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/items/ClientServices.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <utime.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Case tables

struct MailCase
{
    // UTF-8, decoded with fromUtf8 in the loop, because one row holds full-width digits.
    const char* text;
    bool isMail;    // QVIsMailAddress
    bool isMailEx;  // IsMailAddressEx
};

// Both predicates see the same text, so a row also shows where they part: "Anna Berger" passes
// QVIsMailAddress but has no "@", so IsMailAddressEx refuses it.
TEST(ItemHelpers, MailAddressTests)
{
    const MailCase cases[] = {
        {"", true, true},
        {"+49 89 1234 567", false, false},      // digits and blanks: asks IsMailAddressEx
        {"Anna Berger", true, false},           // letters only
        {"anna@example.de", true, true},
        {"anna@example.d", true, false},        // one character behind the dot
        {"anna@example.de.", true, true},       // the first dot after the "@" decides
        {"anna.berger@example", true, false},   // a dot only before the "@"
        {"0891234@x.de", true, true},           // more digits than letters, but an address
        {"0891234@x.d", false, false},
        {"12ab", true, false},                  // as many letters as digits
        {"123ab", false, false},
        {"１２３", true, false},                 // full-width digits are no C-locale digits
    };
    for (const MailCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(QVIsMailAddress(text), c.isMail) << c.text;
        EXPECT_EQ(IsMailAddressEx(text), c.isMailEx) << c.text;
    }
}

// ConvertUnicode has two results: the returned bytes, and the QString parameter, which is written
// just when the text needs the UTF-8 form.
TEST(ItemHelpers, ConvertUnicode)
{
    struct Case
    {
        QString text;
        QByteArray dos;      // with the DOS Latin flag
        QByteArray windows;  // without it
        bool marker;         // UTF-8 behind 0x01 (both flags)
    };
    // The literals are split before the final "e" because a hex escape in C++ takes in every hex
    // digit that follows; "\xE1e" would be read as one escape that is too large for a char. The
    // two byte columns differ from ASCII upwards: "ü" is 0x81 with the DOS flag and 0xFC without
    // it, and the euro sign is 0x7F against 0x80.
    const Case cases[] = {
        {QStringLiteral("Hallo"), "Hallo", "Hallo", false},
        {QString::fromUtf8("Grüße"), "Gr\x81\xE1" "e", "Gr\xFC\xDF" "e", false},
        {QString::fromUtf8("5 €"), "5 \x7F", "5 \x80", false},
        {QString::fromUtf8("Qorvel®"), {}, {}, true},  // the sign exists in DOS Latin 1 all the same
        {QString::fromUtf8("© 2024"), {}, {}, true},
        {QString::fromUtf8("Brand™"), {}, {}, true},
        {QString::fromUtf8("Łódź"), {}, {}, true},
        {QString::fromUtf8("Note 🎵"), {}, {}, true},
        {QChar(1) + QStringLiteral("x"), {}, {}, true},  // single bytes would begin with the marker
        {QString(), "", "", false},
    };
    for (const Case& c : cases) {
        for (const bool dos : {true, false}) {
            // A recognisable old value, so that the single-byte case can prove the parameter was
            // not written, not even cleared.
            QString out = QStringLiteral("untouched");
            const QByteArray bytes = ConvertUnicode(c.text, out, dos);
            if (c.marker) {
                // The flag makes no difference here: a text that needs the marker gives the same
                // bytes for DOS and for Windows.
                EXPECT_EQ(bytes, "\x01" + c.text.toUtf8()) << c.text.toStdString();
                EXPECT_EQ(out, QChar(1) + c.text);
            } else {
                EXPECT_EQ(bytes, dos ? c.dos : c.windows) << c.text.toStdString() << " dos " << dos;
                EXPECT_EQ(out, QStringLiteral("untouched"));
            }
            // The fourth argument must not change the bytes, so an arbitrary value is passed and
            // the result compared with that of the three-argument call.
            QString out4;
            EXPECT_EQ(ConvertUnicode(c.text, out4, dos, 0xDEADBEEF), bytes);
        }
    }
    // The result reads back as the text through the one rule for server texts.
    for (const QString& text : {QString::fromUtf8("Qorvel® ü"), QChar(1) + QStringLiteral("x"), QString(QChar(1))}) {
        QString out;
        // A text that itself starts with 0x01 gets a second one in front: 0x01 "x" is sent as 01
        // 01 78. The reader takes off the first and decodes the rest as UTF-8, which brings the
        // original 0x01 back. Without the extra marker the text's own first character would be
        // lost.
        const QByteArray bytes = ConvertUnicode(text, out, true);
        QString back;
        ConvertDOSLatinUTF8(bytes.constData(), back);
        EXPECT_EQ(back, text);
    }
}

// The line end is appended without looking at what is there: "a\n\n" has two line feeds and comes
// out with three CRLF pairs. A bare LF becomes CRLF, an existing CRLF is not doubled, and a tab
// turns into one blank.
TEST(ItemHelpers, MakePlainTextCRLF)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "\r\n"},
        {"one", "one\r\n"},
        {"a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"a\rb", "a\rb\r\n"},  // a lone CR stays
        {"a\n\n", "a\r\n\r\n\r\n"},
        {"col1\tcol2\r\n", "col1 col2\r\n\r\n"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.in);
        // The text is converted in place, so the input has to be a fresh copy for each row.
        MakePlainTextCRLF(text);
        EXPECT_EQ(text, QString::fromLatin1(c.out)) << c.in;
    }
}

// The name starts behind the leading slashes and backslashes and ends at the next slash, backslash
// or colon. "QSRV:\qorvel" therefore gives "QSRV", and a plain "host" is taken whole.
TEST(ItemHelpers, ServerNameOfAPath)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"\\\\QSRV\\share\\file", "QSRV"},
        {"QSRV:\\qorvel", "QSRV"},
        {"//host/share", "host"},
        {"\\\\\\host\\x", "host"},  // one more backslash is dropped
        {"\\//host/x", "host"},     // a backslash, then the slashes
        {"host", "host"},
        {"\\", ""},
        {"\\\\", ""},
        {"", ""},
        {"x", ""},  // shorter than two characters
    };
    for (const auto& c : cases) {
        // The old content shows that the output is overwritten even when there is no name to find,
        // as with "" and "x".
        QString out = QStringLiteral("stale");
        GetServerNameFromPath(QString::fromLatin1(c.path), out);
        EXPECT_EQ(out, QString::fromLatin1(c.name)) << c.path;
    }
}

// The second argument of CheckFileType is a filter and the result is the kind found, or 0.
// "clip.mov" is a video under FILEKIND_ALL but gives 0 when pictures are asked for. A filter
// outside the known kinds, such as 4 or -1, gives 0 even for a picture.
TEST(ItemHelpers, FileKinds)
{
    const struct
    {
        const char* name;
        int32_t kind;
        int32_t result;
    } cases[] = {
        {"clip.mov", FILEKIND_ALL, FILEKIND_VIDEO},
        {"clip.mov", FILEKIND_PICTURE, 0},
        {"clip.MOV", FILEKIND_VIDEO, FILEKIND_VIDEO},
        {"photo.JPG", FILEKIND_ALL, FILEKIND_PICTURE},
        {"photo.jpeg", FILEKIND_PICTURE, FILEKIND_PICTURE},
        {"scan.Tiff", FILEKIND_PICTURE, FILEKIND_PICTURE},
        {"song.mp3", FILEKIND_AUDIO, FILEKIND_AUDIO},
        {"song.mp3", FILEKIND_PICTURE, 0},
        {"song.aac", FILEKIND_ALL, FILEKIND_AUDIO},
        {"film.mkv", FILEKIND_AUDIO, 0},
        {"report.pdf", FILEKIND_ALL, 0},
        {"README", FILEKIND_ALL, 0},
        {"photo.png", 4, 0},
        {"photo.png", -1, 0},
        {"pictures.png\\notes", FILEKIND_ALL, 0},  // a dot in a folder name is no extension
        {"archive.png.zip", FILEKIND_ALL, 0},
        {"C:\\Bilder\\urlaub.gif", FILEKIND_PICTURE, FILEKIND_PICTURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFileType(QString::fromLatin1(c.name), c.kind), c.result) << c.name << " kind " << c.kind;

    // The list ends with a null pointer instead of having a length. The comparison ignores case
    // and drops a single leading dot: ".Htm" becomes a match for "HTM", while "..htm" keeps one
    // dot and fails. The whole extension must match, so "html" is not found through "HTM".
    const char* const list[] = {"TXT", "HTM", nullptr};
    EXPECT_TRUE(CheckExtension(list, QStringLiteral("txt")));
    EXPECT_TRUE(CheckExtension(list, QStringLiteral(".Htm")));
    EXPECT_FALSE(CheckExtension(list, QStringLiteral("..htm")));
    EXPECT_FALSE(CheckExtension(list, QStringLiteral("")));
    EXPECT_FALSE(CheckExtension(list, QStringLiteral("html")));
}

// Command 12 reaches the same classification through the untyped command interface: the name goes
// in by pointer, the result comes back through the third argument, and the kind is the fourth.
TEST(ItemHelpers, ClientCommand12ClassifiesAFileByItsExtension)
{
    const struct
    {
        const char* name;
        intptr_t kind;
        int32_t result;
    } cases[] = {{"a.png", 1, 1}, {"a.mov", 1, 0}, {"a.mov", 0, 3}, {"a.wav", 2, 2}};
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // -1 is none of the expected results, so a command that reports success without writing
        // the result would be noticed.
        int32_t result = -1;
        // The kind is a number carried in the pointer argument itself, not the address of one;
        // hence the cast by way of intptr_t. The const_cast is needed because the interface takes
        // the name as a non-const pointer.
        EXPECT_TRUE(QVExecCommand(12, const_cast<QString*>(&name), &result, reinterpret_cast<void*>(c.kind)));
        EXPECT_EQ(result, c.result) << c.name;
    }
    int32_t result = -1;
    // Without a name the command reports false and leaves the result variable alone.
    EXPECT_FALSE(QVExecCommand(12, nullptr, &result, reinterpret_cast<void*>(intptr_t(1))));
    EXPECT_EQ(result, -1);
}

// With a comma, the part before the first one is the last name and moves to the end: "Berger,
// Anna, Dr." becomes "Anna, Dr. Berger". Without a comma, the split takes the last word as last
// name and the rest as first name. A single word is a last name and leaves the caller's first name
// as it was.
TEST(ItemHelpers, DisplayNames)
{
    const struct
    {
        const char* name;
        const char* checked;  // CheckDisplayName
        const char* first;    // CheckDisplayNameSplit, the first name starting as "old"
        const char* last;
    } cases[] = {
        {"Berger, Anna", "Anna Berger", "Anna", "Berger"},
        {"  Berger ,Anna  ", "Anna Berger", "Anna", "Berger"},
        {"Berger, Anna, Dr.", "Anna, Dr. Berger", "Anna, Dr.", "Berger"},
        {"Anna Maria Berger", "Anna Maria Berger", "Anna Maria", "Berger"},
        {"Berger", "Berger", "old", "Berger"},
        {"", "", "old", ""},
    };
    for (const auto& c : cases) {
        QString name = QString::fromLatin1(c.name);
        CheckDisplayName(name);
        EXPECT_EQ(name, QString::fromLatin1(c.checked)) << c.name;

        // Different start values for both parts show which of them the split writes. The name
        // passed in is rewritten too, to the same form CheckDisplayName gives.
        QString split = QString::fromLatin1(c.name), first = QStringLiteral("old"), last = QStringLiteral("old");
        CheckDisplayNameSplit(split, first, last);
        EXPECT_EQ(first, QString::fromLatin1(c.first)) << c.name;
        EXPECT_EQ(last, QString::fromLatin1(c.last)) << c.name;
        EXPECT_EQ(split, QString::fromLatin1(c.checked)) << c.name;
    }
    // For a null name the last name is still assigned, as an empty but non-null string, while the
    // first name keeps its old value.
    QString null, first = QStringLiteral("old"), last;
    CheckDisplayNameSplit(null, first, last);
    EXPECT_TRUE(last.isEmpty() && !last.isNull());
    EXPECT_EQ(first, QStringLiteral("old"));
}

TEST(ItemHelpers, AddressesToArray)
{
    // The entry already in the list must survive, since AddressesToArray appends and does not
    // clear.
    QStringList list{QStringLiteral("kept")};
    AddressesToArray("anna@example.de, b ernd@example.de,,m\x81ller@example.de ", list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("anna@example.de"),
                                 QStringLiteral("bernd@example.de"), QString(),
                                 QString::fromUtf8("müller@example.de")}));
    // A null text adds nothing: the one kept entry and the four parsed ones still make 5.
    AddressesToArray(nullptr, list);
    EXPECT_EQ(list.size(), 5);
    QStringList utf8;
    // The leading 0x01 switches the whole text to UTF-8, where C5 82 is "ł". The literal is split
    // because "a" is a hex digit and would otherwise belong to the escape.
    AddressesToArray("\x01\xC5\x82" "a@x.pl", utf8);
    EXPECT_EQ(utf8, QStringList{QString::fromUtf8("ła@x.pl")});
}

// The display-as value 14 decides alone. A null record and a new one are both answered with false,
// and 13 is tested as the direct neighbour.
TEST(ItemHelpers, SQLAddressArchive)
{
    TSendRec record;
    EXPECT_FALSE(IsSQLAddressArchive(nullptr));
    EXPECT_FALSE(IsSQLAddressArchive(&record));
    record.setDisplayAs(14);
    EXPECT_TRUE(IsSQLAddressArchive(&record));
    record.setDisplayAs(13);
    EXPECT_FALSE(IsSQLAddressArchive(&record));
}

// Two hex digits are the minimum width, not a limit: 10 is padded to "$0A", 256 grows to "$100".
TEST(ItemHelpers, SideFileExtensionsAreUpperCaseHex)
{
    EXPECT_EQ(SideFileExtension(0), QStringLiteral("$00"));
    EXPECT_EQ(SideFileExtension(10), QStringLiteral("$0A"));
    EXPECT_EQ(SideFileExtension(255), QStringLiteral("$FF"));
    EXPECT_EQ(SideFileExtension(256), QStringLiteral("$100"));
}

// ---------------------------------------------------------------------------------------------
// "@@NUMBERLIST" entries

std::shared_ptr<CApiAddress> addressOf(int32_t preferred)
{
    auto a = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    // Each number is different, so an entry reveals which field it was taken from: +49 89 1 is the
    // fax, +49 89 2 the second fax, +49 170 3 the SMS number and +49 89 4 the phone.
    a->initializeWithUser(QStringLiteral("Anna"), QStringLiteral("anna@example.de"), QString(),
                          QStringLiteral("+49 89 1"), QStringLiteral("+49 89 2"), QStringLiteral("+49 170 3"),
                          QStringLiteral("+49 89 4"));
    a->setPreferedType(preferred);
    return a;
}

// Builds the address from a server record instead of through the setters, so the preferred type
// can also be a value that is out of range, such as 9.
std::shared_ptr<CApiAddress> addressWithDefault(uint8_t defaultAddress)
{
    TAddrRec rec;
    rec.setDefaultAddress(defaultAddress);
    // The e-mail has to lie under the tag that belongs to the preferred type. For the second
    // e-mail the first one stays empty, so a lookup in the wrong field would find nothing.
    _addstrbyid(rec.Text(), TAddrRec::kTextSize, "anna@example.de", -1,
                defaultAddress == PREFTYPE_SECOND_EMAIL ? ADDR_TAG_SECOND_EMAIL : ADDR_TAG_EMAIL);
    auto a = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    a->initializeWithAddrRec(rec, 1);
    return a;
}

// With usePreferred the address decides on the command, otherwise the kind does. The preferred
// type still matters for a fax asked for by kind: an address that prefers its second fax gives +49
// 89 2, any other tested here +49 89 1.
TEST(ItemHelpers, NumberListEntries)
{
    const struct
    {
        int32_t kind;
        bool usePreferred;
        int32_t preferred;
        const char* entry;
        // By how much the counter must grow. Fax, dirov and SMS entries count, e-mail entries do
        // not.
        uint32_t counted;
    } cases[] = {
        {0, true, PREFTYPE_FAX, "@@NUMBERLIST fax: +49 89 1", 1},
        {0, true, PREFTYPE_SECOND_FAX, "@@NUMBERLIST fax: +49 89 2", 1},
        {0, true, PREFTYPE_EMAIL, "@@NUMBERLIST eMail: anna@example.de", 0},
        {0, true, PREFTYPE_PHONE, "@@NUMBERLIST dirov: +49 89 4", 1},
        {0, true, PREFTYPE_SMS, "@@NUMBERLIST sms: +49 170 3", 1},
        {NUMBERLIST_EMAIL, false, PREFTYPE_FAX, "@@NUMBERLIST eMail: anna@example.de", 0},
        {NUMBERLIST_FAX, false, PREFTYPE_EMAIL, "@@NUMBERLIST fax: +49 89 1", 1},
        {NUMBERLIST_FAX, false, PREFTYPE_SECOND_FAX, "@@NUMBERLIST fax: +49 89 2", 1},
        {NUMBERLIST_DIROV, false, PREFTYPE_EMAIL, "@@NUMBERLIST dirov: +49 89 4", 1},
        {NUMBERLIST_SMS, false, PREFTYPE_EMAIL, "@@NUMBERLIST sms: +49 170 3", 1},
        {7, false, PREFTYPE_EMAIL, "", 0},  // an unknown kind takes an empty value
    };
    for (const auto& c : cases) {
        auto a = addressOf(c.preferred);
        char buffer[kNumberListEntrySize];
        // Starting at 5 instead of 0 shows that the function adds to the counter and does not set
        // it.
        uint32_t counter = 5;
        char* end = FormatNumberListEntry(c.kind, *a, buffer, sizeof buffer, c.usePreferred, &counter);
        EXPECT_STREQ(buffer, c.entry) << c.entry;
        // The result points at the terminating zero, so that a caller can go on writing from
        // there. For the unknown kind 7 that is the start of the buffer, not a null pointer.
        EXPECT_EQ(end, buffer + std::strlen(c.entry));
        EXPECT_EQ(counter, 5 + c.counted) << c.entry;
    }
}

TEST(ItemHelpers, NumberListEntryEdgeCases)
{
    char buffer[kNumberListEntrySize];
    // The counter runs on through the whole test: 1 after the fax without a number, still 1 after
    // the e-mail entries, 2 after the fax that just fits, and unchanged by the refused ones.
    uint32_t counter = 0;

    // A fax recipient without a fax number: an empty entry, counted all the same.
    auto mailOnly = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    mailOnly->initializeWithUser(QStringLiteral("Anna"), QStringLiteral("anna@example.de"));
    EXPECT_EQ(FormatNumberListEntry(NUMBERLIST_FAX, *mailOnly, buffer, sizeof buffer, false, &counter), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(counter, 1u);

    // Preferred type 5 (second e-mail) is e-mail; one above 5 leaves the bare command.
    EXPECT_NE(FormatNumberListEntry(0, *addressWithDefault(5), buffer, sizeof buffer, true, &counter), nullptr);
    EXPECT_STREQ(buffer, "@@NUMBERLIST eMail: anna@example.de");
    // The start of the buffer is returned although the bare command stands in it. A caller that
    // writes on from the returned pointer overwrites the command, so the result pointer and not
    // the buffer's content tells how much was added.
    EXPECT_EQ(FormatNumberListEntry(0, *addressWithDefault(9), buffer, sizeof buffer, true, &counter), buffer);
    EXPECT_STREQ(buffer, "@@NUMBERLIST ");
    EXPECT_EQ(counter, 1u);

    // The value in DOS Latin 1, without line breaks that would start a command line of their own.
    auto tricky = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    // Once CR and LF are gone, the text behind them stays as a harmless part of the same line; the
    // "@@" in the middle is not removed.
    tricky->initializeWithUser(QString(), QString::fromUtf8("m\u00fcller@x.de\r\n@@ARCHIVE= >x"));
    char* end = FormatNumberListEntry(NUMBERLIST_EMAIL, *tricky, buffer, sizeof buffer, false, &counter);
    EXPECT_STREQ(buffer, "@@NUMBERLIST eMail: m\x81ller@x.de@@ARCHIVE= >x");
    EXPECT_EQ(*end, '\0');

    // An entry that does not fit is refused, not cut: a cut number would reach someone else.
    auto longMail = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    longMail->initializeWithUser(QString(), QString(400, QLatin1Char('a')) + QStringLiteral("@x.de"));
    EXPECT_EQ(FormatNumberListEntry(NUMBERLIST_EMAIL, *longMail, buffer, sizeof buffer, false, &counter), nullptr);
    EXPECT_STREQ(buffer, "");
    auto fax = addressOf(PREFTYPE_FAX);
    // The size must include the terminating zero: the entry has 26 characters, so 27 bytes are
    // enough and 26 are refused.
    const size_t exact = std::strlen("@@NUMBERLIST fax: +49 89 1") + 1;
    EXPECT_NE(FormatNumberListEntry(NUMBERLIST_FAX, *fax, buffer, exact, false, &counter), nullptr);
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(FormatNumberListEntry(NUMBERLIST_FAX, *fax, buffer, exact - 1, false, &counter), nullptr);
    EXPECT_EQ(counter, 2u);
}

// ---------------------------------------------------------------------------------------------
// Side files and copies against the development server

QByteArray randomBytes(int n, unsigned seed)
{
    // A fixed seed gives the same bytes in each run, so a failing comparison can be repeated.
    std::mt19937 gen(seed);
    QByteArray out(n, '\0');
    for (char& c : out)
        c = char(gen());
    return out;
}

// One 208-byte attachment list entry with its file name at offset 85.
QByteArray binFileEntry(const QByteArray& fileName)
{
    // The zeros around the name matter: they end it. QByteArray::replace swaps as many bytes as
    // the name has, which keeps the entry at 208 bytes as long as the name is at most 123 bytes
    // long (208 - 85).
    QByteArray entry(208, '\0');
    entry.replace(85, fileName.size(), fileName);
    return entry;
}

struct ItemFiles : InboxSession
{
    // The names in the item folder on the server's disk, as they are spelt there.
    QStringList namesOnServer(const QString& pattern)
    {
        // The result is sorted by name, so a test can compare it with a complete expected list and
        // notice surplus files as well.
        return QDir(onServer(QString())).entryList({pattern}, QDir::Files, QDir::Name);
    }
};

// Numbers 0 to 10 exist and 11 does not, so copying ends there and "$0C" is not reached. The
// return value counts side files without the property file, which makes 11 here.
TEST(ItemHelpersServer, CopySendRecFilesCopiesThePropertyFileAndTheSideFilesUpToTheFirstGap)
{
    ItemFiles s;
    put(s.onServer(QStringLiteral("SRC.0tx")), "props");
    // Going up to 10 brings in the first extension with a letter, "$0A", where decimal numbering
    // or lower-case digits would show.
    for (int n = 0; n <= 10; ++n)
        put(s.onServer(QStringLiteral("SRC.") + SideFileExtension(n)), "side " + QByteArray::number(n));
    put(s.onServer(QStringLiteral("SRC.$0C")), "behind the gap");

    EXPECT_EQ(CopySendRecFiles(s.account, s.path(QStringLiteral("SRC")), s.path(QStringLiteral("DST"))), 11);
    EXPECT_EQ(get(s.onServer(QStringLiteral("DST.0tx"))), "props");
    EXPECT_EQ(get(s.onServer(QStringLiteral("DST.$0A"))), "side 10");
    QStringList expected{QStringLiteral("DST.0tx")};
    for (int n = 0; n <= 10; ++n)
        expected << QStringLiteral("DST.") + SideFileExtension(n);
    // The property file was put in first, but "$" sorts before "0", so the list must be sorted to
    // match the order of the directory listing.
    expected.sort();
    // The names are spelt with upper-case hex digits.
    EXPECT_EQ(s.namesOnServer(QStringLiteral("DST.*")), expected);

    // Without a property file the side files are copied all the same; without any nothing is.
    put(s.onServer(QStringLiteral("NOPROPS.$00")), "list");
    // The result is 1 for the list file alone; a missing property file does not make the copy
    // fail.
    EXPECT_EQ(CopySendRecFiles(s.account, s.path(QStringLiteral("NOPROPS")), s.path(QStringLiteral("COPY"))), 1);
    EXPECT_EQ(get(s.onServer(QStringLiteral("COPY.$00"))), "list");
    EXPECT_EQ(CopySendRecFiles(s.account, s.path(QStringLiteral("NONE")), s.path(QStringLiteral("COPY2"))), 0);
}

TEST(ItemHelpersServer, AFullListOf256AttachmentsIsCopiedAndDeletedWhole)
{
    ItemFiles s;
    // The list itself is "$00" and the attachments are 1 to 256, which makes 257 files. The last
    // one, "$100", has three digits, so a loop that stops at two would lose it.
    for (int n = 0; n <= 256; ++n)
        put(s.onServer(QStringLiteral("FULL.") + SideFileExtension(n)), QByteArray::number(n));
    EXPECT_EQ(CopySendRecFiles(s.account, s.path(QStringLiteral("FULL")), s.path(QStringLiteral("TWIN"))), 257);
    EXPECT_EQ(get(s.onServer(QStringLiteral("TWIN.$100"))), "256");

    EXPECT_EQ(DeleteAllAttachments(s.account, s.path(QStringLiteral("TWIN"))), 257);
    EXPECT_TRUE(s.namesOnServer(QStringLiteral("TWIN.*")).isEmpty());
}

TEST(ItemHelpersServer, DeleteAllAttachmentsStopsAtTheFirstMissingSideFile)
{
    ItemFiles s;
    for (const char* name : {"ITEM.0tx", "ITEM.001", "ITEM.$00", "ITEM.$01", "ITEM.$02", "ITEM.$04"})
        put(s.onServer(QString::fromLatin1(name)), "x");
    // An empty item path deletes nothing and gives 0.
    EXPECT_EQ(DeleteAllAttachments(s.account, QString()), 0);
    // "$00" to "$02" are removed, which makes 3. "$03" is missing, so "$04" stays, and the
    // property file and "ITEM.001" are not side files of this kind and stay as well.
    EXPECT_EQ(DeleteAllAttachments(s.account, s.path(QStringLiteral("ITEM"))), 3);
    EXPECT_EQ(s.namesOnServer(QStringLiteral("ITEM.*")),
              (QStringList{QStringLiteral("ITEM.$04"), QStringLiteral("ITEM.001"), QStringLiteral("ITEM.0tx")}));
}

TEST(ItemHelpersServer, FindAttachmentByName)
{
    ItemFiles s;
    // The position in the list is the number of the side file, counted from 1 because "$00" is the
    // list itself. "Report.PDF" is the second entry and so belongs to "$02".
    QByteArray list = binFileEntry("Agenda.txt") + binFileEntry("Report.PDF");
    // The fillers take places 3 to 9, so the next entry becomes number 10 and its path must end in
    // "$0A", not "$10".
    for (int n = 3; n <= 9; ++n)
        list += binFileEntry("filler" + QByteArray::number(n));
    list += binFileEntry("Gr\x81\xE1" "e.doc");  // entry 10, DOS Latin 1
    // The name lies at bytes 85 to 87 and is complete within the 100 bytes. The search must
    // therefore reject the entry for its length, not because the name is missing.
    list += binFileEntry("cut").left(100);       // a short entry ends the search
    put(s.onServer(QStringLiteral("MAIL.$00")), list);
    const QString listPath = s.path(QStringLiteral("MAIL.$00"));

    QString path = QStringLiteral("untouched");
    EXPECT_TRUE(FindAttachmentByName(s.account, QStringLiteral("report.pdf"), listPath, path));
    EXPECT_EQ(path, s.path(QStringLiteral("MAIL.$02")));
    // The replacement makes the search text "GRÜßE.doc". It differs from the stored name in the
    // case of "Ü" and "E", so ignoring case has to work beyond ASCII, after the entry was decoded
    // from DOS Latin 1.
    EXPECT_TRUE(FindAttachmentByName(s.account, QString::fromUtf8("GRÜSSE.doc").replace(QStringLiteral("SS"), QString::fromUtf8("ß")),
                                     listPath, path));
    EXPECT_EQ(path, s.path(QStringLiteral("MAIL.$0A")));

    // Reset once for the three failing searches that follow; the check after them shows that none
    // of them wrote the path.
    path = QStringLiteral("untouched");
    EXPECT_FALSE(FindAttachmentByName(s.account, QStringLiteral("cut"), listPath, path));
    // The whole file name has to match, extension included.
    EXPECT_FALSE(FindAttachmentByName(s.account, QStringLiteral("Agenda"), listPath, path));
    EXPECT_FALSE(FindAttachmentByName(s.account, QStringLiteral("Agenda.txt"), s.path(QStringLiteral("NONE.$00")), path));
    EXPECT_EQ(path, QStringLiteral("untouched"));

    // A dot in the folder name is left alone.
    ASSERT_TRUE(s.store().makeFolder(s.path(QStringLiteral("Project.X\\"))));
    put(s.onServer(QStringLiteral("Project.X\\MAIL.$00")), binFileEntry("a.txt"));
    EXPECT_TRUE(FindAttachmentByName(s.account, QStringLiteral("A.TXT"), s.path(QStringLiteral("Project.X\\MAIL.$00")), path));
    EXPECT_EQ(path, s.path(QStringLiteral("Project.X\\MAIL.$01")));
}

QByteArray cidEntry(const QByteArray& cid, const QByteArray& name)
{
    // An entry has 255 bytes for the content id and the remaining 100 for the file name, both
    // padded with zeros. A longer text would spill over or lengthen the entry and shift the ones
    // behind it.
    QByteArray entry(355, '\0');
    entry.replace(0, cid.size(), cid);
    entry.replace(255, name.size(), name);
    return entry;
}

// The lookup has two steps. Property 16 turns the content id into a file name, then the attachment
// list turns that name into a number: "photo.1@qorvel" gives "Urlaub.JPG", which matches the third
// entry "urlaub.jpg" without regard to case, hence "PICS.$03".
TEST(ItemHelpersServer, CIDToFileNameFindsTheSideFileOfAPicture)
{
    ItemFiles s;
    DevPropertyMap props;
    props[16] = {PROPTYPE_BINARY, cidEntry("logo@qorvel", "Logo.png") + cidEntry("photo.1@qorvel", "Urlaub.JPG") +
                                      cidEntry("missing@qorvel", "Gone.gif")};
    ASSERT_TRUE(DevPropertyFile::save(s.onServer(QStringLiteral("PICS.0tx")), props));
    // "notes.txt" comes first so that the two orders differ: the logo is the first content id but
    // the second attachment. Taking the position from the property would give "$01" and fail.
    put(s.onServer(QStringLiteral("PICS.$00")), binFileEntry("notes.txt") + binFileEntry("logo.png") +
                                                    binFileEntry("urlaub.jpg"));

    TSendRec record;
    // The item path as the record keeps it, below the archive root.
    QString stem = s.path(QStringLiteral("PICS"));
    QString archiveRoot;
    s.account->parsePath(QStringLiteral("%QA%"), archiveRoot);
    // The next line cuts off the root by its length, which is right only if the path really starts
    // with it. Hence an assertion that ends the test.
    ASSERT_TRUE(stem.startsWith(archiveRoot)) << stem.toStdString() << " " << archiveRoot.toStdString();
    // The record holds "%QA%" in place of the archive root, so CIDToFileName has to expand it
    // before it can open the files.
    const QByteArray tag3 = "%QA%" + stem.mid(archiveRoot.size()).toLatin1();
    _addstrbyid(record.Text(), TSendRec::kTextSize, tag3.constData(), -1, SR_TAG_FILE_NAME);

    QString path, name;
    EXPECT_EQ(CIDToFileName(s.account, &record, QStringLiteral("photo.1@qorvel"), path, &name),
              s.path(QStringLiteral("PICS.$03")));
    EXPECT_EQ(name, QStringLiteral("Urlaub.JPG"));
    // The name parameter is optional and may be null.
    EXPECT_EQ(CIDToFileName(s.account, &record, QStringLiteral("logo@qorvel"), path, nullptr),
              s.path(QStringLiteral("PICS.$02")));

    // The content id matches exactly; a name without a list entry gives no path but its name.
    name = QStringLiteral("untouched");
    EXPECT_TRUE(CIDToFileName(s.account, &record, QStringLiteral("LOGO@qorvel"), path, &name).isEmpty());
    EXPECT_EQ(name, QStringLiteral("untouched"));
    // The name is already written after the first step, so it is set here although no path is
    // found. A caller has to judge success by the returned path.
    EXPECT_TRUE(CIDToFileName(s.account, &record, QStringLiteral("missing@qorvel"), path, &name).isEmpty());
    EXPECT_EQ(name, QStringLiteral("Gone.gif"));

    // No property file, no record.
    TSendRec other;
    _addstrbyid(other.Text(), TSendRec::kTextSize, s.path(QStringLiteral("NONE")).toLatin1().constData(), -1,
                SR_TAG_FILE_NAME);
    EXPECT_TRUE(CIDToFileName(s.account, &other, QStringLiteral("logo@qorvel"), path, &name).isEmpty());
    EXPECT_TRUE(CIDToFileName(s.account, nullptr, QStringLiteral("logo@qorvel"), path, &name).isEmpty());
}

// Each file goes from local to server, from server to server and back to local, and is compared
// after each step, so an error shows at the step that made it.
TEST(ItemHelpersServer, WholeFileCopiesBetweenLocalAndServerFiles)
{
    ItemFiles s;
    const struct
    {
        // Besides the empty file and a single byte, the sizes include 4000, one byte less and
        // twice as much, and 12345, which is three times 4000 plus 345.
        int size;
    } sizes[] = {{0}, {1}, {3999}, {4000}, {8000}, {12345}};
    for (const auto& c : sizes) {
        const QByteArray data = randomBytes(c.size, unsigned(c.size));
        const QString local = s.dir.filePath(QStringLiteral("in.bin"));
        put(local, data);
        // The members of utimbuf are access time, then modification time. They differ, so the
        // checks below can tell that the modification time, 1'500'000'000, was carried over and
        // not the access time.
        const utimbuf stamp{1'600'000'000, 1'500'000'000};
        ASSERT_EQ(::utime(QFile::encodeName(local).constData(), &stamp), 0);

        ASSERT_TRUE(CopyLocalToServer(s.account, local, s.path(QStringLiteral("A.$01")))) << c.size;
        EXPECT_EQ(get(s.onServer(QStringLiteral("A.$01"))), data) << c.size;
        EXPECT_EQ(QFileInfo(s.onServer(QStringLiteral("A.$01"))).lastModified().toSecsSinceEpoch(), 1'500'000'000);

        // The target is emptied first: a longer old file leaves no tail.
        put(s.onServer(QStringLiteral("B.$01")), QByteArray(20000, 'x'));
        ASSERT_TRUE(CopyServerToServer(s.account, s.path(QStringLiteral("A.$01")), s.path(QStringLiteral("B.$01"))));
        EXPECT_EQ(get(s.onServer(QStringLiteral("B.$01"))), data) << c.size;
        EXPECT_EQ(QFileInfo(s.onServer(QStringLiteral("B.$01"))).lastModified().toSecsSinceEpoch(), 1'500'000'000);

        const QString back = s.dir.filePath(QStringLiteral("out.bin"));
        // The file of the previous round has to go first. Otherwise its permissions would be kept
        // and the check below would not test those of a newly created file.
        QFile::remove(back);
        ASSERT_TRUE(CopyServerToLocal(s.account, s.path(QStringLiteral("B.$01")), back));
        EXPECT_EQ(get(back), data) << c.size;
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(back).constData(), &st), 0);
        // The local copy is readable and writable by its owner and by nobody else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(ItemHelpersServer, WholeFileCopiesReportFailures)
{
    ItemFiles s;
    put(s.onServer(QStringLiteral("SRC.$01")), "data");
    const QString local = s.dir.filePath(QStringLiteral("x.bin"));
    put(local, "local");

    EXPECT_FALSE(CopyLocalToServer(s.account, s.dir.filePath(QStringLiteral("missing")), s.path(QStringLiteral("T.$01"))));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(s.onServer(QStringLiteral("T.$01"))));
    EXPECT_FALSE(CopyServerToServer(s.account, s.path(QStringLiteral("NONE.$01")), s.path(QStringLiteral("T.$01"))));
    EXPECT_FALSE(CopyServerToLocal(s.account, s.path(QStringLiteral("SRC.$01")),
                                   s.dir.filePath(QStringLiteral("no\\such/dir/x"))));
    // The folder on the server does not exist, and the copy does not create it.
    EXPECT_FALSE(CopyLocalToServer(s.account, local, s.path(QStringLiteral("nofolder\\T.$01"))));
    // A read-only target cannot be emptied.
    put(s.onServer(QStringLiteral("RO.$01")), "kept");
    // This depends on the development server running without root rights, since root may write to
    // a file in spite of its read-only mode.
    ASSERT_TRUE(QFile::setPermissions(s.onServer(QStringLiteral("RO.$01")), QFile::ReadOwner));
    EXPECT_FALSE(CopyLocalToServer(s.account, local, s.path(QStringLiteral("RO.$01"))));
    EXPECT_EQ(get(s.onServer(QStringLiteral("RO.$01"))), "kept");
}

// A read that delivers nothing before the expected end has to count as a failure; taking it for
// the end of the file would report a shortened copy as complete.
TEST(ItemHelpersServer, ACopyWhoseReadsBreakOffFails)
{
    ItemFiles s;
    put(s.onServer(QStringLiteral("BIG.$01")), randomBytes(100'000, 7));
    // The server's reads give 400 bytes once and then nothing, as a read that fails half-way does.
    std::atomic<int> reads{0};
    // Replaces the server's answer to this request for the rest of the test. The handler captures
    // the counter by reference and so changes its behaviour from the first read to the second.
    s.server().registerHandler(199, 3, [&](DevSession& session, TRequestPacket& r) {
        TRequestPacket reply(DevServer::kMaxRequestData);
        beginReply(session, r, reply);
        const int32_t n = reads++ == 0 ? 400 : 0;
        // The file data starts 16 bytes into the reply. The same n is used for the filled bytes
        // and for the length field set next, so the reply is consistent in itself and merely
        // short.
        std::memset(reply.Data() + 16, 'z', size_t(n));
        reply.setFfs72(n);
        session.sendReply(reply);
    });
    const QString back = s.dir.filePath(QStringLiteral("big.bin"));
    EXPECT_FALSE(CopyServerToLocal(s.account, s.path(QStringLiteral("BIG.$01")), back));
    // The 400 bytes that did arrive stay in the local file. The copy does not remove its partial
    // target, so a caller must go by the return value and not by the existence of the file.
    EXPECT_EQ(QFileInfo(back).size(), 400);
    // The counter is past 0 by now, so this copy gets nothing from its first read on.
    EXPECT_FALSE(CopyServerToServer(s.account, s.path(QStringLiteral("BIG.$01")), s.path(QStringLiteral("C.$01"))));
}

// ---------------------------------------------------------------------------------------------
// The attendee list property

std::shared_ptr<CApiAttendee> attendee(const QString& name, const QString& mail, int32_t uid, uint32_t flags,
                                       uint32_t t1 = 0, uint32_t t2 = 0)
{
    // The attendee has no account behind it; the weak pointer is empty from the start. Whatever a
    // test needs is set on the object directly.
    auto a = std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>());
    a->initializeWithUser(name, mail);
    a->setUserID(uid);
    a->setFlags(flags);
    a->setTrackingID(t1, t2);
    return a;
}

// A plain copy of the values an attendee line carries, so that whole lists can be compared at
// once.
struct AttendeeRead
{
    QString address, name;
    int32_t uid;
    uint32_t flags, t1, t2;
    // Compares member by member. A null and an empty QString are equal in Qt, so an expected
    // QString() also matches a name that was read as empty.
    bool operator==(const AttendeeRead&) const = default;
};

// GoogleTest finds this operator by the type's namespace and uses it to print readable values when
// a comparison fails.
std::ostream& operator<<(std::ostream& os, const AttendeeRead& a)
{
    // The user id is written before the switch to hex and so appears in decimal. std::dec at the
    // end sets the stream back for whatever is printed next.
    return os << a.name.toStdString() << " <" << a.address.toStdString() << "> " << a.uid << " " << std::hex
              << a.flags << " " << a.t1 << " " << a.t2 << std::dec;
}

std::vector<AttendeeRead> attendeesOf(const CApiAddresses& list)
{
    std::vector<AttendeeRead> out;
    for (const CApiAddressElement& e : list.arrAddresses()) {
        // The list hands out the base class, so the cast also checks that the reader created real
        // attendees. A wrong entry is reported and skipped instead of being used through a null
        // pointer.
        auto a = std::dynamic_pointer_cast<CApiAttendee>(e.address);
        if (!a) {
            ADD_FAILURE() << "not an attendee";
            continue;
        }
        QString address;
        // The address follows the preferred type, so a fax attendee gives its number here and not
        // an e-mail.
        a->getPreferredAddress(address);
        out.push_back({address, a->displayName(), a->userID(), a->flags(), a->trackingID()[0], a->trackingID()[1]});
    }
    return out;
}

struct AttendeeFiles : ItemFiles
{
    // The path as the client functions take it. stored() and store() reach the same file directly
    // on the disk, so reading and writing can each be tested without relying on the other.
    QString propertyFile() { return path(QStringLiteral("APPT.0tx")); }
    // Property 40 as it lies on the server.
    QByteArray stored()
    {
        // The two failure cases return different texts, so a failed comparison says whether the
        // file or just the property was missing.
        const std::optional<DevPropertyMap> map = DevPropertyFile::load(onServer(QStringLiteral("APPT.0tx")));
        if (!map)
            return "<no property file>";
        const auto it = map->find(kAttendeesProperty);
        return it == map->end() ? QByteArray("<no property>") : it->second.bytes;
    }
    void store(const QByteArray& bytes)
    {
        DevPropertyMap map;
        map[kAttendeesProperty] = {PROPTYPE_STRING, bytes};
        // ASSERT_TRUE returns from the function it stands in, which works only where that returns
        // void. It ends store(), not the test that called it.
        ASSERT_TRUE(DevPropertyFile::save(onServer(QStringLiteral("APPT.0tx")), map));
    }
    std::vector<AttendeeRead> read()
    {
        CApiAttendees list(account);
        // 0 is expected for a missing property file as well, since one test reads without having
        // stored anything.
        EXPECT_EQ(db_ReadAttendees(account, propertyFile(), list, kAttendeesProperty), 0);
        return attendeesOf(list);
    }
};

TEST(ItemHelpersServer, AttendeeLinesAreWrittenInTheirFormat)
{
    AttendeeFiles s;
    const struct
    {
        uint32_t options;
        const char* line;
    } cases[] = {
        {0, "\"Anna Berger\" <anna@example.de>,00000012,00000101,00000000 00000000\r\n"},
        {kAttendeesWriteInvited, "\"Anna Berger\" <anna@example.de>,00000012,00008101,00000000 00000000\r\n"},
    };
    for (const auto& c : cases) {
        CApiAttendees list(s.account);
        auto anna = attendee(QStringLiteral("Anna Berger"), QStringLiteral("anna@example.de"), 0x12, 1);
        list.addByAddress(anna);
        // The flags given as 1 stand in the line as 00000101. With the option 0x8000 is added,
        // giving 00008101, but only in the written line: the object still has 0x101 afterwards.
        EXPECT_EQ(db_WriteAttendees(s.account, s.propertyFile(), list, kAttendeesProperty, c.options), 1u);
        EXPECT_EQ(s.stored(), QByteArray(c.line));
        EXPECT_EQ(anna->flags(), 0x101u);  // the attendee keeps the role it was given
    }

    // Without a display name the e-mail stands for it; an attendee without an address of its
    // channel is left out but counted; the answer bits give way to "invited" with the option.
    CApiAttendees list(s.account);
    // The flags 0x2201 are written as 00008201: 0x2000 is taken out, 0x8000 comes in, and the
    // lower bits stay. The tracking id is padded to eight digits per half, so 0xCAFE becomes
    // 0000CAFE.
    list.addByAddress(attendee(QString(), QStringLiteral("bernd@example.de"), 8, 0x2201, 0xCAFE, 0xBEEF0001));
    auto noFax = attendee(QStringLiteral("Fax Only"), QStringLiteral("fax@example.de"), 0, 0x0204);
    // There is an e-mail address, but the preferred fax number is missing. The writer does not
    // fall back to the e-mail; it leaves the line out.
    noFax->setPreferedType(PREFTYPE_FAX);
    list.addByAddress(noFax);
    auto sms = std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>());
    sms->setSmsNumber(QStringLiteral("+49 170 1"));
    sms->setPreferedType(PREFTYPE_SMS);
    sms->setFlags(0x0402);
    list.addByAddress(sms);
    // An address of nothing but characters the line cannot carry is none.
    list.addByAddress(attendee(QStringLiteral("Only Breaks"), QStringLiteral("<\r\n>"), 0, 0x0101));
    list.addByAddress(attendee(QStringLiteral("Only Blanks"), QStringLiteral("  "), 0, 0x0101));
    // Five attendees are counted, but just two lines are stored. The return value is therefore no
    // measure of the number of lines.
    EXPECT_EQ(db_WriteAttendees(s.account, s.propertyFile(), list, kAttendeesProperty, kAttendeesWriteInvited), 5u);
    EXPECT_EQ(s.stored(), QByteArray("\"bernd@example.de\" <bernd@example.de>,00000008,00008201,0000CAFE BEEF0001\r\n"
                                     "+49 170 1,00000000,00008402,00000000 00000000\r\n"));
}

TEST(ItemHelpersServer, AttendeesRoundTripWithRoleAnswerAndTrackingId)
{
    AttendeeFiles s;
    CApiAttendees list(s.account);
    list.addByAddress(attendee(QStringLiteral("Anna Berger"), QStringLiteral("anna@example.de"), 7, 0x1101, 1, 2));
    list.addByAddress(attendee(QString::fromUtf8("Jürgen Weiß €"), QStringLiteral("jw@example.de"), 0, 0x4201));
    // "Ł" and "™" do not fit into single bytes, so this name takes the UTF-8 form, while the euro
    // sign in the line before still fits into DOS Latin 1.
    list.addByAddress(attendee(QString::fromUtf8("Łukasz ™"), QStringLiteral("lk@example.pl"), 0, 0x0401));
    auto fax = std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>());
    fax->setDisplayName(QStringLiteral("Kanzlei"));
    fax->setFaxNumber(QStringLiteral("+49 89 555"));
    fax->setPreferedType(PREFTYPE_FAX);
    fax->setFlags(0x0104);
    list.addByAddress(fax);
    // Characters the line format cannot carry are dropped rather than breaking the line.
    list.addByAddress(attendee(QStringLiteral("Quote \"Q\" <x>\r\nEvil"), QStringLiteral("q@example.de\r\n"), 0, 0x101));
    // A comma followed by a hex digit does not end an address.
    list.addByAddress(attendee(QString(), QStringLiteral("odd,0e@example.de"), 0, 0x101));
    // A name of nothing the line can carry gives way to the address, as no name does.
    list.addByAddress(attendee(QStringLiteral("\r"), QStringLiteral("cr@example.de"), 0, 0x101));
    ASSERT_EQ(db_WriteAttendees(s.account, s.propertyFile(), list, kAttendeesProperty, 0), 7u);

    const std::vector<AttendeeRead> expected = {
        {QStringLiteral("anna@example.de"), QStringLiteral("Anna Berger"), 7, 0x1101, 1, 2},
        {QStringLiteral("jw@example.de"), QString::fromUtf8("Jürgen Weiß €"), 0, 0x4201, 0, 0},
        {QStringLiteral("lk@example.pl"), QString::fromUtf8("Łukasz ™"), 0, 0x0401, 0, 0},
        {QStringLiteral("+49 89 555"), QStringLiteral("Kanzlei"), 0, 0x0104, 0, 0},
        {QStringLiteral("q@example.de"), QStringLiteral("Quote Q x>Evil"), 0, 0x0101, 0, 0},
        {QStringLiteral("odd,0e@example.de"), QStringLiteral("odd,0e@example.de"), 0, 0x0101, 0, 0},
        {QStringLiteral("cr@example.de"), QStringLiteral("cr@example.de"), 0, 0x0101, 0, 0},
    };
    EXPECT_EQ(s.read(), expected);

    // Plain names stay DOS Latin 1 on the server.
    EXPECT_TRUE(s.stored().contains("\"J\x81rgen Wei\xE1 \x7F\" <jw@example.de>"));

    // An empty list writes nothing and opens nothing.
    CApiAttendees empty(s.account);
    // The count is 0 and, as the next check shows, no property file is created.
    EXPECT_EQ(db_WriteAttendees(s.account, s.path(QStringLiteral("OTHER.0tx")), empty, kAttendeesProperty, 0), 0u);
    EXPECT_FALSE(QFileInfo::exists(s.onServer(QStringLiteral("OTHER.0tx"))));
    // A property file that cannot be opened: nothing written, 0.
    EXPECT_EQ(db_WriteAttendees(s.account, s.path(QStringLiteral("nofolder\\APPT.0tx")), list, kAttendeesProperty, 0), 0u);
}

TEST(ItemHelpersServer, AttendeeLinesAreRead)
{
    // 300 characters are more than a name may keep, so this case tests two things: the line is put
    // together from several reads, and the name is then cut to kMaxAttendeeText without losing the
    // address and numbers behind it.
    const QByteArray longName(300, 'N');
    const QByteArray longLine = "\"" + longName + "\" <long@example.de>,00000001,00000101,00000002 00000003\r\n";
    // The numbers are hexadecimal, in the order user id, flags and the two halves of the tracking
    // id; 0000001A is read as 26. They may be shorter than eight digits, as in "+49 170
    // 2,0,00000102", and lower-case digits are accepted. Blanks around the address are dropped,
    // and the last line needs no line end.
    const struct
    {
        const char* what;
        QByteArray property;
        // The name is empty when the line has none; the reader does not put the address in its
        // place, as the writer does.
        std::vector<AttendeeRead> attendees;
    } cases[] = {
        {"address only", "anna@example.de\r\n", {{QStringLiteral("anna@example.de"), QString(), 0, 0, 0, 0}}},
        {"full line", "  \"Anna\"<anna@example.de>  ,0000001A,00002101,0000abcd 00000001",
         {{QStringLiteral("anna@example.de"), QStringLiteral("Anna"), 0x1A, 0x2101, 0xABCD, 1}}},
        {"missing numbers are 0", "<bernd@example.de>,00000008,00000101\r\n",
         {{QStringLiteral("bernd@example.de"), QString(), 8, 0x101, 0, 0}}},
        {"brackets inside a closed name", "\"Dora <Dee>\" <dora@example.de>\r\n",
         {{QStringLiteral("dora@example.de"), QStringLiteral("Dora <Dee>"), 0, 0, 0, 0}}},
        {"a second < starts the address anew", "\"B\" old<bernd@example.de>\r\n",
         {{QStringLiteral("bernd@example.de"), QStringLiteral("B"), 0, 0, 0, 0}}},
        {"a comma before a non-hex character belongs to the address", "a,z@example.de,00000002,00000001\r\n",
         {{QStringLiteral("a,z@example.de"), QString(), 2, 1, 0, 0}}},
        {"a whole line's numbers are taken from its end", "a,0\rb,00000002,00000101,00000003 00000004\r\n",
         {{QStringLiteral("a,0\rb"), QString(), 2, 0x101, 3, 4}}},
        {"a named whole line keeps the comma in its address", "\"A\" <a,1@x> ,00000002,00000101,00000003 00000004",
         {{QStringLiteral("a,1@x"), QStringLiteral("A"), 2, 0x101, 3, 4}}},
        {"an unclosed name ends the list", "first@example.de\r\n\"Unclosed name\r\nlast@example.de\r\n",
         {{QStringLiteral("first@example.de"), QString(), 0, 0, 0, 0}}},
        {"kinds by the flags", "\"Fax\" <+49 89 1>,00000000,00000104,00000000 00000000\r\n+49 170 2,0,00000102\r\n",
         {{QStringLiteral("+49 89 1"), QStringLiteral("Fax"), 0, 0x104, 0, 0},
          {QStringLiteral("+49 170 2"), QString(), 0, 0x102, 0, 0}}},
        {"a line longer than one read", longLine,
         {{QStringLiteral("long@example.de"), QString::fromLatin1(longName.left(kMaxAttendeeText)), 1, 0x101, 2, 3}}},
        {"server texts", "\"\x01\xC5\x81ukasz\" <lk@example.pl>\r\n\"M\x81ller\" <m@example.de>\r\n",
         {{QStringLiteral("lk@example.pl"), QString::fromUtf8("Łukasz"), 0, 0, 0, 0},
          {QStringLiteral("m@example.de"), QString::fromUtf8("Müller"), 0, 0, 0, 0}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        // A new session for each row, so no property of the row before can be read by mistake.
        AttendeeFiles s;
        s.store(c.property);
        EXPECT_EQ(s.read(), c.attendees) << c.what;
    }
    AttendeeFiles s;
    EXPECT_TRUE(s.read().empty());  // no property file
}

}  // namespace
