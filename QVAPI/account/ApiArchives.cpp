/*
 * Reads the sub-archives of one archive from the server and keeps them as a list that can be
 * indexed, copied out and sorted. The constructor does the whole reading: it fetches record
 * numbers page by page and passes them to addSubArchive, which adds an archive with its record
 * already loaded or leaves the number out. The list is not read again later.
 */
#include "QVAPI/account/ApiArchives.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kPageSize = 40;
constexpr uint32_t kNoRecord = 0xFFFFFFFF;
constexpr uint32_t kSubArchiveMask = 0x8000FFFF;

}  // namespace

// The pointer itself is tested, not the value behind it: a non-null context gives ascending order,
// null descending.
int CompareArchives(CApiArchive& a, CApiArchive& b, void* context)
{
    const QString nameA = a.copyDisplayName();
    const QString nameB = b.copyDisplayName();
    return context ? nameA.compare(nameB, Qt::CaseInsensitive) : nameB.compare(nameA, Qt::CaseInsensitive);
}

CApiArchives::CApiArchives(const std::shared_ptr<CApiArchive>& archive, const std::shared_ptr<CApiAccount>& account)
    : CApiBaseObject(archive), m_pAccount(account)
{
    if (!archive || !account || !account->getApiHandle())
        return;
    const QString path = archive->archivePath();
    TExtGetRecNos filter;
    filter.setWord(12, 0);
    filter.setWord(16, 0xFFFFFFFF);
    filter.setWord(20, kSubArchiveMask);
    std::array<uint32_t, kPageSize> numbers{};
    // Also counts the numbers left out of the list, since it is compared with the server's total.
    uint64_t fetched = 0;
    for (;;) {
        const uint32_t before = filter.position();
        const uint16_t n = SLGetRecNosEx(account->getApiHandle().get(), path, RECNOS_SUBARCHIVES, numbers.data(),
                                         &filter, kPageSize);
        for (uint16_t i = 0; i < n; ++i)
            if (numbers[i] != kNoRecord)
                addSubArchive(path, numbers[i]);
        fetched += n;
        // A server that does not move on would be asked for the same page for ever.
        if (n == 0 || fetched >= filter.total() || filter.position() == before)
            break;
    }
}

CApiArchives::~CApiArchives() = default;

// A record that cannot be read, or whose file the server does not find, is passed over silently,
// so the list may be shorter than that total.
void CApiArchives::addSubArchive(const QString& archivePath, uint32_t recno)
{
    TSendRec record;
    if (!m_pAccount->getNewSysRecAbsolute(archivePath, RECNOS_SUBARCHIVES, int32_t(recno), record.bytes(),
                                          uint32_t(TSendRec::kSize)))
        return;
    const char* name = _getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME);
    if (!SLFileExists(m_pAccount->getApiHandle().get(), name))
        return;
    QString path;
    ConvertDOSLatinUTF8(name, path);
    auto subArchive = std::make_shared<CApiArchive>(m_pAccount, path);
    // Has to come before setData, because a record numbered kNotLoaded would be fetched again on
    // first use.
    record.setRecno(recno);
    subArchive->setData(record);
    m_Archives.push_back(std::move(subArchive));
}

std::shared_ptr<CApiArchive> CApiArchives::copyItemAtIndex(uint32_t index) const
{
    return index < m_Archives.size() ? m_Archives[index] : nullptr;
}

void CApiArchives::getArchives(std::vector<std::shared_ptr<CApiArchive>>* out) const
{
    // Appends to what the vector already holds; the archives are shared with this list, not
    // copied.
    if (out)
        out->insert(out->end(), m_Archives.begin(), m_Archives.end());
}

void CApiArchives::sort(bool ascending)
{
    int context = ascending ? 1 : 0;
    void* flag = ascending ? &context : nullptr;
    // Stable, so archives whose names differ only in case keep their order in either direction.
    std::stable_sort(m_Archives.begin(), m_Archives.end(),
                     [flag](const std::shared_ptr<CApiArchive>& a, const std::shared_ptr<CApiArchive>& b) {
                         return CompareArchives(*a, *b, flag) < 0;
                     });
}

std::shared_ptr<CApiArchive> CApiArchives::archive() const
{
    return parentAs<CApiArchive>();
}

void CApiArchives::setArchive(const std::shared_ptr<CApiArchive>& archive)
{
    // Only the parent changes; the sub-archives already read stay in the list.
    setParent(archive);
}
