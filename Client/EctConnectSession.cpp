/*
 * Places a call in steps that alternate between threads: a worker reads the user's number, the
 * dialogs ask on the GUI thread, and the same worker sends the job. The paths end in one shared
 * function, which disposes of the worker and passes the result to the caller. The session class
 * lets the call routine reach the preferences and the dialogs.
 */
#include "Client/EctConnectSession.h"

#include "Client/Account.h"
#include "Client/AccountUsers.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Dialogs/DialogDialing.h"
#include "Client/Dialogs/DialogQueryEctFrom.h"
#include "Client/SessionWorker.h"

#include <QCoreApplication>

#include <memory>

namespace {

constexpr int kCallPriority = 3;

}  // namespace

CEctConnectSession::CEctConnectSession(CApplicationDelegate* application) : m_Application(application) {}

QString CEctConnectSession::ectFrom() const
{
    return m_Application ? m_Application->preferences().ectFrom() : QString();
}

void CEctConnectSession::setEctFrom(const QString& number)
{
    if (m_Application)
        m_Application->preferences().setEctFrom(number);
}

int CEctConnectSession::queryEctFrom(QString& number)
{
    CDialogQueryEctFrom dialog;
    const int result = dialog.runModal();
    // Set whatever the result, so the caller must check the result before using the number.
    number = dialog.ectFromNumber();
    return result;
}

int CEctConnectSession::dialing(const QString& calledNumber)
{
    CDialogDialing dialog;
    dialog.setEctToNumber(calledNumber);
    return dialog.runModal();
}

void DoEctConnect(CAccount& account, CApplicationDelegate* application, const QString& calledNumber,
                  std::function<void(std::optional<int32_t>)> done)
{
    // A worker of the call's own, which goes when the call has ended.
    auto* worker = new CSessionWorker(qApp);
    worker->setSession(&account);
    // The application object owns the worker and may destroy it before a callback runs, so the
    // callbacks hold it weakly.
    const QPointer<CSessionWorker> guard(worker);
    // Shared, because several callbacks need the same function and any of them may be the one that
    // ends the call.
    const auto finish = std::make_shared<std::function<void(std::optional<int32_t>)>>(
        [guard, done = std::move(done)](std::optional<int32_t> result) {
            if (guard)
                guard->deleteLater();
            if (done)
                done(result);
        });
    // Held weakly across the worker's job: if the application goes meanwhile, the session gets
    // null and simply keeps no calling number.
    const QPointer<CApplicationDelegate> app(application);
    const bool started = worker->runAwaited<QString>(
        kCallPriority,
        [](CAccount& a) {
            QString setting;
            a.users().getUserECTFrom(setting);
            return setting;
        },
        [guard, app, calledNumber, finish](QString setting) {
            CEctConnectSession call(app);
            const std::optional<QString> from = AskEctConnect(call, setting, calledNumber);
            // The worker is checked after the dialogs, whose modal loops process events and leave
            // time for it to be destroyed.
            if (!from || !guard) {
                (*finish)(std::nullopt);
                return;
            }
            // The job runs after this callback has returned, so it takes copies of both numbers.
            const bool sending = guard->runAwaited<int32_t>(
                kCallPriority,
                [from = *from, calledNumber](CAccount& a) { return SendEctConnect(a.getApiAccount(), from, calledNumber); },
                [finish](int32_t result) { (*finish)(result); }, [finish] { (*finish)(std::nullopt); });
            // A send that cannot start is reported as no value, just like a cancelled dialog;
            // `done` cannot tell the two apart.
            if (!sending)
                (*finish)(std::nullopt);
        },
        [finish] { (*finish)(std::nullopt); });
    if (!started)
        (*finish)(std::nullopt);
}
