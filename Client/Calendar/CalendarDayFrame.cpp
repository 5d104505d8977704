/*
 * Shows the appointments of one day beside a column of month controls and keeps both on the same
 * date. setArchive() finds the calendars and setDayViewDate() sets the day; startLoad() needs both
 * and has the worker read the records, which insertRecords() expands into the entries that the day
 * view draws. Reads run on the worker and their results are applied in a second step, so counters
 * tell a result that is still wanted from one that has been overtaken. An entry's archiveID is its
 * index in m_calendars, where 0 is the user's chosen calendar, and its entry number is its index
 * in m_entries. Commands leave as signals, except for labels, which are written here.
 */
#include "Client/Calendar/CalendarDayFrame.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/AccountSettings.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/Calendar/HolidayCache.h"
#include "Client/Calendar/MonthControl.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "Client/ClientContentViews/MessageListSettings.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

constexpr int32_t kDay = 86400;
constexpr int kLoadPriority = 5;

// A stored choice outside 0 to 5 counts as 4, the same as no stored choice, so that the index
// always fits the six entries of the menu.
int granularityIndex()
{
    const int g = GetProfileInt32("Calendar", "Granularity", 4);
    return g < 0 || g > 5 ? 4 : g;
}

}  // namespace

CCalendarDayFrame::CCalendarDayFrame(CAccount* session, QWidget* parent)
    : QWidget(parent), m_session(session), m_worker(new CSessionWorker(this)), m_dayView(new CalendarViewDay(this))
{
    setObjectName(QStringLiteral("calendarPane"));
    m_worker->setSession(session);
    // The slot size is static state of the layout class and not of this pane. It is set before the
    // first entries are made, because insertRecords() expands records by the minutes of a slot.
    CCalendarViewDayLayout::setMaxItems(CCalendarViewDayLayout::maxItemsForGranularity(granularityIndex()));
    m_dayView->setEntries(&m_entries);
    CCalendarEntryDay::DrawContext context;
    if (session) {
        context.entry.userId = uint32_t(session->getUserID());
    }
    // Packs the colour with red in the lowest byte: red 255, green 128 and blue 0 give 0x0080FF.
    context.calendarColour = [this](int32_t index) -> uint32_t {
        const QColor c = ColorCustom::calendarColorLableCol(index);
        return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    };
    m_dayView->setDrawContext(context);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    for (int i = 0; i < kMonthControls; ++i) {
        auto* control = new MonthControl(column);
        control->setObjectName(QStringLiteral("monthControl%1").arg(i));
        control->setFixedSize(kMonthControlSize, kMonthControlSize);
        // The controls stay disabled until setDayViewDate() gives them a month and a selected day.
        control->setEnabled(false);
        columnLayout->addWidget(control);
        m_controls[size_t(i)] = control;
        connect(control, &MonthControl::dateSelected, this, [this, i](const QDate& date) {
            alignControls(i, date, true);
            setDayViewDate(QDateTime(date, QTime(0, 0)));
            PostMainThreadMessage(kNotifyCalendar, kCalendarSelectionChanged, -1, this);
        });
        // Leafing to another month moves the neighbouring controls along but leaves the shown day
        // and its entries alone, unlike a click on a date above.
        connect(control, &MonthControl::monthChanged, this, [this, i](const QDate& month) { alignControls(i, month, false); });
    }
    columnLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("monthControls"));
    scroll->setWidget(column);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kMonthControlSize + scroll->verticalScrollBar()->sizeHint().width() + 3);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_dayView, 1);
    layout->addWidget(scroll);

    connect(m_dayView, &CalendarViewDay::selectionChanged, this,
            [this](int number) { PostMainThreadMessage(kNotifyCalendar, kCalendarSelectionChanged, number, this); });
    connect(m_dayView, &CalendarViewDay::contextMenuRequested, this, &CCalendarDayFrame::showContextMenu);
    connect(m_dayView, &CalendarViewDay::executeRequested, this, [this](CCalendarEntryDay* entry, int where) {
        Q_EMIT executeRequested(entry ? itemFor(*entry) : nullptr, where);
        // An entry opens; free time starts a new appointment for the selected range.
        if (entry)
            Q_EMIT itemsAction(MessageGridAction::Open, {rowFor(*entry)});
        else
            Q_EMIT newItemRequested(IMainView::NewItem::Calendar);
    });
}

