#pragma once
// The reading pane: one stored item of any kind with a header view at the top, the body under it and
// the attachment list under the body. The main window fills it for the selected record; the calendar
// and task windows show their one item through the special entry points and answer it (the answers
// in PreviewAnswers.cpp, the attachment actions in MessageViewPreviewActions.cpp).
//
// Every server read runs on the pane's own worker: the headers come first, the body and the
// attachments when they arrive, and a result that belongs to an earlier selection is dropped.
#include "Client/BusySign.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/ClientContentViews/PreviewFormHeaderData.h"
#include "Client/ClientContentViews/PreviewHeaderData.h"
#include "Client/ClientContentViews/PreviewWindowActions.h"
#include "Client/MainViewPanes.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class CAccount;
class CApiArchive;
class CApiCalendarItem;
class CApiMailItem;
class CApiMessageItem;
class CAttachmentListView;
class CMessagePreviewCalendarInviteDetailView;
class CMessagePreviewCalendarNotifyDetailView;
class CMessagePreviewExtendedDetailView;
class CMessagePreviewSmallDetailView;
class CMessagePreviewTaskDetailView;
class CPreviewAnswers;
class CPreviewAttachments;
class CSessionWorker;
class IContactCardView;
class IPreviewTextContent;
class QSplitter;
class QThreadPool;

namespace PreviewRules {

// The preview type of a record kind (GetSRExtDocType): 0 nothing, 1 text, 2 fax, 3 link, 4 voice,
// 5 address, 6 appointment.
int previewTypeForKind(unsigned kind);
// Whether the extended header may show for the preview type and the main window's layout.
bool extendedHeaderAllowed(int previewType, uint32_t viewType);
// The body's height under a header of `headerHeight` in a pane of `paneHeight` (one line between).
int contentHeight(int paneHeight, int headerHeight);
// Whether selecting the shown record again reads it again: only a job-list record that is no task.
bool readsAgain(const TSendRec& record, uint32_t recordType);
// Whether the record may carry live comments (the record's part of the test; the server decides
// the rest).
bool mayHaveLiveComments(const TSendRec& record);
// A mail without a live-comment topic may get one when it was received or lies in the user's
// out-box, and its sender is a user of the server (server calls; not on the GUI thread).
bool chatPossibleWithoutTopic(CApiMailItem& mail, const TSendRec& record, const QString& itemFile, CAccount* session);

}  // namespace PreviewRules

class CMessageViewPreview;

namespace PreviewChat {

// Asks the server whether the item has a topic (file name of the item): 1 it has, 0 it has none (or
// the question failed); installed by the chat part.
using TopicCheck = std::function<int(CApiAccount& account, const QString& itemFile)>;
TopicCheck& installedTopicCheck();
// The live-comment pane of one shown mail; made by the chat part, which holds its web view.
class IPane
{
public:
    virtual ~IPane() = default;
    // The pane's view; the pane keeps its width.
    virtual QWidget* widget() = 0;
    // Whether the pane's conversation was started.
    virtual bool hasThread() const = 0;
    // Starts the mail's conversation and shows its stored comments.
    virtual void startChat(const std::shared_ptr<CApiMessageItem>& item) = 0;
};
using PaneFactory = std::function<std::unique_ptr<IPane>(CMessageViewPreview& preview, CAccount& session)>;
PaneFactory& installedPane();

}  // namespace PreviewChat

class CMessageViewPreview : public QWidget, public IMessageViewPreview
{
    Q_OBJECT
public:
    // The record type of ordinary folders and of the job list.
    static constexpr uint32_t kArchiveRecordType = 34;
    static constexpr uint32_t kJobRecordType = 9;
    // An HTML body longer than this many characters is shown as text, after a line that says so: the
    // web view would take minutes and much memory to lay it out.
    static constexpr qsizetype kMaxHtmlViewLength = 1024 * 1024;
    // How long the previous item's body may stay while the next one's is read.
    static constexpr int kStaleBodyMs = 400;

