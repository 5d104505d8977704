/*
 * Lets the user pick a folder from a tree and returns its path. Every selection change updates the
 * stored path, the label and the state of OK. When the create right has to be checked, OK first
 * starts a query on a session worker and is repeated from the answer if the right is granted.
 * InstallArchiveSelection makes this dialog the one that ArchiveChooser opens.
 */
#include "Client/Dialogs/DialogArchiveSelection.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiArchive.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogArchiveSelectionView");
constexpr uint32_t kPictureSheet = 3;
constexpr uint32_t kPictureCell = 15;

// The object names given here are the ones the constructor looks up, so the two have to match.
CDialogBaseView* buildSelectionView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(image(view, "m_ImageView", kPictureSheet, kPictureCell), 0, 0, Qt::AlignTop);
    auto* path = named(new QLabel(view), "m_Label");
    path->setMinimumWidth(300);
    // Plain text keeps a folder name that contains markup characters from being rendered as rich
    // text.
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::NoTextInteraction);
    grid->addWidget(path, 0, 1);
    auto* tree = named(new CArchiveTree(view), "m_ArchiveTree");
    tree->setMinimumSize(360, 320);
    grid->addWidget(tree, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The tree's row takes all extra height, and the path label's column the extra width.
    grid->setRowStretch(1, 1);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogArchiveSelection::loadSelectionLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildSelectionView);
    return loadLayout(kLayout);
}

CDialogArchiveSelection::CDialogArchiveSelection(CAccount* session)
    : CDialogBase(loadSelectionLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_session(session ? session : GetCurrentAccount()),
      m_worker(new CSessionWorker(this))
{
    // A null session argument has been replaced by the current account at this point, and the
    // worker and the tree both get that same account.
    m_worker->setSession(m_session);
    m_ImageView = view()->findChild<CImageView*>(QStringLiteral("m_ImageView"));
    m_Label = view()->findChild<QLabel*>(QStringLiteral("m_Label"));
    m_ArchiveTree = view()->findChild<CArchiveTree*>(QStringLiteral("m_ArchiveTree"));
    m_ArchiveTree->setSession(m_session);
    window()->setFrameAutosaveName(QStringLiteral("ArchiveSel"));
    window()->setTitle(text("IDD_DLG_ARCSEL"));
    connect(m_ArchiveTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDialogArchiveSelection::outlineViewSelectionDidChange);
    connect(m_ArchiveTree, &CArchiveTree::idle, this, [this] {
        // An idle signal that arrives while the tree is still empty leaves the request pending for
        // a later one.
        if (!m_startupPending || m_ArchiveTree->treeModel()->rootItems().empty())
            return;
        // Clearing the flag first makes this happen once per display, even if selecting the folder
        // raises idle again. Later signals then leave the user's own selection alone.
        m_startupPending = false;
        m_ArchiveTree->selectByPath(m_strStartupArchive, true);
    });
}

CDialogArchiveSelection::~CDialogArchiveSelection() = default;

void CDialogArchiveSelection::setStartupArchive(const QString& path)
{
    // An empty path is ignored and does not erase a start folder set earlier.
    if (!path.isEmpty())
        m_strStartupArchive = path;
}

std::shared_ptr<CApiArchive> CDialogArchiveSelection::copySelectedArchive() const
{
    // Gives null when no folder is chosen or there is no session.
    if (m_strSelectedArchive.isEmpty() || !m_session)
        return nullptr;
    return m_session->copyArchiveFromID(m_strSelectedArchive);
}

bool CDialogArchiveSelection::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    // Nothing is selected yet, so OK waits for outlineViewSelectionDidChange to enable it.
    if (QAbstractButton* ok = getButton(DialogFlag::OK))
        ok->setEnabled(false);
    // The start folder is selected once the chooser's list is there.
    m_startupPending = !m_strStartupArchive.isEmpty();
    // Loading starts after the pending flag is set, so that an idle signal raised during the load
    // is not missed.
    m_ArchiveTree->loadItemsForArchiveSelection();
    return shown;
}

void CDialogArchiveSelection::outlineViewSelectionDidChange()
{
    m_strSelectedArchive = m_ArchiveTree->getSelectedPath();
    m_Label->setText(m_ArchiveTree->getFullSelectedShowPath());
    const CArchiveTreeItem* row = m_ArchiveTree->getSelectedItem();
    // Without a chosen folder OK would answer success with no folder.
    const bool choosable = row && row->archiveData() && !(row->archiveData()->flags() & NodeFlag::NoMenu) &&
                           !m_strSelectedArchive.isEmpty();
    if (QAbstractButton* ok = getButton(DialogFlag::OK))
        ok->setEnabled(choosable);
}

bool CDialogArchiveSelection::onSubmit()
{
    // OK is refused without a path, independently of the button's state.
    if (m_strSelectedArchive.isEmpty())
        return false;
    // The first OK on "Inbox" finds no granted path and starts the query. Once granted, the path
    // is stored, and the repeated OK compares equal and goes on to the base class. Choosing
    // another folder makes the paths differ and asks again, while a difference in case alone does
    // not.
    if (m_ShouldCheckCreate && m_strSelectedArchive.compare(m_grantedArchive, Qt::CaseInsensitive) != 0) {
        // The right is asked on a worker; OK waits for it and is given again once it is granted.
        if (m_checking)
            return false;
        // The flag is needed besides the disabled button, because selecting another folder during
        // the query can enable OK again.
        m_checking = true;
        if (QAbstractButton* ok = getButton(DialogFlag::OK))
            ok->setEnabled(false);
        // The path is copied because m_strSelectedArchive may change before the answer arrives.
        const QString path = m_strSelectedArchive;
        const auto answered = [this, path](bool granted) {
            m_checking = false;
            if (QAbstractButton* ok = getButton(DialogFlag::OK))
                ok->setEnabled(true);
            if (!granted) {
                PelquinMessageBox(window(), QStringLiteral("IDS_NOTSUFFICIENT_RIGHTS"), 17);
                return;
            }
            m_grantedArchive = path;
            // Only when the same folder is still chosen: the user may have moved on.
            if (m_strSelectedArchive.compare(path, Qt::CaseInsensitive) == 0)
                onButtonOk();
        };
        m_worker->run<bool>(
            0,
            [path](CAccount& session) {
                // The lookup uses the session the worker passes in, and a folder that cannot be
                // found counts as not granted.
                const std::shared_ptr<CApiArchive> archive = session.copyArchiveFromID(path);
                return archive && archive->checkAccess(kCreateRight);
            },
            answered, [answered] { answered(false); });
        // The dialog stays open for now; the answer decides whether it closes.
        return false;
    }
    return CDialogBase::onSubmit();
}

void InstallArchiveSelection(CApplicationDelegate&)
{
    // Assigning to chooser() replaces the function used for later requests. Each request runs a
    // new dialog, and anything but OK returns no value, which callers can tell apart from a path.
    ArchiveChooser::chooser() = [](QWidget*, const QString& startPath) -> std::optional<QString> {
        CDialogArchiveSelection dialog;
        dialog.setStartupArchive(startPath);
        if (dialog.runModal() != DialogResult::OK)
            return std::nullopt;
        return dialog.getSelectedPath();
    };
}
