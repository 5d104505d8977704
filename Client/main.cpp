// Qorvel Client.
//
//   qorvel-client [--server HOST] [--port N] [--user LOGIN] [--password PASSWORD] [--screenshot FILE]
//                 [--print-shown] [--report-first-rows] [--quit-after-logon]
//
// With --server the saved profile of that server is made or updated before the logon (as the connect
// dialog would), so that scripts can start the client against a server of their choice. With
// --screenshot the program writes a picture of its main window to FILE once the start folder's first
// screen of rows is drawn and the reading pane shows the selected item (at most 15 s after the
// start folder was chosen), and ends; with --print-shown it also prints one line
// "qorvel-client: shown: <subject>" per row the list shows and "qorvel-client: reading: <subject>".
//
// For benchmarks: --report-first-rows prints "qorvel-client: first rows drawn after <ms> ms" (time since
// the program started) when the message list first paints a screen of loaded rows; --quit-after-logon
// prints "qorvel-client: logged on after <ms> ms" right after the logon and ends without a window.
#include "Client/Application.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationWindow.h"
#include "Client/CustomControls/LazyIconStyle.h"
#include "Client/Categories/FontCustom.h"
#include "Client/Categories/IconTheme.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/InstallServices.h"
#include "Client/LoginFlow.h"
#include "Client/MainWindow/MainViewReport.h"
#include "Client/SoundModule.h"
#include "Client/WebViewsModule.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

void storeProfile(const QCommandLineParser& args)
{
    const QString server = args.value(QStringLiteral("server"));
    std::unique_ptr<ServerEntry> profile;
    ServerEntryList saved;
    Settings::getLastServerEntries(&saved);
    for (const auto& entry : saved)
        if (entry && entry->getServer() == server)
            profile = std::make_unique<ServerEntry>(*entry);
    if (!profile)
        profile = std::make_unique<ServerEntry>(CLoginFlow::newProfile(server, QString(), QString(), true));
    if (args.isSet(QStringLiteral("port")))
        profile->setPortstring(args.value(QStringLiteral("port")));
    if (args.isSet(QStringLiteral("user")))
        profile->setLogin(args.value(QStringLiteral("user")));
    if (args.isSet(QStringLiteral("password"))) {
        profile->setPassword(args.value(QStringLiteral("password")));
        profile->setSafePassword(true);
    }
    Settings::setLastServer(profile.get());
}