    explicit CMessageViewPreview(QWidget* parent = nullptr);
    ~CMessageViewPreview() override;

    // IMessageViewPreview
    QWidget* widget() override { return this; }
    void setViewType(uint32_t type) override { m_viewType = type; }
    void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account,
                      uint32_t type) override;
    void refresh() override;
    void noteViewed() override;
    void clearContent() override;
    std::optional<PreviewMessage> currentMessage() const override;
    int previewType() const override { return m_previewType; }
    bool quoteAvailable() const override { return m_text != nullptr; }
    bool onClose() override { return true; }
    // A new message that quotes the body's selection through the quote template.
    void doQuote() override;

    // The message viewer's start: the body is always the item's text, never its web address.
    void startPreviewViewer(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account,
                            uint32_t type);
    // The calendar and task windows' starts: the record is read again as it is, with the form header
    // of its kind and a body the user may write into before answering (not for a notification).
    enum class Special { Notify, Invite, Task };
    void startSpecialPreview(Special kind, const TSendRec& record, const QString& archive,
                             const std::shared_ptr<CApiAccount>& account);

    // The session whose user the pane reads for (the program's current one unless set).
    void setSession(CAccount* session);

    // What the pane asks of the window it lies in: the main window's answers, the double click that
    // opens the shown item, and the reply and forward keys (PreviewWindowActions.h).
    using MainActions = CPreviewWindowActions::MainActions;
    CPreviewWindowActions& windowActions() const { return *m_windowActions; }

    // The live-comment pane at the left of the body (MessageViewPreviewChat.cpp): opened (starting the
    // mail's conversation) when comments are possible, and closed, at once.
    bool isChatAvailable() const { return m_chatAvailable; }
    PreviewChat::IPane* chatPane() const { return m_chatPane.get(); }
    bool isChatExpanded() const override { return m_chatExpanded; }
    void expandChatView(bool animate) override;
    void collapseChatView(bool animate) override;

    // Geometry (Qt coordinates): the header in force, the body and the attachment list.
    int headerHeight() const;
    QRect contentFrame() const;
    int attachmentListHeight() const;
    bool isAttachmentListShown() const;

    CMessagePreviewSmallDetailView* smallHeader() const { return m_DetailViewSmall; }
    CMessagePreviewExtendedDetailView* extendedHeader() const { return m_DetailViewExtended; }
    CMessagePreviewCalendarInviteDetailView* inviteHeader() const { return m_DetailViewCalendarInvite; }
    CMessagePreviewCalendarNotifyDetailView* notifyHeader() const { return m_DetailViewCalendarNotify; }
    CMessagePreviewTaskDetailView* taskHeader() const { return m_DetailViewTask; }
    CAttachmentListView* attachmentList() const { return m_AttachmentList; }
    IPreviewTextContent* textContent() const { return m_text; }
    // The body's view: the text, a fax item's pages or a voice item's player; null while there is none.
    QWidget* contentView() const { return m_ContentView; }
    std::shared_ptr<CApiMessageItem> currentItem() const { return m_item; }

    // What is on screen: subject and sender of the header, the body as text.
    struct Shown
    {
        QString subject;
        QString sender;
        QString text;
    };
    Shown shown() const;
    // No read is under way and what was read is on screen.
    bool isIdle() const { return m_pending == 0 && !m_bodyPending; }

    // Its answers to the invitation, notification or task it shows (PreviewAnswers.h).
    CPreviewAnswers& answers() const { return *m_answers; }

    // What it does with the attachments its list hands over (PreviewAttachments.h).
    CPreviewAttachments& attachments() const { return *m_attachments; }

    // What the answers ask the user; tests put their own answers in.
    struct Questions
    {
        // The overlap question for an accepted appointment: false stops the answer.
        std::function<bool(CApiMessageItem& item)> overlapAllows;
        // The reminder question: nullopt for Cancel, else the minutes (-1 for none).
        std::function<std::optional<int32_t>()> reminder;
        // Accepting or declining a task: nullopt for Cancel, else whether to edit it first.
        std::function<std::optional<bool>(bool accept)> taskAnswer;
        // A Yes/No question of the string table's key.
        std::function<bool(const QString& key)> yes;
        // A message of the string table's key (with an argument).
        std::function<void(const QString& key, const QString& argument)> tell;
        // The save dialog: the chosen path, empty for Cancel.
        std::function<QString(const QString& startFolder, const QString& name)> savePath;
        // The desktop's opening of a local file.
        std::function<bool(const QString& path)> openFile;
    };
    Questions& questions() { return m_questions; }

