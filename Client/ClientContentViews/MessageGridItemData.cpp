/*
 * Turns the values the server sends for one row into numbers, flags, icon numbers and column
 * texts, and answers icon, status and search questions from them. initialize walks the requested
 * identifiers in order and reads one value for each; applyOwnRule gets it first, then the caller's
 * hook, then applyOtherRule. Later rules read what earlier ones stored, such as the options, the
 * subject or the schedule word, so the order of the identifiers matters. Texts are kept by column
 * number through setText, and many are left out when withheld() says so. Job rows get a last
 * correction once the whole line is read.
 */
#include "Client/ClientContentViews/MessageGridItemData.h"

#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/MessageConversion.h"

#include <QStringList>

#include <array>

namespace {

// Document-type icons by table index.
constexpr std::array<int32_t, 15> kDocIcon = {137, 18, 45, 16, 14, 104, 133, 35, 44, 130, 195, 196, 197, 204, 3};

// String-table entries by number.
constexpr unsigned long kSendErrorTexts = 7001;  // plus the record's error number
// The character code is added, not the digit's value: '0' is 48 and gives 533, the same entry as
// kJobEnded, and '3' is 51 and gives 536, the same as kJobWaitingRecording.
constexpr unsigned long kJobStateTexts = 485;    // plus the state digit's character code
constexpr unsigned long kJobEnded = 533;
constexpr unsigned long kJobWaitingRecording = 536;
constexpr unsigned long kTVRecordingRunning = 684;

// Identifiers with rules of their own.
enum : uint32_t {
    kStatusBlock = 0x2C140000,
    kPort = 0x08120000,
    kDuration = 0x08130000,
    kStopTime = 0x0C160000,
    kStopTimeSecond = 0x0C170000,
    kStartTime = 0x30190000,
    kNumber27 = 0x0C180000,
    kReminderBits = 0x0C1A0000,
    kRecipient = 0x10020000,
    kSender = 0x10030000,
    kServerStatus = 0x100C0000,
    kSenderDisplayName = 0x240F3700,
    kRecipientDisplayName = 0x240F3800,
    kFromTag = 0x240F0200,
    kFileNameTag = 0x240F0300,
    kTag58 = 0x240F3A00,
    kTag40 = 0x240F2800,
    kScheduleWord = 0x201F005C,
    kOwner = 0x201F000C,
    kLevel = 0x201F0038,
    kProtocolPrinter = 0x201F0182,
    kSymbolColor = 0x181D0192,
    kSymbolColorSecond = 0x181D006F,
    kSpamStatus = 0x181D0068,
    kTag51 = 0x240F3300,
    kTag53 = 0x240F3500,
    kTag54 = 0x240F3600,
    kTag50 = 0x240F3200,
    kWord4E = 0x1C1E004E,
    kInvitation = 0x1C1E002F,
    kLong3D = 0x201F003D,
};

constexpr uint32_t kPrivateBit = 0x20000000;  // of the schedule word
constexpr uint32_t kRecurringBit = 0x10000000;
constexpr uint16_t kReminderOption = 0x8000;

// Bytes that cannot be converted give an empty text.
QString dosLatin(const QByteArray& bytes) { return CreateStringFromDOSLatin(bytes.constData()).value_or(QString()); }

QString numberText(uint32_t v) { return QString::number(v); }
// The same 32 bits read as signed: 0xFFFFFFFF gives "-1" here and "4294967295" from numberText.
QString signedText(uint32_t v) { return QString::number(int32_t(v)); }

// Bit 28 says whether there is a recurrence at all, and the three bits above it choose the name.
// For example 0x50000000 has bit 28 set and 0x50000000 >> 29 is 2, which gives IDS_WEEKLY.
QString recurrenceName(uint32_t bits)
{
    if (!(bits & kRecurringBit))
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_NONE_2"));
    // From here up the index would be 6 or 7, past the six names of the table.
    if (bits >= 0xC0000000u)
        return {};
    static const char* const kNames[] = {"IDS_NONE_2", "IDS_DAILY", "IDS_WEEKLY", "IDS_MONTHLY", "IDS_YEARLY", "IDS_MINUTELY"};
    return StringCustom::newWithResourceKey(QString::fromLatin1(kNames[bits >> 29]));
}

}  // namespace

