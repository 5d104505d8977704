// The send record: every field at its offset, the bit-field layouts, the kind tests, and the
// tagged-string list with its bounds on well-formed, full and damaged areas.
#include "QVAPI/remote/SendRec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Fields ----

struct FieldCase {
    // This becomes the test's name once the characters gtest does not allow in names are replaced,
    // so two rows must not end up with the same name.
    const char* name;
    size_t offset;
    size_t width;
    // Both functions use uint64_t so that one signature serves fields of one, two and four bytes;
    // the casts to the field's own type sit in the macros that build the rows.
    std::function<void(TSendRec&, uint64_t)> set;
    std::function<uint64_t(const TSendRec&)> get;
};

// The setter is passed separately because its name does not always follow from the getter, as with
// recno and setRecno. The value is cast to the getter's return type. Reading goes through uint32_t
// first, so a signed 32-bit field holding 0xF4C3B2A1 is not sign-extended to 0xFFFFFFFFF4C3B2A1
// and still equals the value written.
#define FIELD(Name, Setter, off, w)                                                      \
    FieldCase{#Name, off, w, [](TSendRec& r, uint64_t v) { r.Setter(decltype(r.Name())(v)); }, \
              [](const TSendRec& r) { return uint64_t(uint32_t(r.Name())); }}
// The setter's name is pasted together as set plus Name, so the two must match exactly here. The
// value travels through the type's raw word, which makes a bit-field group testable like a plain
// integer of the same width.
#define BITS(Name, Type, off, w)                                                           \
    FieldCase{#Name, off, w, [](TSendRec& r, uint64_t v) { r.set##Name(Type{{decltype(Type::raw)(v)}}); }, \
              [](const TSendRec& r) { return uint64_t(r.Name().raw); }}

// A function-local static is built on first use, so the parameter generator and the coverage test
// share one table without depending on the order in which globals are initialised.
const std::vector<FieldCase>& fieldCases()
{
    // Rows may overlap where the record gives the same bytes several meanings: offset 34 is read
    // as TotalBroadCastCnt, TVChannelID and RSSFeedRecNo. Bytes 65 to 73 and 112 to 374 have no
    // row here, because the source file name and the text area are not integers; the coverage test
    // adds them. A new field needs a row here to be checked at all.
    static const std::vector<FieldCase> cases = {
        FIELD(Status, setStatus, 0, 2),
        FIELD(Options, setOptions, 2, 2),
        FIELD(Flags, setFlags, 4, 4),
        FIELD(FlagsEx, setFlagsEx, 8, 4),
        FIELD(Owner, setOwner, 12, 4),
        FIELD(recno, setRecno, 16, 4),
        FIELD(PageCount, setPageCount, 20, 2),
        FIELD(StatusTime, setStatusTime, 22, 4),
        FIELD(SendTime, setSendTime, 26, 4),
        FIELD(TriesDone, setTriesDone, 30, 1),
        FIELD(ErrorNo, setErrorNo, 31, 1),
        FIELD(AbortStatus, setAbortStatus, 32, 2),
        FIELD(TotalBroadCastCnt, setTotalBroadCastCnt, 34, 4),
        FIELD(TVChannelID, setTVChannelID, 34, 4),
        FIELD(RSSFeedRecNo, setRSSFeedRecNo, 34, 4),
        FIELD(PagesSent, setPagesSent, 38, 1),
        FIELD(TVIndexFlags, setTVIndexFlags, 38, 1),
        FIELD(FaxBoxFlags, setFaxBoxFlags, 39, 1),
        FIELD(RndCount, setRndCount, 40, 2),
        FIELD(BaudRate, setBaudRate, 42, 2),
        FIELD(TVPreRecordingTime, setTVPreRecordingTime, 42, 2),
        FIELD(VideoSize, setVideoSize, 42, 2),
        FIELD(AktLine, setAktLine, 44, 1),
        FIELD(unused_xxx_xRecNo, setUnused_xxx_xRecNo, 45, 2),
        FIELD(UnitsCount, setUnitsCount, 47, 2),
        BITS(Invite, TSRInviteRec, 47, 2),
        FIELD(Duration, setDuration, 49, 2),
        FIELD(PrintedOn, setPrintedOn, 51, 1),
        FIELD(MaxRepeats, setMaxRepeats, 52, 1),
        BITS(GroupBy, TSRGroupBy, 52, 1),
        FIELD(NoticeType, setNoticeType, 53, 1),
        FIELD(IconNo, setIconNo, 54, 1),
        FIELD(SysArt, setSysArt, 55, 1),
        FIELD(NextBroadCastPos, setNextBroadCastPos, 56, 4),
        FIELD(Printing, setPrinting, 60, 1),
        FIELD(OutPRNNo, setOutPRNNo, 61, 4),
        FIELD(TVShowID, setTVShowID, 61, 4),
        FIELD(ExStatusTime, setExStatusTime, 74, 4),
        FIELD(Account, setAccount, 78, 2),
        FIELD(AllowedTLDLine, setAllowedTLDLine, 80, 1),
        FIELD(ChkSumW, setChkSumW, 81, 2),
        FIELD(ChkSumXorsum, setChkSumXorsum, 81, 1),
        FIELD(ChkSumNullen, setChkSumNullen, 82, 1),
        FIELD(SourceFileDir, setSourceFileDir, 83, 1),
        FIELD(x_x_x_xxxSenderID, setX_x_x_xxxSenderID, 84, 4),
        FIELD(ProgramID, setProgramID, 84, 4),
        FIELD(TaskReminderTime, setTaskReminderTime, 84, 4),
        BITS(SAM, TSRSam, 88, 4),
        BITS(ScheduleReminderOffset, TScheduleReminderOffset, 92, 4),
        BITS(Task, TSRTaskRec, 96, 4),
        FIELD(TaskStatusTime, setTaskStatusTime, 100, 4),
        BITS(SpamStatus, TSRSpamStatus, 104, 1),
        BITS(PreviousSpamStatus, TSRSpamStatus, 105, 1),
        FIELD(Application, setApplication, 106, 1),
        BITS(DisplayInfo, TSRDisplayInfo, 107, 4),
        FIELD(DisplayAs, setDisplayAs, 111, 1),
        FIELD(Reserve, setReserve, 375, 1),
        FIELD(LastChangedTime, setLastChangedTime, 376, 4),
        FIELD(x_x_x_NewDocType, setX_x_x_NewDocType, 380, 1),
        FIELD(ExpireTime, setExpireTime, 381, 4),
        FIELD(_ExtDocType, set_ExtDocType, 385, 1),
        FIELD(ArchiveProtocolPrinter, setArchiveProtocolPrinter, 386, 4),
        FIELD(TVRatings, setTVRatings, 386, 4),
        FieldCase{"TrackingID[0]", 390, 4, [](TSendRec& r, uint64_t v) { r.setTrackingID(0, uint32_t(v)); },
                  [](const TSendRec& r) { return uint64_t(r.TrackingID(0)); }},
        FieldCase{"TrackingID[1]", 394, 4, [](TSendRec& r, uint64_t v) { r.setTrackingID(1, uint32_t(v)); },
                  [](const TSendRec& r) { return uint64_t(r.TrackingID(1)); }},
        FIELD(command, setCommand, 398, 4),
        FIELD(SymbolColor, setSymbolColor, 402, 1),
        FIELD(ReminderBits, setReminderBits, 403, 4),
        FIELD(ServiceID, setServiceID, 407, 1),
        FIELD(unused_xxxxxx_del_DirSplitNo, setUnused_xxxxxx_del_DirSplitNo, 408, 1),
        FIELD(OrigDuration, setOrigDuration, 409, 2),
        FIELD(LineSpec, setLineSpec, 411, 4),
        FIELD(xxx_xRatesNo, setXxx_xRatesNo, 415, 1),
        FIELD(StopTime, setStopTime, 416, 4),
        FIELD(Delivery, setDelivery, 420, 1),
        FIELD(JobID, setJobID, 421, 4),
        FIELD(SymNumber, setSymNumber, 425, 1),
        FIELD(Creator, setCreator, 426, 4),
    };
    return cases;
}

