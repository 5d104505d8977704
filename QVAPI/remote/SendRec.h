#pragma once
// The send record: the fixed 430-byte record the server keeps for every item of an archive (mail,
// fax, SMS, DIrov, voice message, appointment, task, link, address), its kind tests and its
// tagged-string area. Packed and little-endian; every field is read and written at its offset.
//
// The tagged-string list format (also used by address, system and feed records): byte 0 is a zero
// byte of no entry; from byte 1 on, entries of a tag byte, the text and its zero byte; a tag byte 0
// ends the list. Nothing here reads or writes outside the area size it is given.
#include "Platform/WireBytes.h"

#include <QString>

#include <array>
#include <cstdint>

// Bit fields held in one little-endian word, numbered from the least significant bit.
template <typename U>
struct TBitWord
{
    U raw = 0;

    constexpr U bits(unsigned lo, unsigned width) const { return U((raw >> lo) & mask(width)); }
    constexpr void setBits(unsigned lo, unsigned width, unsigned v)
    {
        raw = U((raw & ~(mask(width) << lo)) | ((U(v) & mask(width)) << lo));
    }

private:
    static constexpr U mask(unsigned width) { return width >= sizeof(U) * 8 ? U(~U(0)) : U((U(1) << width) - 1); }
};

#define QV_BITFIELD(Name, lo, width)                                       \
    constexpr unsigned Name() const { return unsigned(bits(lo, width)); } \
    constexpr void set##Name(unsigned v) { setBits(lo, width, v); }

// Invitation bits (`UnitsCount` / `Invite` at offset 47).
struct TSRInviteRec : TBitWord<uint16_t>
{
    QV_BITFIELD(InvRequest, 0, 1)
    QV_BITFIELD(InvReply, 1, 1)
    QV_BITFIELD(InvCommand, 2, 4)
    QV_BITFIELD(InvReserved0, 6, 1)
    QV_BITFIELD(InvDoArcWork, 7, 1)
    QV_BITFIELD(InvOriginal, 8, 1)
};

// Reminder of an appointment (offset 92).
struct TScheduleReminderOffset : TBitWord<uint32_t>
{
    QV_BITFIELD(Time, 0, 20)
    QV_BITFIELD(ShowAs, 20, 4)
    QV_BITFIELD(reserved1, 24, 4)
    QV_BITFIELD(reserved, 28, 1)
    QV_BITFIELD(Private, 29, 1)
    QV_BITFIELD(WasActive, 30, 1)
    QV_BITFIELD(Active, 31, 1)
};

// Task state (offset 96); `Type` is the whole byte at offset 99, bit 23 is not used.
struct TSRTaskRec : TBitWord<uint32_t>
{
    QV_BITFIELD(PercentCompleted, 0, 7)
    QV_BITFIELD(Reserved, 7, 1)
    QV_BITFIELD(Status, 8, 4)
    QV_BITFIELD(Request, 12, 1)
    QV_BITFIELD(Accepted, 13, 1)
    QV_BITFIELD(Declined, 14, 1)
    QV_BITFIELD(StatusReport, 15, 1)
    QV_BITFIELD(KeepUpdatedCopy, 16, 1)
    QV_BITFIELD(StatusReportOnCompletion, 17, 1)
    QV_BITFIELD(Answer, 18, 1)
    QV_BITFIELD(Command, 19, 4)
    QV_BITFIELD(Type, 24, 8)
};

// `MaxRepeats` / `GroupBy` at offset 52.
struct TSRGroupBy : TBitWord<uint8_t>
{
    QV_BITFIELD(value, 0, 5)
    QV_BITFIELD(preview, 5, 2)
    QV_BITFIELD(active, 7, 1)
};

// `SAM` at offset 88.
struct TSRSam : TBitWord<uint32_t>
{
    QV_BITFIELD(From, 0, 12)
    QV_BITFIELD(To, 12, 12)
    QV_BITFIELD(Threshold, 24, 8)
};

