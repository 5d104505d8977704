/*
 * Reads and writes the list of contact folders as text, and holds contact elements in a collection
 * that can be narrowed by typed text. Both collections guard their vector with m_lock and hand out
 * shared pointers, so an item stays alive after it has left the collection. That lock covers the
 * vector, not the items: an element is to be filled before it is added.
 */
#include "Client/Contacts/ContactCollections.h"

#include "Client/Contacts/ContactCompare.h"
#include "QVAPI/items/ApiAddress.h"

#include <QStringList>

// Skips leading white space, then accepts a first letter Y or T in either case, or a number that
// is not zero. " +007" is true because a 7 follows the sign and the zeros; "0", "-0" and the empty
// text are false.
bool StringBoolValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size()) {
        const QChar c = text[i];
        if (c == u'Y' || c == u'y' || c == u'T' || c == u't')
            return true;
    }
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return i < text.size() && text[i] >= u'1' && text[i] <= u'9';
}

// ---------------------------------------------------------------------------------------------------
// The folder list

void CApiContactArchiveCollection::initialize(const QString& text)
{
    std::lock_guard lk(m_lock);
    m_arrArchives.clear();
    for (const QString& part : text.split(QLatin1Char(',')))
        addSingle(part);
}

void CApiContactArchiveCollection::addSingle(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('|'));
    // An entry without a path names no folder (the default list begins with "," when the public
    // addresses are not readable).
    if (fields.isEmpty() || fields[0].trimmed().isEmpty())
        return;
    auto archive = std::make_shared<CApiContactArchive>(fields[0]);
    if (fields.size() > 1)
        archive->setActive(StringBoolValue(fields[1]));
    if (fields.size() > 2)
        archive->setIncludeSubFolders(StringBoolValue(fields[2]));
    if (fields.size() > 3)
        archive->setNotification(StringBoolValue(fields[3]));
    std::lock_guard lk(m_lock);
    m_arrArchives.push_back(std::move(archive));
}

int32_t CApiContactArchiveCollection::getCount() const
{
    std::lock_guard lk(m_lock);
    return int32_t(m_arrArchives.size());
}

std::shared_ptr<CApiContactArchive> CApiContactArchiveCollection::copyItemAtIndex(int32_t index) const
{
    std::lock_guard lk(m_lock);
    if (index < 0 || size_t(index) >= m_arrArchives.size())
        return nullptr;
    return m_arrArchives[size_t(index)];
}

std::shared_ptr<CApiContactArchive> CApiContactArchiveCollection::copyFindItemByArchive(const QString& path) const
{
    // The whole path has to match, without regard to case; of several equal paths the first wins.
    std::lock_guard lk(m_lock);
    for (const auto& archive : m_arrArchives)
        if (archive->getPath().compare(path, Qt::CaseInsensitive) == 0)
            return archive;
    return nullptr;
}

std::shared_ptr<CApiContactArchive> CApiContactArchiveCollection::addItemByArchiveRetained(const QString& path)
{
    // The separators of the stored text cannot be part of a path: getData would write "A,B"
    // unchanged and initialize would read two folders. A path that is already in the list is added
    // again.
    if (path.trimmed().isEmpty() || path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('|')))
        return nullptr;
    auto archive = std::make_shared<CApiContactArchive>(path);
    std::lock_guard lk(m_lock);
    m_arrArchives.push_back(archive);
    return archive;
}

