// The program's URL schemes: what each request asks for and which views get which scheme.
#include "Client/ClientContentViews/URLSchemes.h"

#include <gtest/gtest.h>

// The scheme is the whole text before the colon. A longer word such as "cidx", a missing colon and
// a colon at the front all give None.
TEST(URLSchemes, SchemesAreFoundWithoutRegardToCase)
{
    const struct
    {
        const char* url;
        UrlScheme scheme;
    } rows[] = {
        {"cid:part1@x", UrlScheme::Cid},
        {"CID:part1@x", UrlScheme::Cid},
        {"qvfile:///tmp/a.png", UrlScheme::QvFile},
        {"Res://qvwin32.exe/GIF/GIF19", UrlScheme::Res},
        {"qvasync:AddressImage?email=a@b", UrlScheme::QvAsync},
        {"QVISE-0TX:$*$\\\\srv\\a", UrlScheme::Qvise0tx},
        {"mailto:a@b", UrlScheme::Mailto},
        {"PHONE:123", UrlScheme::Phone},
        {"Sms:123", UrlScheme::Sms},
        {"fax:123", UrlScheme::Fax},
        {"http://example.com/a.png", UrlScheme::None},
        {"cidx:1", UrlScheme::None},
        {"cid", UrlScheme::None},
        {":cid", UrlScheme::None},
        {"", UrlScheme::None},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SchemeOf(QString::fromUtf8(r.url)), r.scheme) << r.url;
}

// Only the local file scheme depends on the role of the view; the four others checked here are
// served to plain displays as well.
TEST(URLSchemes, LocalFilesAreServedToEditorsOnly)
{
    EXPECT_FALSE(SchemeServedTo(UrlScheme::QvFile, ViewRole::Display));
    EXPECT_TRUE(SchemeServedTo(UrlScheme::QvFile, ViewRole::Editor));
    for (const UrlScheme s : {UrlScheme::Cid, UrlScheme::Res, UrlScheme::QvAsync, UrlScheme::Qvise0tx})
        EXPECT_TRUE(SchemeServedTo(s, ViewRole::Display)) << SchemeName(s).toStdString();
    EXPECT_FALSE(SchemeServedTo(UrlScheme::None, ViewRole::Editor));
}

