#pragma once
// The message viewer window: one received message or fax of a folder in a window of its own, with a
// reading pane and a toolbar to reply, forward, delete, print, quote and step to the previous or next
// message of the main window's list.
//
// What the window asks of the rest of the program goes through `MessageViewerHost`, whose calls
// answer later (the main view's list and the server answer asynchronously); tests give their own.
#include "Client/CustomControls/Document.h"
#include "Client/CustomControls/Toolbar.h"
#include "QVAPI/remote/SendRec.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class IMessageViewPreview;
class CApiAccount;

// The delete check of the shown entry, read from the server.
enum class ViewerDeleteCheck {
    Allowed,
    NotAllowed,  // the folder's status or the user's rights forbid it
    Broadcast,   // an e-mail broadcast job that is still running
};

struct MessageViewerHost
{
    template <class... A>
    using Callback = std::function<void(A...)>;

    // The main view's neighbour of the entry (`up` for the previous one): its record number and folder,
    // or -1. `byView` is set when the shown item is a fax.
    std::function<void(const QString& path, int32_t position, bool up, bool byView, Callback<int32_t, QString> done)>
        moveSelection;
    // The main view deletes (flags 1 to the trash) or takes the entry out of its list (flags 4).
    std::function<void(const QString& path, int32_t position, uint32_t flags, Callback<bool> done)> deleteEntry;
    // The record of an entry (record type 34, 9 in the jobs folder); none when it cannot be read.
    std::function<void(const QString& path, uint32_t type, int32_t position, Callback<std::optional<TSendRec>> done)>
        readRecord;
    std::function<void(const QString& path, int32_t position, Callback<ViewerDeleteCheck> done)> checkDelete;
    // Whether the user wants to be asked before a delete.
    std::function<bool()> queryDeleteEntry;
    std::function<int(QWidget* parent, const QString& key, quint32 flags)> messageBox;
    // Editor windows; a reply answers whether its window opened.
    std::function<bool(const TSendRec&, uint32_t type, const QString& path, bool all)> startEditorReply;
    std::function<void(const TSendRec&, uint32_t type, const QString& path)> startEditorForward;
    std::function<void(QWidget* sender, const TSendRec&, const QString& path, int32_t recordNo)> print;
    std::shared_ptr<CApiAccount> account;
};

// Deletes an entry to the trash after the server's check and, when the user wants it, a question; what
// answers after `owner` is gone does nothing.
void deleteViewerEntry(CDocument* owner, const MessageViewerHost& host, const QString& path, int32_t position,
                       std::function<void(bool)> done);

class CDocumentViewer : public CDocument, public CToolbarDelegate
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_DOCUMENTVIEWER";
    static constexpr char kFrameName[] = "NewDocumentWindowViewer";
    static constexpr char kJobsPath[] = "Jobs";

    // The pane is the window's content (it becomes the window's child).
    CDocumentViewer(MessageViewerHost host, IMessageViewPreview* pane);
    ~CDocumentViewer() override;

    // Opens the window showing the entry of the record (record type 34, 9 for a waiting job).
    void openDocumentViewer(const TSendRec& record, uint32_t type, const QString& path);
    IMessageViewPreview* pane() const { return mDocumentView; }
    QString archivePath() const { return mStrArchive; }

    // Enables the buttons for the shown item; run again when the pane has the item.
    void updateButtonBarForMessagePreview();
    void updateTitle();
    bool isButtonEnabled(const QString& identifier) const;

    // Toolbar delegate.
    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

    // `done` gets whether another message is now shown (6 next, 7 previous).
    void fileMove(int step, std::function<void(bool)> done = {});
    void reinitializeToolbar() override;

public Q_SLOTS:
    void onMessagePreviewReply();
    void onMessagePreviewReplyAll();
    void onMessagePreviewLiveComments();
    void onMessagePreviewForward();
    void onMessagePreviewDelete();
    void onMessageMoveUp();
    void onMessageMoveDown();
    void doPrint();
    void doQuote();
    void onMessageEditorCancel();

Q_SIGNALS:
    // A step, a delete or a reply has finished (for tests and the window's own bookkeeping).
    void actionDone();

private:
    void initializeToolbar();
    void showRecord(const TSendRec& record, uint32_t type, const QString& path);
    void deleteEntry(const QString& path, int32_t position, std::function<void(bool)> done);
    void setEnabled(const char* identifier, bool on);
    bool isJob() const;

    MessageViewerHost mHost;
    QPointer<QWidget> mPaneWidget;
    IMessageViewPreview* mDocumentView = nullptr;
    QString mStrArchive;
    uint32_t mType = 34;
    bool mBusy = false;
};

// Installs the viewer as the main window's "open" of received messages and faxes.
class CAccount;
void InstallMessageViewer(std::function<CAccount*()> session);
// What the viewer windows of a session ask of the rest of the program; server reads run on the worker.
class CSessionWorker;
MessageViewerHost NewMessageViewerHost(CAccount* session, CSessionWorker* worker);
