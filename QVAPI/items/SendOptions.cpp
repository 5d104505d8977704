/*
 * Carries out the option calls that reach beyond the object itself. Priority and validation are
 * kept here and mirrored into the parent item's send record, while send service and sensitivity
 * are passed through to the item without a copy here. The parent is looked up on each call.
 */
#include "QVAPI/items/SendOptions.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"

namespace {

constexpr uint32_t kServerSideSettings = 0x1;

}  // namespace

CApiMessageOptions::CApiMessageOptions(const std::weak_ptr<CApiObject>& parent,
                                       const std::shared_ptr<CApiAccount>& account)
    : m_pAccount(account)
{
    setOwningParent(parent);
}

CApiMessageOptions::~CApiMessageOptions() = default;

// The record has two bits for this: priority 2 is written as 8, and 5 as 4 (20 & 0x0C), while
// m_Priority keeps the 5.
void CApiMessageOptions::setPriority(int32_t priority)
{
    m_Priority = priority;
    if (const auto item = parentAs<CApiMailItem>())
        if (TSendRec* record = item->sendRec())
            record->setOptions(uint16_t((record->Options() & ~uint16_t(0x0C)) | ((uint32_t(priority) * 4) & 0x0C)));
}

// Two bits again, so validation 3 is written as 0x60; the other flags stay.
void CApiMessageOptions::setValidation(int32_t validation)
{
    m_Validation = validation;
    if (const auto item = parentAs<CApiMailItem>())
        if (TSendRec* record = item->sendRec())
            record->setFlags((record->Flags() & ~uint32_t(0x60)) | ((uint32_t(validation) * 32) & 0x60));
}

bool CApiMessageOptions::serverSideSettings() const
{
    return m_pAccount && (m_pAccount->serverSettings() & kServerSideSettings);
}

// Without the server's bit an earlier value stays, even when `on` is false.
void CApiMessageOptions::setRegisteredDelivery(bool on)
{
    if (serverSideSettings())
        m_fDelivery = on;
}

void CApiMessageOptions::setTracking(bool on)
{
    if (serverSideSettings())
        m_fTracking = on;
}

int32_t CApiMessageOptions::sendService() const
{
    const auto item = parentAs<CApiMailItem>();
    return item ? item->sendService() : 0;
}

void CApiMessageOptions::setSendService(int32_t service)
{
    if (const auto item = parentAs<CApiMailItem>())
        item->setSendService(service);
}

int32_t CApiMessageOptions::sensitivity() const
{
    const auto item = parentAs<CApiMailItem>();
    return item ? item->sensitivity() : 0;
}

void CApiMessageOptions::setSensitivity(int32_t sensitivity)
{
    if (const auto item = parentAs<CApiMailItem>())
        item->setSensitivity(sensitivity);
}
