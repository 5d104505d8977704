#include "QVAPI/items/TaskAnswers.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>

const char* const nStatusTextIDs[5] = {"IDS_NOTSTART", "IDS_INPROGRESS", "IDS_COMPLETED", "IDS_WAITINGON", "IDS_DEFERRED"};

namespace {

constexpr uint32_t kTaskCommandKind = 404;
constexpr uint32_t kSnapshotCommand = 22;
constexpr int kMaxDisplayName = 35;
constexpr uint32_t kReportHtmlProperty = 1;
constexpr uint16_t kStringType = 4096;
constexpr uint32_t kSetPropertyFlags = 8;
constexpr int64_t kOneDay = 86400;

const QString kRow = QStringLiteral(
    "<TR><TD style=\"FONT: bold 9pt Arial\">%1:</TD>\r\n<TD style=\"FONT: 9pt Arial\">%2</TD>\r\n</TR>");
const QString kEmptyRow = QStringLiteral("<TR><TD>&nbsp;</TD>\r\n<TD>&nbsp;</TD>\r\n</TR>");

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

QString esc(const QString& s) { return s.toHtmlEscaped(); }

QString row(const QString& label, const QString& value) { return kRow.arg(esc(label), esc(value)); }

// The record copy of the item (with its record number); nothing for an item without record.
std::optional<TSendRec> snapshotOf(const std::shared_ptr<CApiTaskItem>& item)
{
    const std::shared_ptr<CApiAccount> acc = item ? item->account() : nullptr;
    if (!acc)
        return std::nullopt;
    const QVariant result =
        acc->newExecCommand(kSnapshotCommand, QVariant::fromValue(std::static_pointer_cast<CApiMessageItem>(item)));
    if (result.metaType() != QMetaType::fromType<QByteArray>())
        return std::nullopt;
    const QByteArray bytes = result.toByteArray();
    if (bytes.size() != qsizetype(TSendRec::kSize))
        return std::nullopt;
    TSendRec record;
    std::memcpy(record.bytes(), bytes.constData(), TSendRec::kSize);
    return record;
}

QString tagOf(TSendRec& record, uint8_t tag)
{
    return CreateStringFromDOSLatin(_getstrbyid(record.Text(), TSendRec::kTextSize, tag)).value_or(QString());
}

void setCommand(TSendRec& record, uint32_t command)
{
    TSRTaskRec w = record.Task();
    w.setCommand(command & 0xF);
    record.setTask(w);
}

// Hands the record to the server; true when the server applied it.
bool sendTaskCommand(CApiAccount& account, const TSendRec& record)
{
    QByteArray data(reinterpret_cast<const char*>(record.bytes()), qsizetype(TSendRec::kSize));
    const std::optional<int32_t> position = SLDirectory(account.getApiHandle().get(), kTaskCommandKind, data, 0, 0);
    return position && *position > 0;
}

// A request the user sent is not reported on.
bool sentRequest(const TSendRec& record) { return !IsReceived(record) && record.Task().Request(); }

int64_t secondsSince1970(const QDateTime& date) { return date.isValid() ? date.toSecsSinceEpoch() : 0; }

}  // namespace

int32_t DoTaskAcceptDecline(bool accept, const std::shared_ptr<CApiTaskItem>& item, CApiArchive* archive,
                            bool removeEntry, ITaskAnswerHost* host)
{
    std::optional<TSendRec> snapshot = snapshotOf(item);
    if (!snapshot)
        return TASKANSWER_NO_SNAPSHOT;

    const QString prefix = text(accept ? "IDS_TASK_ACCEPT" : "IDS_TASK_DECLINE");
    QString subject = item->subject();
    if (!subject.startsWith(prefix, Qt::CaseInsensitive)) {
        if (snapshot->Task().Request()) {
            const qsizetype colon = subject.indexOf(QStringLiteral(": "));
            if (colon >= 0) {
                subject = subject.mid(colon + 2);
                qsizetype i = 0;
                while (i < subject.size() && subject.at(i).isSpace())
                    ++i;
                subject = subject.mid(i);
            }
        }
        item->setSubject(QStringLiteral("%1: %2").arg(prefix, subject));
    }

    const int32_t result = accept ? item->accept() : item->decline();
    if (result != 0 || !archive)
        return result;

    if (removeEntry && host && archive->archivePath().compare(tagOf(*snapshot, SR_TAG_FILE_NAME), Qt::CaseInsensitive) != 0)
        host->deleteEntry(archive->archivePath(), item->recordNo(), 2);

    setCommand(*snapshot, accept ? TASKCMD_ACCEPTED : TASKCMD_DECLINED);
    snapshot->setTaskStatusTime(uint32_t(fltime()));
    _removestrbyid(snapshot->Text(), TSendRec::kTextSize, SR_TAG_FROM_DISPLAY_NAME);
    const std::shared_ptr<CApiAccount> acc = item->account();
    return acc && sendTaskCommand(*acc, *snapshot) ? 0 : TASKANSWER_COMMAND_REFUSED;
}

