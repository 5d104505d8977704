/*
 * Answers a request for the send-fax dialog with a logged warning and a message box, then reports
 * failure. When a job path is known, both texts carry it.
 */
#include "Client/Dialogs/MessageBox.h"
#include "PelquinSendora/PrintJob.h"
#include "PelquinSendora/SendFaxDialogSeam.h"

// A null job leaves the path empty, which present() treats as no job.
SendFaxDialogStandIn::SendFaxDialogStandIn(const PrintJob* job) : m_jobPath(job ? job->path : QString())
{
}

bool SendFaxDialogStandIn::present()
{
    if (m_jobPath.isEmpty()) {
        qWarning("the send-fax dialog is not available");
        PelquinMessageBox(nullptr, QStringLiteral("IDS_SENDORA_NO_DIALOG"), MessageBoxFlag::IconNotice);
    } else {
        qWarning("the send-fax dialog is not available; the print job stays in %s", qPrintable(m_jobPath));
        PelquinMessageBox(nullptr, QStringLiteral("IDS_SENDORA_NO_DIALOG_JOB_KEPT"), MessageBoxFlag::IconNotice,
                          m_jobPath, MessageBoxLevel::StayOnTop);
    }
    return false;
}
