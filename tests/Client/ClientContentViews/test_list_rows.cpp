// Message-list rows filled from hand-built row information: record fields, texts, icons, status and
// job states, and a reader that never reads past the reply.
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Client/ClientContentViews/MessageGridItemJob.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"
#include "RowReply.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/MessageConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RowInfo::StatusBlock;

// Field identifiers.
constexpr uint32_t kBlock = 0x2C140000, kSubject = 0x10010000, kRecipient = 0x10020000, kSender = 0x10030000,
                   kServerStatus = 0x100C0000, kNumber27 = 0x0C180000, kReminder = 0x0C1A0000, kSpam = 0x181D0068,
                   kLocation = 0x240F2100, kSchedule = 0x201F005C, kOwner = 0x201F000C, kInvite = 0x1C1E002F,
                   kSenderName = 0x240F3700, kRecipientName = 0x240F3800, kTag50 = 0x240F3200, kTag51 = 0x240F3300,
                   kTag53 = 0x240F3500, kTag54 = 0x240F3600;

// The kind number goes into the options word from bit 12 up, so kind(2) is 0x2000 and bits 0 to 11
// stay free for the options the tests OR in, such as 0x20 or 0x100. Reminder rows also OR in
// 0x8000, which is bit 15 and so distinct from the kind only for kinds below 8.
constexpr uint16_t kind(unsigned k) { return uint16_t(k << 12); }

// Expected texts are looked up by resource key, so the tests compare with whatever the string
// resources hold and not with wording fixed here.
QString T(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// Mind the order of the arguments: options and status are 16-bit words, flags and flagsEx 32-bit
// ones, and the same bit means different things in each. 0x100 in the status marks a read e-mail,
// while 0x100 in the options goes with attachments. Fields not passed keep the defaults of
// StatusBlock and are set by the tests afterwards.
StatusBlock block(uint16_t options, uint16_t status = 0, uint32_t flags = 0, uint32_t flagsEx = 0)
{
    StatusBlock b;
    b.options = options;
    b.status = status;
    b.flags = flags;
    b.flagsEx = flagsEx;
    return b;
}

// Encodes the values as a server reply and lets the row data read them back through a cursor. The
// reader moves through the bytes in sequence, so the values must be added in the order of the
// field list. A failed read is reported by EXPECT_TRUE but does not stop the test; the returned
// pointer is not null even then.
std::shared_ptr<CMessageGridItemData> fill(const std::vector<uint32_t>& fields, const RowValues& values,
                                           RowFillContext context = {})
{
    auto reply = rowReply(values.bytes());
    RowInfo::Cursor cursor = RowInfo::Cursor::overReply(reply);
    auto data = std::make_shared<CMessageGridItemData>();
    EXPECT_TRUE(data->initialize(fields, cursor, true, context));
    return data;
}

// Asks for the server status right after the block, for tests of the status icon and status text
// that are worked out from the block's own bits.
std::shared_ptr<CMessageGridItemData> fillBlock(const StatusBlock& b, RowFillContext context = {})
{
    return fill({kBlock, kServerStatus, 0}, RowValues().block(b).text(kServerStatus, ""), context);
}

}  // namespace

// Gives nearly every member of the block its own value, so that two swapped fields would show up
// as a wrong number in the row.
TEST(ListRows, StatusBlockGoesIntoTheRow)
{
    StatusBlock b = block(kind(SR_KIND_EMAIL) | 0x100, 0x0108, 0x20000, 0x1000000);
    b.statusIcon = 7;
    b.gsriFlags = 0;
    b.errorNo = 5;
    b.statusTime = 1000;
    b.extDocType = 0x40;
    b.symNumber = 12;
    b.task = 0x1234;
    // The 1 in bits 24 to 27 marks a valid colour and the low 24 bits are the colour itself, so
    // 0x01123456 becomes 0x123456.
    b.colorWord = 0x01123456;
    const auto d = fill({kBlock, 0}, RowValues().block(b));
    EXPECT_EQ(d->m_SRStatus, 0x0108);
    EXPECT_EQ(d->m_SROptions, kind(SR_KIND_EMAIL) | 0x100);
    EXPECT_EQ(uint32_t(d->m_SRFlags), 0x20000u);
    EXPECT_EQ(uint32_t(d->m_SRFlagsEx), 0x1000000u);
    // With only the block requested, the icon number is passed on as it came. StatusIconsAndTexts
    // also requests the server status and expects 162 for the same status 0x0108.
    EXPECT_EQ(d->m_nStatusIcon, 7);
    EXPECT_EQ(d->m_SRErrorNo, 5);
    EXPECT_EQ(d->m_tStatusTime, 1000);
    EXPECT_EQ(d->m_SRExtDocType, 0x40);
    EXPECT_EQ(d->m_SymNumber, 12);
    EXPECT_EQ(d->m_Task.raw, 0x1234u);
    EXPECT_EQ(d->m_clrText, 0x123456u);
    // Only the presence of a date text is checked, not its wording.
    EXPECT_FALSE(d->getText(RowText::kDate).isEmpty());
    // Colour words without the mark 1 in bits 24-27 mean the default colour.
    b.colorWord = 0x02123456;
    // The mark here is 2, so the low 24 bits are ignored and the row gets 0xFFFFFFFF, the value
    // for the default colour.
    EXPECT_EQ(fill({kBlock, 0}, RowValues().block(b))->m_clrText, 0xFFFFFFFFu);
}

