/*
 * Fills and compares the rows of an address list under a selection type, the number that decides
 * which kinds of address count. The row does not keep the type: the caller passes it to each call
 * that needs it, and the address, the text built from it and the mark for several addresses follow
 * from the one given then. An unknown type gives an empty mask, no match and an empty address.
 */
#include "Client/Contacts/AddressListItem.h"

#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/CallConnection.h"

#include <bit>

namespace AddressSelectionType {

uint8_t availabilityMask(int32_t selectionType)
{
    switch (selectionType) {
    case 0:
        // The phone is left out, so a contact with nothing but a phone number has no usable
        // address here, while type 3 accepts it.
        return ADDRAVAIL_EMAIL | ADDRAVAIL_SECOND_EMAIL | ADDRAVAIL_FAX | ADDRAVAIL_SECOND_FAX | ADDRAVAIL_SMS;
    case 1:
    case 102:
        return ADDRAVAIL_EMAIL | ADDRAVAIL_SECOND_EMAIL;
    case 2:
        return ADDRAVAIL_FAX | ADDRAVAIL_SECOND_FAX;
    case 3:
        // The phone is what a DIrov message goes to: an entry with a phone number can be chosen.
        return ADDRAVAIL_PHONE;
    case 4:
        return ADDRAVAIL_SMS;
    default:
        return 0;
    }
}

// Counts the kinds that are both present and asked for: with two e-mail addresses and a fax
// number, type 1 gives 2, type 2 gives 1 and type 0 gives 3.
int usableAddressCount(CApiAddress& address, int32_t selectionType)
{
    return std::popcount(unsigned(address.getAvailability() & availabilityMask(selectionType)));
}

bool checkAddressType(int32_t addressType, int32_t selectionType)
{
    switch (selectionType) {
    case 0:
        return true;
    case 1:
    case 102:
        return addressType == ADDRTYPE_EMAIL;
    case 2:
        return addressType == ADDRTYPE_FAX;
    case 3:
        return addressType == ADDRTYPE_DIROV;
    case 4:
        return addressType == ADDRTYPE_SMS;
    default:
        return false;
    }
}

QString addressFor(CApiAddress& address, int32_t selectionType)
{
    QString out;
    switch (selectionType) {
    case 0:
    // Type 102 counts and matches like type 1, but takes the preferred address here instead of the
    // e-mail address.
    case 102:
        address.getPreferredAddress(out);
        break;
    case 1:
        address.getEMail(out);
        break;
    case 2:
        address.getFaxNumber(out);
        break;
    case 3:
        address.getPhoneNumber(out);
        break;
    case 4:
        address.getSMSNumber(out);
        break;
    default:
        break;
    }
    return out;
}

}  // namespace AddressSelectionType

// The address wins when the object has both; with neither, the row stays as it was. The folder
// branch leaves m_strAddress alone.
void CAddressListItem::initializeWithAddress(const CApiAddressElement& object, uint32_t mark, uint32_t kind,
                                             int32_t selectionType)
{
    if (object.address) {
        m_pObjectValue = object;
        m_SendFlag = mark;
        object.address->getDisplayName(m_strName);
        m_strShowName = m_strName;
        m_type = kind;
        if (kind == ADDRROW_LOCAL_USER)
            object.address->getEMail(m_strAddress);
        else
            m_strAddress = AddressSelectionType::addressFor(*object.address, selectionType);
        // A recipient typed as a bare address has no name: the row shows the address, not a blank.
        if (m_strShowName.isEmpty())
            m_strShowName = m_strAddress;
    } else if (object.archive) {
        m_pObjectValue = object;
        m_SendFlag = mark;
        m_type = kind;
        m_strName = object.archive->copyDisplayName();
        m_strShowName = m_strName;
        RemoveStrangeChars(m_strShowName);
    }
}

QString CAddressListItem::nameWithAddress(int32_t selectionType) const
{
    if (selectionType != 0)
        return QStringLiteral("%1 <%2>").arg(m_strName, m_strAddress);
    return QStringLiteral("%1 %2:<%3>").arg(m_strName, GetSendTypeString(m_pObjectValue.address.get()), m_strAddress);
}

void CAddressListItem::checkMultipleAddressesAtItem(CAddressListItem& row, int32_t selectionType)
{
    if (row.hasFlag(ADDRROW_TESTED))
        return;
    // Set before the count and whatever the row's type, so a row is counted at most once; a later
    // call with another selection type does not change the answer.
    row.addFlags(ADDRROW_TESTED);
    if (row.type() == ADDRROW_ENTRY && row.objectValue().address &&
        AddressSelectionType::usableAddressCount(*row.objectValue().address, selectionType) >= 2)
        row.addFlags(ADDRROW_MULTIPLE);
}

// Equal record numbers count only within the same folder, whose path is compared without regard to
// case. An entry without a record matches nothing, not even itself. When neither side has a folder
// the numbers alone decide; a folder on one side only means different entries.
bool isSameEntry(const CAddressListItem& a, const CAddressListItem& b)
{
    const std::shared_ptr<CApiAddress>& x = a.objectValue().address;
    const std::shared_ptr<CApiAddress>& y = b.objectValue().address;
    if (!x || !y || x->addressID() == CApiAddress::kNoRecord || x->addressID() != y->addressID())
        return false;
    const std::shared_ptr<CApiArchive> folderX = x->copyArchiveFromAddress();
    const std::shared_ptr<CApiArchive> folderY = y->copyArchiveFromAddress();
    if (!folderX || !folderY)
        return !folderX && !folderY;
    return folderX->archivePath().compare(folderY->archivePath(), Qt::CaseInsensitive) == 0;
}
