/*
 * Lets the user tick news feeds on and off, over the account's stored feeds merged with a
 * downloaded catalogue. The constructor reads the stored feeds into m_config and starts the
 * download; its answer, or a failure, ends in finishLoading, which builds the list and adds the
 * genre tabs. buildList makes the title-sorted mAllEntries from m_config, and
 * buildListPreserveState narrows it to mEntries by tab and search text. Row n of the list widget
 * is mEntries[n], and the methods that take a row rely on that. The lists share their entries with
 * m_config, so a tick changes the configuration's own entry at once, but saving waits for OK.
 */
#include "Client/Dialogs/DialogRSSFeed.h"

#include "Client/Account.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/MainViewWindows.h"
#include "Client/News/CatalogueDownload.h"
#include "Client/News/RSSCatalogue.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/CallConnection.h"

#include <QCollator>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>

#include <algorithm>

using namespace DialogKit;

#ifndef QORVEL_CLIENT_VINTERN
// Goes into the catalogue request; a build that sets no value of its own sends 0.
#define QORVEL_CLIENT_VINTERN 0
#endif

namespace {

const QString kLayout = QStringLiteral("DialogRSSFeed");

// The position of a key is its bit in a feed's genre mask: index 7 is the music genre, bit 7, and
// the last key, index 20, is the bit of kSuggestionsGenre. A key put in between would shift the
// labels of those behind it.
constexpr const char* kGenreKeys[] = {
    "IDS_RSS_BUSINESS",   "IDS_RSS_BOOKS",      "IDS_RSS_COMEDY",   "IDS_RSS_MOVIES",   "IDS_RSS_SOCIETY",
    "IDS_RSS_CULTURE",    "IDS_RSS_ART",        "IDS_RSS_MUSIC",    "IDS_RSS_NEWS",     "IDS_RSS_POLITICS",
    "IDS_RSS_RECREATION", "IDS_RSS_RELIGION",   "IDS_RSS_GAMES",    "IDS_RSS_SPORTS",   "IDS_RSS_TECHNOLOGY",
    "IDS_RSS_ENTERTAINMENT", "IDS_RSS_SCIENCE", "IDS_RSS_ECONOMY",  "IDS_RSS_VACATION", "IDS_RSS_OTHER",
    "IDS_RSS_SUGGESTIONS",
};
// Indexed by a feed's type; the cell tables in iconOf and largeIconOf follow the same order and
// need a new entry together with this one.
constexpr const char* kTypeKeys[] = {"IDS_RSSTYPE_TEXT", "IDS_RSSTYPE_VIDEO", "IDS_RSSTYPE_AUDIO", "IDS_RSSTYPE_PDF"};

// The one order of m_config: the constructor sorts by it, and addItem both searches and inserts by
// it, so these places have to keep using the same comparison.
int compareUrl(const CRSSServerConfigEntry& a, const CRSSServerConfigEntry& b)
{
    return a.getUrlChar().compare(b.getUrlChar());
}

// A description view that loads nothing from the network or the disk: received texts never reach
// either. Its only pictures are the toolbar sheet's cells the page names ("pld-image:toolbar/<n>").
QVariant descriptionPicture(int type, const QUrl& url)
{
    if (type != QTextDocument::ImageResource || url.scheme() != QLatin1String("pld-image"))
        return {};
    const QString path = url.path();
    if (!path.startsWith(QLatin1String("toolbar/")))
        return {};
    bool ok = false;
    // For "pld-image:toolbar/268?fafae8" the path is "toolbar/268", since the part after the
    // question mark is the query; dropping the 8 characters of "toolbar/" leaves cell 268.
    // Anything but a plain number gives no picture.
    const uint32_t cell = path.mid(8).toUInt(&ok);
    return ok ? QVariant(CImageToolbar::newToolbarImageFromIndex(cell)) : QVariant();
}

// Swaps the browser's document in the constructor, before a page is set: setHtml fills the current
// document, so a later swap would lose the page.
class CRSSPreview : public QTextBrowser
{
public:
    explicit CRSSPreview(QWidget* parent) : QTextBrowser(parent)
    {
        setDocument(new PlainText::SealedDocument(this, descriptionPicture));
    }
};

// The template's element with the id: its content replaced; nothing when it has no such element.
void fillElement(QString& html, const QString& id, const QString& content)
{
    // Group 1 catches the tag name, so that the matching closing tag can be looked up. The id goes
    // into the pattern unescaped and must therefore hold no characters with a meaning in a regular
    // expression.
    const QRegularExpression element(QStringLiteral("<(\\w+)[^>]*\\bid=\"%1\"[^>]*>").arg(id));
    const QRegularExpressionMatch open = element.match(html);
    if (!open.hasMatch())
        return;
    const QString close = QStringLiteral("</%1>").arg(open.captured(1));
    const qsizetype from = open.capturedEnd();
    // Takes the first closing tag of that name, so a filled element must not hold another of its
    // own kind: in a div with a div inside, the content would end at the inner closing tag.
    const qsizetype to = html.indexOf(close, from, Qt::CaseInsensitive);
    if (to < 0)
        return;
    // A replacement by position copies the content literally, so a backslash in a feed's title has
    // no special effect.
    html.replace(from, to - from, content);
}

// Takes the element with the id out of the page (the description view knows no hidden elements).
void hideElement(QString& html, const QString& id)
{
    const QRegularExpression element(QStringLiteral("<(\\w+)[^>]*\\bid=\"%1\"[^>]*>").arg(id));
    const QRegularExpressionMatch open = element.match(html);
    if (!open.hasMatch())
        return;
    const QString tag = open.captured(1).toLower();
    qsizetype end = open.capturedEnd();
    // These three tags have no closing tag, so removing the opening tag removes the element. For
    // the others the cut runs through the closing tag, and without one the page stays as it is.
    if (tag != QLatin1String("hr") && tag != QLatin1String("br") && tag != QLatin1String("img")) {
        const QString close = QStringLiteral("</%1>").arg(tag);
        const qsizetype at = html.indexOf(close, end, Qt::CaseInsensitive);
        if (at < 0)
            return;
        end = at + close.size();
    }
    html.remove(open.capturedStart(), end - open.capturedStart());
}

// The elements emptied for the page without a feed. An element that gets a text in descriptionHtml
// belongs here too, or hidden as a row, else the template's own content would show on that page.
const char* const kDescriptionIds[] = {"idImg",      "idTitel",           "idText",       "idGenre",     "idGenreContent",
                                       "idLang",     "idLangContent",     "idType",       "idTypeContent", "idPublisher",
                                       "idPublisherContent", "idLinkTxt", "idLinkImg",    "idFriendTxt", "idFriendImg"};

// The names given here are the ones the constructor looks up with findChild; a name that differs
// would leave it a null pointer, which it uses straight away. The preview spans the rows of the
// search field and the list.
CDialogBaseView* buildFeedView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(12, 12, 12, 8);
    auto* tabs = named(new CTabSegmentView(view), "mTabBar");
    tabs->setMinimumHeight(24);
    grid->addWidget(tabs, 0, 0, 1, 2);
    auto* search = named(new QLineEdit(view), "mSearchField");
    search->setPlaceholderText(text("IDS_FIND"));
    search->setClearButtonEnabled(true);
    CCustomControls::clearOnEscape(search);
    grid->addWidget(search, 1, 0);
    auto* list = named(new QListWidget(view), "mFeedList");
    list->setMinimumSize(385, 320);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(list, 2, 0);
    auto* preview = named(new CRSSPreview(view), "mPreviewWebView");
    // Keeps the browser from following a clicked link itself; the click still arrives as
    // anchorClicked, which descriptionLinkClicked handles.
    preview->setOpenLinks(false);
    preview->setMinimumWidth(260);
    grid->addWidget(preview, 1, 1, 2, 1);
    auto* hint = named(new QLabel(text("IDS_RSS_CATALOGUE_FAILED"), view), "mLabelCatalogue");
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    hint->hide();
    grid->addWidget(hint, 3, 0, 1, 2);
    view->resize(720, 440);
    return view;
}

