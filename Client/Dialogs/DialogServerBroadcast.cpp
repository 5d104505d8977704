/*
 * Shows the servers a network search finds and lets the user narrow them by typing. Each
 * entriesChanged signal brings the whole list to showEntries, which keeps it, filters it into
 * mDisplayEntries and fills the table. A changed search text takes the same path with the list
 * kept from before. The notice for an empty table is chosen anew on that path and when the search
 * finishes. A table row is a position in mDisplayEntries, not in mAllEntries.
 */
#include "Client/Dialogs/DialogServerBroadcast.h"

#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/EmptyListNotice.h"
#include "Client/Dialogs/ServerBroadcastList.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLineEdit>

namespace {

constexpr int kViewWidth = 340;  // a name of 31 characters shows whole
constexpr int kViewHeight = 250;
constexpr int kMargin = 10;
constexpr int kListTop = 37;

// The layout: the search field over the list, both named by their outlets.
CDialogBaseView* buildLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(kViewWidth, kViewHeight);
    // release() gives up the smart pointer's ownership; setParent below hands the field to the
    // view, which then deletes it.
    QLineEdit* field = CCustomControls::newInlineSearchFieldWithFrame(
                           QRect(kMargin, kMargin, kViewWidth - 2 * kMargin, 0), 0,
                           StringCustom::newWithResourceKey(QStringLiteral("IDC_SERVERBROADCAST_SEARCH")))
                           .release();
    // The list's frame and background, so that the field reads as one to type in.
    field->setFrame(true);
    QPalette white = field->palette();
    white.setColor(QPalette::Base, Qt::white);
    field->setPalette(white);
    field->setAutoFillBackground(true);
    field->setObjectName(QStringLiteral("searchField"));
    field->setParent(view);

    auto* list = CBaseTableView::create<CServerBroadcastList>(view);
    // With the constants above the list is 320 wide and 203 high, which leaves the margin of 10 at
    // both sides and below.
    list->setGeometry(kMargin, kListTop, kViewWidth - 2 * kMargin, kViewHeight - kListTop - kMargin);
    list->setObjectName(QStringLiteral("serverList"));
    return view;
}

}  // namespace

CDialogBaseView* CDialogServerBroadcast::makeView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildLayout);
    return loadLayout(kLayout);
}

// Makes the view first, since the private constructor passes it on to the base class.
CDialogServerBroadcast::CDialogServerBroadcast(const CServerBroadcastSearch::Options& options)
    : CDialogServerBroadcast(makeView(), options)
{
}

CDialogServerBroadcast::CDialogServerBroadcast(CDialogBaseView* view, const CServerBroadcastSearch::Options& options)
    : CDialogBase(view, Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // Written with this-> because the parameter named view hides the method.
    mServerList = this->view()->findChild<CServerBroadcastList*>(QStringLiteral("serverList"));
    mSearchField = this->view()->findChild<QLineEdit*>(QStringLiteral("searchField"));
    connect(mSearchField, &QLineEdit::textChanged, this, [this] { searchFieldDidChanged(mSearchField); });
    // A double click accepts, as OK does.
    connect(mServerList, &QAbstractItemView::doubleClicked, this, [this] { onButtonOk(); });

    m_emptyNotice = new CEmptyListNotice(mServerList);
    // Notice and search must both exist before updateNotice runs, as it asks the search whether it
    // is running and writes to the notice.
    m_search = std::make_unique<CServerBroadcastSearch>(options);
    connect(m_search.get(), &CServerBroadcastSearch::entriesChanged, this, &CDialogServerBroadcast::showEntries);
    connect(m_search.get(), &CServerBroadcastSearch::finished, this, &CDialogServerBroadcast::updateNotice);
    updateNotice();
}

// The order of the tests matters. Once there are answers, an empty table can only come from the
// search text, so "no match" wins even while the search still runs.
void CDialogServerBroadcast::updateNotice()
{
    const char* key = !mAllEntries.isEmpty() ? "IDS_SERVER_SEARCH_NO_MATCH"
                      : m_search->isRunning() ? "IDS_SERVER_SEARCH_RUNNING"
                                              : "IDS_SERVER_SEARCH_NOTHING";
    m_emptyNotice->setNotice(StringCustom::newWithResourceKey(QString::fromLatin1(key)));
}

CDialogServerBroadcast::~CDialogServerBroadcast() = default;

bool CDialogServerBroadcast::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    window()->setTitle(StringCustom::newWithResourceKey(QStringLiteral("IDD_SERVER_BROADCAST")));
    return shown;
}

std::optional<CServerBroadcastItem> CDialogServerBroadcast::selectedServer() const
{
    // Only the first index of the set counts. It is checked against the shown entries before it is
    // used to read one.
    const CBaseTableView::IndexSet rows = mServerList->selectedRowIndexes();
    if (rows.empty() || *rows.begin() >= uint32_t(mDisplayEntries.size()))
        return std::nullopt;
    return mDisplayEntries.at(qsizetype(*rows.begin()));
}

void CDialogServerBroadcast::showEntries(const QList<CServerBroadcastItem>& all)
{
    // When the search text changes, the argument is mAllEntries itself; assigning it to itself
    // leaves it intact for the filter.
    mAllEntries = all;
    // The search text typed so far keeps applying to answers that come later.
    mDisplayEntries = CServerBroadcastEntries::matching(all, mStrFilter);
    mServerList->showEntries(mDisplayEntries);
    updateNotice();
}

void CDialogServerBroadcast::searchFieldDidChanged(QObject* sender)
{
    // A sender that is not a line edit gives null as well and is ignored.
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field)
        return;
    mStrFilter = field->text();
    showEntries(mAllEntries);
}

void CDialogServerBroadcast::shutDown()
{
    m_search->shutDown();
}