// The first touch of a fresh page of memory is dear (several microseconds on a virtual machine), and
// the start makes over a thousand: the heap and the window's backing store. A helper thread takes a
// block of the heap, touches its pages and gives it back, so that the main thread finds them ready;
// blocks up to the size of a large window come from the heap too, where they find the warm pages.
void warmHeap()
{
    constexpr size_t kBytes = size_t(6) << 20;
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    auto* block = static_cast<char*>(std::malloc(kBytes));
    if (!block)
        return;
    std::thread([block] {
        const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        char* from = block + ((page - reinterpret_cast<uintptr_t>(block) % page) % page);
        char* const end = block + kBytes;
        if (from < end) {
            // The pages made in one call; the touch of each still pays what is left.
            madvise(from, size_t(end - from) / page * page, MADV_POPULATE_WRITE);
            for (; from < end; from += page)
                *from = 0;
        }
        std::free(block);
    }).detach();
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    warmHeap();
    FontCustom::readConfigurationAhead();
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    // The web engine's sandbox cannot start for root (a container, a test machine): the reading
    // pane's body view would take the program down with it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine starts from its module, after the application: it shares its OpenGL contexts
    // only when asked before, and draws in software (see RegisterWebSchemes) only when told before.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QApplication::setStyle(new LazyIconStyle);
    useDistributionIconTheme();
    QApplication::setApplicationName(QStringLiteral("qorvel-client"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser args;
    args.addHelpOption();
    args.addOptions({{QStringLiteral("server"), QStringLiteral("The server to log on to."), QStringLiteral("host")},
                     {QStringLiteral("port"), QStringLiteral("The server's port."), QStringLiteral("port")},
                     {QStringLiteral("user"), QStringLiteral("The login name."), QStringLiteral("login")},
                     {QStringLiteral("password"), QStringLiteral("The password."), QStringLiteral("password")},
                     {QStringLiteral("screenshot"), QStringLiteral("Write a picture of the main window and end."),
                      QStringLiteral("file")},
                     {QStringLiteral("print-shown"), QStringLiteral("With --screenshot: print the subjects shown.")},
                     {QStringLiteral("report-first-rows"), QStringLiteral("Print when the first rows are drawn.")},
                     {QStringLiteral("quit-after-logon"), QStringLiteral("End right after the logon.")}});
    args.process(app);
    if (args.isSet(QStringLiteral("server")))
        storeProfile(args);

    const bool sounds = InstallLazySound();
    CApplicationDelegate delegate;
    InstallClientServices(delegate);
    const bool webViews = InstallLazyWebViews(delegate);
    delegate.applicationWillFinishLaunching();
    delegate.end().installEndSignals();

    const auto say = [](const QString& line) {
        std::fprintf(stdout, "qorvel-client: %s\n", qPrintable(line));
        std::fflush(stdout);
    };
    if (args.isSet(QStringLiteral("quit-after-logon"))) {
        // The point between the logon and the window: the program ends there as after a started update.
        delegate.services().checkUpdates = [&](bool) {
            say(QStringLiteral("logged on after %1 ms").arg(sinceStart.elapsed()));
            return true;
        };
    }
    auto* probe = new FirstRowsProbe([] { return GetMainView(); }, &delegate);
    // The modules come once the first rows are on screen: the sound output first, which a sound of
    // new mail may wait for, then the web views, which the first web view need no longer wait for.
    if (sounds)
        QObject::connect(probe, &FirstRowsProbe::firstRowsDrawn, &delegate, [] { LoadSound(); }, Qt::QueuedConnection);
    if (webViews)
        QObject::connect(probe, &FirstRowsProbe::firstRowsDrawn, &delegate,
                         [] { LoadWebViews(); }, Qt::QueuedConnection);
    if (args.isSet(QStringLiteral("report-first-rows")))
        QObject::connect(probe, &FirstRowsProbe::firstRowsDrawn, &delegate,
                         [&] { say(QStringLiteral("first rows drawn after %1 ms").arg(sinceStart.elapsed())); });

    const QString screenshot = args.value(QStringLiteral("screenshot"));
    const bool printShown = args.isSet(QStringLiteral("print-shown"));
    if (!screenshot.isEmpty()) {
        // Once the start folder's rows are drawn and the reading pane shows the selected item (or the
        // time is up), a picture and the end.
        auto* poll = new QTimer(&delegate);
        auto limit = std::make_shared<QElapsedTimer>();
        auto shot = std::make_shared<bool>(false);
        QObject::connect(poll, &QTimer::timeout, &delegate, [&, poll, limit, shot, probe, printShown] {
            IMainView* view = GetMainView();
            const bool ready = probe->done() && MainViewPreviewIdle(view) && !MainViewPreviewSubject(view).isEmpty();
            if (*shot || (!ready && limit->elapsed() <= 15000))
                return;
            *shot = true;
            poll->stop();
            if (printShown) {
                for (const QString& subject : MainViewShownSubjects(view))
                    say(QStringLiteral("shown: ") + subject);
                say(QStringLiteral("reading: ") + MainViewPreviewSubject(view));
            }
            CMainClientWindow* window = delegate.window().mainWindow();
            const bool saved = window && window->grab().save(screenshot);
            say(QStringLiteral("%1 %2").arg(saved ? QStringLiteral("wrote") : QStringLiteral("could not write"), screenshot));
            delegate.end().requestTerminate();
        });
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &delegate, [poll, limit, shot](const BusNotification& n) {
            if (n.message() != JixMessage::SelectFolder || poll->isActive() || *shot)
                return;
            limit->start();
            poll->start(100);
        });
    }

    int status = 0;
    QTimer::singleShot(0, &delegate, [&] {
        if (!delegate.applicationDidFinishLaunching())
            delegate.end().onTerminate();
    });
    status = app.exec();
    return status;
}
