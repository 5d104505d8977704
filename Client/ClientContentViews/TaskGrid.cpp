/*
 * Fills the rows of a task list from whole task records and widens its date columns to the text
 * they may have to show. The grid's constructor fits the column set once and registers loadBatch
 * with the grid model. For each batch of rows, loadBatch reads the records through the session and
 * fromRecord turns them into row data, holding both the raw fields and the column texts.
 * InstallTaskGrid puts a factory in place that creates such a grid and then gives it its session.
 */
#include "Client/ClientContentViews/TaskGrid.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Categories/FontCustom.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/MainViewPanes.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QFontMetrics>

namespace {

constexpr uint32_t kRecordType = 34;

// Field ids of the task column set.
enum : uint32_t { kSubject = 1, kStatusDate = 4, kRecipient = 5, kSender = 7, kStart = 19, kDue = 20, kPercent = 21, kStatus = 22 };

// The single-line cell's text margins, left and right together.
constexpr int kCellTextMargins = 6;
// 2027-01-11, a Monday, in server seconds: a week from it gives every weekday's name.
constexpr int32_t kMonday = 1799658000;
constexpr int32_t kDay = 86400;

// The 32-bit start time of a task shares its place with fields of other kinds of record.
int32_t taskStartTime(const TSendRec& r)
{
    return int32_t(r.ArchiveProtocolPrinter());
}

}  // namespace

