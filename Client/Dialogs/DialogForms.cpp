/*
 * Lets the user pick a form template from an archive and hands its text on, for instance to start
 * a new message. The dialog loads in a chain: the constructor asks the worker for the archives,
 * selecting an archive loads its entries, and selecting an entry loads its description. Each step
 * ends by selecting a row, which sets off the next one through the selection signals. Numbered
 * requests drop results that arrive after the user has moved on, and m_pending counts the requests
 * still open. ChooseFormText() runs the dialog, then reads the chosen file with a worker of its
 * own.
 */
#include "Client/Dialogs/DialogForms.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/AccountSettings.h"
#include "Client/Application.h"
#include "Client/MainViewWindows.h"
#include "Client/CustomControls/CustomCells.h"
#include "Client/Dialogs/Base/DialogFit.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/MessageText.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QCollator>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

using namespace DialogKit;

namespace {

// Server profile key under which onOK() keeps the path of the last archive used and
// selectRememberedArchive() looks it up.
const char* const kLastArchiveKey = "LastTemplateArchive";
constexpr uint32_t kSharedIcon = 24;
constexpr uint32_t kPersonalIcon = 25;
constexpr uint32_t kShortcutIcon = 6;
// Names longer than this are cut to kCutName characters plus three dots, which makes 33 again: a
// name of 33 characters is shown whole, one of 34 as 30 and the dots.
constexpr int kLongName = 33;
// Room of the archive list beside its column (frame and scroller), and of a row beside its icon and text.
constexpr int kArchiveListRoom = 24;
constexpr int kArchiveRowRoom = 16;
constexpr int kMaxArchiveColumn = 320;
constexpr int kCutName = 30;
// Read flags of the template's property file.
constexpr uint32_t kPropertyReadFlags = 2;
// Room beyond the stored length, as the description has always been read.
constexpr uint32_t kDescriptionSlack = 200;

QIcon symbolIcon(uint32_t cell)
{
    return QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImagewithToolbar(kSheetSymbols, int16_t(cell))));
}

// Rows of the archive list. The shown name may be cut, so the tooltip is made from the full one;
// the edit role hands out the whole item.
class ArchiveModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

protected:
    QVariant objectValue(const QVariant& item, int, int, int role) const override
    {
        const auto row = item.value<CFormsArchiveItem>();
        if (role == Qt::DisplayRole)
            return CFormsTableView::shownName(row.strDisplayName);
        if (role == Qt::ToolTipRole)
            return PlainText::toolTip(row.strDisplayName);
        if (role == Qt::DecorationRole)
            return symbolIcon(row.nIcon);
        if (role == Qt::EditRole)
            return item;
        return {};
    }
};

// Rows of the entry list, with the name as text and the whole item under the edit role. The first
// column's header also answers the user role with the column's identifier.
class EntryModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
            return CFormsEntryTableView::kColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }

protected:
    QVariant objectValue(const QVariant& item, int, int, int role) const override
    {
        if (role == Qt::DisplayRole)
            return item.value<CFormsEntry>().strDisplayName;
        if (role == Qt::EditRole)
            return item;
        return {};
    }
};

CDialogBaseView* buildFormsView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 14, 16, 12);
    auto* header = named(new QLabel(view), "m_HeaderMultiLabel");
    header->setWordWrap(true);
    // Plain text, because QLabel otherwise guesses the format and would render tags in the text as
    // markup. The same holds for the description below, which comes from a template's property
    // file.
    header->setTextFormat(Qt::PlainText);
    grid->addWidget(header, 0, 0, 1, 2);
    auto* archives = named(CBaseTableView::create<CFormsTableView>(view), "m_ArchiveList");
    // Only a starting width; fitWidth() replaces it once the names are known.
    archives->setFixedWidth(CFormsTableView::kColumnWidth + kArchiveListRoom);
    archives->setMinimumHeight(260);
    // Spans two rows, so that the archive list stands beside both the entries and the description.
    grid->addWidget(archives, 1, 0, 2, 1);
    auto* entries = named(CBaseTableView::create<CFormsEntryTableView>(view), "m_EntryList");
    entries->setMinimumSize(320, 180);
    grid->addWidget(entries, 1, 1);
    auto* box = named(new QGroupBox(view), "m_DescriptionBox");
    auto* inBox = new QVBoxLayout(box);
    auto* description = named(new QLabel(box), "m_DescriptionMultiLabel");
    description->setWordWrap(true);
    description->setTextFormat(Qt::PlainText);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setMinimumHeight(60);
    inBox->addWidget(description);
    grid->addWidget(box, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    view->adjustSize();
    return view;
}

