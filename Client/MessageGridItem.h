#pragma once
// The least list row of a message list that the preview-text loader needs. The message list will
// grow it; what is here is shared between the GUI thread and the preview worker, so the display
// flags are atomic and the preview text has its own lock.
#include "QVAPI/remote/SendRec.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The folder a row comes from: its server path and folder type.
struct CArchiveDescriptor
{
    QString strArchivePath;
    int32_t saType = 0;
};

class CMessageGridItem
{
public:
    // Display flags.
    static constexpr uint32_t kPreviewAsked = 0x80;      // the text was asked for or has arrived
    static constexpr uint32_t kSecondKindNotice = 0x200; // announce the text with 306, not 304

    enum class Kind { EMail, SMS, Task, DIrov, Fax, Voice, Other };

    CMessageGridItem(std::optional<CArchiveDescriptor> descriptor, uint32_t position, Kind kind)
        : m_descriptor(std::move(descriptor)), m_position(position), m_kind(kind)
    {
    }

    uint32_t displayFlags() const { return m_displayFlags.load(); }
    void setDisplayFlags(uint32_t flags) { m_displayFlags.store(flags); }
    // Single-bit changes that never lose a concurrent change of another bit.
    void addDisplayFlags(uint32_t bits) { m_displayFlags.fetch_or(bits); }
    void clearDisplayFlags(uint32_t bits) { m_displayFlags.fetch_and(~bits); }

    QString strContent() const
    {
        std::lock_guard lock(m_contentLock);
        return m_content;
    }
    void setContent(const QString& text)
    {
        std::lock_guard lock(m_contentLock);
        m_content = text;
    }

    const std::optional<CArchiveDescriptor>& descriptor() const { return m_descriptor; }
    uint32_t getPosition() const { return m_position; }

    // The row's 430-byte record as the list read it.
    void setSendRec(const TSendRec& record) { m_record = record; }
    void loadSendRec(TSendRec* record) const
    {
        if (record)
            *record = m_record;
    }

    void setRegisteredDelivery(bool on) { m_registeredDelivery.store(on); }
    bool isRegisteredDelivery() const { return m_registeredDelivery.load(); }
    void setViewed(bool on) { m_viewed.store(on); }
    bool isViewed() const { return m_viewed.load(); }

    Kind kind() const { return m_kind; }
    bool isEMail() const { return m_kind == Kind::EMail; }
    bool isSMS() const { return m_kind == Kind::SMS; }
    bool isTask() const { return m_kind == Kind::Task; }
    bool isDIrov() const { return m_kind == Kind::DIrov; }

private:
    const std::optional<CArchiveDescriptor> m_descriptor;
    const uint32_t m_position;
    const Kind m_kind;
    TSendRec m_record;
    std::atomic<uint32_t> m_displayFlags{0};
    std::atomic<bool> m_registeredDelivery{false};
    std::atomic<bool> m_viewed{false};
    mutable std::mutex m_contentLock;
    QString m_content;
};

// Rows travel on the bus as their shared pointer.
Q_DECLARE_METATYPE(std::shared_ptr<CMessageGridItem>)
