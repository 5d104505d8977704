// The configuration file's entries on an open property file, and the favourites configuration read
// from it. Opening through a session is in ConfigFileOpen.cpp, so that this part builds without it.
#include "Client/ConfigFile.h"

#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>

namespace {

constexpr uint32_t kAppend = 0x1;  // write flag: behind the entry's present bytes

// A read with no buffer and no room returns the entry's size. A missing handle gives -1, which
// callers treat like any other negative result: a failure.
int32_t entrySizeOf(PropertyDescriptor* handle, uint32_t entry)
{
    return handle ? SLReadProperty(handle, entry, nullptr, 0, nullptr, 0) : -1;
}

// Up to `maxBytes` from the entry's start. A read that gives fewer is checked against the entry's
// size, so that an entry that is merely shorter is told apart from an exchange that failed.
std::optional<QByteArray> readUpTo(PropertyDescriptor* handle, uint32_t entry, uint32_t maxBytes)
{
    if (!handle)
        return std::nullopt;
    // The cap bounds the allocation below, whatever size the caller asks for.
    maxBytes = std::min<uint32_t>(maxBytes, uint32_t(CServerConfigFile::kMaxEntryBytes));
    QByteArray bytes(qsizetype(maxBytes), '\0');
    // A request for zero bytes makes no exchange and ends as an empty array, not as a failure.
    const int32_t got = maxBytes ? SLReadProperty(handle, entry, bytes.data(), maxBytes, nullptr, 0) : 0;
    if (got < 0 || uint32_t(got) > maxBytes)
        return std::nullopt;
    // With 4 bytes asked for and 2 received, an entry size of 2 makes this a good short read,
    // while a size of 10 makes it a failure. A full read is not compared, so a longer entry simply
    // gives its first `maxBytes`.
    if (uint32_t(got) < maxBytes && entrySizeOf(handle, entry) != got)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

// Returns the entry's size, 0 when it is empty or -1 on failure. `data` is replaced only when
// bytes were read, so the caller's old content survives the other two results.
int32_t readWhole(PropertyDescriptor* handle, uint32_t entry, QByteArray& data)
{
    const int32_t size = entrySizeOf(handle, entry);
    if (size < 0 || size > CServerConfigFile::kMaxEntryBytes)
        return -1;
    if (size == 0)
        return 0;
    QByteArray bytes(size, '\0');
    // The size comes from an earlier exchange, so a read giving any other count is refused rather
    // than returned with zero padding.
    if (SLReadProperty(handle, entry, bytes.data(), uint32_t(size), nullptr, 0) != size)
        return -1;
    data = bytes;
    return size;
}

// An empty result has two causes, told apart by `failed`: the read failed (true), or it worked but
// gave fewer than 4 bytes (false). The flag is set on every call, so callers can reuse one
// variable.
std::optional<int32_t> readValue(PropertyDescriptor* handle, uint32_t entry, bool* failed)
{
    const std::optional<QByteArray> bytes = readUpTo(handle, entry, 4);
    if (failed)
        *failed = !bytes;
    if (!bytes || bytes->size() != 4)
        return std::nullopt;
    return wire::i32(reinterpret_cast<const uint8_t*>(bytes->constData()), 0);
}

// Succeeds only when the whole length was taken. Empty data is refused before any exchange, so an
// entry cannot be emptied this way; deleteEntries removes entries.
bool write(PropertyDescriptor* handle, uint32_t entry, uint16_t type, QByteArrayView bytes, bool append)
{
    if (!handle || bytes.isEmpty())
        return false;
    const int32_t taken = SLWriteProperty(handle, entry, type, bytes.data(), uint32_t(bytes.size()), nullptr,
                                          append ? kAppend : 0);
    return taken == bytes.size();
}

}  // namespace

// ---- The file ---------------------------------------------------------------------------------------------

void CServerConfigFile::attach(PropertyFile file)
{
    mDescr = std::move(file);
}

void CServerConfigFile::close()
{
    mDescr.close();
}

int32_t CServerConfigFile::entrySize(uint32_t entry)
{
    return entrySizeOf(mDescr.get(), entry);
}

int32_t CServerConfigFile::getBinary(uint32_t entry, QByteArray& data)
{
    return readWhole(mDescr.get(), entry, data);
}

std::optional<QByteArray> CServerConfigFile::readEntry(uint32_t entry, uint32_t maxBytes)
{
    return readUpTo(mDescr.get(), entry, maxBytes);
}

bool CServerConfigFile::writeBinary(uint32_t entry, const QByteArray& data, bool append)
{
    return write(mDescr.get(), entry, PROPTYPE_BINARY, data, append);
}

int32_t CServerConfigFile::getInt32(uint32_t entry, int32_t defValue)
{
    return getInt32(mDescr.get(), entry, defValue);
}

std::optional<int32_t> CServerConfigFile::readInt32(uint32_t entry, bool* failed)
{
    return readValue(mDescr.get(), entry, failed);
}

bool CServerConfigFile::writeInt32(uint32_t entry, int32_t value)
{
    return writeInt32(mDescr.get(), entry, value);
}

int32_t CServerConfigFile::getString(uint32_t entry, QString& string)
{
    return getString(mDescr.get(), entry, string);
}

bool CServerConfigFile::writeString(uint32_t entry, const QString& text)
{
    // Text that cannot be converted writes nothing and returns false.
    const std::optional<QByteArray> bytes = ConfigText::dosLatin(text);
    return bytes && write(mDescr.get(), entry, PROPTYPE_STRING, *bytes, false);
}

// Both ends are included: 5 to 7 makes three calls. Only deletions answered with 1 are counted, so
// the result may be smaller than the range.
uint32_t CServerConfigFile::deleteEntries(uint32_t first, uint32_t last)
{
    uint32_t removed = 0;
    if (!mDescr || last < first)
        return removed;
    // The counter is 64 bits wide because a 32-bit one would wrap to 0 after a `last` of
    // 0xFFFFFFFF and never end the loop.
    for (uint64_t entry = first; entry <= last; ++entry)
        removed += SLDeleteProperty(mDescr.get(), uint32_t(entry)) == 1;
    return removed;
}

// The result is the entry's length in bytes, which can exceed the text's length. `string` keeps
// its old value when the entry is empty or the read fails.
int32_t CServerConfigFile::getString(PropertyDescriptor* handle, uint32_t entry, QString& string)
{
    QByteArray bytes;
    const int32_t n = readWhole(handle, entry, bytes);
    if (n > 0)
        string = CreateStringFromDOSLatin(bytes.constData()).value_or(QString());  // up to a zero inside
    return n;
}

// A failed read and a short entry both give `defValue`; readInt32 tells them apart.
int32_t CServerConfigFile::getInt32(PropertyDescriptor* handle, uint32_t entry, int32_t defValue)
{
    return readValue(handle, entry, nullptr).value_or(defValue);
}

bool CServerConfigFile::writeInt32(PropertyDescriptor* handle, uint32_t entry, int32_t value)
{
    uint8_t bytes[4];
    wire::put32(bytes, 0, uint32_t(value));
    return write(handle, entry, PROPTYPE_LONG, QByteArrayView(bytes, 4), false);
}

// ---- The favourites configuration --------------------------------------------------------------------

int GetFixedFavoritesCount()
{
    return int(CFavoritesConfig::kFixedCount);
}

CFavoritesConfig::LoadResult CFavoritesConfig::load(CServerConfigFile& file)
{
    // Held through all the exchanges, so the getters wait for a running load and never see
    // half-filled lists.
    std::lock_guard lock(mLock);
    reset();
    return loadLocked(file);
}

// Takes no lock itself; load calls it with the lock held.
void CFavoritesConfig::reset()
{
    mFixed.clear();
    mVariables.clear();
    mImages.clear();
    mObjectImageOffset = kInitialObjectImageOffset;
    mFlags = 0;
}

// Expects the lock held and the members reset. Most read failures are only remembered in
// `readFailed`, so whatever else can be read is still kept; a failure on the flags ends the load
// at once.
CFavoritesConfig::LoadResult CFavoritesConfig::loadLocked(CServerConfigFile& file)
{
    if (!file.isOpen())
        return LoadResult::NotOpened;
    bool readFailed = false;
    bool failed = false;

    // A base 10 above kImageBase gives an offset of -10. Without a value, the initial offset from
    // reset stays.
    if (const std::optional<int32_t> base = file.readInt32(ImageBaseEntry, &failed))
        mObjectImageOffset = int32_t(uint32_t(kImageBase) - uint32_t(*base));  // wraps, as 32-bit words do
    readFailed |= failed;

    for (uint32_t i = 0; i < kFixedCount; ++i) {
        auto entry = std::make_shared<CFavoritesConfigEntry>();
        if (const std::optional<QByteArray> bytes = file.readEntry(FirstFixedEntry + i, TOTLSaveNew::kSize))
            entry->x.assign(*bytes);
        else
            readFailed = true;
        // Added even when its read failed, so index i still stands for entry FirstFixedEntry + i.
        mFixed.push_back(std::move(entry));
    }

    QString hierarchy;
    bool hierarchyRead = false;
    for (uint32_t k = 0; k < kMaxVariables; ++k) {
        const std::optional<QByteArray> bytes = file.readEntry(FirstVariableEntry + k, TOTLSaveNew::kSize);
        if (!bytes) {
            readFailed = true;
            break;
        }
        // The first entry without the full size ends the list and is no failure. With entries 0
        // and 1 complete and 2 empty, two favourites load and entry 3 is never read.
        if (size_t(bytes->size()) != TOTLSaveNew::kSize)
            break;
        auto entry = std::make_shared<CFavoritesConfigEntry>();
        entry->x.assign(*bytes);
        // One text for every favourite: read once.
        if (!hierarchyRead) {
            readFailed |= file.getString(HierarchyEntry, hierarchy) < 0;
            // Set even after a failed read, so the text is not requested again and the favourites
            // get an empty one.
            hierarchyRead = true;
        }
        entry->mHierarchy = hierarchy;
        // An image out of bounds stays empty, so that images and favourites keep the same index.
        QByteArray image;
        if (entry->x.hasOwnImage()) {
            const int32_t size = file.entrySize(FirstImageEntry + k);
            if (size < 0) {
                readFailed = true;
            } else if (size >= 1 && size <= kMaxImageBytes) {
                // The size is known: read that much, without asking for it again.
                const std::optional<QByteArray> bytes = file.readEntry(FirstImageEntry + k, uint32_t(size));
                // readEntry accepts an entry that has become shorter since its size was asked, so
                // the length is compared again here.
                if (bytes && bytes->size() == size)
                    image = *bytes;
                else
                    readFailed = true;
            }
        }
        mVariables.push_back(std::move(entry));
        mImages.append(image);
    }

    // The first use is marked only on flags the server really gave: a failed read must not
    // overwrite the user's flags.
    const std::optional<int32_t> flags = file.readInt32(FlagsEntry, &failed);
    if (failed)
        return LoadResult::ReadFailed;
    mFlags = flags.value_or(0);
    if (!(mFlags & kSetUpFlagsMask)) {
        // Flags without any set-up bit are ambiguous, and this entry decides: with a positive
        // value they stay as read, even 0; otherwise the first-use flags replace them.
        const std::optional<int32_t> setUp = file.readInt32(SetUpEntry, &failed);
        if (failed)
            return LoadResult::ReadFailed;
        if (setUp.value_or(0) <= 0) {
            mFlags = kFirstUseFlags;
            // Flags go first and the marker second: if the flags cannot be written, the marker is
            // not either, and the next load tries again.
            if (!file.writeInt32(FlagsEntry, kFirstUseFlags) || !file.writeInt32(SetUpEntry, 1))
                return LoadResult::WriteFailed;
        }
    }
    return readFailed ? LoadResult::ReadFailed : LoadResult::Loaded;
}

// The list is a copy but its entries are shared. A later load creates new entries, so a list
// already handed out keeps the old ones.
std::vector<CFavoritesConfigEntryPtr> CFavoritesConfig::fixedArray() const
{
    std::lock_guard lock(mLock);
    return mFixed;
}

std::vector<CFavoritesConfigEntryPtr> CFavoritesConfig::variablesArray() const
{
    std::lock_guard lock(mLock);
    return mVariables;
}

// Indexes match those of variablesArray only if no load ran between the two calls, as each takes
// the lock separately.
QList<QByteArray> CFavoritesConfig::imageArray() const
{
    std::lock_guard lock(mLock);
    return mImages;
}

int32_t CFavoritesConfig::objectImageOffset() const
{
    std::lock_guard lock(mLock);
    return mObjectImageOffset;
}

int32_t CFavoritesConfig::flags() const
{
    std::lock_guard lock(mLock);
    return mFlags;
}
