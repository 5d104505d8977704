// What the reading pane does with the attachments its list hands over, and its quoting.
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Calendar/TaskRequestAnswer.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/AttachmentOpening.h"
#include "Client/ClientContentViews/AttachmentSaving.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientContentViews/StreamCopyThread.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/SessionWorker.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/DialogAcceptReminder.h"
#include "Client/Dialogs/TaskDialogs.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageText.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/account/ApiFileStream.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The private folder opened attachments are copied into: made for this user only, once a run.
QString privateAttachmentFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qorvel-attachments-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

}  // namespace

template <class R>
void CMessageViewPreview::offGui(std::function<R()> work, std::function<void(R)> then, R dropped)
{
    auto late = [then, dropped] { then(dropped); };
    if (!m_worker->run<R>(0, [work = std::move(work)](CAccount&) { return work(); }, then, late))
        then(dropped);
}

void CMessageViewPreview::onAttachmentsOpen(const Attachments& attachments)
{
    if (attachments.empty() || !attachments.front())
        return;
    const QString folder = privateAttachmentFolder();
    const std::shared_ptr<CApiAttachment> attachment = attachments.front();
    QString name;
    attachment->getDisplayName(name);
    const QString fileName = AddressEditorTables::plainFileName(name);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (folder.isEmpty()) {
        openCopied(attachment, name, path, false);
        return;
    }
    offGui<int32_t>(
        [attachment, folder, fileName, path] {
            QFile::remove(path);
            return attachment->copyOut(folder, fileName);
        },
        [this, attachment, name, path](int32_t failed) { openCopied(attachment, name, path, failed == 0); }, 1);
}

void CMessageViewPreview::openCopied(const std::shared_ptr<CApiAttachment>& attachment, const QString& name,
                                     const QString& path, bool copied)
{
    // Only a copy that arrived is opened: an older file of the same name is never shown instead.
    if (!copied || !QFileInfo::exists(path)) {
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), name);
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), 17);
        Q_EMIT attachmentOpened(QString());
        return;
    }
    const AttachmentOpening::Choice choice = AttachmentOpening::ask(window(), name, path);
    if (choice != AttachmentOpening::Choice::Open) {
        QFile::remove(path);
        if (choice == AttachmentOpening::Choice::Save)
            onAttachmentsSave({attachment});
        Q_EMIT attachmentOpened(QString());
        return;
    }
    const bool opened =
        m_questions.openFile ? m_questions.openFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened) {
        // The copy stays: the user may open it with a program of his choice after saving it.
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_NO_PROGRAM_FOR_FILE"), name);
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_NO_PROGRAM_FOR_FILE"), 17, MessageBoxArgument(name),
                              MessageBoxLevel::Normal);
        Q_EMIT attachmentOpened(QString());
        return;
    }
    Q_EMIT attachmentOpened(path);
}

void CMessageViewPreview::onAttachmentsProperties(const Attachments& attachments)
{
    if (attachments.empty() || !EditAttachmentProperties(window(), attachments.front()))
        return;
    if (m_AttachmentList) {
        m_AttachmentList->updateAttachments(attachments);
        m_AttachmentList->reloadData();
    }
}

void CMessageViewPreview::onAttachmentsSave(const Attachments& attachments)
{
    AttachmentSaving::save(window(), m_account, attachments, {m_questions.savePath, m_questions.tell});
}

// ---- quoting -------------------------------------------------------------------------------------------

void CMessageViewPreview::doQuote()
{
    if (!m_text)
        return;
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(m_item);
    const QPointer<CMessageViewPreview> self(this);
    m_text->selectedText([self, item](bool html, const QString& text, const QString& plain) {
        if (!self)
            return;
        if (plain.trimmed().isEmpty() || (!html && text.isEmpty())) {
            PelquinMessageBox(nullptr, QStringLiteral("IDS_NOTEXTSELECTED"), 16);
            return;
        }
        struct Quoted
        {
            bool done = false;
            bool html = false;
            QString text;
            std::optional<QString> subject;
            QString pictureItem;
        };
        const QuoteSettings settings = CurrentQuoteSettings();
        // The template, the quoted message's fields and its pictures are read from the server.
        self->offGui<Quoted>(
            [settings, item, html, text, plain] {
                QuoteRequest request;
                request.isHtml = html;
                request.text = text;
                request.plainText = plain;
                QString stem;
                if (html && item) {
                    ReformatHTMLText(request.text, item.get());
                    // Its pictures now name the quoted mail's own attachment files.
                    item->getTextFileName(stem);
                }
                const std::unique_ptr<IQuotedItem> quoted = QuotedItemOf(item.get());
                request.item = quoted.get();
                request.templateName = settings.templateName;
                request.genericSubject = settings.genericSubject;
                Quoted result;
                tag_PARSETEMPLATE_STRUCT record;
                result.done = DoQuoting(request, result.text, record, AccountTemplateLoader(settings.account),
                                        settings.htmlDefault, [](const QString& body) {
                                            QString page;
                                            GetHtmlNewBodyText(page, body);
                                            return page;
                                        });
                result.html = record.flags & kParseTemplateHtml;
                result.subject = record.setSubject;
                result.pictureItem = stem;
                return result;
            },
            [](Quoted quoted) {
                const auto& start = MainViewWindows::installed().startMessageEx;
                if (!quoted.done || !start)
                    return;
                NewMessageStart message;
                message.flags = 0x002 | (quoted.html ? 0x004 : 0);
                message.html = quoted.text;
                message.subject = quoted.subject.value_or(QString());
                message.pictureItem = quoted.pictureItem;
                start(message);
            },
            Quoted{});
    });
}
