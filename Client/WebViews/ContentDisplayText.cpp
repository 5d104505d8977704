/*
 * Keeps one body in a stack of widgets: a web view, a rich-text view and, for very long read-only
 * text, a plain view made on first need. A page load raises m_loadingHtml; work that needs the
 * page goes through afterLoad, which queues it until onLoadFinished lowers the flag and runs the
 * queue in order. m_formatHtml tells the body's format and is separate from the widget on top, as
 * plain text can also sit in the web view. Callbacks that wait for the page hold a QPointer, since
 * this widget may be destroyed first.
 */
#include "Client/WebViews/ContentDisplayText.h"

#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Client/WebViews/WebSchemes.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QUrl>

namespace {

void call(const CContentDisplayText::Done& done)
{
    if (done)
        done();
}

// Our own page for a web address, made of escaped text only. Only addresses that open outside the
// view (the browser, a new message, a call) become a link.
QByteArray webAddressPage(const QString& address)
{
    QString text = address.left(CContentDisplayText::kMaxWebAddressLength);
    // The cut counts UTF-16 units and may split a surrogate pair. If unit 2047 of a longer address
    // is a high surrogate, it is dropped and 2047 units remain.
    if (text.size() < address.size() && text.back().isHighSurrogate())
        text.chop(1);
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // A web scheme without a host, such as a bare "https:", does not count as a web address.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    QString shown = text.toHtmlEscaped();
    // The two-argument arg() fills both places in one pass, so a sequence such as %20 in the
    // encoded address is not taken for a place marker.
    if (url.isValid() && (web || IsLinkScheme(SchemeOf(text))))
        shown = QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown);
    return QStringLiteral("<head></head><body><p style=\"overflow-wrap: anywhere\">%1</p></body>").arg(shown).toUtf8();
}

}  // namespace

CContentDisplayText::CContentDisplayText(QWidget* parent, bool editing)
    : CContentDisplayBase(parent)
    , m_webView(new CContentEditorWebView(editing, this))
    , m_textView(new CContentEditorTextView(editing, this))
    , m_stack(new QStackedLayout)
    , m_pictureHint(new QFrame(this))
    , m_showPictures(new QPushButton(StringCustom::newWithResourceKey(QStringLiteral("IDS_SHOW_REMOTE_PICTURES")), m_pictureHint))
{
    // The base version is called by name because both views already got the mode from their
    // constructors.
    CContentDisplayBase::setEditingMode(editing);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pictureHint->setObjectName(QStringLiteral("remotePicturesHint"));
    m_pictureHint->setAutoFillBackground(true);
    // Background and text colour are set as a pair, so the line stays readable under a dark
    // desktop palette too.
    QPalette hintColours = m_pictureHint->palette();
    hintColours.setColor(QPalette::Window, QColor(255, 249, 219));
    hintColours.setColor(QPalette::WindowText, Qt::black);
    m_pictureHint->setPalette(hintColours);
    m_pictureHint->setFrameShape(QFrame::NoFrame);
    auto* hintRow = new QHBoxLayout(m_pictureHint);
    hintRow->setContentsMargins(8, 4, 8, 4);
    auto* hintText = new QLabel(StringCustom::newWithResourceKey(QStringLiteral("IDS_REMOTE_PICTURES_BLOCKED")), m_pictureHint);
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    m_showPictures->setObjectName(QStringLiteral("showRemotePictures"));
    hintRow->addWidget(m_showPictures);
    m_pictureHint->hide();
    connect(m_showPictures, &QPushButton::clicked, this, &CContentDisplayText::showRemotePictures);
    column->addWidget(m_pictureHint);
    // The stack has no owner until it joins the column here. Its stretch of 1 gives it all the
    // height the hint line leaves.
    column->addLayout(m_stack, 1);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_webView);
    m_stack->addWidget(m_textView);
    m_stack->setCurrentWidget(m_webView);
    // This signal is the only thing that lowers m_loadingHtml, so queued completions wait until it
    // comes.
    connect(m_webView->safePage(), &CSafeWebPage::shown, this, &CContentDisplayText::onLoadFinished);
}

