#pragma once
// The main view's folders: the folder chosen in the navigator loaded into the right pane with the list
// that fits it and watched for server events, the selected row handed to the reading pane, a document
// window moved through the list, the navigator's folder commands, and the toolbar and button bars
// that follow the selection.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/MainWindow/MainClientViewPart.h"
#include "Client/MainViewPanes.h"

#include <functional>
#include <memory>
#include <optional>

class CButtonBarController;

class CMainClientViewFolders : public CMainClientViewPart, public IMessageListActions, public IArchiveTreeActions
{
public:
    explicit CMainClientViewFolders(CMainClientView& view);

    void loadArchive(const CArchiveTreeCtrlData& descriptor, uint32_t displayType);
    void setArchiveSelectionChanged(const CArchiveTreeCtrlData& descriptor);
    void resetArchive(const CArchiveTreeCtrlData& descriptor);
    std::optional<CArchiveTreeCtrlData> getSelectedFolder() const;
    QString getSelectedFolderPath() const;
    std::optional<CArchiveTreeCtrlData> getViewFolder() const;
    void setCalendarColor();
    // The folder shown and watched.
    const QString& shownArchive() const { return m_strArchive; }
    uint32_t gridDisplayType() const { return m_GridDisplayType; }
    bool isLoadingArchive() const { return m_LoadingArchive; }
    // The display type of the folder shown or selected; FolderDisplayType::None without one.
    int32_t viewFolderDisplayType() const;
    void onViewRefresh();

    void onArchiveTreeSelectionDidChanged(QObject* sender) override;
    void onArchiveTreeDoubleClick(QObject* sender) override;
    void onArchiveSetSelection(const CArchiveTreeCtrlData& data) override;
    void onArchiveNewFolder() override;
    void onArchiveDelete() override;
    void onArchiveRenameFolder(const std::shared_ptr<CArchiveTreeCtrlData>& node, const QString& name, const QString& previous,
                               const std::shared_ptr<CArchiveTreeCtrlData>& parent) override;
    bool onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop) override;
    void onMessageListSelectionDidChanged(QObject* sender) override;
    void onMessageCalendarSelectionDidChanged(QObject* sender) override;
    // The reading pane shows the list's selection again.
    void previewFollowsSelection();
    // Whether a record read for the reading pane is still on its way.
    bool isPreviewPending() const { return m_previewPending > 0; }
    // A received mail shown in the reading pane becomes read (when the mark-read timer fires).
    void markShownReadNow();

    // Selects the next (or previous) row of the kinds that the user may open; `done` gets the record
    // number of the item now selected and its folder, or -1.
    void moveSelectionEx(const QString& path, int32_t position, bool moveUp, int kindFilter,
                         std::function<void(int32_t recordNo, const QString& folder)> done);
    void moveSelection(const QString& path, int32_t position, bool markRead);

    void updateToolbarItems();
    void updateButtonBar(CButtonBarController* bar);

private:
    // Empties the reading pane.
    void clearPreview();

    void updateButtonBarForMessagePreview(CButtonBarController* bar);
    std::optional<CArchiveTreeCtrlData> selectedNodeData() const;
    Command markShownRead(MessageRowPtr row);
    Command moveSelectionSteps(QString path, int32_t position, bool moveUp, int kindFilter,
                               std::function<void(int32_t, const QString&)> done);
    Task<bool> checkRegistered(QString path, int32_t position);
    Command renameFolder(std::shared_ptr<CArchiveTreeCtrlData> node, QString name, QString previous,
                         std::shared_ptr<CArchiveTreeCtrlData> parent);
    Command deleteFolder();

    QString m_strArchive;
    uint32_t m_GridDisplayType = 0;
    bool m_LoadingArchive = false;
    int m_previewGeneration = 0;
    int m_previewPending = 0;
    int m_previewRecordRead = 0;  // the last selection whose record has come
    std::pair<QString, uint32_t> m_previewStarted;  // the folder and number of the item the pane was given
    // The row the reading pane shows while the mark-read timer runs.
    MessageRowPtr m_markReadRow;
};
