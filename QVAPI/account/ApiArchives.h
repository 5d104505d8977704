#pragma once
// The sub-archives of an archive, read once from the archive's type-35 records: each one whose
// folder exists on the server becomes an archive object with its record.
#include "QVAPI/foundation/ApiBaseObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;
class CApiArchive;

// The order of two archives by their display names without regard to case: ascending with a
// non-zero context, descending with zero. Negative, 0 or positive.
int CompareArchives(CApiArchive& a, CApiArchive& b, void* context);

// The parent is the archive whose sub-archives are listed.
class CApiArchives : public CApiBaseObject
{
public:
    // Reads the list; a failing server call leaves the list with what was read so far.
    CApiArchives(const std::shared_ptr<CApiArchive>& archive, const std::shared_ptr<CApiAccount>& account);
    ~CApiArchives() override;

    uint32_t getCount() const { return uint32_t(m_Archives.size()); }
    // The sub-archive; null for an index not less than the count.
    std::shared_ptr<CApiArchive> copyItemAtIndex(uint32_t index) const;
    // Appends every sub-archive; nothing for null.
    void getArchives(std::vector<std::shared_ptr<CApiArchive>>* out) const;
    // Sorts by display name (CompareArchives with the flag as its context).
    void sort(bool ascending);

    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }
    void setAccount(const std::shared_ptr<CApiAccount>& account) { m_pAccount = account; }
    std::shared_ptr<CApiArchive> archive() const;
    void setArchive(const std::shared_ptr<CApiArchive>& archive);

private:
    // Adds the sub-archive of the record at that number when its folder exists.
    void addSubArchive(const QString& archivePath, uint32_t recno);

    std::vector<std::shared_ptr<CApiArchive>> m_Archives;
    std::shared_ptr<CApiAccount> m_pAccount;
};
