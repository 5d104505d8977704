// The reading pane's live-comment pane: whether the shown mail may carry comments, and the chat pane
// at the body's left that shows them.
#include "Client/ClientContentViews/MessageViewPreview.h"

#include "Client/Account.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/SendRec.h"

namespace PreviewRules {

// Two conditions must hold: the mail was received or lies in the session's outbox, and its
// sender's address is found among the account's local users as a CApiAddress.
bool chatPossibleWithoutTopic(CApiMailItem& mail, const TSendRec& record, const QString& itemFile, CAccount* session)
{
    constexpr uint32_t kReceived = 0x08;
    const bool received = record.Status() & kReceived;
    // With status bit 0x08 set the folder is not looked at. Without the bit, a null session
    // already means no.
    if (!received && !(session && session->isSpecialArchive(SpecialArchive::OutBox, StringCustom::justPathName(itemFile))))
        return false;
    const std::shared_ptr<CApiAccount> account = mail.account();
    const std::shared_ptr<CApiAddress> from = mail.copyFrom();
    if (!account || !from)
        return false;
    QString address;
    from->getEMail(address);
    return std::dynamic_pointer_cast<CApiAddress>(account->copyFindLocalUserAll(address)) != nullptr;
}

}  // namespace PreviewRules

PreviewChat::PaneFactory& PreviewChat::installedPane()
{
    // The reference leads to the one stored factory, so assigning through it installs a pane.
    // Until then it is empty, and checkChat leaves m_chatPane null.
    static PaneFactory factory;
    return factory;
}

void CMessageViewPreview::checkChat(bool possible, bool open)
{
    m_chatAvailable = false;
    // A pane whose conversation was never started serves the next mail as well.
    if (m_chatPane && !m_chatPane->hasThread() && possible && !open) {
        m_chatAvailable = true;
        return;
    }
    // Collapse comes before the reset: it clears m_chatExpanded, and with the flag left set
    // expandChatView would return early and never show the next pane.
    collapseChatView(false);
    m_chatPane.reset();
    if (!possible)
        return;
    m_chatAvailable = true;
    CAccount* session = m_session ? m_session : GetCurrentAccount();
    if (const PreviewChat::PaneFactory& make = PreviewChat::installedPane(); make && session)
        m_chatPane = make(*this, *session);
    if (m_chatPane) {
        m_chatPane->widget()->setParent(this);
        m_chatPane->widget()->hide();
    }
    if (open)
        expandChatView(false);
}

void CMessageViewPreview::expandChatView(bool /*animate*/)
{
    if (!m_chatPane || !m_chatAvailable)
        return;
    // This stands before the check for an expanded pane, so a pane already open without a
    // conversation still gets one. A pane that has one is not started again.
    if (!m_chatPane->hasThread() && m_item)
        m_chatPane->startChat(m_item);
    if (m_chatExpanded)
        return;
    m_chatExpanded = true;
    m_chatPane->widget()->show();
    m_chatPane->widget()->lower();
    layoutPane();
}

void CMessageViewPreview::collapseChatView(bool /*animate*/)
{
    if (!m_chatExpanded)
        return;
    m_chatExpanded = false;
    // The pane is only hidden and keeps its conversation, which expandChatView shows again.
    if (m_chatPane)
        m_chatPane->widget()->hide();
    layoutPane();
}
