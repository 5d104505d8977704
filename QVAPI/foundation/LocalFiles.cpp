/*
 * Works on local files through POSIX descriptors: open flags and seek methods given as numbers are
 * translated to their POSIX forms, and failures come back as -1 or false. A descriptor from
 * apifileopen goes to the read, write, seek, length, status and time calls and ends with
 * apifileclose, which the caller owes for it. Calls on one descriptor share its file position; no
 * other state is kept here.
 */
#include "QVAPI/foundation/LocalFiles.h"

#include <QFile>
#include <QStringEncoder>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int apifileopen(const QString& path, int32_t oflag, int32_t /*shflag*/, int32_t pmode)
{
    if (path.isEmpty())
        return -1;
    // A path that does not convert exactly, or that a NUL would cut, would name another file.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // Stateless makes an unpaired surrogate at the path's end count as an error; otherwise the
    // encoder would hold it back for a next call.
    const QByteArray local = encoder.encode(path);
    if (encoder.hasError() || local.contains('\0'))
        return -1;
    int flags = O_CLOEXEC;
    switch (oflag & 3) {
    case 1:
        flags |= O_WRONLY;
        break;
    case 2:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (oflag & 0x8)
        flags |= O_APPEND;
    if (oflag & 0x100)
        flags |= O_CREAT;
    if (oflag & 0x200)
        flags |= O_TRUNC;
    // POSIX leaves O_EXCL without O_CREAT undefined, so the flag passes only together with create.
    if ((oflag & 0x400) && (oflag & 0x100))
        flags |= O_EXCL;
    mode_t mode = 0;
    // 0x180 gives 0600 and 0x100 alone gives 0400; the process umask can still clear bits.
    if (oflag & 0x100) {
        // The owner's bits only: a private file stays private.
        if (pmode & 0x100)
            mode |= 0400;
        if (pmode & 0x80)
            mode |= 0200;
        if (mode == 0)
            mode = 0600;
    }
    int fd;
    do
        fd = ::open(local.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

void apifileclose(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int32_t apifileread(int fd, void* buffer, int32_t length)
{
    if (fd < 0 || !buffer || length < 0)
        return -1;
    // One read is made, so fewer bytes than asked may come back, and 0 for a nonzero length means
    // the end of the file.
    ssize_t n;
    do
        n = ::read(fd, buffer, size_t(length));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
}

int32_t apifilewrite(int fd, const void* buffer, int32_t length)
{
    if (fd < 0 || !buffer || length < 0)
        return -1;
    const char* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, p + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        // An error after part of the data went out reports the bytes written so far; -1 means none
        // were.
        if (n <= 0)
            return done > 0 ? done : -1;
        done += int32_t(n);
    }
    return done;
}

int64_t apifileseek64(int fd, int64_t offset, int32_t method)
{
    int whence;
    switch (method) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    const off_t at = ::lseek(fd, off_t(offset), whence);
    return at < 0 ? -1 : int64_t(at);
}

int64_t apifilelength64(int fd)
{
    // Seeking to the end moves the shared position, so nothing else may use the descriptor until
    // it is put back. A pipe cannot seek and gives -1.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    return end < 0 ? -1 : int64_t(end);
}

int32_t apifilestat(int fd, tag_WINSTAT32* status)
{
    struct stat st;
    // The record is cleared after these checks, so a failure leaves it untouched.
    if (!status || ::fstat(fd, &st) != 0 || st.st_size > INT32_MAX)
        return -1;
    *status = tag_WINSTAT32{};
    status->setDevice(uint32_t(st.st_dev));
    status->setFileNumber(uint16_t(st.st_ino));
    status->setMode(uint16_t(st.st_mode));
    status->setLinkCount(int16_t(st.st_nlink));
    status->setOwner(int16_t(st.st_uid));
    status->setGroup(int16_t(st.st_gid));
    status->setSpecialDevice(uint32_t(st.st_rdev));
    status->setSize(int32_t(st.st_size));
    status->setAccessTime(int32_t(st.st_atime));
    status->setModificationTime(int32_t(st.st_mtime));
    status->setChangeTime(int32_t(st.st_ctime));
    return 0;
}

int32_t apifilesettime(int fd, const _utimbuf* times)
{
    if (fd < 0 || !times)
        return -1;
    // futimens takes the access time first; the nanoseconds stay zero.
    struct timespec both[2] = {};
    both[0].tv_sec = time_t(times->actime);
    both[1].tv_sec = time_t(times->modtime);
    return ::futimens(fd, both) == 0 ? 0 : -1;
}

bool apifileexist(const QString& path)
{
    const int fd = apifileopen(path, 0, 0, 0);
    if (fd < 0)
        return false;
    apifileclose(fd);
    return true;
}

bool apifiledelete(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFile::remove(path);
}
