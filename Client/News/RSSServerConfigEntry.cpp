/*
 * Wraps one feed record as a configuration entry: the getters and setters work straight on the
 * record's bytes, so `save` can send it without collecting anything first. Catalogue data such as
 * language, genre and quick info lives in separate members, and the text methods turn it into
 * display text. Changes stay in memory until `save` is called, and a new entry is known by record
 * number -1 until the server gives it a position.
 */
#include "Client/News/RSSServerConfigEntry.h"

#include "Client/Account.h"
#include "Client/AccountFeeds.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Names of the genre bits 0 to 19. Bit 20 (suggestions) and the bits above are never shown.
constexpr const char* kGenreKeys[] = {
    "IDS_RSS_BUSINESS",   "IDS_RSS_BOOKS",      "IDS_RSS_COMEDY",   "IDS_RSS_MOVIES",   "IDS_RSS_SOCIETY",
    "IDS_RSS_CULTURE",    "IDS_RSS_ART",        "IDS_RSS_MUSIC",    "IDS_RSS_NEWS",     "IDS_RSS_POLITICS",
    "IDS_RSS_RECREATION", "IDS_RSS_RELIGION",   "IDS_RSS_GAMES",    "IDS_RSS_SPORTS",   "IDS_RSS_TECHNOLOGY",
    "IDS_RSS_ENTERTAINMENT", "IDS_RSS_SCIENCE", "IDS_RSS_ECONOMY",  "IDS_RSS_VACATION", "IDS_RSS_OTHER",
};

// The codes are compared without regard to case, so "ger" finds "GER" too.
constexpr struct
{
    const char* code;
    const char* key;
} kLanguages[] = {
    {"GER", "IDS_GERMAN"}, {"ITA", "IDS_ITALIAN"},    {"ENG", "IDS_ENGLISH"}, {"FRA", "IDS_FRENCH"},
    {"NED", "IDS_DUTCH"},  {"ESP", "IDS_SPANISH"},    {"POR", "IDS_PORTUGUESE"}, {"RUS", "IDS_RUSSIAN"},
};

}  // namespace

CRSSServerConfigEntry::CRSSServerConfigEntry()
{
    m_rec.setRecNo(-1);
    m_rec.setStatus(TDGRSSREC::kActivated);
}

// `m_fWasInactive` is read from `m_rec`, which works because `m_rec` is declared, and so
// initialised, before it.
CRSSServerConfigEntry::CRSSServerConfigEntry(std::span<const uint8_t, TDGRSSREC::kSize> record)
    : m_rec(record), m_fSubscribed(true), m_fWasInactive((m_rec.Status() & TDGRSSREC::kDisabled) != 0)
{
}

QString CRSSServerConfigEntry::getTitle() const { return m_rec.name(); }
void CRSSServerConfigEntry::setTitle(const QString& title) { m_rec.setName(title); }
QString CRSSServerConfigEntry::getUrl() const { return m_rec.tagText(TDGRSSREC::kTagUrl); }
void CRSSServerConfigEntry::setUrl(const QString& url) { m_rec.setTagText(TDGRSSREC::kTagUrl, url); }
QByteArray CRSSServerConfigEntry::getUrlChar() const { return m_rec.tagBytes(TDGRSSREC::kTagUrl); }
QString CRSSServerConfigEntry::getArchivePath() const { return m_rec.tagText(TDGRSSREC::kTagArchivePath); }

// The folder bit is set even for an empty path. The reverse does not hold: `setIsArchive(false)`
// clears the bit but leaves the path in the record.
void CRSSServerConfigEntry::setArchivePath(const QString& path)
{
    m_rec.setTagText(TDGRSSREC::kTagArchivePath, path);
    setStatusBit(TDGRSSREC::kArchive, true);
}

// `~bit` is computed as int, hence the cast back to 16 bits. Clearing 0x0002 in 0x0012 leaves
// 0x0010.
void CRSSServerConfigEntry::setStatusBit(uint16_t bit, bool on)
{
    m_rec.setStatus(on ? uint16_t(m_rec.Status() | bit) : uint16_t(m_rec.Status() & ~bit));
}

