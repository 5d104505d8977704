/*
 * Shows one record at a time: a header on top, the body below it, and the attachments under the
 * body. Each start raises a generation number and queues a read on a pool with one thread; the
 * worker touches no widget and posts its results to the GUI thread, first the headers and then the
 * body. A result whose generation is no longer current is dropped, so a slow read cannot overwrite
 * a newer item. Changing the item, clearing the pane and destroying it all work by raising that
 * number. Every change of header, body or list ends in layoutPane, which places the parts.
 */
#include "Client/ClientContentViews/MessageViewPreview.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/FaxPageViewer.h"
#include "Client/ClientContentViews/HtmlWords.h"
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"
#include "Client/ClientContentViews/MessagePreviewExtendedDetailView.h"
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/ClientContentViews/PreviewAttachments.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientContentViews/PreviewWindowActions.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientContentViews/VoiceView.h"
#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/MainViewSeam.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QPointer>
#include <QTimer>
#include <QSplitter>
#include <QThreadPool>
#include <QToolBar>

#include <cstring>

namespace PreviewRules {

// The result steers the rest of the pane: 1, 3 and 6 get a text view, 2 the fax pages, 4 the
// recording, 5 the contact card, and 0 leaves the pane empty. A kind not listed counts as 0.
int previewTypeForKind(unsigned kind)
{
    switch (kind) {
    case SR_KIND_EMAIL:
    case SR_KIND_DIROV:
    case SR_KIND_SMS:
    case 13:
    case 15:  // task
        return 1;
    case SR_KIND_FAX:
        return 2;
    case 11:  // link
        return 3;
    case SR_KIND_SOUND:
        return 4;
    case SR_KIND_ADDRESS:
        return 5;
    case 9:  // appointment
        return 6;
    default:
        return 0;
    }
}

bool extendedHeaderAllowed(int previewType, uint32_t viewType)
{
    // Contact cards and appointments keep the small header whatever the view type; view type 1
    // asks for it for every item.
    return previewType != 5 && previewType != 6 && viewType != 1;
}

int contentHeight(int paneHeight, int headerHeight)
{
    // The extra 1 is the row left free between header and body, the same one contentFrame skips. A
    // pane 600 high with a header of 98 has 501 left; one lower than its header gets 0 and no
    // negative height.
    return std::max(0, paneHeight - headerHeight - 1);
}

bool readsAgain(const TSendRec& record, uint32_t recordType)
{
    // A job record is read anew even when its bytes are unchanged; a task is the exception.
    return recordType == CMessageViewPreview::kJobRecordType && !IsTask(record);
}

bool mayHaveLiveComments(const TSendRec& record)
{
    constexpr uint16_t kNoComments = 0x20;
    constexpr uint32_t kAppointment = 0x10000000, kHidden = 0x40000, kNoChat = 0x100000;
    // One of these bits is enough to rule comments out, and the record must be an e-mail as well.
    // This test needs nothing but the record, so start makes it before asking for a topic.
    return !(record.Options() & kNoComments) && !(record.Flags() & (kAppointment | kHidden | kNoChat)) &&
           GetSRExtDocType(record) == SR_KIND_EMAIL;
}

}  // namespace PreviewRules

// What the worker read for the headers.
struct CMessageViewPreview::Loaded
{
    // Filled completely on the worker and handed over through a shared pointer; after the
    // hand-over the GUI thread just reads it.
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiMessageItem> item;
    std::optional<Special> special;
    int previewType = 0;
    // Set together with a preview type of 0: the item is known but its content is not shown yet.
    bool waiting = false;
    PreviewHeaderData header;
    PreviewFormHeaderData form;
    bool chatPossible = false;
    bool chatOpen = false;
};

// What the worker read for the body and the attachment list.
struct CMessageViewPreview::Body
{
    // None empties the text view. Url carries an address in the text, the others the content
    // itself.
    enum class Kind { None, Plain, Html, Url, Card };
    Kind kind = Kind::None;
    QString text;
    CMessageEditActions::Attachments attachments;
    bool listHidden = false;  // items of type 1 keep the list hidden
};