int32_t GetDocTypeIcon(uint32_t type, uint32_t icon)
{
    // Icon numbers are stored one higher than the picture, so that 0 can mean none: 43 stands for
    // picture 42.
    if (icon != 0)
        return int32_t(icon) - 1;
    switch (type) {
    case 0: return kDocIcon[3];
    case 2: return kDocIcon[1];
    case 3: return kDocIcon[7];
    case 4: return kDocIcon[4];
    case 6: return kDocIcon[2];
    case 7: return kDocIcon[5];
    case 9: return kDocIcon[8];
    case 10: return kDocIcon[6];
    case 11: return kDocIcon[9];
    case 12: return kDocIcon[10];
    case 13: return kDocIcon[11];
    case 14: return kDocIcon[12];
    case 15: return 204;
    default: return kDocIcon[14];
    }
}

QString SendErrorText(uint32_t errorNo)
{
    const unsigned long id = kSendErrorTexts + errorNo;
    const QString text = StringCustom::newWithResourceID(id);
    // A lookup that comes back as the bare number counts as a missing entry. Error 5 asks for
    // 7006, and if the answer is "7006" the general text with the error number is used.
    if (text != QString::number(id))
        return text;
    return StringCustom::stringWithFormat(StringCustom::newWithResourceKey(QStringLiteral("IDS_SEND_ERROR_NUMBER")),
                                          (long long)errorNo);
}

bool CMessageGridItemData::isOverdueTask(const QDate& today) const
{
    if (m_tStopTime <= 0 || isCompletedTask())
        return false;
    // Compares calendar days in local time, so a task that ends today is not overdue, whatever the
    // hour.
    return DateCustom::dateWithQorvelTime(m_tStopTime).toLocalTime().date() < today;
}

// The two flag bits win over the record's kind, and 0x10000000 wins over 0x40000. Extended records
// continue the numbering from 11 with the high four bits of their type: 0x10 gives 12 and 0x40
// gives 15, the case for which getDocTypeIcon asks getTaskIcon.
uint32_t CMessageGridItemData::getDocTypeEx() const
{
    if (uint32_t(m_SRFlags) & 0x10000000)
        return 9;
    if (uint32_t(m_SRFlags) & 0x40000)
        return 10;
    const unsigned k = kind();
    return k == SR_KIND_EXTENDED ? 11 + (m_SRExtDocType >> 4) : k;
}

int32_t CMessageGridItemData::getDocTypeIcon() const
{
    // The record's own icon number beats everything below, except on a chat row, which goes on to
    // the icon of its type.
    if (m_IconNo != 0 && !isChat())
        return int32_t(m_IconNo) - 1;
    const uint32_t flags = uint32_t(m_SRFlags), flagsEx = uint32_t(m_SRFlagsEx);
    switch (getDocTypeEx()) {
    case 0: return kDocIcon[3];
    case 3: return kDocIcon[7];
    case 4: return kDocIcon[4];
    case 6: return kDocIcon[2];
    case 7: return kDocIcon[5];
    case 9: return kDocIcon[8];
    case 10: return kDocIcon[6];
    case 11: return kDocIcon[9];
    case 12: return (flagsEx & 0x10) ? 14 : kDocIcon[10];
    case 13: return kDocIcon[11];
    case 14: return kDocIcon[12];
    case 15: return getTaskIcon();
    // The first match wins, so the order is a ranking: error 72, for instance, shows its icon even
    // on a viewed message, and the viewed icon appears only when nothing more special applies.
    case 2:
        if (isChat())
            return 132;
        if (flagsEx & 0x400)
            return isViewed() ? 419 : 261;
        if (flagsEx & 0x200)
            return isViewed() ? 418 : 260;
        if (flags & 0x100000)
            return 137;
        if ((flags & 0x20000) && hasAttachments())
            return 257;
        if (flagsEx & 0x10)
            return 16;
        if (m_SRErrorNo == 72)
            return 398;
        if (isViewed())
            return 42;
        return kDocIcon[1];
    default:
        return kDocIcon[14];
    }
}

