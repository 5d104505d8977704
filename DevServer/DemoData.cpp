/*
 * Fills the server's store with sample content. makeDemoData makes the archive root and the users'
 * folder, lets a DemoMaker build each user's personal folder, then adds the shared calendar,
 * templates, client texts, address lists, text modules and forms; it stops at the first failure
 * and leaves what was made until then. Folders come from archiveFolder, which hands back an
 * existing directory, so several functions can reach the same folder by asking for its name.
 * makeBigFolder stands apart and appends many records at once. Some helpers take local paths and
 * others server paths, so check which one a call needs.
 */
#include "DevServer/DemoData.h"

#include "DevServer/AddressFixture.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/CalendarDemo.h"
#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/FeedFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// The display type of a directory entry (`DisplayAs` of the send record).
constexpr qsizetype kDisplayTypeOffset = 111;

// One row of kFolders. makeUser uses the name both as the directory and as the key by which fill
// picks the content, so a row without a branch in fill gives an empty folder.
struct Folder
{
    const char* name;
    const char* display;
    uint8_t displayType;  // how the client shows the folder: 6 a calendar, 10 tasks, 4 addresses
};

// The folders of a personal folder, as the client's archive numbers name them.
constexpr Folder kFolders[] = {
    {"in", "Inbox", 0}, {"out", "Outbox", 0}, {"cal", "Calendar", 6}, {"todo", "Tasks", 10}, {"address", "Addresses", 4},
};

void setTag(TSendRec& r, uint8_t tag, const QString& text, int maxLength)
{
    // Texts in a record are stored in the DOS Latin code page, so the text is converted before it
    // is added; whoever reads the tag has to decode it the same way.
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    _addstrbyid(r.Text(), TSendRec::kTextSize, bytes.constData(), maxLength, tag);
}

QByteArray bytesOf(const TSendRec& r)
{
    // The array owns a copy of the record's bytes, so later changes to the record do not reach it.
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
}

// Sets the display name (tag 4) and the display type of an archive's own entry in its parent.
bool nameArchive(DevStore& store, const QString& parent, int32_t recno, const QString& display, uint8_t displayType)
{
    // The entry is read, changed and written back whole, so that its other fields survive. A
    // missing record, a name that cannot be set, or an answer from writeRecord other than recno
    // all count as failure.
    std::optional<QByteArray> record = store.readRecord(parent, DevArchives::kArchiveType, recno);
    if (!record || !DevArchives::setTagText(*record, SR_TAG_SUBJECT, StringCustom::cStringUsingDOSLatinEncoding(display)))
        return false;
    (*record)[kDisplayTypeOffset] = char(displayType);
    return store.writeRecord(parent, DevArchives::kArchiveType, recno, *record) == recno;
}

// Marks an archive's own entry hidden (`Status` 0x0800).
bool hideArchive(DevStore& store, const QString& archive)
{
    // The pair holds the entry's number and its record. The entry stands in the parent's list, not
    // in the archive itself, which is why the write below goes to the folder above.
    const auto entry = DevArchives::ownEntry(store, archive);
    if (!entry)
        return false;
    QByteArray record = entry->second;
    // The status is a little-endian 16-bit word at the start of the record, so 0x0800 is bit 0x08
    // of byte 1. OR-ing it in keeps the other status bits.
    record[1] = char(uint8_t(record[1]) | 0x08);
    return store.writeRecord(QFileInfo(archive).path(), DevArchives::kArchiveType, entry->first, record) == entry->first;
}

// The folder below the parent (local paths), made with its entry when missing.
std::optional<QString> archiveFolder(DevStore& store, const QString& parent, const QString& name, const QString& display,
                                     uint8_t displayType = 0)
{
    // localPath takes server paths, so the local parent is turned back into one before the name is
    // joined to it.
    const auto local = store.localPath(store.serverPath(parent) + QLatin1Char('\\') + name);
    if (!local)
        return std::nullopt;
    // An existing directory is returned as it is: the display name and type count only when the
    // folder is made here, and a directory made by other means, such as mkpath, gets no entry.
    if (QFileInfo(*local).isDir())
        return local;
    const int32_t recno = DevArchives::createArchive(store, parent, name);
    if (recno < 0 || !nameArchive(store, parent, recno, display, displayType))
        return std::nullopt;
    return store.localPath(store.serverPath(parent) + QLatin1Char('\\') + name);
}

// Adds an entry and, when given, its plain body (the item file with the extension "001").
bool addItem(DevStore& store, const QString& folder, const TSendRec& record, const QString& body)
{
    QByteArray bytes = bytesOf(record);
    // The records passed in carry no file name. addEntry works on this local copy, and the name
    // that says where the body belongs is read from the copy afterwards, so the entry has to come
    // before the body.
    const int32_t recno = DevArchives::addEntry(store, folder, bytes, true, false);
    if (recno < 0)
        return false;
    if (!body.isEmpty()) {
        const QString item = QString::fromLatin1(DevArchives::tagText(bytes, SR_TAG_FILE_NAME));
        const auto local = store.localPath(item + QStringLiteral(".001"));
        // An item without a local path gives the file object an empty name; the test of local
        // comes first below, so such a file is not opened.
        QFile f(local.value_or(QString()));
        if (!local || !f.open(QIODevice::WriteOnly) ||
            f.write(StringCustom::cStringUsingDOSLatinEncoding(body)) < 0)
            return false;
    }
    return true;
}

// A text module: a stored message with a plain body and, when given, an HTML body.
bool storeModule(DevStore& store, const QString& archive, const QString& subject, const QString& plain, const QString& html)
{
    DevMail module;
    module.record.setKind(SR_KIND_EMAIL);
    module.subject = subject;
    module.plainBody = plain;
    module.html = html;
    return DevMailFixture::storeMail(store, archive, module).has_value();
}

