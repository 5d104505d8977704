// The session's wrappers of file and property calls.
#include "Client/AccountFiles.h"

#include "Platform/CodePages.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"

namespace {

// Passes file, property, rights and change-counter calls to the server and reduces the answers to
// plain values. Most wrappers fetch the session's handle anew, and the temporary pointer keeps it
// alive until the call returns. The existence checks by name all end in exist(), which takes DOS
// Latin 1 bytes, so a name that yields no bytes counts as missing. The last two methods go through
// the API account instead and answer empty or false while there is none.
std::optional<QByteArray> dosLatin(const QString& text) { return CodePages::encode(CodePages::CodePage::DOSLatin1, text); }

}  // namespace

bool AccountFiles::exist(const char* path) { return path && SLFileExists(m_account.getApiHandle().get(), path) != 0; }

bool AccountFiles::existByString(const QString& path)
{
    const std::optional<QByteArray> bytes = dosLatin(path);
    return bytes && exist(bytes->constData());
}

// The 0tx file is looked for only when there is no 001 file, so one check can cost two server
// calls.
bool AccountFiles::existMailBody(const QString& itemPath)
{
    QString body;
    if (existByString(StringCustom::setExtension(body, itemPath, QStringLiteral("001"))))
        return true;
    return existByString(StringCustom::setExtension(body, itemPath, QStringLiteral("0tx")));
}

SLFILE AccountFiles::openFile(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode)
{
    // Bit 0x100 in oflag adds 0x180 to the mode: a pmode of 0 goes out as 0x180, and bits the
    // caller set are kept.
    if (oflag & 0x100)
        pmode |= 0x180;
    return SLOpenFile(m_account.getApiHandle().get(), path, oflag, shflag, pmode);
}

PropertyDescriptor* AccountFiles::openProperty(const QString& itemPath, uint32_t flags)
{
    return SLOpenProperty(m_account.getApiHandle().get(), itemPath, flags);
}

bool AccountFiles::existProperty(const QString& itemPath, uint32_t propId)
{
    // A property of size 0 counts as missing, just like a negative answer.
    return SLGetPropertySize(m_account.getApiHandle().get(), itemPath, propId) > 0;
}

void AccountFiles::getFileSizeAndTime(const QString& path, int64_t* size, int64_t* time)
{
    tag_WINSTAT32 status;
    const bool found = SLFileStat(m_account.getApiHandle().get(), path, &status) != -1;
    // The cast through uint32_t keeps sizes of 2 GB and more positive: the bits 0x80000000 give
    // 2147483648. A file that is not found gives 0, so getFileSize cannot tell it from an empty
    // one. Either pointer may be null.
    if (size)
        *size = found ? int64_t(uint32_t(status.size())) : 0;
    if (time)
        *time = found ? status.modificationTime() : 0;
}

int64_t AccountFiles::getFileSize(const QString& path)
{
    int64_t size = 0;
    getFileSizeAndTime(path, &size, nullptr);
    return size;
}

bool AccountFiles::copyFile(const QString& source, const QString& destination, bool failIfExists)
{
    // The server's flag has the opposite sense: failIfExists sends 0, and permission to overwrite
    // sends 1.
    return SLCopyFile(m_account.getApiHandle().get(), source, destination, failIfExists ? 0 : 1) != 0;
}

int32_t AccountFiles::moveSREntry(uint32_t type, const QString& oldPath, uint32_t recNo, const QString& newPath, uint32_t flags)
{
    return SLMoveSREntry(m_account.getApiHandle().get(), type, oldPath, recNo, newPath, flags);
}

uint32_t AccountFiles::getEffectiveRights(const QString& path, uint32_t mask)
{
    return SLGetEffectiveRights(m_account.getApiHandle().get(), path, mask);
}

std::optional<uint32_t> AccountFiles::answeredEffectiveRights(const QString& path, uint32_t mask)
{
    return SLAnsweredEffectiveRights(m_account.getApiHandle().get(), path, mask);
}

bool AccountFiles::getJobChgs(uint32_t* counter) { return SLGetJobChgs(m_account.getApiHandle().get(), counter); }

int32_t AccountFiles::getSAChgs(uint32_t number)
{
    // Starts at 0 because the call's result is not looked at; that is the answer when the call
    // leaves the counter alone.
    int32_t counter = 0;
    SLGetSAChgs(m_account.getApiHandle().get(), number, &counter);
    return counter;
}

void AccountFiles::setCWD(const QString& path) { SLSetCWD(m_account.getApiHandle().get(), path); }

void AccountFiles::getCWD(QString& path) { SLGetCWD(m_account.getApiHandle().get(), path); }

QString AccountFiles::checkMakeLocalPath(const QString& path, QString& outPath) const
{
    const auto account = m_account.getApiAccount();
    // Without an account, outPath is left untouched.
    if (!account)
        return QString();
    return account->checkMakeLocalPath(&path, outPath);
}

bool AccountFiles::checkMailItemPosition(const QVariant& parameter)
{
    const auto account = m_account.getApiAccount();
    return account && account->newExecCommand(47, parameter).toBool();
}