QString tagText(const TSendRec& record, uint16_t tag)
{
    // Works on a copy, so that the caller's record stays as it is. The tagged text is stored in a
    // DOS character set and is converted for display.
    TSendRec copy = record;
    QString text;
    ConvertDOSLatinUTF8(_getstrbyid(copy.Text(), TSendRec::kTextSize, tag), text);
    return text;
}

bool hidden(const TSendRec& record)
{
    return (record.Status() & CDialogForms::kHiddenStatus) != 0;
}

// The records of a type in the archive, with their positions.
std::vector<std::pair<int32_t, TSendRec>> readRecords(CAccount& session, const QString& path, const CUIntArray& numbers,
                                                      uint32_t type)
{
    std::vector<std::pair<int32_t, TSendRec>> records;
    for (uint32_t i = 0; i < numbers.count(); ++i) {
        const int32_t position = int32_t(numbers.objectAtIndex(i));
        // A fresh record for each position, so that nothing of the previous one is left in it. A
        // record that cannot be read is skipped; the result may thus be shorter than numbers,
        // which is why each record carries its position.
        TSendRec record;
        if (session.records().getNewSysRecAbsolute(path, type, position, record.bytes(), uint32_t(TSendRec::kSize)))
            records.emplace_back(position, record);
    }
    return records;
}