// A form template: a stored message whose property 20 describes it.
bool storeForm(DevStore& store, const QString& archive, const QString& subject, const QString& description)
{
    constexpr uint32_t kDescriptionProperty = 20;
    constexpr uint16_t kTextProperty = 4096;
    DevMail form;
    form.record.setKind(SR_KIND_EMAIL);
    form.subject = subject;
    form.plainBody = QStringLiteral("Date:\r\nName:\r\n");
    // A property is a type with raw bytes beside it, so the description has to be converted before
    // it goes in.
    form.extraProperties[kDescriptionProperty] = {kTextProperty, StringCustom::cStringUsingDOSLatinEncoding(description)};
    return DevMailFixture::storeMail(store, archive, form).has_value();
}

// The shared text modules and form templates, with a shortcut from the shared templates to a
// folder of team forms.
bool makeSharedModulesAndForms(DevStore& store, const QString& archiveRoot, QString* error)
{
    // Each folder is asked for only when the one it depends on was made, so an early failure
    // leaves the later values empty. The team forms lie beside the templates, below "resource",
    // and are joined to them only by the shortcut.
    const auto resource = archiveFolder(store, archiveRoot, QStringLiteral("resource"), QStringLiteral("Resources"));
    const auto modules = resource ? archiveFolder(store, *resource, QStringLiteral("txtmdl"), QStringLiteral("Text modules"))
                                  : std::nullopt;
    const auto templates = resource ? archiveFolder(store, *resource, QStringLiteral("template"), QStringLiteral("Templates"))
                                    : std::nullopt;
    const auto team = templates ? archiveFolder(store, *resource, QStringLiteral("teamforms"), QStringLiteral("Team forms"))
                                : std::nullopt;
    bool made = modules && templates && team;
    if (made) {
        // The shortcut: a folder entry of the shared templates that names the team forms.
        QByteArray shortcut(DevArchives::kRecordSize, '\0');
        // The shortcut has no directory of its own below the templates: its file name tag holds
        // the server path of the real folder, and its subject is the name shown for it.
        made = DevArchives::setTagText(shortcut, SR_TAG_FILE_NAME,
                                       StringCustom::cStringUsingDOSLatinEncoding(store.serverPath(*team))) &&
               DevArchives::setTagText(shortcut, SR_TAG_SUBJECT, QByteArrayLiteral("Team forms"));
        const int32_t n = made ? store.writeRecord(*templates, DevArchives::kArchiveType, -1, shortcut) : -1;
        if (n >= 0) {
            // The number is known only once the record has been appended with -1, but the record
            // has to hold it too. So it is filled in now and the record is written a second time
            // in the same place.
            DevArchives::setU32(shortcut, DevArchives::kRecnoOffset, uint32_t(n));
            store.writeRecord(*templates, DevArchives::kArchiveType, n, shortcut);
        }
        made = n >= 0;
    }
    // The chain stops at the first item that cannot be stored, and is not entered at all when the
    // folders or the shortcut failed; the one message below stands for every one of these steps.
    made = made &&
           storeModule(store, store.serverPath(*modules), QStringLiteral("Kind regards"),
                       QStringLiteral("Kind regards,\r\nThe Qorvel team\r\n"), {}) &&
           storeModule(store, store.serverPath(*modules), QStringLiteral("Office hours"),
                       QStringLiteral("Our office is open Monday to Friday, 8:00 to 17:00.\r\n"),
                       QStringLiteral("<html><body><p>Our office is open <b>Monday to Friday</b>, 8:00 to 17:00.</p>"
                                      "</body></html>")) &&
           storeForm(store, store.serverPath(*templates), QStringLiteral("#01 Holiday request"),
                     QStringLiteral("Ask for days off; your team lead approves.")) &&
           storeForm(store, store.serverPath(*templates), QStringLiteral("expense report"),
                     QStringLiteral("Travel and other costs to be paid back.")) &&
           storeForm(store, store.serverPath(*team), QStringLiteral("Meeting minutes"),
                     QStringLiteral("Who met, what was decided, who does what."));
    if (!made && error)
        *error = QStringLiteral("cannot make the shared text modules and forms");
    return made;
}