CContentDisplayText::~CContentDisplayText()
{
    RetireWebPages(this);
    // The two views are children and are destroyed after this body has run, so their delegate is
    // cleared first and their teardown cannot call it.
    m_delegate = nullptr;
    m_webView->setMessageEditDelegate(nullptr);
    m_textView->setMessageEditDelegate(nullptr);
}

// The delegate is not owned: whoever sets it must set null here before destroying it.
void CContentDisplayText::setMessageEditDelegate(CMessageEditActions* delegate)
{
    m_delegate = delegate;
    m_webView->setMessageEditDelegate(delegate);
    m_textView->setMessageEditDelegate(delegate);
}

void CContentDisplayText::setEditingMode(bool editing)
{
    CContentDisplayBase::setEditingMode(editing);
    m_webView->setEditable(editing);
    m_textView->setEditable(editing);
}

int CContentDisplayText::charsPerLine() const { return m_textView->charsPerLine(); }

void CContentDisplayText::showWeb(bool web)
{
    m_stack->setCurrentWidget(web ? static_cast<QWidget*>(m_webView) : m_textView);
    // Leaving the large view empties it, so its text has to be read before this call, as
    // switchToHtmlText does.
    if (m_largeView)
        m_largeView->clear();
}

void CContentDisplayText::onLoadFinished(bool ok)
{
    // A failed load ends the wait just as a good one does; otherwise the queued completions would
    // never run.
    Q_UNUSED(ok);
    m_loadingHtml = false;
    const QPointer<CContentDisplayText> self(this);
    if (m_delegate)
        m_delegate->onMessageEditorHtmlComplete();
    // The list is taken out before it runs, because a completion may start another load and queue
    // work that must wait for that one. A completion may also destroy this widget, hence the check
    // before each call.
    const QList<Done> waiting = std::exchange(m_afterLoad, {});
    for (const Done& done : waiting) {
        if (!self)
            return;
        call(done);
    }
}

// Without a pending load `done` runs inside this call, so callers must have their own state in
// order before they call.
void CContentDisplayText::afterLoad(Done done)
{
    if (m_loadingHtml)
        m_afterLoad.append(std::move(done));
    else
        call(done);
}

bool CContentDisplayText::isWebBodyLost() const
{
    // A text in one of the other widgets does not depend on the renderer, so it is not lost when
    // that process ends.
    return m_stack->currentWidget() == m_webView && m_webView->safePage()->rendererGone();
}

bool CContentDisplayText::showsLargeText() const { return m_largeView && m_stack->currentWidget() == m_largeView; }

// Each load calls this before it shows its body, so the user's consent for one body does not carry
// over to the next.
void CContentDisplayText::forgetRemotePictures()
{
    m_shownHtml.clear();
    m_pictureHint->hide();
    WebGuard()->allowRemotePictures(m_webView->safePage()->token(), false);
}

void CContentDisplayText::showRemotePictures()
{
    // The markup is kept only for a received HTML body with remote pictures; for others there is
    // nothing to show again.
    if (m_shownHtml.isEmpty())
        return;
    m_pictureHint->hide();
    // The permission comes before the page is shown again, since the pictures are requested while
    // it loads. The raised flag makes reads wait for this second load.
    WebGuard()->allowRemotePictures(m_webView->safePage()->token(), true);
    m_webView->stop();
    m_loadingHtml = true;
    m_webView->safePage()->showHtml(m_shownHtml);
}

