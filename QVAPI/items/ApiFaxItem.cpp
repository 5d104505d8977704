/*
 * Turns a fax item into server jobs and answers questions about it from its send record. sendFax
 * checks the pages, opens a job, drops the printed commands that the dialog's settings replace,
 * writes pages and commands, adds the settings and finalizes the job. A series splits the pages
 * over several jobs, so the job stream is passed by reference and replaced on the way.
 * m_fPageFailed carries a page's failure from the writing step to the point where its job would be
 * finalized. save takes a separate way: it writes a job of its own that names the existing image
 * and the archive.
 */
#include "QVAPI/items/ApiFaxItem.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/items/PrintCommand.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFile>
#include <QTimeZone>

#include <array>
#include <vector>

namespace {

constexpr qint64 kCopyBlock = 32 * 1024;
const QString kJobSuffix = QStringLiteral(".JOB");

QString tagText(TSendRec* record, uint8_t tag)
{
    QString text;
    if (record)
        ConvertDOSLatinUTF8(_getstrbyid(record->Text(), TSendRec::kTextSize, tag), text);
    return text;
}

// The start of 1970 stands for "no send date": the constructor sets it, and addDialogChanges
// writes a date line only for a later time.
const QDateTime& noSendDate()
{
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return epoch;
}

// Folder and base name of a job's working path ("<folder>\<base>.JOB"); false when it has neither a
// backslash nor ".JOB".
bool splitJobPath(const QString& path, QString& folder, QString& base)
{
    const qsizetype slash = path.lastIndexOf(u'\\');
    if (slash < 0)
        return false;
    // The suffix is looked for in the last part of the path, so a folder with ".JOB" in its name
    // does not count. "C:\spool\0A12.job" gives "C:\spool" and "0A12".
    const QString name = path.mid(slash + 1);
    const qsizetype suffix = name.lastIndexOf(kJobSuffix, -1, Qt::CaseInsensitive);
    if (suffix < 0)
        return false;
    folder = path.left(slash);
    base = name.left(suffix);
    return true;
}

// Copies the local page image into the new server page file. False when the image cannot be read or
// the page file cannot be created or written whole.
bool copyPage(const std::shared_ptr<CApiAccount>& account, const QString& image, const QString& pageFile)
{
    // The image is opened first, so an unreadable one leaves no new page file on the server.
    QFile source(image);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    CApiFile page(account);
    if (!page.open(pageFile, CApiFaxItem::kPageFileFlags, CApiFaxItem::kPageFileShare, CApiFaxItem::kPageFileMode))
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray block = source.read(kCopyBlock);
        // An empty block by itself is no failure; the error state tells a failed read from the end
        // of the file. A short write does count as a failure, as the page would be cut off.
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            ok = false;
        else if (!block.isEmpty() && page.write(block.constData(), int32_t(block.size())) != int32_t(block.size()))
            ok = false;
    }
    if (source.error() != QFileDevice::NoError)
        ok = false;
    // close comes first in the condition so that the page file is closed after a failed copy too,
    // and its own failure counts.
    return page.close() && ok;
}