#undef FIELD
#undef BITS

// The fixture holds no state. It exists to tie the parameter type to the suite, and each test
// builds its own records, so overlapping rows cannot disturb one another.
class SendRecField : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(SendRecField, SitsAtItsOffsetLittleEndian)
{
    const FieldCase& c = GetParam();
    // Distinct bytes, the top one with its high bit set so that sign handling shows.
    const uint64_t wanted = c.width == 4 ? 0xF4C3B2A1ull : c.width == 2 ? 0xB2A1ull : 0xA1ull;

    // A new record must start as all zero bytes, since the loop below expects 0 at every position
    // outside the field.
    TSendRec r;
    c.set(r, wanted);
    // All 430 bytes are compared, so a setter that writes too wide or at the wrong place fails
    // too. For BaudRate, offset 42 and width 2, byte 42 must be 0xA1 and byte 43 must be 0xB2.
    for (size_t i = 0; i < TSendRec::kSize; ++i) {
        const uint8_t expected = (i >= c.offset && i < c.offset + c.width) ? uint8_t(wanted >> (8 * (i - c.offset))) : 0;
        // The assertion ends the test at the first wrong byte; a shifted field would otherwise
        // report several failures for one cause.
        ASSERT_EQ(r.b[i], expected) << c.name << " byte " << i;
    }
    EXPECT_EQ(c.get(r), wanted) << c.name;

