#pragma once
// Shown while the connection to the server is lost: a progress bar moves (0 to 100 in 20 seconds,
// then from 0 again) until the connection is back; the dialog then closes itself 0.2 seconds later,
// its modal run answering ModalLoop::kAborted. Cancel ends it with 2.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

class QProgressBar;

class CDialogRestartConnection : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogRestartConnection");
    static constexpr quint32 kProgressTimer = 3000;
    static constexpr quint32 kCloseTimer = 3001;
    static constexpr double kTickSeconds = 0.2;
    static constexpr int kProgressMaximum = 100;

    CDialogRestartConnection();

    QProgressBar* progress() const { return mProgress; }

    bool onDisplay() override;
    void onTimer(quint32 number) override;
    // Closes the dialog 0.2 seconds from now (a pending close is replaced).
    void closeOnNextTimeout();

private:
    explicit CDialogRestartConnection(CDialogBaseView* view);
    static CDialogBaseView* makeView();

    QProgressBar* mProgress = nullptr;
};
