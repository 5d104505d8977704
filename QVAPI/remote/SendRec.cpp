/*
 * Sorts send records into document types and edits the list of tagged strings in a record's text
 * area. The type tests read the kind bits directly or go through GetSRExtDocType, where two flags
 * outrank the kind. List access rests on walkList, which ends a damaged list inside its area, so
 * even a lookup may write to the last two bytes. Both writers remove the old entry before they
 * append, and the record helpers supply tag, length limit and encoding.
 */
#include "QVAPI/remote/SendRec.h"

#include "Platform/CodePages.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <cstring>

unsigned GetSRExtDocType(const TSendRec& rec)
{
    // The flags come before the kind, so a mail record with the calendar flag answers 9 here while
    // IsEMail, which reads the kind alone, stays true.
    if (rec.Flags() & SR_FLAG_CALENDAR)
        return 9;
    if (rec.Flags() & SR_FLAG_EXT_DOC_TYPE_10)
        return 10;
    if (rec.Kind() != SR_KIND_EXTENDED)
        return rec.Kind();
    return 11 + (rec._ExtDocType() >> 4);
}

bool IsFax(const TSendRec& rec) { return rec.Kind() == SR_KIND_FAX; }
bool IsEMail(const TSendRec& rec) { return rec.Kind() == SR_KIND_EMAIL; }
bool IsDIrov(const TSendRec& rec) { return GetSRExtDocType(rec) == 3; }
bool IsSound(const TSendRec& rec) { return GetSRExtDocType(rec) == 4; }
bool IsSMS(const TSendRec& rec) { return GetSRExtDocType(rec) == 7; }
bool IsLink(const TSendRec& rec) { return GetSRExtDocType(rec) == 11; }
bool IsTVProgram(const TSendRec& rec) { return GetSRExtDocType(rec) == 14; }
bool IsTask(const TSendRec& rec) { return GetSRExtDocType(rec) == 15; }

bool IsTextItem(const TSendRec& rec)
{
    return IsEMail(rec) || IsTVProgram(rec) || IsTask(rec) || IsDIrov(rec);
}

bool IsLiveComments(const TSendRec& rec)
{
    // Type 2 rather than IsEMail keeps out mail that carries the calendar flag or flag bit 18.
    return !(rec.Options() & SR_OPT_NO_LIVE_COMMENTS) && rec.JobID() != 0 && GetSRExtDocType(rec) == 2;
}

bool IsReceived(const TSendRec& rec)
{
    return (rec.Status() & SR_STATUS_RECEIVED) || rec.SpamStatus().f2ndscannecessary();
}

int32_t TScheduleReminderOffset_to_SInt32_cast(TScheduleReminderOffset v) { return int32_t(v.raw); }
int32_t TSRTaskRec_to_SInt32_cast(TSRTaskRec v) { return int32_t(v.raw); }
int32_t TSRInviteRec_to_SInt32_cast(TSRInviteRec v) { return int32_t(v.raw); }

namespace {

// Walks the list from byte 1 up to its end. The last two bytes of the area are the guard: when the
// walk gets there (or a text runs into it) they are set to zero, so the list always ends inside.
// `visit(pos, end)` gets each entry's tag position and the position behind its zero byte and returns
// true to stop. Answers the position of the stopping entry, or of the list's end (a zero byte).
template <typename Visit>
size_t walkList(uint8_t* area, size_t areaSize, Visit visit)
{
    // Callers must have checked areaSize with usable(), as a size below 2 would wrap round. With
    // 263 bytes the guard is 261, so tags can sit at 1 to 260.
    const size_t guard = areaSize - 2;
    size_t pos = 1;
    for (;;) {
        if (pos >= guard) {
            area[guard] = 0;
            area[guard + 1] = 0;
            return pos;
        }
        if (area[pos] == 0)
            return pos;
        const uint8_t* text = area + pos + 1;
        // The length cannot wrap, as pos is below guard. For a tag right before the guard it is 0
        // and the text counts as unterminated.
        const void* zero = std::memchr(text, 0, guard - (pos + 1));
        size_t end;
        if (zero) {
            end = size_t(static_cast<const uint8_t*>(zero) - area) + 1;
        } else {
            area[guard] = 0;
            area[guard + 1] = 0;
            // The first guard byte now closes the text; the second is the list's end, where the
            // next round stops.
            end = guard + 1;
        }
        if (visit(pos, end))
            return pos;
        pos = end;
    }
}

bool usable(const uint8_t* area, size_t areaSize) { return area && areaSize >= 2; }

// Removes the entry, then answers the position for a new tag: the first p from byte 1 whose byte
// and the byte before it are both zero, or areaSize when there is none.
size_t removeAndFindEnd(uint8_t* area, size_t areaSize, uint8_t tag)
{
    size_t entryEnd = 0;
    const size_t at = walkList(area, areaSize, [&](size_t pos, size_t end) {
        if (area[pos] != tag)
            return false;
        entryEnd = end;
        return true;
    });
    if (entryEnd) {
        // Example: tag 4 with "ab" fills bytes 1 to 4 and tag 9 with "x" bytes 5 to 7. Removing
        // tag 4 moves three bytes down to 1 and puts zeros at 4 and 5.
        const size_t listEnd = walkList(area, areaSize, [](size_t, size_t) { return false; });
        // listEnd lies behind the entry, so the moved block and the two zero bytes stay inside.
        std::memmove(area + at, area + entryEnd, listEnd - entryEnd);
        const size_t newEnd = at + (listEnd - entryEnd);
        area[newEnd] = 0;
        area[newEnd + 1] = 0;
    }
    // An empty list answers 1 only if byte 0 is zero. The areaSize answer below makes the fit
    // tests of both writers fail.
    for (size_t p = 1; p < areaSize; ++p) {
        if (area[p - 1] == 0 && area[p] == 0)
            return p;
    }
    return areaSize;
}

// The caller must have made sure that n + 3 bytes are free from p: the tag, the text, its zero and
// the list's end.
void writeEntry(uint8_t* area, size_t p, uint8_t tag, const char* text, size_t n)
{
    area[p] = tag;
    const size_t copied = strnlen(text, n);
    std::memcpy(area + p + 1, text, copied);
    area[p + 1 + copied] = 0;
    area[p + 2 + copied] = 0;
}

size_t cutLength(const char* text, int maxLength)
{
    const size_t length = std::strlen(text);
    return (maxLength >= 0 && size_t(maxLength) < length) ? size_t(maxLength) : length;
}

}  // namespace