int32_t CMessageGridItemData::getDocTypeIconExtra() const
{
    if (isTask()) {
        // The mask ignores bit 1, so commands 4 and 6 both match and show no extra icon.
        if ((m_Task.Command() & 0xD) == 4)
            return -1;
        if (m_Task.Accepted())
            return 213;
        if (m_Task.Declined())
            return 214;
        if (m_Task.Request())
            return 215;
    }
    // A task with none of the three answers above falls through to these general marks. They too
    // are ranked: a row both forwarded and viewed shows 169, not 36.
    if (isShortcut() && !isChat())
        return 131;
    if (isForwardedAndReplyed())
        return 181;
    if (isForwarded())
        return 169;
    if (isReplyed())
        return 170;
    if (isViewed())
        return 36;
    return -1;
}

// Not a pure question: besides returning the text it may set m_nStatusIcon and, on job rows,
// m_nState. It reads the options, flags and error number, so the status block has to be applied
// before it.
QString CMessageGridItemData::getStatusIconText(const QByteArray& serverStatus, bool jobRow)
{
    QString text;
    if (jobRow) {
        // A copy, since the text may be cut at the first bracket and the caller's bytes must stay
        // whole.
        QByteArray status = serverStatus;
        if (m_nStatusIcon == 11 && status.contains('('))
            status.truncate(status.indexOf('('));
        text = dosLatin(status);
        if (text.isEmpty())
            return text;
        const QChar first = text[0];
        if (first == u'8')
            return SendErrorText(m_SRErrorNo);
        // Only the digits 0 to 7 name a state; any other text is the server's own.
        if (first < u'0' || first > u'7')
            return text;
        // A status that starts with '2' gives state 2 and string 485 + 50 = 535. Whatever follows
        // the digit is ignored.
        m_nState = first.unicode() - u'0';
        if (first == u'1' && isTVProgram())
            return StringCustom::newWithResourceID(kTVRecordingRunning);
        return StringCustom::newWithResourceID(kJobStateTexts + first.unicode());
    }
    // From here on the server's own text is not used; the status of an ordinary row is worked out
    // from the record's fields.
    const uint32_t type = getDocTypeEx();
    if ((m_SROptions & 0x800) || type == 1 || type == 6 || type == 11) {
        m_nStatusIcon = kNoStatusIcon;
        return text;
    }
    const auto reminderIcon = [this] { return uint16_t((uint32_t(m_SRFlags) & 0x10000000) ? 178 : 80); };
    if (isReceived()) {
        if (m_SROptions & kReminderOption) {
            m_nStatusIcon = reminderIcon();
            return StringCustom::newWithResourceKey(QStringLiteral("IDS_STDREMINDER"));
        }
        // Gives 162 to 165: option 0x20 chooses the upper pair, and either flag adds one. With the
        // option and one flag it is 164 + 1 = 165.
        m_nStatusIcon = uint16_t(((m_SROptions & 0x20) ? 164 : 162)
                                 + (((uint32_t(m_SRFlags) & 0x2000000) || (uint32_t(m_SRFlagsEx) & 0x800)) ? 1 : 0));
        return StringCustom::newWithResourceKey(isViewed() ? QStringLiteral("IDS_RECEIVED") : QStringLiteral("IDS_NOTVIEWED"));
    }
    // For rows that were not received, m_nStatusIcon keeps the value from the status block unless
    // a reminder replaces it.
    text = (isMultimedia() && m_SRErrorNo == 0) ? StringCustom::newWithResourceKey(QStringLiteral("IDS_ERR_RECORDED"))
                                                : SendErrorText(m_SRErrorNo);
    if (m_SROptions & kReminderOption) {
        m_nStatusIcon = reminderIcon();
        text = StringCustom::newWithResourceKey(QStringLiteral("IDS_STDREMINDER"));
    }
    return text;
}