CCalendarDayFrame::~CCalendarDayFrame() = default;

// ---- Calendars and entries ---------------------------------------------------------------------------------

void CCalendarDayFrame::setArchive(const CArchiveTreeCtrlData& node, uint32_t, uint32_t, bool)
{
    // The calendar itself is entered at once, so a day chosen before the worker answers can
    // already be read from it. The shared calendars, the rights and the label names follow in the
    // second step.
    m_archive = node;
    m_calendars.clear();
    CalendarSource own;
    own.path = node.archivePath();
    own.showName = node.displayName();
    m_calendars.push_back(own);
    m_labelNames.clear();
    m_entries.removeAllObjects();
    m_allEntries.removeAllObjects();
    m_dayView->refresh(false);
    const CApplicationDelegate* app = GetCurrentApplication();
    const bool shared = !app || app->preferences().isSharedCalendars();
    struct Calendars {
        std::vector<CalendarSource> all;
        QStringList labels;
    };
    // A day chosen meanwhile is read again once the calendars are known.
    const uint64_t generation = ++m_calendarGeneration;
    m_worker->run<Calendars>(
        kLoadPriority,
        [own, shared](CAccount& account) {
            Calendars c;
            // The own calendar must stay first: calendarIndexOf() answers 0 for an empty path,
            // addNewItemsWithPositions() reads from the front of the list, and the shared show
            // name is given for indexes above 0.
            c.all.push_back(own);
            if (shared) {
                std::vector<CalendarSource> found = CalendarDayLoader::readSharedCalendars(account, own.path, false);
                c.all.insert(c.all.end(), found.begin(), found.end());
            }
            for (CalendarSource& source : c.all)
                source.mayChange = CalendarDayLoader::mayChange(account, source.path);
            account.settings().loadCalendarLabelText(own.path, c.labels);
            return c;
        },
        [this, generation](Calendars c) {
            // Another archive was set while this one was being read; its own result will fill the
            // list.
            if (generation != m_calendarGeneration)
                return;
            m_calendars = std::move(c.all);
            m_labelNames = std::move(c.labels);
            startLoad();
        });
}

// The start of the shown day in local time, with any fraction dropped. Records are expanded and
// tested against this value, while startLoad() passes the unconverted day start to the reader.
int32_t CCalendarDayFrame::viewDayStart() const
{
    return int32_t(int64_t(std::trunc(DateCustom::convertToLocal(double(m_dayView->dayStart())))));
}

// Reads the shown day anew. The call has no effect while the day or the calendars are still
// unknown, so the two may be set in either order: setArchive() calls this again when its calendars
// have arrived.
void CCalendarDayFrame::startLoad()
{
    if (m_dayView->dayStart() < 0 || m_calendars.empty())
        return;
    // Raising the counter also drops the results of added and changed entries that are still under
    // way, since they compare the same counter. The read of the whole day started here takes their
    // place.
    const uint64_t generation = ++m_generation;
    const MessageListSettings settings = MessageListSettings::fromApplication();
    const uint32_t limit = settings.allEntries ? CalendarDayLoader::kNoLimit : settings.maximalDisplayEntries;
    const uint32_t from = uint32_t(m_dayView->dayStart());
    const uint32_t to = from + kDay;
    const uint32_t filter = settings.displayFilter;
    // The worker gets its own copy, because m_calendars may be replaced while the read runs.
    std::vector<CalendarSource> calendars = m_calendars;
    m_worker->run<CalendarDayRecords>(
        kLoadPriority,
        [calendars, from, to, filter, limit](CAccount& account) {
            // A limit of 0 in the settings counts as no limit, not as no entries.
            return CalendarDayLoader::readRecords(account, calendars, from, to, filter, limit == 0 ? CalendarDayLoader::kNoLimit : limit);
        },
        [this, generation](CalendarDayRecords read) {
            if (generation != m_generation)
                return;
            // The old entries are removed here and not when the read starts, so a plain update
            // keeps the day filled until its new contents are at hand.
            m_entries.removeAllObjects();
            m_allEntries.removeAllObjects();
            m_dayView->refresh(false);
            insertRecords(read.records);
            // An active search is applied again to the fresh entries. m_allEntries was emptied
            // above, so search() takes the new entries as its full set and not those of the last
            // read.
            if (m_search)
                search(m_search, 0);
            ++m_loadsDone;
            Q_EMIT entriesLoaded();
        });
}

