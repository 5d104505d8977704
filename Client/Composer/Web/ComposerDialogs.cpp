/*
 * Fills two of the composer's seams with real dialogs. Each handler asks `session` when it is
 * called, not when it is installed, and without an account it returns without calling `done`.
 */
#include "Client/Composer/Web/ComposerDialogs.h"

#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Composer/Web/MessageViewEditor.h"

void InstallComposerDialogs(std::function<CAccount*()> session)
{
    ComposerSeams& seams = ComposerSeams::installed();
    seams.attachmentsDialog = [session](QWidget* composer, const std::shared_ptr<CApiAttachments>& attachments,
                                        std::function<void(const std::shared_ptr<CApiAttachments>&)> done) {
        CAccount* account = session ? session() : nullptr;
        if (!account)
            return;
        // An empty result calls nothing: the composer takes over an edited list only through
        // `done`.
        if (auto confirmed = RunAttachmentsDialog(*account, composer, attachments))
            done(*confirmed);
    };
    seams.chooseEForm = [session](QWidget* composer, bool html, std::function<void(const QString&)> done) {
        CAccount* account = session ? session() : nullptr;
        if (account)
            ChooseFormText(*account, composer, html, std::move(done));
    };
}