// Builds one personal folder for each makeUser call. All item times are counted from m_now, which
// is taken once in the constructor, so the items of different users fit together. It keeps
// references to the server and its store, so the server has to outlive it.
class DemoMaker
{
public:
    explicit DemoMaker(DevServer& server) : m_server(server), m_store(server.store())
    {
        m_now = uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));
        // Rounds down to a multiple of 3600, so that times given in whole hours before or after it
        // fall on full hours: 1000000 has a remainder of 2800 and becomes 997200.
        m_now -= m_now % 3600;
    }

    bool makeUser(const DevUser& user, const QString& userParent, QString* error)
    {
        // The directory is named by the id as eight uppercase hexadecimal digits, so 26 gives
        // "0000001A". The cast to uint32_t keeps a negative id at eight digits without a sign.
        const QString id = QStringLiteral("%1").arg(uint32_t(user.id), 8, 16, QLatin1Char('0')).toUpper();
        // A personal folder that is already there counts as done: nothing below it is looked at,
        // and its mails, feeds and modules are not stored a second time.
        if (const auto existing = m_store.localPath(m_store.serverPath(userParent) + QLatin1Char('\\') + id);
            existing && QFileInfo(*existing).isDir())
            return true;
        const auto personal = archiveFolder(m_store, userParent, id, user.displayName);
        if (!personal)
            return fail(error, QStringLiteral("cannot make the personal folder of %1").arg(user.login));
        for (const Folder& f : kFolders) {
            const auto folder =
                archiveFolder(m_store, *personal, QString::fromLatin1(f.name), QString::fromLatin1(f.display), f.displayType);
            // fill gets the plain name, not the display name, and runs only when the folder could
            // be made.
            if (!folder || !fill(user, QString::fromLatin1(f.name), *folder))
                return fail(error, QStringLiteral("cannot make the folder %1 of %2").arg(QString::fromLatin1(f.name), user.login));
        }
        // The user's special folders (system, and the personal text modules) are plain folders, no
        // entries of the personal folder's list.
        if (!QDir().mkpath(*personal + QStringLiteral("/system")) || !QDir().mkpath(*personal + QStringLiteral("/txtmdl")))
            return fail(error, QStringLiteral("cannot make the special folders of %1").arg(user.login));
        // Drafts are kept in "system\\drafts" unless the preference names the in- or out-box; deleted
        // entries go to "system\\trash".
        const auto system = archiveFolder(m_store, *personal, QStringLiteral("system"), QStringLiteral("System"));
        // mkpath has made "system" by now, so archiveFolder returned it without giving it an entry
        // in the personal folder. With the two steps swapped it would appear in the user's list.
        // The folders made inside it here do get entries, in "system".
        if (!system || !archiveFolder(m_store, *system, QStringLiteral("drafts"), QStringLiteral("Drafts")))
            return fail(error, QStringLiteral("cannot make the drafts folder of %1").arg(user.login));
        if (!archiveFolder(m_store, *system, QStringLiteral("trash"), QStringLiteral("Trash")))
            return fail(error, QStringLiteral("cannot make the trash folder of %1").arg(user.login));
        // The reminders the server files: a folder with its entry, which the navigator's shortcut
        // reads, kept out of the list of the user's own folders.
        const auto reminders = archiveFolder(m_store, *personal, QStringLiteral("$remind$"), QStringLiteral("Reminders"));
        // Hiding works on the folder's entry, so archiveFolder has to make that entry first;
        // hideArchive fails when it finds none.
        if (!reminders || !hideArchive(m_store, *reminders))
            return fail(error, QStringLiteral("cannot make the reminders folder of %1").arg(user.login));
        if (!makeFeeds(user))
            return fail(error, QStringLiteral("cannot make the news feeds of %1").arg(user.login));
        if (!makePersonalModulesAndForms(*personal, user.displayName))
            return fail(error, QStringLiteral("cannot make the text modules and forms of %1").arg(user.login));
        return true;
    }

    // A text module in the personal module archive and a form in the personal template archive.
    bool makePersonalModulesAndForms(const QString& personal, const QString& name)
    {
        // When makeUser calls this, "txtmdl" and "system" exist as plain directories and come back
        // without an entry. Only "template" is made here, with an entry in "system".
        const auto modules = archiveFolder(m_store, personal, QStringLiteral("txtmdl"), QStringLiteral("Text modules"));
        const auto system = archiveFolder(m_store, personal, QStringLiteral("system"), QStringLiteral("System"));
        const auto templates = system ? archiveFolder(m_store, *system, QStringLiteral("template"), QStringLiteral("Templates"))
                                      : std::nullopt;
        if (!modules || !templates)
            return false;
        return storeModule(m_store, m_store.serverPath(*modules), QStringLiteral("My signature"),
                           QStringLiteral("Best wishes,\r\n") + name + QStringLiteral("\r\n"), {}) &&
               storeForm(m_store, m_store.serverPath(*templates), QStringLiteral("Visit report"),
                         QStringLiteral("What was seen at a customer's site."));
    }

