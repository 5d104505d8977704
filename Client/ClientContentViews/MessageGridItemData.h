#pragma once
// What a message-list row knows of its record once it is loaded: the numbers and flags of the
// record that the list shows, and the texts of its columns. Filled from the server's row information
// (initialize), it holds the rules of icons, status texts and kinds that the cells draw. A value
// type without locks: a loaded row publishes one and never changes it again, so that sorting and
// filtering may read it on any thread.
#include "Client/ClientContentViews/RowInformation.h"
#include "QVAPI/remote/SendRec.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CQuickFinderSearch;

// What a filling needs of the program's settings and of the row.
struct RowFillContext
{
    bool absoluteDate = false;  // dates as dates, never "today" or "yesterday"
    bool fullNames = false;     // full e-mail names rather than real names
    int32_t userId = 0;         // the logged-on user
    bool jobRow = false;        // a row of the job list
    bool alternativeIcons = false;  // the row's display flag 0x02
    // The date and time texts of the row's columns; a list that shows none of them leaves them out, as
    // each costs a look at the time zone rules (a file status call).
    bool dateTexts = true;
};

// Column identifiers of texts that no column shows.
namespace RowText {
inline constexpr uint32_t kSenderAsGiven = 0;
inline constexpr uint32_t kSubject = 1;
inline constexpr uint32_t kRecipientAsGiven = 2;
inline constexpr uint32_t kDate = 4;
inline constexpr uint32_t kRecipient = 5;
inline constexpr uint32_t kStatus = 6;
inline constexpr uint32_t kSender = 7;
inline constexpr uint32_t kLocation = 15;
inline constexpr uint32_t kFolderName = 47;
inline constexpr uint32_t kComposed = 48;
inline constexpr uint32_t kSpam = 50;
inline constexpr uint32_t kFileName = 58;
}  // namespace RowText

// The document-type icon of a type with an explicit icon number (0 none).
int32_t GetDocTypeIcon(uint32_t type, uint32_t icon);
// The text of a send error number (string-table entry 7001 plus the number); a number without a
// text of its own is named by it.
QString SendErrorText(uint32_t errorNo);

class CMessageGridItemData
{
public:
    // Display flags a filling decides.
    static constexpr uint32_t kPrivateCalendar = 0x04;
    static constexpr uint32_t kInvitationUpdate = 0x10;
    static constexpr uint16_t kNoStatusIcon = 0xFFFF;

    // Receives the identifiers that no rule of the list claims, with their value already read;
    // answers whether it used the value.
    using LineInfoHook = std::function<bool(uint32_t id, const RowInfo::Value& value, CMessageGridItemData& data)>;

    // Reads one record's values from the cursor in the order of the identifiers, up to the first 0.
    // With `isNew` the texts start empty, otherwise they are added to. False when the values did not
    // fit what the reply brought; the data is then incomplete and must not be shown.
    bool initialize(std::span<const uint32_t> fields, RowInfo::Cursor& cursor, bool isNew, const RowFillContext& context,
                    const LineInfoHook& hook = {});
    // Every record field to 0 (texts stay).
    void zeroInit();

    QString getText(uint32_t column) const
    {
        const auto at = textAt(column);
        return at != m_texts.end() && at->column == column ? at->text : QString();
    }
    void setText(uint32_t column, const QString& text);
    bool hasText(uint32_t column) const
    {
        const auto at = textAt(column);
        return at != m_texts.end() && at->column == column;
    }

    // Icons and texts.
    uint32_t getDocTypeEx() const;
    int32_t getDocTypeIcon() const;
    int32_t getDocTypeIconExtra() const;
    int32_t getTaskIcon() const { return m_Task.Request() ? 206 : 204; }
    // The status text (and status icon) of a row; the server's status string is used by job rows only.
    QString getStatusIconText(const QByteArray& serverStatus, bool jobRow);
    unsigned getPriority() const { return (m_SROptions >> 2) & 3; }
    // Hands the texts of the columns to the search and answers its result.
    bool match(CQuickFinderSearch& search, std::span<const uint32_t> columns) const;
    // The same without changing the search (any thread).
    bool matches(const CQuickFinderSearch& search, std::span<const uint32_t> columns) const;
    // The texts the columns offer to a search, in the order they are handed over.
    QStringList searchTexts(std::span<const uint32_t> columns) const;

