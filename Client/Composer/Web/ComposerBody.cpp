/*
 * Fills and edits the body of a message in the composer, as HTML in a web view or as plain text in
 * a text view. Slow reads run on the session worker and scripts run in the page, so much of the
 * work ends in callbacks; these hold a QPointer to the body and give up when it is gone or the
 * document is closing. The shared ComposerDocument carries the loading, busy, closing and modified
 * flags that decide whether a step may run. The script builders at the end turn formatting choices
 * into JavaScript.
 */
#include "Client/Composer/Web/ComposerBody.h"

#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/Composer/ComposerDocument.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/ComposerHeaderSteps.h"
#include "Client/Composer/ComposerKeys.h"
#include "Client/Composer/ComposerOpening.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/Composer/Web/FormattingScripts.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogInitials.h"
#include "Client/SessionWorker.h"
#include "Client/TemplateInfo.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWebEnginePage>

namespace {

constexpr int kPriority = 2;
// How long a new mail's body waits for its template before it shows empty.
constexpr int kTemplateWaitMs = 500;

// Makes a JavaScript string literal with its quotes and escapes. A JSON document needs an array or
// object at its root, so the value is wrapped in an array and the two brackets are cut off:
// ["bold"] becomes "bold" with its quotes kept. This keeps a quote or backslash in the value from
// ending the literal early.
QString jsString(const QString& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The HTML body of the mail file at the name; empty when it has none.
QString readHtmlBody(CAccount& a, const QString& name)
{
    const std::shared_ptr<CApiAccount> api = a.getApiAccount();
    auto item = std::dynamic_pointer_cast<CApiMailItem>(CreateMailItemFromFileName(api.get(), name));
    QString html;
    // Text type 2 is HTML. A plain-text mail, or a file that gives no mail item, leaves the result
    // empty, which callers treat as having no template.
    if (item && item->copyBodyText()->textType() == 2)
        item->copyBodyText()->getHtmlText(html);
    return html;
}

QString emailTemplateName()
{
    QString name;
    // The preference is read only while an account is present; otherwise the name stays empty and
    // new mails start without a template.
    if (CApplicationDelegate* app = GetCurrentApplication(); app && app->getAccount())
        app->preferences().getEmailTemplate(name);
    return name;
}

}  // namespace

// Keeps a reference to the document, which must outlive this object. The bar is used at once by
// wireFormattingBar, so it must not be null.
CComposerBody::CComposerBody(ComposerDocument& document, CComposerFormattingBar* bar)
    : m_Document(document)
    , m_Bar(bar)
    , m_TemplateInfo(std::make_unique<CTemplateInfo>())
{
    wireFormattingBar();
}

CComposerBody::~CComposerBody() = default;

// ---- loading ---------------------------------------------------------------------------------------------

void CComposerBody::loadNew(QString initial, std::function<void()> ready)
{
    const QString name = emailTemplateName();
    if (!initial.isEmpty() || name.isEmpty()) {
        putBody(initial, QString(), std::move(ready));
        return;
    }
    // The template is the server's: one slow to answer must not keep the body from the writer. After
    // a moment the empty body shows, and the template, when it comes, replaces it only while nothing
    // has been written into it.
    const QPointer<CComposerBody> self(this);
    // Shared by the timer, the worker's result and its failure callback. Whichever comes first
    // sets it and shows a body, so ready is handed to putBody once, however the other two turn
    // out.
    auto shown = std::make_shared<bool>(false);
    const auto showEmpty = [self, ready, shown] {
        if (self && !std::exchange(*shown, true))
            self->putBody(QString(), QString(), ready);
    };
    QTimer::singleShot(kTemplateWaitMs, this, showEmpty);
    const bool started = m_Document.worker->run<QString>(
        kPriority, [name](CAccount& a) { return readHtmlBody(a, name); },
        [self, ready, shown, name](QString html) {
            if (!self)
                return;
            // A template read in 200 ms is shown directly and the timer later finds the flag set.
            // One that takes 800 ms finds the empty body already shown at 500 ms and goes through
            // takeLateTemplate. An empty result drops the name too, so nothing is evaluated under
            // the name of a template that gave no text.
            if (!std::exchange(*shown, true))
                self->putBody(html, html.isEmpty() ? QString() : name, ready);
            else
                self->takeLateTemplate(html, name);
        },
        showEmpty);
    // No callback can be counted on when the job did not start, so the empty body shows now
    // instead of after the wait.
    if (!started)
        showEmpty();
}

// Loads a whole new body, replacing what is there. Empty HTML is swapped for the standard new-mail
// body. While the document is closing it returns without calling ready.
void CComposerBody::putBody(const QString& html, const QString& fileName, std::function<void()> ready)
{
    if (m_Document.closing)
        return;
    QString body = html;
    if (body.isEmpty())
        GetHtmlNewBodyText(body, QString());
    const QPointer<CComposerBody> self(this);
    m_Document.loading = true;
    m_Document.editor->loadHtmlText(body, [self, body, fileName, ready] {
        if (!self || self->m_Document.closing)
            return;
        // The body just loaded counts as untouched, whatever was noted before, so a late template
        // may still replace it.
        self->m_Written = false;
        // The evaluation hands back the id of an element in the body, and the cursor is put there.
        postInsertTextEvaluation(*self->m_TemplateInfo, fileName, body, [self](const QString& id) {
            self->m_Document.editor->setHTMLCursor(id, [](bool) {});
            return false;
        });
        // Without a ready callback, as for a late template, the loading flag is cleared here. With
        // one it is left to the callback: takeLateTemplate below looks at the flag again and parks
        // the template once more if it is still set.
        if (!ready) {
            self->m_Document.loading = false;
            return;
        }
        ready();
        // A template that came while this body went in takes its place now.
        if (!self)
            return;
        // The parked template is taken out before the call, because takeLateTemplate may store it
        // again.
        if (std::optional<std::pair<QString, QString>> late = std::exchange(self->m_LateTemplate, std::nullopt))
            self->takeLateTemplate(late->first, late->second);
    });
}

// Drops the template once the user has written something, parks it while a body is still loading,
// and otherwise loads it. The empty callback passed to putBody keeps the opening steps from
// running a second time.
void CComposerBody::takeLateTemplate(const QString& html, const QString& fileName)
{
    if (html.isEmpty() || m_Written || m_Document.closing)
        return;
    if (m_Document.loading)
        m_LateTemplate.emplace(html, fileName);
    else
        putBody(html, fileName, {});
}

void CComposerBody::showItemPictures()
{
    // The mail's own pictures show in the body: they are the ones that may go out with it.
    WebViewSource pictures;
    // Holds the worker weakly and its own copy of the message pointer, so a request from the page
    // does not depend on this object still being there.
    pictures.cid = [worker = QPointer<CSessionWorker>(m_Document.worker), item = m_Document.message](
                       const QString& url, std::function<void(QByteArray)> reply) {
        // The reply is moved into shared storage because both the success and the failure callback
        // need it. A failed or unstarted read answers with empty bytes, so the page's request is
        // not left open.
        auto answer = std::make_shared<std::function<void(QByteArray)>>(std::move(reply));
        const bool started = worker && worker->run<QByteArray>(
                                           kPriority,
                                           [item, url](CAccount& a) { return ReadCidResource(a.getApiAccount(), *item, url); },
                                           [answer](QByteArray bytes) { (*answer)(std::move(bytes)); },
                                           [answer] { (*answer)({}); });
        if (!started)
            (*answer)({});
    };
    m_Document.editor->webView()->safePage()->setSource(std::move(pictures));
}

void CComposerBody::loadMessage(int32_t textType, const QString& html, const QString& plain, bool header,
                                const QString& headerHtml, const QString& headerPlain, std::function<void()> ready)
{
    CContentDisplayText* editor = m_Document.editor;
    const int32_t editType = m_Document.editType;
    // Text type 1 is plain text: the quoted header is joined to the text beforehand and ready runs
    // before this method returns. The HTML way is asynchronous, and its header goes in only after
    // the body has loaded.
    if (textType == 1) {
        editor->loadPlainText(composerPlainBody(editType, header, headerPlain, plain));
        ready();
        return;
    }
    // Relies on the order of the edit types: Reply and those numbered above it may carry a header,
    // while a mail that is merely opened does not.
    const bool withHeader = header && editType >= ComposerEditType::Reply;
    const QPointer<CComposerBody> self(this);
    editor->loadHtmlText(html, [self, withHeader, editType, headerHtml, ready] {
        if (!self || self->m_Document.closing)
            return;
        if (!withHeader)
            return ready();
        const auto afterHeader = [self, ready] {
            if (!self || self->m_Document.closing)
                return;
            // Placed after the header is in, so that the writer starts above the quoted mail and
            // not below it.
            self->m_Document.editor->setCursorToFirstPosition();
            ready();
        };
        if (editType == ComposerEditType::Forward)
            self->m_Document.editor->insertHeaderForward(headerHtml, afterHeader);
        else
            self->m_Document.editor->insertHeaderReply(headerHtml, afterHeader);
    });
}

void CComposerBody::insertPostHtml()
{
    if (m_PostHtml.isEmpty())
        return;
    // Emptied as it is taken, so a second call does not insert the same HTML again.
    const QString html = std::exchange(m_PostHtml, QString());
    m_Document.editor->insertHtml(html);
}

// ---- the format ------------------------------------------------------------------------------------------

void CComposerBody::changeFormat(bool html)
{
    CContentDisplayText* editor = m_Document.editor;
    if (editor->isFormatHtml() == html
        || PelquinMessageBox(m_Document.window, QStringLiteral("IDS_ASKHTMLVIEW"), 35) != DialogResult::OK) {
        // The menu's item took the click: it shows the format as it stays.
        Q_EMIT formatChanged();
        return;
    }
    const QPointer<CComposerBody> self(this);
    const auto switched = [self] {
        if (!self || self->m_Document.closing)
            return;
        // The toolbar is rebuilt first, as its items depend on the format. The button states come
        // last, because they are set on the new toolbar's actions.
        if (self->m_Document.reinitializeToolbar)
            self->m_Document.reinitializeToolbar();
        self->m_Document.editor->setFocus();
        self->showFormattingBar();
        Q_EMIT self->formatChanged();
        self->updateToolbarItems();
    };
    if (html)
        editor->switchToHtmlText(switched);
    else
        editor->switchToPlainText(switched);
}

// Changes the format to suit the message type, without the question changeFormat asks. Fax (2) and
// SMS (4) are plain, every other code is HTML: choosing SMS in an HTML mail switches to plain
// text, and going back to automatic (0) returns to HTML. If the format already fits, nothing
// happens and no signal goes out.
void CComposerBody::followMessageType(int32_t code)
{
    CContentDisplayText* editor = m_Document.editor;
    const bool plain = code == 2 || code == 4;
    const QPointer<CComposerBody> self(this);
    const auto switched = [self] {
        if (self && !self->m_Document.closing) {
            self->showFormattingBar();
            Q_EMIT self->formatChanged();
        }
    };
    if (plain && editor->isFormatHtml())
        editor->switchToPlainText(switched);
    else if (!plain && !editor->isFormatHtml())
        editor->switchToHtmlText(switched);
}

void CComposerBody::showFormattingBar() { m_Bar->setVisible(m_Document.editor->isFormatHtml()); }

void CComposerBody::wireFormattingBar()
{
    connect(m_Bar, &CComposerFormattingBar::commandChosen, this,
            [this](const QString& command) { formatBody(formattingCommandScript(command)); });
    connect(m_Bar, &CComposerFormattingBar::familyChosen, this,
            [this](const QString& family) { formatBody(formattingFamilyScript(family)); });
    connect(m_Bar, &CComposerFormattingBar::sizeChosen, this, [this](int points) { formatBody(formattingSizeScript(points)); });
    connect(m_Bar, &CComposerFormattingBar::colourChosen, this,
            [this](const QColor& colour) { formatBody(formattingColourScript(colour)); });
    // The buttons start disabled and stay so until enableFormatting turns them on.
    m_Bar->enableFormattingButtons(false);
}

// Runs one formatting script on the selection; the bar's choices all come through here. Plain text
// and a busy document are left alone.
void CComposerBody::formatBody(const QString& script)
{
    CContentDisplayText* editor = m_Document.editor;
    if (!editor->isFormatHtml() || m_Document.busy)
        return;
    // A click on the bar can take the focus away, and the commands act on the page's own
    // selection.
    if (!editor->webView()->hasFocus())
        editor->webView()->setFocus();
    const QPointer<CComposerBody> self(this);
    // The script ends later. The bar is refreshed from its callback, so that it shows the format
    // after the change and not before it.
    editor->webView()->safePage()->runOwnScript(script, [self](const QVariant&) {
        if (self && !self->m_Document.closing)
            self->selectionChanged();
    });
    m_Document.modified = true;
}

void CComposerBody::enableFormatting(bool enable)
{
    // Remembered because selectionChanged applies it to the bar again on each move of the caret.
    m_FormattingEnabled = enable;
    m_Bar->enableFormattingButtons(enable);
}

void CComposerBody::changed()
{
    // Kept apart from the modified flag: this one only guards the text against a late template,
    // and putBody resets it with each body it loads.
    m_Written = true;
    m_Document.modified = true;
    updateToolbarItems();
}

// Brings the bar in line with the text at the caret. The page is asked by script, so the answer
// comes back in a callback and may find the composer closing.
void CComposerBody::selectionChanged()
{
    m_Bar->enableFormattingButtons(m_FormattingEnabled);
    if (!m_FormattingEnabled || !m_Document.editor->isFormatHtml())
        return;
    const QPointer<CComposerBody> self(this);
    m_Document.editor->webView()->safePage()->runOwnScript(formattingCaretScript(), [self](const QVariant& result) {
        if (!self || self->m_Document.closing)
            return;
        const QVariantMap map = result.toMap();
        // The page reports a CSS family list and a size in CSS pixels, while the bar shows one
        // family and a size in points.
        const CaretFont font = caretFontFromCss(map.value(QStringLiteral("fontFamily")).toString(),
                                                map.value(QStringLiteral("fontSize")).toDouble());
        self->m_Bar->showState(formattingStateFor(map), font.family, font.points);
    });
}

// ---- editing ---------------------------------------------------------------------------------------------

void CComposerBody::toggleMargin()
{
    // A count of zero or less means that no margin is shown, so this test flips it: 0 turns the
    // margin on, 70 turns it off.
    m_Document.editor->displayMarginDelimiter(m_Document.editor->charsPerLine() <= 0);
    updateToolbarItems();
}

void CComposerBody::undo()
{
    // Fax, SMS and plain mail are written in the text view, which keeps its own undo steps.
    if (m_Document.editor->isFormatHtml())
        m_Document.editor->webView()->triggerPageAction(QWebEnginePage::Undo);
    else
        m_Document.editor->textView()->undo();
    updateToolbarItems();
}

void CComposerBody::redo()
{
    if (m_Document.editor->isFormatHtml())
        m_Document.editor->webView()->triggerPageAction(QWebEnginePage::Redo);
    else
        m_Document.editor->textView()->redo();
    updateToolbarItems();
}

void CComposerBody::updateToolbarItems()
{
    // When the composer is not inside a CWindow there is no such toolbar to update.
    auto* window = qobject_cast<CWindow*>(m_Document.window->window());
    if (!window)
        return;
    const auto action = [window](const char* id) {
        // False selects the set of items that the window's toolbar is given on insertion. An
        // identifier without an action gives null, and its update is skipped.
        return qobject_cast<QAction*>(window->toolbarItem(QString::fromLatin1(id), false));
    };
    CContentDisplayText* editor = m_Document.editor;
    CContentEditorWebView* web = editor->webView();
    if (QAction* undo = action("DLG_MESSAGEEDIT_UNDO"))
        undo->setEnabled(editor->isFormatHtml() ? web->pageAction(QWebEnginePage::Undo)->isEnabled()
                                                : editor->textView()->document()->isUndoAvailable());
    if (QAction* redo = action("DLG_MESSAGEEDIT_REDO"))
        redo->setEnabled(editor->isFormatHtml() ? web->pageAction(QWebEnginePage::Redo)->isEnabled()
                                                : editor->textView()->document()->isRedoAvailable());
    if (QAction* margin = action("DLG_MESSAGEEDIT_MARGIN")) {
        margin->setCheckable(true);
        margin->setChecked(editor->charsPerLine() > 0);
    }
}

// Inserts the user's signature, either a short text or the content of a mail file. A file path
// wins over the text. When neither is set, the dialog lets the user enter them.
void CComposerBody::insertInitials()
{
    CAccount* session = m_Document.session;
    if (m_Document.busy || m_Document.loading || !session)
        return;
    QString initials, path;
    const auto read = [&] {
        session->settings().getServerProfileString("UserSignature", QString(), initials);
        session->settings().getServerProfileString("UserSignaturePath", QString(), path);
    };
    read();
    if (initials.isEmpty() && path.isEmpty()) {
        CDialogInitials dialog(*session);
        if (dialog.runModal() != DialogResult::OK)
            return;
        // Read again because the dialog may have stored new values. If both are still empty,
        // nothing is inserted and the mail does not count as modified.
        read();
    }
    if (path.isEmpty()) {
        if (!initials.isEmpty()) {
            m_Document.editor->insertString(initials);
            m_Document.modified = true;
        }
        return;
    }
    struct Signature
    {
        bool html = false;
        QString text;
    };
    const QPointer<CComposerBody> self(this);
    m_Document.worker->run<Signature>(
        kPriority,
        [path](CAccount& a) {
            Signature signature;
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            auto item = std::dynamic_pointer_cast<CApiMailItem>(CreateMailItemFromFileName(api.get(), path));
            if (!item)
                return signature;
            const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
            signature.html = body->textType() == 2;
            if (signature.html)
                body->getHtmlText(signature.text);
            else
                body->getPlainText(signature.text);
            return signature;
        },
        [self](Signature signature) {
            if (!self || self->m_Document.closing || signature.text.isEmpty())
                return;
            CContentDisplayText* editor = self->m_Document.editor;
            // The format is asked for now, not when the read began, because the user may have
            // switched meanwhile. An HTML signature going into a plain mail loses its markup:
            // <b>Regards</b> becomes Regards. A plain one goes into either format as text.
            if (signature.html && editor->isFormatHtml())
                editor->insertHtml(signature.text);
            else
                editor->insertString(signature.html ? QTextDocumentFragment::fromHtml(signature.text).toPlainText()
                                                    : signature.text);
            self->m_Document.modified = true;
        });
}

// Inserts the template into the existing body, where loadNew would replace it. It works for HTML
// mails only.
void CComposerBody::insertTemplateFile()
{
    if (!m_Document.editor->isFormatHtml() || m_Document.busy)
        return;
    const QString name = emailTemplateName();
    if (name.isEmpty())
        return;
    const QPointer<CComposerBody> self(this);
    m_Document.worker->run<QString>(
        kPriority, [name](CAccount& a) { return readHtmlBody(a, name); },
        [self, name](QString html) {
            if (!self || self->m_Document.closing || html.isEmpty())
                return;
            self->m_Document.editor->insertHtml(html);
            // The id is ignored here, so the cursor is not moved to the template's mark as putBody
            // does. The evaluation fills the template info first, and evaluateTemplateInfo then
            // applies it to the header fields.
            postInsertTextEvaluation(*self->m_TemplateInfo, name, html, [](const QString&) { return false; });
            evaluateTemplateInfo(*self->m_TemplateInfo, *self->m_Document.detail);
            self->m_Document.modified = true;
        });
}

// Common end of the text-module and form choosers. The flag tells what kind of text the chooser
// was asked for.
void CComposerBody::insertChosen(bool html, const QString& text)
{
    if (html)
        m_Document.editor->insertHtml(text);
    else
        m_Document.editor->insertString(text);
    m_Document.modified = true;
}

// False means only that no dialog is installed. True says that it was opened, not that a module
// was inserted: the choice arrives in the callback, and an empty one changes nothing.
bool CComposerBody::openTextModules()
{
    const auto& dialog = ComposerSeams::installed().insertTextModule;
    if (!dialog)
        return false;
    const QPointer<CComposerBody> self(this);
    const bool html = m_Document.editor->isFormatHtml();
    dialog(m_Document.window, html, [self, html](const QString& module) {
        if (self && !self->m_Document.closing && !module.isEmpty())
            self->insertChosen(html, module);
    });
    return true;
}

void CComposerBody::insertEForm()
{
    const auto& chooser = ComposerSeams::installed().chooseEForm;
    if (!chooser)
        return;
    const QPointer<CComposerBody> self(this);
    // Taken before the chooser opens, so that the text is inserted in the kind that was requested.
    const bool html = m_Document.editor->isFormatHtml();
    chooser(m_Document.window, html, [self, html](const QString& form) {
        if (self && !self->m_Document.closing && !form.isEmpty())
            self->insertChosen(html, form);
    });
}

// ---- the formatting scripts, for every HTML body with a formatting bar ----------------------------------

QString formattingCommandScript(const QString& command)
{
    // The command "bold" gives document.execCommand("bold", false, null).
    return QStringLiteral("document.execCommand(%1, false, null)").arg(jsString(command));
}

// Turning styleWithCSS on first makes the page write the family as a style and not as a font tag.
QString formattingFamilyScript(const QString& family)
{
    return QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('fontName', false, %1)")
        .arg(jsString(family));
}

// A size in points for the selection; at a bare caret an empty span of that size takes the typing.
QString formattingSizeScript(int points)
{
    // The page's own fontSize command knows only the steps 1 to 7, so a size in points takes a
    // detour. The selection gets a made-up font name as a marker, with styleWithCSS off so that
    // font tags appear, and each marked tag is replaced by a span with the real size, 12 giving
    // 12pt. At a bare caret the new span holds a zero-width space, and the caret is set behind it
    // so that typing lands inside the span.
    return QStringLiteral(R"((() => {
  const size = '%1pt';
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount) return;
  const range = sel.getRangeAt(0);
  if (range.collapsed) {
    const span = document.createElement('span');
    span.style.fontSize = size;
    span.appendChild(document.createTextNode('\u200B'));
    range.insertNode(span);
    range.setStart(span.firstChild, 1);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
    return;
  }
  const marker = 'qv-size-' + Date.now();
  document.execCommand('styleWithCSS', false, false);
  document.execCommand('fontName', false, marker);
  const spans = [];
  for (const f of document.querySelectorAll('font[face="' + marker + '"]')) {
    const span = document.createElement('span');
    span.style.fontSize = size;
    while (f.firstChild) span.appendChild(f.firstChild);
    f.replaceWith(span);
    spans.push(span);
  }
  // The text stays selected for the next command.
  if (spans.length) {
    const r = document.createRange();
    r.setStartBefore(spans[0]);
    r.setEndAfter(spans[spans.length - 1]);
    sel.removeAllRanges();
    sel.addRange(r);
  }
})())").arg(points);
}