namespace {

// The first two repeat kHeight of the small and the extended header, so a change there has to be
// made here too. Both headerHeight and layoutPane rely on these values.
constexpr int kSmallHeight = 35;
constexpr int kExtendedHeight = 98;
constexpr int kInviteHeight = 150;
constexpr int kNotifyHeight = 200;
constexpr int kTaskHeight = 95;
constexpr uint32_t kWebAddressProperty = 243;

// The frame that shows the pane holds the keyboard's focus: a line along the pane's edges in the
// selection colour, over whatever the pane shows.
class CPaneFocusFrame : public QWidget
{
public:
    static constexpr int kLine = 2;

    explicit CPaneFocusFrame(QWidget* pane) : QWidget(pane)
    {
        setObjectName(QStringLiteral("previewFocusFrame"));
        // The frame lies over the whole pane, so clicks must pass through it, and it must not take
        // the focus whose place it marks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void follow(const QRect& bounds)
    {
        setGeometry(bounds);
        // Only the line is ours: the body under it keeps its own drawing.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kLine, kLine, -kLine, -kLine))));
        // Body views are put in after the frame was made, so it has to be lifted above them again.
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The active colour is asked for by name, so the line does not change with the window's
        // state. The mask cuts the filled area down to the line.
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
};

}  // namespace

PreviewChat::TopicCheck& PreviewChat::installedTopicCheck()
{
    // Empty until a check is installed, and without one start leaves the chat questions out. It is
    // read on the worker thread, so it should be installed before the first preview starts.
    static TopicCheck check;
    return check;
}

CMessageViewPreview::CMessageViewPreview(QWidget* parent)
    : QWidget(parent), m_DetailViewExtended(new CMessagePreviewExtendedDetailView(this)),
      m_DetailViewSmall(new CMessagePreviewSmallDetailView(this)),
      m_DetailViewCalendarInvite(new CMessagePreviewCalendarInviteDetailView(this)),
      m_DetailViewCalendarNotify(new CMessagePreviewCalendarNotifyDetailView(this)),
      m_DetailViewTask(new CMessagePreviewTaskDetailView(this)), m_SplitView(new QSplitter(Qt::Vertical, this)),
      m_AttachmentList(CBaseTableView::create<CAttachmentListView>(nullptr)), m_pool(new QThreadPool),
      m_worker(new CSessionWorker(this)), m_answers(std::make_unique<CPreviewAnswers>(*this)),
      m_attachments(std::make_unique<CPreviewAttachments>(*this)),
      m_windowActions(std::make_unique<CPreviewWindowActions>(*this))
{
    setObjectName(QStringLiteral("messagePreview"));
    // With one thread the reads run one after the other in the order they were queued, including
    // the embedded pictures that readCid asks for.
    m_pool->setMaxThreadCount(1);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // With the four others hidden the extended header is the one a new pane shows, and
    // headerHeight gives 98.
    m_DetailViewSmall->hide();
    m_DetailViewCalendarInvite->hide();
    m_DetailViewCalendarNotify->hide();
    m_DetailViewTask->hide();
    m_SplitView->setChildrenCollapsible(false);
    m_SplitView->setHandleWidth(1);
    m_AttachmentList->setDeleteFromMenu(false);
    // The list was made without a parent; it joins the splitter when it is first shown.
    m_AttachmentList->setMessageEditDelegate(m_attachments.get());
    m_AttachmentList->setObjectName(QStringLiteral("previewAttachments"));
    m_AttachmentList->hide();
    setFocusPolicy(Qt::ClickFocus);
    m_focusFrame = new CPaneFocusFrame(this);
    // The new focus widget is null when the application loses the focus, which hides the frame.
    // The bounds are set again before it shows, because layoutPane leaves a hidden frame where it
    // was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool ours = now && (now == this || isAncestorOf(now));
        if (ours)
            static_cast<CPaneFocusFrame*>(m_focusFrame)->follow(rect());
        m_focusFrame->setVisible(ours);
    });
    layoutPane();
}

CMessageViewPreview::~CMessageViewPreview()
{
    // QWidget's destructor still changes the focus, and this pane is no longer one by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    ++m_generation;
    // The delegate is a member and dies before the child widgets, which QWidget's destructor
    // deletes later; the list must not keep a pointer to it.
    m_AttachmentList->setMessageEditDelegate(nullptr);
    // A list that was never shown has no parent to delete it.
    if (!m_AttachmentList->parent())
        delete m_AttachmentList;
    // Reads still waiting in the queue are dropped; one already running is left to retirePool.
    m_pool->clear();
    // A read that hangs in the server is left behind: its result finds the pane gone.
    CSessionWorker::retirePool(m_pool, CSessionWorker::kStopMs);
}

