#include "Client/Contacts/ContactIndex.h"

#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactStore.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <cstring>

namespace {

// Filter columns of the rows as the index reads them.
enum {
    ColId, ColDisplay, ColFirst, ColLast, ColCompany, ColMail1, ColMail2, ColMail3, ColFax1, ColFax2, ColFax3,
    ColVoice, ColSms, ColPriority, ColDefault, ColHasImage,
};

bool lessBytes(QByteArrayView a, QByteArrayView b)
{
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return c < 0 || (c == 0 && a.size() < b.size());
}

}  // namespace

void ContactIndex::clear()
{
    m_rows.clear();
    m_arena.clear();
    for (auto& keys : m_keys)
        keys.clear();
    m_marks.clear();
    m_hits.clear();
    m_group.clear();
    m_order.clear();
    m_textKeys.clear();
}

QByteArrayView ContactIndex::keyBytes(const Key& key) const
{
    return QByteArrayView(m_arena.constData() + key.offset, qsizetype(key.length));
}

void ContactIndex::addKey(KeySet set, const QByteArray& bytes, uint32_t row)
{
    if (bytes.isEmpty())
        return;
    Key key;
    key.offset = uint32_t(m_arena.size());
    key.length = uint32_t(bytes.size());
    key.row = row;
    m_arena.append(bytes);
    m_arena.append(kKeyEnd);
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
    std::lock_guard lk(store.lock());
    const auto q = store.db().newExecQuery(QStringLiteral(
        "select id, display, firstname, lastname, company, email_addr1, email_addr2, email_addr3, fax_addr1, fax_addr2, "
        "fax_addr3, voice_addr, sms_addr, priority, defaultaddr, image not null from addresses where active != 0 order by "
        "priority asc, id asc;"));
    for (; !q->isEof(); q->nextRow()) {
        Row r;
        r.id = int32_t(q->getInt64FieldByIndex(ColId));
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
        const uint32_t textStart = uint32_t(m_arena.size());
        for (const QString* name : {&names->last, &names->display, &names->company})
            addKey(Names, AsciiFold(name->toUtf8()), row);
        r.names = std::move(names);
        for (const QString& mail : r.mails) {
            const QByteArray bytes = mail.toUtf8();
            addKey(Mails, AsciiFold(bytes), row);
            addKey(Mails, AsciiFold(MailPartAfterDot(bytes)), row);
        }
        m_textKeys.emplace_back(textStart, uint32_t(m_arena.size()));
        for (const QString& fax : r.faxes)
            addKey(Faxes, fax.toUtf8(), row);
        addKey(Voices, r.voice.toUtf8(), row);
        addKey(Smses, r.sms.toUtf8(), row);
        m_rows.push_back(std::move(r));
    }
    for (auto& keys : m_keys)
        sortKeys(keys);
    m_marks.assign(m_rows.size(), 0);
    m_generation = 0;
    rankRows();
}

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
    const auto nameOf = [&](uint32_t row) { return std::u16string_view(names).substr(at[row].first, at[row].second); };
    std::vector<uint32_t> order(m_rows.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (m_rows[a].priority != m_rows[b].priority)
            return m_rows[a].priority < m_rows[b].priority;
        const int c = nameOf(a).compare(nameOf(b));
        return c != 0 ? c < 0 : a < b;
    });
    m_group.assign(m_rows.size(), 0);
    uint32_t group = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && (m_rows[order[i]].priority != m_rows[order[i - 1]].priority || nameOf(order[i]) != nameOf(order[i - 1])))
            ++group;
        m_group[order[i]] = group;
    }
    m_order = std::move(order);
}

size_t ContactIndex::countPrefix(const std::vector<Key>& keys, const QByteArray& prefix) const
{
    const QByteArrayView p(prefix);
    const auto begins = [&](const Key& k) {
        const QByteArrayView b = keyBytes(k);
        return b.size() >= p.size() && std::memcmp(b.data(), p.data(), size_t(p.size())) == 0;
    };
    const auto from = std::lower_bound(keys.begin(), keys.end(), p,
                                       [this](const Key& k, QByteArrayView v) { return lessBytes(keyBytes(k), v); });
    // The keys that begin with the prefix follow each other.
    const auto to = std::partition_point(from, keys.end(), begins);
    return size_t(to - from);
}