bool CreateUpdateReport(CApiAccount& account, TSendRec& record, uint32_t command)
{
    if (sentRequest(record))
        return false;
    setCommand(record, command);
    const QString prefix = text(command == TASKCMD_COMPLETION_REPORT ? "IDS_TASKCOMPLETED" : "IDS_TASKUPDATE");
    SetSRSubjectUnicode(&record, QStringLiteral("%1: %2").arg(prefix, tagOf(record, SR_TAG_SUBJECT)));
    record.setStatus(uint16_t(record.Status() & ~SR_STATUS_RECEIVED));
    record.setTaskStatusTime(uint32_t(fltime()));
    _removestrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FROM_DISPLAY_NAME);
    return sendTaskCommand(account, record);
}

bool CreateCompleteReport(const std::shared_ptr<CApiTaskItem>& item, ITaskAnswerHost& host)
{
    std::optional<TSendRec> snapshot = snapshotOf(item);
    if (!snapshot || sentRequest(*snapshot))
        return false;
    const std::shared_ptr<CApiAccount> acc = item->account();

    QString html;
    QString plain;
    FormatStatusReportHeader(html, plain, *item, 0);
    const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
    QString bodyPlain;
    QString bodyHtml;
    if (body) {
        body->getPlainText(bodyPlain);
        body->getHtmlText(bodyHtml);
    }

    const QString name = tagOf(*snapshot, SR_TAG_FILE_NAME);
    QString stem;
    acc->checkMakeLocalPath(&name, stem);
    QString reportPath;
    QString source;
    QString reportProperties;
    StringCustom::setExtension(reportPath, stem, QStringLiteral("901"));
    StringCustom::setExtension(source, stem, QStringLiteral("0tx"));
    StringCustom::setExtension(reportProperties, stem, QStringLiteral("9tx"));

    bool ok = !name.isEmpty();
    CApiPlainTextStream stream(acc);
    stream.setTextValue(plain + bodyPlain);
    ok = ok && WritePlainTextStream(reportPath, stream) && ok;
    ok = host.copyFile(source, reportProperties, false) && ok;

    if (bodyHtml.isEmpty()) {
        // XMP ends at its closing tag whatever comes before: keep the text from ending it.
        QString shown = bodyPlain;
        shown.replace(QRegularExpression(QStringLiteral("</(xmp)"), QRegularExpression::CaseInsensitiveOption),
                      QStringLiteral("< /\\1"));
        bodyHtml = QStringLiteral(
                       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<HTML><HEAD>\r\n"
                       "<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
                       "<META content=\"Pelquin Lumidesk 11.00a (3692)\" name=GENERATOR></HEAD>\r\n"
                       "<BODY style=\"FONT: Courier New 10pt\" leftMargin=5 topMargin=5>\r\n"
                       "<DIV>&nbsp;</DIV><XMP>%1</XMP></BODY></HTML>")
                       .arg(shown);
    }
    InsertHtmlText(bodyHtml, html);
    const QByteArray bytes = bodyHtml.toUtf8();
    ok = ok
         && SLSetProperty(handleOf(acc), reportProperties, kReportHtmlProperty, kStringType, bytes.constData(),
                          uint32_t(bytes.size()), kSetPropertyFlags)
                == int32_t(bytes.size());

    const bool sent = CreateUpdateReport(*acc, *snapshot, TASKCMD_COMPLETION_REPORT);
    return ok && sent;
}