void CMessageViewPreview::setSession(CAccount* session)
{
    m_session = session;
    m_worker->setSession(session);
}

std::optional<PreviewMessage> CMessageViewPreview::currentMessage() const
{
    if (!m_hasRecord)
        return std::nullopt;
    PreviewMessage message;
    message.sendRec = m_SendRec;
    message.archivePath = m_archivePath;
    message.recordNo = int32_t(m_SendRec.recno());
    message.viewed = m_SendRec.Status() & SR_STATUS_VIEWED;
    return message;
}

void CMessageViewPreview::startPreview(const TSendRec& record, const QString& archive,
                                       const std::shared_ptr<CApiAccount>& account, uint32_t type)
{
    // Without force, an e-mail or task marked in its extended flags is shown through its web
    // address; the viewer passes true and gets the stored text instead.
    start(record, archive, account, type, false, std::nullopt, false);
}

void CMessageViewPreview::startPreviewViewer(const TSendRec& record, const QString& archive,
                                             const std::shared_ptr<CApiAccount>& account, uint32_t type)
{
    start(record, archive, account, type, true, std::nullopt, false);
}

void CMessageViewPreview::startSpecialPreview(Special kind, const TSendRec& record, const QString& archive,
                                              const std::shared_ptr<CApiAccount>& account)
{
    // A special window passes reread, so it reads its record even when the pane already holds the
    // same one.
    start(record, archive, account, kArchiveRecordType, true, kind, true);
}

void CMessageViewPreview::refresh()
{
    // These arguments are references to the pane's own members. start copies them onto themselves,
    // so it must not clear those members before it has used the arguments.
    if (m_hasRecord && m_account)
        start(m_SendRec, m_archivePath, m_account, mSaType, false, std::nullopt, true);
}

void CMessageViewPreview::noteViewed()
{
    if (m_hasRecord)
        m_SendRec.setStatus(uint16_t(m_SendRec.Status() | SR_STATUS_VIEWED));
}