QString CApiContactArchiveCollection::getData() const
{
    std::lock_guard lk(m_lock);
    QStringList entries;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    for (const auto& a : m_arrArchives)
        entries << a->getPath() + QLatin1Char('|') + flag(a->getActive()) + QLatin1Char('|')
                       + flag(a->getIncludeSubFolders()) + QLatin1Char('|') + flag(a->getNotification());
    return entries.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------------------
// Elements

namespace {

// One shared empty set stands in wherever an element has no names, so m_names is never null and
// can be read without a test.
const std::shared_ptr<const ContactNames>& noNames()
{
    static const std::shared_ptr<const ContactNames> empty = std::make_shared<ContactNames>();
    return empty;
}

}  // namespace

CApiContactElement::CApiContactElement() : m_names(noNames()) {}

void CApiContactElement::setNames(std::shared_ptr<const ContactNames> names)
{
    m_names = names ? std::move(names) : noNames();
}

// Each call copies the names and gives the element the copy. A reference from an earlier call must
// not be used after the next one, which may have freed what it refers to.
ContactNames& CApiContactElement::names()
{
    // An element is filled by one thread before it is handed on; its names are never changed in place
    // while another element shares them.
    auto own = std::make_shared<ContactNames>(*m_names);
    m_names = own;
    return *own;
}

bool CApiContactElement::match(const QString& text) const
{
    const QByteArray t = text.toUtf8();
    const size_t n = size_t(t.size());
    const auto begins = [&](const QString& field) {
        const QByteArray f = field.toUtf8();
        return CollateNoCaseI(f.constData(), size_t(f.size()), t.constData(), n) == 0;
    };
    if (begins(lastName()) || begins(firstName()) || begins(getDisplayName()) || begins(company()) || begins(m_strAddress))
        return true;
    // The mail comparison is tried for text shorter than the address; longer or equally long text
    // has to match in one of the comparisons above.
    if (text.size() < m_strAddress.size()) {
        const QByteArray a = m_strAddress.toUtf8();
        return FuncMailCompare(a.constData(), size_t(a.size()), t.constData(), n);
    }
    return false;
}

bool CApiContactElement::matchNumber(const QString& text) const
{
    const QByteArray t = text.toUtf8();
    const size_t n = size_t(t.size());
    const auto begins = [&](const QString& field) {
        const QByteArray f = field.toUtf8();
        return CollateNoCaseI(f.constData(), size_t(f.size()), t.constData(), n) == 0;
    };
    if (begins(lastName()) || begins(firstName()))
        return true;
    const QByteArray a = m_strAddress.toUtf8();
    // Display name and company are not looked at here; the address is compared as a phone number
    // instead.
    return ComparePhoneNumber(a.constData(), t.constData(), int(a.size()), int(t.size())) == 0;
}

// ---------------------------------------------------------------------------------------------------
// The element collection

int32_t CApiContactElementCollection::getCount() const
{
    std::lock_guard lk(m_lock);
    return int32_t(m_arrElements.size());
}

CApiContactElementPtr CApiContactElementCollection::copyElementAtIndex(int32_t index) const
{
    std::lock_guard lk(m_lock);
    if (index < 0 || size_t(index) >= m_arrElements.size())
        return nullptr;
    return m_arrElements[size_t(index)];
}

uint32_t CApiContactElementCollection::addElement(const CApiContactElementPtr& element)
{
    if (!element)
        return kNotAdded;
    std::lock_guard lk(m_lock);
    m_arrElements.push_back(element);
    // The new count is the element's position counted from 1, so the first element added returns
    // 1.
    return uint32_t(m_arrElements.size());
}

void CApiContactElementCollection::insertElement(const CApiContactElementPtr& element, int32_t index)
{
    if (!element)
        return;
    std::lock_guard lk(m_lock);
    // Inserts in front of an existing element. An index equal to the count does not append, so an
    // empty collection stays empty.
    if (index >= 0 && size_t(index) < m_arrElements.size())
        m_arrElements.insert(m_arrElements.begin() + index, element);
}

// Unlike addElement this does not sort out null pointers, so the caller must pass none: filtering
// dereferences each element.
void CApiContactElementCollection::addElements(std::vector<CApiContactElementPtr>&& elements)
{
    std::lock_guard lk(m_lock);
    if (m_arrElements.empty()) {
        m_arrElements = std::move(elements);
        return;
    }
    m_arrElements.insert(m_arrElements.end(), std::make_move_iterator(elements.begin()),
                         std::make_move_iterator(elements.end()));
}

CApiContactElementCollectionPtr CApiContactElementCollection::newFilteredCollectionWithString(const QString& text,
                                                                                              int32_t type)
{
    // The same filter text, apart from case, gives this collection itself, which must therefore be
    // owned by a shared_ptr. Otherwise the new collection shares the matching elements and does
    // not copy them.
    if (text.compare(m_strFilter, Qt::CaseInsensitive) == 0)
        return shared_from_this();
    auto narrowed = std::make_shared<CApiContactElementCollection>();
    narrowed->setFilterString(text);
    const bool numbers = type == CONTACTMSG_FAX || type == CONTACTMSG_PHONE || type == CONTACTMSG_SMS;
    std::lock_guard lk(m_lock);
    for (const auto& element : m_arrElements)
        if (numbers ? element->matchNumber(text) : element->match(text))
            narrowed->addElement(element);
    return narrowed;
}

void CApiContactElementCollection::addAddress(const std::shared_ptr<CApiAddress>& address)
{
    if (!address)
        return;
    auto element = std::make_shared<CApiContactElement>();
    QString text;
    address->getEMail(text);
    element->setAddress(text);
    address->getDisplayName(text);
    element->setDisplayName(text);
    // The kind of address is known from its dynamic type: a CApiLocalAddress gets the local user
    // priority, any other address 0.
    element->setPriority(std::dynamic_pointer_cast<CApiLocalAddress>(address) ? CApiContactElement::kLocalUserPriority
                                                                               : 0);
    element->setContainsImage(true);
    addElement(element);
}

QString CApiContactElementCollection::description() const
{
    return QStringLiteral("CApiContactElementCollection -> elements:(%1);").arg(uint32_t(getCount()));
}