// QColor::name gives the #rrggbb form, so pure red is sent as "#ff0000" and any transparency is
// dropped.
QString formattingColourScript(const QColor& colour)
{
    return QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('foreColor', false, %1)")
        .arg(jsString(colour.name()));
}

// The caret's format, with the family and size of the element it is in.
QString formattingCaretScript()
{
    QString query = QStringLiteral("(() => { const s = {}; for (const c of ");
    // A JSON array of strings is also a valid JavaScript array, so the list goes into the loop as
    // it is.
    query += QString::fromUtf8(QJsonDocument::fromVariant(QVariant(formattingQueryCommands())).toJson(QJsonDocument::Compact));
    // Each command's state becomes a true or false entry under its own name. A caret usually sits
    // in a text node, which has no computed style, so its parent element is asked. parseFloat
    // turns "16px" into 16. Without a selection the font entries are missing and read as an empty
    // family and size 0.
    query += QStringLiteral(R"() s[c] = document.queryCommandState(c);
  const sel = window.getSelection();
  let n = sel && sel.rangeCount ? sel.getRangeAt(0).startContainer : null;
  if (n && n.nodeType !== 1) n = n.parentElement;
  if (n) { const st = getComputedStyle(n); s.fontFamily = st.fontFamily; s.fontSize = parseFloat(st.fontSize); }
  return s; })())");
    return query;
}
