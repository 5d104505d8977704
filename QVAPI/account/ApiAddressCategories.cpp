/*
 * Reads the server's category names and gives each one a mask bit by its place in the list. Making
 * the list starts the reading: each page is fetched into a fixed buffer, split at its TABs and
 * appended until the server has no more names, the mask is full or the first sixteen end without a
 * TAB. Order matters throughout, since a name's position decides its bit.
 */
#include "QVAPI/account/ApiAddressCategories.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kCategoryNames = 28;
// A page whose last name was number 15 is the last one asked for.
constexpr int32_t kLastOfFirstBlock = 15;

}  // namespace

CApiAddressCategory::CApiAddressCategory(const std::weak_ptr<CApiAccount>& account, const QString& name,
                                         int32_t categoryID)
    : m_pAccount(account), mName(name.isNull() ? QStringLiteral("") : name), mCategoryID(categoryID)
{
}

void CApiAddressCategory::setName(const QString& name)
{
    mName = name.isNull() ? QStringLiteral("") : name;
}

QStringList AddressCategoryPageNames(const uint8_t* page, size_t size, uint32_t count, bool* endsWithoutTab)
{
    QStringList names;
    if (endsWithoutTab)
        *endsWithoutTab = false;
    if (!page)
        return names;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(page, 0, size));
    // The copy ends at the NUL or the page's end, so the pieces cut from it are terminated for the
    // converter even when the page is not.
    const QByteArray text(reinterpret_cast<const char*>(page), qsizetype(nul ? size_t(nul - page) : size));
    qsizetype at = 0;
    while (uint32_t(names.size()) < count) {
        const qsizetype tab = text.indexOf('\t', at);
        QString name;
        if (tab < 0) {
            ConvertDOSLatinUTF8(text.mid(at).constData(), name);
            names.append(name);
            if (endsWithoutTab)
                *endsWithoutTab = true;
            break;
        }
        // An empty name between two TABs is kept, because dropping it would shift the bits of the
        // names behind it. "A\t\tB" with a count of 3 gives "A", "" and "B".
        ConvertDOSLatinUTF8(text.mid(at, tab - at).constData(), name);
        names.append(name);
        at = tab + 1;
    }
    return names;
}

CApiAddressCategories::CApiAddressCategories(const std::shared_ptr<CApiObject>& addressBook,
                                             const std::weak_ptr<CApiAccount>& account)
    : CApiBaseObject(addressBook), m_pAccount(account)
{
    read();
}

std::shared_ptr<CApiAddressCategory> CApiAddressCategories::copyItemAtIndex(int32_t index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return m_Categories[size_t(index)];
}

void CApiAddressCategories::read()
{
    const std::shared_ptr<CApiAccount> acc = m_pAccount.lock();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    if (!handle)
        return;
    // Declared outside the loop, so each request receives the position as the previous one left
    // it.
    int32_t position = 0;
    while (getCount() < kMaxCategories) {
        std::array<uint8_t, kPageSize> page{};
        const uint16_t count = SLGetSANamesA(handle, kCategoryNames, 0, &position, page.data(), uint32_t(page.size()));
        if (count < 1)
            break;
        bool last = false;
        const QStringList names = AddressCategoryPageNames(page.data(), page.size(), count, &last);
        if (names.isEmpty())
            break;
        for (const QString& name : names) {
            // Checked per name too, since one page can hold more names than there are bits left.
            if (getCount() >= kMaxCategories)
                break;
            // The count before the append is the bit number: the first name gets 1, the third 4.
            // The shift is unsigned so that number 31 can reach the top bit, which makes that id
            // negative.
            const int32_t number = getCount();
            m_Categories.push_back(
                std::make_shared<CApiAddressCategory>(m_pAccount, name, int32_t(uint32_t(1) << number)));
        }
        if (last && getCount() - 1 == kLastOfFirstBlock)
            break;
    }
}
