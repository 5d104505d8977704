#pragma once
// The base of every list row (message-list rows, calendar entries): where it comes from, its display
// flags and the kind questions a row answers. Display flags are atomic, so that the preview worker
// may mark a row while the list reads it; the descriptor is fixed once the row is shared.
#include "Client/ArchiveDescriptor.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CItem
{
public:
    // Display flags.
    static constexpr uint32_t kLoaded = 0x01;            // the row information is loaded
    static constexpr uint32_t kAlternativeIcons = 0x02;  // set by the owner
    static constexpr uint32_t kPrivateCalendar = 0x04;
    static constexpr uint32_t kInvitationUpdate = 0x10;
    static constexpr uint32_t kPreviewAsked = 0x80;      // the preview text was asked for or has arrived
    static constexpr uint32_t kSecondKindNotice = 0x200; // announce the preview text with 306, not 304

    explicit CItem(std::shared_ptr<const CArchiveDescriptor> descriptor = {}) : m_pDescriptor(std::move(descriptor)) {}
    virtual ~CItem() = default;
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    const std::shared_ptr<const CArchiveDescriptor>& descriptor() const { return m_pDescriptor; }
    // Only before the row is shared with another thread.
    void setDescriptor(std::shared_ptr<const CArchiveDescriptor> descriptor) { m_pDescriptor = std::move(descriptor); }
    uint32_t tempParam() const { return m_dwTempParam; }

    uint32_t displayFlags() const { return m_dwDisplayFlags.load(); }
    void setDisplayFlags(uint32_t flags) { m_dwDisplayFlags.store(flags); }
    // The bits under the mask become `bits`; the others stay.
    void setDisplayFlags(uint32_t mask, uint32_t bits);
    // Changes that never lose a concurrent change of another bit.
    void addDisplayFlags(uint32_t bits) { m_dwDisplayFlags.fetch_or(bits); }
    void clearDisplayFlags(uint32_t bits) { m_dwDisplayFlags.fetch_and(~bits); }

    // 9 for the job list, 34 otherwise.
    uint32_t getSAType() const;
    bool isJob() const;
    QString getArchivePathFromItem() const;
    bool isItemEqual(const CItem& other) const;
    // The same position and the path of the row's archive (ignoring case); a job row matches any path
    // that begins with ".".
    bool isItemEqual(const QString& path, uint32_t position) const;
    static bool isArchiveEqual(const CArchiveDescriptor& archive, const QString& path);

    virtual uint32_t getPosition() const { return 0; }
    virtual QString getText(uint32_t) const { return {}; }
    // Fills the 430-byte record; the base has none and zeroes it.
    virtual bool loadSendRec(TSendRec* record) const;
    virtual void putSendRec(const TSendRec&) {}
    virtual void setSysStatus(uint32_t, uint32_t) {}
    virtual bool isType(uint32_t type) const { return type == 1; }

    virtual bool isViewed() const { return false; }
    virtual bool isRegisteredDelivery() const { return false; }
    virtual bool isEMail() const { return false; }
    virtual bool isDIrov() const { return false; }
    virtual bool isSMS() const { return false; }
    virtual bool isTVProgram() const { return false; }
    virtual bool isAppointment() const { return false; }
    virtual bool isTask() const { return false; }
    virtual bool isAddress() const { return false; }
    virtual bool isDocument() const { return false; }
    virtual bool isHidden() const { return false; }
    virtual bool isReceived() const { return false; }
    virtual bool isMultimedia() const { return false; }
    virtual bool isLink() const { return false; }
    virtual bool isSound() const { return false; }
    virtual bool isFax() const { return false; }
    virtual bool isVideo() const { return false; }
    virtual bool isAudio() const { return false; }

private:
    std::shared_ptr<const CArchiveDescriptor> m_pDescriptor;
    uint32_t m_dwTempParam = 0;
    std::atomic<uint32_t> m_dwDisplayFlags{0};
};
