// Addresses of the program's URL schemes as received HTML writes them: the scheme, the resource
// image name, the "qvise-0tx" forms, the "qvasync" address, the local file and the link targets.
// Every answer must come from the text itself: names from the two tables, paths and targets that
// are part of the decoded text, never the refused property.
#include "Client/ClientContentViews/URLSchemes.h"
#include "FuzzSession.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void check(const QString& url)
{
    const UrlScheme scheme = SchemeOf(url);
    require(scheme == UrlScheme::None || url.startsWith(SchemeName(scheme) + u':', Qt::CaseInsensitive));

    const QString name = ResourceImageName(url);
    require(name.isEmpty() || name == QStringLiteral("header.png") || name == QStringLiteral("processed_by_qorvel.png"));

    const std::optional<QString> decoded = PercentDecodedUtf8(url);
    if (decoded) {
        // What decodes reads back the same after encoding it again.
        require(PercentDecodedUtf8(QString::fromLatin1(QUrl::toPercentEncoding(*decoded))) == decoded);
    }

    const QviseRequest qvise = ParseQvise0tx(url);
    if (qvise.kind != QviseRequest::None) {
        require(decoded.has_value());
        require(decoded->contains(qvise.path));
        require(qvise.property >= 0 && qvise.property != kRefusedProperty);
    }

    if (const std::optional<QString> address = QvAsyncAddress(url))
        require(!address->isEmpty());
    if (const std::optional<QString> file = QvFilePath(url))
        require(scheme == UrlScheme::QvFile && file->startsWith(u'/') && !file->contains(QChar(0)));
    if (const std::optional<LinkAction> link = ParseLink(url))
        require(IsLinkScheme(scheme) && decoded && decoded->endsWith(link->target));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    // The first byte picks a scheme to put in front, so that every parser sees deep inputs.
    static const char* const prefixes[] = {"", "cid:", "qvfile://", "res://qvwin32.exe/GIF/GIF", "res://qvwin32.exe/PNG/PNG",
                                           "qvasync:AddressImage?email=", "qvise-0tx:", "qvise-0tx:$*$", "mailto:",
                                           "phone:", "sms:", "fax:"};
    if (size == 0)
        return 0;
    const char* prefix = prefixes[data[0] % (sizeof(prefixes) / sizeof(prefixes[0]))];
    const QString url = QString::fromLatin1(prefix) +
                        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    check(url);
    return 0;
}