void CContentDisplayText::loadPlainText(const QString& text)
{
    forgetRemotePictures();
    m_webView->stop();
    m_formatHtml = false;
    // The size counts UTF-16 units and the limit is 262144: a text of exactly that size stays in
    // the rich-text view, one unit more goes to the large view. Text being edited stays in the
    // rich-text view at any size.
    if (!isEditingMode() && text.size() > kLargePlainText) {
        if (!m_largeView) {
            m_largeView = new QPlainTextEdit(this);
            m_largeView->setObjectName(QStringLiteral("largeText"));
            m_largeView->setReadOnly(true);
            m_largeView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_largeView->setFrameShape(m_textView->frameShape());
            m_stack->addWidget(m_largeView);
        }
        // The font is copied on each load, as the text view's font may have changed since the
        // large view was made.
        m_largeView->setFont(m_textView->font());
        m_largeView->setPlainText(text);
        m_textView->clear();
        // showWeb is not used here because it would clear the text just set.
        m_stack->setCurrentWidget(m_largeView);
        return;
    }
    m_textView->setPlainText(text);
    showWeb(false);
}

void CContentDisplayText::loadHtmlText(const QString& html, Done done)
{
    m_webView->stop();
    showWeb(true);
    m_formatHtml = true;
    // This has to come before the block below, which sets the kept markup and shows the hint that
    // this call clears and hides.
    forgetRemotePictures();
    // An empty body starts no load, so `done` runs at once unless an earlier load is still
    // pending.
    if (!html.isEmpty()) {
        m_loadingHtml = true;
        m_webView->safePage()->showHtml(html.toUtf8());
        // An editor's body is the user's own; only received content is held back.
        if (!isEditingMode() && HasRemotePictures(html)) {
            m_shownHtml = html.toUtf8();
            m_pictureHint->show();
        }
    }
    afterLoad(std::move(done));
}

void CContentDisplayText::loadUrl(const QString& address, Done done)
{
    m_webView->stop();
    showWeb(true);
    m_formatHtml = true;
    // The generated page has no pictures, so the hint stays hidden and showRemotePictures has
    // nothing to act on.
    forgetRemotePictures();
    if (!address.isEmpty()) {
        m_loadingHtml = true;
        m_webView->safePage()->showHtml(webAddressPage(address));
    }
    afterLoad(std::move(done));
}

// The common path of the editing methods: it waits for a pending load, calls the named function of
// the page's editor object, and runs `done` when the page has answered. If this widget is gone by
// the time the load ends, `done` is dropped.
void CContentDisplayText::runWhenLoaded(const QString& function, const QStringList& arguments, Done done)
{
    const QPointer<CContentDisplayText> self(this);
    afterLoad([self, function, arguments, done = std::move(done)] {
        if (self)
            self->m_webView->runEditorScript(function, arguments, [done](const QVariant&) { call(done); });
    });
}

void CContentDisplayText::loadPlainTextWeb(const QString& text, Done done)
{
    forgetRemotePictures();
    m_webView->stop();
    showWeb(true);
    // The web view is on top, yet the body counts as plain text; insertHeader uses this to choose
    // between text and markup.
    m_formatHtml = false;
    if (text.isEmpty()) {
        call(done);
        return;
    }
    // The body keeps the document the web view holds; an empty view gets one first.
    if (m_webView->url().isEmpty() && !m_loadingHtml) {
        m_loadingHtml = true;
        m_webView->safePage()->showHtml(QByteArrayLiteral("<html><body></body></html>"));
    }
    // The script replaces only the contents of the page's body element, so the head of the
    // document stays. If a load was just started, the call waits for it.
    runWhenLoaded(QStringLiteral("setBodyText"), {text}, std::move(done));
}

void CContentDisplayText::clearBody(Done done)
{
    // A plain text shown before must go too, not only the page.
    m_textView->clear();
    if (m_largeView)
        m_largeView->clear();
    forgetRemotePictures();
    m_webView->stop();
    // Showing an empty page is still a load, so `done` waits for it like any other.
    m_loadingHtml = true;
    m_webView->safePage()->showHtml(QByteArray());
    afterLoad(std::move(done));
}

