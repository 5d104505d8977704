/*
 * Joins a web page to the program as a message editor. A script in its own script world gives each
 * document an object with functions to read and change it; runEditorScript calls them by name with
 * JSON values and gets the answer later. In the other direction, keys, input, selection and focus
 * go from the page over a web channel to CEditorBridge, then to the view's handlers and its
 * delegate. Whether the page is editable and which element takes the caret is held in C++ and in
 * the page, so a change updates both the running page and the script for later loads. Dropped
 * files and pictures go to the delegate as attachments.
 */
#include "Client/WebViews/ContentEditorWebView.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QWebEngineProfile>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// installEditorScript finds its earlier script by this name, so a new one replaces it instead of
// being added beside it.
constexpr char kScriptName[] = "qvEditor";
constexpr char kSettings[] = "MessageEditor\\Settings";

// The editor's side in our own world. The page's own scripts never run and cannot reach it.
const char kEditorScript[] = R"JS(
(function () {
  const init = window.qvEditorInit || {};
  if (window.qvEditor) { Object.assign(window.qvEditor, init); window.qvEditor.apply(); return; }
  const ed = window.qvEditor = Object.assign({ editable: false, defaultElement: '', changed: false, bridge: null }, init);
  new QWebChannel(qt.webChannelTransport, function (channel) { ed.bridge = channel.objects.qvbridge; });
  const call = (name, ...args) => { if (ed.bridge) ed.bridge[name](...args); };
  ed.apply = () => { document.designMode = ed.editable ? 'on' : 'off'; };
  const caretBefore = (element) => {
    const range = document.createRange();
    range.setStartBefore(element);
    range.collapse(true);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  };
  const caretInBody = () => {
    const selection = window.getSelection();
    if (selection.rangeCount && document.body && document.body.contains(selection.getRangeAt(0).startContainer)) return;
    if (!document.body) return;
    const range = document.createRange();
    range.selectNodeContents(document.body);
    range.collapse(false);
    selection.removeAllRanges();
    selection.addRange(range);
  };
  document.addEventListener('keydown', (e) => {
    if (ed.editable && e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      call('tab');
    } else if (ed.editable && e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && (e.key === 'i' || e.key === 'I')) {
      e.preventDefault();
      call('controlI');
    } else if (e.key === 'Escape' && !e.isComposing && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      call('escape');
    }
  }, true);
  document.addEventListener('input', () => { ed.changed = true; call('input'); }, true);
  document.addEventListener('selectionchange', () => { call('selectionChange'); });
  window.addEventListener('focus', () => {
    if (ed.editable && !ed.changed && ed.defaultElement) {
      const element = document.getElementById(ed.defaultElement);
      if (element) caretBefore(element);
    }
    call('editing', true);
  }, true);
  window.addEventListener('blur', () => call('editing', false), true);

  ed.bodyText = () => document.documentElement ? document.documentElement.innerText : '';
  ed.bodyHtml = () => document.documentElement ? document.documentElement.innerHTML : '';
  ed.bodyHtmlAndText = () => document.documentElement
      ? [document.documentElement.innerHTML, document.documentElement.innerText] : ['', ''];
  ed.setBodyText = (text) => { if (document.body && text.length) document.body.innerText = text; };
  ed.insertString = (text) => {
    caretInBody();
    if (text.length && text[0] === '<') document.execCommand('insertHTML', false, text);
    else document.execCommand('insertText', false, text);
    const selection = window.getSelection();
    if (selection.rangeCount) selection.collapseToEnd();
    ed.changed = true;
  };
  ed.insertHtml = (html) => { caretInBody(); document.execCommand('insertHTML', false, html); };
  ed.insertHeaderReply = (header, fontStyle) => {
    if (!document.body) return false;
    const line = '<DIV ' + fontStyle + '>&nbsp;</DIV>';
    document.body.innerHTML = line + line + line +
      '<BLOCKQUOTE id="pelquin_blockquote" style="BORDER-LEFT: #000000 2px solid; MARGIN-LEFT: 5px; MARGIN-RIGHT: 0px; PADDING-LEFT: 5px; PADDING-RIGHT: 0px">' +
      header + document.body.innerHTML + '</BLOCKQUOTE>';
    return true;
  };
  ed.insertHeaderForward = (header, fontStyle) => {
    if (!document.body) return false;
    const line = '<DIV ' + fontStyle + '>&nbsp;</DIV>';
    document.body.innerHTML = line + line + line + '\r\n<DIV id="pelquin_blockquote">' + header +
      document.body.innerHTML + '</DIV>';
    return true;
  };
  ed.insertHeader = (text, html) => {
    if (!document.body) return false;
    if (html) document.body.innerHTML = text + document.body.innerHTML;
    else document.body.innerText = text + document.body.innerText;
    return true;
  };
  ed.setHTMLCursor = (id) => {
    const element = document.getElementById(id);
    if (!element) return false;
    caretBefore(element);
    ed.defaultElement = id;
    return true;
  };
  ed.setCursorToFirstPosition = () => {
    const range = document.createRange();
    range.setStart(document, 0);
    range.collapse(true);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  };
  ed.selectedText = () => {
    const selection = window.getSelection();
    return selection.rangeCount && !selection.isCollapsed ? selection.toString() : null;
  };
  ed.selectedHtml = () => {
    const selection = window.getSelection();
    if (!selection.rangeCount || selection.isCollapsed) return null;
    const holder = document.createElement('div');
    holder.appendChild(selection.getRangeAt(0).cloneContents());
    return holder.innerHTML;
  };
  ed.imageSources = () => [...document.images].map((i) => i.getAttribute('src') || '');
  ed.setImageSource = (index, source) => {
    const image = document.images[Number(index)];
    if (image && source) image.setAttribute('src', source);
    else if (image) image.removeAttribute('src');
    return !!image;
  };
  ed.scrollToEnd = () => { window.scrollBy(0, document.body ? document.body.offsetHeight : 0); };
  ed.apply();
})();
)JS";

