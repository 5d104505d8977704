#pragma once
// The program's own URL schemes in its web views. Every web view shares one profile that keeps
// nothing on disk, blocks every request outside our schemes and "data:", and answers our schemes
// itself. A view's document is served under "qvview://<token>/", so that each request of the view
// names the view it belongs to and gets only what belongs to that view.
#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/ClientContentViews/URLSchemes.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QMutex>
#include <QSet>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

class CSessionWorker;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

inline constexpr char kViewScheme[] = "qvview";

// Registers the schemes with the web engine, has the web views draw in software and, without the
// engine's sandbox, start each renderer on its own (see there); must run before the QApplication is made.
void RegisterWebSchemes();

// What a view answers for its own requests. The owner of a view fills it; every callback is optional.
struct WebViewSource
{
    ViewRole role = ViewRole::Display;
    // The bytes of a "cid:" resource (the whole URL is given); `reply` may be called later, once.
    std::function<void(const QString& url, std::function<void(QByteArray)> reply)> cid;
    // The stem of the shown item: "qvise-0tx:" serves only its files and properties.
    QString itemStem;
    // The session's worker that reads server files and properties; none serves nothing.
    QPointer<CSessionWorker> worker;
};

// A request that the guard refused, for tests and diagnostics.
class CWebRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool allowed(const QUrl& url);
    // The user of the view (its token) chose to see the pictures from the Internet of what it shows
    // now; nothing else remote is ever loaded.
    void allowRemotePictures(const QString& token, bool on);
    bool remotePicturesAllowed(const QString& token) const;
Q_SIGNALS:
    void blocked(const QUrl& url);

private:
    mutable QMutex m_lock;
    QSet<QString> m_remotePictures;
};

// Whether HTML asks for pictures from the Internet (sources and backgrounds of "http:" or "https:").
bool HasRemotePictures(const QString& html);

class CWebSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // A token for the view's source; the source is served until it is removed.
    QString add(WebViewSource source);
    void update(const QString& token, WebViewSource source);
    void remove(const QString& token);
    // Local files an editor's user put into it, served by "qvfile:" to that editor only.
    void allowLocalFile(const QString& token, const QString& path);
    // A stored item whose attachment pictures the editor's user brought in (a quoted mail, a text module).
    void allowItemPictures(const QString& token, const QString& itemStem);
    // What the editor's user put into it: the only pictures besides the item's own that leave with it.
    InsertedPictures insertedPictures(const QString& token) const;

private:
    struct Entry
    {
        WebViewSource source;
        InsertedPictures inserted;
    };
    const Entry* entryOf(const QWebEngineUrlRequestJob* job) const;
    QHash<QString, Entry> m_views;
    uint64_t m_next = 0;
};

// The spelling language of the dictionaries there are (their names, such as "en-US"): the user's
// locale, else a dictionary of the locale's language, else English, else the first; none without any.
QStringList SpellCheckLanguages(const QStringList& dictionaries, const QString& localeName);

// The profile of every web view of the process, with the guard and the scheme handler installed, and
// spelling checked with the program's dictionaries.
QWebEngineProfile* WebProfile();
CWebSchemeHandler* WebSchemes();
CWebRequestGuard* WebGuard();

// Pictures the engine cannot show (TIFF) become PNG; other bytes are passed on with their type.
QByteArray ImageMimeType(const QByteArray& bytes);
QByteArray WebShowableImage(const QByteArray& bytes, QByteArray* mimeType);
