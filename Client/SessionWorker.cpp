#include "Client/SessionWorker.h"

#include "Client/Account.h"

CSessionWorker::CSessionWorker(QObject* parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

CSessionWorker::~CSessionWorker()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void CSessionWorker::setSession(CAccount* session) { m_session = session; }

CAccount* CSessionWorker::session() const
{
    if (auto* own = qobject_cast<CAccount*>(m_session.data()))
        return own;
    return GetCurrentAccount();
}