void selectOnly(CBaseTableView* list, int row)
{
    // Replaces the selection by this one row. The lists' selection signals are connected to the
    // dialog, so the call also loads what depends on the row.
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace

// ---- lists ------------------------------------------------------------------------------------------

QString CFormsTableView::shownName(const QString& name)
{
    return name.size() > kLongName ? name.left(kCutName) + QStringLiteral("...") : name;
}

CFormsTableView::CFormsTableView(QWidget* parent) : CBaseTableView(parent, new ArchiveModel) {}

void CFormsTableView::initializeList()
{
    auto* cell = new QStyledItemDelegate(this);
    setUpSingleColumn(cell, kColumnWidth);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setWordWrap(true);
}

CFormsArchiveItem CFormsTableView::rowAt(int row) const
{
    // A negative row is caught before the cast, which would turn -1 into 4294967295. A row that
    // does not exist gives an empty item instead of failing.
    const std::optional<QVariant> item = row >= 0 ? copyItemAtIndex(uint32_t(row)) : std::nullopt;
    return item ? item->value<CFormsArchiveItem>() : CFormsArchiveItem{};
}

void CFormsTableView::fitWidth()
{
    const QFontMetrics metrics(font());
    int column = kColumnWidth;
    // Measures the names as shown, after cutting, plus icon and margin. The column never gets
    // narrower than kColumnWidth before the upper limit is applied.
    for (uint32_t row = 0; row < itemCount(); ++row)
        column = std::max(column, metrics.horizontalAdvance(shownName(rowAt(int(row)).strDisplayName)) + iconSize().width()
                                      + kArchiveRowRoom);
    // A name 400 pixels wide would need more than 320, so the column stops at 320 and the list
    // becomes 344 wide with its frame and scroller.
    column = std::min(column, kMaxArchiveColumn);
    setColumnWidth(0, column);
    setFixedWidth(column + kArchiveListRoom);
}

CFormsEntryTableView::CFormsEntryTableView(QWidget* parent) : CBaseTableView(parent, new EntryModel) {}

void CFormsEntryTableView::initializeList()
{
    auto* cell = new CToolbarImageWithTextFieldCell(this);
    cell->setImageToolbar(kSheetSymbols);
    cell->setImageIndex(kRowImage);
    setUpSingleColumn(cell, 50);
}

CFormsEntry CFormsEntryTableView::rowAt(int row) const
{
    // Same rule as in the archive list: a negative or absent row gives an empty entry.
    const std::optional<QVariant> item = row >= 0 ? copyItemAtIndex(uint32_t(row)) : std::nullopt;
    return item ? item->value<CFormsEntry>() : CFormsEntry{};
}

void CFormsEntryTableView::fitColumn()
{
    const QFontMetrics metrics(font());
    int width = 50;
    // The 12 and 24 pixels leave room beside the icon and the text. Unlike the archive column this
    // one has no upper limit, so a long name makes it wider than the list.
    for (uint32_t row = 0; row < itemCount(); ++row)
        width = std::max(width, metrics.horizontalAdvance(rowAt(int(row)).strDisplayName) + iconSize().width() + 12 + 24);
    setColumnWidth(0, width);
}

// ---- rows -------------------------------------------------------------------------------------------

std::vector<CFormsArchiveItem> CDialogForms::archiveRows(const QString& name, const QString& path, uint32_t icon,
                                                         std::vector<TSendRec> shortcuts)
{
    // The archive itself is the first row and its shortcuts follow in the order they were read. A
    // shortcut's subject becomes the shown name and its file name the archive path that is opened
    // when the row is selected.
    std::vector<CFormsArchiveItem> rows{{name, path, icon, false}};
    for (const TSendRec& shortcut : shortcuts) {
        QString target, subject;
        TSendRec copy = shortcut;
        GetSRFileNameUnicode(&copy, target);
        GetSRSubjectUnicode(&copy, subject);
        // Shortcuts to these two targets and hidden ones are left out of the list.
        if (target == kAppsTarget || target == kIncludeTarget || hidden(shortcut))
            continue;
        rows.push_back({subject, target, kShortcutIcon, false});
    }
    return rows;
}

std::vector<CFormsEntry> CDialogForms::entryRows(const std::vector<std::pair<int32_t, TSendRec>>& records,
                                                 const QString& noSubject)
{
    std::vector<CFormsEntry> rows;
    for (const auto& [position, record] : records) {
        if (hidden(record))
            continue;
        QString name;
        TSendRec copy = record;
        GetSRSubjectUnicode(&copy, name);
        // The substitute is set before the clean-up, so it goes through RemoveStrangeChars() like
        // a real subject.
        if (name.isEmpty())
            name = noSubject;
        RemoveStrangeChars(name);
        rows.push_back({position, tagText(record, SR_TAG_FILE_NAME), name, record});
    }
    // Sorts by the rules of the locale and without regard to case. The sort is stable, so "Form"
    // and "form" keep the order in which their records were read.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const CFormsEntry& a, const CFormsEntry& b) {
        return collator.compare(a.strDisplayName, b.strDisplayName) < 0;
    });
    return rows;
}

// ---- dialog -----------------------------------------------------------------------------------------

CDialogBaseView* CDialogForms::loadFormsLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildFormsView);
    return loadLayout(kLayout);
}

