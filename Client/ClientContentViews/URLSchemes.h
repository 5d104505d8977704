#pragma once
// The program's own URL schemes as the web views meet them: which scheme a URL has, what a request
// of each scheme asks for, and which views may be served it. Pure text rules; the web views' scheme
// handlers and link catching act on what these answer.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

enum class UrlScheme {
    None,
    Cid,       // a resource embedded in the shown or edited message
    QvFile,    // a local file the editor inserted
    Res,       // an image reference written by Windows clients
    QvAsync,   // a sender's picture from the contact cache
    Qvise0tx,  // a server file or an item property
    Mailto,
    Phone,
    Sms,
    Fax,
};

// The scheme word before the first ":" compared without regard to case; None for any other.
UrlScheme SchemeOf(const QString& url);
QString SchemeName(UrlScheme scheme);
// mailto, sms, fax and phone start an action and answer no page.
bool IsLinkScheme(UrlScheme scheme);

// Which views a scheme is served to. Views that show received content never get local files.
enum class ViewRole { Display, Editor };
bool SchemeServedTo(UrlScheme scheme, ViewRole role);

// Percent escapes decoded as UTF-8; nullopt when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> PercentDecodedUtf8(const QString& text);

// The image name of the application's resources for a "res://qvwin32.exe/GIF/GIF<n>" or
// "res://qvwin32.exe/PNG/PNG<n>" address (the prefixes found anywhere, case-sensitively); empty for
// every other address or number.
QString ResourceImageName(const QString& url);

// A "qvise-0tx" request: a server file ("$*$" followed by a path, or a path with "$"), or an item
// property ("<path>?pid=<n>"). None for everything that is answered with completion only, the
// refused property number included.
struct QviseRequest
{
    enum Kind { None, File, Property };
    Kind kind = None;
    QString path;
    int32_t property = 0;
    bool operator==(const QviseRequest&) const = default;
};
inline constexpr int32_t kRefusedProperty = 3509;
QviseRequest ParseQvise0tx(const QString& url);
// Server files larger than this are not served.
inline constexpr int64_t kMaxServedFileSize = 6'000'000;
inline bool ServedFileSize(int64_t size) { return size >= 0 && size <= kMaxServedFileSize; }
// Whether a server path belongs to the item whose stem is given: the stem itself or one of its side
// files ("<stem>.<extension>"), compared without regard to case, with "/" taken as "\".
bool ServerPathOfItem(const QString& path, const QString& itemStem);

// The address of a "qvasync:AddressImage?email=<address>" request; nullopt when the request names
// none (then the sheet's placeholder picture answers).
std::optional<QString> QvAsyncAddress(const QString& url);

// The local file of a "qvfile://" address: its path, decoded; nullopt for none.
std::optional<QString> QvFilePath(const QString& url);
// The "qvfile://" address of a local file, percent-encoded so that no character of it can end an
// attribute; the inverse of QvFilePath.
QString QvFileAddress(const QString& path);

// A link that starts an action: a new message of the type (1 e-mail, 2 fax, 4 SMS) to the target
// text, or a call to the number.
struct LinkAction
{
    enum Kind { Message, Call };
    Kind kind = Message;
    int32_t messageType = 0;
    QString target;
    bool operator==(const LinkAction&) const = default;
};
// nullopt for a URL of another scheme or one that does not decode.
std::optional<LinkAction> ParseLink(const QString& url);
// What the program does with such a link, wherever it was followed: opens the composer of the type,
// or starts the call. Installed by the program; empty in a test that has none.
std::function<void(const LinkAction&)>& ProgramLinkHandler();
