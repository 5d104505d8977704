#include "PelquinSendora/FaxPreview.h"

#include "Common/Notification.h"
#include "PelquinSendora/PrintJob.h"
#include "QVAPI/foundation/PcxTiff.h"

#include <QDesktopServices>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace FaxPreview {

namespace {

// The page files are made by the printer daemon: one is never larger than this.
constexpr qint64 kMaxPageFile = 64 * 1024 * 1024;

bool convertPage(const QString& page, const QString& tiffPath)
{
    QFile in(page);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxPageFile)
        return false;
    // The printer daemon draws a page's rows as densely as its columns: fine mode.
    const QByteArray tiff = PCXTiff::convertBwPcxDataToTiff(in.readAll(), PCXTiff::FaxResolution::Fine);
    if (tiff.isEmpty() || in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(tiffPath);
    return out.open(QIODevice::WriteOnly) && out.write(tiff) == tiff.size() && out.commit();
}

void removeAll(const QStringList& files)
{
    for (const QString& f : files)
        QFile::remove(f);
}

}  // namespace

Opener& opener()
{
    static Opener open = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return open;
}

QString makePreview(const QStringList& pages)
{
    if (pages.isEmpty())
        return QString();
    const int count = int(pages.size());
    PostMainThreadMessage(kProgressMessage, count, 0);
    QStringList pictures;
    for (const QString& page : pages) {
        const QString picture = previewPageOf(page);
        if (!convertPage(page, picture)) {
            removeAll(pictures);
            return QString();
        }
        pictures += picture;
        // Of the whole, so that a job of more than 100 pages moves the bar too.
        PostMainThreadMessage(kProgressMessage, count, int(pictures.size() * 100 / count));
    }
    const QString joined = previewJoinedOf(pages.first());
    const bool ok = PCXTiff::joinTiffFiles(pictures, joined);
    if (!ok || count > 1)
        removeAll(pictures);
    return ok ? joined : QString();
}

}  // namespace FaxPreview
