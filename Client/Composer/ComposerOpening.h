#pragma once
// The decisions of the message composer when it opens: the flags of each kind of start, the
// reply-all question, the subject of a reply or forward, the body of a plain reply or forward, the
// template directives taken into the template's settings, and the subject of a task status report.
// The composer view carries them out on its header view and body editor.
#include <QString>

#include <cstdint>
#include <functional>

class CApiMailItem;
class CTemplateInfo;
class QWidget;

namespace ComposerEditType {
inline constexpr int32_t None = -1;
inline constexpr int32_t New = 1;
inline constexpr int32_t Open = 2;
inline constexpr int32_t Reply = 3;
inline constexpr int32_t ReplyAll = 4;
inline constexpr int32_t Forward = 5;
}  // namespace ComposerEditType

// How a composer was started.
enum class ComposerStart { New, Open, Reply, ReplyAll, Forward, ForwardFax, ForwardVoice, StatusReport };

struct ComposerStartFlags
{
    int32_t editType = ComposerEditType::None;
    bool addHeader = false;  // the header of the original goes above the body
    bool isReply = false;
    bool isForward = false;
    bool isNew = false;
};
ComposerStartFlags composerStartFlags(ComposerStart start);

// The subject the header view shows for the edit type: a forward and a reply get their prefix folded
// into the subject's own ("Re: Re: x" becomes "Re-3: x"), an opened message keeps its subject, a new
// one has none.
QString composerSubjectFor(int32_t editType, const QString& subject);

// Asks, for a reply to the sender of a message with more than one address in its To and Cc lists,
// whether to reply to the sender only (Yes, the edit type stays), to all (No: the edit type becomes
// reply to all) or not at all (false). Asks only while the preference "QueryReplyAll" is 1; the box's
// "do not ask again" turns it off.
bool checkShouldContinueReplyAll(int addressCount, int32_t& editType, QWidget* parent = nullptr);
// The same for the message replied to; false without one.
bool checkShouldContinueReplyAll(CApiMailItem* item, int32_t& editType, QWidget* parent = nullptr);

// The editable text of a plain body: a reply or forward quotes received text, so no line of it may
// begin a job command; the plain header of the original goes in front when asked for.
QString composerPlainBody(int32_t editType, bool addHeader, const QString& header, const QString& body);

// Takes the directives of a loaded template into the template's settings: each cursor id is tried
// at once (`setCursor` answers whether the body has that element); one that is not there yet is kept
// for later. A non-empty file name becomes the template file.
void postInsertTextEvaluation(CTemplateInfo& info, const QString& fileName, const QString& text,
                              const std::function<bool(const QString& id)>& setCursor);
// The tag of the header field that the template's focus names (To, Cc, Bcc, subject); 0 for none.
int32_t templateFocusTag(const CTemplateInfo& info);

// The subject of a task status report: the report text, ": " and the part of the current subject
// after its first ": " (leading blanks removed; nothing when it has no ": ").
QString statusReportSubject(const QString& reportText, const QString& currentSubject);
