/*
 * Shows a reconnect dialog only when a lost connection stays away for the set delay. The loss
 * starts a timer; the connection's return stops it and tells a dialog already open to close at its
 * next timeout. When the timer fires, the dialog runs modally and its result is then signalled.
 */
#include "Client/Dialogs/RestartConnectionController.h"

#include "Client/Dialogs/DialogRestartConnection.h"
#include "Common/TimerController.h"

CRestartConnectionController::CRestartConnectionController(QObject* parent)
    : QObject(parent), m_Timers(std::make_unique<CTimerController>(this, [this](quint32 n) { onTimer(n); }))
{
}

CRestartConnectionController::~CRestartConnectionController()
{
    m_Timers->prepareForDealloc();
    // A run still going on ends; its dialog is released where it was run.
    if (m_Dialog)
        m_Dialog->externAbortModal(0);
}

void CRestartConnectionController::onServerEvent(int32_t code)
{
    if (code == kEventConnectionLost) {
        m_Timers->setTimer(kShowTimer, kShowDelaySeconds);
    } else if (code == kEventConnectionBack) {
        m_Timers->killTimer(kShowTimer);
        if (m_Dialog)
            m_Dialog->closeOnNextTimeout();
    }
}

bool CRestartConnectionController::abortShowingDialog()
{
    if (!m_Dialog)
        return false;
    m_Dialog->externAbortModal(0);
    return true;
}

void CRestartConnectionController::onTimer(quint32 number)
{
    if (number != kShowTimer)
        return;
    // Stopped before the modal run, so that the timer cannot fire again during it.
    m_Timers->killTimer(kShowTimer);
    if (m_Dialog)
        return;
    const auto dialog = std::make_unique<CDialogRestartConnection>();
    m_Dialog = dialog.get();
    // Events are handled during the modal run, so this controller may be destroyed in it. The
    // guard then keeps the code below off its members.
    const QPointer<CRestartConnectionController> self(this);
    const int result = dialog->runModal();
    if (!self)
        return;
    m_Dialog = nullptr;
    Q_EMIT dialogEnded(result);
}
