#pragma once
// One source of the news ticker, made from an enabled configuration entry: a feed, whose items the
// server files into the user's feeds folder, or a server folder whose records are shown as news.
// It carries the title by which feed items find it, its rank (the tab order), its status bits and
// the folder its items come from, and its picture: a feed's icon file from the server's feed-icon
// folder or the default news symbol, or a folder's tab picture.
//
// Sources are made while the session builds its lists and are shared with the ticker afterwards.
// The pictures, the default-symbol flag and the try count may change on the list builder's thread
// while the ticker reads them, so they have a lock of their own; everything else is set while the
// source is built.
#include "Client/ClientContentViews/MessageGridItem.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CAccount;
class CRSSServerConfigEntry;

class CRSSSource
{
public:
    // Cell of the symbol sheet with the default news symbol; cell of the toolbar sheet with the folder.
    static constexpr uint32_t kNewsSymbolCell = 338;
    static constexpr uint32_t kFolderCell = 126;

    // The archive image store of the main window: the picture of an archive symbol, or a null
    // picture when it has none. Until the application sets one, every folder gets the folder cell.
    using ArchiveSymbolImageFunction = std::function<QImage(int32_t symbol)>;
    static void setArchiveSymbolImageFunction(ArchiveSymbolImageFunction function);

    // Every field 0, empty or null.
    CRSSSource() = default;
    // Takes the entry's data; a feed loads its icon at once through the session (none without one).
    CRSSSource(const CRSSServerConfigEntry& entry, CAccount* account);
    CRSSSource(const CRSSSource&) = delete;
    CRSSSource& operator=(const CRSSSource&) = delete;

    // Loads the feed's icon file from the server's feed-icon folder: the maker's own icon for the
    // maker's community feeds, else the file named after the address's host. The icon becomes what
    // was loaded (null when nothing was); true when the file gave a picture.
    bool setIconPath(const QString& url, CAccount* account);
    // A null picture changes nothing.
    void setIcon(const QImage& icon);
    // The default news symbol.
    void setRSSImage();
    // The folder's tab picture: its special folder's own picture, else the folder cell.
    void setFolderImage(const CAccount* account);

    QImage getIcon() const;
    QImage tabImage() const;
    bool rssImage() const;
    void setRssImage(bool on);
    int32_t tryCount() const;
    void setTryCount(int32_t count);

    QString title() const { return m_strFeedName; }
    QString getUrl() const { return m_strUrl; }
    // The folder path of the descriptor; empty without one.
    QString getArchive() const;
    std::shared_ptr<CArchiveDescriptor> archiveDescriptor() const { return m_pDescriptor; }
    void setArchiveDescriptor(std::shared_ptr<CArchiveDescriptor> descriptor) { m_pDescriptor = std::move(descriptor); }

    bool isArchive() const { return m_fIsArchive; }
    void setIsArchive(bool on) { m_fIsArchive = on; }
    bool isDisabled() const { return m_fDisabled; }
    void setIsDisabled(bool on) { m_fDisabled = on; }
    bool isHideVisited() const { return m_fHideVisited; }
    void setIsHideVisited(bool on) { m_fHideVisited = on; }
    int32_t flags() const { return m_dwFlags; }
    void setFlags(int32_t flags) { m_dwFlags = flags; }
    int32_t number() const { return m_nNumber; }
    void setNumber(int32_t number) { m_nNumber = number; }
    int32_t feedType() const { return m_nFeedType; }
    void setFeedType(int32_t type) { m_nFeedType = type; }
    bool duplicated() const { return m_fDuplicated; }
    void setDuplicated(bool on) { m_fDuplicated = on; }
    // Work flag of the ticker's tab bookkeeping (its own thread only).
    bool found() const { return m_fFound.load(); }
    void setFound(bool on) { m_fFound.store(on); }

    // The name of a feed's icon file (without ".ico") for an address: the host part of a URL, or
    // the text up to the first "/" or ":" of an address without scheme. Empty when no file can be
    // named by it (empty, or a name that would reach outside the folder).
    static QString iconFileName(const QString& url);

private:
    QString m_strFeedName;
    QString m_strUrl;
    std::atomic<bool> m_fFound{false};
    bool m_fIsArchive = false;
    bool m_fHideVisited = false;
    bool m_fDisabled = false;
    bool m_fDuplicated = false;
    int32_t m_nNumber = 0;
    int32_t m_nFeedType = 0;
    int32_t m_dwFlags = 0;
    std::shared_ptr<CArchiveDescriptor> m_pDescriptor;

    mutable std::mutex m_imageLock;
    QImage m_hIcon;
    QImage m_oTabImage;
    bool m_fRSSImage = false;
    int32_t m_nTryCount = 0;
};