    // The field reads its own bytes and nothing else.
    TSendRec full;
    // The background is non-zero this time, so a getter that reads a byte too many or is off by
    // one picks up 0x5A. With a zero background such a mistake could go unnoticed.
    full.b.fill(0x5A);
    for (size_t i = 0; i < c.width; ++i)
        full.b[c.offset + i] = uint8_t(wanted >> (8 * i));
    EXPECT_EQ(c.get(full), wanted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AllFields, SendRecField, ::testing::ValuesIn(fieldCases()),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so "TrackingID[0]" becomes "TrackingID_0_". The cast to
                             // unsigned char is needed because isalnum is undefined for negative
                             // values.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(SendRec, FieldsAndAreasCoverTheWholeRecord)
{
    // This holds only if the compiler adds no padding, and the byte offsets in the tests below
    // rely on it.
    static_assert(sizeof(TSendRec) == 430);
    TSendRec r;
    EXPECT_EQ(r.Text() - r.bytes(), 112);
    EXPECT_EQ(TSendRec::kTextSize, 263u);
    // The source file name and the spam reactions are two views of the same bytes, so writing one
    // overwrites the other.
    EXPECT_EQ(r.SourceFileName() - r.bytes(), 65);
    EXPECT_EQ(r.SpamReactions() - r.bytes(), 65);

    // Counts how many fields claim each byte. The final check asks for more than zero and not for
    // exactly one, because shared bytes are counted repeatedly: byte 34 gets three claims.
    std::vector<int> owners(TSendRec::kSize, 0);
    for (const FieldCase& c : fieldCases())
        for (size_t i = 0; i < c.width; ++i)
            ++owners[c.offset + i];
    for (size_t i = 0; i < TSendRec::kSourceFileNameSize; ++i)
        ++owners[TSendRec::kSourceFileNameOffset + i];
    for (size_t i = 0; i < TSendRec::kTextSize; ++i)
        ++owners[TSendRec::kTextOffset + i];
    for (size_t i = 0; i < TSendRec::kSize; ++i)
        EXPECT_GT(owners[i], 0) << "byte " << i << " belongs to no field";
}

TEST(SendRec, KindPriorityAndValidationAreBitsOfTheirWords)
{
    TSendRec r;
    // All bits start set, so the checks show both the bits a setter writes and the neighbours it
    // must leave alone.
    r.setOptions(0xFFFF);
    r.setKind(5);
    // Kind occupies bits 12 to 14. With 5 stored there, 0x5000 joins the untouched bit 15 and the
    // low twelve bits: 0x8000 + 0x5000 + 0x0FFF = 0xDFFF.
    EXPECT_EQ(r.Options(), 0xDFFF);
    EXPECT_EQ(r.Kind(), 5u);
    r.setPriority(1);
    // Priority occupies bits 2 and 3. Storing 1 leaves bit 2 set and clears bit 3, which turns the
    // low nibble from 0xF into 0x7.
    EXPECT_EQ(r.Options(), 0xDFF7);
    EXPECT_EQ(r.Priority(), 1u);
    r.setFlags(0);
    r.setValidation(3);
    // Validation starts at bit 5 of the flags: 3 << 5 = 0x60.
    EXPECT_EQ(r.Flags(), 0x60u);
    EXPECT_EQ(r.Validation(), 3u);
}

// ---- Bit fields ----

struct BitCase {
    const char* name;
    // Position of the field's lowest bit, counted from the least significant bit of the raw word.
    unsigned lo;
    unsigned width;
    std::function<uint64_t(uint64_t raw, unsigned v)> set;  // sets the field in a word, answers the word
    std::function<unsigned(uint64_t raw)> get;
};

// Each lambda builds the type from a raw word, so the cases need no record. The cast to the type
// of raw cuts the 64-bit argument to the word's own width. Type and field name are joined by an
// underscore, which already gives a name gtest accepts.
#define BF(Type, Field, lo, w)                                                                     \
    BitCase{#Type "_" #Field, lo, w,                                                               \
            [](uint64_t raw, unsigned v) {                                                          \
                Type t{{decltype(Type::raw)(raw)}};                                                 \
                t.set##Field(v);                                                                    \
                return uint64_t(t.raw);                                                             \
            },                                                                                      \
            [](uint64_t raw) { return Type{{decltype(Type::raw)(raw)}}.Field(); }}

const std::vector<BitCase>& bitCases()
{
    // The positions are part of the stored format, because the raw word is copied into the record.
    // Bits that no field names have no row, such as bit 23 of TSRTaskRec between Command (19 to
    // 22) and Type (24 to 31).
    static const std::vector<BitCase> cases = {
        BF(TSRInviteRec, InvRequest, 0, 1),
        BF(TSRInviteRec, InvReply, 1, 1),
        BF(TSRInviteRec, InvCommand, 2, 4),
        BF(TSRInviteRec, InvReserved0, 6, 1),
        BF(TSRInviteRec, InvDoArcWork, 7, 1),
        BF(TSRInviteRec, InvOriginal, 8, 1),
        BF(TScheduleReminderOffset, Time, 0, 20),
        BF(TScheduleReminderOffset, ShowAs, 20, 4),
        BF(TScheduleReminderOffset, reserved1, 24, 4),
        BF(TScheduleReminderOffset, reserved, 28, 1),
        BF(TScheduleReminderOffset, Private, 29, 1),
        BF(TScheduleReminderOffset, WasActive, 30, 1),
        BF(TScheduleReminderOffset, Active, 31, 1),
        BF(TSRTaskRec, PercentCompleted, 0, 7),
        BF(TSRTaskRec, Reserved, 7, 1),
        BF(TSRTaskRec, Status, 8, 4),
        BF(TSRTaskRec, Request, 12, 1),
        BF(TSRTaskRec, Accepted, 13, 1),
        BF(TSRTaskRec, Declined, 14, 1),
        BF(TSRTaskRec, StatusReport, 15, 1),
        BF(TSRTaskRec, KeepUpdatedCopy, 16, 1),
        BF(TSRTaskRec, StatusReportOnCompletion, 17, 1),
        BF(TSRTaskRec, Answer, 18, 1),
        BF(TSRTaskRec, Command, 19, 4),
        BF(TSRTaskRec, Type, 24, 8),
        BF(TSRGroupBy, value, 0, 5),
        BF(TSRGroupBy, preview, 5, 2),
        BF(TSRGroupBy, active, 7, 1),
        BF(TSRSam, From, 0, 12),
        BF(TSRSam, To, 12, 12),
        BF(TSRSam, Threshold, 24, 8),
        BF(TSRSpamStatus, classification, 0, 4),
        BF(TSRSpamStatus, f2ndscandone, 4, 1),
        BF(TSRSpamStatus, f2ndscannecessary, 5, 1),
        BF(TSRSpamStatus, scanerror, 6, 1),
        BF(TSRSpamStatus, fusespamfolder, 7, 1),
        BF(TSRDisplayInfo, value, 0, 24),
        BF(TSRDisplayInfo, type, 24, 4),
        BF(TSRDisplayInfo, flags, 28, 4),
    };
    return cases;
}

#undef BF

class SendRecBits : public ::testing::TestWithParam<BitCase>
{
};

TEST_P(SendRecBits, FieldOwnsExactlyItsBits)
{
    const BitCase& c = GetParam();
    // For TSRTaskRec Status, position 8 and width 4, this is ((1 << 4) - 1) << 8 = 0xF00.
    const uint64_t mask = ((uint64_t(1) << c.width) - 1) << c.lo;
    // The largest value the field can hold, 15 for a 4-bit field. The last check below passes all
    // + 1 + all, which is 31 in that case: its fifth bit must be dropped and the remaining 15 must
    // fill the mask.
    const unsigned all = unsigned((uint64_t(1) << c.width) - 1);
    EXPECT_EQ(c.set(0, all), mask);
    // The result is also the word's own all-ones value, because narrower types cut the argument: a
    // 16-bit raw word gives 0xFFFF. The next line therefore compares against this value and not
    // against 0xFFFFFFFF.
    const uint64_t ones = c.set(0xFFFFFFFF, all);  // every bit of the word
    EXPECT_EQ(c.set(ones, 0), ones & ~mask);
    EXPECT_EQ(c.get(mask), all);
    // With every neighbouring bit set and its own bits clear, the getter must answer 0, which
    // shows that it masks after shifting.
    EXPECT_EQ(c.get(~mask & 0xFFFFFFFF), 0u);
    // A value wider than the field is cut to it and spills into no neighbour.
    EXPECT_EQ(c.set(0, all + 1 + all), mask);
}

INSTANTIATE_TEST_SUITE_P(AllBitFields, SendRecBits, ::testing::ValuesIn(bitCases()),
                         [](const ::testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

TEST(SendRec, BitFieldsThroughTheRecord)
{
    TSendRec r;
    TSRTaskRec task;
    task.setType(0x5A);
    task.setCommand(6);
    r.setTask(task);
    EXPECT_EQ(r.b[99], 0x5A);  // `Type` is the whole byte at offset 99
    EXPECT_EQ(r.b[98], 0x30);  // command 6 in bits 19-22
    // Byte 97 holds bits 8 to 15, where Status and the request flags sit. None of them was set, so
    // neither Type nor Command may reach into it.
    EXPECT_EQ(r.b[97], 0);
    TSRInviteRec inv;
    inv.setInvOriginal(1);
    inv.setInvCommand(0xF);
    r.setInvite(inv);
    // InvCommand starts at bit 2, so 0xF becomes 0x3C in the low byte. InvOriginal is bit 8 and
    // therefore the lowest bit of the next byte.
    EXPECT_EQ(r.b[47], 0x3C);
    EXPECT_EQ(r.b[48], 0x01);
    // UnitsCount and Invite share bytes 47 and 48, so the invitation bits come back as a plain
    // number.
    EXPECT_EQ(r.UnitsCount(), 0x013C);
}

TEST(SendRec, CastsGiveTheRawBits)
{
    TScheduleReminderOffset s;
    s.setActive(1);
    s.setTime(15);
    // Active is bit 31, so the signed result is negative; the cast must keep the bit pattern and
    // not the numeric value.
    EXPECT_EQ(TScheduleReminderOffset_to_SInt32_cast(s), int32_t(0x8000000F));
    TSRTaskRec t;
    t.setType(0xFF);
    t.setPercentCompleted(100);
    EXPECT_EQ(TSRTaskRec_to_SInt32_cast(t), int32_t(0xFF000064));
    TSRInviteRec i;
    i.setInvOriginal(1);
    i.setInvRequest(1);
    // The word has only 16 bits and is widened without a sign: bit 8 and bit 0 give 0x101.
    EXPECT_EQ(TSRInviteRec_to_SInt32_cast(i), 0x101);
}

// ---- Kind tests ----

constexpr unsigned FAX = 1 << 0, EMAIL = 1 << 1, DIROV = 1 << 2, SOUND = 1 << 3, SMS = 1 << 4, LINK = 1 << 5,
                   TV = 1 << 6, TASK = 1 << 7, TEXT = 1 << 8;

struct KindCase {
    const char* name;
    unsigned kind;
    uint32_t flags;
    uint8_t extDocType;
    // Expected result of GetSRExtDocType, which combines the kind, two flags and the extended type
    // byte into one number.
    unsigned extType;
    // The exact set of kind tests that must answer true; a test missing from the mask must answer
    // false.
    unsigned preds;
};

// Packs the nine answers into one mask, so a single comparison catches a test that wrongly answers
// true as well as one that wrongly answers false.
unsigned predicates(const TSendRec& r)
{
    return (IsFax(r) ? FAX : 0) | (IsEMail(r) ? EMAIL : 0) | (IsDIrov(r) ? DIROV : 0) | (IsSound(r) ? SOUND : 0) |
           (IsSMS(r) ? SMS : 0) | (IsLink(r) ? LINK : 0) | (IsTVProgram(r) ? TV : 0) | (IsTask(r) ? TASK : 0) |
           (IsTextItem(r) ? TEXT : 0);
}

TEST(SendRec, KindTests)
{
    // The rows fix an order of precedence: the calendar flag gives 9, then the bit 18 flag gives
    // 10, and then the kind decides. For kind 5 the high nibble of the extended type byte selects
    // the result, so 0x30 gives 11 + 3 = 14 and 0x0F still gives 11. The kind tests do not all
    // follow that number: a calendar item of kind 2 is still an e-mail, while one of kind 3 is no
    // longer a DIrov.
    const KindCase cases[] = {
        {"fax", 0, 0, 0, 0, FAX},
        {"e-mail", 2, 0, 0, 2, EMAIL | TEXT},
        {"DIrov", 3, 0, 0, 3, DIROV | TEXT},
        {"voice", 4, 0, 0, 4, SOUND},
        {"address", 6, 0, 0, 6, 0},
        {"SMS", 7, 0, 0, 7, SMS},
        {"link", 5, 0, 0x00, 11, LINK},
        {"link with low nibble", 5, 0, 0x0F, 11, LINK},
        {"sub-kind 1", 5, 0, 0x10, 12, 0},
        {"sub-kind 2", 5, 0, 0x20, 13, 0},
        {"TV programme", 5, 0, 0x30, 14, TV | TEXT},
        {"task", 5, 0, 0x40, 15, TASK | TEXT},
        {"calendar e-mail", 2, SR_FLAG_CALENDAR, 0, 9, EMAIL | TEXT},
        {"calendar over task", 5, SR_FLAG_CALENDAR, 0x40, 9, 0},
        {"calendar fax kind", 0, SR_FLAG_CALENDAR, 0, 9, FAX},
        {"calendar beats bit 18", 3, SR_FLAG_CALENDAR | SR_FLAG_EXT_DOC_TYPE_10, 0, 9, 0},
        {"bit 18 over DIrov", 3, SR_FLAG_EXT_DOC_TYPE_10, 0, 10, 0},
        {"bit 18 over SMS", 7, SR_FLAG_EXT_DOC_TYPE_10, 0, 10, 0},
    };
    for (const KindCase& c : cases) {
        TSendRec r;
        r.setKind(c.kind);
        r.setFlags(c.flags);
        r.set_ExtDocType(c.extDocType);
        EXPECT_EQ(GetSRExtDocType(r), c.extType) << c.name;
        EXPECT_EQ(predicates(r), c.preds) << c.name;
    }
}

TEST(SendRec, LiveComments)
{
    struct Row {
        const char* name;
        uint16_t options;
        uint32_t jobId;
        uint32_t flags;
        bool live;
    };
    // The first row meets every condition: kind 2 (0x2000 in the options), a non-zero job id, no
    // exclusion bit and no calendar flag. The next four rows each break one of them, and the last
    // shows that unrelated option bits do not matter.
    const Row rows[] = {
        {"mail with topic", 0x2000, 7, 0, true},
        {"excluded", 0x2000 | SR_OPT_NO_LIVE_COMMENTS, 7, 0, false},
        {"no topic", 0x2000, 0, 0, false},
        {"calendar item", 0x2000, 7, SR_FLAG_CALENDAR, false},
        {"SMS", 0x7000, 7, 0, false},
        {"other option bits", 0x2000 | 0x010C, 1, 0, true},
    };
    for (const Row& row : rows) {
        TSendRec r;
        r.setOptions(row.options);
        r.setJobID(row.jobId);
        r.setFlags(row.flags);
        EXPECT_EQ(IsLiveComments(r), row.live) << row.name;
    }
}

TEST(SendRec, Received)
{
    struct Row {
        uint16_t status;
        uint8_t spam;
        bool received;
    };
    // Either bit 3 of the status or bit 5 of the spam byte is enough. The row with 0xFFF7 and 0xDF
    // sets every bit except these two and must still answer false.
    const Row rows[] = {
        {0, 0, false}, {0x0008, 0, true}, {0, 0x20, true}, {0xFFF7, 0xDF, false}, {0x0008, 0x20, true},
    };
    for (const Row& row : rows) {
        TSendRec r;
        r.setStatus(row.status);
        // Byte 104 is where SpamStatus is stored; writing it directly lets a row set arbitrary
        // bits at once.
        r.b[104] = row.spam;
        // The spam byte is converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ(IsReceived(r), row.received) << row.status << "/" << int(row.spam);
    }
}

// ---- Tagged strings ----

using Entries = std::vector<std::pair<int, std::string>>;

// An area of the given size: a zero byte, the entries, two zero bytes, then filler.
std::vector<uint8_t> makeArea(size_t size, const Entries& entries, uint8_t filler = 0xEE)
{
    std::vector<uint8_t> a(size, filler);
    size_t p = 0;
    // Every write goes through at(), which throws when the entries do not fit, so a badly sized
    // test case fails here instead of writing out of bounds.
    a.at(p++) = 0;
    for (const auto& [tag, text] : entries) {
        a.at(p++) = uint8_t(tag);
        for (char ch : text)
            a.at(p++) = uint8_t(ch);
        a.at(p++) = 0;
    }
    // This zero stands where the next tag would be and ends the list. The second one is written
    // only if there is room: size 6 with the entry {1, "ab"} is filled completely by 0, 1, 'a',
    // 'b', 0, 0.
    a.at(p) = 0;
    if (p + 1 < size)
        a.at(p + 1) = 0;
    return a;
}

// Reads a list independently of the code under test; fails when the list does not end inside.
Entries parseArea(const uint8_t* a, size_t size)
{
    Entries out;
    // EXPECT is used throughout because gtest's ASSERT macros need a function returning void, and
    // this one returns the list. The size must be at least 1.
    EXPECT_EQ(a[0], 0);
    size_t p = 1;
    // A zero in tag position ends the list, which is why 0 cannot be used as a tag. An empty text
    // is still a valid entry, as its tag is not zero.
    while (p < size && a[p] != 0) {
        const int tag = a[p++];
        std::string text;
        while (p < size && a[p] != 0)
            text += char(a[p++]);
        EXPECT_LT(p, size) << "text of tag " << tag << " runs past the area";
        ++p;
        out.emplace_back(tag, text);
    }
    // If the list has no end marker, the loop stops with p at or beyond size, and this reports it.
    EXPECT_LT(p, size) << "list has no end inside the area";
    return out;
}

// An area inside a larger buffer with guard bytes on both sides: writes outside show.
struct Fenced {
    static constexpr size_t kFence = 32;
    std::vector<uint8_t> buf;
    size_t size;

    // The area may be empty: the buffer then holds just the two fences, and the copy is skipped
    // because data() of an empty vector may be null.
    Fenced(const std::vector<uint8_t>& area) : buf(area.size() + 2 * kFence, 0xCC), size(area.size())
    {
        if (!area.empty())
            std::memcpy(buf.data() + kFence, area.data(), area.size());
    }
    uint8_t* area() { return buf.data() + kFence; }
    bool fencesIntact() const
    {
        // One index walks both fences, the bytes before the area and those directly behind it.
        for (size_t i = 0; i < kFence; ++i)
            if (buf[i] != 0xCC || buf[kFence + size + i] != 0xCC)
                return false;
        return true;
    }
};

struct WriterCase {
    const char* name;
    size_t size;
    Entries before;
    int tag;
    const char* text;
    // Longest text to store, in bytes; a negative value means no limit.
    int maxLength;
    Entries after;
};

TEST(TaggedStrings, AddReplaceRemove)
{
    // The entry's tag and closing zero, the leading byte and the end marker take 4 bytes. An area
    // of 16 therefore holds 12 characters, and 13 are one too many.
    const std::string s12(12, 'x'), s13(13, 'y');
    // The old entry is removed before the new one is measured. That is why a text that is too long
    // still deletes the old entry, and why 12 characters fit into an area that held 10 under the
    // same tag. A new text is appended at the end, so replacing changes the order. Tags are cut to
    // their low byte, so 0x0104 replaces the entry with tag 4.
    const WriterCase cases[] = {
        {"add to empty", 263, {}, 4, "Hello", -1, {{4, "Hello"}}},
        {"append behind others", 263, {{1, "to"}, {2, "from"}}, 4, "subj", -1, {{1, "to"}, {2, "from"}, {4, "subj"}}},
        {"replace moves to end", 263, {{1, "a"}, {4, "old"}, {9, "c"}}, 4, "new", -1, {{1, "a"}, {9, "c"}, {4, "new"}}},
        {"replace last", 263, {{1, "a"}, {4, "old"}}, 4, "new text", -1, {{1, "a"}, {4, "new text"}}},
        {"empty text removes", 263, {{1, "a"}, {4, "b"}, {9, "c"}}, 4, "", -1, {{1, "a"}, {9, "c"}}},
        {"null text removes", 263, {{4, "b"}}, 4, nullptr, -1, {}},
        {"remove absent", 263, {{1, "a"}}, 4, "", -1, {{1, "a"}}},
        {"only the first match goes", 263, {{4, "a"}, {4, "b"}}, 4, "", -1, {{4, "b"}}},
        {"entry with empty text removed", 263, {{1, ""}, {9, "c"}}, 1, "", -1, {{9, "c"}}},
        {"longest length cuts", 263, {}, 4, "abcdef", 3, {{4, "abc"}}},
        {"longest length above text", 263, {}, 4, "abc", 10, {{4, "abc"}}},
        {"negative means whole", 263, {}, 4, "abcdef", -5, {{4, "abcdef"}}},
        {"16-bit tag stores low byte", 263, {{4, "x"}}, 0x0104, "y", -1, {{4, "y"}}},
        {"high tag", 263, {}, 202, "1", 2, {{202, "1"}}},
        {"fits exactly", 16, {}, 4, s12.c_str(), -1, {{4, s12}}},
        {"one byte too long", 16, {}, 4, s13.c_str(), -1, {}},
        {"too long drops old entry", 16, {{4, "old"}}, 4, s13.c_str(), -1, {}},
        {"room made by the removal", 16, {{4, "0123456789"}}, 4, s12.c_str(), -1, {{4, s12}}},
        {"tag 0 refused", 263, {{1, "a"}}, 0, "zero", -1, {{1, "a"}}},
    };
    for (const WriterCase& c : cases) {
        Fenced f(makeArea(c.size, c.before));
        _addstrbyid(f.area(), f.size, c.text, c.maxLength, uint16_t(c.tag));
        EXPECT_TRUE(f.fencesIntact()) << c.name;
        // The lists are compared after parsing, so leftover bytes behind the end marker do not
        // matter here; the next test fixes the bytes themselves.
        EXPECT_EQ(parseArea(f.area(), f.size), c.after) << c.name;
    }
}

TEST(TaggedStrings, ExactBytes)
{
    std::vector<uint8_t> a(12, 0xEE);
    // Two zero bytes make the smallest empty list: the leading byte and an end marker in the first
    // tag position.
    a[0] = a[1] = 0;
    _addstrbyid(a.data(), a.size(), "Hi", -1, 4);
    EXPECT_EQ(a, (std::vector<uint8_t>{0, 4, 'H', 'i', 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    _addstrbyid(a.data(), a.size(), "Z", -1, 9);
    EXPECT_EQ(a, (std::vector<uint8_t>{0, 4, 'H', 'i', 0, 9, 'Z', 0, 0, 0xEE, 0xEE, 0xEE}));
    _addstrbyid(a.data(), a.size(), "", -1, 4);  // entries behind move down, two zero bytes close
    // The rest of the list, 9 'Z' 0 0, moves from index 5 to index 1, and a further zero is
    // written at index 5. The 'Z' at index 6 is a leftover of the old position that lies behind
    // the end and is no longer read.
    EXPECT_EQ(a, (std::vector<uint8_t>{0, 9, 'Z', 0, 0, 0, 'Z', 0, 0, 0xEE, 0xEE, 0xEE}));
}

struct Writer2Case {
    const char* name;
    size_t size;
    Entries before;
    const char* text;
    // Shortest acceptable length once the text has to be cut for lack of room; a text that fits
    // whole is not measured against it.
    int minLength;
    int maxLength;
    bool stored;
    Entries after;
};

TEST(TaggedStrings, AddCutToRoom)
{
    const std::string s20 = "abcdefghijklmnopqrst";
    // In an empty area of 16 bytes the room is 12 characters, so a minimum of 12 passes and 13 is
    // refused, though the old entry is gone by then. An entry needs at least a tag and a zero:
    // behind {1, "ab"}, which fills 6 bytes, size 8 just takes an empty entry and size 6 takes
    // nothing.
    const Writer2Case cases[] = {
        {"fits whole", 263, {{1, "a"}}, "subject", 0, -1, true, {{1, "a"}, {4, "subject"}}},
        {"cut to longest", 263, {}, "subject", 0, 3, true, {{4, "sub"}}},
        {"cut to room left", 16, {}, s20.c_str(), 0, -1, true, {{4, s20.substr(0, 12)}}},
        {"room left meets shortest", 16, {}, s20.c_str(), 12, -1, true, {{4, s20.substr(0, 12)}}},
        {"below shortest", 16, {{4, "old"}}, s20.c_str(), 13, -1, false, {}},
        {"shortest not checked when whole text fits", 263, {}, "ab", 5, -1, true, {{4, "ab"}}},
        {"no room at all", 6, {{1, "ab"}}, "x", 0, -1, false, {{1, "ab"}}},
        {"room for an empty entry", 8, {{1, "ab"}}, "xyz", 0, -1, true, {{1, "ab"}, {4, ""}}},
    };
    for (const Writer2Case& c : cases) {
        Fenced f(makeArea(c.size, c.before));
        const char* r = _addstrbyid2(f.area(), f.size, c.text, c.minLength, c.maxLength, 4);
        EXPECT_TRUE(f.fencesIntact()) << c.name;
        EXPECT_EQ(parseArea(f.area(), f.size), c.after) << c.name;
        if (c.stored) {
            // A null result must end the test here, since the lines below read through the
            // pointer.
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_GE(reinterpret_cast<const uint8_t*>(r), f.area()) << c.name;
            EXPECT_LT(reinterpret_cast<const uint8_t*>(r), f.area() + f.size) << c.name;
            EXPECT_EQ(uint8_t(*r), 4) << c.name;  // the new entry's tag byte
        } else {
            EXPECT_EQ(r, nullptr) << c.name;
        }
    }

    // An empty text answers the text itself after removing the entry.
    Fenced f(makeArea(30, {{4, "old"}, {1, "a"}}));
    // Kept in a variable because the next check compares addresses, not contents: the function
    // must hand back this very pointer.
    const char* empty = "";
    EXPECT_EQ(_addstrbyid2(f.area(), f.size, empty, 0, -1, 4), empty);
    EXPECT_EQ(parseArea(f.area(), f.size), (Entries{{1, "a"}}));
}

TEST(TaggedStrings, FullArea)
{
    std::vector<uint8_t> a = makeArea(263, {});
    const std::string ten = "0123456789";
    // Tags start at 1, because 0 would be refused.
    int tag = 1;
    // 21 entries of 12 bytes fit behind the leading byte; the 22nd whole one does not.
    for (; tag <= 21; ++tag)
        _addstrbyid(a.data(), a.size(), ten.c_str(), -1, uint16_t(tag));
    ASSERT_EQ(parseArea(a.data(), a.size()).size(), 21u);
    _addstrbyid(a.data(), a.size(), ten.c_str(), -1, 22);
    EXPECT_EQ(parseArea(a.data(), a.size()).size(), 21u);

    // The cutting writer fills the last bytes exactly.
    const char* r = _addstrbyid2(a.data(), a.size(), ten.c_str(), 0, -1, 22);
    ASSERT_NE(r, nullptr);
    // The leading byte and 21 entries of 12 bytes use indexes 0 to 252, so the new tag goes to
    // 253. With the last two indexes, 261 and 262, kept for zeros, the text gets 254 to 260, which
    // is 7 characters.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(r) - a.data(), 253);
    Entries full = parseArea(a.data(), a.size());
    ASSERT_EQ(full.size(), 22u);
    EXPECT_EQ(full.back(), (std::pair<int, std::string>{22, "0123456"}));
    EXPECT_EQ(a[261], 0);
    EXPECT_EQ(a[262], 0);
    EXPECT_EQ(std::string(_getstrbyid(a.data(), a.size(), 22)), "0123456");
    EXPECT_EQ(parseArea(a.data(), a.size()).size(), 22u);  // reading left the full list alone

    // Nothing more goes in, not even through the cutting writer.
    EXPECT_EQ(_addstrbyid2(a.data(), a.size(), "x", 0, -1, 23), nullptr);

    // Replacing the first entry moves the others down and puts it last.
    _addstrbyid(a.data(), a.size(), "first", -1, 1);
    full = parseArea(a.data(), a.size());
    // Removing the first entry frees 12 bytes and "first" needs only 7, so the replacement fits
    // into the full area and the count stays the same.
    ASSERT_EQ(full.size(), 22u);
    EXPECT_EQ(full.front().first, 2);
    EXPECT_EQ(full.back(), (std::pair<int, std::string>{1, "first"}));
}

TEST(TaggedStrings, GetByTag)
{
    std::vector<uint8_t> a = makeArea(100, {{1, "to"}, {4, ""}, {9, "mail@x"}, {4, "second"}});
    EXPECT_STREQ(_getstrbyid(a.data(), a.size(), 1), "to");
    // The search stops at the first entry with the tag, even though its text is empty and a later
    // entry has the same tag.
    EXPECT_STREQ(_getstrbyid(a.data(), a.size(), 4), "");  // the first entry counts
    EXPECT_STREQ(_getstrbyid(a.data(), a.size(), 0x0109), "mail@x");
    // A missing tag gives an empty string and not null, so callers can use the result without a
    // check, but cannot tell a missing entry from an empty one.
    EXPECT_STREQ(_getstrbyid(a.data(), a.size(), 55), "");
    const char* p = _getstrbyid(a.data(), a.size(), 9);
    // Entry 1 takes indexes 1 to 4, the empty entry 5 and 6, and tag 9 stands at 7, so its text
    // begins at 8. The pointer is therefore valid only as long as the area is neither changed nor
    // released.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p) - a.data(), 8);  // points into the area
    EXPECT_STREQ(_getstrbyid(nullptr, 100, 1), "");
}

// Damaged areas: no end, no leading zero, a text running past the area, tiny sizes. Every operation
// stays inside; readers cut a text at the area's last two bytes, which they set to zero.
TEST(TaggedStrings, DamagedAreasStayInside)
{
    struct Damaged {
        const char* name;
        std::vector<uint8_t> area;
    };
    // Starts like a proper entry with tag 4, but no zero follows anywhere in the area.
    std::vector<uint8_t> noEnd(40, 'A');
    noEnd[0] = 0;
    noEnd[1] = 4;
    std::vector<uint8_t> allSet(40, 0xFF);
    std::vector<uint8_t> runsPast = makeArea(40, {{1, "ok"}});
    // The entry {1, "ok"} takes indexes 1 to 4, which puts the end marker at index 5.
    runsPast[5] = 4;  // the end tag becomes tag 4 whose text runs to the area's end
    for (size_t i = 6; i < runsPast.size(); ++i)
        runsPast[i] = 'r';
    std::vector<uint8_t> zeroTagInside = makeArea(40, {{1, "a"}, {2, "b"}});
    zeroTagInside[0] = 'X';
    const Damaged cases[] = {
        {"no end", noEnd},
        {"all bytes set", allSet},
        {"text runs past the end", runsPast},
        {"leading byte set", zeroTagInside},
        {"size 0", {}},
        {"size 1", {0x04}},
        {"size 2", {0x04, 0x04}},
        {"size 3", {0x00, 0x04, 0x41}},
        {"size 4", {0x00, 0x04, 0x41, 0x41}},
    };
    // 0x41 and 0xFF are the fill bytes of two of the areas, so a search that loses its place may
    // find them as tags; 0 is the end marker and must not match an entry.
    const int tags[] = {1, 4, 0x41, 0xFF, 0};
    for (const Damaged& c : cases) {
        for (int tag : tags) {
            const std::string what = std::string(c.name) + " tag " + std::to_string(tag);
            {
                // Each operation gets a fresh copy, because even reading changes the area.
                Fenced f(c.area);
                const char* text = _getstrbyid(f.area(), f.size, uint16_t(tag));
                EXPECT_TRUE(f.fencesIntact()) << what;
                // Below two bytes there is no room for the closing zeros, and only the fences can
                // be checked.
                if (f.size >= 2) {
                    EXPECT_EQ(f.area()[f.size - 2], 0) << what;
                    EXPECT_EQ(f.area()[f.size - 1], 0) << what;
                }
                const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
                // An empty answer need not point into the area, so the position is checked only
                // for a text that has content.
                if (*text) {
                    ASSERT_GE(t, f.area()) << what;
                    EXPECT_LE(t + std::strlen(text), f.area() + f.size - 2) << what;
                }
            }
            for (int op = 0; op < 4; ++op) {
                // The operations are adding, removing through an empty text, adding with cutting,
                // and removing directly.
                Fenced f(c.area);
                if (op == 0)
                    _addstrbyid(f.area(), f.size, "new", -1, uint16_t(tag));
                else if (op == 1)
                    _addstrbyid(f.area(), f.size, "", -1, uint16_t(tag));
                else if (op == 2)
                    _addstrbyid2(f.area(), f.size, "a longer text than any area here holds", 0, -1, uint16_t(tag));
                else
                    _removestrbyid(f.area(), f.size, uint16_t(tag));
                EXPECT_TRUE(f.fencesIntact()) << what << " op " << op;
                // Whatever was done, a reader finds an end inside the area.
                EXPECT_LE(std::strlen(_getstrbyid(f.area(), f.size, uint16_t(tag))), f.size < 3 ? 0 : f.size - 3)
                    << what << " op " << op;
                // The read above writes the two closing zeros, so the fences are checked a second
                // time.
                EXPECT_TRUE(f.fencesIntact()) << what << " op " << op;
            }
        }
    }
    // A null area is refused even though the size claims 10 bytes. The two calls without a result
    // only have to return.
    EXPECT_EQ(_addstrbyid2(nullptr, 10, "x", 0, -1, 4), nullptr);
    _addstrbyid(nullptr, 10, "x", -1, 4);
    _removestrbyid(nullptr, 10, 4);
}

TEST(TaggedStrings, TextRunningPastTheAreaIsCutAtItsEnd)
{
    // A text whose zero byte lies behind the area is read up to the area's last two bytes only.
    std::vector<uint8_t> buf(64, 'q');
    // The area is declared as 20 bytes of a 64-byte buffer. Its text starts at index 2, and the
    // next zero in the buffer is at 50, far beyond the area.
    buf[0] = 0;
    buf[1] = 4;
    buf[50] = 0;
    const char* text = _getstrbyid(buf.data(), 20, 4);
    // Indexes 18 and 19 become zero, which leaves indexes 2 to 17, or 16 characters.
    EXPECT_EQ(std::string(text), std::string(16, 'q'));
    EXPECT_EQ(buf[18], 0);
    EXPECT_EQ(buf[19], 0);
    EXPECT_EQ(buf[20], 'q');  // nothing behind the area is touched

    // Writing into such an area never reaches behind it either.
    std::vector<uint8_t> buf2(64, 'q');
    buf2[0] = 0;
    buf2[1] = 1;
    // The damaged entry with tag 1 is closed at the area's end and then occupies all of it, so
    // there is no place for a second entry.
    _addstrbyid(buf2.data(), 20, "x", -1, 4);
    EXPECT_EQ(buf2[20], 'q');
    EXPECT_EQ(std::string(_getstrbyid(buf2.data(), 20, 4)), "");  // no room: refused
}

TEST(TaggedStrings, Substractstr)
{
    // With the literal's own closing zero the array holds 8 bytes: 'a', 'b', 0, 'c', 'd', 0, 0, 0.
    char area[] = "ab\0cd\0\0";
    char* cursor = area;
    EXPECT_STREQ(substractstr(&cursor), "ab");
    // The call returns the text at the cursor and moves the cursor past its zero, so repeated
    // calls walk through the strings.
    EXPECT_EQ(cursor, area + 3);
    EXPECT_STREQ(substractstr(&cursor), "cd");
    EXPECT_STREQ(substractstr(&cursor), "");
    // An empty string also moves the cursor by one byte, from 6 to 7. The function does not stop
    // at the end of a list by itself, so the caller must do that.
    EXPECT_EQ(cursor, area + 7);
    const char* c = "x\0y";
    EXPECT_STREQ(substractstr(&c), "x");
    EXPECT_STREQ(substractstr(&c), "y");
    char* none = nullptr;
    EXPECT_EQ(substractstr(&none), nullptr);
    // The cast is needed because a bare nullptr would not say which pointer type is meant; the
    // function takes char** as well as const char**.
    EXPECT_EQ(substractstr(static_cast<char**>(nullptr)), nullptr);
}

// ---- Readers and writers on a record ----

void setTag(TSendRec& r, int tag, const std::string& text)
{
    // The assertion leaves only this helper and not the calling test, which goes on with the entry
    // missing.
    ASSERT_NE(_addstrbyid2(r.Text(), TSendRec::kTextSize, text.c_str(), 0, -1, uint16_t(tag)), nullptr);
}

TEST(SendRecStrings, RecipientFallsBackToEMailAddress)
{
    struct Row {
        const char* name;
        Entries entries;
        const char* to;
    };
    // An empty recipient counts as missing, so the e-mail address under tag 9 is used in both
    // cases. Without either one the answer is an empty string.
    const Row rows[] = {
        {"recipient", {{1, "0301234"}, {9, "a@b.de"}}, "0301234"},
        {"empty recipient", {{1, ""}, {9, "a@b.de"}}, "a@b.de"},
        {"no recipient", {{9, "a@b.de"}}, "a@b.de"},
        {"recipient only", {{1, "0301234"}}, "0301234"},
        {"neither", {{4, "subject"}}, ""},
        {"empty both", {{1, ""}, {9, ""}}, ""},
    };
    for (const Row& row : rows) {
        TSendRec r;
        const std::vector<uint8_t> area = makeArea(TSendRec::kTextSize, row.entries, 0);
        std::copy(area.begin(), area.end(), r.Text());
        const char* to = GetSRToEx(&r);
        ASSERT_NE(to, nullptr) << row.name;
        EXPECT_STREQ(to, row.to) << row.name;
        if (*to) {
            EXPECT_GE(reinterpret_cast<const uint8_t*>(to), r.Text()) << row.name;
            EXPECT_LT(reinterpret_cast<const uint8_t*>(to), r.Text() + TSendRec::kTextSize) << row.name;
        }
    }
    // A null record gives null, unlike a record without a recipient.
    EXPECT_EQ(GetSRToEx(nullptr), nullptr);
}

TEST(SendRecStrings, SubjectReadsServerTexts)
{
    const QString gruesse = QStringLiteral("Gr\u00FC\u00DFe");
    struct Row {
        const char* name;
        std::string bytes;
        QString appended;
    };
    // A leading byte 1 marks the text as UTF-8; without it the bytes are code page 850, where 0x81
    // is u umlaut and 0x7F is read here as the euro sign. An incomplete character at the end is
    // dropped, while an undecodable text appends nothing. The literals are split because a hex
    // escape would otherwise take the following 'e' or 'a' as another digit.
    const Row rows[] = {
        {"cp850", "Gr\x81\xE1" "e", gruesse},
        {"cp850 euro", "5 \x7F", QStringLiteral("5 \u20AC")},
        {"utf-8 form", "\x01Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", gruesse + QStringLiteral(" \u20AC")},
        {"utf-8 cut inside a character", "\x01" "ab\xE2\x82", QStringLiteral("ab")},
        {"absent", "", QString()},
        {"undecodable utf-8", "\x01\xFF\xFE" "abc\xFF", QString()},
    };
    for (const Row& row : rows) {
        TSendRec r;
        if (!row.bytes.empty())
            setTag(r, SR_TAG_SUBJECT, row.bytes);
        // The output starts with a prefix because the function appends; one that assigned or
        // cleared the string would lose it.
        QString out = QStringLiteral("Re: ");
        GetSRSubjectUnicode(&r, out);
        EXPECT_EQ(out, QStringLiteral("Re: ") + row.appended) << row.name;
    }
    QString out = QStringLiteral("x");
    GetSRSubjectUnicode(nullptr, out);
    EXPECT_EQ(out, QStringLiteral("x"));
}

TEST(SendRecStrings, SubjectWritesCodePage850AtMost95)
{
    TSendRec r;
    // A second entry that the subject functions must leave alone; the last check of this test
    // looks for it.
    setTag(r, SR_TAG_TO, "someone");
    SetSRSubjectUnicode(&r, QStringLiteral("Gr\u00FC\u00DFe \u20AC"));
    EXPECT_STREQ(_getstrbyid(r.Text(), TSendRec::kTextSize, 4), "Gr\x81\xE1" "e \x7F");
    QString back;
    GetSRSubjectUnicode(&r, back);
    EXPECT_EQ(back, QStringLiteral("Gr\u00FC\u00DFe \u20AC"));

    QString longSubject;
    for (int i = 0; i < 120; ++i)
        longSubject += QChar(u'a' + i % 26);
    // The subject has 120 characters and only the first 95 are kept. Each becomes one byte in code
    // page 850, so characters and bytes count the same.
    SetSRSubjectUnicode(&r, longSubject);
    back.clear();
    GetSRSubjectUnicode(&r, back);
    EXPECT_EQ(back, longSubject.left(95));

    // An empty subject removes the entry altogether and does not store an empty text.
    SetSRSubjectUnicode(&r, QString());
    EXPECT_EQ(parseArea(r.Text(), TSendRec::kTextSize), (Entries{{1, "someone"}}));
}

TEST(SendRecStrings, SenderDisplayNameAtMost35)
{
    TSendRec r;
    SetSRFromDisplayNameUnicode(&r, QStringLiteral("J\u00FCrgen M\u00FCller-L\u00FCdenscheid von und zu Hohenstein"));
    const std::string stored = _getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FROM_DISPLAY_NAME);
    // The name has 47 characters and is cut to 35; each umlaut takes one byte, so the limit does
    // not split a character.
    EXPECT_EQ(stored.size(), 35u);
    EXPECT_EQ(stored.substr(0, 3), "J\x81r");
    SetSRFromDisplayNameUnicode(&r, QString());
    EXPECT_TRUE(parseArea(r.Text(), TSendRec::kTextSize).empty());
}

TEST(SendRecStrings, FileNameReadsMacRoman)
{
    TSendRec r;
    // File names use a different encoding from subjects: 0x8A is a umlaut in Mac Roman but e grave
    // in code page 850, so reading it with the subject's decoder would give a wrong path.
    setTag(r, SR_TAG_FILE_NAME, "\\\\SRV\\mail\\\x8A" "bc.eml");
    QString out = QStringLiteral(">");
    GetSRFileNameUnicode(&r, out);
    EXPECT_EQ(out, QStringLiteral(">\\\\SRV\\mail\\\u00E4bc.eml"));
    GetSRFileNameUnicode(nullptr, out);
    EXPECT_EQ(out, QStringLiteral(">\\\\SRV\\mail\\\u00E4bc.eml"));
}

TEST(SendRecStrings, UnterminatedAreaEndsAtByte260)
{
    TSendRec r;
    r.b.fill(0x04);  // tag 4 at byte 1 of the area, and no zero anywhere in it
    r.Text()[0] = 0;
    // Reserve is the byte directly behind the text area and LastChangedTime follows it, so these
    // values reveal a terminator written too far.
    r.setReserve(0xEE);
    r.setLastChangedTime(0x11223344);
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    // The fill byte 0x04 is not the UTF-8 mark, so each byte decodes to one character. The closing
    // zeros go to area bytes 261 and 262, which are record bytes 112 + 261 = 373 and 374.
    EXPECT_EQ(subject.size(), 259);  // area bytes 2 to 260
    EXPECT_EQ(r.b[373], 0);
    EXPECT_EQ(r.b[374], 0);
    EXPECT_EQ(r.Reserve(), 0xEE);
    EXPECT_EQ(r.LastChangedTime(), 0x11223344u);

    TSendRec noTag;
    // Here the leading byte is not zero either, and the tag being looked for does not occur.
    noTag.b.fill('Z');
    QString name = QStringLiteral("-");
    GetSRFileNameUnicode(&noTag, name);
    EXPECT_EQ(name, QStringLiteral("-"));
    // The closing zeros are written even when the search finds nothing, so looking up a text may
    // change the record.
    EXPECT_EQ(noTag.b[373], 0);
    EXPECT_EQ(noTag.b[374], 0);
    EXPECT_STREQ(GetSRToEx(&noTag), "");
}

}  // namespace