// Pins which icon wins when several bits compete. For e-mails, status bit 0x100 chooses between
// the read and unread variants, for example 42 against 18, or 419 against 261 with the second
// receipt flag.
TEST(ListRows, DocumentTypeIcons)
{
    const struct
    {
        const char* name;
        StatusBlock b;
        // An explicit icon number counts from 1, since 0 means that none was chosen: 5 gives icon
        // 4. Some flags rank higher, as the chat topic shows: its number 9 is ignored and 132 is
        // returned.
        uint8_t iconNo;
        // Bit 0x08 moves an explicit icon into the second range, which lies 255 higher: 5 - 1 +
        // 255 = 259.
        uint16_t gsri;
        int32_t icon;
    } cases[] = {
        {"fax", block(kind(SR_KIND_FAX)), 0, 0, 16},
        {"DIrov", block(kind(SR_KIND_DIROV)), 0, 0, 35},
        {"voice", block(kind(SR_KIND_SOUND)), 0, 0, 14},
        {"address", block(kind(SR_KIND_ADDRESS)), 0, 0, 45},
        {"SMS", block(kind(SR_KIND_SMS)), 0, 0, 104},
        {"appointment", block(kind(SR_KIND_EMAIL), 0, 0x10000000), 0, 0, 44},
        {"type 10", block(kind(SR_KIND_EMAIL), 0, 0x40000), 0, 0, 133},
        {"link", block(kind(SR_KIND_EXTENDED)), 0, 0, 130},
        {"unread e-mail", block(kind(SR_KIND_EMAIL)), 0, 0, 18},
        {"read e-mail", block(kind(SR_KIND_EMAIL), 0x100), 0, 0, 42},
        {"chat topic", block(kind(SR_KIND_EMAIL), 0, 0, 0x2), 9, 0, 132},
        {"read, second receipt", block(kind(SR_KIND_EMAIL), 0x108, 0, 0x400), 0, 0, 419},
        {"unread, second receipt", block(kind(SR_KIND_EMAIL), 0x8, 0, 0x400), 0, 0, 261},
        {"read, first receipt", block(kind(SR_KIND_EMAIL), 0x100, 0, 0x200), 0, 0, 418},
        {"unread, first receipt", block(kind(SR_KIND_EMAIL), 0, 0, 0x200), 0, 0, 260},
        {"flag 0x100000", block(kind(SR_KIND_EMAIL), 0, 0x100000), 0, 0, 137},
        {"with attachments", block(kind(SR_KIND_EMAIL) | 0x100, 0, 0x20000), 0, 0, 257},
        {"flag without attachments", block(kind(SR_KIND_EMAIL), 0x100, 0x20000), 0, 0, 42},
        {"special icon", block(kind(SR_KIND_EMAIL), 0, 0, 0x10), 0, 0, 16},
        {"explicit icon", block(kind(SR_KIND_EMAIL)), 5, 0, 4},
        {"explicit icon, second range", block(kind(SR_KIND_EMAIL)), 5, 0x08, 259},
    };
    // The case is taken by value because the loop writes the icon number and the gsri flags into
    // its block before encoding it.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.b.iconNo = c.iconNo;
        c.b.gsriFlags = c.gsri;
        EXPECT_EQ(fill({kBlock}, RowValues().block(c.b))->getDocTypeIcon(), c.icon);
    }
    // Extended kinds by the high nibble of the extended document type.
    const struct
    {
        // Only extDocType 0x10 is tried with an extended flag: 0x10 in flagsEx turns its icon from
        // 195 into 14, the same icon as for voice items.
        uint8_t ext;
        uint32_t flagsEx;
        int32_t icon;
    } extended[] = {{0x10, 0, 195}, {0x10, 0x10, 14}, {0x20, 0, 196}, {0x30, 0, 197}, {0x40, 0, 204}};
    for (const auto& e : extended) {
        SCOPED_TRACE(e.ext);
        StatusBlock b = block(kind(SR_KIND_EXTENDED), 0, 0, e.flagsEx);
        b.extDocType = e.ext;
        EXPECT_EQ(fill({kBlock}, RowValues().block(b))->getDocTypeIcon(), e.icon);
    }
    // The free function takes the kind number and the explicit icon number. Without an explicit
    // icon, 15 gives 204 and 2 gives 18, a kind it does not know (99) falls back to 3, and an
    // explicit 7 overrides the kind and gives 6.
    EXPECT_EQ(GetDocTypeIcon(15, 0), 204);
    EXPECT_EQ(GetDocTypeIcon(2, 0), 18);
    EXPECT_EQ(GetDocTypeIcon(99, 0), 3);
    EXPECT_EQ(GetDocTypeIcon(2, 7), 6);
}