CDialogForms::CDialogForms(CAccount& account)
    : CDialogBase(loadFormsLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_Account(account),
      m_worker(new CSessionWorker(this))
{
    // The worker needs its session before the first run() below.
    m_worker->setSession(&account);
    m_HeaderMultiLabel = view()->findChild<QLabel*>(QStringLiteral("m_HeaderMultiLabel"));
    m_DescriptionMultiLabel = view()->findChild<QLabel*>(QStringLiteral("m_DescriptionMultiLabel"));
    m_DescriptionBox = view()->findChild<QGroupBox*>(QStringLiteral("m_DescriptionBox"));
    m_ArchiveList = view()->findChild<CFormsTableView*>(QStringLiteral("m_ArchiveList"));
    m_EntryList = view()->findChild<CFormsEntryTableView*>(QStringLiteral("m_EntryList"));
    m_HeaderMultiLabel->setText(text("IDS_FORMS_INFO_TEXT"));
    window()->setTitle(text("IDS_FORMS_WINDOWHEADER"));
    m_DescriptionMultiLabel->clear();
    // Connected before the archives are requested, because the first row selected after loading
    // has to start the loading of its entries.
    connect(m_ArchiveList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onSelectionChangeListArchive(); });
    connect(m_EntryList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onItemChangeListEntrys(); });

    // The texts are fetched here and copied into the work, which uses neither the dialog nor its
    // widgets.
    const QString shared = text("IDS_GLOBALADDRBOOK");
    const QString personal = text("IDS_PERSONALADDRBOOK");
    // Raised before run() and lowered once per request: in the result callback, in the failure
    // callback, or below when run() answers false. A path that misses it would leave the count
    // wrong for good.
    ++m_pending;
    const bool started = m_worker->run<std::vector<CFormsArchiveItem>>(
        0,
        [shared, personal](CAccount& session) {
            std::vector<CFormsArchiveItem> rows;
            const std::pair<SpecialArchive, std::pair<QString, uint32_t>> archives[] = {
                {SpecialArchive::SharedTemplates, {shared, kSharedIcon}},
                {SpecialArchive::Templates, {personal, kPersonalIcon}},
            };
            // The shared archive and its shortcuts come first, then the personal ones. An archive
            // without a path is skipped together with its shortcuts.
            for (const auto& [number, look] : archives) {
                QString path;
                session.getSpecialArchive(number, path);
                if (path.isEmpty())
                    continue;
                CUIntArray numbers;
                session.records().getArchiveRecNos(path, numbers, CAccount::kEntryType);
                std::vector<TSendRec> shortcuts;
                for (auto& [position, record] : readRecords(session, path, numbers, CAccount::kEntryType))
                    shortcuts.push_back(record);
                for (CFormsArchiveItem& row : archiveRows(look.first, path, look.second, std::move(shortcuts)))
                    rows.push_back(std::move(row));
            }
            return rows;
        },
        [this](std::vector<CFormsArchiveItem> rows) {
            --m_pending;
            QList<QVariant> items;
            for (const CFormsArchiveItem& row : rows)
                items.append(QVariant::fromValue(row));
            // The order matters: the width is measured from the added items, and the remembered
            // archive can only be found among them.
            m_ArchiveList->addItems(items);
            m_ArchiveList->fitWidth();
            // The list grew to its names: the window grows with it, so that the forms beside it fit.
            DialogKit::growToFitView(*this);
            selectRememberedArchive();
        },
        [this] { --m_pending; });
    if (!started)
        --m_pending;
}

CDialogForms::~CDialogForms() = default;

void CDialogForms::selectRememberedArchive()
{
    if (m_ArchiveList->itemCount() == 0)
        return;
    QString remembered;
    m_Account.settings().getServerProfileString(kLastArchiveKey, QString(), remembered);
    // Falls back to the first row when nothing is remembered or the remembered archive is no
    // longer in the list. The paths are compared exactly, including case.
    int chosen = 0;
    if (!remembered.isEmpty())
        for (uint32_t row = 0; row < m_ArchiveList->itemCount(); ++row)
            if (m_ArchiveList->rowAt(int(row)).strArchive == remembered) {
                chosen = int(row);
                break;
            }
    selectOnly(m_ArchiveList, chosen);
}

