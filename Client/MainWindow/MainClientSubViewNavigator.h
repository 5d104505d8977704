#pragma once
// The navigator pane: the archive tree below a 30-point header strip. Clicks in the tree go to the
// tree delegate (the main view); the pane passes the main view's questions on to the tree.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/MainClientSubView.h"
#include "Client/MainViewPanes.h"

#include <QPointer>

#include <functional>
#include <vector>

class CAccount;

class CMainClientSubViewNavigator : public CMainClientSubView
{
    Q_OBJECT
public:
    static constexpr int kDetailHeight = 30;

    explicit CMainClientSubViewNavigator(CAccount* session, QWidget* parent = nullptr);
    ~CMainClientSubViewNavigator() override;

    static Geometry paneGeometry(const QSize& size);

    void initializeContentViews() override;
    CArchiveTree* archiveTree() const { return m_ArchiveTree; }
    IArchiveTreeActions* archiveTreeDelegate() const { return m_ArchiveTreeDelegate; }
    // Also the tree's: its menu commands, renames and drops reach the delegate.
    void setArchiveTreeDelegate(IArchiveTreeActions* delegate);
    // The favourites the tree's favourites root lists.
    void setFavoritesProvider(std::function<std::vector<CFavoriteTreeEntry>()> provider);

    // ---- The tree's answers ----------------------------------------------------------------------------
    int32_t getCurrentSAType() const;
    QString getSelectedPath() const;
    CArchiveTreeItem* getSelectedItem() const;
    void selectByPath(const QString& path);
    void updateCount(const QString& path, int32_t count);
    void update(const QString& path, int kind, int32_t recNo);

    void outlineViewClicked();
    void outlineViewDoubleClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CAccount* m_session;
    IArchiveTreeActions* m_ArchiveTreeDelegate = nullptr;
    QPointer<CArchiveTree> m_ArchiveTree;
    std::function<std::vector<CFavoriteTreeEntry>()> m_favorites;
};