// The lines of a text as the user typed them, whatever ends them; a final line end opens no line.
QStringList additionLines(const QString& text)
{
    QString normal = text;
    normal.remove(QChar(0));  // no line of a job holds a zero byte
    // The pair is replaced before the single "\r", otherwise one line end would become two.
    // "a\r\n\rb\n" gives the lines "a", "" and "b": empty lines inside the text stay.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QChar end : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        normal.replace(end, QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

CApiFaxItem::CApiFaxItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMailItem(parent, account), mSendDate(noSendDate())
{
    mMessageType = ITEMTYPE_FAX;
}

CApiFaxItem::~CApiFaxItem() = default;

uint32_t CApiFaxItem::getPageCount() const
{
    const TSendRec* record = sendRec();
    return record ? record->PageCount() : 0;
}

QString& CApiFaxItem::getImageFileName(QString& out)
{
    out.clear();
    if (TSendRec* record = sendRec()) {
        GetSRFileNameUnicode(record, out);
        // The suffix is that of the first page in the numbering writePagesAndCmdsToJob uses. A
        // record with an empty file name gives ".001", while no record gives the empty text.
        out = QStringLiteral("%1.001").arg(out);
    }
    return out;
}

void CApiFaxItem::getTo(QString& to)
{
    to = tagText(sendRec(), SR_TAG_TO);
}

// ---------------------------------------------------------------------------------------------
// Printed commands

void CApiFaxItem::getCmdForPage(int32_t page, QString& commands) const
{
    if (!mCommandList)
        return;
    for (const QByteArray& data : std::as_const(*mCommandList)) {
        const std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        if (command && command->cmdPage() == page)
            commands += command->copyCompleteCmd();
    }
}

bool CApiFaxItem::isSeriesfaxForPage(int32_t page) const
{
    if (!mCommandList)
        return false;
    for (const QByteArray& data : std::as_const(*mCommandList)) {
        std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        if (command && command->cmdPage() == page) {
            // The result is not used; keep the call ahead of isSeriesFax, the same order as with
            // isDirectCmd in removeAddressesFromCmds.
            command->getCmdType();
            if (command->isSeriesFax())
                return true;
        }
    }
    return false;
}

// Removes the stored commands for which the predicate is true. It works on an unarchived copy, so
// what it does to the command does not reach the stored bytes, and an entry that cannot be
// unarchived stays in the list.
template <typename Pred>
void CApiFaxItem::removeCommands(Pred pred)
{
    if (!mCommandList)
        return;
    mCommandList->removeIf([&pred](const QByteArray& data) {
        std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        return command && pred(*command);
    });
}

void CApiFaxItem::removeAddressesFromCmds()
{
    removeCommands([](PrintCommand& c) {
        c.getCmdType();
        return c.isDirectCmd();
    });
}

void CApiFaxItem::removeSubjectFromCmds()
{
    removeCommands([](PrintCommand& c) { return c.getCmdType() == PRINTCMD_SUBJECT; });
}

void CApiFaxItem::removeUserHoldFromCmds()
{
    removeCommands([](PrintCommand& c) { return c.getCmdType() == PRINTCMD_USER_HOLD; });
}

void CApiFaxItem::removeCoverpageFromCmds()
{
    removeCommands([](PrintCommand& c) {
        const int32_t type = c.getCmdType();
        return type == PRINTCMD_COVER_PAGE || type == PRINTCMD_EXT_COVER_PAGE;
    });
}

void CApiFaxItem::removeFaxFormFromCmds()
{
    removeCommands([](PrintCommand& c) { return c.getCmdType() == PRINTCMD_FORM_LAYOUT; });
}

// A printed command goes only when the dialog has a value to put in its place; otherwise it stays
// and reaches the job with its page. This has to run before the pages are written, because
// getCmdForPage reads the same list. The removal is lasting: a later send of this item no longer
// finds these commands.
int32_t CApiFaxItem::removeDialogChanges()
{
    const std::shared_ptr<CApiAddresses>& recipients = addressesRecipients();
    if (recipients && recipients->getCount() > 0)
        removeAddressesFromCmds();
    if (!subject().isEmpty())
        removeSubjectFromCmds();
    // 1 and 2 are the values for which addDialogChanges writes a hold line; with another value the
    // printed command remains in force.
    if (mUserHoldType == 1 || mUserHoldType == 2)
        removeUserHoldFromCmds();
    if (!mStrFaxForm.isEmpty())
        removeFaxFormFromCmds();
    if (!mStrCover.isEmpty())
        removeCoverpageFromCmds();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CApiFaxItem::pagesAcceptable() const
{
    if (!mPictureStringList)
        return true;
    int pagesInJob = 0;
    int series = 0;
    for (qsizetype j = 0; j < mPictureStringList->size(); ++j) {
        if (isSeriesfaxForPage(int32_t(j)) && series++ != 0)
            pagesInJob = 0;
        if (++pagesInJob > kMaxPagesPerJob)
            return false;
        QFile image(mPictureStringList->at(j));
        if (!image.open(QIODevice::ReadOnly))
            return false;
    }
    return true;
}

int32_t CApiFaxItem::sendFax()
{
    // A page that cannot go out would otherwise leave a fax with a gap, or a series half sent.
    if (!pagesAcceptable())
        return MAILSEND_NOT_HANDED_OVER;
    QString name;
    std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return MAILSEND_NO_JOB;
    QString path = name;
    if (const std::shared_ptr<CApiAccount> acc = account())
        acc->checkMakeLocalPath(&name, path);
    removeDialogChanges();
    // The flag is a member and may still be set from an earlier send.
    m_fPageFailed = false;
    if (!mStrFaxForm.isEmpty())
        job->printOem(false, QStringLiteral("@@SETFORMLAYOUT %1\r\n").arg(jobLineValue(mStrFaxForm)));
    int32_t result = writePagesAndCmdsToJob(path, job, name);
    // The stream comes back null when the job for a further series could not be made; there is
    // then nothing left to add to or finalize.
    if (!job)
        return result;
    addDialogChanges(*job);
    // After a failed page finalizeJob is not called at all, so a fax with a gap is not handed
    // over.
    if (m_fPageFailed || job->finalizeJob() != 0)
        result = MAILSEND_NOT_HANDED_OVER;
    return result;
}

int32_t CApiFaxItem::writePagesAndCmdsToJob(const QString& path, std::unique_ptr<CApiJobStream>& job,
                                            const QString& origFileName)
{
    QString folder;
    QString base;
    if (!job || !splitJobPath(path, folder, base))
        return 0;
    const std::shared_ptr<CApiAccount> acc = account();
    bool handOverFailed = false;
    int pageNo = 0;
    int series = 0;
    const qsizetype pages = mPictureStringList ? mPictureStringList->size() : 0;
    for (qsizetype j = 0; j < pages; ++j) {
        if (isSeriesfaxForPage(int32_t(j))) {
            // The first series page stays in the job that is already open, together with any pages
            // before it.
            if (series != 0) {
                // The finished job is settled before the next one is opened. Its failure is kept
                // in handOverFailed, since m_fPageFailed starts afresh for the new job, and the
                // remaining series are still written.
                if (m_fPageFailed || job->finalizeJob() != 0)
                    handOverFailed = true;
                job.reset();
                m_fPageFailed = false;
                QString next;
                job = newJobFileStream(next);
                if (!job)
                    return MAILSEND_NO_JOB;
                QString nextPath = next;
                if (acc)
                    acc->checkMakeLocalPath(&next, nextPath);
                if (!splitJobPath(nextPath, folder, base))
                    return MAILSEND_NO_JOB;
                pageNo = 0;
            }
            ++series;
        }
        ++pageNo;
        // The number is hexadecimal with three digits and starts again at 1 in each job: page 1 is
        // "001", page 10 is "00A" and page 26 is "01A".
        const QString number = QStringLiteral("%1").arg(pageNo, 3, 16, QLatin1Char('0')).toUpper();
        const QString pageFile = folder + QLatin1Char('\\') + base + QLatin1Char('.') + number;
        if (!copyPage(acc, mPictureStringList->at(j), pageFile)) {
            m_fPageFailed = true;
            // The failed page gets no lines, but the loop goes on, so later series can still go
            // out in jobs of their own.
            continue;
        }
        QString lines;
        // The page's own commands stand before its image line, and the page end closes the group,
        // which ties them to this page.
        getCmdForPage(int32_t(j), lines);
        lines += QStringLiteral("@@APIGRAFIK %1,DEL\r\n").arg(jobLineValue(pageFile));
        lines += QStringLiteral("@@SEITENENDE\r\n");
        if (job->printOem(false, lines) != 0)
            m_fPageFailed = true;
    }

    QString commands;
    if (writeJobAttachments(*job, path, origFileName, 0, commands) < 0)
        m_fPageFailed = true;
    else if (!commands.isEmpty())
        job->printOem(false, QStringLiteral("\r\n") + commands);
    // A page failure in the last job is not part of this result; it stays in m_fPageFailed, which
    // sendFax checks before finalizing that job.
    return handOverFailed ? MAILSEND_NOT_HANDED_OVER : MAILSEND_DONE;
}

int32_t CApiFaxItem::addDialogChanges(CApiJobStream& job)
{
    QString lines;
    std::vector<CApiAddressElement> recipients;
    if (const std::shared_ptr<CApiAddresses>& list = addressesRecipients())
        recipients = list->arrAddresses();
    // Entries without an address go first, because the count decides the form below: two entries
    // of which one is empty are treated as a single recipient.
    std::erase_if(recipients, [](const CApiAddressElement& e) { return !e.address; });
    int32_t failed = 0;
    if (recipients.size() == 1) {
        CApiAddress& to = *recipients.front().address;
        QString number;
        to.getFaxNumber(number);
        // The preferred address steps in when the recipient has no fax number; if that is empty
        // too, no number line is written.
        if (number.isEmpty())
            to.getPreferredAddress(number);
        QString file;
        to.getFileName(file);
        if (!file.isEmpty())
            lines += QStringLiteral("@@ADDRESSFILE %1\r\n").arg(jobLineValue(file));
        if (!number.isEmpty())
            lines += QStringLiteral("@@NUMMER %1\r\n").arg(jobLineValue(number));
    } else {
        // The entries come as DOS Latin 1 bytes and are written as they are.
        for (const CApiAddressElement& e : recipients) {
            std::array<char, kNumberListEntrySize> entry{};
            FormatNumberListEntry(NUMBERLIST_FAX, *e.address, entry.data(), entry.size(), false, nullptr);
            if (job.printOem(false, entry.data()) != 0 || job.printOem(false, "\r\n") != 0)
                failed = 1;
        }
    }
    if (!subject().isEmpty())
        lines += QStringLiteral("@@SUBJECT %1\r\n").arg(jobLineValue(subject()));
    if (!mStrContact.isEmpty())
        lines += QStringLiteral("@@CONTACT %1\r\n").arg(jobLineValue(mStrContact));
    if (mUserHoldType == 1)
        lines += QStringLiteral("@@USERHOLD YES\r\n");
    else if (mUserHoldType == 2)
        lines += QStringLiteral("@@USERHOLD NO\r\n");
    if (mSendDate.isValid() && mSendDate > noSendDate()) {
        QString when;
        FormatNSDateTimeStringWithFormat(mSendDate, QStringLiteral("dd.MM.yyyy HH:mm:ss"), when);
        lines += QStringLiteral("@@SDL %1\r\n").arg(when);
    }
    if (!mStrCover.isEmpty())
        lines += (mExtendedCover ? QStringLiteral("@@XCP %1\r\n") : QStringLiteral("@@CVP %1\r\n")).arg(jobLineValue(mStrCover));
    // The additions are where the user writes fax commands (a broadcast list is an "@@RND" line), so
    // each line goes into the job as typed.
    for (const QString& line : additionLines(mTextAdditions))
        lines += line + QStringLiteral("\r\n");
    // The settings go out in one write, and none is made when nothing was set.
    if (!lines.isEmpty() && job.printOem(false, lines) != 0)
        failed = 1;
    return failed;
}

// ---------------------------------------------------------------------------------------------
// Saving

int32_t CApiFaxItem::save(CApiArchive* archive, uint32_t /*type*/)
{
    if (!archive)
        return 3;
    QString name;
    const std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return 1;
    TSendRec* record = sendRec();
    QString to;
    if (record)
        ConvertDOSLatinUTF8(GetSRToEx(record), to);
    QString lines = QStringLiteral("@@UTF8COMMANDS 0\r\n");
    // Each line has its own arg call, so a "%1" inside a subject or name is kept as text and not
    // filled with the next value.
    lines += QStringLiteral("@@subject %1\r\n").arg(jobLineValue(tagText(record, SR_TAG_SUBJECT)));
    lines += QStringLiteral("@@from %1\r\n").arg(jobLineValue(tagText(record, SR_TAG_FROM)));
    lines += QStringLiteral("@@to %1\r\n").arg(jobLineValue(to));
    QString image;
    if (record)
        GetSRFileNameUnicode(record, image);
    lines += QStringLiteral("@@image %1\r\n").arg(jobLineValue(image));
    // The escapes end the line with one backslash after the archive path and then the line end:
    // the path "A\B" is written as "@@archive=>>A\B\".
    lines += QStringLiteral("@@archive=>>%1\\\r\n").arg(jobLineValue(archive->archivePath()));
    job->printOem(false, lines);
    return job->finalizeJob() == 0 ? 0 : MAILSEND_NOT_HANDED_OVER;
}