// Makes a text fit for element content and for attributes in double quotes. Single quotes stay
// unchanged, so an attribute written with those must not take its result.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// An unsubscribed feed keeps its record with the deleted bit: it shows unticked.
bool ticked(const CRSSServerConfigEntry& feed)
{
    return feed.subscribed() && !feed.getDisabled() && !feed.isDeleted();
}

}  // namespace

// Static because it runs in the constructor's initializer list, before the base class or a member
// exists. The builder is registered once and used again by later dialogs.
CDialogBaseView* CDialogRSSFeed::loadFeedLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildFeedView);
    return loadLayout(kLayout);
}

QUrl CDialogRSSFeed::catalogueServer()
{
    QString address;
    GetProfileString(RSSCatalogue::kSettingsSection, RSSCatalogue::kServerKey,
                     QString::fromLatin1(RSSCatalogue::kDefaultServer), address);
    return QUrl(address);
}

CDialogRSSFeed::CDialogRSSFeed(CAccount* account)
    : CDialogBase(loadFeedLayout(),
                  Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable | DialogWindowFlag::Resizable}),
      m_pAccount(account)
{
    mTabBar = view()->findChild<CTabSegmentView*>(QStringLiteral("mTabBar"));
    mFeedList = view()->findChild<QListWidget*>(QStringLiteral("mFeedList"));
    mSearchField = view()->findChild<QLineEdit*>(QStringLiteral("mSearchField"));
    mPreview = view()->findChild<QTextBrowser*>(QStringLiteral("mPreviewWebView"));
    mLabelCatalogue = view()->findChild<QLabel*>(QStringLiteral("mLabelCatalogue"));
    window()->setTitle(text("IDD_NEWSFEED"));

    m_config.read(account);
    // Has to come before the download starts, as addItem expects the stored feeds in address
    // order.
    m_config.sortUsingFunction(compareUrl);
    connect(mSearchField, &QLineEdit::textChanged, this, [this] { buildListPreserveState(); });
    insertTabs();
    mTabBar->setBackgroundColor(QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    connect(mTabBar, &CTabSegmentView::segmentClicked, this, [this](CTabSegmentView* strip) { selectTab(strip->selectedSegment()); });
    connect(mFeedList, &QListWidget::currentRowChanged, this, [this](int row) { showDescription(row); });
    connect(mPreview, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { descriptionLinkClicked(url); });
    mFeedList->setIconSize(QSize(26, 25));
    // itemChanged also comes when code sets a check mark or an icon. m_filling is true during such
    // changes, so what remains is a click of the user.
    connect(mFeedList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling)
            toggleItemCheck(mFeedList->row(item));
    });
    showDescription(-1);
    // Comes last because the answer works on the tabs, the list and the hint set up above.
    startDownload();
}