Q_SIGNALS:
    // The headers of the started item are filled.
    void headerShown();
    // The started item's body is on screen (or there is none to show).
    void itemShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Loaded;
    struct Body;
    void start(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account, uint32_t type,
               bool force, std::optional<Special> special, bool reread);
    void showHeaders(const Loaded& loaded);
    void showBody(const Body& body);
    void setTextContent(bool editing);
    void setMediaContent();
    void forgetContentView();
    void enableExtendedDetails(bool on);
    void hideFormHeaders();
    void layoutPane();
    void showAttachmentList();
    void hideAttachmentList();
    // Keeps, makes or drops the live-comment pane for the shown item (`open`: it has comments).
    void checkChat(bool possible, bool open = false);
    // Takes the toolbar items of these identifiers out of the hosting window's toolbars.
    void removeToolbarItems(const QStringList& identifiers);
    void readCid(const QString& url, std::function<void(QByteArray)> reply);
    CMessagePreviewExtendedDetailView* m_DetailViewExtended;
    CMessagePreviewSmallDetailView* m_DetailViewSmall;
    CMessagePreviewCalendarInviteDetailView* m_DetailViewCalendarInvite;
    CMessagePreviewCalendarNotifyDetailView* m_DetailViewCalendarNotify;
    CMessagePreviewTaskDetailView* m_DetailViewTask;
    QSplitter* m_SplitView;
    CAttachmentListView* m_AttachmentList;
    IPreviewTextContent* m_text = nullptr;
    // An address item's card: the web card, or without the web engine its text.
    IContactCardView* m_card = nullptr;
    IPreviewTextContent* m_cardText = nullptr;
    QWidget* m_ContentView = nullptr;
    // Shown while the keyboard's focus is in the pane.
    QWidget* m_focusFrame = nullptr;
    QThreadPool* m_pool;
    CSessionWorker* m_worker;

    TSendRec m_SendRec{};
    bool m_hasRecord = false;
    QString m_archivePath;
    std::shared_ptr<CApiAccount> m_account;
    CAccount* m_session = nullptr;
    std::shared_ptr<CApiArchive> m_archive;
    std::shared_ptr<CApiMessageItem> m_item;
    int m_previewType = 0;
    uint32_t mSaType = 0;
    uint32_t m_viewType = 2;
    bool m_chatAvailable = false;
    bool m_chatExpanded = false;
    std::unique_ptr<PreviewChat::IPane> m_chatPane;
    int m_generation = 0;
    int m_pending = 0;
    bool m_bodyPending = false;
    // Whether the pending body has come from the worker and is in the view's hands.
    bool m_bodyArrived = false;
    // The user waits for the item from its start until its body shows.
    std::shared_ptr<BusySign::Wait> m_readWait;
    Questions m_questions;
    std::unique_ptr<CPreviewAnswers> m_answers;
    std::unique_ptr<CPreviewAttachments> m_attachments;
    std::unique_ptr<CPreviewWindowActions> m_windowActions;
    friend class CPreviewAnswers;
    friend class CPreviewAttachments;
    friend class CPreviewWindowActions;
};