bool CRSSServerConfigEntry::getDisabled() const { return m_rec.Status() & TDGRSSREC::kDisabled; }
void CRSSServerConfigEntry::setDisabled(bool disabled) { setStatusBit(TDGRSSREC::kDisabled, disabled); }
bool CRSSServerConfigEntry::isArchive() const { return m_rec.Status() & TDGRSSREC::kArchive; }
void CRSSServerConfigEntry::setIsArchive(bool archive) { setStatusBit(TDGRSSREC::kArchive, archive); }
void CRSSServerConfigEntry::setIsHideVisited(bool hide) { setStatusBit(TDGRSSREC::kHideVisited, hide); }
bool CRSSServerConfigEntry::isDeleted() const { return m_rec.Status() & TDGRSSREC::kDeleted; }
void CRSSServerConfigEntry::setDeleted() { setStatusBit(TDGRSSREC::kDeleted, true); }
void CRSSServerConfigEntry::resetDeleted() { setStatusBit(TDGRSSREC::kDeleted, false); }
uint16_t CRSSServerConfigEntry::getRank() const { return m_rec.No(); }
void CRSSServerConfigEntry::setRank(uint16_t rank) { m_rec.setNo(rank); }
int8_t CRSSServerConfigEntry::getType() const { return m_rec.Type(); }
void CRSSServerConfigEntry::setType(int8_t type) { m_rec.setType(type); }
uint16_t CRSSServerConfigEntry::getStatus() const { return m_rec.Status(); }
void CRSSServerConfigEntry::setStatus(uint16_t status) { m_rec.setStatus(status); }
int32_t CRSSServerConfigEntry::getRecNo() const { return m_rec.RecNo(); }

bool CRSSServerConfigEntry::save(CAccount* account)
{
    if (!account)
        return false;
    // An entry that was disabled when read and is enabled now gets the activated bit. The flag is
    // fixed at construction, so this must look at the disabled bit as it stands at saving.
    if (m_fWasInactive && !getDisabled())
        setStatusBit(TDGRSSREC::kActivated, true);
    // The owner goes into the record before its bytes are handed over, otherwise the stored record
    // would carry the old user number.
    m_rec.setUID(account->getUserID());
    const int32_t position = account->feeds().setRSSSysRec(m_rec.RecNo(), m_rec.span());
    // A new record keeps the position the server gave it, so that a second save changes it in place.
    if (position >= 0 && m_rec.RecNo() == -1)
        m_rec.setRecNo(position);
    account->feeds().setRSSDirty();
    return position >= 0;
}

QString CRSSServerConfigEntry::getLanguageText() const
{
    for (const auto& language : kLanguages)
        if (m_strLanguage.compare(QLatin1String(language.code), Qt::CaseInsensitive) == 0)
            return StringCustom::newWithResourceKey(QLatin1String(language.key));
    return QString();
}

QString CRSSServerConfigEntry::getDescription() const
{
    const qsizetype cr = m_strQuickInfo.indexOf(QLatin1Char('\r'));
    const qsizetype lf = m_strQuickInfo.indexOf(QLatin1Char('\n'));
    // A plain minimum would pick the -1 of a missing character, so that case is sorted out first.
    // In "News\r\nDaily" the positions are 4 and 5, and the first 4 characters remain.
    const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
    return end < 0 ? m_strQuickInfo : m_strQuickInfo.left(end);
}

// A folder entry ignores its genre bits. Otherwise the names follow bit order: 0x300 has bits 8
// and 9 and gives news, then politics. The value is loaded once, so one text reflects one state.
QString CRSSServerConfigEntry::getGenreText() const
{
    if (isArchive())
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_QORVEL_FOLDER"));
    const int64_t genres = genre();
    QStringList names;
    for (int bit = 0; bit < int(std::size(kGenreKeys)); ++bit)
        if (genres & (int64_t(1) << bit))
            names.append(StringCustom::newWithResourceKey(QLatin1String(kGenreKeys[bit])));
    return names.join(QStringLiteral(", "));
}
