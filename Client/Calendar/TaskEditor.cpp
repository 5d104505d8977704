/*
 * Edits a task in a form tab and a details tab, copies the controls back into the item and then
 * stores or sends it. A save runs through runSave, takeBody, checkAndStore and store; a send
 * through sendMessage, runSend, takeBody and sendTaken. Each stage starts the next from a
 * callback, because the body editor and the session worker answer later. The busy flag keeps
 * another save or send from starting meanwhile, and a QPointer tells the callbacks whether the
 * editor still exists. The outcome is reported through the caller's done function.
 */
#include "Client/Calendar/TaskEditor.h"
#include "QVAPI/foundation/StringCategories.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/EditorBodyPane.h"
#include "Client/Calendar/RecipientTokenField.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskFormRules.h"
#include "Client/Calendar/TaskRequestAnswer.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/CustomControls/ContactTokenField.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Common/Notification.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPriority = 2;
constexpr uint32_t kSaveRights = 130;
// A task whose record number equals this counts as not stored yet, which matters for the packed
// check in checkAndStore.
constexpr int32_t kNoRecord = -1;

// The addresses of the address field: "Name <address>" or a bare address, separated by commas or
// semicolons.
std::shared_ptr<CApiAddresses> addressesOf(const QString& text, const std::shared_ptr<CApiAccount>& account)
{
    auto list = std::make_shared<CApiAddresses>(account);
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        // The last "<" opens the address, so an earlier one stays part of the name. For the entry
        // "Team" <x>, with its quotes, lt is 7 and gt is 9, which gives the name Team and the
        // address x. Without a closing bracket gt is -1 and the whole entry is taken as a bare
        // address.
        const qsizetype lt = entry.lastIndexOf(QLatin1Char('<'));
        const qsizetype gt = lt < 0 ? -1 : entry.indexOf(QLatin1Char('>'), lt);
        if (gt > lt) {
            QString name = entry.left(lt).trimmed();
            // The size test keeps a single quote mark from counting as both the opening and the
            // closing one.
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            const QString address = entry.mid(lt + 1, gt - lt - 1).trimmed();
            // An entry with empty brackets is dropped, even if it has a name.
            if (!address.isEmpty())
                list->addByMailAddress(address, name);
        } else if (!entry.isEmpty()) {
            list->addByMailAddress(entry, QString());
        }
    }
    return list;
}

QString addressText(const CApiAddress& address)
{
    const QString mail = address.emailAddress();
    const QString name = address.displayName();
    if (name.isEmpty() || name == mail)
        return mail;
    // This is the form addressesOf takes apart again. Both values go into one arg call, so a "%2"
    // inside the name is not replaced by the address.
    return QStringLiteral("\"%1\" <%2>").arg(name, mail);
}

}  // namespace

CMessageViewTaskEditor::CMessageViewTaskEditor(CAccount& account, CSessionWorker* worker, QWidget* parent)
    : CItemEditorView(account, worker, parent)
{
    auto* first = new QWidget(mTabView);
    m_TaskDetailView = new CMessageTaskDetailView(first);
    addFormPage(first, m_TaskDetailView, QStringLiteral("taskAttachments"), QStringLiteral("IDS_TAB_TASK"));
    mOptionsView = new CTaskOptionsView(mTabView);
    mTabView->addTab(mOptionsView, StringCustom::newWithResourceKey(QStringLiteral("IDS_TAB_DETAILS")));

    m_TaskDetailView->onModified = [this] { m_fModified = true; };
    m_TaskDetailView->onAddressBook = [this] { openAddressBook(); };
    mOptionsView->onModified = [this] { m_fModified = true; };
    m_BodyPane->useFormattingBar(m_ButtonBar, this);
    // Connected after both tabs were added, so the change of current tab that adding the first
    // page causes does not reach tabviewDidChange.
    connect(mTabView, &QTabWidget::currentChanged, this, [this](int index) { tabviewDidChange(index); });
}

CMessageViewTaskEditor::~CMessageViewTaskEditor() = default;