private:
    // Two configured feeds with a few items each in the feeds folder, the newest an hour old.
    bool makeFeeds(const DevUser& user)
    {
        struct Feed
        {
            const char* title;
            const char* url;
            const char* items[3];
        };
        static constexpr Feed kFeeds[] = {
            {"Harbour Gazette", "https://news.example.org/harbour.xml",
             {"Ferry timetable changes next week", "New pier lights switched on", "Fish market moves indoors"}},
            {"Tech Notes", "https://feeds.example.net/tech/rss",
             {"Compilers get faster again", "A look at loopback testing", "Why fixed-size records last"}},
        };
        uint16_t rank = 1;
        // The age runs on across both feeds and is not reset: the first feed's items are 3600,
        // 9000 and 14400 seconds old, the second's 19800, 25200 and 30600. So no two items share a
        // time.
        uint32_t age = 3600;
        for (const Feed& feed : kFeeds) {
            const QString title = QString::fromLatin1(feed.title);
            if (DevFeedFixture::storeFeedRecord(m_store, user.id, title, QString::fromLatin1(feed.url), rank++) < 0)
                return false;
            for (const char* itemTitle : feed.items) {
                DevFeedItem item;
                item.feedTitle = title;
                item.title = QString::fromLatin1(itemTitle);
                // Sections 0 to 2 between the slashes are the scheme, the empty part and the host,
                // so the feed's own path is cut off. The age then makes the link unique, as in
                // "/item9000" for the second item.
                item.link = QString::fromLatin1(feed.url).section(QLatin1Char('/'), 0, 2) + QStringLiteral("/item%1").arg(age);
                item.content = QStringLiteral("<p>%1</p>").arg(item.title.toHtmlEscaped());
                item.time = m_now - age;
                age += 5400;
                if (!DevFeedFixture::storeFeedItem(m_store, user.id, item))
                    return false;
            }
        }
        return true;
    }

    // Always returns false, so that a caller can report and leave in one statement. A null error
    // drops the message.
    static bool fail(QString* error, const QString& message)
    {
        if (error)
            *error = message;
        return false;
    }

    // The other users, the senders and recipients of the demo items.
    QList<DevUser> others(const DevUser& user) const
    {
        QList<DevUser> list;
        for (const DevUser& u : m_server.config().users)
            if (u.id != user.id)
                list.append(u);
        // With a single configured user nobody else is left, and fill would take a blank user from
        // the empty list; the user then stands in as his own sender and recipient.
        if (list.isEmpty())
            list.append(user);
        return list;
    }

    // Sets what the demo items have in common. The one time given serves as both send time and
    // status time; calendar entries pass their start here. The kind is e-mail and the status stays
    // untouched, so callers change either afterwards where they need to.
    TSendRec mail(const DevUser& from, const DevUser& to, const QString& subject, uint32_t time)
    {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        r.setSendTime(time);
        r.setStatusTime(time);
        r.setPageCount(1);
        setTag(r, SR_TAG_FROM, m_server.config().mailOf(from), SR_MAX_FROM);
        setTag(r, SR_TAG_FROM_DISPLAY_NAME, from.displayName, SR_MAX_DISPLAY_NAME);
        setTag(r, SR_TAG_TO, m_server.config().mailOf(to), SR_MAX_TO);
        setTag(r, SR_TAG_TO_DISPLAY_NAME, to.displayName, SR_MAX_DISPLAY_NAME);
        SetSRSubjectUnicode(&r, subject);
        return r;
    }

    // A received HTML mail with two embedded pictures, To and Cc lists, a document and send
    // options; a DIrov message and an SMS.
    bool addRichMails(const DevUser& user, const DevUser& first, const DevUser& second, const QString& archive)
    {
        const QString logo = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\">"
            "<rect width=\"120\" height=\"40\" rx=\"6\" fill=\"#2a6f97\"/>"
            "<text x=\"60\" y=\"26\" font-size=\"16\" text-anchor=\"middle\" fill=\"#fff\">Qorvel</text></svg>\n");
        const QString chart = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
            "<rect x=\"10\" y=\"30\" width=\"20\" height=\"30\" fill=\"#61a5c2\"/>"
            "<rect x=\"50\" y=\"15\" width=\"20\" height=\"45\" fill=\"#2c7da0\"/>"
            "<rect x=\"90\" y=\"5\" width=\"20\" height=\"55\" fill=\"#01497c\"/></svg>\n");

        DevMail m;
        // A few steps below set the status to received, since mail() leaves it alone; without that
        // the record would not differ from one in the out-box.
        m.record = mail(first, user, QStringLiteral("Project kick-off"), m_now - 5 * 3600);
        m.record.setStatus(SR_STATUS_RECEIVED);
        m.record.setPriority(3);
        m.fullNameFrom = first.displayName;
        m.to = {{user.displayName, m_server.config().mailOf(user)}, {second.displayName, m_server.config().mailOf(second)}};
        m.cc = {{first.displayName, m_server.config().mailOf(first)}};
        m.replyTo = {{QStringLiteral("Project office"), QStringLiteral("projects@qorvel.example")}};
        m.charset = QStringLiteral("utf-8");
        m.htmlCharset = QStringLiteral("utf-8");
        m.plainBody = QStringLiteral("Hello,\r\n\r\nthe project starts on Monday. The agenda is attached.\r\n");
        m.html = QStringLiteral(
            "<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
            "<html><body><p><img src=\"cid:logo@qorvel.example\"></p>"
            "<p>Hello,</p><p>the project starts on <b>Monday</b>. The agenda is attached.</p>"
            "<p><img src=\"cid:chart@qorvel.example\"></p></body></html>");
        // Three places have to agree on a picture: the HTML refers to "cid:" and the content id,
        // this list pairs that id with a file name, and the attachment below carries the same file
        // name and the "cid:" text.
        m.pictures = {{QStringLiteral("logo@qorvel.example"), QStringLiteral("logo.svg")},
                      {QStringLiteral("chart@qorvel.example"), QStringLiteral("chart.svg")}};
        m.attachments = {
            {QStringLiteral("logo.svg"), QStringLiteral("cid:logo@qorvel.example"), logo.toUtf8(), 0x108, m_now},
            {QStringLiteral("chart.svg"), QStringLiteral("cid:chart@qorvel.example"), chart.toUtf8(), 0x108, m_now},
            {QStringLiteral("agenda.txt"), QStringLiteral("Agenda"),
             QByteArray("1. Welcome\r\n2. Goals\r\n3. Schedule\r\n"), 0, m_now},
        };
        m.sendService = 0;
        m.sensitivity = 1;
        m.optionFlags = 0x0C;
        m.optionSender = m_server.config().mailOf(first);

        DevMail dirov;
        dirov.record = mail(second, user, QStringLiteral("Call back"), m_now - 1800);
        dirov.record.setKind(SR_KIND_DIROV);
        dirov.record.setStatus(SR_STATUS_RECEIVED);
        // The phone number goes into toAddress, while the record's To tag keeps the mail address
        // that mail() put there. The SMS below is built the same way.
        dirov.toAddress = QStringLiteral("0301234567");
        dirov.plainBody = QStringLiteral("Please call back before 17:00.\r\n");

        DevMail sms;
        sms.record = mail(first, user, QStringLiteral("Running late"), m_now - 900);
        sms.record.setKind(SR_KIND_SMS);
        sms.record.setStatus(SR_STATUS_RECEIVED);
        sms.toAddress = QStringLiteral("01712345678");
        sms.plainBody = QStringLiteral("Running 10 minutes late.");

        for (const DevMail* item : {&m, &dirov, &sms})
            if (!DevMailFixture::storeMail(m_store, archive, *item))
                return false;
        return true;
    }

    // The other kinds the reading pane shows: a link (a web address in property 243), a meeting
    // request, a fax page and a voice message.
    bool addPaneKinds(const DevUser& user, const DevUser& first, const DevUser& second, const QString& archive)
    {
        DevMail link;
        link.record = mail(second, user, QStringLiteral("Qorvel news"), m_now - 4 * 3600);
        link.record.setStatus(SR_STATUS_RECEIVED);
        // The web address is given twice over: as a bit in the extended flags, OR-ed in so that
        // other bits stay, and as the property below. The property's type 4096 is the one
        // storeForm calls kTextProperty.
        link.record.setFlagsEx(link.record.FlagsEx() | kFlagsExWebAddress);
        link.plainBody = QStringLiteral("The latest news of the Qorvel team.\r\n");
        link.extraProperties[kWebAddressProperty] = {4096, QByteArray("https://www.qorvel.example/news")};

        DevMail invitation;
        const uint32_t start = m_now + 2 * 86400 + 10 * 3600;
        invitation.record = mail(first, user, QStringLiteral("Planning workshop"), start);
        invitation.record.setStatus(SR_STATUS_RECEIVED);
        // mail() has set both times to the start of the meeting. The send time keeps it, together
        // with the stop time two hours later, while the status time is moved to three hours before
        // m_now.
        invitation.record.setStatusTime(m_now - 3 * 3600);
        invitation.record.setFlags(invitation.record.Flags() | SR_FLAG_CALENDAR);
        invitation.record.setStopTime(start + 2 * 3600);
        TSRInviteRec invite;
        invite.setInvRequest(1);
        invitation.record.setInvite(invite);
        // The first tracking number is the sender's id with the top bit set: id 2 gives
        // 0x80000002.
        invitation.record.setTrackingID(0, uint32_t(first.id) | 0x80000000u);
        // The second is odd for every user, because m_now is made odd and twice the id is even.
        // With m_now at 997200, id 3 gives 997207 and id 4 gives 997209.
        invitation.record.setTrackingID(1, (m_now | 1u) + uint32_t(user.id) * 2);
        setTag(invitation.record, SR_TAG_LOCATION, QStringLiteral("Room 2"), 50);
        invitation.plainBody = QStringLiteral("Let us plan the next quarter together.\r\n");

        DevMail fax;
        fax.record = mail(second, user, QStringLiteral("Signed order"), m_now - 2 * 3600);
        fax.record.setKind(SR_KIND_FAX);
        fax.record.setStatus(SR_STATUS_RECEIVED);
        fax.toAddress = QStringLiteral("+49 30 7654321");
        // A fax body is a picture, so it goes in as raw bytes with utf8 off, not as text; the
        // voice message does the same.
        fax.utf8 = false;
        fax.plainBodyBytes = faxPage();

        DevMail voice;
        voice.record = mail(first, user, QStringLiteral("Voice message"), m_now - 3600);
        voice.record.setKind(SR_KIND_SOUND);
        voice.record.setStatus(SR_STATUS_RECEIVED);
        // The same constant sets the length of the sound in voiceMessage, so the duration shown
        // and the samples stay in step.
        voice.record.setDuration(kVoiceSeconds);
        voice.toAddress = QStringLiteral("+49 30 1234567");
        voice.utf8 = false;
        voice.plainBodyBytes = voiceMessage();

        // The page is empty when the TIFF could not be made. This is tested before the loop, so
        // that none of the four items is stored in that case.
        if (fax.plainBodyBytes.isEmpty())
            return false;
        for (const DevMail* item : {&link, &invitation, &fax, &voice})
            if (!DevMailFixture::storeMail(m_store, archive, *item))
                return false;
        return true;
    }

    static constexpr uint32_t kFlagsExWebAddress = 0x10;
    static constexpr uint32_t kWebAddressProperty = 243;
    static constexpr uint16_t kVoiceSeconds = 2;

    // One fax page (1728 dots across, fine resolution): a black frame and three bars.
    static QByteArray faxPage()
    {
        PCXTiff::BwBitmap page;
        page.width = 1728;
        page.height = 400;
        page.xDpi = PCXTiff::kFaxDpiAcross;
        page.yDpi = PCXTiff::faxDpiDown(PCXTiff::FaxResolution::Fine);
        // The page starts white: each dot is one bit, and a set bit is white.
        page.bits.assign(size_t(page.bytesPerRow()) * size_t(page.height), 0xFF);
        // Blackens a rectangle by clearing bits, the leftmost dot being the highest bit of its
        // byte: x = 43 clears 0x10 in byte 5 of the row. The right and bottom edges are not
        // included. Nothing checks the bounds, so a rectangle has to lie within the page's width
        // and height.
        auto black = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    page.bits[size_t(y) * size_t(page.bytesPerRow()) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
        };
        black(40, 40, 1688, 48);
        black(40, 352, 1688, 360);
        black(40, 40, 48, 360);
        black(1680, 40, 1688, 360);
        // The bars start at column 120 and are 800, 1200 and 1600 dots wide, at rows 100, 180 and
        // 260. The last one ends at column 1720, past the frame but still within the 1728 dots of
        // the page.
        for (int i = 0; i < 3; ++i)
            black(120, 100 + i * 80, 120 + 400 * (i + 2), 130 + i * 80);
        return PCXTiff::writeBwTiff(page);
    }

    // A WAVE file: 16-bit mono PCM at 8000 samples a second, a soft tone of 440 Hz.
    static QByteArray voiceMessage()
    {
        constexpr uint32_t rate = 8000;
        // Two seconds at 8000 samples a second make 16000 samples, which are 32000 bytes because
        // each takes two.
        const uint32_t samples = rate * kVoiceSeconds;
        QByteArray wav;
        // Appends the lowest byte first, as a WAVE file needs its numbers, whatever the byte order
        // of the machine.
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.append(char((v >> (8 * i)) & 0xFF));
        };
        wav.append("RIFF");
        // The RIFF size counts everything after itself: 36 bytes of headers and the samples, here
        // 32036. It has to be changed along with the header if a chunk is added.
        put(36 + samples * 2, 4);
        wav.append("WAVEfmt ");
        // The size of the format chunk: the six values from here to the "data" mark take 16 bytes.
        put(16, 4);
        put(1, 2);  // PCM
        put(1, 2);  // mono
        put(rate, 4);
        // Bytes per second, then bytes per sample frame, then bits per sample. All three follow
        // from 16-bit mono and have to change together with it.
        put(rate * 2, 4);
        put(2, 2);
        put(16, 2);
        wav.append("data");
        put(samples * 2, 4);
        // The peak of 6000 stays well inside the 16-bit range. A negative sample passes through
        // uint32_t as its two's complement, and the mask keeps the lower half: -6000 becomes
        // 0xE890 and is written as 90 E8.
        for (uint32_t i = 0; i < samples; ++i)
            put(uint32_t(int16_t(6000 * std::sin(2 * M_PI * 440 * double(i) / rate))) & 0xFFFF, 2);
        return wav;
    }

    // Puts the sample content into one folder, chosen by the folder's plain name. An unknown name
    // stores nothing and still succeeds. The folder is a local path.
    bool fill(const DevUser& user, const QString& name, const QString& folder)
    {
        const QList<DevUser> other = others(user);
        // value() returns a copy, which the const reference keeps alive until the function ends,
        // so the references in the table below stay valid. With only one other user, second is the
        // same user as first.
        const DevUser& first = other.value(0);
        const DevUser& second = other.value(other.size() > 1 ? 1 : 0);
        if (name == QLatin1String("in")) {
            const struct
            {
                const DevUser& from;
                const char* subject;
                const char* body;
                uint32_t age;
                bool read;
            } items[] = {
                {first, "Welcome to Qorvel", "Hello,\r\n\r\nyour mailbox is ready.\r\n", 3 * 86400, true},
                {second, "Server maintenance on Friday", "The server is down from 18:00 to 19:00.\r\n", 86400, true},
                {first, "Lunch tomorrow?", "Shall we meet at noon?\r\n", 2 * 3600, false},
            };
            for (const auto& item : items) {
                TSendRec r = mail(item.from, user, QString::fromLatin1(item.subject), m_now - item.age);
                // The viewed bit is added to the received bit only for read items, so the newest
                // of the three stays unread.
                r.setStatus(uint16_t(SR_STATUS_RECEIVED | (item.read ? SR_STATUS_VIEWED : 0)));
                if (!addItem(m_store, folder, r, QString::fromLatin1(item.body)))
                    return false;
            }
            // addItem takes the local folder, but these two hand their archive to storeMail, which
            // takes a server path.
            if (!addRichMails(user, first, second, m_store.serverPath(folder)) ||
                !addPaneKinds(user, first, second, m_store.serverPath(folder)))
                return false;
        } else if (name == QLatin1String("out")) {
            TSendRec r = mail(user, first, QStringLiteral("Re: Lunch tomorrow?"), m_now - 3600);
            if (!addItem(m_store, folder, r, QStringLiteral("Noon is fine.\r\n")))
                return false;
        } else if (name == QLatin1String("cal")) {
            const struct
            {
                const char* subject;
                uint32_t start;
                uint32_t length;
            } items[] = {
                {"Team meeting", m_now + 86400 + 9 * 3600, 3600},
                {"Project review", m_now + 3 * 86400 + 14 * 3600, 2 * 3600},
            };
            for (const auto& item : items) {
                // The user is both sender and recipient, and the start is passed as the record's
                // time. Starts count from m_now: the first meeting begins 33 hours after it and
                // lasts one hour, the second begins 86 hours after it and lasts two.
                TSendRec r = mail(user, user, QString::fromLatin1(item.subject), item.start);
                r.setFlags(r.Flags() | SR_FLAG_CALENDAR);
                r.setStopTime(item.start + item.length);
                if (!addItem(m_store, folder, r, {}))
                    return false;
            }
        } else if (name == QLatin1String("todo")) {
            TSendRec r = mail(user, user, QStringLiteral("Prepare the quarterly report"), m_now);
            // mail() has set the e-mail kind. A task needs the extended kind together with the
            // task document type, so both are set here.
            r.setKind(SR_KIND_EXTENDED);
            r.set_ExtDocType(SR_EXT_TASK);
            // This is a copy of the task part, so the changes below reach the record only through
            // setTask.
            TSRTaskRec task = r.Task();
            task.setStatus(1);  // in progress
            task.setPercentCompleted(25);
            r.setTask(task);
            r.setStopTime(m_now + 7 * 86400);
            if (!addItem(m_store, folder, r, {}))
                return false;
        } else if (name == QLatin1String("address")) {
            // With their address records, which the client reads to open an entry.
            int extension = 10;
            // The number counts up from 10, so that each contact has a different one. A user who
            // is alone on the server gets himself as his only contact.
            for (const DevUser& u : other) {
                DevAddress a;
                a.displayName = u.displayName;
                a.texts[ADDR_TAG_EMAIL] = m_server.config().mailOf(u);
                // A number to call from the contact's card.
                a.texts[ADDR_TAG_MOBILE] = QStringLiteral("+49 170 5550 %1").arg(extension++);
                if (!DevAddressFixture::storeAddress(m_store, m_store.serverPath(folder), a))
                    return false;
            }
        }
        return true;
    }

    DevServer& m_server;
    DevStore& m_store;
    uint32_t m_now = 0;
};