namespace TaskGridRows {

QString statusText(uint32_t status)
{
    static const char* const keys[] = {"IDS_NOTSTART", "IDS_INPROGRESS", "IDS_COMPLETED", "IDS_WAITINGON", "IDS_DEFERRED"};
    // The status is an index into the table: 2 gives IDS_COMPLETED. A value of 5 or more falls
    // back to the first key instead of reading past the end.
    return StringCustom::newWithResourceKey(QString::fromLatin1(status < 5 ? keys[status] : keys[0]));
}

QString percentText(uint32_t percent)
{
    // Only %1 is a place marker; the lone percent sign stays as text, so 75 gives "75 %".
    return QStringLiteral("%1 %").arg(percent);
}

QString dateText(int32_t serverTime, bool absoluteDate)
{
    if (serverTime <= 0)
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_NONE_1"));
    QString out;
    FormatServerDateString(serverTime, absoluteDate ? 8 : 9, out);
    return out;
}

// Measures sample texts, not the rows present, so the result holds for rows that load later.
int dateColumnWidth(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Digits can differ in width in a proportional font, so the widest one is found first and then
    // put in place of each digit of the samples.
    QChar widestDigit = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(c);
    int widest = 0;
    for (int day = 0; day < 7; ++day) {
        // Any digit may stand in any place of the date.
        QString text = dateText(kMonday + day * kDay, true);
        for (QChar& c : text)
            if (c.isDigit())
                c = widestDigit;
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // These words can stand in a date column instead of a date, and in some languages or fonts
    // they may be wider than one.
    for (const char* key : {"IDS_TODAY", "IDS_TOMORROW", "IDS_YESTERDAY", "IDS_NONE_1"})
        widest = std::max(widest, metrics.horizontalAdvance(StringCustom::newWithResourceKey(QString::fromLatin1(key))));
    return widest + kCellTextMargins;
}

void fitDateColumns(CMessageGridHeaderInfo& columns, const QFont& font, const QFont& headerFont)
{
    const int32_t dates = dateColumnWidth(font);
    for (const int32_t field : {int32_t(kStart), int32_t(kDue), int32_t(kPercent)}) {
        CMessageGridHeaderInfoItem* row = columns.rowForSubItem(field);
        // A width the user chose stays.
        if (!row || row->width != row->initialWidth)
            continue;
        const QString title = row->headerKey ? StringCustom::newWithResourceKey(QString::fromLatin1(row->headerKey)) : QString();
        // The percent column holds no dates, so only its title counts. With dates at 90 and a
        // title of 70, a start column of 80 grows to 90, while a percent column of 80 stays as it
        // is.
        const int32_t needed = std::max(field == kPercent ? 0 : dates,
                                        int32_t(CMessageGridHeaderView::widthForTitle(title, headerFont)));
        row->width = std::max(row->width, needed);
    }
}

std::shared_ptr<CMessageGridItemData> fromRecord(const TSendRec& r, const RowFillContext& context)
{
    auto d = std::make_shared<CMessageGridItemData>();
    d->m_SRStatus = r.Status();
    d->m_SROptions = r.Options();
    d->m_SRFlags = int32_t(r.Flags());
    d->m_SRFlagsEx = int32_t(r.FlagsEx());
    d->m_SRErrorNo = r.ErrorNo();
    d->m_SRExtDocType = r._ExtDocType();
    d->m_IconNo = r.IconNo();
    d->m_Task = r.Task();
    d->m_wDuration = r.Duration();
    d->m_tStartTime = taskStartTime(r);
    d->m_tStopTime = int32_t(r.StopTime());
    d->m_tStatusTime = int32_t(r.StatusTime());
    d->m_SymNumber = r.SymNumber();
    const TSRDisplayInfo info = r.DisplayInfo();
    // Only display info of type 1 supplies a text colour; for other types its value is not used as
    // one.
    d->m_clrText = info.type() == 1 ? info.value() : 0xFFFFFFFFu;

    QString text;
    // The subject function takes a pointer to a modifiable record, and r is const, so it gets a
    // copy.
    TSendRec copy = r;
    GetSRSubjectUnicode(&copy, text);
    d->setText(kSubject, text);
    // The same text variable serves the subject, status date, recipient and sender in turn, so
    // each value must be stored before the next call overwrites it.
    FormatDateTimeString2(r.StatusTime(), context.absoluteDate ? 12 : 13, text);
    d->setText(kStatusDate, text);
    d->setText(kRecipient, GetEMailRecipientFromSendRec(r, text));
    d->setText(kSender, GetEMailSenderFromSendRec(r, text, false));
    d->setText(kStart, dateText(d->m_tStartTime, context.absoluteDate));
    d->setText(kDue, dateText(d->m_tStopTime, context.absoluteDate));
    d->setText(kPercent, percentText(d->m_Task.PercentCompleted()));
    d->setText(kStatus, statusText(d->m_Task.Status()));
    return d;
}

MessageGridLoad::BatchResult loadBatch(CAccount& session, std::span<const MessageRowPtr> rows, const RowFillContext& context)
{
    MessageGridLoad::BatchResult result;
    for (const MessageRowPtr& row : rows) {
        TSendRec record;
        const std::shared_ptr<const CArchiveDescriptor>& where = row->descriptor();
        // A failed read may leave part of a record in the buffer, so the record is reset. The row
        // then shows up blank rather than with mixed contents.
        if (where && !session.records().getNewSysRecAbsolute(where->strArchivePath, kRecordType, int32_t(row->getPosition()),
                                                   record.bytes(), uint32_t(TSendRec::kSize)))
            record = TSendRec{};
        // Set after the read, which writes over the record's bytes. A blank row keeps its position
        // this way too.
        record.setRecno(row->getPosition());
        result.filled.push_back(fromRecord(record, context));
    }
    // Each row adds exactly one entry, in the order given, so unreadable records also count as
    // answered.
    result.answered = result.filled.size();
    return result;
}

}  // namespace TaskGridRows

CTaskGrid::CTaskGrid(QWidget* parent)
    : CMessageGrid(parent)
{
    setObjectName(QStringLiteral("taskgrid"));
    if (CMessageGridHeaderInfo* columns = MessageGridHeaderSet(HeaderIndex::Tasks))
        TaskGridRows::fitDateColumns(*columns, FontCustom::getDefaultFont().value_or(font()), font());
    // The loader captures nothing, so it does not depend on the grid while it runs on the worker.
    // It leaves the span of numbers unnamed because rows are built from whole records.
    gridModel()->setRowBatchLoader([](CAccount& session, std::span<const MessageRowPtr> rows, std::span<const uint32_t>,
                                      const RowFillContext& context) {
        return TaskGridRows::loadBatch(session, rows, context);
    });
}

void InstallTaskGrid()
{
    MainViewPaneFactories::installed().taskGrid = [](QWidget* parent, CAccount* session) -> CMessageGrid* {
        // With a parent given, Qt's ownership applies: the parent deletes the grid.
        auto* grid = new CTaskGrid(parent);
        grid->setSession(session);
        return grid;
    };
}