std::shared_ptr<CApiMailItem> CMessageViewTaskEditor::editedItem() const { return m_CurrentMessage; }

IContactTokenField* CMessageViewTaskEditor::recipientField() const
{
    // Null as long as the form has not been created.
    return m_TaskDetailView ? m_TaskDetailView->toField() : nullptr;
}

void CMessageViewTaskEditor::startEditorNew(const std::shared_ptr<CApiArchive>& archive)
{
    m_fIsNewMessage = true;
    m_strOrigArchive.clear();
    m_CurrentMessage = std::make_shared<CApiTaskItem>(nullptr, m_account.getApiAccount());
    m_CurrentArchive = archive;
    // Reads the message, the archive and the new flag, so they have to be set before this call.
    // For modes other than Own it also places the focus, which is why only Own is left to do
    // below.
    initializeContent();
    // Typing goes to the form at once, not to the window's first button.
    if (mAssignMode == Own)
        setInitialFirstResponder();
}

void CMessageViewTaskEditor::startEditorItem(const std::shared_ptr<CApiTaskItem>& item,
                                             const std::shared_ptr<CApiArchive>& archive, const QString& path)
{
    m_fIsNewMessage = false;
    m_strOrigArchive = path;
    m_CurrentMessage = item;
    m_CurrentArchive = archive;
    initializeContent();
}

void CMessageViewTaskEditor::initializeContent()
{
    m_BodyPane->load(m_CurrentMessage);
    m_TaskDetailView->initializeContentForItem(m_CurrentMessage, mAssignMode, m_fIsNewMessage);
    // A new task has nothing stored to show in the details tab.
    if (!m_fIsNewMessage)
        mOptionsView->initializeContentForItem(m_CurrentMessage);
    // The state at loading is kept so that store can tell a task completed in this session from
    // one that already was.
    m_fWasCompleted = m_CurrentMessage && m_CurrentMessage->getTaskStatus() == TASKSTATUS_COMPLETED;
    if (mAssignMode != Own) {
        switchAssignMode(true);
        setInitialFirstResponder();
    }
    // Cleared last, so that changes reported through onModified while the controls were being
    // filled do not count as the user's edits.
    m_fModified = false;
}

void CMessageViewTaskEditor::setInitialFirstResponder()
{
    // The focus goes to the first thing still missing: the recipient, then the subject, then the
    // body. This tests m_fAssignMode, so switchAssignMode has to run first for the recipient to be
    // considered.
    if (m_fAssignMode && m_TaskDetailView->toText().isEmpty())
        m_TaskDetailView->toField()->widget()->setFocus();
    else if (m_TaskDetailView->subject()->text().isEmpty())
        m_TaskDetailView->subject()->setFocus();
    else
        body()->takeFocus(1);
}

void CMessageViewTaskEditor::setExistingAssignMode(int mode)
{
    mAssignMode = mode;
    // Both answers go back to the sender of the request, so the sender is filled in as recipient
    // and the field and its button are locked. The code works on the subject already in the form,
    // which means the task has to be loaded before.
    if (mode == AcceptAfterEdit || mode == DeclineAfterEdit) {
        CMessageTaskDetailView& form = *m_TaskDetailView;
        if (m_CurrentMessage)
            if (const std::shared_ptr<CApiAddress> from = m_CurrentMessage->copyFrom())
                form.setToText(addressText(*from));
        form.toField()->widget()->setEnabled(false);
        form.toButton()->setEnabled(false);
        QString subject = form.subject()->text();
        // Everything up to the first ": " is replaced by the word of the answer: "Request: Plan"
        // is cut to "Plan" and then gets the accept or decline text in front. A subject without ":
        // " is kept whole.
        const qsizetype colon = subject.indexOf(QStringLiteral(": "));
        if (colon >= 0)
            subject = subject.mid(colon + 2);
        subject = subject.trimmed();
        form.subject()->setText(QStringLiteral("%1: %2").arg(
            DialogKit::text(mode == AcceptAfterEdit ? "IDS_TASK_ACCEPT" : "IDS_TASK_DECLINE"), subject));
        m_fAssignLocked = true;
        switchAssignMode(true);
        // Comes after switchAssignMode, which asks for the focus on the recipient field; here the
        // recipient is fixed, so the user starts in the body.
        body()->takeFocus(1);
    } else if (mode == Assign) {
        m_fAssignLocked = true;
        switchAssignMode(true);
    }
    // Needed besides the call in switchAssignMode, which returns early when the form is already in
    // the wanted state and is not called for the other modes.
    if (onToolbarChange)
        onToolbarChange();
}