// The client texts the server offers: the names of the mark flags and of the calendar labels, in
// English and German, Windows Latin 1 text as profile files are. The first flag is an entry's symbol
// number 0, the entry without a flag.
bool makeClientTexts(DevStore& store, QString* error)
{
    // An entry is numbered by its place in the list, so both languages have to keep the same order
    // and length; otherwise the same number would mean something different in each.
    const struct
    {
        const char* file;
        QStringList flags;
        QStringList labels;
    } texts[] = {
        {"pelquin!.eng",
         {QStringLiteral("None"), QStringLiteral("Urgent"), QStringLiteral("Call back"), QStringLiteral("To do"),
          QStringLiteral("Waiting"), QStringLiteral("Done")},
         {QStringLiteral("Important"), QStringLiteral("Business"), QStringLiteral("Personal"), QStringLiteral("Holiday"),
          QStringLiteral("Travel")}},
        {"pelquin!.ger",
         {QStringLiteral("Keine"), QStringLiteral("Dringend"), QStringLiteral("Rückruf"), QStringLiteral("Erledigen"),
          QStringLiteral("Warten"), QStringLiteral("Erledigt")},
         {QStringLiteral("Wichtig"), QStringLiteral("Geschäftlich"), QStringLiteral("Persönlich"), QStringLiteral("Urlaub"),
          QStringLiteral("Reise")}},
    };
    // The folder name is joined without a separator, so sysPath has to give a path that ends with
    // one.
    const QString folder = store.sysPath(30) + QStringLiteral("clients\\windows");
    if (!store.makeFolder(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the client folder");
        return false;
    }
    for (const auto& t : texts) {
        QString ini = QStringLiteral("[MARKFLAGS]\r\n");
        // Keys count from 01 with two digits, while an entry's symbol number counts from 0:
        // "FLAG01" belongs to number 0 and "FLAG02" to number 1.
        for (int i = 0; i < t.flags.size(); ++i)
            ini += QStringLiteral("FLAG%1=%2\r\n").arg(i + 1, 2, 10, QLatin1Char('0')).arg(t.flags[i]);
        ini += QStringLiteral("[CalendarLabels]\r\n");
        for (int i = 0; i < t.labels.size(); ++i)
            ini += QStringLiteral("Label%1=%2\r\n").arg(i + 1, 2, 10, QLatin1Char('0')).arg(t.labels[i]);
        QFile f(store.localPath(folder).value_or(QString()) + QLatin1Char('/') + QLatin1String(t.file));
        // Latin 1 takes one byte per character, and a character outside it would turn into a
        // question mark, so new texts have to stay within it. The file is written anew each time,
        // which drops changes made to it by hand.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ini.toLatin1()) != ini.toLatin1().size()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(QLatin1String(t.file));
            return false;
        }
    }
    return true;
}

}  // namespace

