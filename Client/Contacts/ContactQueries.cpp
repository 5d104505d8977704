// The contact engine's answers: completion, resolution of addresses and texts, pictures, and the two
// conversions on the caller's thread.
#include "Client/Contacts/ContactEngine.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ItemHelpers.h"

namespace {

// The entry's file as a server path: a bare file name lies in its folder.
QString entryFile(const QString& folder, const QString& file)
{
    // An empty name stays empty, and a name that already holds a backslash is taken as a path of
    // its own. Otherwise exactly one backslash joins the two: folder "S\BOOK" and file "A1" give
    // "S\BOOK\A1", and the folder "S\BOOK\" gives the same.
    if (file.isEmpty() || file.contains(QLatin1Char('\\')))
        return file;
    return folder.endsWith(QLatin1Char('\\')) ? folder + file : folder + QLatin1Char('\\') + file;
}

}  // namespace

// Answers one completion request from the index, which is refreshed first. A filter that is too
// long, or an index still dirty after the refresh, leaves the collection empty. That empty answer
// is still delivered, so the caller hears that there is nothing to offer.
void ContactEngineRun::doJobFilterSimple(CApiContactManagerJob& job)
{
    auto collection = std::make_shared<CApiContactElementCollection>();
    collection->setFilterString(job.filterString());
    if (job.filterString().size() <= ContactStore::kMaxFilterCharacters) {
        refreshIndex();
        if (!m_indexDirty && job.m_firstRows > 0) {
            ContactIndex::FirstRows first = m_index.filterFirst(job.filterString(), job.m_MsgType, job.m_firstRows);
            // The total is passed on only when rows were left out, so a collection without it is
            // complete.
            if (!first.all)
                collection->setFirstRowsOf(first.totalElements);
            collection->addElements(std::move(first.elements));
        } else if (!m_indexDirty) {
            // A whole answer can take long with many contacts: a keystroke meanwhile ends it.
            const auto superseded = [&] { return job.m_pCallback && m_config.jobs->hasFilterFor(job.m_pCallback); };
            collection->addElements(m_index.filter(job.filterString(), job.m_MsgType, superseded));
        }
    }
    // A keystroke that came meanwhile asks anew: this answer is of no use any more.
    if (job.m_pCallback && !m_config.jobs->hasFilterFor(job.m_pCallback))
        job.m_pCallback->filterResult(collection);
}

// Looks the request up by its mail address and builds a new address from the row found. The
// request object itself is only read. An unknown mail address or an unknown folder is answered
// with null.
void ContactEngineRun::doJobResolve(CApiContactManagerJobResolve& job)
{
    const std::shared_ptr<CApiAddress>& request = job.m_pAddress;
    if (!request || !job.m_pCallback)
        return;
    const QString mail = request->emailAddress();
    const std::optional<ContactRow> row =
        m_store.findByMail(mail, job.m_fNoMail ? std::optional<QString>(mail.trimmed()) : std::nullopt);
    if (!row) {
        job.m_pCallback->addressResolved(nullptr, job.m_pParam);
        return;
    }
    // The name the caller gave wins, and the stored one only fills an empty name.
    QString name = request->displayName();
    if (name.isEmpty())
        name = row->display;
    // Server users lie in no archive, so their address has a null archive and the ID -1. Only the
    // mail address and the name are carried over.
    if (row->folder == ContactStore::kUserFolder) {
        auto address = std::make_shared<CApiAddress>(nullptr, account());
        address->setAddressID(-1);
        address->setEmailAddress(mail);
        address->setPreferedType(PREFTYPE_EMAIL);
        address->setDisplayName(name);
        job.m_pCallback->addressResolved(address, job.m_pParam);
        return;
    }
    const std::optional<CApiContactManagerArchive> folder = copyContactArchiveByID(row->folder);
    if (!folder) {
        job.m_pCallback->addressResolved(nullptr, job.m_pParam);
        return;
    }
    const std::shared_ptr<CApiArchive> archive = copyArchive(folder->m_strFolder);
    if (!archive)
        return;
    CheckDisplayName(name);
    // Only the record number, and the name if the request had none, come from the store. The
    // numbers and types are copied from the request, so details the caller had already filled in
    // survive the resolution.
    auto address = std::make_shared<CApiAddress>(archive, account());
    address->setAddressID(row->recno);
    address->setAltFaxNumber(request->altFaxNumber());
    address->setEmailAddress(request->emailAddress());
    address->setFaxNumber(request->faxNumber());
    address->setPhoneNumber(request->phoneNumber());
    address->setSmsNumber(request->smsNumber());
    address->setPreferedType(request->preferedType());
    address->setAddressType(request->addressType());
    address->setDisplayName(name);
    job.m_pCallback->addressResolved(address, job.m_pParam);
}