// Sender and recipient each add a second text, the name as given, so a search also finds a form
// that the column does not show.
QStringList CMessageGridItemData::searchTexts(std::span<const uint32_t> columns) const
{
    QStringList texts;
    for (const uint32_t column : columns) {
        texts.append(getText(column));
        if (column == RowText::kSender)
            texts.append(getText(RowText::kSenderAsGiven));
        else if (column == RowText::kRecipient)
            texts.append(getText(RowText::kRecipientAsGiven));
    }
    return texts;
}

// Feeds the texts to the search object one by one and changes its state, whereas matches leaves
// the search as it is and hands over all texts at once in lower case.
bool CMessageGridItemData::match(CQuickFinderSearch& search, std::span<const uint32_t> columns) const
{
    for (const QString& text : searchTexts(columns))
        search.addSearch(text);
    return search.result();
}

bool CMessageGridItemData::matches(const CQuickFinderSearch& search, std::span<const uint32_t> columns) const
{
    QStringList texts = searchTexts(columns);
    for (QString& t : texts)
        t = t.toLower();
    return search.evaluate(texts);
}

void CMessageGridItemData::setText(uint32_t column, const QString& text)
{
    const auto at = textAt(column);
    // The index is taken before any reserve, which would make the iterator invalid. Inserting at
    // the place textAt found keeps the texts in the order it relies on.
    const auto index = at - m_texts.begin();
    if (at != m_texts.end() && at->column == column) {
        m_texts[size_t(index)].text = text;
        return;
    }
    if (m_texts.empty())
        m_texts.reserve(8);
    m_texts.insert(m_texts.begin() + index, Text{column, text});
}

// Clears the record's fields but not m_texts, m_fillFlags or the job fields m_nState and m_Owner.
void CMessageGridItemData::zeroInit()
{
    m_SRStatus = m_SROptions = m_GSRIFlags = m_SRErrorNo = m_nStatusIcon = m_wDuration = m_IconNo = 0;
    m_SRFlags = m_SRFlagsEx = m_tStatusTime = m_tStopTime = m_tStartTime = m_iSysIcon = 0;
    m_SymNumber = m_SRExtDocType = m_symColor = 0;
    m_Task = {};
    m_SpamStatus = {};
    m_clrText = 0;
    m_reminderBits = 0;
}

void CMessageGridItemData::applyStatusBlock(const RowInfo::StatusBlock& b, const RowFillContext& context)
{
    m_nStatusIcon = b.statusIcon;
    m_SRStatus = b.status;
    m_SROptions = b.options;
    m_GSRIFlags = b.gsriFlags;
    m_SRErrorNo = b.errorNo;
    m_tStatusTime = int32_t(b.statusTime);
    m_SRFlagsEx = int32_t(b.flagsEx);
    m_SRFlags = int32_t(b.flags);
    m_SRExtDocType = b.extDocType;
    m_SymNumber = b.symNumber;
    m_IconNo = b.iconNo;
    m_Task = TSRTaskRec{{b.task}};
    m_clrText = b.textColor();
    // Moves the number into a higher range: 10 becomes 265, which getDocTypeIcon then shows as
    // picture 264.
    if (m_GSRIFlags & 0x08)
        m_IconNo = uint16_t(m_IconNo + 255);
    // Comes after the shift above, so 412 replaces the number whatever the server sent.
    if (context.alternativeIcons && (b.flagsEx & 0x2000))
        m_IconNo = 412;
    if (context.dateTexts && m_tStatusTime > 0 && !withheld()) {
        QString date;
        FormatQorvelDateTimeStringWithFormat(m_tStatusTime, QStringLiteral("HH:mm eee dd.MM.yyyy"), date,
                                             context.absoluteDate ? 0 : 1);
        setText(RowText::kDate, date);
    }
}

