/*
 * Answers completion requests from memory. Loading reads the active addresses into rows and builds
 * sorted byte keys for names, mails and numbers, so that the keys sharing a prefix lie side by
 * side and a binary search finds them. A whole answer marks every row hit and turns it into
 * elements; an answer for the first rows draws the matching keys in list order from trees of least
 * ranks and can stop early. Both kinds of request write the same marks and hit list although they
 * are const, so neither may overlap the other or a load.
 */
#include "Client/Contacts/ContactIndex.h"

#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactStore.h"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <cstring>

namespace {

// Filter columns of the rows as the index reads them.
enum {
    // The order is that of the columns in load's select. The three mails and the three faxes have
    // to stay consecutive, since load reads them as ColMail1 + i and ColFax1 + i.
    ColId, ColDisplay, ColFirst, ColLast, ColCompany, ColMail1, ColMail2, ColMail3, ColFax1, ColFax2, ColFax3,
    ColVoice, ColSms, ColPriority, ColDefault, ColHasImage,
};

// A text sorts directly before its extensions ("an", "ann", "anna"), which is what keeps the keys
// of one prefix together.
bool lessBytes(QByteArrayView a, QByteArrayView b)
{
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return c < 0 || (c == 0 && a.size() < b.size());
}

}  // namespace

// Keys, marks, hits and groups refer to rows by number, and keys to the arena by offset, so they
// are all emptied together.
void ContactIndex::clear()
{
    m_rows.clear();
    m_arena.clear();
    for (auto& keys : m_keys)
        keys.clear();
    m_marks.clear();
    m_hits.clear();
    m_group.clear();
    for (auto& tree : m_rankTrees)
        tree = RankTree();
}

// The view points into the arena and holds only until the arena grows or is cleared. Keys keep
// offsets for the same reason.
QByteArrayView ContactIndex::keyBytes(const Key& key) const
{
    return QByteArrayView(m_arena.constData() + key.offset, qsizetype(key.length));
}

// An empty field makes no key, so an empty typed text cannot reach a row through a field it lacks.
// One row may have several keys in a set; the marks see to it that it is still answered once.
void ContactIndex::addKey(KeySet set, const QByteArray& bytes, uint32_t row)
{
    if (bytes.isEmpty())
        return;
    Key key;
    key.offset = uint32_t(m_arena.size());
    key.length = uint32_t(bytes.size());
    key.row = row;
    m_arena.append(bytes);
    m_keys[set].push_back(key);
}

void ContactIndex::sortKeys(std::vector<Key>& keys)
{
    std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
        const QByteArrayView ka = keyBytes(a), kb = keyBytes(b);
        if (lessBytes(ka, kb))
            return true;
        if (lessBytes(kb, ka))
            return false;
        return a.row < b.row;
    });
}

void ContactIndex::load(ContactStore& store)
{
    clear();
    // Held until the rows, keys and trees are built, so the store's lock covers the whole read.
    std::lock_guard lk(store.lock());
    // Row numbers follow this order, and both kinds of request sort their hits by row number, so
    // answers come out by priority and then id. The picture column is only tested for null,
    // without fetching its bytes.
    const auto q = store.db().newExecQuery(QStringLiteral(
        "select id, display, firstname, lastname, company, email_addr1, email_addr2, email_addr3, fax_addr1, fax_addr2, "
        "fax_addr3, voice_addr, sms_addr, priority, defaultaddr, image not null from addresses where active != 0 order by "
        "priority asc, id asc;"));
    for (; !q->isEof(); q->nextRow()) {
        Row r;
        r.id = int32_t(q->getInt64FieldByIndex(ColId));
        // One set of names is shared by all elements later made for the contact, instead of being
        // copied for each.
        auto names = std::make_shared<ContactNames>();
        names->display = q->getStringFieldByIndex(ColDisplay);
        names->first = q->getStringFieldByIndex(ColFirst);
        names->last = q->getStringFieldByIndex(ColLast);
        names->company = q->getStringFieldByIndex(ColCompany);
        for (int i = 0; i < 3; ++i) {
            r.mails[size_t(i)] = q->getStringFieldByIndex(ColMail1 + i);
            r.faxes[size_t(i)] = q->getStringFieldByIndex(ColFax1 + i);
        }
        r.voice = q->getStringFieldByIndex(ColVoice);
        r.sms = q->getStringFieldByIndex(ColSms);
        r.priority = q->getInt32FieldByIndex(ColPriority);
        r.defaultAddr = uint8_t(q->getInt32FieldByIndex(ColDefault));
        r.hasImage = q->getInt32FieldByIndex(ColHasImage) > 0;
        const uint32_t row = uint32_t(m_rows.size());
        // Last, display and company name can be searched; the first name is only carried along for
        // the elements.
        for (const QString* name : {&names->last, &names->display, &names->company})
            addKey(Names, AsciiFold(name->toUtf8()), row);
        r.names = std::move(names);
        for (const QString& mail : r.mails) {
            const QByteArray bytes = mail.toUtf8();
            addKey(Mails, AsciiFold(bytes), row);
            addKey(Mails, AsciiFold(MailPartAfterDot(bytes)), row);
        }
        for (const QString& fax : r.faxes)
            addKey(Faxes, fax.toUtf8(), row);
        addKey(Voices, r.voice.toUtf8(), row);
        addKey(Smses, r.sms.toUtf8(), row);
        m_rows.push_back(std::move(r));
    }
    for (auto& keys : m_keys)
        sortKeys(keys);
    m_marks.assign(m_rows.size(), 0);
    // A request raises the generation before using it, so the first one works with 1 and finds no
    // row marked.
    m_generation = 0;
    // The ranks have to exist before the trees, which take the least rank over blocks of the keys
    // in their sorted order.
    rankRows();
    buildRankTrees();
}

