/*
 * Builds the list of cover pages once, in the constructor of CApiCoverpages: it asks for the
 * folder, searches it, reads the head of each plainly named file and keeps those in which
 * descriptionOf finds a description. Descriptions and paths go into two lists that grow together,
 * so one index serves both. Afterwards copyItemAtIndex hands out separate objects, and changing
 * one leaves the list as it was.
 */
#include "QVAPI/items/ApiCoverpages.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <algorithm>

namespace {

const QByteArray kCoverpageMark("@@;");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool endsDescription(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".") && !name.contains(u'\\')
           && !name.contains(u'/') && !name.contains(u':');
}

}  // namespace

CApiCoverpage::CApiCoverpage(std::shared_ptr<CApiAccount> account, const QString& fileName, const QString& description)
    : m_pAccount(std::move(account)), m_bstrFileName(fileName), m_bstrDescription(description)
{
}

QString CApiCoverpages::descriptionOf(const QByteArray& head)
{
    const QByteArray bytes = head.left(kHeadBytes);
    // The mark and at least one byte after it are required, so "@@;" alone gives the empty text.
    if (bytes.size() < kCoverpageMark.size() + 1 || !bytes.startsWith(kCoverpageMark))
        return QString();
    qsizetype from = kCoverpageMark.size();
    // Only blanks are passed over: a description never comes from the file's second line.
    while (from < bytes.size() && isBlank(bytes[from]))
        ++from;
    qsizetype to = from;
    while (to < bytes.size() && to - from < kMaxDescription && !endsDescription(bytes[to]))
        ++to;
    if (to == from)
        return QString();
    // The bytes are cut out into an array of their own because the conversion gets a bare pointer
    // and needs the zero byte that ends the copy.
    return CreateMutableStringFromDOSLatin(bytes.mid(from, to - from).constData()).value_or(QString());
}

CApiCoverpages::CApiCoverpages(std::shared_ptr<CApiAccount> account) : m_pAccount(std::move(account))
{
    CApiHandle* handle = m_pAccount ? m_pAccount->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    SLGetSysPath(handle, kCoverpageSysPath, m_szPath);
    // The folder is the server's: a path it names on this computer is not opened.
    if (m_szPath.isEmpty() || SLIsLocalPath(m_szPath))
        return;
    tag_SLFindFileStruct entry;
    // Pattern and file names are joined to the folder without a separator, so the folder text has
    // to end in one.
    const SLFILE search = SLFindFirstFile(handle, m_szPath + QStringLiteral("*.cvp"), &entry, 0);
    if (!search)
        return;
    int seen = 0;
    do {
        // The server names files of the folder: a name that reaches out of it is passed over.
        if (!isPlainName(entry.name()))
            continue;
        const QString path = m_szPath + entry.name();
        CApiFile file(m_pAccount);
        if (!file.open(path, APIFILE_BINARY, APIFILE_SH_DENYNO))
            continue;
        QByteArray head(kHeadBytes, '\0');
        // A failed read with a negative result becomes an empty head, which yields no description,
        // so the file is passed over.
        head.resize(std::clamp<int32_t>(file.read(head.data(), kHeadBytes), 0, kHeadBytes));
        file.close();
        const QString description = descriptionOf(head);
        if (description.isEmpty())
            continue;
        m_aDescriptions.append(description);
        m_aFileNames.append(path);
    } while (++seen < kMaxFiles && SLFindNextFile(search, &entry, 0) > 0);
    SLFindClose(search);
}

std::unique_ptr<CApiCoverpage> CApiCoverpages::copyItemAtIndex(uint32_t index) const
{
    if (index >= getCount())
        return nullptr;
    return std::make_unique<CApiCoverpage>(m_pAccount, m_aFileNames[qsizetype(index)], m_aDescriptions[qsizetype(index)]);
}