// Expands records into the entries of the shown day and adds them in one go. The calls from
// startLoad(), addNewItemsWithPositions() and updateEntry() share this path, so the deletion check
// and the numbering hold for each of them.
void CCalendarDayFrame::insertRecords(const std::vector<CalendarDayRecord>& records)
{
    const int32_t day = viewDayStart();
    const int32_t minutes = CCalendarViewDayLayout::minutesPerSlot();
    std::vector<CSortedCalendarEntries::Entry> added;
    added.reserve(records.size());
    for (const CalendarDayRecord& record : records) {
        // A record whose calendar index is outside the present list has no source to expand with.
        // One that was deleted after its read had been asked for is passed over, or it would
        // appear again.
        if (record.calendar < 0 || size_t(record.calendar) >= m_calendars.size()
            || m_deletedBeforeReadsEnd.count({record.calendar, uint32_t(record.record.recno())}))
            continue;
        // One record may give several entries, as a series can have more than one occurrence in
        // the day.
        for (auto& entry : CalendarDayLoader::expandForDay(record, m_calendars[size_t(record.calendar)], day, minutes))
            added.push_back(std::move(entry));
    }
    m_entries.addObjects(std::move(added));
    renumber();
    m_dayView->refresh(true);
}

// Makes each entry number equal to the index in m_entries again. It has to run after entries were
// added or removed, because selectedRowIndexes() hands the number out as a row; listeners are told
// at the same time.
void CCalendarDayFrame::renumber()
{
    for (size_t i = 0; i < m_entries.count(); ++i)
        m_entries.objectAtIndex(i)->setEntryNumber(int32_t(i));
    Q_EMIT entriesChanged();
}