// Gives rows of the same priority and folded display name one group number, lower for those listed
// earlier. Rows (1, "Bob"), (0, "anna"), (0, "Anna") sort as 1, 2, 0 and get the groups 1, 0, 0.
void ContactIndex::rankRows()
{
    // The folded names in one arena, the rows sorted by priority and folded name.
    std::u16string names;
    std::vector<std::pair<uint32_t, uint32_t>> at(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        at[i].first = uint32_t(names.size());
        for (const QChar c : m_rows[i].names->display)
            names.push_back(ContactOrderFold(c));
        at[i].second = uint32_t(names.size()) - at[i].first;
    }
    // Views are taken only now that the arena is complete; while it grew, its characters could
    // move.
    const auto nameOf = [&](uint32_t row) { return std::u16string_view(names).substr(at[row].first, at[row].second); };
    std::vector<uint32_t> order(m_rows.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (m_rows[a].priority != m_rows[b].priority)
            return m_rows[a].priority < m_rows[b].priority;
        const int c = nameOf(a).compare(nameOf(b));
        // The row number makes the order definite for equal names; such rows still share a group
        // below.
        return c != 0 ? c < 0 : a < b;
    });
    m_group.assign(m_rows.size(), 0);
    uint32_t group = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && (m_rows[order[i]].priority != m_rows[order[i - 1]].priority || nameOf(order[i]) != nameOf(order[i - 1])))
            ++group;
        m_group[order[i]] = group;
    }
}

// Each tree is an array with the root at 1 and the children of node i at 2i and 2i + 1. A leaf
// holds the least group among one block of keys. Five blocks give 8 leaves at nodes 8 to 15, of
// which 13 to 15 keep kNoRank.
void ContactIndex::buildRankTrees()
{
    for (size_t set = 0; set < KeySetCount; ++set) {
        const std::vector<Key>& keys = m_keys[set];
        RankTree& tree = m_rankTrees[set];
        // An empty key set still gets one leaf, so its tree has a root.
        tree.leaves = std::bit_ceil(std::max<size_t>(1, (keys.size() + kRankBlock - 1) / kRankBlock));
        tree.nodes.assign(2 * tree.leaves, kNoRank);
        for (size_t i = 0; i < keys.size(); ++i) {
            uint32_t& leaf = tree.nodes[tree.leaves + i / kRankBlock];
            leaf = std::min(leaf, m_group[keys[i].row]);
        }
        // Runs downwards so that both children are final before their parent is computed.
        for (size_t i = tree.leaves - 1; i > 0; --i)
            tree.nodes[i] = std::min(tree.nodes[2 * i], tree.nodes[2 * i + 1]);
    }
}

bool ContactIndex::numberAgrees(const Key& key, const QByteArray& typed) const
{
    const QByteArrayView k = keyBytes(key);
    const QByteArray stored(k.data(), k.size());
    return ComparePhoneNumber(stored.constData(), typed.constData(), int(stored.size()), int(typed.size())) == 0;
}

