/*
 * Builds a news source from a configuration entry and chooses its picture: an icon file or the
 * news symbol for a feed, a special folder's picture or the folder cell for a folder. Pictures are
 * obtained first and stored under the image lock afterwards, so a reader on another thread waits
 * only for an assignment. The folder picture depends on the descriptor, which the constructor
 * leaves null, so setArchiveDescriptor has to come before setFolderImage.
 */
#include "Client/News/RSSSource.h"

#include "Client/Account.h"
#include "Client/AccountFeeds.h"
#include "Client/AccountFiles.h"
#include "Client/News/MakerSites.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/items/CallConnection.h"

#include <QUrl>

#include <algorithm>

namespace {

std::mutex g_symbolImageLock;
CRSSSource::ArchiveSymbolImageFunction g_symbolImage;

QImage archiveSymbolImage(int32_t symbol)
{
    // The function is copied out and called after the lock is released, so a slow picture lookup
    // blocks no other thread and the function may itself call the setter without a deadlock.
    CRSSSource::ArchiveSymbolImageFunction function;
    {
        std::lock_guard lock(g_symbolImageLock);
        function = g_symbolImage;
    }
    return function ? function(symbol) : QImage();
}

// The feed-icon folder prepared for file access, without a closing backslash; empty without one.
QString feedIconFolder(const CAccount& account)
{
    QString folder;
    account.getSpecialArchive(SpecialArchive::SysPath131, folder);
    QString prepared;
    account.files().checkMakeLocalPath(folder, prepared);
    // setIconPath adds its own backslash before the file name, so "Icons\\" becomes "Icons" here;
    // a path of nothing but backslashes ends up empty and counts as no folder.
    while (prepared.endsWith(QLatin1Char('\\')))
        prepared.chop(1);
    return prepared;
}

}  // namespace

void CRSSSource::setArchiveSymbolImageFunction(ArchiveSymbolImageFunction function)
{
    std::lock_guard lock(g_symbolImageLock);
    g_symbolImage = std::move(function);
}

CRSSSource::CRSSSource(const CRSSServerConfigEntry& entry, CAccount* account)
    : m_strFeedName(entry.getTitle()),
      m_strUrl(entry.getUrl()),
      m_fIsArchive(entry.isArchive()),
      m_fHideVisited(entry.isHideVisited()),
      m_fDisabled(entry.getDisabled()),
      m_nNumber(entry.getRank()),
      m_nFeedType(entry.getType()),
      m_dwFlags(entry.getStatus())
{
    // The result is ignored: a feed without an icon file starts with a null picture, and a folder
    // source gets its picture later from setFolderImage.
    if (!m_fIsArchive)
        setIconPath(m_strUrl, account);
}

QString CRSSSource::iconFileName(const QString& url)
{
    QString name = QUrl(url).host();
    if (name.isEmpty()) {
        // QUrl finds no host in an address without a scheme, so the text is cut at whichever stop
        // comes first: "host:80/feed" has ":" at 4 and "/" at 7 and gives "host".
        qsizetype end = url.size();
        for (const QLatin1Char stop : {QLatin1Char('/'), QLatin1Char(':')})
            if (const qsizetype at = url.indexOf(stop); at >= 0)
                end = std::min(end, at);
        name = url.left(end);
    }
    // The name becomes a file of the server's folder: nothing that leaves it or names several files.
    const bool unsafe = name == QLatin1String(".") || name == QLatin1String("..")
                        || std::any_of(name.cbegin(), name.cend(), [](QChar c) {
                               return c.unicode() < 0x20 || c == u'\\' || c == u'*' || c == u'?';
                           });
    return unsafe ? QString() : name;
}

bool CRSSSource::setIconPath(const QString& url, CAccount* account)
{
    {
        // Cleared before the early returns below, so that a failed load does not leave the icon of
        // the previous address.
        std::lock_guard lock(m_imageLock);
        m_hIcon = QImage();
    }
    if (!account)
        return false;
    const QString folder = feedIconFolder(*account);
    if (folder.isEmpty())
        return false;
    if (url.startsWith(MakerSites::kCommunityWebAddress, Qt::CaseInsensitive)) {
        bool failure = false;
        const QImage icon =
            account->feeds().newLoadIcon(folder + QLatin1Char('\\') + MakerSites::kNewsHost + QStringLiteral(".ico"), &failure);
        // A null picture from the maker's file does not end the search; the file named after the
        // host is tried next.
        if (!icon.isNull()) {
            std::lock_guard lock(m_imageLock);
            m_hIcon = icon;
            return !failure;
        }
    }
    const QString name = iconFileName(url);
    if (name.isEmpty())
        return false;
    bool failure = false;
    const QImage icon = account->feeds().newLoadIcon(folder + QLatin1Char('\\') + name + QStringLiteral(".ico"), &failure);
    std::lock_guard lock(m_imageLock);
    // Stored even when null. The default-symbol flag is not touched here, unlike in setIcon and
    // setRSSImage.
    m_hIcon = icon;
    return !failure;
}

void CRSSSource::setIcon(const QImage& icon)
{
    if (icon.isNull())
        return;
    std::lock_guard lock(m_imageLock);
    m_hIcon = icon;
    m_fRSSImage = false;
}

void CRSSSource::setRSSImage()
{
    const QImage symbol = CImageToolbar::newSymbolImageFromIndex(kNewsSymbolCell);
    std::lock_guard lock(m_imageLock);
    m_hIcon = symbol;
    m_fRSSImage = true;
}

void CRSSSource::setFolderImage(const CAccount* account)
{
    QImage image;
    if (m_pDescriptor && account) {
        // The lambda lets the match ask the session whether the path is a given special folder; -1
        // means no symbol. The image stays null without a descriptor, session, symbol or picture,
        // and the folder cell then fills in.
        const int32_t symbol = MatchArchiveIcon(m_pDescriptor->strArchivePath, [account](int32_t special, const QString& path) {
            return account->isSpecialArchive(SpecialArchive(special), path);
        });
        if (symbol != -1)
            image = archiveSymbolImage(symbol);
    }
    if (image.isNull())
        image = CImageToolbar::newToolbarImageFromIndex(kFolderCell);
    std::lock_guard lock(m_imageLock);
    // Only the tab picture changes; getIcon still returns what m_hIcon held.
    m_oTabImage = image;
    m_fRSSImage = false;
}

QImage CRSSSource::getIcon() const
{
    std::lock_guard lock(m_imageLock);
    return m_hIcon;
}

QImage CRSSSource::tabImage() const
{
    std::lock_guard lock(m_imageLock);
    return m_oTabImage;
}

bool CRSSSource::rssImage() const
{
    std::lock_guard lock(m_imageLock);
    return m_fRSSImage;
}

void CRSSSource::setRssImage(bool on)
{
    std::lock_guard lock(m_imageLock);
    m_fRSSImage = on;
}

int32_t CRSSSource::tryCount() const
{
    std::lock_guard lock(m_imageLock);
    return m_nTryCount;
}

void CRSSSource::setTryCount(int32_t count)
{
    std::lock_guard lock(m_imageLock);
    m_nTryCount = count;
}

QString CRSSSource::getArchive() const
{
    return m_pDescriptor ? m_pDescriptor->strArchivePath : QString();
}