void CMessageGridItemData::applySpamStatus(uint8_t value)
{
    m_SpamStatus = TSRSpamStatus{{value}};
    const unsigned c = m_SpamStatus.classification();
    QString text;
    // Class 1 never gets a text, and class 0 only when option 0x20 is set; all other classes
    // always ask for one. The option comes from the status block, which therefore has to be read
    // first.
    if (c != 1 && (c != 0 || (m_SROptions & 0x20))) {
        text = StringCustom::newWithResourceKey(SpamStatusToID(c));
        if (m_SpamStatus.f2ndscandone() && c != 0 && !text.isEmpty())
            text += QStringLiteral(" (2nd)");
    }
    // A scan error replaces the class text, including a "(2nd)" just added.
    if (m_SpamStatus.scanerror())
        text = StringCustom::newWithResourceKey(QStringLiteral("IDS_SPAM_ERROR"));
    setText(RowText::kSpam, text);
    // A pending second scan takes over the status column, icon and text colour, unless status bit
    // 0 is set. A kServerStatus or status block value read after this one would write over them
    // again.
    if (m_SpamStatus.f2ndscannecessary() && !(m_SRStatus & 0x1)) {
        setText(RowText::kStatus, StringCustom::newWithResourceKey(QStringLiteral("IDS_SECOND_SCAN")));
        m_nStatusIcon = 31;
        m_clrText = 0x008000;
    }
}

// The rules of step 4: identifiers that the list always handles itself. False for any other.
bool CMessageGridItemData::applyOwnRule(uint32_t id, const RowInfo::Value& v, const RowFillContext& context,
                                        uint32_t& privateWord)
{
    // Taken before this value is applied. applyStatusBlock asks withheld() again itself, after it
    // has stored the new fields.
    const bool hide = withheld();
    const uint32_t dateFlags = context.absoluteDate ? 0x0C : 0x0D;
    const auto setDate = [&](uint32_t column, int32_t time) {
        if (context.dateTexts && time > 0 && !hide) {
            QString text;
            FormatDateTimeString2(time, dateFlags, text);
            setText(column, text);
        }
    };
    switch (id) {
    case kStatusBlock:
        applyStatusBlock(v.block, context);
        return true;
    case kPort:
        if (!hide)
            setText(9, numberText(v.number));
        return true;
    case kDuration:
        m_wDuration = uint16_t(v.number);
        if (m_wDuration && !hide)
            setText(13, numberText(m_wDuration));
        return true;
    case kStopTime:
    case kStopTimeSecond:
        m_tStopTime = int32_t(v.number);
        setDate(id == kStopTime ? 17 : 46, m_tStopTime);
        return true;
    case kNumber27:
        setText(27, signedText(v.number));
        return true;
    case kReminderBits:
        m_reminderBits = v.number;
        setText(45, recurrenceName(v.number));
        if ((v.number & kRecurringBit) && context.alternativeIcons)
            m_IconNo = 181;
        return true;
    case kRecipient: {
        QByteArray bytes = v.text;
        // The name is turned into its readable form in place, as a C string, so the bytes get a
        // closing zero first and are cut to the new length afterwards. `bytes` is a copy, and
        // v.text stays as it was read.
        if (!context.fullNames) {
            setText(RowText::kRecipientAsGiven, dosLatin(bytes));
            bytes.append('\0');
            MailName2RealName(bytes.data());
            bytes.truncate(qsizetype(qstrlen(bytes.constData())));
        }
        if (!hide)
            setText(RowText::kRecipient, dosLatin(bytes));
        return true;
    }
    case kSender:
        setText(RowText::kSenderAsGiven, dosLatin(v.text));
        if (!hide)
            setText(RowText::kSender, dosLatin(v.text));
        return true;
    case kServerStatus: {
        const QString status = getStatusIconText(v.text, context.jobRow);
        if (!hide)
            setText(RowText::kStatus, status);
        return true;
    }
    case kSenderDisplayName:
    case kRecipientDisplayName: {
        const QString text = dosLatin(v.text);
        const bool sender = id == kSenderDisplayName;
        // An empty display name leaves the name from kSender or kRecipient standing. Otherwise it
        // replaces that name, or the as-given text when full names are on, and so has to be read
        // after it.
        if (text.isEmpty())
            return true;
        if (context.fullNames)
            setText(sender ? RowText::kSenderAsGiven : RowText::kRecipientAsGiven, text);
        else if (!hide)
            setText(sender ? RowText::kSender : RowText::kRecipient, text);
        return true;
    }
    case kFromTag:
        setText(70, dosLatin(v.text));
        return true;
    case kFileNameTag:
        setText(RowText::kFileName, dosLatin(v.text));
        return true;
    case kTag58:
        setText(71, dosLatin(v.text));
        return true;
    case kScheduleWord:
        // Only remembered here; kOwner needs it to judge privacy, so the schedule word has to come
        // before the owner in the field list.
        privateWord = v.number;
        return true;
    case kOwner:
        if (context.jobRow)
            m_Owner = v.number;
        // A private entry that belongs to someone else loses its location text, and the mark in
        // m_fillFlags reaches the row's display flags when the data is published.
        if ((privateWord & kPrivateBit) && int32_t(v.number) != context.userId) {
            setText(RowText::kLocation, QString());
            m_fillFlags |= kPrivateCalendar;
        }
        return true;
    case kLevel:
        if (v.number != 0)
            setText(59, QStringLiteral("%1,%2 dB").arg(int32_t(v.number) / 100).arg((int32_t(v.number) % 100) / 10));
        return true;
    case kProtocolPrinter:
        m_ArchiveProtocolPrinter = v.number;
        return true;
    default:
        return false;
    }
}