// `SpamStatus` (offset 104) and `PreviousSpamStatus` (offset 105).
struct TSRSpamStatus : TBitWord<uint8_t>
{
    QV_BITFIELD(classification, 0, 4)
    QV_BITFIELD(f2ndscandone, 4, 1)
    QV_BITFIELD(f2ndscannecessary, 5, 1)
    QV_BITFIELD(scanerror, 6, 1)
    QV_BITFIELD(fusespamfolder, 7, 1)
};

// `DisplayInfo` at offset 107.
struct TSRDisplayInfo : TBitWord<uint32_t>
{
    QV_BITFIELD(value, 0, 24)
    QV_BITFIELD(type, 24, 4)
    QV_BITFIELD(flags, 28, 4)
};

#undef QV_BITFIELD

// `Status` bits.
enum : uint16_t {
    SR_STATUS_BIT0 = 0x0001,  // tested on job list records
    SR_STATUS_RECEIVED = 0x0008,
    SR_STATUS_VIEWED = 0x0100,
};

// `Options` bits.
enum : uint16_t {
    SR_OPT_PRIORITY_MASK = 0x000C,
    SR_OPT_NO_LIVE_COMMENTS = 0x0020,
    SR_OPT_HAS_ATTACHMENTS = 0x0100,
    SR_OPT_KIND_MASK = 0x7000,
};

// `Flags` bits.
enum : uint32_t {
    SR_FLAG_VALIDATION_MASK = 0x00000060,
    SR_FLAG_ALL_DAY = 0x00000400,
    SR_FLAG_EXT_DOC_TYPE_10 = 0x00040000,
    SR_FLAG_REPLIED = 0x01000000,
    SR_FLAG_FORWARDED = 0x02000000,
    SR_FLAG_CALENDAR = 0x10000000,
};

// `FlagsEx` bits.
enum : uint32_t {
    SR_FLAGEX_ORIG_TRACKING_ID = 0x00000100,
    SR_FLAGEX_UTF8_BODY = 0x00001000,
    SR_FLAGEX_REPLY = 0x01000000,
    SR_FLAGEX_FORWARD = 0x02000000,
};

// The kind (`Options` bits 12-14).
enum : unsigned {
    SR_KIND_FAX = 0,
    SR_KIND_EMAIL = 2,
    SR_KIND_DIROV = 3,
    SR_KIND_SOUND = 4,
    SR_KIND_EXTENDED = 5,  // the sub-kind is the high nibble of `_ExtDocType`
    SR_KIND_ADDRESS = 6,
    SR_KIND_SMS = 7,
};

// High nibble of `_ExtDocType` for kind 5.
enum : uint8_t {
    SR_EXT_LINK = 0x00,
    SR_EXT_TV_PROGRAM = 0x30,
    SR_EXT_TASK = 0x40,
};

// Tags of the tagged-string area and the longest texts written under them.
enum : uint8_t {
    SR_TAG_TO = 1,
    SR_TAG_FROM = 2,
    SR_TAG_FILE_NAME = 3,
    SR_TAG_SUBJECT = 4,
    SR_TAG_TO_EMAIL = 9,
    SR_TAG_LOCATION = 33,
    SR_TAG_UNMAPPED_RESOURCES = 46,
    SR_TAG_FROM_DISPLAY_NAME = 55,
    SR_TAG_TO_DISPLAY_NAME = 56,
    SR_TAG_ARCHIVE_MARK = 202,
};
enum : int {
    SR_MAX_TO = 90,
    SR_MAX_FROM = 99,
    SR_MAX_SUBJECT = 95,
    SR_MAX_TO_EMAIL = 60,
    SR_MAX_LOCATION = 50,
    SR_MAX_DISPLAY_NAME = 35,
    SR_MAX_ARCHIVE_MARK = 2,
};

class TSendRec
{
public:
    static constexpr size_t kSize = 430;
    static constexpr size_t kTextOffset = 112;
    static constexpr size_t kTextSize = 263;
    static constexpr size_t kSourceFileNameOffset = 65, kSourceFileNameSize = 9;
    static constexpr size_t kSpamReactionsSize = 7;