// The extra icon is a second one beside the document type icon, and -1 means there is none.
// Replied and forwarded are separate bits in flagsEx, 0x1000000 and 0x2000000; both together
// (0x3000000) have an icon of their own, 181, instead of one hiding the other.
TEST(ListRows, ExtraIcons)
{
    // Builds a task item, extended document type 0x40, around a task word. In that word the
    // command starts at bit 19, and bits 12, 13 and 14 stand for requested, accepted and declined.
    // Commands 4 and 6 suppress the extra icon even when one of those state bits is set.
    const auto task = [](uint32_t taskWord) {
        StatusBlock b = block(kind(SR_KIND_EXTENDED));
        b.extDocType = 0x40;
        b.task = taskWord;
        return b;
    };
    const struct
    {
        const char* name;
        StatusBlock b;
        int32_t icon;
    } cases[] = {
        {"task with command 4", task((4u << 19) | (1u << 13)), -1},
        {"task with command 6", task((6u << 19) | (1u << 12)), -1},
        {"accepted task", task(1u << 13), 213},
        {"declined task", task(1u << 14), 214},
        {"requested task", task(1u << 12), 215},
        {"task request as icon", task(1u << 12), 215},
        {"shortcut", block(kind(SR_KIND_EMAIL) | 0x1), 131},
        {"replied and forwarded", block(kind(SR_KIND_EMAIL), 0, 0, 0x3000000), 181},
        {"forwarded", block(kind(SR_KIND_EMAIL), 0, 0, 0x2000000), 169},
        {"replied", block(kind(SR_KIND_EMAIL), 0, 0, 0x1000000), 170},
        {"read", block(kind(SR_KIND_EMAIL), 0x100), 36},
        {"nothing", block(kind(SR_KIND_EMAIL)), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill({kBlock}, RowValues().block(c.b))->getDocTypeIconExtra(), c.icon);
    }
    // The request changes the main icon as well: 206 here, against 204 for an extended type 0x40
    // whose task word was left alone.
    EXPECT_EQ(fill({kBlock}, RowValues().block(task(1u << 12)))->getDocTypeIcon(), 206);
}