// An empty path means the own calendar. Paths are compared without regard to case, and -1 stands
// for a calendar that is not shown here.
int32_t CCalendarDayFrame::calendarIndexOf(const QString& archive) const
{
    if (archive.isEmpty())
        return 0;
    for (size_t i = 0; i < m_calendars.size(); ++i)
        if (m_calendars[i].path.compare(archive, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    return -1;
}

// Adds new records of the own calendar to the shown day without reading the day again. Positions
// already shown are left out first, which saves the read altogether when nothing is left.
void CCalendarDayFrame::addNewItemsWithPositions(const std::vector<uint32_t>& positions)
{
    if (m_calendars.empty() || m_dayView->dayStart() < 0)
        return;
    std::vector<uint32_t> fresh;
    for (const uint32_t n : positions) {
        bool shown = false;
        for (const auto& e : m_entries.entries())
            shown = shown || (e->archiveID() == 0 && e->getPosition() == n);
        if (!shown)
            fresh.push_back(n);
    }
    if (fresh.empty())
        return;
    const QString path = m_calendars.front().path;
    const uint64_t generation = m_generation;
    m_worker->run<std::vector<CalendarDayRecord>>(
        kLoadPriority,
        [path, fresh](CAccount& account) {
            std::vector<CalendarDayRecord> read;
            for (const uint32_t n : fresh) {
                CalendarDayRecord r;
                if (CalendarDayLoader::readRecord(account, path, n, r))
                    read.push_back(std::move(r));
            }
            return read;
        },
        [this, generation](std::vector<CalendarDayRecord> read) {
            if (generation != m_generation)
                return;
            const int32_t day = viewDayStart();
            std::vector<CalendarDayRecord> inDay;
            for (CalendarDayRecord& r : read) {
                // The test is repeated after the read, because another read may have added the
                // same record in the meantime; otherwise it would stand in the day twice.
                bool shown = false;
                for (const auto& e : m_entries.entries())
                    shown = shown || (e->archiveID() == 0 && e->getPosition() == r.record.recno());
                // Both ends of the range belong to it, hence the 1 taken off: the day ends at
                // second 86399, and second 86400 is the next day.
                if (!shown && CalendarDayLoader::isEntryInRange(r.record, day, day + kDay - 1))
                    inDay.push_back(std::move(r));
            }
            insertRecords(inDay);
        });
}

// Removes the record's entries from the shown list and from the full set that a search keeps, so
// that ending the search does not bring them back. An unknown calendar has index -1 and leaves no
// deletion mark.
void CCalendarDayFrame::deleteEntry(const QString& archive, uint32_t position)
{
    const int32_t calendar = calendarIndexOf(archive);
    bool removed = false;
    for (CSortedCalendarEntries* list : {&m_entries, &m_allEntries}) {
        // Going backwards keeps the indexes still to be visited valid after a removal. The count
        // is tested before it is lowered, so an empty list ends the loop at once.
        for (size_t i = list->count(); i-- > 0;) {
            const auto& e = list->objectAtIndex(i);
            if (e->getPosition() == position && e->archiveID() == calendar) {
                list->removeObjectAtIndex(i);
                removed = true;
            }
        }
    }
    renumber();
    if (removed)
        m_dayView->refresh(false);
    if (calendar < 0)
        return;
    // A read asked before the deletion (the day, a new or a changed entry) must not bring the record
    // back: the deletion holds until the reads before it have ended.
    const std::pair<int32_t, uint32_t> deleted{calendar, position};
    m_deletedBeforeReadsEnd.insert(deleted);
    m_worker->afterEarlierPieces([this, deleted] {
        if (const auto it = m_deletedBeforeReadsEnd.find(deleted); it != m_deletedBeforeReadsEnd.end())
            m_deletedBeforeReadsEnd.erase(it);
    });
}

// Reads one record again and replaces its entries. The old ones stay until the answer is there, so
// the entry does not vanish while the worker is busy.
void CCalendarDayFrame::updateEntry(const QString& archive, uint32_t position)
{
    const int32_t calendar = calendarIndexOf(archive);
    if (calendar < 0)
        return;
    const QString path = m_calendars[size_t(calendar)].path;
    const uint64_t generation = m_generation;
    m_worker->run<std::optional<CalendarDayRecord>>(
        kLoadPriority,
        [path, position, calendar](CAccount& account) -> std::optional<CalendarDayRecord> {
            CalendarDayRecord r;
            r.calendar = calendar;
            if (!CalendarDayLoader::readRecord(account, path, position, r))
                return std::nullopt;
            return r;
        },
        [this, generation, archive, position](std::optional<CalendarDayRecord> read) {
            if (generation != m_generation)
                return;
            // The record's old occurrences go; its occurrences as it is now come in their place.
            const int32_t calendar = calendarIndexOf(archive);
            for (size_t i = m_entries.count(); i-- > 0;) {
                const auto& e = m_entries.objectAtIndex(i);
                if (e->getPosition() == position && e->archiveID() == calendar)
                    m_entries.removeObjectAtIndex(i);
            }
            std::vector<CalendarDayRecord> again;
            // If the record can no longer be read, its entries are gone by now and nothing is put
            // in their place; the call below still renumbers and redraws.
            if (read)
                again.push_back(std::move(*read));
            insertRecords(again);
        });
}

// ---- The shown day -------------------------------------------------------------------------------------

void CCalendarDayFrame::setCurrentViewType(int, const QDateTime& date)
{
    setDayViewDate(date.isValid() ? date : QDateTime::currentDateTime());
    selectFirstItem();
}

void CCalendarDayFrame::goToDate(const QDateTime& date)
{
    setDayViewDate(date);
}

// Makes the date the shown day: the view and the month controls are set first, then the entries of
// the former day go at once, so they never stand under the new date while the read runs.
// readHolidays() comes after the controls because it asks them which days they show.
void CCalendarDayFrame::setDayViewDate(const QDateTime& date)
{
    m_date = date;
    const QDate day = date.date();
    m_dayView->setDate(day);
    int month = day.month(), year = day.year();
    for (MonthControl* control : m_controls) {
        // The controls show consecutive months from the chosen one on: for a day in November the
        // third month would be 13 and becomes January of the next year.
        if (month > 12) {
            month = 1;
            ++year;
        }
        control->setColorIndex(m_color);
        // The day is cut to the length of the month, as QDate would be invalid otherwise: 31
        // January gives 28 or 29 February in the next control.
        control->setMonthValue(QDate(year, month, std::min(day.day(), QDate(year, month, 1).daysInMonth())));
        control->setSelectedDate(day);
        control->setEnabled(true);
        ++month;
    }
    m_entries.removeAllObjects();
    m_allEntries.removeAllObjects();
    m_dayView->refresh(false);
    readHolidays();
    startLoad();
}

// Lines the other controls up with the one at index, which shows the month of the date: if that is
// May, the control before it gets April and the one after it June. With select set, the date is
// also marked in them.
void CCalendarDayFrame::alignControls(int index, const QDate& date, bool select)
{
    for (int k = 0; k < kMonthControls; ++k) {
        // Counting from the first of the month keeps the length of the months out of it, since
        // that day exists in each of them.
        const QDate first = QDate(date.year(), date.month(), 1).addMonths(k - index);
        if (k != index)
            m_controls[size_t(k)]->setMonthValue(first);
        if (select)
            m_controls[size_t(k)]->setSelectedDate(date);
    }
    readHolidays();
}

// Asks the worker for the holidays of the years in view that have not been read yet. It is called
// whenever the day or the months change, so it must be cheap when nothing is missing.
void CCalendarDayFrame::readHolidays()
{
    if (!m_session)
        return;
    int first = m_date.date().year(), last = first;
    for (const MonthControl* control : m_controls) {
        // The shown days count and not the months, because a control can also show days of a
        // neighbouring month: January may begin with days of the year before.
        first = std::min(first, control->firstShownDay().year());
        last = std::max(last, control->lastShownDay().year());
    }
    std::vector<int> years;
    for (const int year : CHolidays::sharedInstance().unreadYears(first, last))
        if (m_holidayYearsAsked.insert(year).second)
            years.push_back(year);
    if (years.empty())
        return;
    using Read = std::vector<std::pair<int, std::optional<CHolidays::YearHolidays>>>;
    // Takes the marks back when the read does not come about. Without this the years would count
    // as asked for, and their holidays would stay missing in this pane.
    const auto forget = [this, years] {
        for (const int year : years)
            m_holidayYearsAsked.erase(year);
    };
    const bool started = m_worker->run<Read>(
        kLoadPriority,
        [years](CAccount& account) {
            const std::shared_ptr<CHolidays::Source> source = CHolidays::accountSource(account);
            Read read;
            for (const int year : years)
                read.emplace_back(year, CHolidays::fetchYear(*source, year));
            return read;
        },
        [this](Read read) {
            // A year that could not be read is asked again when it is shown next.
            for (auto& [year, holidays] : read) {
                m_holidayYearsAsked.erase(year);
                if (holidays)
                    CHolidays::sharedInstance().storeYear(year, std::move(*holidays));
            }
            // The holidays lie in a shared store, so the controls and the day view have to be
            // repainted to show them.
            for (MonthControl* control : m_controls)
                control->update();
            m_dayView->update();
        },
        forget);
    if (!started)
        forget();
}

void CCalendarDayFrame::onUpdateView()
{
    startLoad();
}

// Refreshes the view from the entries already in memory; the archive is not read, unlike in
// onUpdateView().
void CCalendarDayFrame::reloadData()
{
    m_dayView->refresh(true);
}

void CCalendarDayFrame::setColor(int index)
{
    if (index == m_color)
        return;
    m_color = index;
    for (MonthControl* control : m_controls)
        control->setColorIndex(index);
    m_dayView->setColorIndex(index);
}

// Stores the choice and applies it in a fixed order: the layout gets the new slot size before the
// row height is set, and the day is read again last, because the entries were expanded with the
// minutes of the old slots. An index outside 0 to 5 changes nothing.
void CCalendarDayFrame::setGranularity(int index)
{
    if (index < 0 || index > 5)
        return;
    WriteProfileInt32("Calendar", "Granularity", index);
    CCalendarViewDayLayout::setMaxItems(CCalendarViewDayLayout::maxItemsForGranularity(index));
    m_dayView->grid()->setRowHeight(m_dayView->rowHeight());
    setDayViewDate(m_date);
}

// ---- Selection -----------------------------------------------------------------------------------------

void CCalendarDayFrame::selectFirstItem()
{
    m_dayView->onSelectItem(0);
}

std::vector<int> CCalendarDayFrame::selectedRowIndexes() const
{
    const CCalendarEntryDay* current = m_dayView->currentEntry();
    // The view's current entry is checked against the list before its number is given out, so a
    // caller gets no index beyond the end. The result holds one row at most.
    if (!current || current->getEntryNumber() < 0 || size_t(current->getEntryNumber()) >= m_entries.count())
        return {};
    return {current->getEntryNumber()};
}

std::shared_ptr<CItem> CCalendarDayFrame::itemFor(const CCalendarEntryDay& entry) const
{
    return rowFor(entry);
}

// Builds a grid row for an entry from what is in memory, without reading the archive. itemFor()
// returns the same row as a plain item, so opening, deleting and copying work with the same
// contents.
MessageRowPtr CCalendarDayFrame::rowFor(const CCalendarEntryDay& entry) const
{
    auto descriptor = std::make_shared<CArchiveDescriptor>();
    descriptor->strArchivePath = entry.archivePath();
    descriptor->saType = CArchiveDescriptor::kItemType;
    // Without a matching calendar the row keeps its path but gets no show name.
    if (entry.archiveID() >= 0 && size_t(entry.archiveID()) < m_calendars.size())
        descriptor->strShowName = m_calendars[size_t(entry.archiveID())].showName;
    descriptor->account = m_session;
    auto row = std::make_shared<CMessageGridItem>(std::move(descriptor), entry.getPosition());
    // The kind and status from the entry's record, so that the main view treats the row as an
    // appointment without reading it first.
    const TSendRec& r = entry.getSendRec();
    auto data = std::make_shared<CMessageGridItemData>();
    data->m_SRStatus = r.Status();
    data->m_SROptions = r.Options();
    data->m_SRFlags = int32_t(r.Flags());
    data->m_SRFlagsEx = int32_t(r.FlagsEx());
    // The occurrence the entry stands for: a command on one occurrence acts on that date.
    data->m_tStartTime = int32_t(entry.occurrenceStart());
    data->m_tStopTime = int32_t(entry.occurrenceStop());
    row->setData(std::move(data));
    return row;
}

QString CCalendarDayFrame::getSelectedItemSharedShowName() const
{
    const CCalendarEntryDay* current = m_dayView->currentEntry();
    // Index 0 is the own calendar, which has no shared name to show, so it gives an empty text
    // just as a missing entry does.
    if (!current || current->archiveID() <= 0 || size_t(current->archiveID()) >= m_calendars.size())
        return QString();
    return m_calendars[size_t(current->archiveID())].showName;
}

std::shared_ptr<CItem> CCalendarDayFrame::copySelectedItem()
{
    const CCalendarEntryDay* current = m_dayView->currentEntry();
    return current ? itemFor(*current) : nullptr;
}

// False means that no day is set yet, and start and stop are then left untouched.
bool CCalendarDayFrame::getSelectedRange(int32_t& start, int32_t& stop) const
{
    if (m_dayView->dayStart() < 0)
        return false;
    m_dayView->getSelectedRange(start, stop);
    return true;
}

bool CCalendarDayFrame::getRange(int32_t& start, int32_t& stop) const
{
    if (m_dayView->dayStart() < 0)
        return false;
    m_dayView->getRange(start, stop);
    return true;
}

// Filters the shown entries. The first search copies them to m_allEntries and later ones start
// from that full set, so a wider search finds entries again that a narrower one had hidden: of ten
// entries three may remain, and the next search looks at all ten. A null or empty search restores
// the full set.
void CCalendarDayFrame::search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t)
{
    // The copy has to be made before m_entries is emptied below; the entries themselves are shared
    // by both lists.
    if (m_allEntries.count() == 0)
        for (const auto& e : m_entries.entries())
            m_allEntries.addObject(e);
    m_search = search && !search->isEmpty() ? search : nullptr;
    m_entries.removeAllObjects();
    const CalendarEntryContext context{m_session ? uint32_t(m_session->getUserID()) : 0u, {}};
    // The text is put in lower case before it is compared.
    for (const auto& e : m_allEntries.entries())
        if (!m_search || m_search->evaluate({e->getText(1, context).toLower()}))
            m_entries.addObject(e);
    // The full set is released when no search is active; a copy left behind would be taken for the
    // full set by the next search, although entries may have been added since.
    if (!m_search)
        m_allEntries.removeAllObjects();
    renumber();
    m_dayView->refresh(false);
}

// ---- Context menu ----------------------------------------------------------------------------------------

void CCalendarDayFrame::showContextMenu(const QPoint& globalPos, bool timeBar)
{
    QMenu* menu = contextMenu(m_dayView->currentEntry(), timeBar);
    MenuCustom::popupOnce(menu, globalPos);
}

// Builds the menu for an entry, for the time bar or for free time. The entry comes first: with one
// given, timeBar has no effect. The menu belongs to this pane, and showContextMenu() hands it on
// to be shown.
QMenu* CCalendarDayFrame::contextMenu(CCalendarEntryDay* entry, bool timeBar)
{
    auto* menu = new QMenu(this);
    const auto add = [this, menu](const char* key, const char* icon, auto action) {
        QAction* a = menu->addAction(icon ? QIcon::fromTheme(QLatin1String(icon)) : QIcon(), DialogKit::text(key));
        a->setObjectName(QLatin1String(key));
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    // The row is made now and captured by the commands, so they act on the entry the menu was
    // opened for even if the day is read again while the menu is open.
    const MessageRowPtr row = entry ? rowFor(*entry) : nullptr;
    const bool mayChange = entry && entry->archiveID() >= 0 && size_t(entry->archiveID()) < m_calendars.size() &&
                           m_calendars[size_t(entry->archiveID())].mayChange;
    const uint32_t userId = m_session ? uint32_t(m_session->getUserID()) : 0u;
    // An entry that counts as private for this user gets no command to open it.
    if (entry && !IsPrivateCalendar(entry->getSendRec(), userId))
        add("IDM_CALENDAR_SHOW", "document-open", [this, row] { Q_EMIT itemsAction(MessageGridAction::Open, {row}); });
    using NewItem = IMainView::NewItem;
    const std::pair<const char*, NewItem> creating[] = {
        {"IDM_CALENDAR_CREATE", NewItem::Calendar},          {"IDM_CALENDAR_NEWMEETINGREQUEST", NewItem::MeetingRequest},
        {"IDM_CALENDAR_NEWALLDAYEVENT", NewItem::AllDayEvent}, {"IDM_CALENDAR_NEWANNIVERSARY", NewItem::Anniversary},
        {"IDM_CALENDAR_NEWRECURRENCE", NewItem::Recurrence},
    };
    for (const auto& item : creating) {
        const NewItem kind = item.second;
        add(item.first, "appointment-new", [this, kind] { Q_EMIT newItemRequested(kind); });
    }
    if (entry && mayChange) {
        QMenu* labels = menu->addMenu(DialogKit::text("IDM_CALENDAR_LABEL"));
        labels->menuAction()->setObjectName(QStringLiteral("IDM_CALENDAR_LABEL"));
        const int current = entry->getSendRec().DisplayAs();
        for (int label = 0; label <= 10; ++label) {
            // Label 0 means none and has no name in the list, so the names are shifted by one:
            // label 3 takes the name at index 2. A name that is missing gives an empty title.
            const QString title = label == 0 ? DialogKit::text("IDS_NONE_1") : m_labelNames.value(label - 1);
            QAction* a = labels->addAction(ColorCustom::calendarLabelSwatch(label), title);
            a->setObjectName(QStringLiteral("label%1").arg(label));
            a->setCheckable(true);
            // Zero and negative values mark the entry for no label; a stored value above 10 marks
            // none of them.
            a->setChecked(label == 0 ? current <= 0 : current == label);
            connect(a, &QAction::triggered, this, [this, label] { setLabel(label); });
        }
    }
    menu->addSeparator();
    add("IDM_CALENDAR_GOTODAY", "go-jump-today", [this] { goToDate(QDateTime::currentDateTime()); });
    if (entry) {
        menu->addSeparator();
        if (mayChange) {
            if (entry->isHidden())
                add("IDM_CALENDAR_UNHIDE", "view-visible", [this, row] { Q_EMIT itemsAction(MessageGridAction::Unhide, {row}); });
            else
                add("IDM_CALENDAR_HIDE", "view-hidden", [this, row] { Q_EMIT itemsAction(MessageGridAction::Hide, {row}); });
        }
        add("IDM_CALENDAR_DELETE", "edit-delete", [this, row] { Q_EMIT itemsAction(MessageGridAction::Delete, {row}); });
        menu->addSeparator();
        add("IDM_EXTRAS_PRINT", "document-print", [this] { Q_EMIT printRequested(); });
    } else if (timeBar) {
        menu->addSeparator();
        const int current = CCalendarViewDayLayout::minutesPerSlot();
        for (int i = 0; i < 6; ++i) {
            QAction* a = menu->addAction(QStringLiteral("%1 %2").arg(kGranularityMinutes[i]).arg(DialogKit::text("IDS_MINUTES")));
            a->setObjectName(QStringLiteral("granularity%1").arg(i));
            a->setCheckable(true);
            // The mark follows the slot size in use and not the stored choice.
            a->setChecked(kGranularityMinutes[i] == current);
            connect(a, &QAction::triggered, this, [this, i] { setGranularity(i); });
        }
    }
    return menu;
}

// Writes a label into the record of the current entry and shows it once the write has succeeded.
// Labels outside 0 to 10 and calendars that may not be changed are refused here as well, whatever
// the menu offered.
void CCalendarDayFrame::setLabel(int label)
{
    const CCalendarEntryDay* entry = m_dayView->currentEntry();
    if (!entry || label < 0 || label > 10 || entry->archiveID() < 0 || size_t(entry->archiveID()) >= m_calendars.size() ||
        !m_calendars[size_t(entry->archiveID())].mayChange)
        return;
    // Path, position and calendar are copied out, because the entry may be gone before the worker
    // gets to the record.
    const QString path = entry->archivePath();
    const uint32_t position = entry->getPosition();
    const int32_t calendar = entry->archiveID();
    m_worker->run<bool>(
        kLoadPriority,
        [path, position, label](CAccount& account) {
            TSendRec r;
            // The record is read afresh and written back with one field changed. Writing the
            // entry's copy from memory would undo changes made to the record since the day was
            // read.
            if (!account.records().getNewSysRecAbsolute(path, 34, int32_t(position), r.bytes(), TSendRec::kSize))
                return false;
            r.setDisplayAs(uint8_t(label));
            return account.records().setSysRecAbsolute(path, 34, int32_t(position), r.bytes(), TSendRec::kSize) == 1;
        },
        [this, position, calendar, label](bool written) {
            // The shown entries were not touched yet, so they still carry the old label. The box
            // is opened without waiting for an answer and deletes itself when closed.
            if (!written) {
                auto* box = new QMessageBox(QMessageBox::Warning, DialogKit::text("IDS_CALENDAR"),
                                            DialogKit::text("IDS_CALENDAR_LABEL_NOT_SAVED"), QMessageBox::Ok, this);
                box->setTextFormat(Qt::PlainText);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
            // The entries are looked up again by position and calendar, as they may have been
            // replaced since the command. The loop does not stop at the first match: a series can
            // have several occurrences in the day, and they share the record and thus the label.
            for (const auto& e : m_entries.entries()) {
                if (e->getPosition() != position || e->archiveID() != calendar)
                    continue;
                TSendRec r = e->getSendRec();
                r.setDisplayAs(uint8_t(label));
                r.setAktLine(0);
                e->initEntry(r, e->archiveID(), e->getSymbolColor());
            }
            m_dayView->refresh(true);
        });
}
