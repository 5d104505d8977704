#pragma once
// A row of the message list: one record of an archive by its position, with what the server said of
// it (its data, published whole and never changed afterwards) and its preview text. Rows are made
// unloaded and filled from the server's row information when the list first needs them.
//
// Shared between the GUI thread, the list's loader and the preview worker: the data is swapped under
// a lock and read as a whole, the display flags are atomic, and the preview text has its own lock.
#include "Client/Item.h"
#include "Client/ClientContentViews/MessageGridItemData.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <span>

class CQuickFinderSearch;

class CMessageGridItem : public CItem
{
public:
    // A kind for rows made without row information (e.g. rows for the preview worker alone).
    enum class Kind { EMail, SMS, Task, DIrov, Fax, Voice, Other };

    CMessageGridItem(std::shared_ptr<const CArchiveDescriptor> descriptor, uint32_t position);
    CMessageGridItem(std::optional<CArchiveDescriptor> descriptor, uint32_t position, Kind kind);

    uint32_t getPosition() const override { return m_nPos; }

    // The row's data as last published; never null.
    std::shared_ptr<const CMessageGridItemData> data() const;
    // Publishes loaded data: the row counts as loaded, with the display flags the filling decided.
    void setData(std::shared_ptr<const CMessageGridItemData> data);
    bool isLoaded() const { return displayFlags() & kLoaded; }
    // Marks the row for loading again (also its preview text when `preview`).
    void invalidate(bool preview = false);
    // Clears the record fields of the data (the texts stay) and leaves the row unloaded.
    void zeroInit();

    // ---- Filling ----------------------------------------------------------------------------------
    // What this row's filling needs beyond the program's settings.
    virtual RowFillContext fillContext(RowFillContext settings) const;
    // Receives identifiers no rule claims; a subclass answers true when it used the value.
    virtual bool processLineInfo(uint32_t id, const RowInfo::Value& value, CMessageGridItemData& data) const;
    // New data filled from the cursor (starting from an empty one); null when the values did not fit.
    std::shared_ptr<CMessageGridItemData> newDataFrom(std::span<const uint32_t> fields, RowInfo::Cursor& cursor,
                                                      const RowFillContext& settings) const;
    // Fills and publishes; false (nothing published) when the values did not fit.
    bool initialize(std::span<const uint32_t> fields, RowInfo::Cursor& cursor, const RowFillContext& settings);
    // Loads this row alone from the server (blocking); nothing when it is loaded already or its
    // descriptor says never. False when the server gave nothing usable.
    bool loadSingle(std::span<const uint32_t> fields, const RowFillContext& settings);

    // ---- Texts, icons, kinds (of the current data) -----------------------------------------------
    QString getText(uint32_t column) const override;
    // Changes the data's text (a new copy of the data is published).
    void setText(uint32_t column, const QString& text);
    // Text 47: the descriptor's show name, or the shortcut's own folder name.
    QString getFolderName() const;
    bool match(CQuickFinderSearch& search, std::span<const uint32_t> columns) const;

    bool isViewed() const override { return data()->isViewed(); }
    void setViewed(bool on);
    bool isRegisteredDelivery() const override { return m_registeredDelivery.load(); }
    void setRegisteredDelivery(bool on) { m_registeredDelivery.store(on); }
    bool isEMail() const override { return data()->isEMail(); }
    bool isDIrov() const override { return data()->isDIrov(); }
    bool isSMS() const override { return data()->isSMS(); }
    bool isTVProgram() const override { return data()->isTVProgram(); }
    bool isAppointment() const override { return data()->isAppointment(); }
    bool isTask() const override { return data()->isTask(); }
    bool isAddress() const override { return data()->isAddress(); }
    bool isDocument() const override { return data()->isDocument(); }
    bool isHidden() const override { return data()->isHidden(); }
    bool isReceived() const override { return data()->isReceived(); }
    bool isMultimedia() const override { return data()->isMultimedia(); }
    bool isLink() const override { return data()->isLink(); }
    bool isSound() const override { return data()->isSound(); }
    bool isFax() const override { return data()->isFax(); }
    bool isVideo() const override { return data()->isVideo(); }
    bool isAudio() const override { return data()->isAudio(); }
    bool isType(uint32_t type) const override { return type == 2; }
    bool isPrivateCalendar() const { return displayFlags() & kPrivateCalendar; }

    // ---- The record on the server ----------------------------------------------------------------
    // The record a caller already has for this row (then loadSendRec answers it without asking).
    void setSendRec(const TSendRec& record);
    // The row's 430-byte record with its position in the record-number field: the one set, else read
    // through the descriptor (blocking). Position -1 gives a zeroed record.
    bool loadSendRec(TSendRec* record) const override;
    // Has the server set the record's status to (status AND andMask) OR orMask (blocking).
    void setSysStatus(uint32_t andMask, uint32_t orMask) override;

    // ---- Preview text ----------------------------------------------------------------------------
    QString strContent() const;
    void setContent(const QString& text);

protected:
    std::shared_ptr<CMessageGridItemData> copyData() const;

private:
    const uint32_t m_nPos;
    mutable std::mutex m_dataLock;
    std::shared_ptr<const CMessageGridItemData> m_data;
    std::unique_ptr<TSendRec> m_knownRecord;  // set before the row is shared
    std::atomic<bool> m_registeredDelivery{false};
    mutable std::mutex m_contentLock;
    QString m_strContent;
};

// Rows travel on the bus as their shared pointer.
Q_DECLARE_METATYPE(std::shared_ptr<CMessageGridItem>)
