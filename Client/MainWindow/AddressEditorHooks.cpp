/*
 * Fills the two address entries of the window table. Both go through one routine that has a
 * session worker fetch or create the item, then opens the editor on it or shows a failure message.
 */
#include "Client/MainWindow/AddressEditorHooks.h"

#include "Client/Account.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>

#include <optional>

namespace {

constexpr int kPriority = 3;
constexpr uint32_t kEntryType = 34;

}  // namespace

void InstallAddressEditor(std::function<CAccount*()> session, QObject* owner)
{
    auto* worker = new CSessionWorker(owner);
    // The installed functions stay in the table after this call and can outlive the worker; the
    // pointer turns null when it is destroyed, and a command then does nothing.
    const QPointer<CSessionWorker> guard(worker);
    using Item = std::shared_ptr<CApiAddressItem>;
    const auto open = [guard, session](const QString& folder, std::optional<int32_t> recordNo) {
        if (!guard)
            return;
        // Asked for on each command, so the account current at that moment is used.
        guard->setSession(session ? session() : nullptr);
        const bool started = guard->runAwaited<Item>(
            kPriority,
            [folder, recordNo](CAccount& s) -> Item {
                const std::shared_ptr<CApiAccount> api = s.getApiAccount();
                const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(folder) : nullptr;
                if (!archive)
                    return nullptr;
                // Without a record number a blank address item is made in the folder.
                if (!recordNo)
                    return std::dynamic_pointer_cast<CApiAddressItem>(archive->newItemWithType(ITEMTYPE_ADDRESS));
                // The entry's send record comes along, so that a change of its priority is saved too.
                return std::dynamic_pointer_cast<CApiAddressItem>(archive->newItemFromID(QVariant(*recordNo), kEntryType));
            },
            [newAddress = !recordNo](Item item) {
                // Null covers a missing account or folder as well as an item that is not an
                // address, since the cast then yields null.
                if (!item) {
                    PelquinMessageBox(QApplication::activeWindow(), QStringLiteral("IDS_ADDRESS_OPEN_FAILED"), 16);
                    return;
                }
                openAddressEditor(std::move(item), newAddress);
            });
        // A request that could not start gets the same message.
        if (!started)
            PelquinMessageBox(QApplication::activeWindow(), QStringLiteral("IDS_ADDRESS_OPEN_FAILED"), 16);
    };
    MainViewWindows& windows = MainViewWindows::installed();
    windows.openAddressEditor = [open](const QString& folder, int32_t recordNo) { open(folder, recordNo); };
    windows.newAddress = [open](const QString& folder) { open(folder, std::nullopt); };
}