void _removestrbyid(uint8_t* area, size_t areaSize, uint16_t tag)
{
    if (usable(area, areaSize))
        removeAndFindEnd(area, areaSize, uint8_t(tag));
}

void _addstrbyid(uint8_t* area, size_t areaSize, const char* text, int maxLength, uint16_t tag)
{
    if (!usable(area, areaSize))
        return;
    // Removal comes before the tests, so an empty or too long text still deletes the old entry. It
    // can shift bytes, so text must not point into this area.
    const size_t p = removeAndFindEnd(area, areaSize, uint8_t(tag));
    if (!text || !*text || uint8_t(tag) == 0)
        return;
    const size_t n = cutLength(text, maxLength);
    if (p + n + 3 > areaSize)
        return;
    writeEntry(area, p, uint8_t(tag), text, n);
}

const char* _addstrbyid2(uint8_t* area, size_t areaSize, const char* text, int minLength, int maxLength,
                         uint16_t tag)
{
    const size_t p = usable(area, areaSize) ? removeAndFindEnd(area, areaSize, uint8_t(tag)) : areaSize;
    if (!text || !*text)
        return text;
    if (!area || uint8_t(tag) == 0)
        return nullptr;
    size_t n = cutLength(text, maxLength);
    if (p + n + 3 > areaSize) {
        if (p + 3 > areaSize)
            return nullptr;
        // With 263 bytes and p at 250, 10 bytes of text fit. The minimum matters only for such a
        // cut; a short text that fits whole is stored whatever minLength says.
        n = areaSize - 3 - p;
        if (minLength > 0 && n < size_t(minLength))
            return nullptr;
    }
    writeEntry(area, p, uint8_t(tag), text, n);
    return reinterpret_cast<const char*>(area + p);
}

const char* _getstrbyid(uint8_t* area, size_t areaSize, uint16_t tag)
{
    if (!usable(area, areaSize))
        return "";
    area[areaSize - 2] = 0;
    area[areaSize - 1] = 0;
    size_t found = 0;
    walkList(area, areaSize, [&](size_t pos, size_t) {
        if (area[pos] != uint8_t(tag))
            return false;
        found = pos + 1;
        return true;
    });
    // The answer points into the area, so a later add or remove can change the text under it.
    return found ? reinterpret_cast<const char*>(area + found) : "";
}

const char* GetSRToEx(TSendRec* rec)
{
    if (!rec)
        return nullptr;
    const char* to = _getstrbyid(rec->Text(), TSendRec::kTextSize, SR_TAG_TO);
    if (*to)
        return to;
    return _getstrbyid(rec->Text(), TSendRec::kTextSize, SR_TAG_TO_EMAIL);
}

void GetSRSubjectUnicode(TSendRec* rec, QString& out)
{
    if (!rec)
        return;
    if (std::optional<QString> subject =
            CreateMutableStringFromDOSLatin(_getstrbyid(rec->Text(), TSendRec::kTextSize, SR_TAG_SUBJECT)))
        out += *subject;
}

void GetSRFileNameUnicode(TSendRec* rec, QString& out)
{
    if (!rec)
        return;
    out += CodePages::decode(CodePages::CodePage::MacOSRoman,
                             _getstrbyid(rec->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
}

void SetSRSubjectUnicode(TSendRec* rec, const QString& subject)
{
    if (rec)
        _addstrbyid(rec->Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(subject).constData(),
                    SR_MAX_SUBJECT, SR_TAG_SUBJECT);
}

void SetSRFromDisplayNameUnicode(TSendRec* rec, const QString& name)
{
    if (rec)
        _addstrbyid(rec->Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(name).constData(),
                    SR_MAX_DISPLAY_NAME, SR_TAG_FROM_DISPLAY_NAME);
}

char* substractstr(char** cursor)
{
    if (!cursor || !*cursor)
        return nullptr;
    // The end of a sequence is not detected: an empty string also moves the cursor on, so the
    // caller must know when to stop.
    char* s = *cursor;
    *cursor = s + std::strlen(s) + 1;
    return s;
}

const char* substractstr(const char** cursor)
{
    if (!cursor || !*cursor)
        return nullptr;
    const char* s = *cursor;
    *cursor = s + std::strlen(s) + 1;
    return s;
}
