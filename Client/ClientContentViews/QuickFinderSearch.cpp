/*
 * Turns a filter text into lower-cased terms and tests the texts of a row against them. setText
 * chooses the form by the prefix; a plain text becomes one item, while setAdvancedText cuts the
 * rest at its operators, and both end in addItem. Rows are tested either with addSearch calls
 * followed by result, or with one call of evaluate; both lead to evaluateLocked. The lock covers
 * the items but not addSearch, so collecting candidates and asking for the result belong to one
 * thread.
 */
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include "QVAPI/foundation/StringCategories.h"

namespace {

const QString kAdvancedPrefix = QStringLiteral("QF{");
const QString kPhoneticPrefix = QStringLiteral("QP{");

bool hasPrefix(const QString& text, const QString& prefix)
{
    return text.size() >= prefix.size() && text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool endsTerm(QChar c) { return c == u'~' || c == u'&' || c == u'+' || c == u'}'; }

}  // namespace

void CQuickFinderSearch::setText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (hasPrefix(text, kAdvancedPrefix))
        return setAdvancedText(text);
    if (hasPrefix(text, kPhoneticPrefix)) {
        m_fPhonetic = true;
        return setAdvancedText(text);
    }
    if (text == QLatin1String("+"))
        return;
    addItem(CQuickFinderSearchItem(text));
}

void CQuickFinderSearch::setAdvancedText(const QString& text)
{
    m_fAdvanced = true;
    // Both prefixes are three characters long. For "QF{~ab&cd}" the walk starts at the "~" at 3,
    // takes "ab" up to the "&" at 6, then "cd" up to the "}" at 9, and stops.
    qsizetype i = 3;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'}')
            break;
        const uint32_t op = c == u'~' ? CQuickFinderSearchItem::kTilde
                            : c == u'&' ? CQuickFinderSearchItem::kAmpersand
                            : c == u'+' ? CQuickFinderSearchItem::kPlus
                                        : CQuickFinderSearchItem::kPlain;
        // Characters before the first operator belong to no term: "QF{ab~cd}" gives only "cd".
        if (op == CQuickFinderSearchItem::kPlain) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && !endsTerm(text[end]))
            ++end;
        CQuickFinderSearchItem item;
        // A term that reaches the end of the text without a closing character adds an item with an
        // empty text.
        if (end < text.size()) {
            QString term = text.mid(i + 1, end - i - 1);
            StringCustom::trim(term);
            item.setTextValue(term);
        }
        item.setOperatorValue(op);
        addItem(std::move(item));
        // The walk goes on at the character that ended the term: it may start the next one or end
        // the text.
        i = end;
    }
}

// Matching is case-sensitive, so items are lower-cased here, where both ways of parsing meet, and
// candidates in addSearch.
void CQuickFinderSearch::addItem(CQuickFinderSearchItem item)
{
    item.setTextValue(item.textValue().toLower());
    std::lock_guard lock(m_lock);
    m_arrItems.push_back(std::move(item));
}

void CQuickFinderSearch::addSearch(const QString& text) { m_arrSearchStrings.append(text.toLower()); }

// Each item needs one candidate, and different items may find theirs in different ones. The item
// "ann" is found in the candidate "anna", but not when whole texts are compared. An empty item
// list gives true.
bool CQuickFinderSearch::matchesRequired(const std::vector<CQuickFinderSearchItem>& items, const QStringList& candidates,
                                         bool whole)
{
    for (const CQuickFinderSearchItem& item : items) {
        const QString& wanted = item.textValue();
        bool found = false;
        for (const QString& candidate : candidates) {
            // QString::contains is true for an empty text, so without the guard an empty item
            // would match every candidate.
            found = whole ? candidate == wanted : (!wanted.isEmpty() && candidate.contains(wanted));
            if (found)
                break;
        }
        if (!found)
            return false;
    }
    return true;
}

// The caller must hold m_lock; std::mutex is not recursive, so it must not be taken again here.
bool CQuickFinderSearch::evaluateLocked(const QStringList& candidates) const
{
    // Advanced and sound-alike texts compare whole texts; no sound-alike comparison is defined, so
    // the latter counts as advanced rather than hiding every row.
    const bool whole = m_fAdvanced || m_fPhonetic;
    // A search without items matches no row; isEmpty tells that case apart from a real mismatch.
    if (m_arrItems.empty() || !matchesRequired(m_arrItems, candidates, whole))
        return false;
    for (const CQuickFinderSearchItem& item : m_arrItemsNOT)
        if (candidates.contains(item.textValue()))
            return false;
    return matchesRequired(m_arrItemsOR, candidates, whole);
}

bool CQuickFinderSearch::result()
{
    std::lock_guard lock(m_lock);
    const bool answer = evaluateLocked(m_arrSearchStrings);
    m_arrSearchStrings.clear();
    return answer;
}

bool CQuickFinderSearch::evaluate(const QStringList& candidates) const
{
    std::lock_guard lock(m_lock);
    return evaluateLocked(candidates);
}

bool CQuickFinderSearch::isEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_arrItems.empty() && m_arrItemsOR.empty() && m_arrItemsNOT.empty();
}

void CQuickFinderSearch::removeAllItems()
{
    std::lock_guard lock(m_lock);
    m_arrItems.clear();
    m_arrItemsOR.clear();
    m_arrItemsNOT.clear();
}

std::vector<CQuickFinderSearchItem> CQuickFinderSearch::items() const
{
    std::lock_guard lock(m_lock);
    return m_arrItems;
}