// Status bit 0x8 separates received items from sent ones. For received e-mails the icon starts at
// 162, option 0x20 adds 2, and the variant bit, 0x2000000 in flags or 0x800 in flagsEx, adds 1, so
// option and variant together give 165. The read bit 0x100 changes only the text, and the reminder
// option 0x8000 replaces both icon and text.
TEST(ListRows, StatusIconsAndTexts)
{
    StatusBlock audio = block(kind(SR_KIND_EXTENDED));
    audio.extDocType = 0x10;
    audio.statusIcon = 7;
    // Status 0 makes this a sent item. Its text then comes from the error number, while icon 7 is
    // kept from the block.
    StatusBlock sent = block(kind(SR_KIND_EMAIL));
    sent.errorNo = 3;
    sent.statusIcon = 7;
    const struct
    {
        const char* name;
        StatusBlock b;
        // 0xFFFF stands for no status icon and goes with an empty text. Option 0x800 brings it
        // about for an e-mail, and address items have it although their received bit is set.
        uint16_t icon;
        QString text;
    } cases[] = {
        {"received, read", block(kind(SR_KIND_EMAIL), 0x108), 162, T("IDS_RECEIVED")},
        {"received, unread", block(kind(SR_KIND_EMAIL), 0x8), 162, T("IDS_NOTVIEWED")},
        {"received, option 0x20", block(kind(SR_KIND_EMAIL) | 0x20, 0x8), 164, T("IDS_NOTVIEWED")},
        {"received, variant by flag", block(kind(SR_KIND_EMAIL), 0x8, 0x2000000), 163, T("IDS_NOTVIEWED")},
        {"received, variant by extended flag", block(kind(SR_KIND_EMAIL) | 0x20, 0x8, 0, 0x800), 165, T("IDS_NOTVIEWED")},
        {"received reminder", block(kind(SR_KIND_EMAIL) | 0x8000, 0x8), 80, T("IDS_STDREMINDER")},
        {"received appointment reminder", block(kind(SR_KIND_EMAIL) | 0x8000, 0x8, 0x10000000), 178, T("IDS_STDREMINDER")},
        {"sent with an error", sent, 7, SendErrorText(3)},
        {"recording", audio, 7, T("IDS_ERR_RECORDED")},
        {"sent reminder", block(kind(SR_KIND_EMAIL) | 0x8000), 80, T("IDS_STDREMINDER")},
        {"no status", block(kind(SR_KIND_EMAIL) | 0x800, 0x8), 0xFFFF, QString()},
        {"address", block(kind(SR_KIND_ADDRESS), 0x8), 0xFFFF, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = fillBlock(c.b);
        EXPECT_EQ(d->m_nStatusIcon, c.icon);
        EXPECT_EQ(d->getText(RowText::kStatus), c.text);
    }
}

TEST(ListRows, WithheldTextsAndWhatStays)
{
    StatusBlock b = block(kind(SR_KIND_EMAIL), 0x8);
    // Flag 0x04 withholds the date, subject, recipient, status and sender columns although the
    // reply carries values for them.
    b.gsriFlags = 0x04;
    // A time is given so that the missing date below comes from the flag and not from a block
    // without a time.
    b.statusTime = 1000000;
    const auto d = fill({kBlock, kSender, kSubject, kRecipient, kServerStatus, kNumber27, kReminder, kSpam, 0},
                        RowValues()
                            .block(b)
                            .text(kSender, "anna@x.de")
                            .text(kSubject, "Secret")
                            .text(kRecipient, "bernd@x.de")
                            .text(kServerStatus, "")
                            .number(kNumber27, 42)
                            .number(kReminder, 0)
                            .number(kSpam, 3));
    for (const uint32_t column : {RowText::kDate, RowText::kSubject, RowText::kRecipient, RowText::kStatus, RowText::kSender}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(d->hasText(column));
    }
    // What stays visible also shows that withheld values are still read from the reply. If they
    // were skipped without moving the cursor, the number 42 and the spam value that follow them
    // would be read from the wrong place.
    EXPECT_EQ(d->getText(RowText::kSenderAsGiven), QStringLiteral("anna@x.de"));
    EXPECT_EQ(d->getText(27), QStringLiteral("42"));
    EXPECT_EQ(d->getText(45), T("IDS_NONE_2"));
    EXPECT_EQ(d->getText(RowText::kSpam), T("IDS_SPAM_SHORT_BULKMAIL"));
    EXPECT_EQ(d->m_SRStatus, 0x8);
}

// A leading digit from 0 to 7 is the job state, and its text is resource 533 plus the digit: "3
// (line busy)" gives state 3 and text 536, without the remark. Other texts leave the state at 0
// and are shown as the server sent them, or replaced by the error text if the block has an error
// number. Nothing is trimmed, so a blank before the digit makes it plain text.
TEST(ListRows, JobStates)
{
    const struct
    {
        const char* name;
        QByteArray status;
        uint8_t statusIcon;
        uint8_t errorNo;
        // Extended type 0x30 is a recording, whose state 1 has its own text, 684, where the
        // general rule would give 534.
        uint8_t ext;
        int32_t state;
        QString text;
    } cases[] = {
        {"waiting with a remark", "3 (line busy)", 11, 0, 0, 3, StringCustom::newWithResourceID(536)},
        {"digit 0", "0", 0, 0, 0, 0, StringCustom::newWithResourceID(533)},
        {"digit 7", "7", 0, 0, 0, 7, StringCustom::newWithResourceID(540)},
        {"failed", "8 error", 0, 4, 0, 0, SendErrorText(4)},
        {"server's own text", "9 later", 0, 0, 0, 0, QStringLiteral("9 later")},
        {"recording running", "1", 0, 0, 0x30, 1, StringCustom::newWithResourceID(684)},
        {"a blank first", " 2", 0, 0, 0, 0, QStringLiteral(" 2")},
        {"a bracket first", "(x)", 0, 0, 0, 0, QStringLiteral("(x)")},
        {"empty", "", 0, 0, 0, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without an extended type is sent as a fax, the others as an extended item, so
        // that the type byte is taken into account.
        StatusBlock b = block(kind(c.ext ? SR_KIND_EXTENDED : SR_KIND_FAX));
        b.statusIcon = c.statusIcon;
        b.errorNo = c.errorNo;
        b.extDocType = c.ext;
        // The digit is read as a state only in job rows, so the context has to say that this is
        // one.
        RowFillContext job;
        job.jobRow = true;
        const auto d = fill({kBlock, kServerStatus}, RowValues().block(b).text(kServerStatus, c.status), job);
        EXPECT_EQ(d->m_nState, c.state);
        EXPECT_EQ(d->getText(RowText::kStatus), c.text);
    }
}

TEST(ListRows, EndedJobsAndRecordingJobs)
{
    RowFillContext job;
    job.jobRow = true;
    // Every word of this block carries bits that a job row is expected to drop, so the zeros below
    // are a result and not just defaults.
    StatusBlock ended = block(kind(SR_KIND_EMAIL) | 0x100, 0x0101, 0x20000, 0x10);
    ended.colorWord = 0x01FF0000;
    const auto d = fill({kBlock, kRecipient, 0}, RowValues().block(ended).text(kRecipient, "x$RSy"), job);
    // The subject was not in the reply at all: the row makes up both texts itself, from the same
    // resources that JobStates uses for states 0 and 3.
    EXPECT_EQ(d->getText(RowText::kSubject), StringCustom::newWithResourceID(533));
    EXPECT_EQ(d->getText(RowText::kRecipient), StringCustom::newWithResourceID(536));
    // Of status 0x0101 only bit 0 is left.
    EXPECT_EQ(d->m_SRStatus, 1);
    EXPECT_EQ(d->m_SROptions, 0);
    EXPECT_EQ(d->m_SRFlags, 0);
    EXPECT_EQ(d->m_SRFlagsEx, 0);
    // The colour word has a valid mark and would give 0xFF0000 in an ordinary row; the ended job
    // sets it to 0, which is not the default colour 0xFFFFFFFF.
    EXPECT_EQ(d->m_clrText, 0u);
    // Not a job row: the same values stay as they are.
    const auto plain = fill({kBlock, kRecipient, 0}, RowValues().block(ended).text(kRecipient, "x$RSy"));
    EXPECT_EQ(plain->m_SRStatus, 0x0101);
}

// Bit 28 says that there is a recurrence and bits 29 to 31 hold its type. 0x10000000 | (2 << 29)
// is therefore weekly, while 3 << 29 alone counts as none because bit 28 is missing. Types 6 and 7
// have no name and give an empty text, not the word for none.
TEST(ListRows, RecurrenceNames)
{
    const struct
    {
        uint32_t bits;
        QString text;
    } cases[] = {
        {0, T("IDS_NONE_2")},
        {0x10000000, T("IDS_NONE_2")},
        {0x10000000 | (1u << 29), T("IDS_DAILY")},
        {0x10000000 | (2u << 29), T("IDS_WEEKLY")},
        {0x10000000 | (3u << 29), T("IDS_MONTHLY")},
        {0x10000000 | (4u << 29), T("IDS_YEARLY")},
        {0x10000000 | (5u << 29), T("IDS_MINUTELY")},
        {0x10000000 | (6u << 29), QString()},
        {0x10000000 | (7u << 29), QString()},
        {3u << 29, T("IDS_NONE_2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(fill({kReminder}, RowValues().number(kReminder, c.bits))->getText(45), c.text);
    }
    RowFillContext alternative;
    alternative.alternativeIcons = true;
    // 0x30000000 is bit 28 plus type 1, a daily recurrence. With alternative icons on, it replaces
    // the e-mail's usual icon by 180.
    EXPECT_EQ(fill({kBlock, kReminder}, RowValues().block(block(kind(SR_KIND_EMAIL))).number(kReminder, 0x30000000), alternative)
                  ->getDocTypeIcon(),
              180);
}

// The low four bits hold the verdict: 0 not scanned, 1 clean, 3 bulk. Above them, 0x10 means
// second scan done, 0x20 second scan needed and 0x40 a scan error, which overrides the verdict in
// the text. "Not scanned" is shown only if option 0x20 asked for a scan, and a clean mail has no
// text.
TEST(ListRows, SpamStatus)
{
    const struct
    {
        const char* name;
        uint8_t spam;
        uint16_t options;
        uint16_t status;
        QString text;
        bool secondScan;
    } cases[] = {
        {"not scanned, not asked", 0x00, 0, 0, QString(), false},
        {"not scanned, asked", 0x00, 0x20, 0, T("IDS_SPAM_SHORT_NOTSCANNED"), false},
        {"clean", 0x01, 0x20, 0, QString(), false},
        {"bulk", 0x03, 0, 0, T("IDS_SPAM_SHORT_BULKMAIL"), false},
        {"bulk, second scan done", 0x13, 0, 0, T("IDS_SPAM_SHORT_BULKMAIL") + QStringLiteral(" (2nd)"), false},
        {"scan error", 0x43, 0, 0, T("IDS_SPAM_ERROR"), false},
        {"scan error of a clean mail", 0x41, 0, 0, T("IDS_SPAM_ERROR"), false},
        {"second scan needed", 0x23, 0, 0, T("IDS_SPAM_SHORT_BULKMAIL"), true},
        {"second scan needed, status bit 0", 0x23, 0, 1, T("IDS_SPAM_SHORT_BULKMAIL"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = fill({kBlock, kSpam}, RowValues().block(block(kind(SR_KIND_EMAIL) | c.options, c.status)).number(kSpam, c.spam));
        EXPECT_EQ(d->getText(RowText::kSpam), c.text);
        // A needed second scan also takes over the status text, icon and colour of the row, but
        // only while status bit 0 is clear. In all other cases the colour stays at its default.
        EXPECT_EQ(d->getText(RowText::kStatus), c.secondScan ? T("IDS_SECOND_SCAN") : QString());
        EXPECT_EQ(d->m_nStatusIcon, c.secondScan ? 31 : 0);
        EXPECT_EQ(d->m_clrText, c.secondScan ? 0x008000u : 0xFFFFFFFFu);
    }
}

// The same private appointment is read by user 7 twice, once owned by user 8 and once by user 7,
// so that the owner alone decides whether the location is shown.
TEST(ListRows, PrivateAppointmentsOfOtherUsers)
{
    RowFillContext context;
    context.userId = 7;
    for (const uint32_t owner : {8u, 7u}) {
        SCOPED_TRACE(owner);
        // The location comes before the schedule and owner fields. When it is read the row cannot
        // yet know that the appointment is private, so the text has to be held back or taken out
        // again later.
        const auto d = fill({kBlock, kLocation, kSchedule, kOwner, 0},
                            RowValues()
                                .block(block(kind(SR_KIND_EMAIL), 0, 0x10000000))
                                .text(kLocation, "Room 4")
                                .number(kSchedule, 0x20000000)
                                .number(kOwner, owner),
                            context);
        const bool foreign = owner != 7;
        EXPECT_EQ(d->getText(RowText::kLocation), foreign ? QString() : QStringLiteral("Room 4"));
        EXPECT_EQ(bool(d->m_fillFlags & CMessageGridItemData::kPrivateCalendar), foreign);
    }
}

TEST(ListRows, NamesFullOrReal)
{
    char real[64] = {};
    // The expected name is made by the conversion function itself, so the test checks that the row
    // uses it and not how it splits an address.
    MailName2RealName("anna.maier@x.de", real, sizeof real);
    RowFillContext full;
    full.fullNames = true;
    // The address fields precede the name fields, so a name that arrives later has to move the
    // address already read into the "as given" column.
    const std::vector<uint32_t> fields = {kBlock, kRecipient, kSender, kSenderName, kRecipientName, 0};
    const RowValues values = RowValues()
                                 .block(block(kind(SR_KIND_EMAIL)))
                                 .text(kRecipient, "anna.maier@x.de")
                                 .text(kSender, "bernd@x.de")
                                 .text(kSenderName, "Bernd Kurz")
                                 .text(kRecipientName, "");
    // Sender and recipient take different ways here: the sender has a name in the reply, while the
    // recipient's name is empty and is derived from the address.
    const auto realNames = fill(fields, values);
    EXPECT_EQ(realNames->getText(RowText::kRecipientAsGiven), QStringLiteral("anna.maier@x.de"));
    EXPECT_EQ(realNames->getText(RowText::kRecipient), QString::fromLatin1(real));
    EXPECT_EQ(realNames->getText(RowText::kSender), QStringLiteral("Bernd Kurz"));
    EXPECT_EQ(realNames->getText(RowText::kSenderAsGiven), QStringLiteral("bernd@x.de"));
    const auto fullNames = fill(fields, values, full);
    // With full names the address is the main text and the name moves to the second column. The
    // recipient has no name, so that column stays unset instead of repeating the address.
    EXPECT_FALSE(fullNames->hasText(RowText::kRecipientAsGiven));
    EXPECT_EQ(fullNames->getText(RowText::kRecipient), QStringLiteral("anna.maier@x.de"));
    EXPECT_EQ(fullNames->getText(RowText::kSender), QStringLiteral("bernd@x.de"));
    EXPECT_EQ(fullNames->getText(RowText::kSenderAsGiven), QStringLiteral("Bernd Kurz"));
}

// Some columns are put together from several fields, and some numbers are formatted. Both values
// of 1234 are hundredths: one is shown with two decimals as 12,34, the other with one decimal and
// a unit as 12,3 dB. A zero leaves column 13 without text.
TEST(ListRows, ComposedTextsAndNumbers)
{
    const auto d = fill({kSubject, kTag51, kTag50, kTag54, 0x1C1E004E, 0x201F0038, 0x08130000, 0x240F0900, 0x28102300, 0},
                        RowValues()
                            .text(kSubject, "Offer")
                            .text(kTag51, "ACME")
                            .text(kTag50, "Berger,  Anna")
                            .text(kTag54, "Maria")
                            .number(0x1C1E004E, 1234)
                            .number(0x201F0038, 1234)
                            .number(0x08130000, 0)
                            .text(0x240F0900, "tag nine")
                            .text(0x28102300, "ACME Ltd."));
    EXPECT_EQ(d->getText(RowText::kSubject), QStringLiteral("Offer, ACME"));
    // A name from tag 50 is replaced by the following part, not extended.
    EXPECT_EQ(d->getText(RowText::kComposed), QStringLiteral("Maria"));
    EXPECT_EQ(d->getText(51), QStringLiteral("12,34"));
    EXPECT_EQ(d->getText(59), QStringLiteral("12,3 dB"));
    EXPECT_FALSE(d->hasText(13));
    EXPECT_EQ(d->getText(54), QStringLiteral("tag nine"));
    EXPECT_EQ(d->getText(24), QStringLiteral("ACME Ltd."));
    // Tags 53 and 54 are joined by a blank. Tag 51 is not added this time, because "Offer" already
    // begins with "Off".
    const auto parts = fill({kTag53, kTag54, kSubject, kTag51},
                            RowValues().text(kTag53, "Dr.").text(kTag54, "Anna").text(kSubject, "Offer").text(kTag51, "Off"));
    EXPECT_EQ(parts->getText(RowText::kComposed), QStringLiteral("Dr. Anna"));
    EXPECT_EQ(parts->getText(RowText::kSubject), QStringLiteral("Offer"));
}

TEST(ListRows, InvitationsOfAppointments)
{
    // Packs an invitation word from its command and its request and reply bits, widened to 32 bits
    // because the reply carries it as a number.
    const auto invite = [](unsigned command, bool request, bool reply) {
        TSRInviteRec w;
        w.setInvRequest(request);
        w.setInvReply(reply);
        w.setInvCommand(command);
        return uint32_t(w.raw);
    };
    const StatusBlock appointment = block(kind(SR_KIND_EMAIL), 0x8, 0x10000000);
    const auto update = fill({kBlock, kSubject, kInvite}, RowValues().block(appointment).text(kSubject, "Review").number(kInvite, invite(4, true, false)));
    EXPECT_TRUE(update->m_fillFlags & CMessageGridItemData::kInvitationUpdate);
    QString expected;
    // The prefix is produced by the same helper the calendar code offers, so the expectation does
    // not depend on the language of the texts.
    SetScheduleSubjectPrefix(TSRInviteRec{{uint16_t(invite(4, true, false))}}, QStringLiteral("Review"), expected);
    EXPECT_EQ(update->getText(RowText::kSubject), expected);
    const auto request = fill({kBlock, kSubject, kInvite}, RowValues().block(appointment).text(kSubject, "Review").number(kInvite, invite(0, true, false)));
    EXPECT_EQ(request->getDocTypeIcon(), 262);
    const auto cancelled = fill({kBlock, kInvite}, RowValues().block(appointment).number(kInvite, invite(5, true, false)));
    EXPECT_EQ(cancelled->m_IconNo, 0);
    // Without the appointment flag 0x10000000 the field is an ordinary number, shown as it is in
    // column 52.
    const auto mail = fill({kBlock, kInvite}, RowValues().block(block(kind(SR_KIND_EMAIL))).number(kInvite, 77));
    EXPECT_EQ(mail->getText(52), QStringLiteral("77"));
}

TEST(ListRows, RecordsFollowEachOtherInOneReply)
{
    const std::vector<uint32_t> fields = {kBlock, kSubject, kSender, 0x1C1E002F, 0};
    RowValues values;
    StatusBlock longer = block(kind(SR_KIND_EMAIL));
    QByteArray padded = longer.encode();
    padded[0] = char(40);  // a longer block: the next value starts 40 bytes on
    // The filler brings the block up to the 40 bytes its first byte now states. A reader that
    // moved on by its own idea of the block's size would take 0x55 bytes for the subject.
    padded.append(QByteArray(7, '\x55'));
    values.raw(padded).text(kSubject, "First").text(kSender, "a@x.de").number(0x1C1E002F, 1);
    values.block(block(kind(SR_KIND_FAX))).text(kSubject, "Second").text(kSender, "b@x.de").number(0x1C1E002F, 2);
    auto reply = rowReply(values.bytes());
    RowInfo::Cursor cursor = RowInfo::Cursor::overReply(reply);
    auto first = std::make_shared<CMessageGridItem>(std::make_shared<CArchiveDescriptor>(), 1);
    auto second = std::make_shared<CMessageGridItem>(std::make_shared<CArchiveDescriptor>(), 2);
    // Both rows share one cursor, so the order matters: the second record can be found only after
    // the first has been read completely.
    ASSERT_TRUE(first->initialize(fields, cursor, {}));
    ASSERT_TRUE(second->initialize(fields, cursor, {}));
    EXPECT_EQ(first->getText(RowText::kSubject), QStringLiteral("First"));
    EXPECT_EQ(second->getText(RowText::kSubject), QStringLiteral("Second"));
    EXPECT_TRUE(second->isFax());
    EXPECT_TRUE(first->isLoaded());
    // Nothing is left over, so each record took exactly its own bytes.
    EXPECT_EQ(cursor.remaining(), 0u);
}

// Cuts the reply at every length from 0 to one byte short of the whole. Each time the read has to
// fail, the row has to stay unloaded and the cursor has to remember the failure.
TEST(ListRows, AReplyThatEndsEarlyIsNeverReadPastItsEnd)
{
    const std::vector<uint32_t> fields = {kBlock, kSubject, kSender, kReminder, 0};
    const QByteArray whole =
        RowValues().block(block(kind(SR_KIND_EMAIL))).text(kSubject, "Subject").text(kSender, "x@y").number(kReminder, 1).bytes();
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Exactly the bytes the reply brought, on the heap, so that a read past them is a fault.
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        RowInfo::Cursor cursor(std::span<const uint8_t>(bytes.data(), bytes.size()), 0);
        auto row = std::make_shared<CMessageGridItem>(std::make_shared<CArchiveDescriptor>(), 1);
        EXPECT_FALSE(row->initialize(fields, cursor, {}));
        EXPECT_FALSE(row->isLoaded());
        EXPECT_TRUE(cursor.failed());
    }
    // A status block shorter than its fields is no block.
    QByteArray shortBlock = block(kind(SR_KIND_EMAIL)).encode();
    // The first byte is the block's length. The 40 zero bytes added below leave enough data in the
    // buffer, so it is the stated 20 that makes the read fail and not the end of the reply.
    shortBlock[0] = char(20);
    auto reply = rowReply(shortBlock + QByteArray(40, '\0'));
    RowInfo::Cursor cursor = RowInfo::Cursor::overReply(reply);
    CMessageGridItemData d;
    EXPECT_FALSE(d.initialize(std::vector<uint32_t>{kBlock}, cursor, true, {}));
    // The reply's own length bounds the reader, not the buffer's size.
    auto full = rowReply(whole);
    // The buffer still holds the whole record; only the size written in the reply is one byte too
    // small, which has to be enough to refuse the last value.
    wire::put16(full.data(), RowInfo::kDataSizeOffset, uint16_t(whole.size() - 1));
    RowInfo::Cursor bounded = RowInfo::Cursor::overReply(full);
    EXPECT_FALSE(d.initialize(fields, bounded, true, {}));
}

// The reply holds no subject. Reading on past the zero would run out of data, and the check inside
// fill would fail as well.
TEST(ListRows, AFieldListEndsAtItsFirstZero)
{
    const auto d = fill({kBlock, 0, kSubject}, RowValues().block(block(kind(SR_KIND_EMAIL))));
    EXPECT_FALSE(d->hasText(RowText::kSubject));
}

TEST(ListRows, RowsPublishTheirDataAndFlags)
{
    auto descriptor = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("\\\\S\\Q\\A"), 34});
    CMessageGridItem row(descriptor, 5);
    EXPECT_FALSE(row.isLoaded());
    auto data = std::make_shared<CMessageGridItemData>();
    data->m_fillFlags = CMessageGridItemData::kPrivateCalendar;
    data->setText(RowText::kSubject, QStringLiteral("S"));
    row.addDisplayFlags(CItem::kPreviewAsked | CItem::kAlternativeIcons);
    row.setData(data);
    EXPECT_TRUE(row.isLoaded());
    EXPECT_TRUE(row.isPrivateCalendar());
    // Invalidating makes the row count as not loaded and clears the mark that a preview was asked
    // for, so it can be asked for again. The alternative icon setting belongs to the display and
    // survives.
    row.invalidate(true);
    EXPECT_FALSE(row.isLoaded());
    EXPECT_EQ(row.displayFlags() & CItem::kPreviewAsked, 0u);
    EXPECT_TRUE(row.displayFlags() & CItem::kAlternativeIcons);
    // The texts outlast both calls, so a row can still show its old subject; only the colour is
    // reset, to 0.
    row.zeroInit();
    EXPECT_EQ(row.getText(RowText::kSubject), QStringLiteral("S"));
    EXPECT_EQ(row.data()->m_clrText, 0u);
}

// Paths are compared without regard to case, and the position must match too. The job row has no
// path of its own and accepts a path that starts with a dot, which an ordinary row refuses. An
// item without a descriptor equals nothing, not even at position 0.
TEST(ListRows, RowsAreEqualByPathAndPosition)
{
    auto folder = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("\\\\S\\Q\\In"), 34});
    auto jobs = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QString(), 9});
    CMessageGridItem row(folder, 5);
    CMessageGridItemJob job(jobs, 5);
    EXPECT_TRUE(row.isItemEqual(QStringLiteral("\\\\s\\q\\IN"), 5));
    EXPECT_FALSE(row.isItemEqual(QStringLiteral("\\\\S\\Q\\In"), 6));
    EXPECT_FALSE(row.isItemEqual(QStringLiteral("."), 5));
    EXPECT_TRUE(job.isItemEqual(QStringLiteral(".anything"), 5));
    EXPECT_EQ(job.getSAType(), 9u);
    EXPECT_EQ(row.getSAType(), 34u);
    EXPECT_FALSE(CItem().isItemEqual(QStringLiteral("x"), 0));
}

