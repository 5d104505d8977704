/*
 * Lets the user pick an address folder and returns its server path. choose() hands the request to
 * an installed chooser if there is one, and otherwise runs a modal dialog with a plain list. That
 * dialog opens empty while a worker thread reads the folders through addressFolders(); the result
 * is queued back to the application object and shown by showFolders(). Rows of the list and
 * entries of m_Folders share their index, which is how selectedPath() turns a row into a path.
 */
#include "Client/Dialogs/ArchiveChooser.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/MainThread.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"

#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogArchiveChooser");

// The object name "m_List" is what the constructor searches for; if the two differ, the dialog's
// list pointer is null.
CDialogBaseView* buildChooserView()
{
    auto* view = new CDialogBaseView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 12);
    auto* list = named(new QListWidget(view), "m_List");
    list->setMinimumSize(320, 260);
    column->addWidget(list);
    view->adjustSize();
    return view;
}

}  // namespace

namespace ArchiveChooser {

// Returned by reference so that a caller can assign another chooser; an empty function selects the
// built-in list.
Chooser& chooser()
{
    static Chooser installed;
    return installed;
}

std::optional<QString> choose(QWidget* parent, const std::shared_ptr<CApiAccount>& account, const QString& startPath)
{
    if (chooser())
        return chooser()(parent, startPath);
    CDialogArchiveChooserStandIn dialog(account, startPath);
    if (dialog.runModal() != DialogResult::OK)
        return std::nullopt;
    return dialog.selectedPath();
}

}  // namespace ArchiveChooser

// Static because it runs while the base class's arguments are evaluated, before a dialog object
// exists.
CDialogBaseView* CDialogArchiveChooserStandIn::loadChooserLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildChooserView);
    return loadLayout(kLayout);
}

CDialogArchiveChooserStandIn::CDialogArchiveChooserStandIn(std::vector<Folder> folders, const QString& startPath)
    : CDialogBase(loadChooserLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_List(view()->findChild<QListWidget*>(QStringLiteral("m_List")))
{
    window()->setTitle(text("ID_ADDRSEL_GROUPS"));
    showFolders(std::move(folders), startPath);
}

// Delegating first gives a complete, empty dialog before the thread starts. Without an account it
// simply stays empty, and OK has nothing to accept.
CDialogArchiveChooserStandIn::CDialogArchiveChooserStandIn(const std::shared_ptr<CApiAccount>& account,
                                                           const QString& startPath)
    : CDialogArchiveChooserStandIn(std::vector<Folder>(), startPath)
{
    if (!account)
        return;
    QPointer<CDialogArchiveChooserStandIn> self(this);
    // The account is captured as a shared pointer, so it outlives the dialog if the read takes
    // longer. The worker only passes self along; it is tested inside the queued call.
    m_reader.start([account, startPath, self] {
        std::vector<Folder> folders = addressFolders(*account, startPath);
        queueCall(qApp, [self, folders = std::move(folders), startPath]() mutable {
            if (self)
                self->showFolders(std::move(folders), startPath);
        });
    });
}

CDialogArchiveChooserStandIn::~CDialogArchiveChooserStandIn()
{
    // A wait of zero keeps the closing dialog from being held up by a server request still in
    // progress.
    m_reader.stopWithin(std::chrono::milliseconds(0));
}

void CDialogArchiveChooserStandIn::showFolders(std::vector<Folder> folders, const QString& startPath)
{
    m_Folders = std::move(folders);
    m_List->clear();
    for (const Folder& folder : m_Folders) {
        // A folder without a display name is listed by its path.
        m_List->addItem(folder.name.isEmpty() ? folder.path : folder.name);
        if (folder.path.compare(startPath, Qt::CaseInsensitive) == 0)
            m_List->setCurrentRow(m_List->count() - 1);
    }
}

// The start folder goes in first and later duplicates are dropped by path, ignoring case. So a
// start folder lying below the personal addresses appears once, at the top and without indent.
std::vector<CDialogArchiveChooserStandIn::Folder> CDialogArchiveChooserStandIn::addressFolders(CApiAccount& account,
                                                                                           const QString& startPath)
{
    std::vector<Folder> out;
    const auto add = [&](const std::shared_ptr<CApiArchive>& archive, const QString& indent) {
        if (!archive)
            return;
        for (const Folder& f : out)
            if (f.path.compare(archive->archivePath(), Qt::CaseInsensitive) == 0)
                return;
        out.push_back({indent + archive->copyDisplayName(), archive->archivePath()});
    };
    if (!startPath.isEmpty())
        add(account.copyArchiveFromID(startPath), QString());
    for (const ApiArchiveType type :
         {ApiArchiveType::PersonalAddresses, ApiArchiveType::GlobalAddressBook, ApiArchiveType::QuickDial}) {
        const std::shared_ptr<CApiArchive> archive = account.copySpecialArchive(type);
        add(archive, QString());
        if (!archive)
            continue;
        const std::shared_ptr<CApiArchives> below = archive->copyArchives();
        // Goes one level down only and leaves out hidden folders; a missing collection ends the
        // loop at once.
        for (uint32_t i = 0; below && i < below->getCount(); ++i)
            if (const std::shared_ptr<CApiArchive> sub = below->copyItemAtIndex(i); sub && !sub->isHidden())
                add(sub, QStringLiteral("    "));
    }
    return out;
}

QString CDialogArchiveChooserStandIn::selectedPath() const
{
    // The row is -1 when nothing is selected, which gives an empty path, and onButtonOk() then
    // keeps the dialog open.
    const int row = m_List->currentRow();
    return row >= 0 && size_t(row) < m_Folders.size() ? m_Folders[size_t(row)].path : QString();
}

bool CDialogArchiveChooserStandIn::onButtonOk()
{
    if (selectedPath().isEmpty())
        return false;
    return CDialogBase::onButtonOk();
}
