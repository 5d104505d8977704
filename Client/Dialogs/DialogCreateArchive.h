#pragma once
// Asks for the name of a new folder and whether it adopts the settings of its parent folder, and the
// new-folder command around it: rights check, remembered options, creation on the server.
#include "Client/Dialogs/Base/Dialog.h"

#include <cstdint>

class CAccount;
class QCheckBox;
class QLineEdit;
class QWidget;

namespace ArchiveCreation {
// Creation flag: the new folder does not adopt its parent's settings.
inline constexpr uint32_t kNoParentSettings = 0x2;
// The right on the parent that creating a subfolder needs, and the mask it is asked with.
inline constexpr uint32_t kCreateRight = 0x8;
inline constexpr uint32_t kRightsMask = 0x2000000;
}  // namespace ArchiveCreation

class CDialogCreateArchive : public CDialogBase
{
    Q_OBJECT
public:
    CDialogCreateArchive();

    void setArchiveCreationFlags(uint32_t flags) { mArchiveCreationFlags = flags; }
    uint32_t archiveCreationFlags() const { return mArchiveCreationFlags; }
    // The name typed, after OK; not checked (an empty name is handed on as it is).
    const QString& strFolderName() const { return m_strArchiveName; }

    bool onDisplay() override;
    bool onButtonOk() override;

    QLineEdit* folderName() const { return mFolderName; }
    QCheckBox* adoptParentButton() const { return mCheckAdoptParentButton; }

private:
    static CDialogBaseView* loadCreateArchiveLayout();

    QCheckBox* mCheckAdoptParentButton = nullptr;
    QLineEdit* mFolderName = nullptr;
    bool m_fAdoptParent = true;
    QString m_strArchiveName;
    uint32_t mArchiveCreationFlags = 0;
};

// The new-folder command for a selected folder (the caller offers it only for a real folder, not a
// pseudo folder). Without the create right on it a message says so; otherwise the dialog runs with
// the options last used ("Settings" / "CreateArchiveFlags"), and after OK the options are kept and the
// folder is made at position 0 under the selected one.
struct NewFolderResult
{
    enum class Outcome { NoPermission, Cancelled, Failed, Created };
    Outcome outcome = Outcome::Cancelled;
    QString name;
    int32_t recordNumber = -1;  // the new folder's entry in its parent
};
NewFolderResult RunNewFolderCommand(CAccount& account, const QString& parentPath, QWidget* parentWindow);
