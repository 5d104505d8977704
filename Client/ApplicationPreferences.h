#pragma once
// The preferences every part of the client asks: mirrors of the profile store, read after each logon,
// the template files on the server and the archive colours.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class CAccount;

class CApplicationPreferences : public QObject
{
    Q_OBJECT
public:
    static constexpr uint32_t kDefaultDisplayFilter = 0x301FB;
    static constexpr int kJobUpdateTimeout = 5;

    // The server's name and folders come from the session.
    explicit CApplicationPreferences(CAccount& account, QObject* parent = nullptr);

    // Reads every mirrored preference (after each logon at start).
    void loadProfileSettings();
    // Reads the display filter of the current server.
    void loadServerSettings();

    bool isFullEmailNames() const { return m_FullEmailNames; }
    void setFullEmailNames(bool on);
    bool isInputAddressDisplay() const { return m_fAddressDisplay; }
    void setInputAddressDisplay(bool on);
    bool isInputResolveAddress() const { return m_fResolveAddress; }
    void setInputResolveAddress(bool on);
    bool isQueryDeleteEntry() const;
    void setQueryDeleteEntry(bool on);
    bool isAdvancedFlags() const { return m_fAdvancedFlags; }
    void setAdvancedFlags(bool on);
    const QString& ectFrom() const { return m_strECTFrom; }
    void setEctFrom(const QString& number);
    bool isAbsoluteDate() const { return m_fAbsoluteDate; }
    void setAbsoluteDate(bool on);
    uint32_t isFavBarPosition() const { return m_FavBarPosition; }
    void setFavBarPosition(uint32_t position);
    bool isTopBarFlat() const { return m_fIsTopbarFlat; }
    void setTopBarFlat(bool on);
    bool isUseContactManager() const;
    void setUseContactManager(bool on);
    uint32_t getMaximalDisplayEntries() const { return m_nMaxDisplayEntries; }
    bool allEntries() const { return m_fAllEntries; }
    void setMaximalDisplayEntries(uint32_t entries, bool all);
    uint32_t maximalTabCount() const { return m_nMaximalTabCount; }
    int32_t autoUpdate() const { return m_nAutoUpdate; }
    bool isSharedCalendars() const { return m_fSharedCalendars; }
    void setSharedCalendars(bool on);
    bool isPreviewDblClick() const { return m_fPreviewDblClk; }
    void setPreviewDblClick(bool on);
    bool isStoreContactHistory() const { return m_StoreContactHistory; }
    void setStoreContactHistory(bool on);
    bool isStoreSubjectHistory() const { return m_StoreSubjectHistory; }
    void setStoreSubjectHistory(bool on);
    bool isHTMLDefault() const { return m_fHtmlAsDefault; }
    // Changes the mirror only: a new run starts from the stored value again.
    void setHTMLAsDefault(bool on) { m_fHtmlAsDefault = on; }
    uint32_t getDisplayFilter() const { return m_lDisplayFilter; }
    void setDisplayFilter(uint32_t filter);
    int getJobUpdateTimeout() const { return kJobUpdateTimeout; }
    bool isAutoRefresh() const { return true; }

    // Template files on the server; a per-server choice, else the shared templates.
    QString& getEmailTemplate(QString& path) const;
    QString& getQuoteTemplate(QString& path) const;
    QString& getTaskTemplate(QString& path) const;
    QString& getCalendarTemplate(QString& path) const;
    QString& getScreenshotTemplate(QString& path) const;
    QString& getDefaultTemplate(QString& path, const QString& fileName) const;

    // Archive colours 0 to 20 (0x00BBGGRR with marks in bits 31 and 30); another index gives colour 0.
    static uint32_t getArchiveColor(int index);
    // The calendar colour made from the archive colour, derived once per process.
    uint32_t getCalendarArchiveColor(int index);

Q_SIGNALS:
    // A setting the main menu shows as a check mark changed.
    void menuSettingChanged();

private:
    QString perServerTemplate(const char* key, const char* fallbackFile) const;

    CAccount& m_account;
    bool m_FullEmailNames = false;
    bool m_fAddressDisplay = true;
    bool m_fResolveAddress = true;
    bool m_fAbsoluteDate = false;
    bool m_fPreviewDblClk = false;
    QString m_strECTFrom;
    uint32_t m_lDisplayFilter = 0;
    uint32_t m_nMaxDisplayEntries = 0;
    uint32_t m_nMaximalTabCount = 0;
    bool m_fAllEntries = false;
    bool m_fSharedCalendars = false;
    bool m_fAdvancedFlags = false;
    bool m_StoreContactHistory = false;
    bool m_StoreSubjectHistory = false;
    bool m_fIsTopbarFlat = false;
    uint32_t m_FavBarPosition = 0;
    int32_t m_nAutoUpdate = 0;
    bool m_fHtmlAsDefault = false;
    std::optional<std::array<uint32_t, 21>> m_calendarColors;
};