// Finds stretches of sorted keys rather than rows. Names are searched for every type, and one row
// can turn up in several ranges, so callers have to drop repeats. Ranges flagged as numbers hold
// candidates only, to be confirmed by numberAgrees.
std::vector<ContactIndex::KeyRange> ContactIndex::matchingRanges(const QByteArray& typed, int32_t msgType) const
{
    std::vector<KeyRange> ranges;
    const auto from = [this](const std::vector<Key>& keys, QByteArrayView p) {
        return size_t(std::lower_bound(keys.begin(), keys.end(), p,
                                       [this](const Key& k, QByteArrayView v) { return lessBytes(keyBytes(k), v); })
                      - keys.begin());
    };
    // The keys that begin with the prefix (or are equal to it) follow each other.
    const auto add = [&](KeySet set, QByteArrayView p, bool whole, bool numbers) {
        const std::vector<Key>& keys = m_keys[set];
        const size_t begin = from(keys, p);
        // From `begin` on no key is below the prefix, so the ones that fit come first and the rest
        // follow; the test changes once, as the binary search needs. The size is checked first so
        // that memcmp stays within the key.
        const auto end = std::partition_point(keys.begin() + qsizetype(begin), keys.end(), [&](const Key& key) {
            const QByteArrayView k = keyBytes(key);
            return (whole ? k.size() == p.size() : k.size() >= p.size())
                   && std::memcmp(k.data(), p.data(), size_t(p.size())) == 0;
        });
        if (begin < size_t(end - keys.begin()))
            ranges.push_back({set, begin, size_t(end - keys.begin()), numbers});
    };
    const QByteArray folded = AsciiFold(typed);
    add(Names, folded, false, false);
    KeySet numbers = KeySetCount;
    switch (msgType) {
    case CONTACTMSG_FAX: numbers = Faxes; break;
    case CONTACTMSG_PHONE: numbers = Voices; break;
    case CONTACTMSG_SMS: numbers = Smses; break;
    default: add(Mails, folded, false, false); break;
    }
    if (numbers != KeySetCount) {
        // A number agrees only when one of the two, without blanks, is a start of the other; the phone
        // comparison then decides.
        QByteArray digits = typed;
        digits.replace(' ', QByteArray());
        add(numbers, digits, false, true);
        // A shorter stored number can agree as well: for typed "1234" the keys "1", "12" and "123"
        // are looked up as whole keys.
        for (qsizetype length = 1; length < digits.size(); ++length)
            add(numbers, QByteArrayView(digits.constData(), length), true, true);
    }
    return ranges;
}

namespace {

// How many keys or rows a whole answer goes through between two questions whether it is superseded.
constexpr size_t kSupersededStep = 4096;

}  // namespace

// Leaves each matching row once in m_hits, in the order of the keys and not of the rows. After
// false the list is incomplete and must not be used.
bool ContactIndex::mark(const QString& text, int32_t msgType, const std::function<bool()>& superseded) const
{
    m_hits.clear();
    // Raising the generation outdates all marks without touching them. When the counter wraps to 0
    // the marks are cleared, because an old mark could equal a number that is used again.
    if (++m_generation == 0) {
        std::fill(m_marks.begin(), m_marks.end(), 0);
        m_generation = 1;
    }
    const QByteArray typed = text.toUtf8();
    for (const KeyRange& range : matchingRanges(typed, msgType)) {
        const std::vector<Key>& keys = m_keys[range.set];
        for (size_t i = range.from; i < range.to; ++i) {
            // Asked at the first key of each range and then every 4096 keys, which bounds the work
            // done for an outdated request.
            if (superseded && (i - range.from) % kSupersededStep == 0 && superseded())
                return false;
            const uint32_t row = keys[i].row;
            // The mark is tested first, which spares the phone comparison for rows already hit. A
            // number that does not agree leaves its row unmarked, so another key can still bring
            // it in.
            if (m_marks[row] != m_generation && (!range.numbers || numberAgrees(keys[i], typed))) {
                m_marks[row] = m_generation;
                m_hits.push_back(row);
            }
        }
    }
    return true;
}

namespace {

// The default address a row adds for message type 5 and the type it is of; null for none.
template <class Row>
const QString* defaultAddress(const Row& r, int32_t& kind)
{
    // `kind` is set only together with an address. That address may be empty, which both callers
    // test.
    switch (r.defaultAddr) {
    case 0: kind = CONTACTMSG_FAX; return &r.faxes[0];
    case 1: kind = CONTACTMSG_FAX; return &r.faxes[1];
    case 3: kind = CONTACTMSG_PHONE; return &r.voice;
    case 4: kind = CONTACTMSG_SMS; return &r.sms;
    default: return nullptr;
    }
}

}  // namespace

