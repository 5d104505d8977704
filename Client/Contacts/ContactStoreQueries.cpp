// The store's queries: completion by the search keys, the lookups of resolution and pictures.
#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactStore.h"

namespace {

constexpr char kRowColumns[] = "id, folder, recno, display, email_addr1, fax_addr1, sms_addr, voice_addr, file";
// ?1 the e-mail's key, ?2 the e-mail; ?3 the number's key, ?4 the number.
constexpr char kMailMatch[] =
    "(stricmp(email_addr1, ?2) == 0 or stricmp(email_addr2, ?2) == 0 or stricmp(email_addr3, ?2) == 0)";
constexpr char kNumberMatch[] =
    "(fax_addr1 = ?4 or fax_addr2 = ?4 or fax_addr3 = ?4 or voice_addr = ?4 or sms_addr = ?4)";

// Filter columns, in this order.
enum {
    ColId, ColDisplay, ColFirst, ColLast, ColCompany, ColMail1, ColMail2, ColMail3, ColFax1, ColFax2, ColFax3,
    ColVoice, ColSms, ColPriority, ColDefault, ColHasImage,
};

SQLiteParam blob(const QByteArray& bytes)
{
    return SQLiteBlobValue{bytes.isNull() ? QByteArray("") : bytes};
}

ContactRow rowOf(const SQLite3Query& q)
{
    ContactRow r;
    r.id = q.getInt64FieldByIndex(0);
    r.folder = q.getInt32FieldByIndex(1);
    r.recno = q.getInt32FieldByIndex(2);
    r.display = q.getStringFieldByIndex(3);
    r.email1 = q.getStringFieldByIndex(4);
    r.fax1 = q.getStringFieldByIndex(5);
    r.sms = q.getStringFieldByIndex(6);
    r.voice = q.getStringFieldByIndex(7);
    r.file = q.getStringFieldByIndex(8);
    return r;
}

// The upper end of the keys that begin with a prefix: no key holds the byte 0xFF (keys are UTF-8).
QByteArray prefixEnd(const QByteArray& prefix)
{
    return prefix + '\xFF';
}

}  // namespace

std::vector<CApiContactElementPtr> ContactStore::filterElements(const QString& typedText, int32_t msgType)
{
    std::lock_guard lk(m_lock);
    const QByteArray typed = typedText.toUtf8();
    const QByteArray folded = AsciiFold(typed);
    int32_t numberKind = 0;
    std::vector<int> columns;
    switch (msgType) {
    case CONTACTMSG_FAX:
        numberKind = KeyFax;
        columns = {ColFax1, ColFax2, ColFax3};
        break;
    case CONTACTMSG_PHONE:
        numberKind = KeyVoice;
        columns = {ColVoice};
        break;
    case CONTACTMSG_SMS:
        numberKind = KeySms;
        columns = {ColSms};
        break;
    default:
        columns = {ColMail1, ColMail2, ColMail3};
        break;
    }

    QString candidates = numberKind ? QStringLiteral("select addr from searchkeys where kind = 1 and key >= ?1 and key < ?2")
                                    : QStringLiteral("select addr from searchkeys where kind in (1, 2, 3) and key >= ?1 and key < ?2");
    SQLiteParams params = {blob(folded), blob(prefixEnd(folded))};
    if (numberKind) {
        // Numbers match when one is a start of the other (blanks of the typed text left out); the
        // phone comparison then decides.
        QByteArray digits = typed;
        digits.replace(' ', QByteArray());
        QString shorter;
        params.push_back(blob(digits));
        params.push_back(blob(prefixEnd(digits)));
        params.push_back(QString::fromUtf8(typed));
        params.push_back(int64_t(typed.size()));
        for (qsizetype len = 1; len < digits.size(); ++len) {
            shorter += shorter.isEmpty() ? QStringLiteral("?%1").arg(params.size() + 1)
                                         : QStringLiteral(", ?%1").arg(params.size() + 1);
            params.push_back(blob(digits.left(len)));
        }
        candidates += QStringLiteral(" union select addr from searchkeys where kind = %1 and ((key >= ?3 and key < ?4)%2)"
                                     " and strnumicmp(key, ?5, ?6) == 0")
                          .arg(numberKind)
                          .arg(shorter.isEmpty() ? QString() : QStringLiteral(" or key in (%1)").arg(shorter));
    }
    const QString sql = QStringLiteral(
                            "select id, display, firstname, lastname, company, email_addr1, email_addr2, email_addr3, "
                            "fax_addr1, fax_addr2, fax_addr3, voice_addr, sms_addr, priority, defaultaddr, image not null "
                            "as hasimage from addresses where id in (%1) and active != 0 order by priority asc, id asc;")
                            .arg(candidates);

    std::vector<CApiContactElementPtr> elements;
    const auto q = m_db.newExecQuery(sql, params);
    const QString empty = QStringLiteral("");
    for (; !q->isEof(); q->nextRow()) {
        const int32_t id = int32_t(q->getInt64FieldByIndex(ColId));
        const QString display = q->getStringFieldByIndex(ColDisplay);
        const QString first = q->getStringFieldByIndex(ColFirst);
        const QString last = q->getStringFieldByIndex(ColLast);
        const QString company = q->getStringFieldByIndex(ColCompany);
        const int32_t priority = q->getInt32FieldByIndex(ColPriority);
        const bool hasImage = q->getInt32FieldByIndex(ColHasImage) > 0;
        const auto add = [&](const QString& address, int32_t sort, int32_t type) {
            auto e = std::make_shared<CApiContactElement>();
            e->setElementID(id);
            e->setDisplayName(display);
            e->setFirstName(first);
            e->setLastName(last);
            e->setCompany(company);
            e->setAddress(address);
            e->setPriority(priority);
            e->setContainsImage(hasImage);
            e->setSort(sort);
            e->setMessageType(type);
            elements.push_back(std::move(e));
        };
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString address = q->getStringFieldByIndex(columns[i]);
            if (!address.isEmpty())
                add(address, int32_t(i), msgType);
        }
        if (msgType == CONTACTMSG_MAIL_DEFAULT) {
            int column = -1;
            int32_t kind = 0;
            switch (q->getInt32FieldByIndex(ColDefault)) {
            case 0: column = ColFax1; kind = CONTACTMSG_FAX; break;
            case 1: column = ColFax2; kind = CONTACTMSG_FAX; break;
            case 3: column = ColVoice; kind = CONTACTMSG_PHONE; break;
            case 4: column = ColSms; kind = CONTACTMSG_SMS; break;
            default: break;
            }
            const QString address = column >= 0 ? q->getStringFieldByIndex(column) : empty;
            if (!address.isEmpty())
                add(address, 3, kind);
        }
    }
    return elements;
}