bool ContactIndex::rowHasPrefix(uint32_t row, QByteArrayView prefix) const
{
    const auto [start, end] = m_textKeys[row];
    const char* at = m_arena.constData() + start;
    const char* const stop = m_arena.constData() + end;
    while (at < stop) {
        const char* keyEnd = static_cast<const char*>(std::memchr(at, kKeyEnd, size_t(stop - at)));
        if (!keyEnd)
            keyEnd = stop;
        if (keyEnd - at >= prefix.size() && std::memcmp(at, prefix.data(), size_t(prefix.size())) == 0)
            return true;
        at = keyEnd + 1;
    }
    return false;
}

bool ContactIndex::walkFirst(const QByteArray& prefix, int32_t msgType, size_t rows, size_t budget, FirstRows& out) const
{
    m_hits.clear();
    size_t counted = 0;  // elements of the matching rows walked
    uint32_t edge = 0;
    bool left = false;  // a matching contact is not given
    const size_t walk = std::min(budget, m_order.size());
    size_t i = 0;
    for (; i < walk; ++i) {
        const uint32_t row = m_order[i];
        if (!rowHasPrefix(row, prefix))
            continue;
        const int32_t n = elementCount(m_rows[row], msgType);
        if (n == 0)
            continue;
        counted += size_t(n);
        if (m_hits.size() < rows || m_group[row] == edge) {
            m_hits.push_back(row);
            edge = m_group[row];
            continue;
        }
        left = true;
        if (counted > 2 * rows)
            break;  // the answer is larger than the list's first screens, which is all its callers ask
    }
    if (i == walk && walk < m_order.size())
        return false;  // the budget ran out
    out.all = !left;
    out.totalElements = int32_t(counted);
    std::sort(m_hits.begin(), m_hits.end());
    for (const uint32_t row : m_hits)
        addElements(m_rows[row], msgType, out.elements);
    return true;
}

void ContactIndex::markPrefix(const std::vector<Key>& keys, const QByteArray& prefix) const
{
    auto it = std::lower_bound(keys.begin(), keys.end(), QByteArrayView(prefix),
                               [this](const Key& k, QByteArrayView p) { return lessBytes(keyBytes(k), p); });
    for (; it != keys.end(); ++it) {
        const QByteArrayView k = keyBytes(*it);
        if (k.size() < prefix.size() || std::memcmp(k.data(), prefix.constData(), size_t(prefix.size())) != 0)
            break;
        if (m_marks[it->row] != m_generation) {
            m_marks[it->row] = m_generation;
            m_hits.push_back(it->row);
        }
    }
}

void ContactIndex::markNumbers(const std::vector<Key>& keys, const QByteArray& typed) const
{
    // A number agrees only when one of the two, without blanks, is a start of the other; the phone
    // comparison then decides.
    QByteArray digits = typed;
    digits.replace(' ', QByteArray());
    const auto check = [&](const Key& key) {
        const QByteArrayView k = keyBytes(key);
        const QByteArray stored(k.data(), k.size());
        if (ComparePhoneNumber(stored.constData(), typed.constData(), int(stored.size()), int(typed.size())) == 0
            && m_marks[key.row] != m_generation) {
            m_marks[key.row] = m_generation;
            m_hits.push_back(key.row);
        }
    };
    const auto from = [&](QByteArrayView p) {
        return std::lower_bound(keys.begin(), keys.end(), p,
                                [this](const Key& k, QByteArrayView v) { return lessBytes(keyBytes(k), v); });
    };
    for (auto it = from(digits); it != keys.end(); ++it) {
        const QByteArrayView k = keyBytes(*it);
        if (k.size() < digits.size() || std::memcmp(k.data(), digits.constData(), size_t(digits.size())) != 0)
            break;
        check(*it);
    }
    for (qsizetype length = 1; length < digits.size(); ++length) {
        const QByteArrayView shorter(digits.constData(), length);
        for (auto it = from(shorter); it != keys.end() && keyBytes(*it) == shorter; ++it)
            check(*it);
    }
}