// The rules of step 5, for identifiers that no hook used.
void CMessageGridItemData::applyOtherRule(uint32_t id, const RowInfo::Value& v, bool& nameMark)
{
    switch (id) {
    case kSymbolColor:
    case kSymbolColorSecond:
        m_symColor = uint8_t(v.number);
        return;
    case kSpamStatus:
        applySpamStatus(uint8_t(v.number));
        return;
    // Extends a subject that is already there and does not repeat a value the subject contains. It
    // does nothing if the subject has not been read yet.
    case kTag51: {
        const QString value = dosLatin(v.text);
        const QString subject = getText(RowText::kSubject);
        if (!subject.isEmpty() && !value.isEmpty() && !subject.contains(value))
            setText(RowText::kSubject, subject + QStringLiteral(", ") + value);
        return;
    }
    case kTag53: {
        const QString value = dosLatin(v.text);
        if (!value.isEmpty()) {
            setText(RowText::kComposed, value);
            nameMark = false;
        }
        return;
    }
    // Joins on to the text of kTag53: "A" and then "B" give "A B". When nameMark says that the
    // text came from kTag50, the new value replaces it instead.
    case kTag54: {
        const QString value = dosLatin(v.text);
        if (value.isEmpty())
            return;
        const QString composed = getText(RowText::kComposed);
        setText(RowText::kComposed, composed.isEmpty() || nameMark ? value : composed + u' ' + value);
        return;
    }
    // Keeps the part after the first comma without its leading spaces: "X, B" gives "B". A value
    // without a comma changes nothing.
    case kTag50: {
        const QString value = dosLatin(v.text);
        const qsizetype comma = value.indexOf(u',');
        if (comma >= 0) {
            QString rest = value.mid(comma + 1);
            qsizetype i = 0;
            while (i < rest.size() && rest[i].isSpace())
                ++i;
            setText(RowText::kComposed, rest.mid(i));
            nameMark = true;
        }
        return;
    }
    case kWord4E:
        // The rest is padded to two digits, so 1205 gives "12,05" and not "12,5".
        setText(51, QStringLiteral("%1,%2").arg(v.number / 100).arg(v.number % 100, 2, 10, QLatin1Char('0')));
        return;
    case kInvitation: {
        // Only type 9 reads the value as invitation bits; for other types it is a plain number in
        // column 52.
        if (getDocTypeEx() != 9) {
            setText(52, numberText(v.number));
            return;
        }
        const TSRInviteRec invite{{uint16_t(v.number)}};
        QString subject;
        if (SetScheduleSubjectPrefix(invite, getText(RowText::kSubject), subject))
            setText(RowText::kSubject, subject);
        // Command 4 sets a fill flag on received rows, command 5 changes nothing more, and any
        // other command sets icon number 263, which getDocTypeIcon shows as picture 262.
        if (invite.InvRequest()) {
            const unsigned command = invite.InvCommand();
            if (command == 4) {
                if (isReceived())
                    m_fillFlags |= kInvitationUpdate;
            } else if (command != 5) {
                m_IconNo = 263;
            }
        }
        return;
    }
    case kLong3D:
        setText(53, signedText(v.number));
        return;
    default:
        // What is left is stored only if it is a text and SubItemFromGSRI knows a column for it;
        // -1 means there is none.
        if (RowInfo::isTextForm(RowInfo::formOf(id))) {
            const int32_t column = SubItemFromGSRI(id);
            if (column != -1 && !withheld())
                setText(uint32_t(column), dosLatin(v.text));
        }
        return;
    }
}