// Ends the download while the dialog's members still exist. As a child object, m_download would
// otherwise be deleted by the QObject base, after those members are gone.
CDialogRSSFeed::~CDialogRSSFeed()
{
    cancelDownload();
}

// ---- The catalogue --------------------------------------------------------------------------------

void CDialogRSSFeed::startDownload()
{
    const QUrl url = RSSCatalogue::requestUrl(catalogueServer(), GetCurrentLocale(), uint32_t(QORVEL_CLIENT_VINTERN));
    const CatalogueDownload::Start& download = CatalogueDownload::installed();
    if (!download || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        m_failed = true;
        // Queued, so that this failure is reported after the constructor has returned, as a caller
        // can connect to rssLoaded only then.
        QMetaObject::invokeMethod(this, [this] { finishLoading(); }, Qt::QueuedConnection);
        return;
    }
    m_download = new QObject(this);
    // The callback holds a bare pointer to the dialog, so m_download has to be deleted before the
    // dialog goes.
    download(url, m_download, [this](std::optional<QByteArray> answer) { downloadFinished(std::move(answer)); });
}

void CDialogRSSFeed::downloadFinished(std::optional<QByteArray> answer)
{
    // Deleted later and not at once, because this call comes out of the very download that has the
    // object as its context. The cleared pointer makes a following cancelDownload do nothing.
    m_download->deleteLater();
    m_download = nullptr;
    m_failed = true;
    if (answer) {
        const auto feeds = RSSCatalogue::parse(*answer);
        // A missing answer or an unreadable one counts as failed, while a readable catalogue
        // without feeds does not. For an unreadable one the loop runs over an empty list.
        m_failed = !feeds.has_value();
        for (const CatalogueFeed& feed : feeds.value_or(QList<CatalogueFeed>())) {
            auto entry = std::make_shared<CRSSServerConfigEntry>();
            entry->setTitle(feed.name);
            entry->setUrl(feed.url);
            entry->setStrQuickInfo(feed.quickInfo);
            entry->setType(int8_t(feed.type));
            entry->setStrImageUrl(feed.imageUrl);
            entry->setGenre(feed.genre);
            entry->setStrLanguage(feed.language);
            entry->setStrProvider(feed.provider);
            entry->setCreationTime(feed.creationTime);
            entry->setInList(true);
            entry->setIsPrivate(false);
            addItem(std::move(entry));
        }
    }
    finishLoading();
}

