#include "Client/Contacts/ContactIndex.h"

#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactStore.h"

#include <algorithm>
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
    m_generation = 0;
}

void ContactIndex::markPrefix(const std::vector<Key>& keys, const QByteArray& prefix) const
{
    auto it = std::lower_bound(keys.begin(), keys.end(), QByteArrayView(prefix),
                               [this](const Key& k, QByteArrayView p) { return lessBytes(keyBytes(k), p); });
    for (; it != keys.end(); ++it) {
        const QByteArrayView k = keyBytes(*it);
        if (k.size() < prefix.size() || std::memcmp(k.data(), prefix.constData(), size_t(prefix.size())) != 0)
            break;
        m_marks[it->row] = m_generation;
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
        if (ComparePhoneNumber(stored.constData(), typed.constData(), int(stored.size()), int(typed.size())) == 0)
            m_marks[key.row] = m_generation;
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

std::vector<CApiContactElementPtr> ContactIndex::filter(const QString& text, int32_t msgType) const
{
    std::vector<CApiContactElementPtr> elements;
    if (m_rows.empty())
        return elements;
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

    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_marks[i] != m_generation)
            continue;
        const Row& r = m_rows[i];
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
            const QString* address = nullptr;
            int32_t kind = 0;
            switch (r.defaultAddr) {
            case 0: address = &r.faxes[0]; kind = CONTACTMSG_FAX; break;
            case 1: address = &r.faxes[1]; kind = CONTACTMSG_FAX; break;
            case 3: address = &r.voice; kind = CONTACTMSG_PHONE; break;
            case 4: address = &r.sms; kind = CONTACTMSG_SMS; break;
            default: break;
            }
            if (address && !address->isEmpty())
                add(*address, 3, kind);
        }
    }
    return elements;
}
