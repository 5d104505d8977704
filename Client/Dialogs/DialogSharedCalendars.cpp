/*
 * Manages the calendar shortcuts kept as records in one folder: the user can show, hide, add,
 * rename and remove them. readShortcuts() turns the records into sorted entries, readArchives()
 * stores these in m_sharedArchives, and refill() makes one list row per entry, so a row number is
 * also an index into that vector and both must be rebuilt together. Ticks change only the entries
 * in memory and are written on OK, whereas adding, editing and removing write at once and are not
 * undone by Cancel. Record access runs through awaitWork() on copied values, and checks that the
 * session is still the one the request started with.
 */
#include "Client/Dialogs/DialogSharedCalendars.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/CallConnection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace DialogKit;

namespace {

const QString kSharedLayout = QStringLiteral("DialogSharedCalendars");
const QString kPropertiesLayout = QStringLiteral("DialogSharedCalendarProperties");
constexpr uint32_t kEntryType = 35;
constexpr uint32_t kRightsParameter = 0x2000000;
constexpr uint32_t kManageRights = 0x80 | 0x02;

CDialogBaseView* buildSharedView()
{
    auto* view = new CDialogBaseView;
    auto* warning = named(new QLabel(text("IDS_WARNING_SHAREDCALENDERS"), view), "mWarningView");
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    // A label does not paint its background by default; without this the pale yellow set below
    // would not show.
    warning->setAutoFillBackground(true);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    warning->setPalette(palette);
    // Starts hidden; onDisplay() decides on each showing whether the warning applies.
    warning->setVisible(false);
    auto* caption = named(new QLabel(text("IDC_CALENDAR_CAPTION"), view), "mTopLabel");
    caption->setWordWrap(true);
    auto* list = named(new QListWidget(view), "mCalendarList");
    list->setMinimumSize(240, 160);
    auto* add = named(new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), text("IDC_CALENDAR_ADD"), view), "mAddButton");
    auto* edit = named(new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), text("IDC_CALENDAR_EDIT"), view),
                       "mEditButton");
    auto* remove = named(new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")), text("IDC_CALENDAR_DELETE"), view),
                         "mDeleteButton");
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(image(view, "mImageView", kSheetBitmap26, 7), 0, Qt::AlignTop);
    heading->addWidget(caption, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(list, 1);
    body->addLayout(buttons);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addWidget(warning);
    column->addLayout(heading);
    column->addLayout(body, 1);
    view->setMinimumWidth(420);
    view->adjustSize();
    return view;
}

CDialogBaseView* buildPropertiesView()
{
    auto* view = new CDialogBaseView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->addWidget(label(view, "mNameLink", "IDC_STATIC_ARCHIVE"));
    column->addWidget(named(new QLineEdit(view), "mEditLink"));
    column->addWidget(checkBox(view, "mCheckCalDav", "IDC_CHECK_CALDAV"));
    view->setMinimumWidth(320);
    view->adjustSize();
    return view;
}

// Takes its argument by value because RemoveStrangeChars() changes the string in place; the
// caller's own string stays as it was.
QString cleanName(QString name)
{
    RemoveStrangeChars(name);
    return name;
}

// Looks up one tagged string in the record's text area, bounded by kTextSize, and converts it from
// the DOS Latin character set. If the conversion yields nothing, the result is an empty string.
QString tagString(TSendRec r, int tag)
{
    return CreateStringFromDOSLatin(_getstrbyid(r.Text(), TSendRec::kTextSize, tag)).value_or(QString());
}

}  // namespace

// ---- properties ------------------------------------------------------------------------------------------

CDialogBaseView* CDialogSharedCalendarProperties::loadPropertiesLayout()
{
    // The builder is registered under its name only the first time; later dialogs load the layout
    // already known. This runs while the base class is being constructed, so it must not touch any
    // member of the dialog.
    if (!hasLayout(kPropertiesLayout))
        registerLayout(kPropertiesLayout, buildPropertiesView);
    return loadLayout(kPropertiesLayout);
}