// The common end of a successful and a failed download. The tabs are added after the merge because
// they depend on the genres that the catalogue brought into m_config, and rssLoaded comes when
// everything stands.
void CDialogRSSFeed::finishLoading()
{
    m_loaded = true;
    if (m_failed) {
        // Without the catalogue no feed can be a suggestion: show the user's own feeds.
        mTabBar->setSelectedSegment(0);
        mLabelCatalogue->show();
    }
    buildList();
    addAdditionalTabs();
    Q_EMIT rssLoaded();
}

// May be called repeatedly, as OK or Cancel and then the destructor do: the QPointer is null after
// the first delete, and deleting null has no effect.
void CDialogRSSFeed::cancelDownload()
{
    delete m_download.data();
}

// A feed already known keeps its title, type, private mark and subscription state and takes just
// the descriptive fields from the catalogue. An address listed twice in the catalogue is merged
// into the entry made by its first appearance.
void CDialogRSSFeed::addItem(std::shared_ptr<CRSSServerConfigEntry> entry)
{
    const auto configured = m_config.find(*entry, compareUrl);
    if (!configured) {
        m_config.addSortedObject(std::move(entry), compareUrl);
        return;
    }
    configured->setStrProvider(entry->strProvider());
    configured->setStrQuickInfo(entry->strQuickInfo());
    configured->setStrImageUrl(entry->strImageUrl());
    configured->setGenre(entry->genre());
    configured->setStrLanguage(entry->strLanguage());
    configured->setCreationTime(entry->creationTime());
    configured->setInList(true);
}

// ---- The list -------------------------------------------------------------------------------------

void CDialogRSSFeed::buildList()
{
    mAllEntries.clear();
    for (int i = 0; i < m_config.count(); ++i)
        // A feed the user unsubscribed is offered again only where the catalogue lists it.
        if (const auto entry = m_config.objectAtIndex(i); !entry->isArchive() && (!entry->isDeleted() || entry->inList()))
            mAllEntries.append(entry);
    // Compares titles by the locale's rules without regard to case. The stable sort leaves feeds
    // with equal titles in the order they have in m_config.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(mAllEntries.begin(), mAllEntries.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a->getTitle(), b->getTitle()) < 0; });
    buildListPreserveState();
}