// The country dialling codes (system record 25) and one broadcast list in system folder 11.
bool makeAddressInputLists(DevStore& store, QString* error)
{
    // The place in this table becomes the number under which a country is stored, so an insertion
    // in the middle moves the numbers of those after it.
    const std::pair<const char*, const char*> countries[] = {
        {"Deutschland", "+49"}, {"\u00D6sterreich", "+43"}, {"Schweiz", "+41"},      {"France", "+33"},
        {"United Kingdom", "+44"}, {"Italia", "+39"},        {"United States", "+1"},
    };
    for (size_t i = 0; i < std::size(countries); ++i) {
        // The names go through UTF-8 because one of them starts with an umlaut; the codes are
        // plain ASCII.
        if (!DevAddressFixture::storeCountry(store, int32_t(i), QString::fromUtf8(countries[i].first),
                                             QString::fromLatin1(countries[i].second))) {
            if (error)
                *error = QStringLiteral("cannot write the country codes");
            return false;
        }
    }
    const QString lists = store.sysPath(11);
    // The local path is asked for only once the folder could be made; in both cases of failure
    // local stays empty, which the test below catches before it tries to open the file.
    const std::optional<QString> local = store.makeFolder(lists) ? store.localPath(lists + QStringLiteral("kunden.rnd"))
                                                                 : std::nullopt;
    QFile file(local.value_or(QString()));
    const QByteArray text = "; Alle Kunden\r\nfax:+49 30 1234567\r\nsms:+49 171 7654321\r\n";
    if (!local || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        if (error)
            *error = QStringLiteral("cannot write the broadcast list");
        return false;
    }
    return true;
}