void CMessageViewPreview::start(const TSendRec& record, const QString& archive,
                                const std::shared_ptr<CApiAccount>& account, uint32_t type, bool force,
                                std::optional<Special> special, bool reread)
{
    hideAttachmentList();
    // The whole record has to match, so any changed flag or status counts as a new item; the
    // archive path is compared without regard to case.
    const bool same = m_hasRecord && std::memcmp(m_SendRec.bytes(), record.bytes(), TSendRec::kSize) == 0 &&
                      m_archivePath.compare(archive, Qt::CaseInsensitive) == 0;
    if (same && !reread) {
        update();
        if (!PreviewRules::readsAgain(record, type)) {
            // Nothing changed: what is shown stays, attachments included.
            if (m_AttachmentList->count() > 0 && m_item && m_item->getType() != 1)
                showAttachmentList();
            return;
        }
    }
    m_SendRec = record;
    m_hasRecord = true;
    m_archivePath = archive;
    m_account = account;
    mSaType = type;
    // From here on, results of earlier reads no longer match and are ignored when they arrive.
    const int generation = ++m_generation;
    // Counts the reads under way, outdated ones included; it goes down in finish, which checks
    // that the pane exists but not the generation.
    ++m_pending;
    m_bodyPending = true;
    m_bodyArrived = false;
    // The busy sign is held until the body has been shown or the pane is cleared.
    m_readWait = BusySign::hold();
    // A body that takes its time (a long mail, a slow server) must not stand under the next item's
    // header: after a moment the old one goes.
    QTimer::singleShot(kStaleBodyMs, this, [this, generation] {
        if (generation == m_generation && m_bodyPending && !m_bodyArrived && m_text)
            m_text->clearBody({});
    });

    // What the headers need from the session, the preferences and the calendar is gathered here on
    // the GUI thread and copied into the job.
    PreviewHeaderContext context;
    CAccount* session = m_session ? m_session : GetCurrentAccount();
    if (session)
        context.currentUserId = uint32_t(session->getUserID());
    if (const CApplicationDelegate* app = GetCurrentApplication())
        context.absoluteDates = app->preferences().isAbsoluteDate();
    // Only an appointment shown from the calendar starts at its occurrence in the shown range.
    if (!special) {
        const MainActions actions = m_windowActions->mainActions();
        if (actions.calendarRangeStart)
            context.calendarRangeStart = actions.calendarRangeStart();
    }
    const uint32_t viewType = m_viewType;
    // The card's pictures are drawn here; the worker fills the card with them.
    std::optional<ContactCard::Style> cardStyle;
    if (!special && PreviewRules::previewTypeForKind(GetSRExtDocType(record)) == 5)
        cardStyle = ContactCard::programStyle();
    QPointer<CMessageViewPreview> self(this);
    const auto post = [self, generation](auto apply) {
        // The call goes to the application object, which is there even when the pane is not. Pane
        // and generation are tested when the call runs on the GUI thread, not when the worker
        // posts it.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, apply = std::move(apply)] {
                if (self && generation == self->m_generation)
                    apply(*self);
            },
            Qt::QueuedConnection);
    };
    m_pool->start([post, self, generation, record, archive, account, type, force, special, context, session, viewType,
                  cardStyle] {
        auto loaded = std::make_shared<Loaded>();
        auto body = std::make_shared<Body>();
        const auto finish = [&] {
            QMetaObject::invokeMethod(
                qApp,
                [self, generation] {
                    if (self)
                        --self->m_pending;
                },
                Qt::QueuedConnection);
        };
        // A task's window first tells the server the task was looked at; its answer is not needed.
        if (special == Special::Task && session)
            session->records().sendTaskCommand(&record, record.recno(), 0);
        // Without an account or archive the item stays null, and showHeaders then empties the
        // pane.
        if (account) {
            loaded->archive = account->copyArchiveFromID(archive);
            if (loaded->archive)
                loaded->item = loaded->archive->newItemFromID(QVariant(int32_t(record.recno())), type);
        }
        loaded->special = special;
        auto* mail = dynamic_cast<CApiMailItem*>(loaded->item.get());
        const unsigned kind = GetSRExtDocType(record);
        // A special window's item is treated as a text item whatever its kind.
        loaded->previewType = special ? 1 : PreviewRules::previewTypeForKind(kind);
        // With a type of 0 the steps below read no header, body or attachments for a waiting item.
        if (mail && !special && mail->isWaiting() && (record.Status() & 1)) {
            loaded->waiting = true;
            loaded->previewType = 0;
        }
        if (loaded->item) {
            if (special)
                loaded->form = ReadPreviewFormHeaderData(loaded->item.get());
            else if (loaded->previewType != 0)
                loaded->header = ReadPreviewHeaderData(loaded->item.get(), session, context);
        }
        loaded->chatPossible = false;
        if (mail && PreviewRules::mayHaveLiveComments(record) && PreviewChat::installedTopicCheck()) {
            QString file;
            mail->getTextFileName(file);
            // An answer of 1 means an open topic. With 0 the item's own data decides whether a
            // chat is possible; any other answer rules it out.
            const int topic = PreviewChat::installedTopicCheck()(*account, file);
            loaded->chatOpen = topic == 1;
            loaded->chatPossible = topic == 1 || (topic == 0 && PreviewRules::chatPossibleWithoutTopic(*mail, record, file, session));
        }
        // Posted ahead of the body, so the header appears while a long text is still being read.
        // Both calls pass through the same event queue, which keeps showHeaders before showBody.
        post([loaded](CMessageViewPreview& pane) { pane.showHeaders(*loaded); });

        // The body, when the kind has one in a text view.
        const int previewType = loaded->previewType;
        if (mail && (previewType == 1 || previewType == 3 || previewType == 6)) {
            const std::shared_ptr<CApiFormattedText> text = mail->copyBodyText();
            // This case is tested before the text, so a marked item is shown by its address even
            // if it also has a body.
            const bool webAddress = !force && (record.FlagsEx() & 0x10) && (kind == SR_KIND_EMAIL || kind == 15);
            // A calendar entry that is private for this user gets no text, and the kind stays
            // None.
            const bool hidden = !special && IsPrivateCalendar(record, context.currentUserId);
            if (webAddress) {
                QString file;
                mail->getTextFileName(file);
                QString address;
                SLGetStringProperty(handleOf(account), file, kWebAddressProperty, address, 2048, 0);
                body->kind = Body::Kind::Url;
                body->text = address;
            } else if (text && !hidden && text->textType() == 1) {
                body->kind = Body::Kind::Plain;
                text->getPlainText(body->text);
            } else if (text && !hidden && text->textType() == 2) {
                body->kind = Body::Kind::Html;
                text->getHtmlText(body->text);
                // HTML above the limit is reduced to its words and shown as plain text below a
                // notice, which spares the view a page of that length.
                if (body->text.size() > kMaxHtmlViewLength) {
                    body->kind = Body::Kind::Plain;
                    body->text = StringCustom::newWithResourceKey(QStringLiteral("IDS_LONG_HTML_AS_TEXT")) +
                                 QStringLiteral("\n\n") + HtmlWords::words(body->text);
                }
            }
        }
        // The card is finished here, on the worker; the style it needs was prepared on the GUI
        // thread, and without it no card is made.
        if (auto* address = dynamic_cast<CApiAddressItem*>(loaded->item.get()); address && previewType == 5 && cardStyle) {
            body->kind = Body::Kind::Card;
            body->text = ContactCard::loadTemplate();
            ContactCard::refillTemplate(body->text, *address, *cardStyle);
        }
        if (mail && previewType != 0)
            if (const std::shared_ptr<CApiAttachments> list = mail->copyAttachments())
                for (int32_t i = 0, n = list->getCount(); i < n; ++i)
                    if (CApiAttachmentPtr attachment = list->copyItemAtIndex(i))
                        body->attachments.push_back(attachment);
        body->listHidden = !loaded->item || loaded->item->getType() == 1;
        post([body](CMessageViewPreview& pane) { pane.showBody(*body); });
        // Runs after both results have been posted, so the count drops once they have had their
        // turn.
        finish();
    });
}