std::optional<ContactRow> ContactStore::findByMail(const QString& mail, const std::optional<QString>& number)
{
    std::lock_guard lk(m_lock);
    QString candidates = QStringLiteral("select addr from searchkeys where kind = 2 and key = ?1");
    QString match = QLatin1String(kMailMatch);
    SQLiteParams params = {blob(AsciiFold(mail.toUtf8())), mail};
    if (number) {
        candidates += QStringLiteral(" union select addr from searchkeys where kind in (4, 5, 6) and key = ?3");
        match = QStringLiteral("(%1 or %2)").arg(QLatin1String(kMailMatch), QLatin1String(kNumberMatch));
        params.push_back(blob(number->toUtf8()));
        params.push_back(*number);
    }
    const auto q = m_db.newExecQuery(QStringLiteral("select %1 from addresses where id in (%2) and %3 and active != 0 "
                                                    "order by priority asc, id asc limit 1;")
                                         .arg(QLatin1String(kRowColumns), candidates, match),
                                     params);
    if (q->isEof())
        return std::nullopt;
    return rowOf(*q);
}

std::optional<ContactRow> ContactStore::findByInitials(const QString& initials)
{
    std::lock_guard lk(m_lock);
    const auto q = m_db.newExecQuery(QStringLiteral("select reference from initials where stricmp(name, ?) == 0;"),
                                     {initials});
    if (q->isEof())
        return std::nullopt;
    const int64_t reference = q->getInt64FieldByIndex(0);
    return findById(reference);
}

std::optional<ContactRow> ContactStore::findById(int64_t id)
{
    std::lock_guard lk(m_lock);
    const auto q = m_db.newExecQuery(QStringLiteral("select %1 from addresses where id=?;").arg(QLatin1String(kRowColumns)),
                                     {id});
    if (q->isEof())
        return std::nullopt;
    return rowOf(*q);
}

int64_t ContactStore::pictureRow(uint32_t rowId, const QString& address)
{
    std::lock_guard lk(m_lock);
    if (rowId > 0)
        return m_db.execScalar(QStringLiteral("select rowid from addresses where rowid=? and image not null;"),
                               {int64_t(rowId)});
    if (address.contains(QLatin1Char('@')))
        return m_db.execScalar(
            QStringLiteral("select rowid from addresses where id in (select addr from searchkeys where kind = 2 and key = ?1) "
                           "and %1 and (folder != -1) and (image not null) and active != 0 order by priority asc, id asc "
                           "limit 1;")
                .arg(QLatin1String(kMailMatch)),
            {blob(AsciiFold(address.toUtf8())), address});
    const QString number = QString(address).remove(QLatin1Char(' '));
    return m_db.execScalar(
        QStringLiteral("select rowid from addresses where id in (select addr from searchkeys where kind in (4, 5, 6) and "
                       "key = ?1) and (fax_addr1 = ?2 or fax_addr2 = ?2 or fax_addr3 = ?2 or sms_addr = ?2 or voice_addr = "
                       "?2) and (folder != -1) and (image not null) and active != 0 order by priority asc, id asc limit 1;"),
        {blob(number.toUtf8()), number});
}

QByteArray ContactStore::pictureBytes(int64_t rowId)
{
    std::lock_guard lk(m_lock);
    const auto picture = m_db.newBlobFromTable(QStringLiteral("addresses"), QStringLiteral("image"), rowId, 0);
    const int size = picture->getSize();
    if (size <= 0)
        return QByteArray("");
    QByteArray bytes(size, '\0');
    if (picture->read(bytes.data(), size) != 0)
        return QByteArray("");
    return bytes;
}
