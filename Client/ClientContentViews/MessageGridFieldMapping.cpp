/*
 * Gives each list column its field number and the function that compares two rows by it. The
 * comparisons read either a stored value or the shown text, and pass the result through order,
 * which yields -1, 0 or 1 in the wanted direction. Lookups go through the table from the top, so
 * the first matching row wins. Most comparisons hand `ascending` on as `largerFirst`, while those
 * for type, flags and viewed state hand on its opposite; a new one has to choose deliberately.
 */
#include "Client/ClientContentViews/MessageGridFieldMapping.h"

#include "Client/ClientContentViews/MessageGridItemData.h"

namespace {

// -1, 0 or 1 for two numbers, larger first when `largerFirst`.
template <class T>
int order(T a, T b, bool largerFirst)
{
    // Comparing instead of subtracting cannot overflow. order(3, 5, false) gives -1 and order(3,
    // 5, true) gives 1; equal values give 0 in both directions.
    const int c = a < b ? -1 : (b < a ? 1 : 0);
    return largerFirst ? -c : c;
}

// The integer a text begins with: blanks, a sign and decimal digits; 0 when there is none.
long long leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // The limit is tested before each digit, so the number stays below 2^54 and cannot overflow;
    // digits after that are ignored. A text of "  -12 kB" gives -12.
    long long n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < (1LL << 50); ++i)
        n = n * 10 + (text[i].unicode() - u'0');
    return negative ? -n : n;
}

// The order of the tests matters, since an item can have several states: one both replied to and
// viewed ranks 3, not 4. Rank 4 is left for items only viewed, and 0 for those with none of the
// three states.
int viewedRank(const CMessageGridItemData& d)
{
    if (d.isReplyed())
        return 3;
    if (d.isForwarded())
        return 2;
    if (d.isViewed())
        return 4;
    return 0;
}

}  // namespace

int cmpTypeFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(l.getDocTypeIcon(), r.getDocTypeIcon(), !ascending);
}

// Ignores case and does not follow the locale's sorting rules. QString::compare promises only the
// sign of its result, so order turns it into -1, 0 or 1: "abc" against "ABD" is negative, and
// gives 1 when `ascending` is set.
int cmpTextFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t subItem, bool ascending)
{
    const int c = l.getText(uint32_t(subItem)).compare(r.getText(uint32_t(subItem)), Qt::CaseInsensitive);
    return order(c, 0, ascending);
}

int cmpFlagsFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(l.m_SymNumber, r.m_SymNumber, !ascending);
}

// Compares the stored times and not their shown text, which need not sort by date. A further date
// column in the table needs its own case here, or all its rows count as equal.
int cmpDateFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t subItem, bool ascending)
{
    switch (subItem) {
    case 4: return order(l.m_tStatusTime, r.m_tStatusTime, ascending);
    case 16:
    case 19: return order(l.m_tStartTime, r.m_tStartTime, ascending);
    case 17:
    case 46: return order(l.m_tStopTime, r.m_tStopTime, ascending);
    default: return 0;  // no date column: the order stays
    }
}

// Compares by number, so that 9 comes below 10, which a text comparison would reverse. Column 13
// has a stored duration; the others are read from the start of their text, where a text without a
// number counts as 0.
int cmpTextValueFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t subItem, bool ascending)
{
    if (subItem == 13)
        return order(l.m_wDuration, r.m_wDuration, ascending);
    return order(leadingNumber(l.getText(uint32_t(subItem))), leadingNumber(r.getText(uint32_t(subItem))), ascending);
}

// The two states compare as 0 and 1, so rows of the same state are equal.
int cmpCheckboxFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(int(l.isCompletedTask()), int(r.isCompletedTask()), ascending);
}

// Uses the stop time whatever the sub-item, as cmpDateFunc does for columns 17 and 46.
int cmpDueFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(l.m_tStopTime, r.m_tStopTime, ascending);
}

int cmpCompletedFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(l.m_Task.PercentCompleted(), r.m_Task.PercentCompleted(), ascending);
}

int cmpAttachmentsFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(int(l.hasAttachments()), int(r.hasAttachments()), ascending);
}

// The ranks are handed on with the direction reversed: with `ascending` set the order is 0, 2, 3,
// 4, from untouched items to those only viewed.
int cmpViewedFunc(const CMessageGridItemData& l, const CMessageGridItemData& r, int32_t, bool ascending)
{
    return order(viewedRank(l), viewedRank(r), !ascending);
}

