/*
 * Asks for a folder name and one option, and wraps the dialog in the command that creates the
 * folder. The creation flags travel in a circle: the command reads them from the profile,
 * onDisplay() turns one bit into the check box, onButtonOk() turns the box back into the bit, and
 * the command stores the flags and passes them to the server. The server calls run through
 * awaitWork(), which may come back without an answer.
 */
#include "Client/Dialogs/DialogCreateArchive.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogKit;
using namespace ArchiveCreation;

namespace {

const QString kLayout = QStringLiteral("DialogCreateArchive");
constexpr quint32 kNoPermissionBox = DialogFlag::OK | MessageBoxFlag::IconError;

CDialogBaseView* buildCreateArchiveView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(label(view, "mFolderLabel", "IDC_STC_ARCHIVENAME"), 0, 0);
    auto* name = named(new QLineEdit(view), "mFolderName");
    name->setMinimumWidth(260);
    grid->addWidget(name, 0, 1);
    grid->addWidget(checkBox(view, "mCheckAdoptParentButton", "IDC_CHK_ADOPTPARENT"), 1, 1);
    grid->setColumnStretch(1, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogCreateArchive::loadCreateArchiveLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildCreateArchiveView);
    return loadLayout(kLayout);
}

CDialogCreateArchive::CDialogCreateArchive()
    : CDialogBase(loadCreateArchiveLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    mCheckAdoptParentButton = view()->findChild<QCheckBox*>(QStringLiteral("mCheckAdoptParentButton"));
    mFolderName = view()->findChild<QLineEdit*>(QStringLiteral("mFolderName"));
    window()->setTitle(text("IDD_CREATEARCHIVE"));
}

bool CDialogCreateArchive::onDisplay()
{
    // The flag says "no parent settings" while the box says "adopt", so the sense is inverted:
    // flags 0x2 show an empty box, flags 0 a ticked one.
    m_fAdoptParent = !(mArchiveCreationFlags & kNoParentSettings);
    mCheckAdoptParentButton->setChecked(m_fAdoptParent);
    mFolderName->setFocus();
    return CDialogBase::onDisplay();
}

bool CDialogCreateArchive::onButtonOk()
{
    // The getters are read after the dialog has ended, so the fields are copied before the base
    // class ends it.
    m_strArchiveName = mFolderName->text();
    m_fAdoptParent = mCheckAdoptParentButton->isChecked();
    // Only this one bit changes: with 0x3 stored, ticking the box leaves 0x1.
    if (m_fAdoptParent)
        mArchiveCreationFlags &= ~kNoParentSettings;
    else
        mArchiveCreationFlags |= kNoParentSettings;
    return CDialogBase::onButtonOk();
}

NewFolderResult RunNewFolderCommand(CAccount& account, const QString& parentPath, QWidget* parentWindow)
{
    NewFolderResult result;
    // Modal waits: the command answers its outcome to the main window's caller, which goes on only
    // with it. The session outlives the work.
    CAccount* const session = &account;
    const std::optional<uint32_t> rights = awaitWork<uint32_t>(
        parentWindow, [session, parentPath] { return session->files().getEffectiveRights(parentPath, kRightsMask); });
    // No answer to the rights query is a failure, not a refusal, and no message is shown for it
    // here.
    if (!rights) {
        result.outcome = NewFolderResult::Outcome::Failed;
        return result;
    }
    if (!(*rights & kCreateRight)) {
        PelquinMessageBox(parentWindow, QStringLiteral("IDS_NOPERMISSION_ARCHIVECREATE"), kNoPermissionBox);
        result.outcome = NewFolderResult::Outcome::NoPermission;
        return result;
    }
    CDialogCreateArchive dialog;
    // The flags must be set before runModal(), because onDisplay() takes the check box state from
    // them.
    dialog.setArchiveCreationFlags(uint32_t(GetProfileInt32("Settings", "CreateArchiveFlags", 0)));
    // The result still holds its defaults here: Cancelled, an empty name and record number -1.
    if (dialog.runModal() != DialogResult::OK)
        return result;
    // Stored before the folder is made, so the choice is remembered even when the creation fails.
    WriteProfileInt32("Settings", "CreateArchiveFlags", int32_t(dialog.archiveCreationFlags()));
    result.name = dialog.strFolderName();
    const uint32_t flags = dialog.archiveCreationFlags();
    result.recordNumber = awaitWork<int32_t>(parentWindow, [session, parentPath, name = result.name, flags] {
                              return int32_t(session->records().createArchive(parentPath, name, 0, flags));
                          }).value_or(-1);
    // Only a positive record number counts as created; 0, a negative answer and the -1 of a
    // missing answer are all Failed.
    result.outcome = result.recordNumber > 0 ? NewFolderResult::Outcome::Created : NewFolderResult::Outcome::Failed;
    return result;
}