void CMessageViewTaskEditor::switchAssignMode(bool on)
{
    // Set even when the mode does not change, as the early return follows.
    m_fIsTaskForward = on;
    if (on == m_fAssignMode)
        return;
    // The recipient row is on the first tab. Leaving the details tab this way also runs
    // tabviewDidChange, which copies its values into the item.
    if (mTabView->currentIndex() != 0)
        mTabView->setCurrentIndex(0);
    m_fAssignMode = on;
    m_TaskDetailView->setAssignEnabled(on);
    m_TaskDetailView->rearangeControls();
    if (on)
        m_TaskDetailView->toField()->widget()->setFocus();
    else
        m_TaskDetailView->setToText(QString());
    if (onToolbarChange)
        onToolbarChange();
}

void CMessageViewTaskEditor::tabviewDidChange(int index)
{
    mOptionsViewEnabled = index == 1;
    // Leaving the details tab moves its values into the item at once. That is why
    // doPrepareFileSave reads this tab only while it is showing.
    if (!mOptionsViewEnabled && m_CurrentMessage)
        mOptionsView->prepareFileSave(*m_CurrentMessage);
    if (onDetailsShown)
        onDetailsShown(mOptionsViewEnabled);
}

// Copies the controls into the item in memory and stores nothing. It overwrites the subject with
// the text of the form, so a caller that wants another subject must set it afterwards.
void CMessageViewTaskEditor::doPrepareFileSave()
{
    if (!m_CurrentMessage)
        return;
    CApiTaskItem& item = *m_CurrentMessage;
    CMessageTaskDetailView& form = *m_TaskDetailView;
    if (mOptionsViewEnabled)
        mOptionsView->prepareFileSave(item);
    item.setPercentage(uint32_t(TaskFormRules::storedPercent(form.percent()->text())));
    // Has to run before the dates are read, so that the item gets the values this check leaves in
    // the controls.
    form.checkDueStartTime(true);
    item.setSubject(form.subject()->text());
    const QDateTime due = form.getTimeCBValue(CMessageTaskDetailView::TagDueDate, CMessageTaskDetailView::TagDueTime);
    const QDateTime start = form.getTimeCBValue(CMessageTaskDetailView::TagStartDate, CMessageTaskDetailView::TagStartTime);
    // A date that is not set is written as time value 0, for the due time and the start time
    // alike.
    item.setDueTime(due.isValid() ? due : DateCustom::dateWithQorvelTime(0));
    item.setStartTime(start.isValid() ? start : DateCustom::dateWithQorvelTime(0));
    if (const std::shared_ptr<CApiMessageOptions> options = item.copyOptions()) {
        // The order of the list differs from the stored values: the first entry stores 1 and the
        // second 0. Without a selection the index is -1 and the priority stays as it was.
        switch (form.priority()->currentIndex()) {
        case 0: options->setPriority(1); break;
        case 1: options->setPriority(0); break;
        case 2: options->setPriority(2); break;
        default: break;
        }
    }
    // With no selection the index is -1, which the clamp turns into status 0.
    item.setTaskStatus(uint32_t(std::clamp(form.status()->currentIndex(), 0, 4)));
    // The reminder falls on the chosen local day at the chosen local time.
    const QDateTime reminder = form.reminderMoment();
    // -1 stands for no reminder; checkAndStore relies on that when it looks for reminders in the
    // past.
    item.setReminder(reminder.isValid() ? int32_t(DateCustom::convertToLocal(DateCustom::qorvelTime(reminder))) : -1);
}

