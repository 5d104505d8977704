#pragma once
// The content pane: the reading pane of the selected item, or an embedded message composer in its
// place (at most one of them is shown). In view order 2 it carries the reading pane's button bar in
// a 35-point header strip; in view order 1 the right pane carries it and this pane has no strip.
// Every change of the shown item is announced with internal message 2.
#include "Client/MainClientSubView.h"
#include "Client/MainViewPanes.h"

#include <QPointer>

class CMainClientSubViewContent : public CMainClientSubView
{
    Q_OBJECT
public:
    static constexpr int kDetailHeight = 35;
    static constexpr int kFavoritesMargin = 4;

    explicit CMainClientSubViewContent(QWidget* parent = nullptr);
    ~CMainClientSubViewContent() override;

    static Geometry paneGeometry(const QSize& size, uint32_t viewOrder, bool favoritesBarAtBottom);

    void initializeContentViews() override;
    IMessageViewPreview* messagePreview() const { return m_MessagePreview; }
    IMessageViewEditor* messageEditor() const { return m_MessageEdit; }
    IMessageViewActions* messageViewDelegate() const { return m_MessageViewDelegate; }
    void setMessageViewDelegate(IMessageViewActions* delegate) { m_MessageViewDelegate = delegate; }

    // ---- The reading pane ------------------------------------------------------------------------------
    void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account,
                      uint32_t type);
    void refresh();
    void clearPreview();
    void toggleChatView();

    // ---- The composer ------------------------------------------------------------------------------------
    void startEditorNew();
    void startEditor(const TSendRec* record, uint32_t type, const QString& path);
    bool startEditorReply(const TSendRec* record, uint32_t type, const QString& path, bool all);
    void startEditorForward(const TSendRec* record, uint32_t type, const QString& path);
    void sendMessage();
    void saveMessage();
    // Shows the composer in the reading pane's place; nothing when the one shown refuses to close.
    void displayMessageEditor(IMessageViewEditor* editor);
    // False when the composer shown refused to close.
    bool removeCurrentMessageEditor();
    void displayMessagePreview();
    void resetFrame();

    void initializeButtonBar(const CArchiveTreeCtrlData& data) override;

protected:
    void onButtonBar(QWidget* button) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect hostedFrame() const;
    IMessageViewEditor* newEditor();
    void placeBar();
    bool showsPreview() const;

    IMessageViewActions* m_MessageViewDelegate = nullptr;
    IMessageViewPreview* m_MessagePreview = nullptr;
    IMessageViewEditor* m_MessageEdit = nullptr;
};
