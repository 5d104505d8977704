/*
 * Lets the user pick the calendars a new appointment goes into. On display the parent calendar and
 * its visible shortcuts are read while the window waits, and they become list rows; the archive
 * behind row n is kept at index n of m_ptra. Each selection change runs checkButtons, which
 * decides from the selected archives whether the owner check box can be used. Confirming copies
 * the selected archives and the check box state into members the caller reads afterwards. The
 * parent and sub-archives have to be set before the dialog is displayed.
 */
#include "Client/Dialogs/DialogStoreIn.h"

#include "Client/Account.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/CallConnection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogCalStore");
constexpr uint32_t kSymbolCell = 7;
// A shortcut with either bit set in its status is left out of the list.
constexpr uint16_t kHiddenShortcut = 0x0800, kInhibitedShortcut = 0x0020;

CDialogBaseView* buildStoreView()
{
    auto* view = new CDialogBaseView;
    auto* description = named(new QLabel(text("IDC_STATIC_SELECTCAL"), view), "mDescription");
    description->setWordWrap(true);
    auto* list = named(new QListWidget(view), "mCalendarList");
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setMinimumSize(240, 140);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(image(view, "mImageView", kSheetBitmap26, kSymbolCell), 0, Qt::AlignTop);
    heading->addWidget(description, 1);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addLayout(heading);
    column->addWidget(list, 1);
    column->addWidget(checkBox(view, "mCheckButton", "IDC_CHECK_CHANGEOWNER"));
    view->setMinimumWidth(360);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogCalStore::loadStoreLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildStoreView);
    return loadLayout(kLayout);
}

CDialogCalStore::CDialogCalStore(CAccount& account)
    : CDialogBase(loadStoreLayout(),
                  Setup{kLayout, DialogFlag::Cancel | DialogFlag::Yes, {{DialogFlag::Yes, text("IDS_SAVE")}},
                        DialogWindowFlag::Closable}),
      m_account(account)
{
    window()->setWindowTitle(text("IDD_CALSTORE_ARCHIVE"));
    mCalendarList = view()->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
    mCheckButton = view()->findChild<QCheckBox*>(QStringLiteral("mCheckButton"));
    connect(mCalendarList, &QListWidget::itemSelectionChanged, this, [this] {
        // An empty selection is not allowed: the last row clicked off stays chosen.
        if (mCalendarList->selectedItems().isEmpty() && mCalendarList->currentItem())
            mCalendarList->currentItem()->setSelected(true);
        checkButtons();
    });
}

bool CDialogCalStore::onDisplay()
{
    // Names and states of the calendars come from the server; the window waits without freezing.
    auto parent = m_pParentArchive;
    // The work gets its own shared pointers and strings by value, so the archives stay alive while
    // it runs and it reads no member of the dialog.
    auto subs = m_pSubArchives;
    const QString ownCalendar = m_account.specialArchive(SpecialArchive::Calendar);
    QString user;
    m_account.getUserDisplayName(user);
    const std::optional<std::vector<Row>> rows = awaitWork<std::vector<Row>>(window(), [parent, subs, ownCalendar, user] {
        std::vector<Row> made;
        auto shown = [](CApiArchive& archive) {
            QString name;
            archive.getDisplayName(name);
            RemoveStrangeChars(name);
            return name;
        };
        // The parent goes first, so it is row 0 whenever it is set, and the shortcuts follow in
        // archive order.
        if (parent) {
            QString name = shown(*parent);
            // Server paths do not tell case apart.
            if (parent->archivePath().compare(ownCalendar, Qt::CaseInsensitive) == 0)
                name += QStringLiteral(" (%1)").arg(user);
            made.push_back({name, parent});
        }
        if (subs)
            for (uint32_t i = 0; i < subs->getCount(); ++i) {
                const std::shared_ptr<CApiArchive> sub = subs->copyItemAtIndex(i);
                if (sub && sub->isShortcut() && !(sub->getStatus() & (kHiddenShortcut | kInhibitedShortcut)))
                    made.push_back({shown(*sub), sub});
            }
        return made;
    });
    // Rows and archives are cleared and refilled together to keep their indexes equal. If the work
    // gives no result, both stay empty.
    mCalendarList->clear();
    m_ptra.clear();
    for (const Row& row : rows.value_or(std::vector<Row>{})) {
        mCalendarList->addItem(row.name);
        m_ptra.push_back(row.archive);
    }
    // A remembered row that the list no longer has falls back to the first.
    int last = GetProfileInt32("Calendar", "LastStore", 0);
    if (last < 0 || last >= mCalendarList->count())
        last = 0;
    // An empty list has no item 0, so nothing is selected and checkButtons disables the owner box.
    if (QListWidgetItem* item = mCalendarList->item(last)) {
        mCalendarList->setCurrentItem(item);
        item->setSelected(true);
    }
    checkButtons();
    return CDialogBase::onDisplay();
}

// One selected calendar of another user is enough to enable the box. An id of 0 does not count as
// another user: with own id 5, selected ids 0 and 5 leave it disabled, while 5 and 9 enable it.
void CDialogCalStore::checkButtons()
{
    const int self = m_account.getUserID();
    bool other = false;
    for (int row = 0; row < mCalendarList->count() && !other; ++row) {
        if (!mCalendarList->item(row)->isSelected() || size_t(row) >= m_ptra.size() || !m_ptra[size_t(row)])
            continue;
        const int32_t id = m_account.extractUserIDFromSpecialArchive(m_ptra[size_t(row)]->archivePath(), QStringLiteral("cal"));
        other = id != 0 && id != self;
    }
    // The tick goes away too, because onButtonYes reads isChecked without asking whether the box
    // is enabled.
    if (!other)
        mCheckButton->setChecked(false);
    mCheckButton->setEnabled(other);
}

// LastStore is overwritten for every selected row, so the highest one remains: with rows 0 and 2
// selected, row 2 is preselected next time.
bool CDialogCalStore::onButtonYes()
{
    m_fForUser = mCheckButton->isChecked();
    m_pdest.clear();
    for (int row = 0; row < mCalendarList->count(); ++row)
        if (mCalendarList->item(row)->isSelected() && size_t(row) < m_ptra.size()) {
            m_pdest.push_back(m_ptra[size_t(row)]);
            WriteProfileInt32("Calendar", "LastStore", row);
        }
    // With nothing selected, as in an empty list, the parent calendar becomes the target.
    if (m_pdest.empty() && m_pParentArchive)
        m_pdest.push_back(m_pParentArchive);
    endDialog(DialogResult::OK);
    return true;
}