void CMessageViewPreview::hideFormHeaders()
{
    m_DetailViewCalendarInvite->hide();
    m_DetailViewCalendarNotify->hide();
    m_DetailViewTask->hide();
}

void CMessageViewPreview::showHeaders(const Loaded& loaded)
{
    m_archive = loaded.archive;
    m_item = loaded.item;
    if (!m_item) {
        // A record that cannot be read again empties the pane.
        clearContent();
        m_bodyPending = false;
        Q_EMIT headerShown();
        // clearContent has raised the generation, so showBody will not run for this read. Those
        // waiting for the item are told here instead.
        Q_EMIT itemShown();
        return;
    }
    // An empty record cannot equal the waiting one, so choosing that item again reads it again
    // instead of keeping the empty pane.
    if (loaded.waiting)
        m_SendRec = TSendRec{};
    hideFormHeaders();
    m_previewType = loaded.previewType;
    const std::optional<Special> special = loaded.special;
    if (special) {
        m_DetailViewExtended->hide();
        m_DetailViewSmall->hide();
        // Invitations and tasks get the body view in editing mode, notifications a reading one.
        setTextContent(*special != Special::Notify);
        switch (*special) {
        case Special::Notify:
            // Reset before the header is filled, because the header receives the flag's address
            // and may set it.
            m_answers->m_fDoNotDelete = false;
            m_DetailViewCalendarNotify->show();
            m_DetailViewCalendarNotify->initializeContentForMailItem(loaded.form, 1, &m_answers->m_fDoNotDelete);
            break;
        case Special::Invite:
            m_DetailViewCalendarInvite->show();
            m_DetailViewCalendarInvite->initializeContentForMailItem(loaded.form, 1);
            break;
        case Special::Task:
            m_DetailViewTask->show();
            m_DetailViewTask->initializeContentForMailItem(loaded.form, 1);
            m_answers->m_fDoNotDelete = false;
            break;
        }
        // The window's toolbar offers no answers the shown item cannot take.
        if (*special == Special::Notify && !m_DetailViewCalendarNotify->keepsAnswerButtons())
            removeToolbarItems(CMessagePreviewCalendarNotifyDetailView::answerButtonIdentifiers());
        if (*special == Special::Task && m_answers->isReport())
            removeToolbarItems({QStringLiteral("DLG_TASKVIEW_ACCEPT"), QStringLiteral("DLG_TASKVIEW_DECLINE")});
    } else if (m_previewType == 0) {
        setTextContent(false);
        m_text->clearBody({});
        m_DetailViewExtended->clearContent();
        m_DetailViewSmall->clearContent();
        enableExtendedDetails(m_viewType != 1);
    } else {
        if (m_previewType == 1 || m_previewType == 3 || m_previewType == 6)
            setTextContent(false);
        else
            setMediaContent();
        if (m_previewType == 6) {
            const MainActions actions = m_windowActions->mainActions();
            // The small header builds its line while it is being filled, so the calendar's name
            // has to be there first.
            m_DetailViewSmall->setStrSharedCalendar(actions.sharedCalendarName ? actions.sharedCalendarName() : QString());
        }
        if (m_previewType != 5)
            m_DetailViewExtended->initializeContentForMailItem(loaded.header, m_previewType);
        // The small header is filled even while the extended one shows; shown() takes subject and
        // sender from it, and switching headers needs no new read.
        m_DetailViewSmall->initializeContentForMailItem(loaded.header, m_previewType);
        enableExtendedDetails(PreviewRules::extendedHeaderAllowed(m_previewType, m_viewType));
    }
    checkChat(loaded.chatPossible, loaded.chatOpen);
    layoutPane();
    update();
    Q_EMIT headerShown();
}