// Has to count exactly what addElements would add, as filterFirst builds its total from it. A row
// with two mails and a voice number as default counts 3 for CONTACTMSG_MAIL_DEFAULT and 2 for
// CONTACTMSG_MAIL.
int32_t ContactIndex::elementCount(const Row& r, int32_t msgType) const
{
    int32_t n = 0;
    switch (msgType) {
    case CONTACTMSG_FAX:
        for (const QString& fax : r.faxes)
            n += fax.isEmpty() ? 0 : 1;
        break;
    case CONTACTMSG_PHONE:
        n = r.voice.isEmpty() ? 0 : 1;
        break;
    case CONTACTMSG_SMS:
        n = r.sms.isEmpty() ? 0 : 1;
        break;
    default:
        for (const QString& mail : r.mails)
            n += mail.isEmpty() ? 0 : 1;
        break;
    }
    if (msgType == CONTACTMSG_MAIL_DEFAULT) {
        int32_t kind = 0;
        const QString* address = defaultAddress(r, kind);
        n += address && !address->isEmpty() ? 1 : 0;
    }
    return n;
}

// The sort value is the slot of the address, so gaps stay visible: a row with only its first and
// third mail gives 0 and 2.
void ContactIndex::addElements(const Row& r, int32_t msgType, std::vector<CApiContactElementPtr>& elements) const
{
    const auto add = [&](const QString& address, int32_t sort, int32_t type) {
        auto e = std::make_shared<CApiContactElement>();
        e->setElementID(r.id);
        e->setNames(r.names);
        e->setAddress(address);
        e->setPriority(r.priority);
        e->setContainsImage(r.hasImage);
        e->setSort(sort);
        e->setMessageType(type);
        elements.push_back(std::move(e));
    };
    switch (msgType) {
    case CONTACTMSG_FAX:
        for (int32_t k = 0; k < 3; ++k)
            if (!r.faxes[size_t(k)].isEmpty())
                add(r.faxes[size_t(k)], k, msgType);
        break;
    case CONTACTMSG_PHONE:
        if (!r.voice.isEmpty())
            add(r.voice, 0, msgType);
        break;
    case CONTACTMSG_SMS:
        if (!r.sms.isEmpty())
            add(r.sms, 0, msgType);
        break;
    default:
        for (int32_t k = 0; k < 3; ++k)
            if (!r.mails[size_t(k)].isEmpty())
                add(r.mails[size_t(k)], k, msgType);
        break;
    }
    if (msgType == CONTACTMSG_MAIL_DEFAULT) {
        int32_t kind = 0;
        const QString* address = defaultAddress(r, kind);
        // Sort 3 places the default address after the mail slots 0 to 2, and the element carries
        // the address's own type instead of the requested one.
        if (address && !address->isEmpty())
            add(*address, 3, kind);
    }
}

// A superseded request returns an empty list, just like one without matches, so the caller has to
// tell the two apart itself.
std::vector<CApiContactElementPtr> ContactIndex::filter(const QString& text, int32_t msgType,
                                                        const std::function<bool()>& superseded) const
{
    std::vector<CApiContactElementPtr> elements;
    if (m_rows.empty() || !mark(text, msgType, superseded))
        return elements;
    std::sort(m_hits.begin(), m_hits.end());
    for (size_t i = 0; i < m_hits.size(); ++i) {
        // mark has been asking until now, so the first question here comes at the 4096th row;
        // smaller answers ask none.
        if (superseded && i % kSupersededStep == kSupersededStep - 1 && superseded())
            return {};
        addElements(m_rows[m_hits[i]], msgType, elements);
    }
    return elements;
}

