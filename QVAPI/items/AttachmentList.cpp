/*
 * Reads and fills the fixed-size entries of an attachment list and derives the names of the files
 * around it. The path functions share withExtension, so one item path leads to the list, its side
 * files and their temporary names. Reading an entry opens, measures, seeks, reads and closes the
 * list within one call, so no handle outlives it. The name and size functions change only an entry
 * in memory, and SetBfxShortName works from the stored FileName, so SetBfxFileName has to run
 * before it.
 */
#include "QVAPI/items/AttachmentList.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

namespace {

constexpr int kMaxPathBytes = 260;
constexpr int kMaxNameBytes = 400;
constexpr int32_t kOpenBinary = 0x8000;
constexpr int32_t kShareDenyNone = 64;
constexpr int32_t kMode0600 = 0x180;
constexpr int64_t kBytesLimit = int64_t(1) << 31;

QString numberedExtension(QChar lead, int32_t number)
{
    // Two is the least width, not a limit: 10 gives "0A" and 256 gives "100". The unsigned cast
    // keeps a minus sign out of the extension.
    return lead + QStringLiteral("%1").arg(uint32_t(number), 2, 16, QLatin1Char('0')).toUpper();
}

QString withExtension(const QString& path, const QString& extension)
{
    QString out;
    StringCustom::setExtension(out, path, extension);
    return out;
}

}  // namespace

QString BinFileListPath(const QString& path)
{
    return withExtension(path, QStringLiteral("$00"));
}

QString BinFileSidePath(const QString& path, int32_t number)
{
    return withExtension(path, numberedExtension(QLatin1Char('$'), number));
}

QString BinFileTempPath(const QString& path, int32_t number)
{
    return withExtension(path, numberedExtension(QLatin1Char('Y'), number));
}

SLFILE OpenBinFile(const std::shared_ptr<CApiAccount>& account, const QString& path, int32_t oflag)
{
    if (!account || StringCustom::cStringUsingDOSLatinEncoding(path).size() > kMaxPathBytes)
        return nullptr;
    return SLOpenFile(account->getApiHandle().get(), BinFileListPath(path), oflag | kOpenBinary, kShareDenyNone, kMode0600);
}

bool GetBinFileHeader(const std::shared_ptr<CApiAccount>& account, TBinFileHdr& entry, int32_t number, const QString& path)
{
    entry.clear();
    if (number < 0)
        return false;
    const SLFILE file = OpenBinFile(account, path, 0);
    if (!file)
        return false;
    // Computed in 64 bits because number * 208 passes 2^31 from number 10,324,441 on. The length
    // test below refuses such an offset before it is narrowed to 32 bits for the seek.
    const int64_t offset = int64_t(number) * int64_t(TBinFileHdr::kSize);
    bool whole = false;
    const int32_t length = SLFileLength(file);
    if (length >= 0 && offset + int64_t(TBinFileHdr::kSize) <= length && SLSeekFile(file, int32_t(offset), 0) == offset)
        whole = SLReadFile(file, entry.bytes(), int32_t(TBinFileHdr::kSize)) == int32_t(TBinFileHdr::kSize);
    SLCloseFile(file);
    // A short read may already have filled part of the entry; clearing it keeps callers from
    // seeing half an attachment.
    if (!whole)
        entry.clear();
    return whole;
}

QString& GetBfxFileName(const TBinFileHdr& entry, QString& name)
{
    const QByteArray fileName = entry.FileName();
    const QByteArray bytes = fileName.isEmpty() ? entry.ShortName() : fileName;
    ConvertDOSLatinUTF8(bytes.constData(), name);
    return name;
}

bool SetBfxFileName(TBinFileHdr& entry, const QString& name)
{
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(name);
    if (bytes.size() > kMaxNameBytes || bytes.contains('\0'))
        return false;
    const qsizetype room = qsizetype(TBinFileHdr::kMaxFileName);
    if (bytes.size() <= room)
        return entry.setFileName(bytes);
    // The extension of the last component stays; the name in front of it is cut.
    const qsizetype lastSeparator = std::max(bytes.lastIndexOf('/'), bytes.lastIndexOf('\\'));
    const qsizetype dot = bytes.lastIndexOf('.');
    const qsizetype extensionLength = dot > lastSeparator ? bytes.size() - dot : 0;
    // An extension of 118 bytes or more would leave no byte for the name, so the whole is cut
    // plainly at 118.
    if (extensionLength > room - 1)
        return entry.setFileName(bytes.left(room));
    // A 130-byte name ending in ".pdf" has 126 bytes in front of the dot; they are cut to 114, and
    // the 4 extension bytes bring the total to 118.
    return entry.setFileName(bytes.left(bytes.size() - extensionLength).left(room - extensionLength) + bytes.mid(bytes.size() - extensionLength));
}

void SetBfxShortName(TBinFileHdr& entry)
{
    const QByteArray name = entry.FileName();
    const qsizetype dot = name.indexOf('.');
    if (dot < 0) {
        entry.setShortName(QByteArray());
        return;
    }
    // "report2024.html" gives "report20.htm": at most 8 + 4 bytes, which fits the 13-byte field
    // with its NUL. The first dot counts, so "a.tar.gz" gives "a.tar".
    entry.setShortName(name.left(std::min<qsizetype>(dot, 8)) + name.mid(dot, 4));
}

void SetBfxFileSize(TBinFileHdr& entry, int64_t size)
{
    size = std::max<int64_t>(size, 0);
    if (size < kBytesLimit) {
        entry.setFlags(uint16_t(entry.Flags() & ~BINFILE_SIZE_IN_KB));
        entry.setFileSize(uint32_t(size));
        return;
    }
    entry.setFlags(uint16_t(entry.Flags() | BINFILE_SIZE_IN_KB));
    // The division loses up to 1023 bytes: 3,000,000,000 is stored as 2,929,687 units and read
    // back as 2,999,999,488.
    entry.setFileSize(uint32_t(std::min<int64_t>(size / 1024, int64_t(UINT32_MAX))));
}

int64_t GetBfxFileSize(const TBinFileHdr& entry)
{
    if (entry.Flags() & BINFILE_SIZE_IN_KB)
        return int64_t(entry.FileSize()) * 1024;
    return int64_t(entry.FileSize());
}
