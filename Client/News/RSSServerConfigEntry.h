#pragma once
// One entry of the user's news-ticker configuration: a feed given by its address or a server folder
// shown as news, kept in one server record. The same class carries the descriptive data of an offer
// of the feed catalogue, which is never stored in the record.
//
// An entry belongs to the thread that made it.
#include "Client/News/RSSRecord.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <span>

class CAccount;

class CRSSServerConfigEntry
{
public:
    // A new entry: not stored yet (`RecNo` -1), activated, not subscribed.
    CRSSServerConfigEntry();
    // An entry of a record read from the server: subscribed, inactive when the record is disabled.
    explicit CRSSServerConfigEntry(std::span<const uint8_t, TDGRSSREC::kSize> record);
    CRSSServerConfigEntry(const CRSSServerConfigEntry&) = delete;
    CRSSServerConfigEntry& operator=(const CRSSServerConfigEntry&) = delete;

    const TDGRSSREC& record() const { return m_rec; }

    QString getTitle() const;
    // Keeps at most 99 bytes of the server form.
    void setTitle(const QString& title);
    QString getUrl() const;
    void setUrl(const QString& url);
    // The address as the record holds it (8-bit).
    QByteArray getUrlChar() const;
    QString getArchivePath() const;
    // Also marks the entry as a folder.
    void setArchivePath(const QString& path);

    bool getDisabled() const;
    void setDisabled(bool disabled);
    bool isArchive() const;
    void setIsArchive(bool archive);
    void setIsHideVisited(bool hide);
    // The stored bit does not count: visited items of a source are never hidden.
    bool isHideVisited() const { return false; }
    bool isDeleted() const;
    void setDeleted();
    void resetDeleted();
    uint16_t getRank() const;
    void setRank(uint16_t rank);
    int8_t getType() const;
    void setType(int8_t type);
    uint16_t getStatus() const;
    void setStatus(uint16_t status);
    // The record's position among the feed records; -1 while not stored.
    int32_t getRecNo() const;

    // Lets the user edit the entry: a folder in the archive chooser, a feed in the ticker properties
    // dialog. True when the user confirmed and the entry took the new values. GUI thread.
    bool doProperties(CAccount* account);

    // Writes the record back at its position, or as a new record whose position the entry then
    // keeps; marks the session's news configuration as changed. False when nothing was written.
    bool save(CAccount* account);

    // ---- Catalogue data ----------------------------------------------------------------------------

    // The language's name for the catalogue's code; empty for an unknown code.
    QString getLanguageText() const;
    // The quick info up to its first line end.
    QString getDescription() const;
    // "Folder" for a folder entry; otherwise the names of the genres, joined by ", ".
    QString getGenreText() const;

    QString strQuickInfo() const { return m_strQuickInfo; }
    void setStrQuickInfo(const QString& text) { m_strQuickInfo = text; }
    QString strImageUrl() const { return m_strImageUrl; }
    void setStrImageUrl(const QString& text) { m_strImageUrl = text; }
    QString strLanguage() const { return m_strLanguage; }
    void setStrLanguage(const QString& text) { m_strLanguage = text; }
    QString strProvider() const { return m_strProvider; }
    void setStrProvider(const QString& text) { m_strProvider = text; }
    int64_t genre() const { return m_llGenre.load(); }
    void setGenre(int64_t genre) { m_llGenre.store(genre); }
    int32_t creationTime() const { return m_creation_time; }
    void setCreationTime(int32_t time) { m_creation_time = time; }
    bool inList() const { return m_fInList; }
    void setInList(bool inList) { m_fInList = inList; }
    bool isPrivate() const { return m_fPrivate; }
    void setIsPrivate(bool isPrivate) { m_fPrivate = isPrivate; }
    bool subscribed() const { return m_fSubscribed; }
    void setSubscribed(bool subscribed) { m_fSubscribed = subscribed; }

private:
    void setStatusBit(uint16_t bit, bool on);

    TDGRSSREC m_rec;
    bool m_fSubscribed = false;
    bool m_fWasInactive = true;
    QString m_strQuickInfo;
    QString m_strImageUrl;
    QString m_strLanguage;
    QString m_strProvider;
    std::atomic<int64_t> m_llGenre{0};
    bool m_fInList = false;
    bool m_fPrivate = false;
    int32_t m_creation_time = 0;
};
