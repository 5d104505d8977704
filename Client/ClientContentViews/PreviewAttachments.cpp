// What the reading pane does with the attachments its list hands over.
#include "Client/ClientContentViews/PreviewAttachments.h"

#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/AttachmentOpening.h"
#include "Client/ClientContentViews/AttachmentSaving.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/SessionWorker.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The private folder opened attachments are copied into: made for this user only, once a run.
QString privateAttachmentFolder()
{
    // The static is built on the first call and reused by later ones, so all opened attachments of
    // a run share one folder. Qt replaces the X's with random characters and deletes the folder
    // with its contents when the static is destroyed at normal program end. A folder that could
    // not be made gives the empty string.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qorvel-attachments-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

}  // namespace

CPreviewAttachments::CPreviewAttachments(CMessageViewPreview& pane)
    : m_pane(pane)
{
}

void CPreviewAttachments::onAttachmentsOpen(const Attachments& attachments)
{
    if (attachments.empty() || !attachments.front())
        return;
    const QString folder = privateAttachmentFolder();
    // The shared pointer is captured by both lambdas below, which keeps the attachment alive until
    // the copy has been handled. The display name serves the dialogs and messages; the path uses
    // the name from plainFileName.
    const std::shared_ptr<CApiAttachment> attachment = attachments.front();
    QString name;
    attachment->getDisplayName(name);
    const QString fileName = AddressEditorTables::plainFileName(name);
    const QString path = folder + QLatin1Char('/') + fileName;
    // With no folder the path would be "/" plus the name, so nothing is copied and openCopied is
    // only asked to report the failure.
    if (folder.isEmpty()) {
        openCopied(attachment, name, path, false);
        return;
    }
    m_pane.m_worker->runOr<int32_t>(
        [attachment, folder, fileName, path] {
            // An earlier copy of the same name goes first, so that a failed copyOut does not leave
            // it behind to pass the exists test in openCopied. Only a result of 0 counts as
            // copied.
            QFile::remove(path);
            return attachment->copyOut(folder, fileName);
        },
        [this, attachment, name, path](int32_t failed) { openCopied(attachment, name, path, failed == 0); }, 1);
}

void CPreviewAttachments::openCopied(const std::shared_ptr<CApiAttachment>& attachment, const QString& name,
                                     const QString& path, bool copied)
{
    // Only a copy that arrived is opened: an older file of the same name is never shown instead.
    if (!copied || !QFileInfo::exists(path)) {
        if (m_pane.m_questions.tell)
            m_pane.m_questions.tell(QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), name);
        else
            PelquinMessageBox(m_pane.window(), QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), 17);
        Q_EMIT attachmentOpened(QString());
        return;
    }
    const AttachmentOpening::Choice choice = AttachmentOpening::ask(m_pane.window(), name, path);
    // The copy is removed before saving. That loses nothing, because onAttachmentsSave is given
    // the attachment itself and not the copied file.
    if (choice != AttachmentOpening::Choice::Open) {
        QFile::remove(path);
        if (choice == AttachmentOpening::Choice::Save)
            onAttachmentsSave({attachment});
        Q_EMIT attachmentOpened(QString());
        return;
    }
    // A set openFile question takes the place of the desktop call, and its result is treated the
    // same way.
    const bool opened =
        m_pane.m_questions.openFile ? m_pane.m_questions.openFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened) {
        // The copy stays: the user may open it with a program of his choice after saving it.
        if (m_pane.m_questions.tell)
            m_pane.m_questions.tell(QStringLiteral("IDS_NO_PROGRAM_FOR_FILE"), name);
        else
            PelquinMessageBox(m_pane.window(), QStringLiteral("IDS_NO_PROGRAM_FOR_FILE"), 17, MessageBoxArgument(name),
                              MessageBoxLevel::Normal);
        Q_EMIT attachmentOpened(QString());
        return;
    }
    Q_EMIT attachmentOpened(path);
}

void CPreviewAttachments::onAttachmentsProperties(const Attachments& attachments)
{
    // The empty test must come first, since front() needs an element. The dialog edits the first
    // attachment only; when it returns false the list is not refreshed.
    if (attachments.empty() || !EditAttachmentProperties(m_pane.window(), attachments.front()))
        return;
    if (m_pane.m_AttachmentList) {
        m_pane.m_AttachmentList->updateAttachments(attachments);
        m_pane.m_AttachmentList->reloadData();
    }
}

void CPreviewAttachments::onAttachmentsSave(const Attachments& attachments)
{
    AttachmentSaving::save(m_pane.window(), m_pane.m_account, attachments, {m_pane.m_questions.savePath, m_pane.m_questions.tell});
}

