#pragma once
// The quick finder's search: a filter text turned into items that each row of a list is matched
// against. A row hands the search the texts of its searched columns (addSearch) and asks for the
// result, which also forgets those texts, so that the next row starts afresh.
//
// Plain text: every item must occur inside one of the row's texts (ignoring case).
// "QF{~term&term+term}": advanced; every term must equal one of the row's texts as a whole.
// "QP{...}": read like an advanced text; no sound-alike comparison exists, so it matches as one.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <vector>

class CQuickFinderSearchItem
{
public:
    // Operators of a term of an advanced text.
    enum : uint32_t { kPlain = 0, kTilde = 1, kAmpersand = 2, kPlus = 3 };

    CQuickFinderSearchItem() = default;
    explicit CQuickFinderSearchItem(const QString& text) : m_strText(text) {}

    const QString& textValue() const { return m_strText; }
    void setTextValue(const QString& text) { m_strText = text; }
    uint32_t operatorValue() const { return m_nOperator; }
    void setOperatorValue(uint32_t value) { m_nOperator = value; }

private:
    QString m_strText;
    uint32_t m_nOperator = kPlain;
};

class CQuickFinderSearch
{
public:
    CQuickFinderSearch() = default;
    explicit CQuickFinderSearch(const QString& searchText) { setText(searchText); }
    CQuickFinderSearch(const CQuickFinderSearch&) = delete;
    CQuickFinderSearch& operator=(const CQuickFinderSearch&) = delete;

    // Parses a text and adds its items.
    void setText(const QString& text);
    // Parses a text whose first three characters are the advanced (or phonetic) prefix.
    void setAdvancedText(const QString& text);
    // Lower-cases the item's text and adds the item to the required ones.
    void addItem(CQuickFinderSearchItem item);
    // A candidate text of the row under test.
    void addSearch(const QString& text);
    // Whether the candidate texts satisfy every item; forgets the candidates in every case.
    bool result();
    // The same over candidates given at once (already lower-cased); the search itself is not changed,
    // so one search may serve several threads.
    bool evaluate(const QStringList& candidates) const;
    bool isEmpty() const;
    // Forgets the items (not the candidates).
    void removeAllItems();

    bool isAdvanced() const { return m_fAdvanced; }
    bool isPhonetic() const { return m_fPhonetic; }
    std::vector<CQuickFinderSearchItem> items() const;
    QStringList candidates() const { return m_arrSearchStrings; }

private:
    static bool matchesRequired(const std::vector<CQuickFinderSearchItem>& items, const QStringList& candidates, bool whole);
    bool evaluateLocked(const QStringList& candidates) const;

    mutable std::mutex m_lock;  // the item lists and the evaluation
    std::vector<CQuickFinderSearchItem> m_arrItems;
    std::vector<CQuickFinderSearchItem> m_arrItemsOR;
    std::vector<CQuickFinderSearchItem> m_arrItemsNOT;
    QStringList m_arrSearchStrings;
    bool m_fAdvanced = false;
    bool m_fPhonetic = false;
};

// One entry of a list pane's column menu: a column's title, its identifier and whether the quick
// finder searches it.
class CQuickFinderSearchOption
{
public:
    CQuickFinderSearchOption() = default;
    CQuickFinderSearchOption(const QString& text, int32_t tag, int32_t status) : m_strText(text), m_Tag(tag), m_Status(status) {}

    const QString& text() const { return m_strText; }
    int32_t tag() const { return m_Tag; }
    int32_t state() const { return m_Status; }
    void setState(int32_t state) { m_Status = state; }

private:
    QString m_strText;
    int32_t m_Tag = 0;
    int32_t m_Status = 0;
};