void CDialogForms::onSelectionChangeListArchive()
{
    const CBaseTableView::IndexSet selected = m_ArchiveList->selectedRowIndexes();
    // The old entries and description go at once, so that they do not stand beside the new archive
    // while its entries load.
    m_EntryList->removeAllItems();
    m_DescriptionMultiLabel->clear();
    if (selected.empty())
        return;
    const QString path = m_ArchiveList->rowAt(int(*selected.begin())).strArchive;
    const QString noSubject = text("IDS_WITHOUTSUBJECT");
    // Tells this request from later ones. If archive A starts request 1 and B then starts request
    // 2, the rows of A arrive with 1, which differs from 2, and are dropped.
    const uint64_t request = ++m_entriesRequest;
    ++m_pending;
    const bool started = m_worker->run<std::vector<CFormsEntry>>(
        0,
        [path, noSubject](CAccount& session) {
            // Without the read right the list stays empty and no records are asked for.
            if (!(session.files().getEffectiveRights(path, kRightsMask) & kReadRight))
                return std::vector<CFormsEntry>{};
            CUIntArray numbers;
            session.records().getArchiveDatRecNos(path, numbers, kEntryFilter, 0, kMaxEntries, CAccount::kItemType);
            return entryRows(readRecords(session, path, numbers, CAccount::kItemType), noSubject);
        },
        [this, request](std::vector<CFormsEntry> rows) {
            // Counted down before the check, because an outdated result ends its request as well.
            --m_pending;
            if (request != m_entriesRequest)
                return;
            QList<QVariant> items;
            for (const CFormsEntry& row : rows)
                items.append(QVariant::fromValue(row));
            m_EntryList->removeAllItems();
            m_EntryList->addItems(items);
            m_EntryList->fitColumn();
            // Selecting the first entry makes onItemChangeListEntrys() load its description. An
            // empty archive leaves the description blank.
            if (!items.isEmpty())
                selectOnly(m_EntryList, 0);
        },
        [this] { --m_pending; });
    if (!started)
        --m_pending;
}

void CDialogForms::onItemChangeListEntrys()
{
    // Cleared first, so that the description of the previous entry is not shown for the new one or
    // when nothing is selected.
    m_DescriptionMultiLabel->clear();
    const CBaseTableView::IndexSet selected = m_EntryList->selectedRowIndexes();
    if (selected.empty())
        return;
    const QString file = m_EntryList->rowAt(int(*selected.begin())).strFile;
    // Works like the entries request: only the description of the entry selected last reaches the
    // label.
    const uint64_t request = ++m_descriptionRequest;
    ++m_pending;
    const bool started = m_worker->run<QString>(
        1,
        [file](CAccount& session) {
            QString full;
            session.files().checkMakeLocalPath(file, full);
            // Replaces the extension by ".0tx". A dot counts only after the last slash:
            // "C:\a.b\form.dfm" becomes "C:\a.b\form.0tx", and "C:\a.b\form", whose only dot is in
            // the folder name, gets the extension added.
            const qsizetype dot = full.lastIndexOf(QLatin1Char('.'));
            const qsizetype slash = std::max(full.lastIndexOf(QLatin1Char('\\')), full.lastIndexOf(QLatin1Char('/')));
            full = (dot > slash ? full.left(dot) : full) + QStringLiteral(".0tx");
            // Declared before the property file, so that it is destroyed after it and the handle
            // outlives what was opened with it.
            const CApiHandlePtr handle = session.getApiHandle();
            PropertyFile property(SLOpenProperty(handle.get(), full, kPropertyReadFlags));
            if (!property)
                return QString();
            int32_t continuation = 0;
            // The first call passes no buffer and only asks for the length. A length of 0 or less
            // means there is no description to show.
            const int32_t length = SLReadStringProperty(property.get(), kDescriptionProperty, nullptr, 0, &continuation, 0);
            if (length <= 0)
                return QString();
            // Filled with zeros, so that the text is followed by an end mark. A length of 300
            // gives a buffer of 500 bytes.
            QByteArray buffer(qsizetype(length) + qsizetype(kDescriptionSlack), '\0');
            // The first call was given this variable too, so it is reset to read from the start
            // again.
            continuation = 0;
            const int32_t read = SLReadStringProperty(property.get(), kDescriptionProperty, buffer.data(),
                                                      uint32_t(buffer.size()), &continuation, 0);
            if (read <= 0)
                return QString();
            return CreateStringFromDOSLatin(buffer.constData()).value_or(QString());
        },
        [this, request](QString description) {
            --m_pending;
            if (request == m_descriptionRequest)
                m_DescriptionMultiLabel->setText(description);
        },
        [this] { --m_pending; });
    if (!started)
        --m_pending;
}

