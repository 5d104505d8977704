/*
 * Records the requests that reach intercept() and drops the connection at the one that a rule
 * picks out. watch() arms the hook and resets its count and record, intercept() does the matching,
 * and seen() and fired() let a test read the outcome. One mutex guards this state, because tests
 * and sessions may use the hook from different threads. Refusing is a separate switch that is
 * checked first and leaves no record.
 */
#include "DevServer/DropHook.h"

#include "DevServer/DevServer.h"

#include <cstring>

namespace {

void copyState(const DevSession& from, DevSession& to)
{
    to.userId = from.userId;
    to.nextUid = from.nextUid;
    to.loggedOn = from.loggedOn;
    std::memcpy(to.sessionKey, from.sessionKey, sizeof to.sessionKey);
    to.scrambled = from.scrambled;
    to.pendingUserId = from.pendingUserId;
    to.cwd = from.cwd;
    to.kerberos = from.kerberos;
    to.lastFrameOverhead = from.lastFrameOverhead;
    to.lastFramePlainLength = from.lastFramePlainLength;
    to.extensions = from.extensions;
}

// Carries the request out on a stand-in without a socket that shares the session's state (open files
// and properties live in its extensions), so that the work is done and the reply goes nowhere.
void carryOutWithoutReply(DevServer& server, DevSession& session, TRequestPacket& request)
{
    // A handler for the exact sub-function goes before the one for the whole operation.
    DevServer::Handler handler = server.handlerFor(request.What(), request.FuncNr());
    if (!handler)
        handler = server.handlerFor(request.What());
    if (!handler)
        return;
    DevSession standIn(server, -1, -1, session.id());
    copyState(session, standIn);
    handler(standIn, request);
    copyState(standIn, session);
}

}  // namespace

void DevDropHook::watch(std::optional<DevDropRule> rule)
{
    std::lock_guard lock(m_lock);
    m_watching = true;
    m_rule = rule;
    m_matches = 0;
    m_fired = false;
    m_seen.clear();
}

void DevDropHook::stop()
{
    std::lock_guard lock(m_lock);
    m_watching = false;
    m_rule.reset();
}

std::vector<DevSeenRequest> DevDropHook::seen() const
{
    std::lock_guard lock(m_lock);
    return m_seen;
}

bool DevDropHook::fired() const
{
    std::lock_guard lock(m_lock);
    return m_fired;
}

void DevDropHook::refuse(bool on)
{
    std::lock_guard lock(m_lock);
    m_refusing = on;
}

bool DevDropHook::intercept(DevServer& server, DevSession& session, TRequestPacket& request)
{
    DevDropRule::Moment moment;
    {
        std::lock_guard lock(m_lock);
        if (m_refusing) {
            session.release();
            session.drop();
            return true;
        }
        if (!m_watching)
            return false;
        // Recorded before the rule is looked at, so seen() also holds the request that gets
        // dropped.
        m_seen.push_back({request.What(), request.FuncNr(), session.id()});
        if (!m_rule || m_fired)
            return false;
        if ((m_rule->what && *m_rule->what != request.What()) || (m_rule->funcNr && *m_rule->funcNr != request.FuncNr()))
            return false;
        // Only matching requests count. With what 5 and nth 2, the operations 5, 7, 5 fire at the
        // third request. m_fired then keeps the rule from firing again until the next watch().
        if (++m_matches != m_rule->nth)
            return false;
        m_fired = true;
        moment = m_rule->moment;
    }
    // The lock is released by now, so other sessions can pass intercept() while the handler runs.
    server.log(QStringLiteral("session %1: test hook drops the connection %2 What %3 FuncNr %4")
                   .arg(session.id())
                   .arg(moment == DevDropRule::Moment::Before ? QStringLiteral("before") : QStringLiteral("after"))
                   .arg(request.What())
                   .arg(request.FuncNr()));
    if (moment == DevDropRule::Moment::After)
        carryOutWithoutReply(server, session, request);
    session.release();
    session.drop();
    return true;
}
