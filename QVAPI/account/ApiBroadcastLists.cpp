/*
 * Builds the list of broadcast files by pairing each file name with a description taken from the
 * file's first bytes. The constructor does the server work in a fixed order: it gets the folder,
 * finishes the search, then opens the found files one by one. BroadcastDescription decides from
 * the bytes alone whether a file is listed, and copyItemAtIndex later makes entries from two
 * string lists that share one index.
 */
#include "QVAPI/account/ApiBroadcastLists.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <array>

namespace {

constexpr size_t kMinFileSize = 4;

bool isWhite(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

CApiBroadcastList::CApiBroadcastList(const std::shared_ptr<CApiAccount>& account, const QString& fileName,
                                     const QString& description)
    : m_pAccount(account)
{
    setFileName(fileName);
    setDescription(description);
}

std::optional<QString> BroadcastDescription(const uint8_t* head, size_t size, const QString& fileName)
{
    if (!head || size < kMinFileSize)
        return std::nullopt;
    if (head[0] != ';')
        return fileName;
    size_t at = 1;
    while (at < size && isWhite(head[at]))
        ++at;
    size_t end = at;
    // The limit counts from the first byte after the white space: in ";  Sales" followed by a line
    // end, at is 3 and end stops at 8.
    while (end < size && end - at < size_t(CApiBroadcastLists::kMaxDescription) && head[end] != '\r'
           && head[end] != '\n' && head[end] != 0)
        ++end;
    if (end == at)
        return std::nullopt;
    // The copy supplies the terminating NUL that the conversion needs; the head has none when the
    // text runs to its last byte.
    const QByteArray bytes(reinterpret_cast<const char*>(head + at), qsizetype(end - at));
    return CreateMutableStringFromDOSLatin(bytes.constData()).value_or(QStringLiteral(""));
}

CApiBroadcastLists::CApiBroadcastLists(const std::shared_ptr<CApiAccount>& account) : m_pAccount(account)
{
    CApiHandle* handle = account ? account->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    SLGetSysPath(handle, kFolderIndex, m_szPath);
    if (m_szPath.isEmpty())
        return;
    QStringList found;
    tag_SLFindFileStruct entry;
    SLFILE search = SLFindFirstFile(handle, m_szPath + QStringLiteral("*.rnd"), &entry, 0);
    if (!search)
        return;
    do {
        found.append(entry.name());
        entry = tag_SLFindFileStruct{};
    } while (SLFindNextFile(search, &entry, 0) > 0);
    SLFindClose(search);

    for (const QString& name : found) {
        CApiFile file(account);
        if (!file.open(m_szPath + name, APIFILE_BINARY, APIFILE_SH_DENYNO))
            continue;
        std::array<uint8_t, kHeadSize> head{};
        const int32_t n = file.read(head.data(), int32_t(head.size()));
        file.close();
        // A failed read counts as 0 bytes, so a negative result never turns into a huge size and
        // the file is left out.
        const std::optional<QString> description =
            BroadcastDescription(head.data(), n > 0 ? size_t(n) : 0, name);
        if (!description)
            continue;
        // Both lists grow together and only after every check, so one index fits both.
        m_aDescriptions.append(*description);
        m_aFileNames.append(name);
    }
}

std::unique_ptr<CApiBroadcastList> CApiBroadcastLists::copyItemAtIndex(int32_t index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return std::make_unique<CApiBroadcastList>(m_pAccount, m_aFileNames[index], m_aDescriptions[index]);
}