void ContactIndex::mark(const QString& text, int32_t msgType) const
{
    m_hits.clear();
    if (++m_generation == 0) {
        std::fill(m_marks.begin(), m_marks.end(), 0);
        m_generation = 1;
    }
    const QByteArray typed = text.toUtf8();
    const QByteArray folded = AsciiFold(typed);
    markPrefix(m_keys[Names], folded);
    switch (msgType) {
    case CONTACTMSG_FAX:
        markNumbers(m_keys[Faxes], typed);
        break;
    case CONTACTMSG_PHONE:
        markNumbers(m_keys[Voices], typed);
        break;
    case CONTACTMSG_SMS:
        markNumbers(m_keys[Smses], typed);
        break;
    default:
        markPrefix(m_keys[Mails], folded);
        break;
    }
}

namespace {

// The default address a row adds for message type 5 and the type it is of; null for none.
template <class Row>
const QString* defaultAddress(const Row& r, int32_t& kind)
{
    switch (r.defaultAddr) {
    case 0: kind = CONTACTMSG_FAX; return &r.faxes[0];
    case 1: kind = CONTACTMSG_FAX; return &r.faxes[1];
    case 3: kind = CONTACTMSG_PHONE; return &r.voice;
    case 4: kind = CONTACTMSG_SMS; return &r.sms;
    default: return nullptr;
    }
}

}  // namespace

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
        if (address && !address->isEmpty())
            add(*address, 3, kind);
    }
}

std::vector<CApiContactElementPtr> ContactIndex::filter(const QString& text, int32_t msgType) const
{
    std::vector<CApiContactElementPtr> elements;
    if (m_rows.empty())
        return elements;
    mark(text, msgType);
    std::sort(m_hits.begin(), m_hits.end());
    for (const uint32_t row : m_hits)
        addElements(m_rows[row], msgType, elements);
    return elements;
}

ContactIndex::FirstRows ContactIndex::filterFirst(const QString& text, int32_t msgType, size_t rows) const
{
    FirstRows out;
    if (m_rows.empty())
        return out;
    if (rows > 0 && msgType != CONTACTMSG_FAX && msgType != CONTACTMSG_PHONE && msgType != CONTACTMSG_SMS) {
        // Many matching keys: walking the list's order finds the first rows sooner than marking
        // every match, when the matches are dense enough among all contacts.
        const QByteArray folded = AsciiFold(text.toUtf8());
        const size_t keys = countPrefix(m_keys[Names], folded) + countPrefix(m_keys[Mails], folded);
        if (keys >= 16 * rows && double(keys) * double(keys) >= 8.0 * double(rows) * double(m_rows.size())) {
            if (walkFirst(folded, msgType, rows, keys, out))
                return out;
            out = FirstRows();
        }
    }
    mark(text, msgType);
    // Only contacts with an address of the type make rows.
    size_t kept = 0;
    for (const uint32_t row : m_hits) {
        const int32_t n = elementCount(m_rows[row], msgType);
        out.totalElements += n;
        if (n > 0)
            m_hits[kept++] = row;
    }
    m_hits.resize(kept);
    if (rows > 0 && m_hits.size() > rows) {
        const auto byGroup = [this](uint32_t a, uint32_t b) { return m_group[a] < m_group[b]; };
        std::nth_element(m_hits.begin(), m_hits.begin() + qsizetype(rows - 1), m_hits.end(), byGroup);
        const uint32_t edge = m_group[m_hits[rows - 1]];
        // Contacts of the edge's priority and name order among themselves by their addresses: all come.
        const auto end = std::partition(m_hits.begin() + qsizetype(rows), m_hits.end(),
                                        [&](uint32_t row) { return m_group[row] <= edge; });
        out.all = end == m_hits.end();
        m_hits.erase(end, m_hits.end());
    }
    std::sort(m_hits.begin(), m_hits.end());
    for (const uint32_t row : m_hits)
        addElements(m_rows[row], msgType, out.elements);
    return out;
}
