#include "Client/WebViews/WebSchemes.h"

#include <QRegularExpression>

#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/SessionWorker.h"
#include "Platform/ResourceTable.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/Contacts/ContactManager.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiAccount.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QTimer>
#include <QWebEngineUrlScheme>

#include <atomic>

namespace {

// Server reads for a view come before list loads of the same worker.
constexpr int kReadPriority = 1;
// How long a sender's picture is waited for, and the sheet cell shown without one.
constexpr int kSenderPictureWaitMs = 61'000;
constexpr uint32_t kSenderPlaceholderCell = 37;

const char* const kDataSchemes[] = {"cid", "qvfile", "res", "qvasync", "qvise-0tx"};

void answer(const QPointer<QWebEngineUrlRequestJob>& job, const QByteArray& mimeType, const QByteArray& body)
{
    if (!job)
        return;
    auto* buffer = new QBuffer(job.data());
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType, buffer);
}

void refuse(const QPointer<QWebEngineUrlRequestJob>& job)
{
    if (job)
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

// Reads on the view's worker and answers on the GUI thread; a session that changed in between, or
// no session at all, fails the request so that the view never waits for ever.
void serveFromServer(QWebEngineUrlRequestJob* job, const QPointer<CSessionWorker>& worker,
                     std::function<QByteArray(CAccount&)> read, bool image)
{
    const QPointer<QWebEngineUrlRequestJob> guarded(job);
    if (!worker) {
        refuse(guarded);
        return;
    }
    struct Answer
    {
        QByteArray mimeType;
        QByteArray body;
    };
    const bool started = worker->run<Answer>(
        kReadPriority,
        [read = std::move(read), image](CAccount& session) {
            Answer a;
            const QByteArray bytes = read(session);
            if (image)
                a.body = WebShowableImage(bytes, &a.mimeType);
            else {
                a.body = bytes;
                a.mimeType = QByteArrayLiteral("text/html");
            }
            return a;
        },
        [guarded](Answer a) { answer(guarded, a.mimeType, a.body); }, [guarded] { refuse(guarded); });
    if (!started)
        refuse(guarded);
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}

// A sender's picture cropped to 32 × 32, or the sheet's placeholder when there is none.
void answerSenderPicture(const QPointer<QWebEngineUrlRequestJob>& job, const QImage& picture)
{
    answer(job, QByteArrayLiteral("image/png"),
           pngOf(picture.isNull() ? CImageToolbar::newBitmap32FromIndex(kSenderPlaceholderCell)
                                  : ImageCustom::imageCroppedToFitSize(picture, QSize(32, 32))));
}

// The contact engine answers on its own thread; the answer goes to the GUI thread, once, and a
// picture that has not come within the wait is answered with the placeholder.
class SenderPictureGetter final : public IContactManagerImageCallback
{
public:
    explicit SenderPictureGetter(QPointer<QWebEngineUrlRequestJob> job)
        : m_job(std::move(job))
    {
    }
    void imageAvailable(const std::shared_ptr<CApiAddressItem>&, const QString&, const QString&, const std::any&) override {}
    void imageDataAvailable(const std::optional<QByteArray>& data, const QString&, const std::any&) override
    {
        QImage picture;
        if (data && !data->isEmpty())
            picture.loadFromData(*data);
        finish(picture);
    }
    void finish(const QImage& picture)
    {
        if (m_answered.exchange(true))
            return;
        QMetaObject::invokeMethod(qApp, [job = m_job, picture] { answerSenderPicture(job, picture); }, Qt::QueuedConnection);
    }

private:
    QPointer<QWebEngineUrlRequestJob> m_job;
    std::atomic<bool> m_answered{false};
};

}  // namespace

void RegisterWebSchemes()
{
    // Without the sandbox (run as root: a container, a test machine), the engine's zygote forks every
    // renderer and reaps each one that ends. On a busy machine that reaping can spin for minutes in the
    // kernel's cache of /proc entries, and no renderer starts meanwhile: a composer's body never loads.
    // Each renderer then starts on its own instead, and the engine's own process reaps it.
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if ((qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || engineFlags.contains("--no-sandbox"))
        && !engineFlags.contains("--no-zygote")) {
        if (!engineFlags.isEmpty())
            engineFlags += ' ';
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags + "--no-zygote");
    }
    // The web views draw their frames in software into the window's own backing store. With the
    // default graphics path, the first web view turns the whole window's composition over to OpenGL
    // for good: on a machine without a graphics card (a software OpenGL) every later repaint of the
    // window, a glowing button's included, then costs a large part of a core, even once no web view is
    // left. A developer may still choose another path in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QWebEngineUrlScheme view(kViewScheme);
    view.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    view.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(view);
    for (const char* name : kDataSchemes) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

bool CWebRequestGuard::allowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(kViewScheme) || scheme == QLatin1String("data"))
        return true;
    for (const char* name : kDataSchemes)
        if (scheme == QLatin1String(name))
            return true;
    return false;
}