// The shared templates the composer starts from: the e-mail template with its cursor directive, the
// quote template and the screenshot template.
static bool makeTemplates(DevStore& store, const QString& archiveRoot, QString* error)
{
    // Reports and returns false in one step; a null error is allowed.
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // These two folders are the ones makeSharedModulesAndForms asks for as well, with the same
    // names. Whichever function runs first makes them, and the other gets them back.
    const auto resource = archiveFolder(store, archiveRoot, QStringLiteral("resource"), QStringLiteral("Resources"));
    const auto folder = resource ? archiveFolder(store, *resource, QStringLiteral("template"), QStringLiteral("Templates"))
                                 : std::nullopt;
    if (!folder)
        return fail(QStringLiteral("cannot make the templates folder"));
    const struct
    {
        const char* item;
        const char* subject;
        const char* html;
    } templates[] = {
        {"i0000002", "E-mail template",
         "<html><head><!CURSOR TEXTSTART></head><body style=\"font-family: sans-serif\">"
         "<div id=\"TEXTSTART\"><br></div><p style=\"color: #606060\">--<br>Sent with Qorvel</p></body></html>"},
        {"i0000001", "Quote template",
         "<p>%(date=?On %(date), :)%(from) wrote:</p><blockquote style=\"border-left: 2px solid #4060a0; "
         "padding-left: 8px\">%(quote)</blockquote>"},
        {"i0000007", "Screenshot template",
         "<p>Screenshot of ##!DATE## at ##!TIME##, ##!USERNAME##</p><p><img src=\"##!SCREENSHOT##\" ##!DIMENSION##></p>"},
    };
    const QString path = store.serverPath(*folder);
    for (const auto& t : templates) {
        const auto existing = store.localPath(path + QLatin1Char('\\') + QString::fromLatin1(t.item));
        // An item counts as present when its property file exists. It is then left alone, so a
        // template that was edited on the server survives another run.
        if (existing && QFileInfo::exists(DevPropertyFile::forLocalPath(*existing)))
            continue;
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        // The fixed item name is what lets the test above find the template again on the next run.
        mail.itemName = QString::fromLatin1(t.item);
        mail.subject = QString::fromLatin1(t.subject);
        mail.html = QString::fromLatin1(t.html);
        mail.htmlCharset = QStringLiteral("utf-8");
        if (!DevMailFixture::storeMail(store, path, mail, error))
            return false;
    }
    return true;
}

// Bernd's calendar shared with Anna, and the holidays of this year and the next.
bool makeCalendarSharing(DevServer& server, QString* error)
{
    DevStore& store = server.store();
    const DevUser* anna = server.config().findUser(QStringLiteral("anna"));
    const DevUser* bernd = server.config().findUser(QStringLiteral("bernd"));
    // A configuration without one of the two users simply has no shared calendar; that is no
    // failure. Only a sharing that was tried and did not work is reported.
    if (anna && bernd &&
        !DevCalendarDemo::shareCalendar(store, bernd->id, anna->id, DevArchiveRights::kSharedCalendar,
                                        bernd->displayName, 5)) {
        if (error)
            *error = QStringLiteral("cannot share the calendar");
        return false;
    }
    // Two years are made so that a store set up late in the year does not run out of holidays
    // after a few weeks.
    const int year = QDate::currentDate().year();
    if (!DevCalendarDemo::addHolidays(store, year) || !DevCalendarDemo::addHolidays(store, year + 1)) {
        if (error)
            *error = QStringLiteral("cannot make the holidays");
        return false;
    }
    return true;
}