    std::array<uint8_t, kSize> b{};

    uint8_t* bytes() { return b.data(); }
    const uint8_t* bytes() const { return b.data(); }
    void clear() { b.fill(0); }

    uint16_t Status() const { return u16(0); }
    void setStatus(uint16_t v) { put16(0, v); }
    uint16_t Options() const { return u16(2); }
    void setOptions(uint16_t v) { put16(2, v); }
    uint32_t Flags() const { return u32(4); }
    void setFlags(uint32_t v) { put32(4, v); }
    uint32_t FlagsEx() const { return u32(8); }
    void setFlagsEx(uint32_t v) { put32(8, v); }
    uint32_t Owner() const { return u32(12); }
    void setOwner(uint32_t v) { put32(12, v); }
    uint32_t recno() const { return u32(16); }
    void setRecno(uint32_t v) { put32(16, v); }
    uint16_t PageCount() const { return u16(20); }
    void setPageCount(uint16_t v) { put16(20, v); }
    uint32_t StatusTime() const { return u32(22); }
    void setStatusTime(uint32_t v) { put32(22, v); }
    uint32_t SendTime() const { return u32(26); }
    void setSendTime(uint32_t v) { put32(26, v); }
    uint8_t TriesDone() const { return b[30]; }
    void setTriesDone(uint8_t v) { b[30] = v; }
    uint8_t ErrorNo() const { return b[31]; }
    void setErrorNo(uint8_t v) { b[31] = v; }
    uint16_t AbortStatus() const { return u16(32); }
    void setAbortStatus(uint16_t v) { put16(32, v); }
    uint32_t TotalBroadCastCnt() const { return u32(34); }
    void setTotalBroadCastCnt(uint32_t v) { put32(34, v); }
    uint32_t TVChannelID() const { return u32(34); }
    void setTVChannelID(uint32_t v) { put32(34, v); }
    uint32_t RSSFeedRecNo() const { return u32(34); }
    void setRSSFeedRecNo(uint32_t v) { put32(34, v); }
    uint8_t PagesSent() const { return b[38]; }
    void setPagesSent(uint8_t v) { b[38] = v; }
    uint8_t TVIndexFlags() const { return b[38]; }
    void setTVIndexFlags(uint8_t v) { b[38] = v; }
    uint8_t FaxBoxFlags() const { return b[39]; }
    void setFaxBoxFlags(uint8_t v) { b[39] = v; }
    uint16_t RndCount() const { return u16(40); }
    void setRndCount(uint16_t v) { put16(40, v); }
    uint16_t BaudRate() const { return u16(42); }
    void setBaudRate(uint16_t v) { put16(42, v); }
    uint16_t TVPreRecordingTime() const { return u16(42); }
    void setTVPreRecordingTime(uint16_t v) { put16(42, v); }
    uint16_t VideoSize() const { return u16(42); }
    void setVideoSize(uint16_t v) { put16(42, v); }
    uint8_t AktLine() const { return b[44]; }
    void setAktLine(uint8_t v) { b[44] = v; }
    uint16_t unused_xxx_xRecNo() const { return u16(45); }
    void setUnused_xxx_xRecNo(uint16_t v) { put16(45, v); }
    uint16_t UnitsCount() const { return u16(47); }
    void setUnitsCount(uint16_t v) { put16(47, v); }
    TSRInviteRec Invite() const { return {{u16(47)}}; }
    void setInvite(TSRInviteRec v) { put16(47, v.raw); }
    uint16_t Duration() const { return u16(49); }
    void setDuration(uint16_t v) { put16(49, v); }
    uint8_t PrintedOn() const { return b[51]; }
    void setPrintedOn(uint8_t v) { b[51] = v; }
    uint8_t MaxRepeats() const { return b[52]; }
    void setMaxRepeats(uint8_t v) { b[52] = v; }
    TSRGroupBy GroupBy() const { return {{b[52]}}; }
    void setGroupBy(TSRGroupBy v) { b[52] = v.raw; }
    uint8_t NoticeType() const { return b[53]; }
    void setNoticeType(uint8_t v) { b[53] = v; }
    uint8_t IconNo() const { return b[54]; }  // icon number plus 1; 0: the kind's own icon
    void setIconNo(uint8_t v) { b[54] = v; }
    uint8_t SysArt() const { return b[55]; }
    void setSysArt(uint8_t v) { b[55] = v; }
    uint32_t NextBroadCastPos() const { return u32(56); }
    void setNextBroadCastPos(uint32_t v) { put32(56, v); }
    uint8_t Printing() const { return b[60]; }
    void setPrinting(uint8_t v) { b[60] = v; }
    uint32_t OutPRNNo() const { return u32(61); }
    void setOutPRNNo(uint32_t v) { put32(61, v); }
    uint32_t TVShowID() const { return u32(61); }
    void setTVShowID(uint32_t v) { put32(61, v); }
    // union: `SourceFileName` (char[9]) / `SpamReactions` (u8[7]), both at offset 65
    uint8_t* SourceFileName() { return b.data() + kSourceFileNameOffset; }
    const uint8_t* SourceFileName() const { return b.data() + kSourceFileNameOffset; }
    uint8_t* SpamReactions() { return b.data() + kSourceFileNameOffset; }
    const uint8_t* SpamReactions() const { return b.data() + kSourceFileNameOffset; }
    uint32_t ExStatusTime() const { return u32(74); }
    void setExStatusTime(uint32_t v) { put32(74, v); }
    uint16_t Account() const { return u16(78); }
    void setAccount(uint16_t v) { put16(78, v); }
    uint8_t AllowedTLDLine() const { return b[80]; }
    void setAllowedTLDLine(uint8_t v) { b[80] = v; }
    // union `ChkSum`: the word `W`, or `xorsum` followed by `nullen`
    uint16_t ChkSumW() const { return u16(81); }
    void setChkSumW(uint16_t v) { put16(81, v); }
    uint8_t ChkSumXorsum() const { return b[81]; }
    void setChkSumXorsum(uint8_t v) { b[81] = v; }
    uint8_t ChkSumNullen() const { return b[82]; }
    void setChkSumNullen(uint8_t v) { b[82] = v; }
    uint8_t SourceFileDir() const { return b[83]; }
    void setSourceFileDir(uint8_t v) { b[83] = v; }
    uint32_t x_x_x_xxxSenderID() const { return u32(84); }
    void setX_x_x_xxxSenderID(uint32_t v) { put32(84, v); }
    uint32_t ProgramID() const { return u32(84); }
    void setProgramID(uint32_t v) { put32(84, v); }
    uint32_t TaskReminderTime() const { return u32(84); }
    void setTaskReminderTime(uint32_t v) { put32(84, v); }
    TSRSam SAM() const { return {{u32(88)}}; }
    void setSAM(TSRSam v) { put32(88, v.raw); }
    TScheduleReminderOffset ScheduleReminderOffset() const { return {{u32(92)}}; }
    void setScheduleReminderOffset(TScheduleReminderOffset v) { put32(92, v.raw); }
    TSRTaskRec Task() const { return {{u32(96)}}; }
    void setTask(TSRTaskRec v) { put32(96, v.raw); }
    uint32_t TaskStatusTime() const { return u32(100); }
    void setTaskStatusTime(uint32_t v) { put32(100, v); }
    TSRSpamStatus SpamStatus() const { return {{b[104]}}; }
    void setSpamStatus(TSRSpamStatus v) { b[104] = v.raw; }
    TSRSpamStatus PreviousSpamStatus() const { return {{b[105]}}; }
    void setPreviousSpamStatus(TSRSpamStatus v) { b[105] = v.raw; }
    uint8_t Application() const { return b[106]; }
    void setApplication(uint8_t v) { b[106] = v; }
    TSRDisplayInfo DisplayInfo() const { return {{u32(107)}}; }
    void setDisplayInfo(TSRDisplayInfo v) { put32(107, v.raw); }
    uint8_t DisplayAs() const { return b[111]; }
    void setDisplayAs(uint8_t v) { b[111] = v; }
    // The tagged-string area, kTextSize bytes.
    uint8_t* Text() { return b.data() + kTextOffset; }
    const uint8_t* Text() const { return b.data() + kTextOffset; }
    uint8_t Reserve() const { return b[375]; }
    void setReserve(uint8_t v) { b[375] = v; }
    uint32_t LastChangedTime() const { return u32(376); }
    void setLastChangedTime(uint32_t v) { put32(376, v); }
    uint8_t x_x_x_NewDocType() const { return b[380]; }
    void setX_x_x_NewDocType(uint8_t v) { b[380] = v; }
    uint32_t ExpireTime() const { return u32(381); }
    void setExpireTime(uint32_t v) { put32(381, v); }
    uint8_t _ExtDocType() const { return b[385]; }
    void set_ExtDocType(uint8_t v) { b[385] = v; }
    uint32_t ArchiveProtocolPrinter() const { return u32(386); }
    void setArchiveProtocolPrinter(uint32_t v) { put32(386, v); }
    uint32_t TVRatings() const { return u32(386); }
    void setTVRatings(uint32_t v) { put32(386, v); }
    uint32_t TrackingID(unsigned i) const { return u32(390 + 4 * (i & 1)); }  // word 0 or 1
    void setTrackingID(unsigned i, uint32_t v) { put32(390 + 4 * (i & 1), v); }
    uint32_t command() const { return u32(398); }
    void setCommand(uint32_t v) { put32(398, v); }
    uint8_t SymbolColor() const { return b[402]; }
    void setSymbolColor(uint8_t v) { b[402] = v; }
    uint32_t ReminderBits() const { return u32(403); }
    void setReminderBits(uint32_t v) { put32(403, v); }
    uint8_t ServiceID() const { return b[407]; }
    void setServiceID(uint8_t v) { b[407] = v; }
    uint8_t unused_xxxxxx_del_DirSplitNo() const { return b[408]; }
    void setUnused_xxxxxx_del_DirSplitNo(uint8_t v) { b[408] = v; }
    uint16_t OrigDuration() const { return u16(409); }
    void setOrigDuration(uint16_t v) { put16(409, v); }
    int32_t LineSpec() const { return wire::i32(b.data(), 411); }
    void setLineSpec(int32_t v) { put32(411, uint32_t(v)); }
    uint8_t xxx_xRatesNo() const { return b[415]; }
    void setXxx_xRatesNo(uint8_t v) { b[415] = v; }
    uint32_t StopTime() const { return u32(416); }
    void setStopTime(uint32_t v) { put32(416, v); }
    uint8_t Delivery() const { return b[420]; }
    void setDelivery(uint8_t v) { b[420] = v; }
    uint32_t JobID() const { return u32(421); }
    void setJobID(uint32_t v) { put32(421, v); }
    uint8_t SymNumber() const { return b[425]; }
    void setSymNumber(uint8_t v) { b[425] = v; }
    uint32_t Creator() const { return u32(426); }
    void setCreator(uint32_t v) { put32(426, v); }