CDialogSharedCalendarProperties::CDialogSharedCalendarProperties()
    : CDialogBase(loadPropertiesLayout(),
                  Setup{kPropertiesLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    mEditLink = view()->findChild<QLineEdit*>(QStringLiteral("mEditLink"));
    mCheckCalDav = view()->findChild<QCheckBox*>(QStringLiteral("mCheckCalDav"));
}

// Copies the values into the controls at display time, so the caller must set the name and the
// mark before runModal().
bool CDialogSharedCalendarProperties::onDisplay()
{
    mEditLink->setText(mStrLinkName);
    mCheckCalDav->setChecked(mCheckedCalDav);
    return CDialogBase::onDisplay();
}

bool CDialogSharedCalendarProperties::onButtonOk()
{
    // The values go back into the members before the base class handles OK, so the caller can read
    // them once runModal() has returned.
    mStrLinkName = mEditLink->text();
    mCheckedCalDav = mCheckCalDav->isChecked();
    return CDialogBase::onButtonOk();
}

// ---- the manager -----------------------------------------------------------------------------------------

CDialogBaseView* CDialogSharedCalendars::loadSharedLayout()
{
    if (!hasLayout(kSharedLayout))
        registerLayout(kSharedLayout, buildSharedView);
    return loadLayout(kSharedLayout);
}

CDialogSharedCalendars::CDialogSharedCalendars(CAccount& account)
    : CDialogBase(loadSharedLayout(),
                  Setup{kSharedLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_account(account)
{
    window()->setWindowTitle(text("IDD_SHAREDCALENDARS"));
    mCalendarList = view()->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
    mAddButton = view()->findChild<QPushButton*>(QStringLiteral("mAddButton"));
    mEditButton = view()->findChild<QPushButton*>(QStringLiteral("mEditButton"));
    mDeleteButton = view()->findChild<QPushButton*>(QStringLiteral("mDeleteButton"));
    mWarningView = view()->findChild<QLabel*>(QStringLiteral("mWarningView"));
    connect(mAddButton, &QPushButton::clicked, this, [this] { onButtonAdd(); });
    connect(mEditButton, &QPushButton::clicked, this, [this] { onButtonEdit(); });
    connect(mDeleteButton, &QPushButton::clicked, this, [this] { onButtonRemove(); });
    // itemChanged reports changes made by code as well as clicks, and changes of text as well as
    // ticks. m_filling marks the ones made by this class, which must not toggle an entry.
    connect(mCalendarList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling)
            toggleRow(mCalendarList->row(item));
    });
}

// Fetches the record numbers of the folder first and then reads each record by its number. That
// number is kept as the entry's position, since later writes and deletions address the record by
// it. Touches no dialog member, which lets it run on the worker.
std::vector<SharedCalendarEntry> CDialogSharedCalendars::readShortcuts(CAccount& account, const QString& folder)
{
    std::vector<SharedCalendarEntry> out;
    CUIntArray numbers;
    account.records().getArchiveRecNos(folder, numbers, kEntryType);
    for (uint32_t i = 0; i < numbers.count(); ++i) {
        TSendRec r;
        const int32_t position = int32_t(numbers.objectAtIndex(i));
        // A record that cannot be read, or whose options lack bit 0x1, is left out without
        // stopping the others.
        if (!account.records().getNewSysRecAbsolute(folder, kEntryType, position, r.bytes(), TSendRec::kSize) || !(r.Options() & 0x1))
            continue;
        SharedCalendarEntry entry;
        entry.archivePath = tagString(r, SR_TAG_FILE_NAME);
        // showName keeps the stored text and is what the list displays; displayName is the cleaned
        // form, used for sorting and as the proposal when editing.
        entry.showName = tagString(r, SR_TAG_SUBJECT);
        entry.displayName = cleanName(entry.showName);
        entry.status = uint16_t(r.Status());
        entry.position = position;
        entry.itemData = entry.status;
        out.push_back(entry);
    }
    // Sorting ignores case. Being stable, it leaves entries with equal names in record order, so
    // they do not swap places between two reads of the same records.
    std::stable_sort(out.begin(), out.end(), [](const SharedCalendarEntry& a, const SharedCalendarEntry& b) {
        return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
    });
    return out;
}

void CDialogSharedCalendars::readArchives()
{
    CAccount* account = &m_account;
    const QString folder = m_strArchive;
    // The session is noted before the work is queued. If another one is current when the worker
    // runs, or the work yields no result, the list becomes empty instead of showing another
    // session's records.
    const std::shared_ptr<CApiAccount> asked = m_account.getApiAccount();
    std::vector<SharedCalendarEntry> fresh =
        awaitWork<std::vector<SharedCalendarEntry>>(window(), [account, asked, folder] {
            return account->isSession(asked) ? readShortcuts(*account, folder) : std::vector<SharedCalendarEntry>{};
        }).value_or(std::vector<SharedCalendarEntry>{});
    // An entry already listed keeps the state it had when the dialog opened.
    for (SharedCalendarEntry& entry : fresh)
        for (const SharedCalendarEntry& old : m_sharedArchives)
            if (old.archivePath.compare(entry.archivePath, Qt::CaseInsensitive) == 0)
                entry.itemData = old.itemData;
    // The vector must be replaced before refill(), which builds the rows from it.
    m_sharedArchives = std::move(fresh);
    refill();
}

void CDialogSharedCalendars::refill()
{
    // Setting flags and check states raises itemChanged. Without the guard, filling in a hidden
    // entry's row could call toggleRow() and change the very status being displayed.
    m_filling = true;
    mCalendarList->clear();
    for (const SharedCalendarEntry& entry : m_sharedArchives) {
        auto* item = new QListWidgetItem(entry.showName, mCalendarList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Either bit alone is enough to untick the row.
        item->setCheckState((entry.status & (kHidden | kInhibited)) ? Qt::Unchecked : Qt::Checked);
    }
    m_filling = false;
}

bool CDialogSharedCalendars::onDisplay()
{
    readArchives();
    // readArchives() carries over the itemData of entries already listed. Resetting it here makes
    // the status at this opening the baseline that OK compares with.
    for (SharedCalendarEntry& entry : m_sharedArchives)
        entry.itemData = entry.status;
    checkButtons();
    CAccount* account = &m_account;
    const QString folder = m_strArchive;
    const std::shared_ptr<CApiAccount> asked = m_account.getApiAccount();
    const uint32_t rights = awaitWork<uint32_t>(window(), [account, asked, folder] {
                                return account->isSession(asked) ? account->files().getEffectiveRights(folder, kRightsParameter) : 0;
                            }).value_or(0);
    // Both bits of 0x82 are needed: rights of 0x80 alone give 0x80 after the mask, which differs
    // from 0x82, and the controls are disabled. A changed session or failed work counts as 0 and
    // has the same effect. This has to come after checkButtons(), which would otherwise enable
    // Edit and Delete again.
    if ((rights & kManageRights) != kManageRights) {
        for (QWidget* w : std::initializer_list<QWidget*>{mAddButton, mEditButton, mDeleteButton, mCalendarList})
            w->setEnabled(false);
    }
    CApplicationDelegate* app = GetCurrentApplication();
    // The warning appears when the preferences have shared calendars switched off; without an
    // application object it stays hidden.
    mWarningView->setVisible(app && !app->preferences().isSharedCalendars());
    return CDialogBase::onDisplay();
}

void CDialogSharedCalendars::checkButtons()
{
    const bool rows = mCalendarList->count() > 0;
    mEditButton->setEnabled(rows);
    mDeleteButton->setEnabled(rows);
}

// Derives the new state from the entry's bits, not from the check box. Ticking clears both bits,
// while unticking sets only kHidden, so an entry that began as inhibited ends up hidden after
// being ticked and unticked. Nothing is written until OK.
void CDialogSharedCalendars::toggleRow(int row)
{
    if (row < 0 || size_t(row) >= m_sharedArchives.size())
        return;
    SharedCalendarEntry& entry = m_sharedArchives[size_t(row)];
    if (entry.status & (kHidden | kInhibited))
        entry.status &= uint16_t(~(kHidden | kInhibited));
    else
        entry.status |= kHidden;
}

bool CDialogSharedCalendars::onButtonOk()
{
    std::vector<SharedCalendarEntry> changed;
    // Comparing with the state at opening leaves out untouched rows and those toggled back: a
    // visible entry that is hidden and shown again has its old status and is not sent. The worker
    // gets copies, so it does not depend on the dialog's vector.
    for (const SharedCalendarEntry& entry : m_sharedArchives)
        if (entry.status != entry.itemData)
            changed.push_back(entry);
    CAccount* account = &m_account;
    const QString folder = m_strArchive;
    const std::shared_ptr<CApiAccount> asked = m_account.getApiAccount();
    // Only the hidden bit travels to the server.
    awaitWork<bool>(window(), [account, asked, folder, changed] {
        for (const SharedCalendarEntry& entry : changed) {
            // Checked again for each entry, so a session change halfway stops the remaining
            // writes.
            if (!account->isSession(asked))
                return false;
            // The last two arguments act as the bits to keep and the bits to add: hiding keeps all
            // and adds kHidden, showing keeps all but kHidden and adds none. Other status bits in
            // the record are thus left alone.
            if (entry.status & kHidden)
                account->records().setSysStatus(folder, kEntryType, entry.position, 0xFFFFFFFF, kHidden);
            else
                account->records().setSysStatus(folder, kEntryType, entry.position, ~uint32_t(kHidden), 0);
        }
        return true;
    });
    return CDialogBase::onButtonOk();
}

// Runs in stages, each of which can end it: choose a folder, look it up, reject duplicates, ask
// for name and mark, create the record. Nothing is written before the last stage, so leaving
// earlier has no effect on the folder.
void CDialogSharedCalendars::onButtonAdd()
{
    CDialogArchiveSelection chooser(&m_account);
    if (chooser.runModal() != DialogResult::OK)
        return;
    // The folder is looked up and named on the worker.
    struct Chosen
    {
        std::shared_ptr<CApiArchive> archive;
        QString shownName;
    };
    CAccount* session = &m_account;
    const QString path = chooser.getSelectedPath();
    const Chosen picked = awaitWork<Chosen>(window(), [session, path] {
                              Chosen out;
                              // An empty path gives no archive, just like a failed lookup, and
                              // adding then ends without a message.
                              out.archive = path.isEmpty() ? nullptr : session->copyArchiveFromID(path);
                              if (out.archive)
                                  out.shownName = cleanName(out.archive->copyDisplayName());
                              return out;
                          }).value_or(Chosen());
    const std::shared_ptr<CApiArchive> chosen = picked.archive;
    if (!chosen)
        return;
    const QString target = chosen->archivePath();
    // The folder that holds the shortcuts counts as a duplicate too, so it cannot be linked into
    // itself. Case is ignored: "Team/Plan" and "team/plan" are the same target.
    bool duplicate = target.compare(m_strArchive, Qt::CaseInsensitive) == 0;
    for (const SharedCalendarEntry& entry : m_sharedArchives)
        duplicate = duplicate || entry.archivePath.compare(target, Qt::CaseInsensitive) == 0;
    if (duplicate) {
        PelquinMessageBox(window(), QStringLiteral("IDS_SHORTCUTALREADYEXISTS"), 16);
        return;
    }
    const QString shownName = picked.shownName;
    CDialogSharedCalendarProperties properties;
    properties.setStrLinkName(shownName);
    if (properties.runModal() != DialogResult::OK)
        return;
    CAccount* account = &m_account;
    const QString folder = m_strArchive;
    const QString linkName = properties.strLinkName();
    const bool calDav = properties.checkedCalDav();
    const std::shared_ptr<CApiAccount> asked = m_account.getApiAccount();
    const int32_t position = awaitWork<int32_t>(window(), [account, asked, folder, target, linkName, calDav] {
                                 if (!account->isSession(asked))
                                     return -1;
                                 const int32_t index = account->records().getArchiveEntryIndex(target, nullptr);
                                 // Each call may have waited long: the session is checked before every one.
                                 if (!account->isSession(asked))
                                     return -1;
                                 const int32_t made = account->records().createShortcutArchive(folder, index, target, linkName, kSymbol);
                                 // Creation and marking are two separate writes. The mark needs a
                                 // valid position, so it is tried only for a positive result, and
                                 // the position is returned whether or not the mark could be set.
                                 if (made > 0 && calDav) {
                                     TSendRec r;
                                     // The mark goes on only over the record as it was read.
                                     if (account->records().getNewSysRecAbsolute(folder, kEntryType, made, r.bytes(), TSendRec::kSize)
                                         && account->isSession(asked)) {
                                         r.b[0] |= uint8_t(kCalDav);
                                         account->records().setSysRecAbsolute(folder, kEntryType, made, r.bytes(), TSendRec::kSize);
                                     }
                                 }
                                 return made;
                             }).value_or(-1);
    // A changed session, work without a result and a refused creation all arrive here as 0 or less
    // and share one message.
    if (position <= 0) {
        PelquinMessageBox(window(), QStringLiteral("IDS_SHORTCUT_NOTCREATED"), 16);
        return;
    }
    // The list is read anew first so that it already contains the shortcut when the callbacks run.
    // checkButtons() follows because the first entry makes Edit and Delete usable.
    readArchives();
    tellMainWindow(1, position);
    checkButtons();
}

// Both callbacks are optional. The kind is 1 after adding and 3 after removing, and the navigator
// is told before the view is refreshed. Renaming does not come through here but uses
// onShortcutRenamed.
void CDialogSharedCalendars::tellMainWindow(int kind, int32_t position)
{
    if (onNavigatorUpdate)
        onNavigatorUpdate(m_strArchive, kind, position);
    if (onViewRefresh)
        onViewRefresh();
}

void CDialogSharedCalendars::onButtonEdit()
{
    const int row = mCalendarList->currentRow();
    // currentRow() is -1 when no row is current, even if the list has rows and the button is
    // enabled.
    if (row < 0 || size_t(row) >= m_sharedArchives.size())
        return;
    // This refers into m_sharedArchives and is used until the end of the method, so nothing in
    // between may call readArchives(), which replaces the vector.
    SharedCalendarEntry& entry = m_sharedArchives[size_t(row)];
    CDialogSharedCalendarProperties properties;
    properties.setStrLinkName(entry.displayName);
    properties.setCheckedCalDav(entry.status & kCalDav);
    if (properties.runModal() != DialogResult::OK)
        return;
    CAccount* account = &m_account;
    const QString folder = m_strArchive;
    const QString linkName = properties.strLinkName();
    const bool calDav = properties.checkedCalDav();
    const int32_t position = entry.position;
    const std::optional<uint16_t> status =
        awaitWork<std::optional<uint16_t>>(window(), [account, asked = m_account.getApiAccount(), folder, position, linkName,
                                                      calDav]() -> std::optional<uint16_t> {
            if (!account->isSession(asked))
                return std::nullopt;
            TSendRec r;
            // An unread record is never written back.
            if (!account->records().getNewSysRecAbsolute(folder, kEntryType, position, r.bytes(), TSendRec::kSize))
                return std::nullopt;
            SetSRSubjectUnicode(&r, linkName);
            // Only the kCalDav bit follows the check box; the other bits are those just read from
            // the record, not the dialog's possibly unsaved ones.
            r.setStatus(calDav ? (r.Status() | kCalDav) : (r.Status() & ~uint32_t(kCalDav)));
            // The session is checked once more between reading and writing, and only an answer of
            // exactly 1 counts as written.
            if (!account->isSession(asked) || account->records().setSysRecAbsolute(folder, kEntryType, position, r.bytes(), TSendRec::kSize) != 1)
                return std::nullopt;
            return uint16_t(r.Status());
        }).value_or(std::nullopt);
    if (!status) {
        PelquinMessageBox(window(), QStringLiteral("IDS_SHORTCUT_NOTCHANGED"), 16);
        return;
    }
    entry.showName = linkName;
    // Takes over just the kCalDav bit from the stored record. If the user has unticked the row but
    // not pressed OK, the entry has kHidden and the record does not; copying the whole status
    // would lose that pending change.
    entry.status = uint16_t((entry.status & ~kCalDav) | (*status & kCalDav));
    // setText() raises itemChanged as well; unguarded, a rename would also toggle the row between
    // shown and hidden.
    m_filling = true;
    mCalendarList->item(row)->setText(linkName);
    m_filling = false;
    if (onShortcutRenamed)
        onShortcutRenamed(m_strArchive, entry.archivePath, linkName);
}

void CDialogSharedCalendars::onButtonRemove()
{
    const int row = mCalendarList->currentRow();
    // The row is tested first, so the question is not asked when nothing is selected.
    if (row >= 0 && size_t(row) < m_sharedArchives.size()
        && PelquinMessageBox(window(), QStringLiteral("IDS_ATTQUESTIONDELETE2"), 76) == DialogResult::OK) {
        CAccount* account = &m_account;
        const QString folder = m_strArchive;
        // Copied out before the deletion because readArchives() replaces the vector, while
        // tellMainWindow() still needs the old position afterwards.
        const int32_t position = m_sharedArchives[size_t(row)].position;
        const std::shared_ptr<CApiAccount> asked = m_account.getApiAccount();
        const bool removed = awaitWork<bool>(window(), [account, asked, folder, position] {
                                 if (!account->isSession(asked))
                                     return false;
                                 const std::optional<int32_t> answer = account->records().Directory(1, folder, uint32_t(position), 1);
                                 // No answer and an answer of 0 both mean not removed; the list
                                 // then stays as it is and the main window is not told.
                                 return answer && *answer != 0;
                             }).value_or(false);
        if (removed) {
            readArchives();
            tellMainWindow(3, position);
        }
    }
    // Runs on every path; after the last entry is removed it disables Edit and Delete.
    checkButtons();
}