void CContentDisplayText::getWebPlainText(TextDone done)
{
    // Because of the wait, a read right after a load gets the new page and not the one before it.
    const QPointer<CContentDisplayText> self(this);
    afterLoad([self, done = std::move(done)] {
        if (self)
            self->m_webView->getBodyText(done);
    });
}

// Only the web view answers later. The other two call `done` before this returns, which
// switchToHtmlText relies on.
void CContentDisplayText::getPlainText(TextDone done)
{
    if (m_stack->currentWidget() == m_webView) {
        getWebPlainText(std::move(done));
        return;
    }
    if (showsLargeText()) {
        done(m_largeView->toPlainText());
        return;
    }
    done(m_textView->charsPerLine() < 0 ? m_textView->toPlainText() : m_textView->getMarginDelimiterStr());
}

void CContentDisplayText::getHtmlText(TextDone done)
{
    const QPointer<CContentDisplayText> self(this);
    afterLoad([self, done = std::move(done)] {
        if (self)
            self->m_webView->getBodyHtml(done);
    });
}

void CContentDisplayText::getHtmlAndPlainText(std::function<void(const QString&, const QString&)> done)
{
    const QPointer<CContentDisplayText> self(this);
    afterLoad([self, done = std::move(done)] {
        if (self)
            self->m_webView->getBodyHtmlAndText(done);
    });
}

