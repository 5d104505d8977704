/*
 * Feeds a token field from one list of server users: the constructor first gives the field its
 * user manager, then starts a worker whose answer fills that manager and emits usersRead.
 */
#include "Client/Contacts/ContactUsersTokenField.h"

#include "Client/SessionWorker.h"
#include "Client/AccountContacts.h"

CContactUsersTokenField::CContactUsersTokenField(CAccount* session, QWidget* parent) : CContactTokenField(parent)
{
    setAccount(session);
    CAccount* s = account();
    m_users = std::make_shared<CContactManagerUsers>(
        s ? std::dynamic_pointer_cast<CApiContactManager>(s->contacts().copyContactManager()) : nullptr);
    setContactManager(m_users);
    // Without a session no worker is made and usersRead is not emitted, but m_users exists, which
    // showDropDownList relies on.
    if (!s)
        return;
    m_worker = new CSessionWorker(this);
    m_worker->setSession(s);
    m_worker->run<ContactServerUsers>(
        0, [](CAccount& a) { return CContactManagerUsers::readUsers(a); },
        [this](ContactServerUsers users) {
            m_users->setUsers(std::move(users));
            m_loaded = true;
            Q_EMIT usersRead();
        });
}

void CContactUsersTokenField::showDropDownList()
{
    if (completion().isPopupShown()) {
        completion().closeDropDownList();
        return;
    }
    completion().showDropDownList(m_users->collection(), QString());
}
