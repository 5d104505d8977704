// The store's lookups of resolution and pictures, by the search keys of e-mail addresses and numbers.
#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactStore.h"

namespace {

// The order is a contract with rowOf, which reads the columns by position: a column added or moved
// here must be moved there too.
constexpr char kRowColumns[] = "id, folder, recno, display, email_addr1, fax_addr1, sms_addr, voice_addr, file";
// ?1 the e-mail's key, ?2 the e-mail; ?3 the number's key, ?4 the number.
constexpr char kMailMatch[] =
    "(stricmp(email_addr1, ?2) == 0 or stricmp(email_addr2, ?2) == 0 or stricmp(email_addr3, ?2) == 0)";
// Plain equality, so a number matches only when it is written exactly as stored, unlike the e-mail
// test, which ignores case.
constexpr char kNumberMatch[] =
    "(fax_addr1 = ?4 or fax_addr2 = ?4 or fax_addr3 = ?4 or voice_addr = ?4 or sms_addr = ?4)";

// A null array is replaced by an empty one, so a null text still gives an empty key.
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

}  // namespace

std::optional<ContactRow> ContactStore::findByMail(const QString& mail, const std::optional<QString>& number)
{
    std::lock_guard lk(m_lock);
    QString candidates = QStringLiteral("select addr from searchkeys where kind = 2 and key = ?1");
    QString match = QLatin1String(kMailMatch);
    SQLiteParams params = {blob(AsciiFold(mail.toUtf8())), mail};
    // ?3 and ?4 stand in the statement only when a number is given, so their values are added only
    // here and in that order. A row then qualifies by e-mail or by number.
    if (number) {
        candidates += QStringLiteral(" union select addr from searchkeys where kind in (4, 5, 6) and key = ?3");
        match = QStringLiteral("(%1 or %2)").arg(QLatin1String(kMailMatch), QLatin1String(kNumberMatch));
        params.push_back(blob(number->toUtf8()));
        params.push_back(*number);
    }
    // The smallest priority wins and the smaller id breaks a tie: priority 1 with id 9 comes
    // before priority 2 with id 3.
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
    // findById takes the lock again, which works because the mutex is recursive. A reference
    // without a row gives no result.
    return findById(reference);
}

// Inactive rows are returned as well, since only the id is tested.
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
    // A row id takes precedence: the address is then ignored, and neither the folder nor the
    // active flag is tested.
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
    // Only the space character is removed, so "+49 30 12" is looked up as "+493012" while hyphens
    // or brackets stay.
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
    // A failed read gives the same empty result as a row with an empty picture, so no partly
    // filled buffer reaches the caller.
    if (picture->read(bytes.data(), size) != 0)
        return QByteArray("");
    return bytes;
}