// ---- commands ------------------------------------------------------------------------------------------

void CMessageViewTaskEditor::onFileSave(std::function<void(bool)> done) { runSave(true, std::move(done)); }

void CMessageViewTaskEditor::saveBeforeClose(std::function<void(bool)> done) { runSave(true, std::move(done)); }

void CMessageViewTaskEditor::onTaskSendStatus()
{
    if (!m_CurrentMessage || !m_CurrentMessage->sendRec())
        return;
    // The status editor opens on the send record, so the form is copied into the item first,
    // without a save. Without an installed status editor only this copy takes place.
    doPrepareFileSave();
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startEditorStatus)
        windows.startEditorStatus(*m_CurrentMessage->sendRec(), m_CurrentArchive ? m_CurrentArchive->archivePath() : QString());
}

void CMessageViewTaskEditor::openAddressBook()
{
    RecipientTokenField::chooseFromAddressBook(m_account, *m_TaskDetailView->toField());
    // Set whatever the dialog returned, because chooseFromAddressBook clears and refills the field
    // in either case.
    m_fModified = true;
}

// ---- the save road ---------------------------------------------------------------------------------------

void CMessageViewTaskEditor::takeBody(std::function<void(bool)> done, std::function<void()> then)
{
    // The body editor answers later; nothing else may start meanwhile.
    setBusy(true);
    const QPointer<CMessageViewTaskEditor> self(this);
    body()->take([self, done, then](ComposerBodyText text) {
        if (!self)
            return;
        // Released before the next step runs, since that step sets the flag again for its own
        // wait.
        self->setBusy(false);
        // When the text could not be fetched the chain ends here, and m_bodyText keeps its former
        // content instead of an incomplete one.
        if (text.lost) {
            self->messageBox("IDS_CAL_BODY_LOST", 16);
            done(false);
            return;
        }
        self->m_bodyText = std::move(text);
        then();
    });
}

void CMessageViewTaskEditor::runSave(bool notify, std::function<void(bool)> done)
{
    if (m_busy || !m_CurrentMessage || !m_worker) {
        done(false);
        return;
    }
    // Capturing this directly works because takeBody checks that the editor still exists before it
    // calls the second function.
    takeBody(done, [this, notify, done] { checkAndStore(notify, done); });
}

void CMessageViewTaskEditor::checkAndStore(bool notify, std::function<void(bool)> done)
{
    enum class Check { Go, Packed, NoRights, NoAnswer };
    const std::shared_ptr<CApiArchive> archive = m_CurrentArchive;
    const bool stored = m_CurrentMessage->recordNo() != kNoRecord;
    setBusy(true);
    const QPointer<CMessageViewTaskEditor> self(this);
    // The job captures the archive and a flag rather than the editor, which may be closed while
    // the worker is busy. The answer then decides which message is shown or whether the save goes
    // on.
    const bool started = m_worker->runAwaited<Check>(
        kPriority,
        [archive, stored](CAccount&) {
            if (!archive)
                return Check::Go;
            // A packed archive refuses only the rewrite of a stored task; a new task goes on to
            // the rights check.
            if (stored && archive->isPacked())
                return Check::Packed;
            // A question the server did not answer is no refusal.
            const std::optional<bool> allowed = archive->answeredAccess(kSaveRights);
            // No answer stops the save as well, but with the general failure message instead of
            // the one about rights.
            if (!allowed)
                return Check::NoAnswer;
            return *allowed ? Check::Go : Check::NoRights;
        },
        [self, notify, done](Check check) {
            if (!self)
                return;
            self->setBusy(false);
            if (check == Check::Packed) {
                self->messageBox("IDS_DELETEPACKEDARCHIVE", 16);
                done(false);
                return;
            }
            if (check == Check::NoRights) {
                self->messageBox("IDS_NOTSUFFICIENT_RIGHTS", 16);
                done(false);
                return;
            }
            if (check == Check::NoAnswer) {
                self->messageBox("IDS_TASK_SAVE_FAILED", 16);
                done(false);
                return;
            }
            // Follows the checks, so a refused save has not copied the form into the item at this
            // point.
            self->doPrepareFileSave();
            const int32_t reminder = self->m_CurrentMessage->getReminder();
            // Both sides are in local time, as doPrepareFileSave converted the reminder the same
            // way. A reminder already past needs an OK from the user; other answers end the save.
            if (reminder > 0 && reminder < DateCustom::convertToLocal(fltime())
                && self->messageBox("IDS_REMINDER_OUT_OF_TIME", 76) != DialogResult::OK) {
                done(false);
                return;
            }
            self->store(notify, done);
        },
        [self, done] {
            if (self)
                self->setBusy(false);
            done(false);
        });
    // If the job was not accepted, the busy flag set above has to be released here, or the editor
    // would refuse later saves.
    if (!started) {
        setBusy(false);
        done(false);
    }
}