void CWebRequestGuard::allowRemotePictures(const QString& token, bool on)
{
    const QMutexLocker hold(&m_lock);
    if (on)
        m_remotePictures.insert(token);
    else
        m_remotePictures.remove(token);
}

bool CWebRequestGuard::remotePicturesAllowed(const QString& token) const
{
    const QMutexLocker hold(&m_lock);
    return m_remotePictures.contains(token);
}

void CWebRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Link schemes are navigations the page catches; everything else outside ours is remote.
    if (allowed(info.requestUrl()) || IsLinkScheme(SchemeOf(info.requestUrl().toString())))
        return;
    // A picture of a view whose user asked for them, and only of the view's own document.
    const QString scheme = info.requestUrl().scheme().toLower();
    const QUrl page = info.firstPartyUrl();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage &&
        page.scheme().compare(QLatin1String(kViewScheme), Qt::CaseInsensitive) == 0 && remotePicturesAllowed(page.host()))
        return;
    info.block(true);
    Q_EMIT blocked(info.requestUrl());
}

bool HasRemotePictures(const QString& html)
{
    static const QRegularExpression remote(
        QStringLiteral(R"((?:\b(?:src|srcset|background|poster)\s*=\s*["']?|url\(\s*["']?)\s*(?:https?:)?//)"),
        QRegularExpression::CaseInsensitiveOption);
    return remote.match(html).hasMatch();
}

QString CWebSchemeHandler::add(WebViewSource source)
{
    const QString token = QStringLiteral("v%1").arg(++m_next);
    m_views.insert(token, Entry{std::move(source), {}});
    return token;
}

void CWebSchemeHandler::update(const QString& token, WebViewSource source)
{
    const auto it = m_views.find(token);
    if (it != m_views.end())
        it->source = std::move(source);
}

void CWebSchemeHandler::remove(const QString& token) { m_views.remove(token); }

void CWebSchemeHandler::allowLocalFile(const QString& token, const QString& path)
{
    const auto it = m_views.find(token);
    if (it != m_views.end() && !it->inserted.localFiles.contains(path))
        it->inserted.localFiles.append(path);
}

void CWebSchemeHandler::allowItemPictures(const QString& token, const QString& itemStem)
{
    const auto it = m_views.find(token);
    if (it != m_views.end() && !itemStem.isEmpty() && !it->inserted.itemStems.contains(itemStem, Qt::CaseInsensitive))
        it->inserted.itemStems.append(itemStem);
}

InsertedPictures CWebSchemeHandler::insertedPictures(const QString& token) const
{
    const auto it = m_views.constFind(token);
    return it == m_views.cend() ? InsertedPictures{} : it->inserted;
}

const CWebSchemeHandler::Entry* CWebSchemeHandler::entryOf(const QWebEngineUrlRequestJob* job) const
{
    const QUrl origin = job->initiator();
    if (origin.scheme() != QLatin1String(kViewScheme))
        return nullptr;
    const auto it = m_views.constFind(origin.host());
    return it == m_views.cend() ? nullptr : &*it;
}

void CWebSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QPointer<QWebEngineUrlRequestJob> guarded(job);
    if (url.scheme() == QLatin1String(kViewScheme)) {
        const auto it = m_views.constFind(url.host());
        if (it == m_views.cend())
            refuse(guarded);
        else
            answer(guarded, QByteArrayLiteral("text/html;charset=utf-8"),
                   QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body></body></html>"));
        return;
    }
    const Entry* entry = entryOf(job);
    const QString text = url.toString(QUrl::FullyEncoded);
    const UrlScheme scheme = SchemeOf(text);
    if (!entry || !SchemeServedTo(scheme, entry->source.role)) {
        refuse(guarded);
        return;
    }
    switch (scheme) {
    case UrlScheme::Cid:
        if (!entry->source.cid) {
            answer(guarded, QByteArrayLiteral("application/octet-stream"), {});
            return;
        }
        entry->source.cid(text, [guarded](QByteArray bytes) {
            QByteArray mimeType;
            const QByteArray body = WebShowableImage(bytes, &mimeType);
            answer(guarded, mimeType, body);
        });
        return;
    case UrlScheme::QvFile: {
        const std::optional<QString> path = QvFilePath(text);
        QFile file(path.value_or(QString()));
        if (!path || !entry->inserted.localFiles.contains(*path) || !file.open(QIODevice::ReadOnly)
            || !ServedFileSize(file.size())) {
            refuse(guarded);
            return;
        }
        QByteArray mimeType;
        const QByteArray body = WebShowableImage(file.readAll(), &mimeType);
        answer(guarded, mimeType, body);
        return;
    }
    case UrlScheme::Res: {
        // The two pictures the resource tables name are drawn by the program's picture maker.
        const QString name = ResourceImageName(text);
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/qorvel/images/") + name);
        QByteArray mimeType = QByteArrayLiteral("image/png");
        QByteArray body;
        if (!name.isEmpty() && file.open(QIODevice::ReadOnly))
            body = WebShowableImage(file.readAll(), &mimeType);
        answer(guarded, mimeType, body);
        return;
    }
    case UrlScheme::Qvise0tx: {
        const QviseRequest request = ParseQvise0tx(text);
        if (request.kind == QviseRequest::None || !ServerPathOfItem(request.path, entry->source.itemStem)) {
            refuse(guarded);
            return;
        }
        if (request.kind == QviseRequest::File)
            serveFromServer(
                job, entry->source.worker,
                [path = request.path](CAccount& s) {
                    const std::shared_ptr<CApiAccount> api = s.getApiAccount();
                    return api ? ReadServedFile(*api, path) : QByteArray();
                },
                true);
        else
            serveFromServer(
                job, entry->source.worker,
                [path = request.path, number = request.property](CAccount& s) {
                    const std::shared_ptr<CApiAccount> api = s.getApiAccount();
                    return api ? ReadServedProperty(api->getApiHandle().get(), path, number) : QByteArray();
                },
                false);
        return;
    }
    case UrlScheme::QvAsync: {
        const std::optional<QString> address = QvAsyncAddress(text);
        CAccount* session = entry->source.worker ? entry->source.worker->session() : nullptr;
        const std::shared_ptr<CApiContactManager> contacts =
            session ? std::dynamic_pointer_cast<CApiContactManager>(session->contacts().copyContactManager()) : nullptr;
        if (!address || !contacts) {
            answerSenderPicture(guarded, {});
            return;
        }
        const auto getter = std::make_shared<SenderPictureGetter>(guarded);
        // 1: nothing was asked, so no answer will come.
        if (contacts->getAddressImage(nullptr, true, *address, {}, getter) == 0)
            QTimer::singleShot(kSenderPictureWaitMs, job, [getter] { getter->finish({}); });
        else
            getter->finish({});
        return;
    }
    default:
        refuse(guarded);
        return;
    }
}

