/*
 * Decides whether a record can carry live comments, and opens the conversation of a mail.
 * Chat_FromMailItemRetained resolves the sender to a server user, lets the chat manager fill in
 * stored participants and messages, derives the participants from the mail when none came back,
 * and then creates the chat with that list.
 */
#include "Client/Chat/ChatMail.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiChat.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/SendRec.h"

namespace {

constexpr uint32_t kRightChange = 0x02;

// Addresses that resolve to no local user are skipped, and a null list adds nothing.
void addLocalUsers(CApiAccount& account, CApiAddresses& target, const std::shared_ptr<CApiAddresses>& source)
{
    const uint32_t n = source ? source->getCount() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const CApiAddressElement e = source->copyItemAtIndex(i);
        if (!e.address)
            continue;
        QString mail;
        e.address->getEMail(mail);
        if (const auto user = std::dynamic_pointer_cast<CApiAddress>(account.copyFindLocalUserAll(mail)))
            target.addByAddress(user);
    }
}

}  // namespace

// A nonzero job id settles it before the options are read. Otherwise Options 0x01 goes on to the
// document type test, while 0x00 and 0x21 fail.
bool Chat_CheckSendRec(const TSendRec& record)
{
    if (record.JobID() != 0)
        return true;
    if (!(record.Options() & 0x01) || (record.Options() & 0x20))
        return false;
    return GetSRExtDocType(record) == 2;
}

std::shared_ptr<CApiChatThread> Chat_FromMailItemRetained(const std::shared_ptr<CApiMailItem>& item,
                                                          std::vector<std::shared_ptr<CApiChatMessage>>& history,
                                                          bool* mayWrite)
{
    // Set ahead of the early returns, so a null result does not by itself mean read-only; a parent
    // that is no archive leaves it true as well.
    if (mayWrite)
        *mayWrite = true;
    const std::shared_ptr<CApiAccount> account = item ? item->account() : nullptr;
    if (!account)
        return nullptr;
    if (const auto archive = std::dynamic_pointer_cast<CApiArchive>(item->parent());
        archive && mayWrite && !(archive->getAccessRights() & kRightChange))
        *mayWrite = false;
    const std::shared_ptr<CApiAddress> from = item->copyFrom();
    if (!from)
        return nullptr;
    QString mail;
    from->getEMail(mail);
    const auto sender = std::dynamic_pointer_cast<CApiAddress>(account->copyFindLocalUserAll(mail));
    if (!sender)
        return nullptr;
    CApiAddresses people(account);
    CApiChatManager::getHistory(item, &people, history);
    if (people.getCount() == 0) {
        people.addByAddress(sender);
        addLocalUsers(*account, people, item->copyRecipients());
        addLocalUsers(*account, people, item->copyCC());
    }
    return CApiChatManager::createChat(account, &people, item);
}
