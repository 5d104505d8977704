// The body of the catalogue's download (see Client/News/CatalogueDownload.h).
#include "Client/News/CatalogueDownload.h"
#include "Client/News/RSSCatalogue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

void CatalogueDownload::start(const QUrl& url, QObject* owner, Done done)
{
    // The owner takes the manager, and the manager its reply: deleting the owner ends both.
    auto* network = new QNetworkAccessManager(owner);
    // Exactly the one address; no redirect elsewhere.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > RSSCatalogue::kMaxAnswerBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, network, [network, reply, done = std::move(done)]() mutable {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<QByteArray> answer;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            answer = reply->read(RSSCatalogue::kMaxAnswerBytes + 1);
        // An answer that came at once is whole before its progress is told: the abort came too late.
        if (answer && answer->size() > RSSCatalogue::kMaxAnswerBytes)
            answer.reset();
        // The reply is still in its signal: the manager and the reply go once it has left.
        network->deleteLater();
        const Done call = std::move(done);
        call(std::move(answer));
    });
}
