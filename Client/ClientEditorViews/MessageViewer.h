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
struct PreviewMessage;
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
    // Where the shown entry (its record as shown) is now: `position` while the record there is still
    // it, else where it went; kEntryGone when it is gone, kEntryUnknown when the server could not
    // tell. Without it the position is taken as it is.
    std::function<void(const QString& path, uint32_t type, int32_t position, const TSendRec& shown, Callback<int32_t> done)>
        locateEntry;
    static constexpr int32_t kEntryGone = -1;
    static constexpr int32_t kEntryUnknown = -2;
    // Whether the user wants to be asked before a delete.
    std::function<bool()> queryDeleteEntry;
    std::function<int(QWidget* parent, const QString& key, quint32 flags)> messageBox;
    // Editor windows; a reply answers whether its window opened.
    std::function<bool(const TSendRec&, uint32_t type, const QString& path, bool all)> startEditorReply;
    std::function<void(const TSendRec&, uint32_t type, const QString& path)> startEditorForward;
    std::function<void(QWidget* sender, const TSendRec&, const QString& path, int32_t recordNo)> print;
    std::shared_ptr<CApiAccount> account;
};

// Whether two records of a folder are the same item: the same stored file, else (a record without one)
// the same send time, kind and subject. Status, flags and the stamped record number do not count.
bool SameViewerEntry(const TSendRec& a, const TSendRec& b);

// `then` gets where the shown entry is now (see locateEntry); what answers after `owner` is gone does
// nothing (a null owner: a step of a window's end, which goes on without it).
void locateViewerEntry(CDocument* owner, const MessageViewerHost& host, const QString& path, uint32_t type,
                       int32_t position, const TSendRec& shown, std::function<void(int32_t)> then);

// A step of a window's end: deletes the shown entry (of type 34) with the flags where it is now, not
// whatever took its place in the folder meanwhile; nothing is asked or reported.
void deleteShownEntryAtEnd(const MessageViewerHost& host, const QString& path, int32_t position, const TSendRec& shown,
                           uint32_t flags);

// Deletes the shown entry to the trash after the server's check and, when the user wants it, a
// question, at the place where the entry is then (a mail that arrived or went meanwhile moves no
// other entry into its place); `done` gets whether it went and where it was (kEntryGone: it was
// gone already). What answers after `owner` is gone does nothing.
void deleteViewerEntry(CDocument* owner, const MessageViewerHost& host, const QString& path, uint32_t type,
                       int32_t position, const TSendRec& shown, std::function<void(bool, int32_t)> done);

// The base of the viewer windows (this one, the task-request viewer and the invitation windows): a
// reading pane filling the window under the toolbar of the window's table, titled with the shown
// item's subject, with print, cancel, the close question and the delete of the shown entry. What a
// delete and the end of the window do besides is the window's own.
class CDocumentViewerBase : public CDocument, public CToolbarDelegate
{
    Q_OBJECT
public:
    ~CDocumentViewerBase() override;

    QString archivePath() const { return mStrArchive; }
    bool isButtonEnabled(const QString& identifier) const;
    void updateTitle();

    // The default items and the platform's spaces.
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    void reinitializeToolbar() override;
    void finalizeDocument() override;
    // Closing the window is the cancel command: the pane may keep it open.
    bool windowShouldClose() override;

public Q_SLOTS:
    void doPrint();
    void onMessagePreviewDelete();
    void onMessageEditorCancel();

Q_SIGNALS:
    // A step, a delete or a reply has finished (for tests and the window's own bookkeeping).
    void actionDone();

protected:
    struct Look
    {
        const char* toolbarLabel;
        const char* frameName;
        // The window is given its frame again after the toolbar was set.
        bool keepFrame;
    };
    // The pane becomes the window's content; it may be null.
    CDocumentViewerBase(const Look& look, MessageViewerHost host, IMessageViewPreview* pane);

    // The window with its toolbar and the pane as its content, not shown yet.
    void buildWindow();
    // Restores the frame saved under the window's name, brings the window to the front and hands it
    // to the application's list of documents.
    void showWindow();
    std::optional<PreviewMessage> shownMessage() const;
    // Opens a reply to the shown item (not to all); the window ends when the editor opened, and
    // without an item when `endWithoutItem` is set.
    void replyToShown(bool endWithoutItem);
    // The folder a delete of the shown entry goes to.
    virtual QString deletePath(const PreviewMessage& shown) const;
    // After the delete of the shown entry; by default a deleted entry ends the window without its end
    // steps and leaves the main view's list.
    virtual void entryDeleted(const QString& path, int32_t position, bool deleted);
    // What ending the window does to the shown entry; runs once, not after a delete.
    virtual void endSteps() {}
    // Ends the window without its end steps.
    void finalizeWithoutEndSteps();

    MessageViewerHost mHost;
    QString mStrArchive;
    bool mBusy = false;

private:
    void initializeToolbar();
    void runEndSteps();

    Look mLook;
    IMessageViewPreview* mPane = nullptr;
    QPointer<QWidget> mPaneWidget;
    bool mFinished = false;
};

class CDocumentViewer : public CDocumentViewerBase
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

    // Enables the buttons for the shown item; run again when the pane has the item.
    void updateButtonBarForMessagePreview();

    // Toolbar delegate.
    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;

    // `done` gets whether another message is now shown (6 next, 7 previous).
    void fileMove(int step, std::function<void(bool)> done = {});
    // The same from the entry at `from`, taken as it is.
    void fileMoveFrom(int step, int32_t from, std::function<void(bool)> done);
    void reinitializeToolbar() override;

public Q_SLOTS:
    void onMessagePreviewReply();
    void onMessagePreviewReplyAll();
    void onMessagePreviewLiveComments();
    void onMessagePreviewForward();
    void onMessageMoveUp();
    void onMessageMoveDown();
    void doQuote();

protected:
    QString deletePath(const PreviewMessage& shown) const override;
    // A deleted message gives way to the next one; without one the window ends.
    void entryDeleted(const QString& path, int32_t position, bool deleted) override;

private:
    void showRecord(const TSendRec& record, uint32_t type, const QString& path);
    void setEnabled(const char* identifier, bool on);
    bool isJob() const;

    IMessageViewPreview* mDocumentView = nullptr;
    uint32_t mType = 34;
};

// Installs the viewer as the main window's "open" of received messages and faxes.
class CAccount;
void InstallMessageViewer(std::function<CAccount*()> session);
// What the viewer windows of a session ask of the rest of the program; server reads run on the worker.
class CSessionWorker;
MessageViewerHost NewMessageViewerHost(CAccount* session, CSessionWorker* worker);
