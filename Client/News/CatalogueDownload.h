#pragma once
// The feed catalogue's download. Its body (Client/News/Net/) goes with the web views' module, which
// links the network library anyway: the program starts without that library, and the module puts the
// download in place here.
#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

namespace CatalogueDownload {

using Done = std::function<void(std::optional<QByteArray> answer)>;
using Start = std::function<void(const QUrl& url, QObject* owner, Done done)>;

// Empty until the module is in place; in the program a stand-in that loads it.
Start& installed();

// Asks for `url` and hands `done` the answer, later, in the owner's thread: nothing when the request
// failed, was answered with a redirect or an error, or grew beyond RSSCatalogue::kMaxAnswerBytes.
// Deleting `owner` ends the download, and `done` is not called; `done` itself ends the owner with
// deleteLater(), as the answer's signal is still under way.
void start(const QUrl& url, QObject* owner, Done done);

}  // namespace CatalogueDownload
