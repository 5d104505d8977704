/*
 * Hosts an archive tree and stands between it and a delegate: questions and count updates go down
 * to the tree, selections and double clicks come up from it. The delegate and the favourites
 * provider are kept here as well as in the tree, so they can be set before the tree is built and
 * survive a rebuild. Until initializeContentViews has run there is no tree; questions then get a
 * fallback answer and updates are dropped.
 */
#include "Client/MainWindow/MainClientSubViewNavigator.h"

#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"

#include <QPaintEvent>

CMainClientSubViewNavigator::CMainClientSubViewNavigator(CAccount* session, QWidget* parent)
    : CMainClientSubView(parent), m_session(session)
{
    setObjectName(QStringLiteral("navigator"));
}

CMainClientSubViewNavigator::~CMainClientSubViewNavigator() = default;

CMainClientSubView::Geometry CMainClientSubViewNavigator::paneGeometry(const QSize& size)
{
    // Bottom-left coordinates: in a pane 400 high the strip starts at y = 370 and the tree fills
    // the 370 points under it. The segment part is unused and has no height.
    const int w = size.width(), h = size.height();
    return {QRect(0, h - kDetailHeight, w, kDetailHeight), QRect(0, 0, w, h - kDetailHeight), QRect(0, 0, w, 0)};
}

void CMainClientSubViewNavigator::initializeContentViews()
{
    // The tree goes first, which also nulls the QPointer; the sweep below then removes whatever
    // other direct child widgets the pane has, so a second call starts from an empty pane.
    if (m_ArchiveTree)
        delete m_ArchiveTree.data();
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    auto* tree = new CArchiveTree(this);
    m_ArchiveTree = tree;
    tree->setSession(m_session);
    tree->setActions(m_ArchiveTreeDelegate);
    if (m_favorites)
        tree->setFavoritesProvider(m_favorites);
    tree->setGeometry(toQt(paneGeometry(size()).hosted));
    tree->setFrameShape(QFrame::NoFrame);
    connect(tree, &CArchiveTree::archiveTreeSelectionDidChange, this, &CMainClientSubViewNavigator::outlineViewClicked);
    connect(tree, &CArchiveTree::archiveTreeDoubleClick, this, &CMainClientSubViewNavigator::outlineViewDoubleClick);
    // The delegate is looked up when the signal fires, not captured, so one set later is used
    // without connecting again.
    connect(tree, &CArchiveTree::archiveSetSelection, this, [this](const CArchiveTreeCtrlData& data) {
        if (m_ArchiveTreeDelegate)
            m_ArchiveTreeDelegate->onArchiveSetSelection(data);
    });
    // A folder asked for that the tree does not list (the favourites bar's news feeds) is shown all
    // the same, and no row claims to be the folder shown.
    connect(tree, &CArchiveTree::pathNotFound, this, [this, tree](const QString& path) {
        if (!m_ArchiveTreeDelegate)
            return;
        // The selection is cleared before the delegate hears of the folder. The data passed on is
        // built here and has nothing but its path set.
        tree->clearSelection();
        CArchiveTreeCtrlData folder;
        folder.setArchivePath(path);
        m_ArchiveTreeDelegate->onArchiveSetSelection(folder);
    });
    // Loading comes after the session, the provider and the connections, so the tree has its
    // sources and any signal it emits while loading finds its receiver.
    tree->loadItemsForNavigation();
    tree->show();
}

void CMainClientSubViewNavigator::setArchiveTreeDelegate(IArchiveTreeActions* delegate)
{
    m_ArchiveTreeDelegate = delegate;
    if (m_ArchiveTree)
        m_ArchiveTree->setActions(delegate);
}

void CMainClientSubViewNavigator::setFavoritesProvider(std::function<std::vector<CFavoriteTreeEntry>()> provider)
{
    m_favorites = std::move(provider);
    if (m_ArchiveTree)
        m_ArchiveTree->setFavoritesProvider(m_favorites);
}

void CMainClientSubViewNavigator::outlineViewClicked()
{
    if (m_ArchiveTreeDelegate)
        m_ArchiveTreeDelegate->onArchiveTreeSelectionDidChanged(m_ArchiveTree);
}

void CMainClientSubViewNavigator::outlineViewDoubleClick()
{
    if (m_ArchiveTreeDelegate)
        m_ArchiveTreeDelegate->onArchiveTreeDoubleClick(m_ArchiveTree);
}

// 34 is the answer while there is no tree; the path is then empty and the item null.
int32_t CMainClientSubViewNavigator::getCurrentSAType() const { return m_ArchiveTree ? m_ArchiveTree->getCurrentSAType() : 34; }

QString CMainClientSubViewNavigator::getSelectedPath() const { return m_ArchiveTree ? m_ArchiveTree->getSelectedPath() : QString(); }

CArchiveTreeItem* CMainClientSubViewNavigator::getSelectedItem() const
{
    return m_ArchiveTree ? m_ArchiveTree->getSelectedItem() : nullptr;
}

void CMainClientSubViewNavigator::selectByPath(const QString& path)
{
    if (m_ArchiveTree)
        m_ArchiveTree->selectByPath(path);
}

void CMainClientSubViewNavigator::updateCount(const QString& path, int32_t count)
{
    if (m_ArchiveTree)
        m_ArchiveTree->updates().updateCount(path, count);
}

void CMainClientSubViewNavigator::update(const QString& path, int kind, int32_t recNo)
{
    if (m_ArchiveTree)
        m_ArchiveTree->updates().update(path, kind, recNo);
}

// The tree has no layout manager, so its frame is worked out again from the new size.
void CMainClientSubViewNavigator::resizeEvent(QResizeEvent* event)
{
    if (m_ArchiveTree)
        m_ArchiveTree->setGeometry(toQt(paneGeometry(size()).hosted));
    CMainClientSubView::resizeEvent(event);
}

void CMainClientSubViewNavigator::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect detail = paneGeometry(size()).detail;
    // Only the strip is drawn here, and only when the exposed area touches it; the tree covers the
    // rest.
    if (event->rect().intersects(toQt(detail)))
        drawDetailStrip(p, detail);
}