// Rebuilds the rows for the selected tab and the search text, which both have to match. Afterwards
// the first row is the current one, whichever was selected before.
void CDialogRSSFeed::buildListPreserveState()
{
    const auto tab = std::dynamic_pointer_cast<CChannelListTab>(mTabBar->objectParamAtIndex(mTabBar->selectedSegment()));
    const QString search = mSearchField->text();
    mEntries.clear();
    for (const auto& entry : mAllEntries) {
        bool pass = true;
        // A tab whose genre is 0, such as the first one, lets the feeds through unfiltered. A feed
        // with bits 7 and 20 set shows under music as well as under the suggestions.
        if (tab && tab->isPrivate)
            pass = entry->isPrivate();
        else if (tab && tab->genre != 0)
            pass = (entry->genre() & tab->genre) != 0;
        if (pass && !search.isEmpty())
            pass = entry->getTitle().contains(search, Qt::CaseInsensitive);
        if (pass)
            mEntries.append(entry);
    }
    // The rows join the list as they are created, so setting their flags and check marks fires
    // itemChanged; without this guard, filling the list would toggle subscriptions.
    m_filling = true;
    mFeedList->clear();
    for (const auto& entry : mEntries) {
        QString line = entry->getTitle();
        const QString genres = entry->getGenreText();
        const QString language = entry->getLanguageText();
        if (!language.isEmpty())
            line += QStringLiteral("  (%1)").arg(language);
        if (!genres.isEmpty())
            line += QLatin1Char('\n') + genres;
        auto* row = new QListWidgetItem(line, mFeedList);
        if (const int32_t cell = largeIconOf(*entry); cell >= 0)
            row->setIcon(QIcon(QPixmap::fromImage(CImageToolbar::newBitmap26FromIndex(uint32_t(cell)))));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(ticked(*entry) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    if (!mEntries.isEmpty()) {
        mFeedList->setCurrentRow(0);
        mFeedList->scrollToTop();
    }
    // Needed when nothing matched: the current row is then -1 and the empty page replaces the
    // description of a feed that is no longer listed.
    showDescription(mFeedList->currentRow());
}

// Changes the entry first and then sets the check mark from it, so a click in the list and the
// link in the description lead to the same state. A record number of -1 marks a feed that is not
// stored yet.
void CDialogRSSFeed::toggleItemCheck(int row)
{
    if (row < 0 || row >= mEntries.size())
        return;
    CRSSServerConfigEntry& entry = *mEntries.at(row);
    if (entry.getRecNo() != -1 && entry.isDeleted()) {
        entry.resetDeleted();
        entry.setDisabled(false);
        entry.setSubscribed(true);
    } else if (entry.getRecNo() != -1) {
        // A stored feed is switched off through its disabled flag and keeps its record.
        entry.setDisabled(!entry.getDisabled());
        if (!entry.getDisabled())
            entry.setSubscribed(true);
    } else if (entry.subscribed()) {
        // Ticked but not stored yet: clearing the flag is enough, since onButtonOk passes over
        // feeds with neither a subscription nor a record.
        entry.setSubscribed(false);
    } else {
        entry.setSubscribed(true);
        entry.setDisabled(false);
        entry.resetDeleted();
        m_config.calculateRank(entry);
    }
    // Setting the mark fires itemChanged again, which without the guard would toggle the feed
    // straight back.
    m_filling = true;
    if (QListWidgetItem* item = mFeedList->item(row))
        item->setCheckState(ticked(entry) ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // The link text, its picture and the priority row depend on the tick, so the page is made
    // anew.
    showDescription(mFeedList->currentRow());
}

// ---- Tabs -----------------------------------------------------------------------------------------

void CDialogRSSFeed::insertTabs()
{
    // The order matters: finishLoading selects index 0 for the unfiltered list when the catalogue
    // failed, and index 1 at the end of this method preselects the suggestions.
    mTabBar->addElement(text("IDS_ALL2"), CTabSegmentElement::kNoImage, std::make_shared<CChannelListTab>());
    auto suggestions = std::make_shared<CChannelListTab>();
    suggestions->genre = kSuggestionsGenre;
    mTabBar->addElement(text("IDS_RSS_SUGGESTIONS"), CTabSegmentElement::kNoImage, suggestions);
    auto fresh = std::make_shared<CChannelListTab>();
    fresh->isNew = true;
    mTabBar->addElement(text("IDS_ACC_NEW"), CTabSegmentElement::kNoImage, fresh);
    mTabBar->setSelectedSegment(1);
}

void CDialogRSSFeed::addAdditionalTabs()
{
    // Read from the tab bar anew for each check, so tabs added earlier in the loop count as
    // present and no genre gets a second tab.
    const auto tabs = [this] {
        QList<std::shared_ptr<CChannelListTab>> list;
        for (int i = 0; i < mTabBar->tabCount(); ++i)
            if (auto tab = std::dynamic_pointer_cast<CChannelListTab>(mTabBar->objectParamAtIndex(i)))
                list.append(tab);
        return list;
    };
    for (int i = 0; i < m_config.count(); ++i) {
        const auto entry = m_config.objectAtIndex(i);
        if (entry->isArchive())
            continue;
        if (entry->isPrivate()) {
            const auto existing = tabs();
            if (std::none_of(existing.begin(), existing.end(), [](const auto& t) { return t->isPrivate; })) {
                auto tab = std::make_shared<CChannelListTab>();
                tab->isPrivate = true;
                mTabBar->addElement(text("IDS_INTERN"), CTabSegmentElement::kNoImage, tab);
            }
            // A private feed leads to the one private tab and adds no tabs for its genres.
            continue;
        }
        // One tab for each genre bit in use: a mask of 0x180 has bits 7 and 8 and leads to the
        // music and the news tab.
        for (int bit = 0; bit < int(std::size(kGenreKeys)); ++bit) {
            const int64_t mask = int64_t(1) << bit;
            if (!(entry->genre() & mask))
                continue;
            const auto existing = tabs();
            if (std::any_of(existing.begin(), existing.end(), [mask](const auto& t) { return (t->genre & mask) != 0; }))
                continue;
            auto tab = std::make_shared<CChannelListTab>();
            tab->genre = mask;
            mTabBar->addElement(text(kGenreKeys[bit]), CTabSegmentElement::kNoImage, tab);
        }
    }
}

void CDialogRSSFeed::selectTab(int index)
{
    mTabBar->setSelectedSegment(index);
    buildListPreserveState();
}

// ---- The description ------------------------------------------------------------------------------

QString CDialogRSSFeed::descriptionHtml(const CRSSServerConfigEntry* feed)
{
    QString html = PrintTemplate::loadTemplate(QStringLiteral("feed.htm"));
    const auto set = [&html](const char* id, const QString& content) { fillElement(html, QString::fromLatin1(id), content); };
    const auto hide = [&html](const char* id) { hideElement(html, QString::fromLatin1(id)); };
    if (!feed) {
        for (const char* id : kDescriptionIds)
            set(id, QString());
        hide("idPriorityRow");
        hide("idSeparator");
        hide("idLang");
        hide("idLangContent");
        return html;
    }
    const CRSSServerConfigEntry& f = *feed;
    const bool on = ticked(f);
    set("idImg", f.strImageUrl().isEmpty() ? QString()
                                            : QStringLiteral("<img src=\"%1\" vspace=7 border=0>").arg(escaped(f.strImageUrl())));
    set("idTitel", escaped(f.getTitle()));
    set("idText", escaped(f.strQuickInfo()));
    set("idGenre", escaped(text("IDS_GENRE") + QLatin1Char(':')));
    set("idGenreContent", escaped(f.getGenreText()));
    set("idLang", escaped(text("IDS_LANGUAGE2") + QLatin1Char(':')));
    set("idLangContent", escaped(f.getLanguageText()));
    set("idType", escaped(text("IDS_TYPE") + QLatin1Char(':')));
    set("idTypeContent", f.getType() >= 0 && f.getType() < int(std::size(kTypeKeys)) ? escaped(text(kTypeKeys[f.getType()])) : QString());
    set("idPublisher", escaped(text("IDS_RSS_PROVIDER")));
    // The first matching case wins: a private feed shows its provider's text, an archive a fixed
    // name, another feed a link to the host of its address. The host is percent-encoded for the
    // target and HTML-escaped for the text.
    QString publisher;
    if (f.isPrivate())
        publisher = escaped(f.strProvider());
    else if (f.isArchive())
        publisher = escaped(QStringLiteral("qorvel\u00AE"));
    else if (const QString host = QUrl(f.getUrl()).host(); !host.isEmpty())
        publisher = QStringLiteral("<a href=\"http://%1\" class=pub>%2</a>")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(host, "-._~:[]")), escaped(host));
    else
        publisher = QStringLiteral("Dummy Provider");
    set("idPublisherContent", publisher);
    set("idLinkTxt", escaped(text(on ? "IDS_UNSUBSCRIBE_RSS" : "IDS_SUBSCIBE_RSS")));
    set("idLinkImg", QStringLiteral("<a class=lnk href=\"internal-feed:add\"><img src=\"pld-image:toolbar/%1?fafae8\" border=0/></a>")
                         .arg(on ? 269 : 268));
    set("idFriendTxt", escaped(text("IDS_RSS_SENDFRIENDS")));
    set("idFriendImg", QStringLiteral("<a class=lnk href=\"internal-feed:forward\"><img border=0 src=\"pld-image:toolbar/54?fafae8\"></a>"));
    // The label goes together with its empty content, or it would stand alone with its colon.
    if (f.getGenreText().isEmpty()) {
        hide("idGenre");
        hide("idGenreContent");
    }
    if (f.getLanguageText().isEmpty()) {
        hide("idLang");
        hide("idLangContent");
    }
    if (f.subscribed() && !f.isDeleted() && !f.isArchive()) {
        // Bit 0x40 is tested before 0x20, so a status of 0x60 shows the text of 0x40; with neither
        // bit set the normal text appears.
        const uint16_t status = f.getStatus();
        set("idPriority", escaped(text("IDS_PRIORITY") + QLatin1Char(':')));
        set("idPriorityContent", escaped(text((status & 0x40) ? "IDS_NIEDRIG" : (status & 0x20) ? "IDS_HIGH" : "IDS_NORMAL")));
    } else {
        hide("idPriorityRow");
    }
    return html;
}

int32_t CDialogRSSFeed::iconOf(const CRSSServerConfigEntry& feed)
{
    if (feed.isArchive())
        return 23;
    constexpr int32_t cells[] = {16, 196, 14, 335};
    const int type = feed.getType();
    return type >= 0 && type < int(std::size(cells)) ? cells[type] : -1;
}

// An archive has its own cell whatever its type. Type 1 gives cell 58; a type outside 0 to 3 gives
// -1, and the row then stays without a picture.
int32_t CDialogRSSFeed::largeIconOf(const CRSSServerConfigEntry& feed)
{
    if (feed.isArchive())
        return 19;
    constexpr int32_t cells[] = {71, 58, 57, 27};
    const int type = feed.getType();
    return type >= 0 && type < int(std::size(cells)) ? cells[type] : -1;
}

void CDialogRSSFeed::showDescription(int row)
{
    mPreview->setHtml(descriptionHtml(row >= 0 && row < mEntries.size() ? mEntries.at(row).get() : nullptr));
}

// Acts on the current row, the feed whose page is shown. Links other than the two internal ones
// have no effect here.
void CDialogRSSFeed::descriptionLinkClicked(const QUrl& url)
{
    const int row = mFeedList->currentRow();
    if (row < 0 || row >= mEntries.size())
        return;
    if (url.toString() == QLatin1String("internal-feed:add")) {
        toggleItemCheck(row);
    } else if (url.toString() == QLatin1String("internal-feed:forward")) {
        // A new message that names the feed and its address.
        const auto& start = MainViewWindows::installed().startMessageEx;
        if (!start)
            return;
        const CRSSServerConfigEntry& f = *mEntries.at(row);
        NewMessageStart message;
        message.flags = 0x004;
        message.subject = f.getTitle();
        message.html = QStringLiteral("<p>%1<br><a href=\"%2\">%3</a></p>")
                           .arg(escaped(f.getTitle()), escaped(QString::fromUtf8(QUrl(f.getUrl()).toEncoded())), escaped(f.getUrl()));
        start(message);
    }
}

// ---- Ending ---------------------------------------------------------------------------------------

bool CDialogRSSFeed::onButtonOk()
{
    // Comes first, so that no late answer adds feeds to m_config while they are being saved.
    cancelDownload();
    const bool ended = CDialogBase::onButtonOk();
    if (!ended)
        return ended;
    bool saved = false;
    for (int i = 0; i < m_config.count(); ++i) {
        const auto entry = m_config.objectAtIndex(i);
        // save stands before the "or", so it runs for the following feeds even after one has
        // succeeded. Stored feeds are written although unticked, which is how their disabled state
        // gets kept.
        if (entry->subscribed() || entry->getRecNo() != -1)
            saved = entry->save(m_pAccount) || saved;
    }
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::FeedsChanged, 1);
    (void)saved;
    return ended;
}

// Needs no undo: the changed entries belong to this dialog's m_config and were not saved.
bool CDialogRSSFeed::onButtonCancel()
{
    cancelDownload();
    return CDialogBase::onButtonCancel();
}