void CMessageViewTaskEditor::store(bool notify, std::function<void(bool)> done)
{
    // The job works on these copies, so later changes to the editor's members do not reach a save
    // under way.
    const std::shared_ptr<CApiTaskItem> item = m_CurrentMessage;
    const std::shared_ptr<CApiArchive> archive = m_CurrentArchive;
    const bool isNew = m_fIsNewMessage;
    const ComposerBodyText body = m_bodyText;
    setBusy(true);
    const QPointer<CMessageViewTaskEditor> self(this);
    const bool started = m_worker->runAwaited<bool>(
        kPriority,
        [item, archive, isNew, body](CAccount& a) {
            // The body goes into the item before the save; if that fails, nothing is stored.
            if (!putComposerBody(*item, a.getApiAccount(), body))
                return false;
            const int32_t result = item->save(archive.get(), 1, isNew);
            // A new task counts as saved once it has an entry; a stored one when its rewrite took.
            return isNew ? result == 1 : item->lastInPlaceResult() == 0;
        },
        [self, done, isNew, notify, item](bool ok) {
            if (!self)
                return;
            self->setBusy(false);
            if (!ok) {
                self->messageBox("IDS_TASK_SAVE_FAILED", 16);
                done(false);
                return;
            }
            self->m_fModified = false;
            self->attachmentList()->setIsModified(false);
            // A new task is announced whatever notify says and without the item; a rewritten one
            // only with notify and with the item attached.
            if (isNew) {
                PostMainThreadMessage(kNotifyEditor, EditorMessage::TaskCreated, QVariant());
            } else if (notify) {
                if (!item->isReceived() && item->getRequest() && !item->isWaiting())
                    self->messageBox("IDS_NOTTASKOWNER", 128);
                int code = item->getKeepUpdatedCopy() ? EditorMessage::TaskCopyUpdated : EditorMessage::ItemSaved;
                // Completion outranks the other two codes. It is posted only on the change to
                // completed: saving a task again that was already completed posts TaskCopyUpdated
                // or ItemSaved.
                if (item->getStatusReportOnCompletion() && item->getTaskStatus() == TASKSTATUS_COMPLETED
                    && !self->m_fWasCompleted)
                    code = EditorMessage::TaskCompletedReport;
                PostMainThreadMessage(kNotifyEditor, code,
                                      QVariant::fromValue(std::static_pointer_cast<CApiMailItem>(item)));
            }
            // From now on the task counts as stored, so the next save is judged by the rewrite.
            // The completed state is refreshed only after the comparison above has used the old
            // one.
            self->m_fIsNewMessage = false;
            self->m_fWasCompleted = item->getTaskStatus() == TASKSTATUS_COMPLETED;
            done(true);
        },
        [self, done] {
            if (self)
                self->setBusy(false);
            done(false);
        });
    if (!started) {
        setBusy(false);
        done(false);
    }
}

// ---- the send road ---------------------------------------------------------------------------------------