    // Parts of `Options` and `Flags`.
    unsigned Kind() const { return (Options() >> 12) & 7; }
    void setKind(unsigned kind) { setOptions(uint16_t((Options() & ~SR_OPT_KIND_MASK) | ((kind & 7) << 12))); }
    unsigned Priority() const { return (Options() >> 2) & 3; }
    void setPriority(unsigned p) { setOptions(uint16_t((Options() & ~SR_OPT_PRIORITY_MASK) | ((p & 3) << 2))); }
    unsigned Validation() const { return (Flags() >> 5) & 3; }
    void setValidation(unsigned v) { setFlags((Flags() & ~uint32_t(SR_FLAG_VALIDATION_MASK)) | ((v & 3) << 5)); }

private:
    uint16_t u16(size_t off) const { return wire::u16(b.data(), off); }
    uint32_t u32(size_t off) const { return wire::u32(b.data(), off); }
    void put16(size_t off, uint16_t v) { wire::put16(b.data(), off, v); }
    void put32(size_t off, uint32_t v) { wire::put32(b.data(), off, v); }
};

static_assert(sizeof(TSendRec) == TSendRec::kSize);

// The extended document type: 9 calendar item, 10 (`Flags` bit 18), the kind when it is not 5,
// else 11 plus the high nibble of `_ExtDocType` (11 link, 14 TV programme, 15 task).
unsigned GetSRExtDocType(const TSendRec& rec);

