/*
 * Finds ticker sources and loader folders by text through findFirst, which runs the test while it
 * holds the list's lock, so a test must not call back into the same list.
 */
#include "Client/News/RSSSources.h"

CRSSSources::Ptr CRSSSources::findByArchive(const QString& path) const
{
    return findFirst([&](const CRSSSource& source) { return source.getArchive().compare(path, Qt::CaseInsensitive) == 0; });
}

CRSSSources::Ptr CRSSSources::searchFeed(const QString& title) const
{
    return findFirst(blockTestingForTitle(title));
}

CRSSSources::Test CRSSSources::blockTestingForTitle(const QString& title)
{
    // The title is captured by value, so the test may outlive the caller's string.
    return [title](const CRSSSource& source) { return source.title().compare(title, Qt::CaseInsensitive) == 0; };
}

CRSSSourceArchives::Ptr CRSSSourceArchives::getArchiveObject(const QString& path) const
{
    return findFirst([&](const CRSSSourceArchive& archive) {
        const auto descriptor = archive.descriptor();
        return (descriptor ? descriptor->strArchivePath : QString()).compare(path, Qt::CaseInsensitive) == 0;
    });
}