    // Kinds.
    unsigned kind() const { return (m_SROptions >> 12) & 7; }
    bool isEMail() const { return kind() == SR_KIND_EMAIL; }
    bool isDIrov() const { return kind() == SR_KIND_DIROV; }
    bool isSMS() const { return kind() == SR_KIND_SMS; }
    bool isSound() const { return kind() == SR_KIND_SOUND; }
    bool isFax() const { return kind() == SR_KIND_FAX; }
    bool isAppointment() const { return isEMail() && (uint32_t(m_SRFlags) & 0x10000000); }
    bool isDocument() const { return isEMail() && m_SRErrorNo == 72; }
    bool isHidden() const { return m_SRStatus & 0x800; }
    bool isViewed() const { return m_SRStatus & 0x100; }
    bool isReceived() const { return (m_SRStatus & 0x8) || m_SpamStatus.f2ndscannecessary(); }
    bool isTVProgram() const { return getDocTypeEx() == 14; }
    bool isTask() const { return getDocTypeEx() == 15; }
    bool isAddress() const { return getDocTypeEx() == 6; }
    bool isLink() const { return getDocTypeEx() == 11; }
    bool isAudio() const { return getDocTypeEx() == 12; }
    bool isVideo() const { return getDocTypeEx() == 13; }
    bool isMultimedia() const { return getDocTypeEx() >= 12 && getDocTypeEx() <= 14; }
    bool isShortcut() const { return m_SROptions & 0x1; }
    bool hasAttachments() const { return m_SROptions & 0x100; }
    bool isReplyed() const { return uint32_t(m_SRFlagsEx) & 0x1000000; }
    bool isForwarded() const { return uint32_t(m_SRFlagsEx) & 0x2000000; }
    bool isForwardedAndReplyed() const { return isReplyed() && isForwarded(); }
    bool isCC() const { return uint32_t(m_SRFlags) & 0x200000; }
    bool isChat() const { return uint32_t(m_SRFlagsEx) & 0x2; }
    bool isCompletedTask() const { return m_Task.Status() == 2; }
    // A task not completed whose due day (local) lies before `today`.
    bool isOverdueTask(const QDate& today) const;

    // The record's fields (names of the server's record).
    uint16_t m_SRStatus = 0;
    uint16_t m_SROptions = 0;
    uint16_t m_GSRIFlags = 0;
    uint16_t m_SRErrorNo = 0;
    uint16_t m_nStatusIcon = 0;
    uint16_t m_wDuration = 0;
    uint16_t m_IconNo = 0;
    int32_t m_SRFlags = 0;
    int32_t m_SRFlagsEx = 0;
    int32_t m_tStatusTime = 0;
    int32_t m_tStopTime = 0;
    int32_t m_tStartTime = 0;
    int32_t m_iSysIcon = -1;
    uint8_t m_SymNumber = 0;
    uint8_t m_SRExtDocType = 0;
    uint8_t m_symColor = 0;
    TSRTaskRec m_Task;
    TSRSpamStatus m_SpamStatus;
    uint32_t m_clrText = 0xFFFFFFFFu;  // 0x00BBGGRR; all ones for the default colour
    uint32_t m_reminderBits = 0;
    uint32_t m_ArchiveProtocolPrinter = 0;
    // Display flags the filling set (kPrivateCalendar, kInvitationUpdate).
    uint32_t m_fillFlags = 0;
    // Job rows: the state 0 to 7 of the server's status text, and the owner.
    int32_t m_nState = 0;
    uint32_t m_Owner = 0;

private:
    void applyStatusBlock(const RowInfo::StatusBlock& block, const RowFillContext& context);
    void applySpamStatus(uint8_t value);
    bool applyOwnRule(uint32_t id, const RowInfo::Value& value, const RowFillContext& context, uint32_t& privateWord);
    void applyOtherRule(uint32_t id, const RowInfo::Value& value, bool& nameMark);
    void applyJobRules();
    bool withheld() const { return m_GSRIFlags & 0x04; }

    // A row has a handful of texts: kept in one small array in the order of their columns, they cost
    // one allocation, where a hash table per row made the filling of long lists slow.
    struct Text
    {
        uint32_t column;
        QString text;
    };
    std::vector<Text>::const_iterator textAt(uint32_t column) const
    {
        return std::lower_bound(m_texts.begin(), m_texts.end(), column,
                                [](const Text& t, uint32_t c) { return t.column < c; });
    }
    std::vector<Text> m_texts;
};