// The descriptor's name comes first. Without one, the row's own folder text is used, but only for
// shortcuts, which option bit 0x1 marks. A row that is no shortcut, or has no descriptor at all,
// gives an empty name.
TEST(ListRows, FolderNames)
{
    auto named = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("p"), 34, QStringLiteral("Inbox")});
    auto unnamed = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("p"), 34});
    const auto shortcut = [] {
        auto d = std::make_shared<CMessageGridItemData>();
        d->m_SROptions = 0x1;
        d->setText(RowText::kFolderName, QStringLiteral("Target"));
        return d;
    }();
    CMessageGridItem a(named, 1), b(unnamed, 1), c(unnamed, 1), none(std::shared_ptr<const CArchiveDescriptor>(), 1);
    b.setData(shortcut);
    // A copy, because row b shares the first object and clearing the option there would change b's
    // result as well.
    auto plain = std::make_shared<CMessageGridItemData>(*shortcut);
    plain->m_SROptions = 0;
    c.setData(plain);
    EXPECT_EQ(a.getFolderName(), QStringLiteral("Inbox"));
    EXPECT_EQ(b.getFolderName(), QStringLiteral("Target"));
    EXPECT_EQ(c.getFolderName(), QString());
    EXPECT_EQ(none.getFolderName(), QString());
}

