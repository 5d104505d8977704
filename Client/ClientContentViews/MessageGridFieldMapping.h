#pragma once
// Columns and the row-information fields behind them: the column-to-field mapping, and the sort
// comparators of the message list. A comparator is handed the column it compares (the list never
// keeps one process-wide), so that two lists may sort at the same time.
#include <array>
#include <cstddef>
#include <cstdint>

class CMessageGridItemData;

// Negative, 0 or positive in the manner of a sort function. `ascending` is the column set's flag
// 0x2 (set by the second click on a title): false sorts A to Z, earlier first.
using CompareFunction = int (*)(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem,
                                bool ascending);

struct FieldMappingRow
{
    int32_t subItem;
    int32_t field;  // -1 for none
    CompareFunction compare;
};

inline constexpr size_t kFieldMappingRows = 63;
extern const std::array<FieldMappingRow, kFieldMappingRows> _FieldMapping;

// The column of the first mapping row with the field; -1 when none.
int32_t SubItemFromGSRI(uint32_t field);
// The comparator of the first mapping row with the column; null when none.
CompareFunction GetCompareFunction(int32_t subItem);

int cmpTypeFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpTextFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpFlagsFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpDateFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpTextValueFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpCheckboxFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpDueFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpCompletedFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpAttachmentsFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
int cmpViewedFunc(const CMessageGridItemData& lhs, const CMessageGridItemData& rhs, int32_t subItem, bool ascending);