void CContentDisplayText::getSelectedText(TextDone done)
{
    // An HTML body gives its selection as markup. For the text widgets, Qt's selectedText()
    // separates paragraphs with U+2029, so two selected lines are joined by that character until
    // it is replaced by a newline.
    if (m_formatHtml)
        getSelectedTextHtml(std::move(done));
    else if (showsLargeText())
        done(m_largeView->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    else
        done(m_textView->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void CContentDisplayText::getSelectedTextPlain(TextDone done)
{
    // This does not wait for a pending load. With nothing selected the script returns null, which
    // toString() turns into an empty string.
    m_webView->runEditorScript(QStringLiteral("selectedText"), {},
                               [done = std::move(done)](const QVariant& v) { done(v.toString()); });
}

void CContentDisplayText::getSelectedTextHtml(TextDone done)
{
    m_webView->runEditorScript(QStringLiteral("selectedHtml"), {}, [done = std::move(done)](const QVariant& v) {
        // Removes each white background declaration spelled exactly like this; other declarations
        // in the same style attribute stay.
        done(v.toString().remove(QStringLiteral("background-color: rgb(255, 255, 255);")));
    });
}

void CContentDisplayText::insertString(const QString& text, Done done)
{
    if (!isEditingMode()) {
        call(done);
        return;
    }
    if (m_stack->currentWidget() == m_textView) {
        m_textView->setFocus();
        m_textView->insertPlainText(text);
        call(done);
        return;
    }
    m_webView->setFocus();
    // The page's function takes a text that starts with '<' as markup and anything else as plain
    // words.
    runWhenLoaded(QStringLiteral("insertString"), {text}, std::move(done));
}

void CContentDisplayText::insertHtml(const QString& html, Done done)
{
    if (!isEditingMode()) {
        call(done);
        return;
    }
    // Here the text is inserted as markup whatever its first character is, and the focus stays
    // where it was.
    runWhenLoaded(QStringLiteral("insertHtml"), {html}, std::move(done));
}

void CContentDisplayText::insertImage(const QString& path, Done done)
{
    if (!isEditingMode() || path.isEmpty()) {
        call(done);
        return;
    }
    // The file must be allowed before the tag enters the document, because the page then asks for
    // the picture. The leading '<' of the tag makes insertString treat it as markup.
    m_webView->safePage()->allowLocalFile(path);
    insertString(QStringLiteral("<img src='%1' />").arg(QvFileAddress(path)), std::move(done));
}

void CContentDisplayText::insertHeaderReply(const QString& header, Done done)
{
    if (!isEditingMode()) {
        call(done);
        return;
    }
    QString style;
    // The style becomes part of the DIV tags of the three blank lines the page puts above the
    // quoted body.
    GetHtmlDefaultFontStyle(style);
    runWhenLoaded(QStringLiteral("insertHeaderReply"), {header, style}, std::move(done));
}

void CContentDisplayText::setHTMLCursor(const QString& id, std::function<void(bool)> done)
{
    const QPointer<CContentDisplayText> self(this);
    afterLoad([self, id, done = std::move(done)] {
        // Unlike the other editing calls, this one also answers when the widget is gone, so the
        // caller always learns that no caret was set.
        if (!self || !self->isEditingMode() || id.isEmpty()) {
            if (done)
                done(false);
            return;
        }
        self->m_webView->runEditorScript(QStringLiteral("setHTMLCursor"), {id}, [self, id, done](const QVariant& found) {
            // The page has already noted the id for the current document; storing it in the view
            // as well carries it to later loads. It is stored only if the element was found.
            if (self && found.toBool())
                self->m_webView->setDefaultElement(id);
            if (done)
                done(found.toBool());
        });
    });
}

void CContentDisplayText::insertHeaderForward(const QString& header, Done done)
{
    if (!isEditingMode()) {
        call(done);
        return;
    }
    QString style;
    GetHtmlDefaultFontStyle(style);
    runWhenLoaded(QStringLiteral("insertHeaderForward"), {header, style}, std::move(done));
}

void CContentDisplayText::insertHeader(const QString& text, Done done)
{
    if (!isEditingMode()) {
        call(done);
        return;
    }
    if (!m_formatHtml && m_stack->currentWidget() == m_textView) {
        // A cursor of its own inserts at the start without replacing what the user has selected.
        QTextCursor cursor(m_textView->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(text);
        call(done);
        return;
    }
    const QPointer<CContentDisplayText> self(this);
    // runWhenLoaded is not used because the format must be read when the load has ended, not when
    // the call is made. The script tests the second argument for truth: "1" means markup, an empty
    // string means text.
    afterLoad([self, text, done = std::move(done)] {
        if (self)
            self->m_webView->runEditorScript(QStringLiteral("insertHeader"),
                                             {text, self->m_formatHtml ? QStringLiteral("1") : QString()},
                                             [done](const QVariant&) { call(done); });
    });
}

void CContentDisplayText::setCursorToFirstPosition() { runWhenLoaded(QStringLiteral("setCursorToFirstPosition"), {}, {}); }

void CContentDisplayText::switchToHtmlText(Done done)
{
    if (m_stack->currentWidget() == m_webView) {
        m_formatHtml = true;
        call(done);
        return;
    }
    QString text;
    // Capturing a local by reference works only because the web view is not on top here, so the
    // answer comes before the call returns.
    getPlainText([&text](const QString& t) { text = t; });
    // The plain view answers at once; the HTML view keeps the document it holds.
    const QPointer<CContentDisplayText> self(this);
    loadPlainTextWeb(text, [self, done = std::move(done)] {
        if (self)
            self->m_formatHtml = true;
        call(done);
    });
    // loadPlainTextWeb has just set the format to plain, so it is set back here, before the text
    // has reached the page.
    m_formatHtml = true;
}

void CContentDisplayText::switchToPlainText(Done done)
{
    const QPointer<CContentDisplayText> self(this);
    // The page is read first and stays on top until it answers; only then does loadPlainText
    // change the view.
    getWebPlainText([self, done = std::move(done)](const QString& text) {
        if (!self)
            return;
        self->loadPlainText(text);
        call(done);
    });
}

void CContentDisplayText::displayMarginDelimiter(bool on)
{
    if (m_formatHtml)
        return;
    m_textView->displayMarginDelimiter(on);
}

QString CContentDisplayText::convertPlain2Html(QString text)
{
    // The pair goes first: otherwise "a\r\nb" would keep its \r and become "a\r<br/>b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return text;
}