void CMessageGridItemData::applyJobRules()
{
    // An ended job keeps its texts apart from the subject, but the record fields that drive icons,
    // colours and status go back to neutral values. Only bit 0 of the status remains.
    if (m_SRStatus & 0x1) {
        setText(RowText::kSubject, StringCustom::newWithResourceID(kJobEnded));
        m_SymNumber = 0;
        m_SROptions = 0;
        m_SRStatus = 1;
        m_SRFlags = 0;
        m_SRErrorNo = 0;
        m_clrText = 0;
        m_symColor = 0;
        m_SRFlagsEx = 0;
    }
    if (getText(RowText::kRecipient).contains(QStringLiteral("$RS")))
        setText(RowText::kRecipient, StringCustom::newWithResourceID(kJobWaitingRecording));
}

// Returns false as soon as a value cannot be read, with the values before it already applied, so
// the caller must drop the object then, as CMessageGridItem::newDataFrom does. `isNew` clears the
// texts alone; numbers from an earlier filling stay until their identifiers are read again.
bool CMessageGridItemData::initialize(std::span<const uint32_t> fields, RowInfo::Cursor& cursor, bool isNew,
                                      const RowFillContext& context, const LineInfoHook& hook)
{
    if (isNew)
        m_texts.clear();
    if (context.jobRow) {
        // Reset here because getStatusIconText sets the state only for digits 0 to 7, and a state
        // from the last filling would otherwise remain.
        m_nState = 0;
        m_Owner = 0;
    }
    // These two carry a finding from one identifier to a later one of the same row, so they start
    // afresh with each call.
    uint32_t privateWord = 0;
    bool nameMark = false;
    for (const uint32_t id : fields) {
        // The server ends a record's line at the first 0; so does the reader.
        if (id == 0)
            break;
        // Each value is read before it is decided whether anyone wants it, since the cursor has to
        // move past it to reach the next.
        RowInfo::Value value;
        if (!cursor.read(id, value))
            return false;
        if (applyOwnRule(id, value, context, privateWord))
            continue;
        // The hook sees the start time but its answer is ignored: column 16 is filled either way,
        // unless the date is unwanted, not positive or withheld.
        if (id == kStartTime) {
            m_tStartTime = int32_t(value.number);
            if (hook)
                hook(id, value, *this);
            if (context.dateTexts && m_tStartTime > 0 && !withheld()) {
                QString text;
                FormatDateTimeString2(m_tStartTime, context.absoluteDate ? 0x0C : 0x0D, text);
                setText(16, text);
            }
            continue;
        }
        if (hook && hook(id, value, *this))
            continue;
        // kTag40 is offered to the hook alone. Without this test it would reach the general text
        // rule.
        if (id != kTag40)
            applyOtherRule(id, value, nameMark);
    }
    // Runs after the loop because it overrides subject, recipient and record fields that any
    // identifier in the line may have set.
    if (context.jobRow)
        applyJobRules();
    return true;
}