// The searched columns name only the sender, yet its second text, the address, is searched too;
// the first case can match nowhere else. Plain text is found regardless of case and as part of a
// word, while the QF{~...} form finds "hello" but not its beginning "hell".
TEST(ListRows, QuickFinderSeesTheSearchedColumnsAndTheirSecondTexts)
{
    auto d = std::make_shared<CMessageGridItemData>();
    d->setText(RowText::kSender, QStringLiteral("Anna Berger"));
    d->setText(RowText::kSenderAsGiven, QStringLiteral("anna@qorvel.example"));
    d->setText(RowText::kSubject, QStringLiteral("Hello"));
    const std::vector<uint32_t> columns = {RowText::kSubject, RowText::kSender};
    const struct
    {
        const char* text;
        bool match;
    } cases[] = {{"qorvel", true}, {"berger", true}, {"hell", true}, {"bernd", false}, {"QF{~hello}", true}, {"QF{~hell}", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CQuickFinderSearch search{QString::fromLatin1(c.text)};
        EXPECT_EQ(d->match(search, columns), c.match);
        // The two search methods must agree for every case.
        EXPECT_EQ(d->matches(search, columns), c.match);
    }
    CQuickFinderSearch search{QStringLiteral("qorvel")};
    // With the sender left out of the columns, its second text is not searched either.
    EXPECT_FALSE(d->match(search, std::vector<uint32_t>{RowText::kSubject}));
}
