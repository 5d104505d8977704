// The contact engine with 100,000 contacts indexed from address folders of the development server:
// the first full build of its store, a rescan after one folder changed, and the time a completion
// request takes from the caller's request to the answer on the worker thread, over many prefixes of
// 1 to 4 letters (as a recipient field sends them per keystroke); then the same prefixes typed into a
// recipient token field (offscreen): the time from the keystroke to the completion list being shown,
// and to its first drawing.
//
//   bench_contacts [contacts, default 100000] [folders, default 10] [queries, default 2000]
#include "BenchPeople.h"
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Common/Appearance.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactTokenField.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/DevServer.h"
#include "DevServer/Store.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::lastName;
using bench::percentile;

constexpr int32_t kUserId = 2;

const char* const kDomains[] = {"example.com", "firma.example", "post.example", "mail.example", "kunde.example"};
const char* const kCompanies[] = {"Acme GmbH", "Berg & Co.", "Nordlicht AG", "Sonnenschein KG", "Tal Logistik"};

// Appends seven random digits to the prefix, so "030 " becomes a text of eleven characters.
QString number(std::mt19937& r, const char* prefix)
{
    QString n = QString::fromLatin1(prefix);
    for (int i = 0; i < 7; ++i)
        n += QChar(u'0' + int(r() % 10));
    return n;
}

// When a widget of the completion pop-up's window was last painted.
class PopupPaints : public QObject
{
public:
    // Emptied before each keystroke and overwritten by every later matching paint, so it holds the
    // latest one when it is read.
    std::optional<Clock::time_point> drawnAt;

    // Installed on the application, this sees the events of all its objects before they do, so the
    // time noted is the start of the drawing. isWidgetType() has to be tested before the cast, and
    // window() makes a paint of any child in the pop-up count. Returning false lets the event go
    // on to its widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window()->objectName() == QLatin1String("ContactPopupWindow"))
            drawnAt = Clock::now();
        return false;
    }
};

// Answers of one completion request at a time.
class Waiter : public IContactManagerCallback
{
public:
    // Hands the count to the thread blocked in wait(). Count and flag change together under the
    // lock, and the notification follows after it is released, so the woken thread need not wait
    // for it again.
    void filterResult(const CApiContactElementCollectionPtr& collection) override
    {
        {
            std::lock_guard lk(m_lock);
            m_count = collection->getCount();
            m_done = true;
        }
        m_cv.notify_all();
    }
    void addressResolved(const std::shared_ptr<CApiAddress>&, const std::any&) override {}
    // Has to be called before the request is sent. Without it, wait() would return the previous
    // answer's count at once; called after the request, it could wipe out an answer already given,
    // and wait() would block for good.
    void arm()
    {
        std::lock_guard lk(m_lock);
        m_done = false;
    }
    // The predicate covers both an answer that came before this call and a wake-up without one.
    // There is no time limit: the call returns only after filterResult() has run.
    int wait()
    {
        std::unique_lock lk(m_lock);
        m_cv.wait(lk, [&] { return m_done; });
        return m_count;
    }

private:
    // Guards m_done and m_count, which are written by the answering thread and read by the waiting
    // one.
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_done = false;
    int m_count = 0;
};

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

