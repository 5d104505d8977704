/*
 * Starts a telephone call by sending a job, and gathers small helpers for server files, names and
 * addresses. A call takes two steps: AskEctConnect settles the calling number through the
 * session's dialogs, then SendEctConnect puts that number into the plain body of a new mail item
 * and sends it to the called number. The helpers stand apart from this path. Those that reach the
 * server use the account's handle, and RealPathToShowName changes the current folder of that
 * handle while it searches.
 */
#include "QVAPI/items/CallConnection.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/HostResolver.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Special archive → icon, in the order they are tested (the root folder last).
constexpr std::pair<int32_t, int32_t> kArchiveIcons[] = {
    {101, 0}, {2, 3}, {19, 18}, {3, 4}, {7, 11}, {12, 20}, {4, 7}, {5, 8}, {6, 9}, {8, 10}, {204, 17}, {14, 14}, {9, 12}, {1, 1},
};

// The path without the extension of its last component.
QString withoutExtension(const QString& path)
{
    // Without a separator lastIndexOf gives -1, so component is 0. In "a.b/c" the dot at 1 lies
    // before component 4, belongs to the folder, and the path stays whole.
    const qsizetype component = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= component ? path.left(dot) : path;
}

// Splits a path at its last separator into folder (with the separator) and file name.
std::pair<QString, QString> splitPath(const QString& path)
{
    // A path without separator gives at = 0: an empty folder and the whole path as file name.
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    return {path.left(at), path.mid(at)};
}

}  // namespace

QString EctConnectBody(const QString& callingNumber)
{
    return QStringLiteral("@@CONNECT\r\n@@FROM %1\r\n@@USERHOLD no\r\n").arg(jobLineValue(callingNumber));
}

QString ChooseEctFrom(const QString& stored, const QString& accountSetting)
{
    // A setting of only "!" gives the empty text even when a number is stored, which makes
    // AskEctConnect ask the user.
    if (accountSetting.startsWith(QLatin1Char('!')))
        return accountSetting.mid(1);
    if (stored.isEmpty())
        return accountSetting;
    return stored;
}

std::optional<QString> AskEctConnect(IEctConnectSession& session, const QString& accountSetting,
                                     const QString& calledNumber)
{
    QString from = ChooseEctFrom(session.ectFrom(), accountSetting);
    if (from.isEmpty()) {
        QString entered;
        if (session.queryEctFrom(entered) != 1 || entered.isEmpty())
            return std::nullopt;
        // Stored before the dialling dialog opens, so the number entered is kept even when the
        // user then cancels the call.
        session.setEctFrom(entered);
        from = entered;
    }
    if (session.dialing(calledNumber) != 1)
        return std::nullopt;
    return from;
}

int32_t SendEctConnect(const std::shared_ptr<CApiAccount>& account, const QString& callingNumber,
                       const QString& calledNumber)
{
    if (!account)
        return MAILSEND_NO_JOB;
    auto item = std::make_shared<CApiMailItem>(nullptr, account);
    const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
    body->setPlainText(EctConnectBody(callingNumber));
    body->setTextType(TEXTTYPE_PLAIN);
    auto recipients = std::make_shared<CApiAddresses>(account);
    recipients->addByType(ADDRTYPE_DIROV, calledNumber, QString());
    item->setAddressesRecipients(recipients);
    return item->send(NUMBERLIST_DIROV, 0);
}

void DoEctConnectWithDialog(const QString&) {}

// With ";" as delimiter, "a@x; b ;c@y" appends "a@x" and "c@y", and with keepAll also "b". The
// array is added to, not cleared, so several buffers can be gathered in one list.
void AddressStringArrayFromBuffer(QStringList& array, const QByteArray& text, bool keepAll, const QByteArray& delimiters)
{
    // Like strtok: the text ends at its first zero byte, runs of delimiters give no empty pieces.
    const QByteArray bytes(text.constData(), qsizetype(qstrnlen(text.constData(), size_t(text.size()))));
    qsizetype start = 0;
    // The last pass may start exactly at the end, after a closing delimiter or for an empty text;
    // its piece is empty and skipped, and start = end + 1 then ends the loop.
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && !delimiters.contains(bytes[end]))
            ++end;
        const QByteArray piece = bytes.mid(start, end - start);
        // Testing the raw bytes for "@" is sound for UTF-8, where an ASCII byte is never part of a
        // longer character.
        if (!piece.isEmpty() && (keepAll || piece.contains('@'))) {
            const QString entry = QString::fromUtf8(piece).trimmed();
            // A piece of blanks only passes the byte test with keepAll and becomes empty through
            // trimming, hence this second test.
            if (!entry.isEmpty())
                array.append(entry);
        }
        start = end + 1;
    }
}

void GetQorvelCachePath(QString& out)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/Library/Application Support");
    out = base + QStringLiteral("/Qorvel");
    QDir().mkpath(out);
}

void RemoveStrangeChars(QString& text)
{
    if (!text.startsWith(QLatin1Char('#')))
        return;
    qsizetype end = 1;
    // isDigit() also accepts digits of other scripts; the 0x80 limit leaves only 0 to 9.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 0x80)
        ++end;
    if (end > 1)
        ++end;  // the separator after the number
    // The character after the number goes whatever it is. For "#12" alone, end has become 4 with a
    // length of 3, so it is limited to the length.
    text.remove(0, std::min(end, text.size()));
}