// Runs the steps in the order they build on each other. The archive root has to exist before the
// users' folder, and that before any user; on a failure error holds the message of the step that
// failed.
bool makeDemoData(DevServer& server, QString* error)
{
    DevStore& store = server.store();
    const QString archiveRoot = store.sysPath(31);
    if (!store.makeFolder(archiveRoot)) {
        if (error)
            *error = QStringLiteral("cannot make the archive root");
        return false;
    }
    // The rest works below the local form of the root, since archiveFolder takes its parent as a
    // local path. Without one, userParent stays empty and the message below is given.
    const auto root = store.localPath(archiveRoot);
    const auto userParent = root ? archiveFolder(store, *root, QStringLiteral("user"), QStringLiteral("Users")) : std::nullopt;
    if (!userParent) {
        if (error)
            *error = QStringLiteral("cannot make the users' folder");
        return false;
    }
    DemoMaker maker(server);
    for (const DevUser& user : server.config().users)
        if (!maker.makeUser(user, *userParent, error))
            return false;
    // The calendar that is shared belongs to a user's personal folder, so this has to follow the
    // loop that makes those folders.
    if (!makeCalendarSharing(server, error))
        return false;
    // The steps are tried from left to right, and the first that fails keeps the later ones from
    // running, so its message is not overwritten.
    return makeTemplates(store, *root, error) && makeClientTexts(store, error) && makeAddressInputLists(store, error) &&
           makeSharedModulesAndForms(store, *root, error);
}

// Appends count mail records to the user's "big" folder and returns its server path. It writes
// records only, without bodies, so an entry marked as having attachments has no files behind it.
// Calling it again adds further entries behind the earlier ones. The count must not be negative,
// as it is cast to size_t for the reserve.
std::optional<QString> makeBigFolder(DevServer& server, const DevUser& user, int count, QString* error)
{
    DevStore& store = server.store();
    const auto fail = [&](const QString& message) -> std::optional<QString> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const QString personal = store.userFolder(user.id);
    const auto personalLocal = store.localPath(personal);
    if (!store.makeFolder(personal) || !personalLocal)
        return fail(QStringLiteral("cannot make the personal folder of %1").arg(user.login));
    const auto folder = archiveFolder(store, *personalLocal, QStringLiteral("big"), QStringLiteral("Big folder"));
    if (!folder)
        return fail(QStringLiteral("cannot make the big folder of %1").arg(user.login));
    const QString path = store.serverPath(*folder);
    static const char* const kSubjects[] = {
        "Quarterly figures", "Meeting notes", "Travel plans", "Invoice", "Re: Project kick-off", "Holiday request",
        "Server maintenance", "Lunch", "New price list", "Customer visit", "Weekly report", "Training dates",
    };
    static const char* const kNames[] = {"Anna Berger", "Bernd Kurz", "Carla Diaz", "David Engel", "Eva Fuchs",
                                         "Felix Graf", "Greta Huber", "Hans Iske"};
    uint32_t now = uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));
    // The records have to hold their numbers before they are written, so the first is worked out
    // from how many there are: 1 in an empty folder, 4 when three exist. This relies on numbers
    // that run from 1 without gaps.
    const int32_t first = int32_t(store.recordNumbers(*folder, DevArchives::kEntryType).size()) + 1;
    std::vector<QByteArray> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int32_t recno = first + i;
        const QString name = QString::fromLatin1(kNames[i % 8]);
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        // The remainders spread the variety evenly: entries 0, 3, 6 and so on are unread, every
        // seventh has the attachment mark, and every eleventh has priority 2.
        r.setStatus(uint16_t(SR_STATUS_RECEIVED | (i % 3 ? SR_STATUS_VIEWED : 0)));
        if (i % 7 == 0)
            r.setOptions(uint16_t(r.Options() | SR_OPT_HAS_ATTACHMENTS));
        r.setPriority(i % 11 == 0 ? 2 : 0);
        // Entries lie half an hour apart and go back in time, so entry 48 is a day older than
        // entry 0 and higher record numbers mean older mails.
        const uint32_t time = now - uint32_t(i) * 1800;
        r.setStatusTime(time);
        r.setSendTime(time);
        r.setRecno(uint32_t(recno));
        r.setPageCount(1);
        // The item name is the record number in eight hexadecimal digits, as in "\0000001A" for
        // 26. toUpper binds to the part after the plus sign only, so the folder's path keeps its
        // case.
        setTag(r, SR_TAG_FILE_NAME, path + QStringLiteral("\\%1").arg(uint32_t(recno), 8, 16, QLatin1Char('0')).toUpper(), -1);
        setTag(r, SR_TAG_FROM, name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QStringLiteral("@qorvel.example"), SR_MAX_FROM);
        setTag(r, SR_TAG_FROM_DISPLAY_NAME, name, SR_MAX_DISPLAY_NAME);
        setTag(r, SR_TAG_TO, server.config().mailOf(user), SR_MAX_TO);
        setTag(r, SR_TAG_TO_DISPLAY_NAME, user.displayName, SR_MAX_DISPLAY_NAME);
        // Eight names and twelve subjects would repeat as pairs after 24 entries; the running
        // number at the end keeps the subjects apart.
        SetSRSubjectUnicode(&r, QStringLiteral("%1 %2").arg(QString::fromLatin1(kSubjects[i % 12])).arg(i + 1));
        records.push_back(bytesOf(r));
    }
    // appendRecords answers with the number of the first new record. Any other value than the
    // expected one would mean that the numbers and item names inside the records do not match
    // their places, so it counts as failure.
    if (store.appendRecords(*folder, DevArchives::kEntryType, records) != first)
        return fail(QStringLiteral("cannot write the big folder of %1").arg(user.login));
    return path;
}