void FormatStatusReportHeader(QString& html, QString& plain, CApiTaskItem& item, uint32_t flags)
{
    const QString original = text("IDS_ORIGINAL_TASK");
    const QString subjectLabel = text("IDS_SUBJECT");
    const QString statusLabel = text("IDS_STATUS");
    const QString completedLabel = text("IDS_COMPLETED");
    const QString totalLabel = text("IDS_TOTALWORK");
    const QString actualLabel = text("IDS_ACTUALWORK");
    const QString requestedLabel = text("IDS_REQUESTEDBY");
    const QString companiesLabel = text("IDS_COMPANIES");

    const QString subject = item.subject();
    const std::shared_ptr<CApiAddress> from = item.copyFrom();
    const QString sender = from ? from->emailAddress() : QString();
    const uint32_t status = item.getTaskStatus();
    const QString statusText = status < 5 ? text(nStatusTextIDs[status]) : QString();
    QString datesHtml;
    QString datesPlain;
    FormatStatusReportDates(datesHtml, datesPlain, item, flags | 1);
    const int32_t total = item.getTotalWork();
    const int32_t actual = item.getActualWork();
    QString totalText;
    QString actualText;
    __FormatWorkString(total, totalText);
    __FormatWorkString(actual, actualText);
    const uint32_t percent = status == TASKSTATUS_COMPLETED ? 100 : status == TASKSTATUS_NOT_STARTED ? 0 : item.getPercentage();
    const QString share = QStringLiteral("%1 %").arg(percent);
    QString companies;
    item.getCompanies(companies);

    html += QStringLiteral(
                "<DIV style=\"FONT: 9pt Arial\">-----%1------</DIV>\r\n<DIV>&nbsp;</DIV>\r\n"
                "<TABLE cellSpacing=0 cellPadding=0 cols=2 width=\"99%\" border=0>\r\n"
                "<TBODY><TR bgColor=#dfdfdf><TD style=\"FONT: bold 9pt Arial\" width=120>%2:</TD>\r\n"
                "<TD style=\"FONT: bold 9pt Arial\">%3</TD>\r\n</TR>")
                .arg(esc(original), esc(subjectLabel), esc(subject));
    html += datesHtml;
    html += kEmptyRow + row(statusLabel, statusText) + row(completedLabel, share) + kEmptyRow;
    if (actual > 0 || total > 0)
        html += row(totalLabel, totalText) + row(actualLabel, actualText) + kEmptyRow;
    if (item.recordNo() != CApiMessageItem::kNotStored)
        html += row(requestedLabel, sender);
    if (!companies.isEmpty())
        html += row(companiesLabel, companies);
    html += QStringLiteral("</TBODY></TABLE><DIV>&nbsp;</DIV>\r\n");

    plain += QStringLiteral("------") + original + QStringLiteral("------\r\n") + subjectLabel + QStringLiteral(":\t")
             + subject + QStringLiteral("\r\n") + datesPlain + QStringLiteral("\r\n") + statusLabel
             + QStringLiteral(":\t") + statusText + QStringLiteral("\r\n") + completedLabel + QStringLiteral(":\t")
             + share + QStringLiteral("\r\n\r\n") + totalLabel + QStringLiteral(":\t") + totalText
             + QStringLiteral("\r\n") + actualLabel + QStringLiteral(":\t") + actualText + QStringLiteral("\r\n\r\n")
             + requestedLabel + QStringLiteral(":\t") + sender + QStringLiteral("\r\n\r\n");
}

void FormatStatusReportDates(QString& html, QString& plain, CApiTaskItem& item, uint32_t flags)
{
    const QString startLabel = text("IDS_STARTDATE");
    const QString dueLabel = text("IDS_DUEDATE");
    const QString completedLabel = text("IDS_DATECOMPLETED");
    html.clear();
    plain.clear();

    auto dateText = [flags](const QDateTime& date) {
        if ((flags & 1) && secondsSince1970(date) <= kOneDay)
            return QString();
        QString out;
        __FormatDueStartDate(date, out);
        return out;
    };
    const QString due = dateText(item.getDueTime());
    const QString start = dateText(item.getStartTime());
    if (!start.isEmpty() && !due.isEmpty()) {
        html += kEmptyRow + row(startLabel, start) + row(dueLabel, due);
        plain += QStringLiteral("\r\n%1:\t%2\r\n%3:\t%4\r\n").arg(startLabel, start, dueLabel, due);
    } else if (!start.isEmpty() || !due.isEmpty()) {
        const QString& label = start.isEmpty() ? dueLabel : startLabel;
        const QString& value = start.isEmpty() ? due : start;
        html += kEmptyRow + row(label, value);
        plain += QStringLiteral("\r\n%1:\t%2\r\n").arg(label, value);
    }

    const QDateTime completed = item.getDateCompleted();
    if (secondsSince1970(completed) >= kOneDay) {
        QString value;
        __FormatDueStartDate(completed, value);
        html += row(completedLabel, value);
        plain += QStringLiteral("%1:\t%2\r\n").arg(completedLabel, value);
    }
}

void __FormatWorkString(int32_t minutes, QString& out)
{
    if (minutes <= 0) {
        out = QStringLiteral("0 %1").arg(text("IDS_HOURS"));
        return;
    }
    FormatCompleteTimeString(int64_t(minutes) * 60, out);
}

void __FormatDueStartDate(const QDateTime& date, QString& out)
{
    if (secondsSince1970(date) > 0)
        FormatServerDateString(qint64(std::trunc(DateCustom::qorvelTime(date))), 9, out);
    else
        out = text("IDS_NONE_1");
}

void InsertHtmlText(QString& html, const QString& insert)
{
    const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    if (body >= 0) {
        const qsizetype close = html.indexOf(QLatin1Char('>'), body + 5);
        if (close >= 0) {
            html.insert(close + 1, insert);
            return;
        }
    }
    html += insert;
}