// The number counts only together with its kind: GIF 19 and PNG 18 have pictures, GIF 18 and PNG
// 19 have none. Text after the digits, such as ".gif", is ignored, and a number too long for an
// integer gives an empty name.
TEST(URLSchemes, ResourceNamesTable)
{
    const struct
    {
        const char* url;
        const char* name;
    } rows[] = {
        {"res://qvwin32.exe/GIF/GIF19", "header.png"},
        {"res://qvwin32.exe/PNG/PNG18", "processed_by_qorvel.png"},
        {"res://qvwin32.exe/GIF/GIF19.gif", "header.png"},
        {"res://qvwin32.exe/GIF/GIF18", ""},
        {"res://qvwin32.exe/PNG/PNG19", ""},
        {"res://qvwin32.exe/GIF/GIF0", ""},
        {"res://qvwin32.exe/PNG/PNG0", ""},
        {"res://qvwin32.exe/GIF/GIF21", ""},
        {"res://qvwin32.exe/PNG/PNG21", ""},
        {"res://qvwin32.exe/GIF/GIF", ""},
        {"res://qvwin32.exe/GIF/GIF99999999999999999999", ""},
        // The prefixes are searched case-sensitively.
        {"RES://QVWIN32.EXE/GIF/GIF19", ""},
        {"res://qvwin32.exe/gif/gif19", ""},
        // Text in front of the prefix stays in front of the number.
        {"xres://qvwin32.exe/GIF/GIF19", ""},
        // The PNG search runs on the text without the GIF prefix.
        {"res://qvwin32.exe/GIF/GIFres://qvwin32.exe/PNG/PNG18", "processed_by_qorvel.png"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ResourceImageName(QString::fromUtf8(r.url)), QString::fromUtf8(r.name)) << r.url;
}

// Everything after the first "$*$" is the path, so a second marker stays part of it:
// "x$*$\\srv\a$*$b" gives "\\srv\a$*$b". A path with a plain "$" is taken as a file too. For a
// property the leading digits count, so "12abc" is 12 and a value without digits is 0.
TEST(URLSchemes, QviseFilePropertyAndCompletionForms)
{
    using K = QviseRequest;
    const struct
    {
        const char* url;
        // The defaults describe a request that is only completed, so such rows in the table need
        // nothing but their address.
        K::Kind kind = K::None;
        const char* path = "";
        int32_t property = 0;
    } rows[] = {
        {"qvise-0tx:$*$\\\\srv\\QORVEL\\a\\pic.gif", K::File, "\\\\srv\\QORVEL\\a\\pic.gif", 0},
        {"qvise-0tx:x$*$\\\\srv\\a$*$b", K::File, "\\\\srv\\a$*$b", 0},
        {"qvise-0tx:%5C%5Csrv%5CQORVEL%5Cbilder%5C$01.jpg", K::File, "\\\\srv\\QORVEL\\bilder\\$01.jpg", 0},
        {"QVISE-0TX:\\\\srv\\card$.jpg", K::File, "\\\\srv\\card$.jpg", 0},
        {"qvise-0tx:\\\\srv\\item?pid=1", K::Property, "\\\\srv\\item", 1},
        {"qvise-0tx:\\\\srv\\item?PID=243", K::Property, "\\\\srv\\item", 243},
        {"qvise-0tx:\\\\srv\\item?pid=12abc", K::Property, "\\\\srv\\item", 12},
        {"qvise-0tx:\\\\srv\\item?pidx", K::Property, "\\\\srv\\item", 0},
        {"qvise-0tx:\\\\srv\\item?pid=%C3%A4", K::Property, "\\\\srv\\item", 0},
        // Completion only: the refused number, a number beyond 32 bits, another query, no marker at
        // all, a short query, escapes that do not decode.
        {"qvise-0tx:\\\\srv\\item?pid=3509"},
        {"qvise-0tx:\\\\srv\\item?pid=99999999999"},
        {"qvise-0tx:\\\\srv\\item?id=1"},
        {"qvise-0tx:\\\\srv\\item?pi"},
        {"qvise-0tx:\\\\srv\\item"},
        {"qvise-0tx:%ZZ$*$a"},
        {"qvise-0tx:%C3$*$a"},
        {""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const QviseRequest got = ParseQvise0tx(QString::fromUtf8(r.url));
        EXPECT_EQ(got.kind, r.kind);
        // Checked for the rows of kind None as well: a request that is not served must not leave a
        // path behind.
        EXPECT_EQ(got.path, QString::fromUtf8(r.path));
        EXPECT_EQ(got.property, r.property);
    }
}

// The limit itself is still served, and so is an empty file; a negative size is not.
TEST(URLSchemes, ServedFilesStopAtSixMillionBytes)
{
    EXPECT_TRUE(ServedFileSize(0));
    EXPECT_TRUE(ServedFileSize(6'000'000));
    EXPECT_FALSE(ServedFileSize(6'000'001));
    EXPECT_FALSE(ServedFileSize(-1));
}

// A view is served only its own item's files: received HTML must not read any server file the user
// may read.
TEST(URLSchemes, OnlyTheShownItemsFilesBelongToIt)
{
    // The stem is the item's path without extension, and the files of the item differ from it only
    // in what follows.
    const QString stem = QStringLiteral("\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2");
    // After the stem there may be nothing, or a dot with a non-empty extension that contains no
    // separator. That keeps out the neighbour "A1B2X.001", the bare "A1B2." and a path climbing up
    // through "..". Case and the direction of the slashes do not matter.
    const struct
    {
        const char* path;
        bool belongs;
    } rows[] = {
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2", true},
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2.$01", true},
        {"\\\\SRV\\qorvel\\archive\\USER\\00000007\\IN\\a1b2.001", true},
        {"//srv/QORVEL/ARCHIVE/user/00000007/in/A1B2.0tx", true},
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2X.001", false},
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2.", false},
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000007\\in\\A1B2.\\..\\..\\secret", false},
        {"\\\\srv\\QORVEL\\ARCHIVE\\user\\00000008\\in\\A1B2.001", false},
        {"\\\\srv\\QORVEL\\SYSTEM\\users.dat", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ServerPathOfItem(QString::fromUtf8(r.path), stem), r.belongs) << r.path;
    // An empty stem is the beginning of every path, so without a check of its own it would match
    // all files.
    EXPECT_FALSE(ServerPathOfItem(stem, QString()));
}

// The address is percent-decoded as UTF-8, so %C3%BC becomes one letter. An empty address gives no
// value instead of an empty string, and so do bytes that are not UTF-8.
TEST(URLSchemes, ShortQvAsyncSpecifiersNameNoAddress)
{
    EXPECT_EQ(QvAsyncAddress(QStringLiteral("qvasync:AddressImage?email=anna%40qorvel.example")),
              QStringLiteral("anna@qorvel.example"));
    EXPECT_EQ(QvAsyncAddress(QStringLiteral("qvasync:AddressImage?email=J%C3%BCrgen@x")), QStringLiteral("J\u00FCrgen@x"));
    for (const char* url : {"qvasync:", "qvasync:AddressImage", "qvasync:AddressImage?email=", "qvasync:%FF%FFAddressImage?email=a"})
        EXPECT_EQ(QvAsyncAddress(QString::fromUtf8(url)), std::nullopt) << url;
}

TEST(URLSchemes, LocalFilePaths)
{
    EXPECT_EQ(QvFilePath(QStringLiteral("qvfile:///home/anna/Bild%20eins.png")), QStringLiteral("/home/anna/Bild eins.png"));
    EXPECT_EQ(QvFilePath(QStringLiteral("QVFILE:///tmp/a%23b.png")), QStringLiteral("/tmp/a#b.png"));
    for (const char* url : {"qvfile://relative.png", "qvfile:///tmp/a%00b", "qvfile:///tmp/%E4.png", "cid:///tmp/a.png"})
        EXPECT_EQ(QvFilePath(QString::fromUtf8(url)), std::nullopt) << url;
    // An address made for a path gives the path back, and no quote or bracket of it ends an attribute.
    const QString odd = QStringLiteral("/tmp/screen shot's \"1\" <a>&#.png");
    // Both directions must agree on the escapes: an unescaped "#" or "&" in the name must not cut
    // the path short on the way back.
    const QString address = QvFileAddress(odd);
    EXPECT_EQ(QvFilePath(address), odd);
    for (const QChar c : {QLatin1Char('\''), QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>'), QLatin1Char(' ')})
        EXPECT_FALSE(address.contains(c)) << address.toStdString();
}

// Mail, fax and sms links become messages of type 1, 2 and 4; a phone link becomes a call. The
// target is percent-decoded with its query left on, and a "+" stays a plus instead of turning into
// a space.
TEST(URLSchemes, LinksTable)
{
    using L = LinkAction;
    // An empty target is still an action, so "mailto:" opens a message without an address, whereas
    // an escape that does not decode gives no action at all.
    const struct
    {
        const char* url;
        bool action;
        L::Kind kind = L::Message;
        int32_t type = 0;
        const char* target = "";
    } rows[] = {
        {"mailto:anna@qorvel.example", true, L::Message, 1, "anna@qorvel.example"},
        {"MAILTO:J%C3%BCrgen%20M%C3%BCller%20%3Cj@x%3E?subject=Hallo%20Welt", true, L::Message, 1,
         "J\u00FCrgen M\u00FCller <j@x>?subject=Hallo Welt"},
        {"fax:+49%2030%201234", true, L::Message, 2, "+49 30 1234"},
        {"sms:0171", true, L::Message, 4, "0171"},
        {"phone:+49%2030%201234", true, L::Call, 0, "+49 30 1234"},
        {"mailto:", true, L::Message, 1, ""},
        {"mailto:%G0", false},
        {"cid:abc", false},
        {"https://x", false},
    };
    for (const auto& r : rows) {
        // Comparing optionals checks kind, type and target at once, and keeps an action with an
        // empty target distinct from no action.
        const std::optional<LinkAction> expected =
            r.action ? std::optional(LinkAction{r.kind, r.type, QString::fromUtf8(r.target)}) : std::nullopt;
        EXPECT_EQ(ParseLink(QString::fromUtf8(r.url)), expected) << r.url;
    }
}