bool IsFax(const TSendRec& rec);
bool IsEMail(const TSendRec& rec);
bool IsDIrov(const TSendRec& rec);
bool IsSound(const TSendRec& rec);
bool IsSMS(const TSendRec& rec);
bool IsLink(const TSendRec& rec);
bool IsTVProgram(const TSendRec& rec);
bool IsTask(const TSendRec& rec);
bool IsTextItem(const TSendRec& rec);
bool IsLiveComments(const TSendRec& rec);
// `Status` bit 3, or failing that bit 5 of `SpamStatus`.
bool IsReceived(const TSendRec& rec);

// The raw bits of the bit-field records as signed 32-bit integers.
int32_t TScheduleReminderOffset_to_SInt32_cast(TScheduleReminderOffset v);
int32_t TSRTaskRec_to_SInt32_cast(TSRTaskRec v);
int32_t TSRInviteRec_to_SInt32_cast(TSRInviteRec v);  // only the low 16 bits are meaningful

// Tagged-string writers. Both first remove the (first) entry with the tag's low byte, then append
// the text at the list's end followed by two zero bytes. A negative longest length means the whole
// text. Tag 0 cannot be stored (it ends the list): such an append is refused.
//
// `_addstrbyid` appends only a text that fits whole (after the cut to the longest length); otherwise
// the tag is left absent.
void _addstrbyid(uint8_t* area, size_t areaSize, const char* text, int maxLength, uint16_t tag);
// `_addstrbyid2` cuts the text to the room left. Answers the new entry's tag byte, the text itself
// when the text is empty, or null when fewer than `minLength` bytes fit (nothing is appended).
const char* _addstrbyid2(uint8_t* area, size_t areaSize, const char* text, int minLength, int maxLength,
                         uint16_t tag);