void CMessageViewPreview::showBody(const Body& body)
{
    // Stops the timer in start from clearing a body that has arrived but is still loading.
    m_bodyArrived = true;
    m_AttachmentList->setAttachments(body.attachments, CAttachmentListView::FillWithoutInline);
    if (m_AttachmentList->count() > 0 && !body.listHidden)
        showAttachmentList();
    else
        hideAttachmentList();
    const int generation = m_generation;
    QPointer<CMessageViewPreview> self(this);
    // The views call this when their loading ends, perhaps after another item was chosen; the
    // generation test keeps that late call from ending the newer item's wait.
    const auto shownNow = [self, generation] {
        if (!self || generation != self->m_generation)
            return;
        self->m_bodyPending = false;
        self->m_readWait.reset();
        Q_EMIT self->itemShown();
    };
    if (body.kind == Body::Kind::Card && m_card) {
        m_card->showCard(body.text, shownNow);
        return;
    }
    if (body.kind == Body::Kind::Card && m_cardText) {
        m_cardText->loadHtmlText(body.text, shownNow);
        return;
    }
    // Fax and voice views load their own content, so there is nothing to wait for here.
    if (!m_text) {
        shownNow();
        return;
    }
    switch (body.kind) {
    case Body::Kind::Plain:
        m_text->loadPlainText(body.text, shownNow);
        break;
    case Body::Kind::Html:
        m_text->loadHtmlText(body.text, shownNow);
        break;
    case Body::Kind::Url:
        m_text->loadUrl(body.text, shownNow);
        break;
    case Body::Kind::None:
    case Body::Kind::Card:
        m_text->clearBody(shownNow);
        break;
    }
}

void CMessageViewPreview::setTextContent(bool editing)
{
    // A web view costs far more to make than to load: the body view stays while its mode does.
    if (m_text && m_ContentView == m_text->view() && m_text->view()->isEditingMode() == editing)
        return;
    // A view in the other mode, or a fax, voice or card view, is given up before the new one takes
    // its place.
    forgetContentView();
    const PreviewTextContentFactory& factory = InstalledPreviewTextContent();
    m_text = factory ? factory(nullptr, editing) : NewPlainPreviewTextContent(nullptr, editing);
    m_text->setMessageEditDelegate(m_attachments.get());
    QPointer<CMessageViewPreview> self(this);
    // The view may still ask for a picture when the pane is gone; an empty answer lets it finish.
    m_text->setCidReader([self](const QString& url, std::function<void(QByteArray)> reply) {
        if (self)
            self->readCid(url, std::move(reply));
        else
            reply({});
    });
    m_ContentView = m_text->view();
    m_ContentView->setObjectName(QStringLiteral("previewContent"));
    // The list always comes after the body.
    m_SplitView->insertWidget(0, m_ContentView);
    m_windowActions->coverContent();
    layoutPane();
}

