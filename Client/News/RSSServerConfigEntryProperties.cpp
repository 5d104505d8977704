// Editing a feed configuration entry through the dialogs (kept apart from the record code, which
// also runs on worker threads).
#include "Client/News/RSSServerConfigEntry.h"

#include "Client/Account.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogNewsTickerProp.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/StringCategories.h"

// The folder bit picks the dialog. The entry is changed in memory only, after the user confirms;
// the caller has to call `save` to store it.
bool CRSSServerConfigEntry::doProperties(CAccount* account)
{
    if (isArchive()) {
        CDialogArchiveSelection chooser(account);
        chooser.setStartupArchive(getArchivePath());
        if (chooser.runModal() != DialogResult::OK || chooser.getSelectedPath().isEmpty())
            return false;
        const QString path = chooser.getSelectedPath();
        const std::shared_ptr<CApiArchive> archive = account ? account->copyArchiveFromID(path) : nullptr;
        setArchivePath(path);
        // Without an account or a matching folder the path itself becomes the title.
        setTitle(archive ? archive->copyDisplayName() : path);
        return true;
    }
    CDialogNewsTickerProp dialog;
    dialog.setTitle(StringCustom::newWithResourceKey(QStringLiteral("IDS_RSS_URL")));
    dialog.setUrl(getUrl());
    dialog.setName(getTitle());
    dialog.setFlags(getStatus());
    dialog.setDisableName(inList());
    if (dialog.runModal() != DialogResult::OK)
        return false;
    setTitle(dialog.name());
    setUrl(dialog.url());
    // The flags replace the whole status word, not single bits, which is why the dialog was given
    // `getStatus()` beforehand.
    setStatus(uint16_t(dialog.flags()));
    return true;
}