// `rows` counts contacts, not elements. The contacts given are the first by priority and folded
// name, with all that tie with the last one, so there can be more than `rows`.
ContactIndex::FirstRows ContactIndex::filterFirst(const QString& text, int32_t msgType, size_t rows) const
{
    FirstRows out;
    if (m_rows.empty())
        return out;
    if (rows == 0) {
        out.elements = filter(text, msgType);
        out.totalElements = int32_t(out.elements.size());
        return out;
    }
    m_hits.clear();
    if (++m_generation == 0) {
        std::fill(m_marks.begin(), m_marks.end(), 0);
        m_generation = 1;
    }
    const QByteArray typed = text.toUtf8();
    const std::vector<KeyRange> ranges = matchingRanges(typed, msgType);

    // The matching keys come out by rank: a node of a rank tree stands for the keys of its blocks,
    // a key for itself; a node's rank is the least of its keys', so none comes out before a lesser.
    struct Pending
    {
        uint32_t rank;
        uint32_t index;  // of the node, or of the key
        uint16_t range;
        bool node;
    };
    // The standard heap keeps its greatest item in front; the reversed comparison makes that the
    // least rank.
    const auto later = [](const Pending& a, const Pending& b) { return a.rank > b.rank; };
    std::vector<Pending> heap;
    heap.reserve(256);
    const auto pushKey = [&](uint16_t range, size_t key) {
        heap.push_back({m_group[m_keys[ranges[range].set][key].row], uint32_t(key), range, false});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    const auto pushNode = [&](uint16_t range, size_t node) {
        const uint32_t rank = m_rankTrees[ranges[range].set].nodes[node];
        if (rank == kNoRank)
            return;
        heap.push_back({rank, uint32_t(node), range, true});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    for (uint16_t r = 0; r < ranges.size(); ++r) {
        // The whole blocks of the range through the tree, the keys at its ends one by one.
        const size_t leaves = m_rankTrees[ranges[r].set].leaves;
        // If a block held 4 keys, the range 3 to 14 would give first = 1 and last = 3: blocks 1
        // and 2 cover keys 4 to 11, and keys 3, 12 and 13 go in singly. A cut block cannot use its
        // leaf, whose rank may come from a key outside the range.
        size_t first = (ranges[r].from + kRankBlock - 1) / kRankBlock;
        const size_t last = ranges[r].to / kRankBlock;  // blocks [first, last) lie wholly inside
        if (first >= last) {
            for (size_t k = ranges[r].from; k < ranges[r].to; ++k)
                pushKey(r, k);
            continue;
        }
        for (size_t k = ranges[r].from; k < first * kRankBlock; ++k)
            pushKey(r, k);
        for (size_t k = last * kRankBlock; k < ranges[r].to; ++k)
            pushKey(r, k);
        // Climbs from the leaves and takes a node where its parent would reach beyond the range.
        // With 8 leaves and blocks 1 to 2, lo = 9 and hi = 11: nodes 9 and 10 are pushed, both
        // bounds become 5 and the loop ends.
        for (size_t lo = first + leaves, hi = last + leaves; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1)
                pushNode(r, lo++);
            if (hi & 1)
                pushNode(r, --hi);
        }
    }

    size_t counted = 0;  // elements of the matching rows that came out
    uint32_t edge = 0;
    bool left = false;  // a matching contact is not given
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Pending p = heap.back();
        heap.pop_back();
        const KeyRange& range = ranges[p.range];
        if (p.node) {
            const RankTree& tree = m_rankTrees[range.set];
            // An inner node is replaced by its children, whose ranks are never below its own, so
            // ranks leave the heap in rising order. Subtrees that are not reached cost nothing.
            if (p.index < tree.leaves) {
                pushNode(p.range, 2 * size_t(p.index));
                pushNode(p.range, 2 * size_t(p.index) + 1);
            } else {
                const size_t block = (p.index - tree.leaves) * kRankBlock;
                for (size_t k = block; k < std::min(block + kRankBlock, m_keys[range.set].size()); ++k)
                    pushKey(p.range, k);
            }
            continue;
        }
        const Key& key = m_keys[range.set][p.index];
        if (m_marks[key.row] == m_generation || (range.numbers && !numberAgrees(key, typed)))
            continue;
        // Marked even if it turns out to have no address of the type, so its other keys are passed
        // over quickly.
        m_marks[key.row] = m_generation;
        // Only contacts with an address of the type make rows.
        const int32_t n = elementCount(m_rows[key.row], msgType);
        if (n == 0)
            continue;
        counted += size_t(n);
        // With rows = 2 and ranks 4, 7, 7, 9 the third contact is still taken because it ties with
        // the edge, and 9 is the first left out. The edge is set by the first hit before it can be
        // compared.
        if (m_hits.size() < rows || p.rank == edge) {
            // Contacts of the edge's priority and name order among themselves by their addresses: all come.
            m_hits.push_back(key.row);
            edge = p.rank;
            continue;
        }
        left = true;
        // Counting goes on past the full list, so a modest answer still gets its exact total.
        // After this break, with rows = 20 once more than 40 elements are counted, the total is
        // only a lower bound.
        if (counted > 2 * rows)
            break;  // the answer is larger than the list's first screens, which is all its callers ask
    }
    out.all = !left;
    out.totalElements = int32_t(counted);
    // Back to row order, so the elements are arranged as in the whole answer; the ranks decided
    // only which contacts are in.
    std::sort(m_hits.begin(), m_hits.end());
    for (const uint32_t row : m_hits)
        addElements(m_rows[row], msgType, out.elements);
    return out;
}