// Serves both the queued text job and the direct call. Mail addresses are tried first, then
// initials. A null result has two meanings that `answered` tells apart: true means that nothing
// matches, false means that a row matched but its archive could not be had.
std::shared_ptr<CApiAddress> ContactEngineRun::resolveText(const QString& text, bool forCaller, bool& answered)
{
    answered = true;
    std::optional<ContactRow> row = m_store.findByMail(text, std::nullopt);
    bool byInitials = false;
    if (!row) {
        // Initials hold no "@", so "ab" may go on to the search by initials while "ab@x" ends here
        // as not found.
        if (text.contains(QLatin1Char('@')))
            return nullptr;
        row = m_store.findByInitials(text);
        if (!row)
            return nullptr;
        byInitials = true;
    }
    if (row->folder == ContactStore::kUserFolder) {
        auto address = std::make_shared<CApiAddress>(nullptr, account());
        // A user row offers mail addresses only, so its first one also fills the fax and phone
        // fields. The SMS field is filled for the queued job but not for the direct call.
        address->setAddressID(-1);
        address->setEmailAddress(row->email1);
        address->setFaxNumber(row->email1);
        address->setPhoneNumber(row->email1);
        if (!forCaller)
            address->setSmsNumber(row->email1);
        address->setPreferedType(PREFTYPE_EMAIL);
        address->setDisplayName(row->display);
        return address;
    }
    const std::optional<CApiContactManagerArchive> folder = copyContactArchiveByID(row->folder);
    if (!folder)
        return nullptr;
    const std::shared_ptr<CApiArchive> archive = copyArchive(folder->m_strFolder);
    if (!archive) {
        answered = false;
        return nullptr;
    }
    auto address = std::make_shared<CApiAddress>(archive, account());
    address->setAddressID(row->recno);
    // A search by mail keeps the typed text, because the row may have matched by an address other
    // than its first. Typed initials are no address, so the row's first one takes their place.
    address->setEmailAddress(byInitials ? row->email1 : text);
    address->setPreferedType(PREFTYPE_EMAIL);
    address->setDisplayName(row->display);
    address->setFaxNumber(row->fax1);
    address->setSmsNumber(row->sms);
    address->setPhoneNumber(row->voice);
    return address;
}

void ContactEngineRun::doJobResolveString(CApiContactManagerJobResolveString& job)
{
    if (!job.m_pCallback)
        return;
    bool answered = false;
    const std::shared_ptr<CApiAddress> address = resolveText(job.addressString(), false, answered);
    // With `answered` false the callback is not called at all. A null address therefore reaches it
    // only as a real "not found".
    if (answered)
        job.m_pCallback->addressResolved(address, job.m_pParam);
}