QString GetSendTypeString(const CApiAddress* address)
{
    // A null address is given the value -1 and so reaches the default branch.
    switch (address ? address->addressType() : -1) {
    case ADDRTYPE_FAX: return QStringLiteral("Fax");
    case ADDRTYPE_DIROV: return QStringLiteral("DIrov");
    case ADDRTYPE_SMS: return QStringLiteral("SMS");
    default: return QStringLiteral("eMail");
    }
}

QString GetCurrentLocale()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

bool WriteAnsiFile(CApiAccount& account, const QString& path, const QString& text)
{
    const SLFILE file = SLOpenFile(account.getApiHandle().get(), path, 0x8301, 0x20, 0600);
    if (!file)
        return false;
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    const bool written = SLWriteFile(file, bytes.constData(), int32_t(bytes.size())) == bytes.size();
    // A failed write or flush is reported, not taken for a saved file.
    const bool closed = SLCloseFile(file) == 0;
    // The close has run by now whatever the write gave, so the handle is released on both
    // outcomes.
    return written && closed;
}

bool LoadOemFile(CApiAccount& account, bool local, const QString& path, QString& out, bool)
{
    out.clear();
    // Opened as the account's file streams open (share 0x40, permission 0x180), binary and read only.
    const SLFILE file = SLOpenFile(local ? nullptr : account.getApiHandle().get(), path, 0x8000, 0x40, 0x180);
    if (!file)
        return false;
    const int64_t length = SLFileLength64(file);
    // An empty file counts as a failure here, and so does a length of 2^31 - 1 or more, which
    // keeps the sizes below within int32_t.
    bool ok = length > 0 && length < int64_t(INT32_MAX);
    QByteArray bytes;
    if (ok) {
        // The length is the server's word: memory grows with the bytes that arrive, never ahead of
        // them.
        constexpr int64_t kReadBlock = 64 * 1024;
        while (bytes.size() < length) {
            const qsizetype at = bytes.size();
            // Each round asks for at most 65,536 bytes: a file of 150,000 takes at least three
            // rounds, the last for 18,928 when the others come in full.
            bytes.resize(at + qsizetype(std::min<int64_t>(kReadBlock, length - at)));
            const int32_t n = SLReadFile(file, bytes.data() + at, int32_t(bytes.size() - at));
            // Shrinks to the bytes that really arrived, a negative result counting as none. The
            // next round then continues at the right place after a short read, and an early end
            // leaves the size below length.
            bytes.resize(at + std::max(n, 0));
            if (n <= 0)
                break;
        }
        ok = bytes.size() == length;
    }
    SLCloseFile(file);
    if (!ok)
        return false;
    // Only a pointer is passed, so the text ends at the first zero byte of the file.
    ConvertDOSLatinUTF8(bytes.constData(), out);
    return true;
}

std::shared_ptr<CApiMessageItem> CreateMailItemFromFileName(CApiAccount* account, const QString& name)
{
    if (!account || name.isEmpty())
        return nullptr;
    // The item is asked for without extension, "X/0A1" for "X/0A1.001". A valid answer of another
    // type still gives null, because value() then returns a default-made pointer.
    const QVariant item = account->newExecCommand(38, QVariant(withoutExtension(name)));
    return item.isValid() ? item.value<std::shared_ptr<CApiMessageItem>>() : nullptr;
}

void RealPathToShowName(CApiAccount& account, const QString& path, QString& out)
{
    out.clear();
    CApiHandle* handle = account.getApiHandle().get();
    if (!handle)
        return;
    const auto [folder, fileName] = splitPath(path);
    QString kept;
    // Remembered before the folder changes, because the search below is given only the bare name
    // and so depends on the current folder. If it cannot be read, haveKept stops the end of the
    // method from setting an empty folder.
    const bool haveKept = SLGetCWD(handle, kept) == 0;
    if (SLSetCWD(handle, folder) == 0) {
        QByteArray name = withoutExtension(fileName).toUtf8();
        // Starts as zeros, so a call that writes nothing leaves buffer[0] at 0 and out stays
        // empty.
        std::array<uint8_t, 300> buffer{};
        const std::optional<int32_t> result = SLDirectory(handle, 200, name, 0, 0x1020000, buffer.data(), uint32_t(buffer.size()));
        // Forces an end to the text before it is read as a C string, even if the answer fills all
        // 300 bytes.
        buffer.back() = 0;
        if (result && *result != 0 && buffer[0] != 0)
            ConvertDOSLatinUTF8(reinterpret_cast<const char*>(buffer.data()), out);
    }
    // Stands outside the search block so that the folder is put back whether or not a name was
    // found.
    if (haveKept)
        SLSetCWD(handle, kept);
}

int32_t MatchArchiveIcon(const QString& path, const std::function<bool(int32_t, const QString&)>& isSpecialArchive)
{
    if (!isSpecialArchive)
        return -1;
    // The first match wins, so a path that several tests accept gets the icon of the earliest
    // pair. If 101 says no and 2 says yes, the answer is icon 3.
    for (const auto& [special, icon] : kArchiveIcons)
        if (isSpecialArchive(special, path))
            return icon;
    return -1;
}

void TrackingReply(int32_t, const void*, const QString&, uint32_t) {}

bool GetFileSystemPath(const QString& url, QString& out)
{
    if (url.isNull() || !url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return false;
    out = url.mid(7);
    return true;
}

bool IsInternetReachable()
{
    // Reachable without dialling first: the name resolves and a connection opens within a short time.
    // Any well-known web host does; this is the distribution's.
    return HostAcceptsConnections(QStringLiteral("www.debian.org"), 80, 3000);
}
