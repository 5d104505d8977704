#pragma once
// The call connection (a DIrov job that asks the server to connect the user's telephone with another
// number) and small utilities of the item layer: server text files, an item's display name, a
// special folder's icon, address entries of a buffer and small string tests.
//
// The session object (the application's calling number, the account's own setting, its dialogs and
// its special-archive test) lives above this layer: callers hand it in through the small interfaces
// below.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CApiAccount;
class CApiAddress;
class CApiMessageItem;

// What the call connection needs of the application and its dialogs (no server call).
class IEctConnectSession
{
public:
    virtual ~IEctConnectSession() = default;
    // The calling number the application keeps (`ectFrom`, `setEctFrom:`).
    virtual QString ectFrom() const = 0;
    virtual void setEctFrom(const QString& number) = 0;
    // Asks for the calling number, modally; its result (1 for OK) and the number entered.
    virtual int queryEctFrom(QString& number) = 0;
    // The dialling dialog for the called number, modally; its result (1 to go on).
    virtual int dialing(const QString& calledNumber) = 0;
};

// The body of the connection job for the calling number.
QString EctConnectBody(const QString& callingNumber);
// The calling number from the application's and the account's: an account setting beginning with
// "!" wins (without its "!"); another one is used only when the application has none.
QString ChooseEctFrom(const QString& stored, const QString& accountSetting);
// The first half of a call, on the GUI thread: asks for the numbers as needed, given the account's
// own setting (`getUserECTFrom:`, read before). The calling number, or nothing when a dialog was
// cancelled (or no number was given).
std::optional<QString> AskEctConnect(IEctConnectSession& session, const QString& accountSetting,
                                     const QString& calledNumber);
// The second half, a server call: sends the connection job; the send's result (0 when the job was
// handed over).
int32_t SendEctConnect(const std::shared_ptr<CApiAccount>& account, const QString& callingNumber,
                       const QString& calledNumber);
// Does nothing.
void DoEctConnectWithDialog(const QString& calledNumber);

// Splits the 8-bit text at any of the delimiter bytes (empty pieces skipped) and appends every piece
// that holds "@" (every piece with keepAll), read as UTF-8 and trimmed, when not empty.
void AddressStringArrayFromBuffer(QStringList& array, const QByteArray& text, bool keepAll, const QByteArray& delimiters);
// The program's cache folder ("<application data>/Qorvel"), made when missing.
void GetQorvelCachePath(QString& out);
// Removes a leading "#" number ("#12 Name" → "Name", "#Name" → "Name").
void RemoveStrangeChars(QString& text);
// "Fax", "DIrov", "SMS" by address type; "eMail" for every other type and for no address.
QString GetSendTypeString(const CApiAddress* address);
// The user's first preferred language.
QString GetCurrentLocale();
// Writes the text in DOS Latin as the whole server file. False when it cannot be opened or written.
bool WriteAnsiFile(CApiAccount& account, const QString& path, const QString& text);
// `out` becomes the whole file (a local one or the account's) read as a server text. False, with an
// empty `out`, when it cannot be opened, is empty or cannot be read whole.
bool LoadOemFile(CApiAccount& account, bool local, const QString& path, QString& out, bool ignored = false);
// The item stored under the file name (its extension removed); null without account or name.
std::shared_ptr<CApiMessageItem> CreateMailItemFromFileName(CApiAccount* account, const QString& name);
// `out` becomes the item's display name, or "" when the server gives none. The session's current
// server folder is the same afterwards.
void RealPathToShowName(CApiAccount& account, const QString& path, QString& out);
// The icon of a special folder, or -1. `isSpecialArchive` answers whether the path is that special
// archive of the session (root 1, in-box 2, out-box 3, ... shared folder 204).
int32_t MatchArchiveIcon(const QString& path, const std::function<bool(int32_t special, const QString& path)>& isSpecialArchive);
// Does nothing.
void TrackingReply(int32_t kind, const void* record, const QString& text, uint32_t flags);
// `out` becomes the text after a leading "file://" (any case); false for a null text or another text.
bool GetFileSystemPath(const QString& url, QString& out);
// Whether a fixed host of the Internet can be reached without first making a connection.
bool IsInternetReachable();