// Turns a text into a quoted JavaScript literal. It is wrapped in a one-element array to let Qt do
// the escaping, then the two brackets are cut off: a"b becomes ["a\"b"] and then "a\"b", so a
// quote in the text cannot end the literal.
QString jsonValue(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Expects the suffix without its dot and in any case, so "PNG" counts as a picture.
bool pictureExtension(const QString& suffix)
{
    static const QStringList kinds = {QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("png"),
                                      QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp")};
    return kinds.contains(suffix.toLower());
}

QString qwebchannelScript()
{
    // Qt's web channel library carries this file as a resource. The editor script needs it to
    // define QWebChannel.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// The view is the parent and destroys the bridge with itself, so the plain back pointer does not
// outlive the view in normal use.
CEditorBridge::CEditorBridge(CContentEditorWebView* view)
    : QObject(view)
    , m_view(view)
{
}

// The page's script calls these methods by name, so renaming one needs the same change in the
// script. Calls made before the channel has connected are dropped by the script.
void CEditorBridge::tab() { m_view->onTab(); }
void CEditorBridge::controlI() { m_view->onControlI(); }
void CEditorBridge::escape() { m_view->onEscape(); }
void CEditorBridge::input() { m_view->onInput(); }
void CEditorBridge::selectionChange() { m_view->onSelectionChange(); }
void CEditorBridge::editing(bool begins) { m_view->onEditingChange(begins); }

CContentEditorWebView::CContentEditorWebView(bool editable, QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new CSafeWebPage(editable ? ViewRole::Editor : ViewRole::Display, this))
    , m_bridge(new CEditorBridge(this))
    , m_editable(editable)
{
    // The page must be in place first: the channel and the script below are attached to it.
    setPage(m_page);
    if (editable)
        UseDesktopSansAsStandardFont(*m_page);  // what the user types shows as the font box says
    auto* channel = new QWebChannel(this);
    // The script looks the bridge up under this same name in the channel's objects.
    channel->registerObject(QStringLiteral("qvbridge"), m_bridge);
    // The channel is opened in the same script world as the editor script, because only there can
    // the script find its transport object.
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    installEditorScript();
    setAcceptDrops(true);
    // The stored choices are read with their defaults, underlining on and the other two off, and
    // pass through the setters, which write them back.
    setContinuousSpellCheckingEnabled(GetProfileInt32(kSettings, "SplUnderline", 1) != 0);
    setGrammarCheckingEnabled(GetProfileInt32(kSettings, "SplWordReplacement", 0) != 0);
    setAutomaticSpellingCorrectionEnabled(GetProfileInt32(kSettings, "SplAutoCorrect", 0) != 0);
}

void CContentEditorWebView::setContinuousSpellCheckingEnabled(bool on)
{
    // Spell checking belongs to the profile, not to one view, so switching it affects the other
    // pages of that profile too. It is left alone when no language is set, but the choice is still
    // stored for later views.
    if (!WebProfile()->spellCheckLanguages().isEmpty())
        WebProfile()->setSpellCheckEnabled(on);
    WriteProfileInt32(kSettings, "SplUnderline", on ? 1 : 0);
}

void CContentEditorWebView::setGrammarCheckingEnabled(bool on) { WriteProfileInt32(kSettings, "SplWordReplacement", on ? 1 : 0); }

void CContentEditorWebView::setAutomaticSpellingCorrectionEnabled(bool on)
{
    WriteProfileInt32(kSettings, "SplAutoCorrect", on ? 1 : 0);
}

void CContentEditorWebView::contextMenuEvent(QContextMenuEvent* event)
{
    // The view holds one document of ours: going back, forward or reloading it, or showing its source
    // in a window, means nothing here.
    QMenu* menu = createStandardContextMenu();
    // The actions belong to the page; they are taken out of this menu but not disabled.
    for (const QWebEnginePage::WebAction gone : {QWebEnginePage::Reload, QWebEnginePage::Back, QWebEnginePage::Forward,
                                                 QWebEnginePage::ViewSource})
        menu->removeAction(page()->action(gone));
    MenuCustom::popupOnce(menu, event->globalPos());
}

CContentEditorWebView::~CContentEditorWebView()
{
    RetireWebPages(this);
    // Cleared first, so that events during the teardown of the page reach no delegate.
    m_delegate = nullptr;
    // The page goes before the view, as the engine expects.
    setPage(nullptr);
    // The page is also a child of this view. Deleting it here takes it off the child list, so the
    // base class does not delete it again.
    delete m_page;
}

// Rebuilds the injected script from the current state. Only documents loaded afterwards get it, so
// the callers also run a short script on the document already shown.
void CContentEditorWebView::installEditorScript()
{
    QWebEngineScriptCollection& scripts = m_page->scripts();
    // find() returns a list of its own, so removing scripts from the collection during the loop
    // does not disturb it.
    for (const QWebEngineScript& old : scripts.find(QLatin1String(kScriptName)))
        scripts.remove(old);
    // For an editable view and the id "top" this gives window.qvEditorInit = {editable: true,
    // defaultElement: "top"}; and the editor script copies these values into its object.
    const QString init = QStringLiteral("window.qvEditorInit = {editable: %1, defaultElement: %2};\n")
                             .arg(m_editable ? QStringLiteral("true") : QStringLiteral("false"), jsonValue(m_defaultElement));
    QWebEngineScript script;
    script.setName(QLatin1String(kScriptName));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // At this point the document's elements exist, which the script needs to set its design mode.
    // Frames inside the page get no editor.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    // The library text is read once and shared by all views.
    static const QString channelScript = qwebchannelScript();
    // The order matters: the editor script creates a QWebChannel and reads the initial values as
    // it starts, so both must stand before it.
    script.setSourceCode(channelScript + QLatin1Char('\n') + init + QLatin1String(kEditorScript));
    scripts.insert(script);
}

void CContentEditorWebView::setEditable(bool editable)
{
    m_editable = editable;
    installEditorScript();
    // The test covers a page where the script has not run yet; that page takes the flag from the
    // script installed above. apply() is what turns the document's design mode on or off.
    m_page->runOwnScript(QStringLiteral("if (window.qvEditor) { qvEditor.editable = %1; qvEditor.apply(); }")
                             .arg(editable ? QStringLiteral("true") : QStringLiteral("false")));
}

void CContentEditorWebView::setDefaultElement(const QString& id)
{
    // The page puts the caret before this element when its window gets the focus, as long as it is
    // editable and its body unchanged.
    m_defaultElement = id;
    installEditorScript();
    m_page->runOwnScript(QStringLiteral("if (window.qvEditor) qvEditor.defaultElement = %1;").arg(jsonValue(id)));
}

// With function "insertString" and the one argument "a", the script ends in window.qvEditor ?
// qvEditor.insertString("a") : null, and the value of that last expression is the answer.
// Arguments arrive as strings, so a function that needs a number converts it itself. The function
// name goes in unquoted and must be one the editor object has. Without that object the answer is
// null, which the readers below turn into empty text.
void CContentEditorWebView::runEditorScript(const QString& function, const QStringList& arguments,
                                            std::function<void(const QVariant&)> done)
{
    QStringList values;
    for (const QString& a : arguments)
        values << jsonValue(a);
    m_page->runOwnScript(QStringLiteral("%1; window.qvEditor ? qvEditor.%2(%3) : null")
                             .arg(QLatin1String(kWholeBodyScript), function, values.join(QLatin1Char(','))),
                         std::move(done));
}

void CContentEditorWebView::getBodyText(std::function<void(const QString&)> done)
{
    runEditorScript(QStringLiteral("bodyText"), {}, [done = std::move(done)](const QVariant& v) { done(v.toString()); });
}

void CContentEditorWebView::getBodyHtml(std::function<void(const QString&)> done)
{
    // The markup is what stands inside the html element, so it includes the head but not the html
    // tag itself.
    runEditorScript(QStringLiteral("bodyHtml"), {}, [done = std::move(done)](const QVariant& v) { done(v.toString()); });
}

void CContentEditorWebView::getBodyHtmlAndText(std::function<void(const QString&, const QString&)> done)
{
    // One script call reads both, so markup and words come from the same state of the document;
    // with two calls an edit could fall between them. If the answer is no list, value() gives
    // empty entries and both texts are empty.
    runEditorScript(QStringLiteral("bodyHtmlAndText"), {}, [done = std::move(done)](const QVariant& v) {
        const QVariantList both = v.toList();
        done(both.value(0).toString(), both.value(1).toString());
    });
}

void CContentEditorWebView::onControlI()
{
    // The key was caught in the page, so there is no Qt key event to pass on and the delegate gets
    // null.
    if (m_delegate)
        m_delegate->onMessageEditorCheckKeyDown(nullptr);
}

// The engine keeps Escape from the widgets around the view; it goes up from the view as any other key
// the page leaves alone, so that the document window closes.
void CContentEditorWebView::onEscape()
{
    if (QWidget* up = parentWidget()) {
        // sendEvent delivers before it returns and does not take the event over, so it can live on
        // the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(up, &press);
    }
}

void CContentEditorWebView::onTab()
{
    // The delegate may use Tab to move on to another field; no answer counts as not used. The page
    // has already suppressed its own handling of the key, so the tab character has to be inserted
    // here. With a delegate that happens only if onModified() agrees, without one it always does.
    if (m_delegate && m_delegate->onMessageEditorChangeKeyView().value_or(false))
        return;
    if (!m_delegate || m_delegate->onModified())
        runEditorScript(QStringLiteral("insertString"), {QStringLiteral("\t")});
}

void CContentEditorWebView::onInput()
{
    // The change is noted even without a delegate. The result of onModified() is not used here, as
    // the input has already happened, while onTab asks before it inserts.
    m_changed = true;
    if (m_delegate) {
        m_delegate->onModified();
        m_delegate->contentEditorWebViewDidChange();
    }
}

void CContentEditorWebView::onSelectionChange()
{
    if (m_delegate)
        m_delegate->contentEditorWebViewDidChangeSelection();
}

void CContentEditorWebView::onEditingChange(bool begins)
{
    // The page reports focus for read-only bodies too, so the mode is checked here before the
    // toolbar is touched.
    if (m_delegate && m_editable)
        m_delegate->onMessageEditorEnableFormatingToolbar(begins);
}

QString CContentEditorWebView::dropPictureFileName(const QString& draggedText, int32_t random)
{
    const QUrl url(draggedText);
    // A drive letter looks like a scheme: "C:/pics/cat.png" parses with the scheme "c". A
    // one-letter scheme is therefore treated as a file path, which gives "cat.png".
    const QString name = url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 ? url.fileName()
                                                                                             : QFileInfo(draggedText).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    // The dot may not come first, so ".png" is refused, and so is "notes.txt" for its kind. A
    // refused name is replaced by one made from the number: 7 gives "image-7.png".
    if (name.size() >= 2 && dot > 0 && suffix.size() >= 1 && suffix.size() <= 4 && pictureExtension(suffix))
        return name;
    return QStringLiteral("image-%1.png").arg(random);
}

// Returns whether the drop was used, which dropEvent reports to the source. Nothing is put into
// the page here.
bool CContentEditorWebView::takeDrop(const QMimeData* data)
{
    if (!m_editable || !data)
        return false;
    QStringList files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // Local files win over picture data, so a drag that carries both attaches the files
    // themselves. Addresses that are not local files are passed over.
    if (!files.isEmpty())
        return m_delegate && m_delegate->onAttachmentsDrop(files);
    if (!data->hasImage() && !data->hasFormat(QStringLiteral("image/tiff")))
        return false;
    const QString text = data->text();
    // A drag whose text begins with either prefix is refused even if it carries a picture.
    if (text.startsWith(QLatin1String("qvfile"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("webkit-fake-url"), Qt::CaseInsensitive))
        return false;
    // Dropped pictures go to a folder of our own, never to a shared one under a guessable name.
    if (!m_dropFolder)
        m_dropFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_dropFolder->filePath(dropPictureFileName(text, int32_t(QRandomGenerator::global()->generate())));
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // save() chooses the format by the file's suffix. If there is no decoded picture or it cannot
    // be written, the TIFF data is stored as it came.
    if (image.isNull() || !image.save(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data->data(QStringLiteral("image/tiff")));
    }
    return m_delegate && m_delegate->onAttachmentsDrop({path});
}

// A test without side effects, repeated while the drag moves. It has to accept whatever takeDrop
// could use, as a drag refused on entry brings no drop; takeDrop may still refuse in the end.
static bool ourDrop(const QMimeData* data)
{
    if (!data)
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return data->hasImage() || data->hasFormat(QStringLiteral("image/tiff"));
}

void CContentEditorWebView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_editable && ourDrop(event->mimeData())) {
        // A copy is announced, so the source does not remove its original as it might after a
        // move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QWebEngineView::dragEnterEvent(event);
}

void CContentEditorWebView::dragMoveEvent(QDragMoveEvent* event)
{
    // Each move is answered like the entry, so the engine does not get part of a drag that this
    // view handles.
    if (m_editable && ourDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QWebEngineView::dragMoveEvent(event);
}

void CContentEditorWebView::dropEvent(QDropEvent* event)
{
    if (m_editable && ourDrop(event->mimeData())) {
        // A drop that takeDrop refuses is reported as ignored and is not passed to the base class,
        // so it does not land in the page by another way.
        const bool taken = takeDrop(event->mimeData());
        event->setDropAction(taken ? Qt::CopyAction : Qt::IgnoreAction);
        event->setAccepted(taken);
        return;
    }
    QWebEngineView::dropEvent(event);
}

// Works in three steps: read the picture sources from the page, let the parser and the host go
// through them, then ask the page once more so that `done` comes after the rewrites. The host is
// held by reference across these answers and must live until `done` has run.
void CContentEditorWebView::collectImages(IContentImageHost& host, std::function<void(bool)> done)
{
    const QPointer<CContentEditorWebView> self(this);
    runEditorScript(QStringLiteral("imageSources"), {}, [self, &host, done = std::move(done)](const QVariant& v) {
        if (!self) {
            done(false);
            return;
        }
        CContentImageParser parser(host, self->m_page->insertedPictures());
        const QVariantList sources = v.toList();
        // The position in the list is the picture's index in the document, which setImageSource
        // takes later. It fits only as long as no picture is added or removed in between.
        for (int i = 0; i < sources.size(); ++i)
            parser.add(i, sources[i].toString());
        const bool added = parser.finalizeParsing();
        // The rewrites the host asked for are queued before this answer, so they have run by then.
        self->runEditorScript(QStringLiteral("imageSources"), {}, [done, added](const QVariant&) { done(added); });
    });
}

void CContentEditorWebView::setImageSource(int element, const QString& source)
{
    // The index travels as text, "3" for 3, and the page turns it back into a number. An empty
    // source removes the picture's src attribute; an index without a picture changes nothing.
    runEditorScript(QStringLiteral("setImageSource"), {QString::number(element), source});
}