bool CDialogForms::onOK()
{
    // The archive is remembered even when no entry is selected. The template, its record and the
    // flag are taken over only when both lists have a selection; otherwise the template file keeps
    // its former value.
    const CBaseTableView::IndexSet archive = m_ArchiveList->selectedRowIndexes();
    if (!archive.empty())
        m_Account.settings().writeServerProfileString(kLastArchiveKey, m_ArchiveList->rowAt(int(*archive.begin())).strArchive);
    const CBaseTableView::IndexSet entry = m_EntryList->selectedRowIndexes();
    if (!entry.empty() && !archive.empty()) {
        const CFormsEntry row = m_EntryList->rowAt(int(*entry.begin()));
        m_strTemplateFile = row.strFile;
        m_fDfml = m_ArchiveList->rowAt(int(*archive.begin())).fDfml;
        m_SR = row.record;
    }
    return CDialogBase::onOK();
}

// Answers false when the dialog ends without OK, and done is then not called. True means that the
// dialog was confirmed, not that done has already run: with a template chosen, the text arrives
// later through the worker.
bool ChooseFormText(CAccount& account, QObject* owner, bool html, std::function<void(const QString& text)> done)
{
    QString file;
    {
        // The inner block destroys the dialog and its worker before the chosen file is read; only
        // the file name is carried over.
        CDialogForms dialog(account);
        if (dialog.runModal() != DialogResult::OK)
            return false;
        file = dialog.strTemplateFile();
    }
    // OK without a chosen template is a valid answer and gives an empty text right away.
    if (file.isEmpty()) {
        done(QString());
        return true;
    }
    // Made for this one request. The owner is its parent, so it outlives this function but not the
    // owner.
    auto* worker = new CSessionWorker(owner);
    worker->setSession(&account);
    const QPointer<CSessionWorker> guard(worker);
    const bool started = worker->run<QString>(
        0,
        [file, html](CAccount& session) {
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            const auto form = std::dynamic_pointer_cast<CApiMailItem>(CreateMailItemFromFileName(api.get(), file));
            QString text;
            // GetContent() has to stand first, because it fills text and must run for either value
            // of html. Any answer but 2 is treated as plain text, which is escaped when HTML was
            // asked for.
            if (GetContent(form.get(), html, text) != 2 && html) {
                QString escaped;
                PreparePlainTextBodyForHtml(text, escaped);
                text = escaped;
            }
            return text;
        },
        [guard, done](QString text) {
            // deleteLater() waits for the event loop, so that the worker is not destroyed inside
            // its own callback.
            guard->deleteLater();
            done(text);
        },
        [guard] { guard->deleteLater(); });
    // No callback is left to remove a worker that did not start, so it is deleted here.
    if (!started)
        delete worker;
    return true;
}

void InstallFormsCommand(CApplicationDelegate& app)
{
    app.services().commands[QStringLiteral("showFormsDialog:")] = [&app] {
        // Looked up at each call and not when the command is installed, since the account may be
        // absent or another one by then.
        CAccount* account = app.getAccount();
        if (!account)
            return;
        ChooseFormText(*account, &app, true, [](const QString& form) {
            // Looked up when the text arrives; without an installed function the text is dropped.
            const auto& start = MainViewWindows::installed().startMessageEx;
            if (!start)
                return;
            NewMessageStart message;
            message.html = form;
            // The flag goes only with a real form text. OK without a template still starts a
            // message, with an empty body and the flags left as they are.
            if (!form.isEmpty())
                message.flags = 0x004;
            start(message);
        });
    };
}