// Gives two kinds of answer. An image-only job gets the bytes kept in the store and needs no
// archive; the other kind opens the entry through its archive and hands over the item with its
// picture.
void ContactEngineRun::doJobImage(CApiContactManagerJobImage& job)
{
    // The trimmed text goes back into the job, so the lookup and the address reported to the
    // callback are the same.
    const QString address = job.filterString().trimmed();
    job.setFilterString(address);
    const std::shared_ptr<IContactManagerImageCallback>& callback = job.m_pImageCallback;
    if (!callback)
        return;
    if (address.isEmpty()) {
        callback->imageDataAvailable(std::nullopt, address, job.m_pParam);
        return;
    }
    if (job.m_fImageOnly) {
        // The three outcomes stay distinct for the callback: no value when the query failed, an
        // empty but non-null array when no picture row exists, and otherwise the stored bytes.
        std::optional<QByteArray> bytes;
        try {
            const int64_t row = m_store.pictureRow(job.m_RowId, address);
            bytes = row > 0 ? m_store.pictureBytes(row) : QByteArray("");
        } catch (const SQLite3Exception&) {
            bytes.reset();
        }
        callback->imageDataAvailable(bytes, address, job.m_pParam);
        return;
    }
    const std::optional<ContactRow> row = m_store.findByMail(address, std::nullopt);
    // The failing exits below go through this, so the callback is told even when there is no row,
    // archive, item or picture.
    const auto none = [&] { callback->imageAvailable(nullptr, QString(), address, job.m_pParam); };
    if (!row)
        return none();
    const std::optional<CApiContactManagerArchive> folder = copyContactArchiveByID(row->folder);
    const std::shared_ptr<CApiArchive> archive = folder ? copyArchive(folder->m_strFolder) : nullptr;
    if (!archive)
        return none();
    auto entryAddress = std::make_shared<CApiAddress>(archive, account());
    entryAddress->setAddressID(row->recno);
    entryAddress->setFilePath(entryFile(folder->m_strFolder, row->file));
    const std::shared_ptr<CApiAddressItem> entry = entryAddress->copyAddressItem();
    if (!entry)
        return none();
    QString picture;
    // A result of getPicture other than zero counts as a failure, as does success with an empty
    // picture.
    if (entry->getPicture(picture) || picture.isEmpty())
        return none();
    callback->imageAvailable(entry, picture, address, job.m_pParam);
}

// The row supplies the folder, file and record number, while the name and the address come from
// the element. An element that stands for an entry's second fax number thus keeps that number.
// Database errors become null here instead of leaving the method as exceptions.
std::shared_ptr<CApiAddress> ContactEngineRun::copyElementAsAddress(const CApiContactElement& element)
{
    try {
        const std::optional<ContactRow> row = m_store.findById(element.elementID());
        if (!row)
            return nullptr;
        if (row->folder == ContactStore::kUserFolder) {
            auto address = std::make_shared<CApiAddress>(nullptr, account());
            address->setAddressID(-1);
            address->setDisplayName(element.getDisplayName());
            address->setEmailAddress(element.getAddress());
            address->setPreferedType(PREFTYPE_EMAIL);
            return address;
        }
        // The path is read from the store by folder ID. It is needed twice: to get the archive and
        // to complete the entry's file name.
        const std::optional<QString> path = m_store.folderPath(row->folder);
        const std::shared_ptr<CApiArchive> archive = path ? copyArchive(*path) : nullptr;
        if (!archive)
            return nullptr;
        auto address = std::make_shared<CApiAddress>(archive, account());
        address->setFilePath(entryFile(*path, row->file));
        address->setDisplayName(element.getDisplayName());
        // The element's message type picks the one field that receives the address, and the
        // preferred type is set to match it. Types not listed are treated as e-mail.
        switch (element.messageType()) {
        case CONTACTMSG_FAX:
            address->setFaxNumber(element.getAddress());
            address->setPreferedType(PREFTYPE_FAX);
            break;
        case CONTACTMSG_SMS:
            address->setSmsNumber(element.getAddress());
            address->setPreferedType(PREFTYPE_SMS);
            break;
        case CONTACTMSG_PHONE:
            address->setPhoneNumber(element.getAddress());
            address->setPreferedType(PREFTYPE_PHONE);
            break;
        default:
            address->setEmailAddress(element.getAddress());
            address->setPreferedType(PREFTYPE_EMAIL);
            break;
        }
        address->setAddressID(row->recno);
        return address;
    } catch (const SQLite3Exception&) {
        return nullptr;
    }
}

// The caller gets null for an empty text, no match, an archive that cannot be had and a database
// error alike, and cannot tell them apart.
std::shared_ptr<CApiAddress> ContactEngineRun::copyResolvedAddressWithString(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    try {
        bool answered = false;
        std::shared_ptr<CApiAddress> address = resolveText(text, true, answered);
        return answered ? address : nullptr;
    } catch (const SQLite3Exception&) {
        return nullptr;
    }
}