void CMessageViewPreview::setMediaContent()
{
    // The view of the item shown before goes, and with it its reading and its sound.
    forgetContentView();
    // m_previewType must already belong to the new item, because the choice of view rests on it.
    if (m_previewType == 5) {
        // The card comes with the body; without the web engine its text stands in.
        const auto& factory = ContactCard::viewFactory();
        if (factory) {
            m_card = factory(nullptr);
            m_ContentView = m_card->widget();
        } else {
            m_cardText = NewPlainPreviewTextContent(nullptr, false);
            m_ContentView = m_cardText->view();
        }
        m_ContentView->setObjectName(QStringLiteral("previewContent"));
        m_SplitView->insertWidget(0, m_ContentView);
        layoutPane();
        return;
    }
    const bool fax = m_previewType == 2, voice = m_previewType == 4;
    TSendRec record = m_SendRec;
    QString stem;
    if (fax || voice)
        GetSRFileNameUnicode(&record, stem);
    // Without a file name or an account there is no content view, and the body area stays empty.
    if (stem.isEmpty() || !m_account)
        return;
    // The pages or the recording are in the item's content file; each view reads it on its worker.
    const auto makeStream = [account = m_account, path = stem + QStringLiteral(".001")] {
        return account->newFileStream(path, 0);
    };
    if (fax) {
        auto* view = new CContentDisplayFax;
        view->loadFromStream(makeStream);
        m_ContentView = view;
    } else {
        auto* view = new CContentDisplayVoice;
        view->loadFromStream(makeStream, int32_t(record.Duration()));
        m_ContentView = view;
    }
    m_ContentView->setObjectName(QStringLiteral("previewContent"));
    m_SplitView->insertWidget(0, m_ContentView);
    m_windowActions->coverContent();
    layoutPane();
}

void CMessageViewPreview::forgetContentView()
{
    if (m_ContentView) {
        m_ContentView->hide();
        // Deleted later, because the call that leads here may come from one of the view's own
        // events. Hiding it frees its place at once.
        m_ContentView->deleteLater();
    }
    m_ContentView = nullptr;
    // The three content pointers go together with the view, so showBody cannot load into one that
    // is about to be deleted.
    m_text = nullptr;
    m_card = nullptr;
    m_cardText = nullptr;
}

void CMessageViewPreview::removeToolbarItems(const QStringList& identifiers)
{
    for (QToolBar* bar : window()->findChildren<QToolBar*>()) {
        // The loop runs over a copy of the bar's list, so removing an action does not disturb it.
        // The actions are taken off the bar, not deleted.
        const QList<QAction*> actions = bar->actions();
        for (auto it = actions.rbegin(); it != actions.rend(); ++it)
            if (identifiers.contains((*it)->objectName()))
                bar->removeAction(*it);
    }
}

void CMessageViewPreview::readCid(const QString& url, std::function<void(QByteArray)> reply)
{
    auto* mail = dynamic_cast<CApiMailItem*>(m_item.get());
    if (!mail) {
        reply({});
        return;
    }
    QString path;
    mail->getTextFileName(path);
    // The reply is shared so that the job and the queued call can both hold it; it is called on
    // the GUI thread, never on the worker.
    auto shared = std::make_shared<std::function<void(QByteArray)>>(std::move(reply));
    QPointer<CMessageViewPreview> self(this);
    m_pool->start([self, shared, account = m_account, path, record = m_SendRec, url]() mutable {
        const QByteArray bytes = ReadCidResource(account, path, &record, url);
        QMetaObject::invokeMethod(qApp, [shared, bytes] { (*shared)(bytes); }, Qt::QueuedConnection);
    });
}

void CMessageViewPreview::clearContent()
{
    // Beside the calendar an emptied pane keeps the small header of the appointments it shows.
    if (const MainActions actions = m_windowActions->mainActions(); actions.gridIsCalendar && actions.gridIsCalendar())
        enableExtendedDetails(false);
    // Reads still under way must not fill the pane again after it was emptied.
    ++m_generation;
    m_archive.reset();
    m_item.reset();
    forgetContentView();
    m_DetailViewSmall->clearContent();
    m_DetailViewExtended->clearContent();
    m_DetailViewCalendarInvite->clearContent();
    m_DetailViewCalendarNotify->clearContent();
    hideAttachmentList();
    m_AttachmentList->setAttachments({}, CAttachmentListView::FillWithoutInline);
    checkChat(false);
    m_SendRec = TSendRec{};
    // With this false, currentMessage gives nothing, refresh does nothing, and the next start
    // counts as a new item.
    m_hasRecord = false;
    m_bodyPending = false;
    m_readWait.reset();
    update();
}

