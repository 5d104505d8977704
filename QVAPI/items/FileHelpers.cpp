/*
 * Answers questions about local files and starts and ends the HTML part. qvfilestat and qvfilesize
 * open the path, ask the descriptor and close it before returning, whereas GetFileSize and
 * GetFileTime use a descriptor that the caller opened and still has to close.
 */
#include "QVAPI/items/FileHelpers.h"

#include "QVAPI/items/ItemBody.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <sys/stat.h>

int64_t GetFileSize(int fd)
{
    return apifilelength64(fd);
}

uint32_t GetFileTime(int fd)
{
    // The status record's change time, read here directly so that a file too large for the
    // record's size field still has its time.
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 0;
    const double serverTime = DateCustom::qorvelTime(QDateTime::fromSecsSinceEpoch(int64_t(st.st_ctime), Qt::UTC));
    if (serverTime <= 0)
        return 0;
    // Limited first, because converting a double beyond the range of uint32_t is undefined;
    // fractions of a second are dropped.
    return serverTime >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(std::trunc(serverTime));
}

int32_t qvfilestat(const QString& path, tag_WINSTAT32* status)
{
    if (!status)
        return -1;
    *status = tag_WINSTAT32{};
    const int fd = apifileopen(path, 0, 0, 0);
    if (fd < 0)
        return -1;
    const int32_t result = apifilestat(fd, status);
    apifileclose(fd);
    if (result != 0)
        *status = tag_WINSTAT32{};
    return result;
}

// Gives 0 both for an empty file and for one that cannot be opened or queried, so 0 alone does not
// prove that the file exists.
int64_t qvfilesize(const QString& path)
{
    const int fd = apifileopen(path, 0, 0, 0);
    if (fd < 0)
        return 0;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0;
    apifileclose(fd);
    return ok ? int64_t(st.st_size) : 0;
}

bool qvfileexist(const QString& path)
{
    return apifileexist(path);
}

bool qvfiledelete(const QString& path)
{
    return apifiledelete(path);
}

void InitializeQvApi()
{
    InitializeHtml();
}

void UnInitializeQvApi()
{
    UninitializeHtml();
}
