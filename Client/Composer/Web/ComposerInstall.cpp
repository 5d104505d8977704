// The composer's installation: the main view's message commands, the embedded composer of the
// content pane, the program's message and call links and the text-module dialog.
#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/Composer/MessageEditorWindow.h"
#include "Client/Composer/Web/ComposerBody.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/EctConnectSession.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/items/CallConnection.h"

#include <QApplication>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

// The static sits inside the function, so it exists from the first call on, whatever the order of
// start-up. The reference lets the installer replace the function, and the handlers below read
// whatever is set when they run.
std::function<CAccount*()>& composerSession()
{
    static std::function<CAccount*()> session;
    return session;
}

// A composer window of the session; null without one.
CDocumentEditor* newComposerWindow(CMessageViewEditor** composerOut)
{
    CAccount* session = composerSession() ? composerSession()() : nullptr;
    if (!session)
        return nullptr;
    auto* composer = new CMessageViewEditor(session, false);
    auto* document = new CDocumentEditor(composer);
    // Called after a send or save that worked. The send road calls it from a zero timer, so the
    // document may close the composer without pulling it away under its own call.
    composer->setFinished([document] { document->finalizeDocument(); });
    *composerOut = composer;
    return document;
}

}  // namespace

// Keeps the session function first, as the handlers set here read it through `composerSession()`.
// A text-module seam that is already filled stays; the pane factory, the link handler and the
// window starters are replaced.
void InstallMessageComposer(std::function<CAccount*()> session)
{
    composerSession() = std::move(session);
    ComposerSeams& seams = ComposerSeams::installed();
    if (!seams.insertTextModule)
        seams.insertTextModule = [](QWidget* composer, bool html, std::function<void(const QString&)> done) {
            CAccount* account = composerSession() ? composerSession()() : nullptr;
            if (!account)
                return;
            // The composer may be gone when the module's text comes. Null, also for a widget of
            // another class, only skips the picture permission; `done` is still called.
            const QPointer<CMessageViewEditor> editor(qobject_cast<CMessageViewEditor*>(composer));
            // The dialog gets this string by raw pointer and the callback reads it later. The
            // callback's share keeps it alive after this function has returned.
            auto module = std::make_shared<QString>();
            RunTextModuleDialogForComposer(*account, [html, done, editor, module](const QString& text, int32_t type) {
                // The module's pictures may go with the message.
                if (editor && html)
                    editor->editorView()->webView()->safePage()->allowItemPictures(*module);
                constexpr int32_t kHtmlModule = 2;
                // Equal formats pass unchanged. Plain text for an HTML body is escaped before its
                // line ends become tags, since the other order would escape the tags too; HTML for
                // a plain body is reduced to its text.
                if (html == (type == kHtmlModule))
                    done(text);
                else if (html)
                    done(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
                else
                    done(QTextDocumentFragment::fromHtml(text).toPlainText());
            }, module.get());
        };
    // The pane's composer is built with `true` and a parent, where a window's gets `false` and
    // none; without a session the pane gets null.
    MainViewPaneFactories::installed().editor = [](QWidget* parent) -> IMessageViewEditor* {
        CAccount* session = composerSession() ? composerSession()() : nullptr;
        if (!session)
            return nullptr;
        return new CMessageViewEditor(session, true, parent);
    };
    ProgramLinkHandler() = [](const LinkAction& action) {
        if (action.kind == LinkAction::Message) {
            OpenComposerForLink(action.messageType, action.target);
            return;
        }
        // The call's dialogs run their own loops, after the server's answer: never inside the web
        // engine's navigation step.
        if (CAccount* session = composerSession() ? composerSession()() : nullptr)
            DoEctConnect(*session, GetCurrentApplication(), action.target);
    };
    MainViewWindows& windows = MainViewWindows::installed();
    windows.startEditor = [](const TSendRec& record, uint32_t type, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        // A start that returns false must not leave an empty window behind: the composer is
        // deleted at once, the document when the event loop comes round. Reply and forward do the
        // same.
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditor(&record, type, path)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorReply = [](const TSendRec& record, uint32_t type, const QString& path, bool all) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditorReply(&record, type, path, all)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorForward = [](const TSendRec& record, uint32_t type, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditorForward(&record, type, path)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorStatus = [](const TSendRec& task, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer))
            doc->startEditorStatus(task, path);
    };
    windows.startEditorNew = [](int32_t type, const QString& to) {
        CMessageViewEditor* composer = nullptr;
        // Type 0 becomes -1 and other codes pass as they are: 0 gives -1, 2 stays 2.
        if (CDocumentEditor* doc = newComposerWindow(&composer))
            doc->startEditorNew(to, type == 0 ? -1 : type);
    };
    // The body, its pictures and the editing mode are set before `startEditorNew`, the subject and
    // the attachment after it.
    windows.startMessageEx = [](const NewMessageStart& start) {
        CMessageViewEditor* composer = nullptr;
        CDocumentEditor* doc = newComposerWindow(&composer);
        if (!doc)
            return;
        QString html = start.html;
        composer->editorView()->webView()->safePage()->allowItemPictures(start.pictureItem);
        // The view shows, and the message takes along, only local pictures it was told of.
        if ((start.flags & 0x100) && !start.screenshotFile.isEmpty()) {
            composer->editorView()->webView()->safePage()->allowLocalFile(start.screenshotFile);
            html += QStringLiteral("<img src=\"%1\">").arg(QvFileAddress(start.screenshotFile));
        }
        // A quotation and a forwarded page are the whole body; other prepared text goes in at the
        // template's caret.
        if (start.flags & 0x002) {
            // With flags 0x006 the text is taken as HTML, with 0x002 alone it is converted first.
            // 0x004 alone is a whole body as well, but 0x104 falls through to the caret, where the
            // screenshot's picture goes too.
            composer->setInitialBody((start.flags & 0x004) ? html : QuotedPlainAsHtml(html));
        } else if ((start.flags & 0x004) && !(start.flags & 0x100)) {
            composer->setInitialBody(html);
        } else {
            composer->body().setPostHtml(html);
        }
        if (start.flags & 0x080)
            composer->editorView()->setEditingMode(false);
        doc->startEditorNew();
        if (!start.subject.isEmpty())
            composer->detailView()->setSubject(start.subject);
        if (!start.attachment.isEmpty())
            composer->addAttachmentFiles({start.attachment});
    };
}

// Does nothing without a session. An e-mail link (1) is passed on as -1, while fax and SMS keep
// their codes, so 4 arrives as 4.
void OpenComposerForLink(int32_t messageType, const QString& target)
{
    // The link's type: 1 e-mail, 2 fax, 4 SMS; the composer's type codes are the same.
    CMessageViewEditor* composer = nullptr;
    if (CDocumentEditor* doc = newComposerWindow(&composer))
        doc->startEditorNew(target, messageType == 1 ? -1 : messageType);
}