// Removes the first entry with the tag (what both writers do first).
void _removestrbyid(uint8_t* area, size_t areaSize, uint16_t tag);
// The text under the tag, or a constant empty string when absent. Writes two zero bytes at the end
// of the area first, so an unterminated list ends inside it.
const char* _getstrbyid(uint8_t* area, size_t areaSize, uint16_t tag);

// Readers and writers on a send record's area.

// Tag 1 when present and not empty, else tag 9 (or the empty string); null for a null record.
const char* GetSRToEx(TSendRec* rec);
// Appends the subject (tag 4) read as a server text; nothing when it does not decode.
void GetSRSubjectUnicode(TSendRec* rec, QString& out);
// Appends the file name (tag 3) read as Mac OS Roman.
void GetSRFileNameUnicode(TSendRec* rec, QString& out);
// Tag 4 in code page 850, at most 95 bytes; an empty subject removes the tag.
void SetSRSubjectUnicode(TSendRec* rec, const QString& subject);
// Tag 55 in code page 850, at most 35 bytes.
void SetSRFromDisplayNameUnicode(TSendRec* rec, const QString& name);

// The zero-terminated string at the cursor; the cursor moves past its zero byte. Null for a null
// cursor. The caller guarantees the terminator.
char* substractstr(char** cursor);
const char* substractstr(const char** cursor);