// Rows 49, 55 and 56 hold no column.
const std::array<FieldMappingRow, kFieldMappingRows> _FieldMapping = {{
    {0, -1, cmpTypeFunc},
    {1, 0x10010000, cmpTextFunc},
    {2, -1, cmpFlagsFunc},
    {3, 0x28102900, cmpTextFunc},
    {4, -1, cmpDateFunc},
    {5, 0x10020000, cmpTextFunc},
    {6, 0x100C0000, cmpTextFunc},
    {7, 0x10030000, cmpTextFunc},
    {8, 0x10040000, cmpTextFunc},
    {9, 0x08120000, cmpTextValueFunc},
    {10, 0x10050000, cmpTextFunc},
    {11, 0x100B0000, cmpTextFunc},
    {12, 0x28100C00, cmpTextFunc},
    {13, 0x08130000, cmpTextValueFunc},
    {14, 0x10060000, cmpTextFunc},
    {15, 0x240F2100, cmpTextFunc},
    {16, 0x30190000, cmpDateFunc},
    {17, 0x0C160000, cmpDateFunc},
    {18, -1, cmpCheckboxFunc},
    {19, 0x0C170000, cmpDateFunc},
    {20, 0x0C160000, cmpDueFunc},
    {21, -1, cmpCompletedFunc},
    {22, -1, cmpTextFunc},
    {23, 0x240F2D00, cmpTextFunc},
    {24, 0x28102300, cmpTextFunc},
    {25, 0x28102400, cmpTextFunc},
    {26, 0x28100F00, cmpTextFunc},
    {27, 0x0C180000, cmpTextValueFunc},
    {28, 0x28100A00, cmpTextFunc},
    {29, 0x28101E00, cmpTextFunc},
    {30, 0x28101F00, cmpTextFunc},
    {31, 0x28100D00, cmpTextFunc},
    {32, 0x28102100, cmpTextFunc},
    {33, 0x28102200, cmpTextFunc},
    {34, 0x28102D00, cmpTextFunc},
    {35, 0x28100E00, cmpTextFunc},
    {36, 0x28101000, cmpTextFunc},
    {37, 0x28102F00, cmpTextFunc},
    {38, 0x28102E00, cmpTextFunc},
    {39, 0x28102600, cmpTextFunc},
    {40, 0x28102700, cmpTextFunc},
    {41, 0x28102800, cmpTextFunc},
    {42, 0x28102A00, cmpTextFunc},
    {43, 0x28102B00, cmpTextFunc},
    {44, 0x28103000, cmpTextFunc},
    {45, 0x0C1A0000, cmpTextFunc},
    {46, 0x0C170000, cmpDateFunc},
    {47, -1, cmpTextFunc},
    {48, 0x240F3200, cmpTextFunc},
    {0, -1, cmpTextFunc},
    {50, 0x181D0068, cmpTextFunc},
    {51, 0x1C1E004E, cmpTextValueFunc},
    {52, 0x1C1E002F, cmpTextValueFunc},
    {53, 0x201F003D, cmpTextValueFunc},
    {54, 0x240F0900, cmpTextFunc},
    {0, -1, cmpTextFunc},
    {0, -1, cmpTextFunc},
    {57, 0x240F0500, cmpTextValueFunc},
    {58, 0x240F2800, cmpTextFunc},
    {101, -1, cmpAttachmentsFunc},
    {70, 0x240F0200, cmpTextFunc},
    {71, 0x240F3A00, cmpTextFunc},
    {100, -1, cmpViewedFunc},
}};

// Several columns can share a field, and the first in the table is returned: 0x0C160000 gives 17
// and not 20. Rows with field -1 are skipped, so they cannot match 0xFFFFFFFF; an unknown field
// gives -1.
int32_t SubItemFromGSRI(uint32_t field)
{
    for (const FieldMappingRow& row : _FieldMapping)
        if (row.field != -1 && uint32_t(row.field) == field)
            return row.subItem;
    return -1;
}

// Searches by sub-item because the last rows, such as 101 and 70, do not stand at their own index.
// The rows without a column carry sub-item 0, but the real row 0 comes first and wins. A number
// without a row, such as 49, gives null, which the caller has to expect.
CompareFunction GetCompareFunction(int32_t subItem)
{
    for (const FieldMappingRow& row : _FieldMapping)
        if (row.subItem == subItem)
            return row.compare;
    return nullptr;
}