void CMessageViewTaskEditor::sendMessage(std::function<void(bool)> done)
{
    // Outside assign mode there is nobody to send to, so the command is a plain save.
    if (!m_fAssignMode) {
        runSave(true, std::move(done));
        return;
    }
    if (m_busy || !m_CurrentMessage || !m_worker) {
        done(false);
        return;
    }
    const std::shared_ptr<CApiAddresses> recipients =
        addressesOf(m_TaskDetailView->toText(), m_account.getApiAccount());
    // The address book opens to fill the empty field, but this attempt still ends with false; the
    // user has to send again.
    if (recipients->getCount() == 0) {
        openAddressBook();
        done(false);
        return;
    }
    doPrepareFileSave();
    CApiTaskItem& item = *m_CurrentMessage;
    item.setStatusReportOnCompletion(m_TaskDetailView->sendStatus()->isChecked() ? 1 : 0);
    item.setKeepUpdatedCopy(m_TaskDetailView->keepCopy()->isChecked() ? 1 : 0);
    item.setAddressesRecipients(recipients);
    if (mAssignMode == AcceptAfterEdit) {
        // The edited task is kept first; the answer goes out whatever that save gave.
        const QPointer<CMessageViewTaskEditor> self(this);
        runSave(true, [self, done](bool) {
            if (self)
                self->runSend(done);
            else
                done(false);
        });
        return;
    }
    // Set after doPrepareFileSave, which wrote the plain subject. The prefix is put before the
    // text of the form and not before the item's subject, so sending again after an error does not
    // double it. A declined task already got its prefix in setExistingAssignMode.
    if (mAssignMode != DeclineAfterEdit && !m_TaskDetailView->subject()->text().isEmpty())
        item.setSubject(QStringLiteral("%1: %2").arg(DialogKit::text("IDS_TASKREQUEST"), m_TaskDetailView->subject()->text()));
    runSend(std::move(done));
}

void CMessageViewTaskEditor::runSend(std::function<void(bool)> done)
{
    const QPointer<CMessageViewTaskEditor> self(this);
    // The body is fetched here even when a save has just done so, as in the accept case.
    takeBody(done, [self, done] {
        if (self)
            self->sendTaken(done);
    });
}

void CMessageViewTaskEditor::sendTaken(std::function<void(bool)> done)
{
    const std::shared_ptr<CApiTaskItem> item = m_CurrentMessage;
    const std::shared_ptr<CApiArchive> archive = m_CurrentArchive;
    const int mode = mAssignMode;
    const ComposerBodyText body = m_bodyText;
    setBusy(true);
    const QPointer<CMessageViewTaskEditor> self(this);
    const bool started = m_worker->runAwaited<TaskAnswerOutcome>(
        kPriority,
        [item, archive, mode, body](CAccount& session) {
            // The made-up outcome has a nonzero result, which leads to the error message, and
            // names no row to remove.
            if (!putComposerBody(*item, session.getApiAccount(), body))
                return TaskAnswerOutcome{.result = -1, .removedPath = {}, .removedPosition = -1};
            // Accepting and declining go through the answer routine, which needs the archive;
            // other modes send the item itself and fill only the result.
            if (mode == DeclineAfterEdit || mode == AcceptAfterEdit)
                return AnswerTaskRequest(session, mode == AcceptAfterEdit, item, archive.get());
            TaskAnswerOutcome sent;
            sent.result = item->send(1, 0);
            return sent;
        },
        [self, done](const TaskAnswerOutcome& outcome) {
            // Done before the test of the editor, so the row is dealt with even if the window was
            // closed while the answer went out.
            DropAnsweredRequestRow(outcome);
            if (!self)
                return;
            self->setBusy(false);
            // Zero means success here, unlike the save of a new task, where it is 1.
            if (outcome.result != 0) {
                self->messageBox("IDS_ERRORSEND", 16);
                done(false);
                return;
            }
            self->m_fModified = false;
            self->attachmentList()->setIsModified(false);
            done(true);
        },
        [self, done] {
            if (self)
                self->setBusy(false);
            done(false);
        });
    if (!started) {
        setBusy(false);
        done(false);
    }
}