QByteArray ImageMimeType(const QByteArray& bytes)
{
    static const QMimeDatabase db;
    return db.mimeTypeForData(bytes).name().toLatin1();
}

QByteArray WebShowableImage(const QByteArray& bytes, QByteArray* mimeType)
{
    const QByteArray type = ImageMimeType(bytes);
    if (type != "image/tiff") {
        *mimeType = type;
        return bytes;
    }
    QImage image;
    QByteArray png;
    if (image.loadFromData(bytes, "TIFF")) {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
    }
    *mimeType = QByteArrayLiteral("image/png");
    return png;
}

QStringList SpellCheckLanguages(const QStringList& dictionaries, const QString& localeName)
{
    if (dictionaries.isEmpty())
        return {};
    const QString wanted = QString(localeName).replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString language = wanted.section(QLatin1Char('-'), 0, 0);
    for (const QString& name : dictionaries)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return {name};
    for (const QString& name : dictionaries)
        if (!language.isEmpty() && name.section(QLatin1Char('-'), 0, 0).compare(language, Qt::CaseInsensitive) == 0)
            return {name};
    // The program's texts are English: without a dictionary of the user's language, English checks.
    for (const QString& name : dictionaries)
        if (name.startsWith(QLatin1String("en-"), Qt::CaseInsensitive))
            return {name};
    return {dictionaries.first()};
}

namespace {

// The dictionaries made from the distribution's (share/qorvel/qtwebengine_dictionaries), unless the
// environment names a folder of its own; set before the engine makes its first profile.
void findSpellingDictionaries()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(ResourceTable::resourceDir() + QStringLiteral("/qtwebengine_dictionaries")));
}

void useSpellingDictionaries(QWebEngineProfile& profile)
{
    const QDir folder(qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH"));
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.bdic")}, QDir::Files, QDir::Name))
        names << file.completeBaseName();
    const QStringList languages = SpellCheckLanguages(names, QLocale::system().name());
    if (languages.isEmpty())
        return;
    // Whether it checks is the editors' setting (they switch it when they are made).
    profile.setSpellCheckLanguages(languages);
}

struct Profile
{
    QWebEngineProfile* profile = nullptr;
    CWebSchemeHandler* schemes = nullptr;
    CWebRequestGuard* guard = nullptr;
};

Profile& profile()
{
    static Profile p = [] {
        Profile made;
        findSpellingDictionaries();
        // Off the record: nothing of received content is kept on disk.
        made.profile = new QWebEngineProfile(qApp);
        made.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made.schemes = new CWebSchemeHandler(made.profile);
        made.guard = new CWebRequestGuard(made.profile);
        made.profile->setUrlRequestInterceptor(made.guard);
        useSpellingDictionaries(*made.profile);
        made.profile->installUrlSchemeHandler(kViewScheme, made.schemes);
        for (const char* name : kDataSchemes)
            made.profile->installUrlSchemeHandler(name, made.schemes);
        return made;
    }();
    return p;
}

}  // namespace

QWebEngineProfile* WebProfile() { return profile().profile; }
CWebSchemeHandler* WebSchemes() { return profile().schemes; }
CWebRequestGuard* WebGuard() { return profile().guard; }
