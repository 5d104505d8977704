/*
 * Fills a contact card template from an address item, shows it in a web view and passes clicks on
 * its entries on as link actions. The page's shown signal starts two scripts, one after the other,
 * and cardShown goes out after the second, so a caller waits for that signal before it counts on
 * the entries. Links leave through linkActivated to the program's handler, or to the one given to
 * the adapter.
 */
#include "Client/Contacts/Web/ContactCardView.h"

#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/WebViews/SafeWebPage.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {

// The card's two page functions, bound to the entries that name them. Entering and leaving an
// entry (not its cells) switches its highlight.
const char kCardScript[] = R"JS(
(() => {
  const InvokeUrl = (link) => { window.location.href = link; };
  const DoSwitch = (table, on) => { table.classList.toggle('qvhover', on); };
  for (const table of document.querySelectorAll('table[onclick]')) {
    const call = /^InvokeUrl\('([^']*)'\)$/.exec(table.getAttribute('onclick'));
    if (call) table.addEventListener('click', () => InvokeUrl(call[1]));
    if (table.getAttribute('onmouseover') === 'DoSwitch(this)') {
      table.addEventListener('mouseenter', () => DoSwitch(table, true));
      table.addEventListener('mouseleave', () => DoSwitch(table, false));
    }
  }
  return 1;
})()
)JS";

}  // namespace

CPreviewWebView::CPreviewWebView(QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new CSafeWebPage(ViewRole::Display, this))
{
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &CSafeWebPage::linkActivated, this, &CPreviewWebView::linkActivated);
    connect(m_page, &CSafeWebPage::shown, this, [this](bool ok) {
        if (!ok) {
            Q_EMIT cardShown(false);
            return;
        }
        // The card script waits for the first one's callback, so cardShown(true) means that both
        // have finished. A result other than the script's closing 1, such as an empty one, gives
        // cardShown(false).
        m_page->runOwnScript(QLatin1String(kWholeBodyScript), [this](const QVariant&) {
            m_page->runOwnScript(QLatin1String(kCardScript), [this](const QVariant& done) { Q_EMIT cardShown(done.toInt() == 1); });
        });
    });
}

CPreviewWebView::~CPreviewWebView() { RetireWebPages(this); }

void CPreviewWebView::loadAddress(CApiAddressItem* item)
{
    if (!item)
        return;
    QString html = ContactCard::loadTemplate();
    ContactCard::refillTemplate(html, *item, ContactCard::programStyle());
    m_page->showHtml(html.toUtf8());
}

CContentDisplayAddress::CContentDisplayAddress(QWidget* parent)
    : CContentDisplayBase(parent)
{
    // The layout must exist before initializeWebview(), which adds the view through layout().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    initializeWebview();
}

CContentDisplayAddress::~CContentDisplayAddress() { RetireWebPages(this); }

void CContentDisplayAddress::initializeWebview()
{
    // Null on the first call, where delete does nothing. Later the old view leaves the layout and
    // drops its connections, so a pointer kept from webView() is stale after this.
    delete m_WebView;
    m_WebView = new CPreviewWebView(this);
    connect(m_WebView, &CPreviewWebView::linkActivated, this, [](const LinkAction& action) {
        if (const auto& handler = ProgramLinkHandler())
            handler(action);
    });
    layout()->addWidget(m_WebView);
}

void CContentDisplayAddress::loadAddress(CApiAddressItem* item)
{
    if (m_WebView)
        m_WebView->loadAddress(item);
}

namespace {

class CardViewAdapter : public CPreviewWebView, public IContactCardView
{
public:
    // Until its owner takes the card's links, they do what they do anywhere in the program.
    explicit CardViewAdapter(QWidget* parent) : CPreviewWebView(parent)
    {
        m_link = connect(this, &CPreviewWebView::linkActivated, this, [](const LinkAction& action) {
            if (const auto& handler = ProgramLinkHandler())
                handler(action);
        });
    }
    QWidget* widget() override { return this; }
    // The qualified name reaches the base's method; an unqualified call would come back here
    // without end.
    void loadAddress(CApiAddressItem* item) override { CPreviewWebView::loadAddress(item); }
    void showCard(const QString& html, std::function<void()> shown) override
    {
        disconnect(m_shown);
        m_shown = connect(this, &CPreviewWebView::cardShown, this, [this, shown = std::move(shown)](bool) {
            // Cut before the callback runs, so that shown() may call showCard() again without
            // losing the new connection. The flag is ignored: a card that failed also runs the
            // callback.
            disconnect(m_shown);
            if (shown)
                shown();
        });
        safePage()->showHtml(html.toUtf8());
    }
    void setLinkHandler(std::function<void(const QUrl&)> handler) override
    {
        // The default or earlier handler goes first; otherwise one click would run both.
        disconnect(m_link);
        m_link = connect(this, &CPreviewWebView::linkActivated, this, [handler](const LinkAction& action) {
            static const char* const kSchemes[] = {"phone", "mailto", "fax", "", "sms"};
            // A call takes entry 0, other actions use messageType as the index: a call to 123
            // gives the scheme phone with the path 123, and type 1 gives mailto. An index outside
            // 0 to 4, or an entry without a scheme, sends nothing.
            const int type = action.kind == LinkAction::Call ? 0 : action.messageType;
            if (type < 0 || type > 4 || !*kSchemes[type])
                return;
            QUrl url;
            url.setScheme(QString::fromLatin1(kSchemes[type]));
            url.setPath(action.target);
            handler(url);
        });
    }

private:
    QMetaObject::Connection m_link;
    QMetaObject::Connection m_shown;
};

}  // namespace

void InstallContactCardView()
{
    ContactCard::viewFactory() = [](QWidget* parent) -> IContactCardView* { return new CardViewAdapter(parent); };
}