void CMessageViewPreview::enableExtendedDetails(bool on)
{
    // The two headers exclude each other; headerHeight relies on that when it tests just the small
    // one.
    m_DetailViewExtended->setVisible(on);
    m_DetailViewSmall->setVisible(!on);
    layoutPane();
}

int CMessageViewPreview::headerHeight() const
{
    // isHidden tells what was asked for, while isVisible would be false for everything until the
    // window is shown. The forms come first, because with both message headers hidden the last
    // line would give 98.
    if (!m_DetailViewCalendarInvite->isHidden())
        return kInviteHeight;
    if (!m_DetailViewCalendarNotify->isHidden())
        return kNotifyHeight;
    if (!m_DetailViewTask->isHidden())
        return kTaskHeight;
    return m_DetailViewSmall->isHidden() ? kExtendedHeight : kSmallHeight;
}

QRect CMessageViewPreview::contentFrame() const
{
    const int header = headerHeight();
    // With the small header in a pane 600 high the body starts at 36 and is 564 high.
    return {0, header + 1, width(), PreviewRules::contentHeight(height(), header)};
}

int CMessageViewPreview::attachmentListHeight() const
{
    return CAttachmentListView::heightForContent(contentFrame().height());
}

bool CMessageViewPreview::isAttachmentListShown() const
{
    // Before its first showing the list has no parent, so not being hidden is not enough.
    return m_AttachmentList->parent() == m_SplitView && !m_AttachmentList->isHidden();
}

void CMessageViewPreview::showAttachmentList()
{
    if (m_AttachmentList->parent() != m_SplitView)
        m_SplitView->addWidget(m_AttachmentList);
    m_AttachmentList->show();
    layoutPane();
}

void CMessageViewPreview::hideAttachmentList()
{
    m_AttachmentList->hide();
    layoutPane();
}

void CMessageViewPreview::layoutPane()
{
    const QRect bounds = rect();
    for (QWidget* header : std::initializer_list<QWidget*>{m_DetailViewExtended, m_DetailViewSmall, m_DetailViewCalendarInvite,
                                                           m_DetailViewCalendarNotify, m_DetailViewTask}) {
        const int h = header == m_DetailViewExtended ? kExtendedHeight
                      : header == m_DetailViewSmall   ? kSmallHeight
                      : header == m_DetailViewCalendarInvite ? kInviteHeight
                      : header == m_DetailViewCalendarNotify ? kNotifyHeight
                                                             : kTaskHeight;
        // Hidden headers get their frame too, so one that is shown later already has the right
        // width.
        header->setGeometry(0, 0, bounds.width(), h);
    }
    QRect content = contentFrame();
    // The live-comment pane lies at the body's left.
    if (QWidget* chat = m_chatExpanded && m_chatPane ? m_chatPane->widget() : nullptr) {
        const int w = std::min(chat->width(), content.width());
        chat->setGeometry(content.x(), content.y(), w, content.height());
        // The chat keeps its own width up to that of the body: with 400 available and a chat 150
        // wide, the splitter starts 150 further right and has 250.
        content.adjust(w, 0, 0, 0);
    }
    m_SplitView->setGeometry(content);
    if (isAttachmentListShown()) {
        const int list = CAttachmentListView::heightForContent(content.height());
        // The two sizes add up to the content's height, and the body gets what the list leaves.
        m_SplitView->setSizes({content.height() - list, list});
    }
    if (m_focusFrame && m_focusFrame->isVisible())
        static_cast<CPaneFocusFrame*>(m_focusFrame)->follow(bounds);
}

void CMessageViewPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPane();
}

CMessageViewPreview::Shown CMessageViewPreview::shown() const
{
    Shown shown;
    shown.subject = m_DetailViewSmall->textOf(CMessagePreviewSmallDetailView::TagSubject);
    shown.sender = m_DetailViewSmall->textOf(CMessagePreviewSmallDetailView::TagSender);
    // A card shown by the web engine has neither of these text views, so its text stays empty
    // here.
    if (m_text)
        shown.text = m_text->shownText();
    else if (m_cardText)
        shown.text = m_cardText->shownText();
    return shown;
}
