#pragma once
// What the main view does with a lost server connection: three seconds after the loss it shows the
// reconnect dialog modally (unless it shows one already), and when the connection is back it cancels
// that wait or lets the dialog close itself. The main view feeds it the server events it pulls.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class CDialogRestartConnection;
class CTimerController;

class CRestartConnectionController : public QObject
{
    Q_OBJECT
public:
    static constexpr int32_t kEventConnectionLost = 20;
    static constexpr int32_t kEventConnectionBack = 21;
    static constexpr quint32 kShowTimer = 4715;
    static constexpr double kShowDelaySeconds = 3.0;

    explicit CRestartConnectionController(QObject* parent = nullptr);
    ~CRestartConnectionController() override;

    // A server event of the main view; codes other than 20 and 21 do nothing.
    void onServerEvent(int32_t code);
    // The offer of a newer client wants the screen: ends a dialog that is showing (its run answers
    // ModalLoop::kAborted). Whether one was showing; the offer then waits and asks again.
    bool abortShowingDialog();
    // The dialog while it shows; null otherwise.
    CDialogRestartConnection* dialog() const { return m_Dialog.data(); }

Q_SIGNALS:
    // The dialog's modal run ended with the result.
    void dialogEnded(int result);

private:
    void onTimer(quint32 number);

    std::unique_ptr<CTimerController> m_Timers;
    QPointer<CDialogRestartConnection> m_Dialog;
};