// The folders are filled before the engine first starts, so its first build finds all contacts.
// Completion is then timed directly and through the field, and only after that is the engine
// closed and started again. The field's part and the rescan are steps of a script, since they need
// the event loop.
int main(int argc, char** argv)
{
    // Qt reads the variable when the application object is constructed, so it has to be set before
    // that. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadLayoutInfo();
    const int contacts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int folderCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int queries = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;

    QTemporaryDir dir;
    DevServer server(dir.path() + QStringLiteral("/server"));
    // The login and password are given again at the logon below and have to match; the id also
    // selects the user's folder in the store.
    DevUser user;
    user.id = kUserId;
    user.login = QStringLiteral("anna");
    user.displayName = QStringLiteral("Anna Bench");
    user.mailAddress = QStringLiteral("anna@bench.example");
    user.password = QStringLiteral("s3cret");
    server.config().users.append(user);
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return 1;
    }

    // The folders: contacts with names, addresses, numbers, some companies and some pictures.
    std::mt19937 random(20240611);
    DevStore& store = server.store();
    QStringList folders;
    std::vector<QString> names;  // what prefixes are taken from
    const auto made = Clock::now();
    for (int f = 0; f < folderCount; ++f) {
        const QString path = store.userFolder(kUserId) + QStringLiteral("kontakte%1").arg(f);
        store.makeFolder(path);
        QList<DevAddress> people;
        // The first folders take the remainder, so the sum is exact: 100003 contacts in 10 folders
        // give three folders of 10001 and seven of 10000. With fewer contacts than folders, the
        // last ones stay empty.
        const int here = contacts / folderCount + (f < contacts % folderCount ? 1 : 0);
        for (int i = 0; i < here; ++i) {
            const QString first = bench::firstName(random);
            const QString last = lastName(random);
            DevAddress a;
            // About a quarter of the names are written with the last name first, so the display
            // names come in both orders.
            a.displayName = (random() % 4 == 0) ? last + QStringLiteral(", ") + first : first + QLatin1Char(' ') + last;
            a.texts[ADDR_TAG_EMAIL] = first.toLower() + QLatin1Char('.') + last.toLower() + QString::number(i % 97)
                                      + QLatin1Char('@') + QString::fromLatin1(kDomains[random() % std::size(kDomains)]);
            if (random() % 3 == 0)
                a.texts[ADDR_TAG_FAX] = number(random, "030 ");
            if (random() % 3 == 0)
                a.texts[ADDR_TAG_SMS] = number(random, "0171 ");
            if (random() % 4 == 0)
                a.texts[ADDR_TAG_COMPANY] = QString::fromLatin1(kCompanies[random() % std::size(kCompanies)]);
            if (random() % 10 == 0) {
                DevMailAttachment picture;
                picture.fileName = QStringLiteral("bild.png");
                // Filler of one repeated letter, not a real image; the letter follows the index,
                // so i = 27 gives 4096 times 'b'.
                picture.bytes = QByteArray(4096, char('a' + i % 26));
                a.attachments = {picture};
            }
            names.push_back(random() % 2 ? first : last);
            people << a;
        }
        if (!DevAddressFixture::storeAddresses(store, path, people, &error)) {
            std::fprintf(stderr, "cannot store the contacts: %s\n", qPrintable(error));
            return 1;
        }
        folders << path;
    }
    std::printf("%d contacts in %d folders written in %.1f s\n", contacts, folderCount, seconds(made));

    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(server.port());
    if (account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false) != 0) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    auto collection = std::make_shared<CApiContactArchiveCollection>();
    collection->initialize(folders.join(QLatin1Char(',')));
    // Held by a shared pointer because the token field is given the same engine later; the
    // reference is only a shorter way to reach it.
    auto shared = std::make_shared<CApiContactManager>();
    CApiContactManager& engine = *shared;
    // The cache lies in the new temporary folder, so the first build starts without an earlier
    // one. The restart at the end uses the same path.
    engine.setDatabasePath(dir.path() + QStringLiteral("/cache"));
    engine.setFolders(collection);
    engine.setQuietPeriod(std::chrono::milliseconds(0));

    // The first build: from the start until every folder and the users are in the store; beside it
    // as many minimal round trips (server information) as the server answered for it, its floor.
    const uint64_t requestsBefore = server.answeredRequests();
    auto started = Clock::now();
    engine.start(account);
    if (!engine.waitForPhase(ContactPhase::Steady, std::chrono::hours(1))) {
        std::fprintf(stderr, "the first build did not end\n");
        return 1;
    }
    const double build = seconds(started);
    const uint64_t buildRequests = server.answeredRequests() - requestsBefore;
    started = Clock::now();
    // Repeats the build's number of requests with as little work as possible, which shows how much
    // of the build time is mere round trips.
    if (!bench::minimalRoundTrips(account->getApiHandle().get(), long(buildRequests))) {
        std::fprintf(stderr, "a minimal round trip failed\n");
        return 1;
    }
    const double buildFloor = seconds(started);
    std::printf("first full build: %.2f s (%.0f contacts/s), %llu requests; as many minimal round trips: %.2f s; "
                "build / floor %.2f\n",
                build, contacts / build, static_cast<unsigned long long>(buildRequests), buildFloor,
                buildFloor > 0 ? build / buildFloor : 0.0);
    // The build runs once, so its single time stands for minimum, median and maximum alike.
    bench::summary("contacts: first build, " + std::to_string(contacts), "beside the floor", bench::number(buildFloor) + " s",
                   {build, build, build}, "s", bench::ratioText(build, buildFloor), "-");
    bench::printPeakMemory();

    // Completion: prefixes of 1 to 4 letters of the contacts' names, as typed; the whole answer, and
    // the first rows a recipient field asks for (the same prefixes).
    auto waiter = std::make_shared<Waiter>();
    // Each call starts again from seed 7, so both measurements ask for the same prefixes. The
    // waiter is armed before each request, and the next request is sent only after the answer to
    // the last, so an answer cannot be taken for another one's.
    const auto completion = [&](size_t firstRows, const char* what) {
        std::mt19937 same(7);
        std::vector<double> all, byLength[5];
        long long elements = 0;
        for (int i = 0; i < queries; ++i) {
            const QString& name = names[same() % names.size()];
            const int length = 1 + int(same() % 4);
            const QString prefix = name.left(length).toLower();
            waiter->arm();
            const auto t = Clock::now();
            engine.filterSimple(prefix, 1, waiter, firstRows);
            elements += waiter->wait();
            // The span covers passing the request to the worker, the search, and waking this
            // thread again.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            all.push_back(ms);
            byLength[std::min(4, int(prefix.size()))].push_back(ms);
        }
        std::printf("completion (%s), %d queries: min %.2f ms, median %.2f ms, 99th percentile %.2f ms, max %.2f ms, %.0f "
                    "elements per answer\n",
                    what, queries, percentile(all, 0.0), percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0),
                    double(elements) / queries);
        for (int len = 1; len <= 4; ++len)
            std::printf("  %d letter(s): %zu queries, median %.2f ms, 99th percentile %.2f ms\n", len, byLength[len].size(),
                        percentile(byLength[len], 0.5), percentile(byLength[len], 0.99));
    };
    completion(0, "whole answer");
    // The limit comes from the field's own constant, so this measures the number of rows that the
    // field defines.
    completion(CContactTokenField::kFirstRows, "first rows");

    // The same through a recipient token field: the last letter of each prefix typed as a key.
    auto window = std::make_unique<QWidget>();
    // The window owns the field as its parent, so resetting the window later deletes the field
    // too.
    auto* field = new CContactTokenField(window.get());
    field->setContactManager(shared);
    field->setMessageType(1);
    field->setGeometry(10, 10, 400, 24);
    window->resize(420, 600);
    window->show();
    QString shownFor;
    Clock::time_point shownAt;
    // Notes which text the list was shown for as well as when, so that a list for a shorter text
    // can be told from the awaited one.
    QObject::connect(field, &CContactTokenField::completionsShown, [&](const QString& filter) {
        shownFor = filter;
        shownAt = Clock::now();
    });
    // The list's drawing: the last paint of the pop-up's window in the turn of the event loop that
    // draws it.
    PopupPaints paints;
    app.installEventFilter(&paints);
    std::vector<double> shown, drawn, shownBy[5];
    QString prefix;
    Clock::time_point typed;
    // The steps capture main's variables by reference, so everything they use has to live until
    // exec() has returned. The prefix and the times pass from one step to the next through these
    // variables.
    bench::Script script;
    for (int i = 0; i < queries; ++i) {
        script.then([&] {
            // These draws go on with the generator that made the contacts, so the prefixes follow
            // another sequence than the one from seed 7 above.
            const QString& name = names[random() % names.size()];
            const int length = 1 + int(random() % 4);
            prefix = name.left(length).toLower();
            field->clear();
            // The closed pop-up goes, as it would in the program's event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Everything but the last letter is put in without a key: for "ann" the field holds
            // "an" and the 'n' is typed. A prefix of one letter starts from an empty field. Both
            // records are cleared afterwards, so that nothing noted during this preparation
            // counts.
            field->editor()->setText(prefix.chopped(1));
            shownFor.clear();
            paints.drawnAt.reset();
            const QString last = prefix.right(1);
            // The key code is Key_A for every letter, because a line edit inserts the text carried
            // by the event, not the code.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, last);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, last);
            typed = Clock::now();
            // sendEvent() delivers at once and does not take ownership, so the events can live on
            // the stack. Whatever the field does directly on the key press falls within the
            // measured time.
            QApplication::sendEvent(field->editor(), &press);
            QApplication::sendEvent(field->editor(), &release);
        });
        // Both conditions are needed: the list has to belong to the whole prefix, and a paint has
        // to have come since the key was prepared.
        script.waitFor([&] { return shownFor == prefix && paints.drawnAt; }, "no completion list drawn", 10000);
        script.then([&] {
            const double ms = std::chrono::duration<double, std::milli>(shownAt - typed).count();
            // Measured from the same keystroke as the time before it, so it includes that time and
            // is not added to it. The optional holds a value here because the step before waited
            // for it.
            const double msDrawn = std::chrono::duration<double, std::milli>(*paints.drawnAt - typed).count();
            shown.push_back(ms);
            drawn.push_back(msDrawn);
            shownBy[std::min(4, int(prefix.size()))].push_back(ms);
        });
    }
    script.then([&] {
        field->clear();
        // The filter goes before the window is destroyed, so the closing of the widgets is no
        // longer recorded.
        app.removeEventFilter(&paints);
        std::printf("token field, keystroke to list shown, %d prefixes: min %.2f ms, median %.2f ms, 99th percentile %.2f ms, "
                    "max %.2f ms\n",
                    queries, percentile(shown, 0.0), percentile(shown, 0.5), percentile(shown, 0.99), percentile(shown, 1.0));
        std::printf("  and drawn: min %.2f ms, median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n", percentile(drawn, 0.0),
                    percentile(drawn, 0.5), percentile(drawn, 0.99), percentile(drawn, 1.0));
        // Up to 100000 contacts the 99th percentile may reach 10 ms, above that 20 ms; 250000
        // contacts are thus judged against 20.
        const double aim = contacts > 100000 ? 20 : 10;
        bench::summary("contacts: keystroke to list shown, " + std::to_string(contacts), "p99 " + bench::number(aim) + " ms", "-",
                       {percentile(shown, 0.0), percentile(shown, 0.5), percentile(shown, 1.0)}, "ms",
                       "p99 " + bench::number(percentile(shown, 0.99)) + " ms", bench::verdict(percentile(shown, 0.99) <= aim));
        for (int len = 1; len <= 4; ++len)
            std::printf("  %d letter(s): %zu prefixes, median %.2f ms, 99th percentile %.2f ms\n", len,
                        shownBy[len].size(), percentile(shownBy[len], 0.5), percentile(shownBy[len], 0.99));
        bench::printPeakMemory();
        window.reset();
    });
    // A rescan after one folder changed: the engine starts again on its store.
    script.then([&] {
        // The engine is closed before the contact is added, so the change happens while it is
        // stopped and has to be found by the next start.
        engine.close();
        DevAddress added;
        added.displayName = QStringLiteral("Neu Hinzu");
        added.texts[ADDR_TAG_EMAIL] = QStringLiteral("neu.hinzu@bench.example");
        // Takes a folder from the middle, number 5 of 0 to 9. The index is valid for a single
        // folder too, as 1 / 2 gives 0.
        DevAddressFixture::storeAddress(store, folders[folderCount / 2], added);
        // The clock starts only after the contact is stored, so the writing is not part of the
        // rescan time.
        const auto rescanStart = Clock::now();
        engine.start(account);
        if (!engine.waitForPhase(ContactPhase::Steady, std::chrono::hours(1))) {
            std::fprintf(stderr, "the rescan did not end\n");
            return false;
        }
        std::printf("rescan with one changed folder (%d contacts): %.2f s\n", contacts / folderCount + 1, seconds(rescanStart));
        return true;
    });
    const int code = script.exec();
    // Reached whether the script succeeded or not. The engine closes first, while its account is
    // still logged on, and the server that both talk to stops last.
    engine.close();
    account->logoff();
    server.stop();
    if (code == 0)
        bench::printPeakMemory();
    return code;
}
