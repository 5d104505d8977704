/*
 * Makes the opening decisions and leaves the header view and body editor to the caller. The edit
 * type runs through them: composerStartFlags picks it, the reply-all question may change it, and
 * the subject and the plain body are chosen by it. Two functions do more than compute: the
 * question shows a box and may write a preference, and postInsertTextEvaluation updates the
 * template info.
 */
#include "Client/Composer/ComposerOpening.h"

#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/ClientEditorViews/TemplateDirectives.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/TemplateInfo.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ReplySubjects.h"

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kQueryReplyAll = "QueryReplyAll";
// Yes, No and Cancel with the question icon and a check box that starts unchecked.
constexpr quint32 kReplyAllBoxFlags = 0x104E;

}  // namespace

// The values in braces follow the field order of ComposerStartFlags: edit type, addHeader,
// isReply, isForward, isNew.
ComposerStartFlags composerStartFlags(ComposerStart start)
{
    using namespace ComposerEditType;
    switch (start) {
    case ComposerStart::New: return {New, false, false, false, true};
    case ComposerStart::Open: return {Open, false, false, false, false};
    case ComposerStart::Reply: return {Reply, true, true, false, false};
    case ComposerStart::ReplyAll: return {ReplyAll, true, true, false, false};
    case ComposerStart::Forward: return {Forward, true, false, true, false};
    // These three count as forwards but put no original header above the body.
    case ComposerStart::ForwardFax:
    case ComposerStart::ForwardVoice:
    case ComposerStart::StatusReport: return {Forward, false, false, true, false};
    }
    return {};
}

QString composerSubjectFor(int32_t editType, const QString& subject)
{
    QString out;
    switch (editType) {
    case ComposerEditType::Forward: CheckReplyPrefix(subject, QStringLiteral("Fw"), out); break;
    case ComposerEditType::Reply:
    case ComposerEditType::ReplyAll: CheckReplyPrefix(subject, QStringLiteral("Re"), out); break;
    case ComposerEditType::Open: out = subject; break;
    default: break;
    }
    return out;
}

bool checkShouldContinueReplyAll(int addressCount, int32_t& editType, QWidget* parent)
{
    // With at most one address, sender only and all come to the same, so no question is needed.
    if (addressCount <= 1 || GetProfileInt32(kSettings, kQueryReplyAll, 1) != 1)
        return true;
    bool checked = false;
    const int answer = PelquinCheckMessageBox(parent, QStringLiteral("IDC_STATIC_TEXT"),
                                              QStringLiteral("IDS_DONOT_DISPLAY_AGAIN"), kReplyAllBoxFlags, &checked);
    // Returns before the preference is written, so the tick in the box counts just when the reply
    // goes on.
    if (answer != DialogResult::OK && answer != DialogResult::No)
        return false;
    if (answer == DialogResult::No)
        editType = ComposerEditType::ReplyAll;
    if (checked)
        WriteProfileInt32(kSettings, kQueryReplyAll, 0);
    return true;
}

bool checkShouldContinueReplyAll(CApiMailItem* item, int32_t& editType, QWidget* parent)
{
    if (!item)
        return false;
    // To and Cc count together, so one address in each makes 2 and brings up the question; a list
    // that is null adds nothing.
    int count = 0;
    if (const std::shared_ptr<CApiAddresses> to = item->copyRecipients())
        count += int(to->getCount());
    if (const std::shared_ptr<CApiAddresses> cc = item->copyCC())
        count += int(cc->getCount());
    return checkShouldContinueReplyAll(count, editType, parent);
}

QString composerPlainBody(int32_t editType, bool addHeader, const QString& header, const QString& body)
{
    const bool quotes = editType == ComposerEditType::Reply || editType == ComposerEditType::ReplyAll
                        || editType == ComposerEditType::Forward;
    if (!quotes)
        return body;
    const QString text = QuotedTextForJob(body);
    // Header and body each go through QuotedTextForJob, so neither can bring in a line that begins
    // a job command.
    return addHeader ? QuotedTextForJob(header) + text : text;
}

void postInsertTextEvaluation(CTemplateInfo& info, const QString& fileName, const QString& text,
                              const std::function<bool(const QString& id)>& setCursor)
{
    // An empty text also leaves the template file name unchanged.
    if (text.isEmpty())
        return;
    for (const TemplateDirective& d : ScanTemplateDirectives(text)) {
        if (d.kind != TemplateDirective::Cursor || d.cursorId.isEmpty())
            continue;
        // Without a setCursor function the id goes straight into the settings.
        if (!setCursor || !setCursor(d.cursorId))
            info.setCursorID(d.cursorId);
    }
    if (!fileName.isEmpty())
        info.setTemplateFile(fileName);
}

int32_t templateFocusTag(const CTemplateInfo& info)
{
    // Focus numbers are not view tags and do not even keep their order: 3 is Bcc with tag 7, 4 the
    // subject with tag 6.
    switch (info.focus()) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 7;
    case 4: return 6;
    default: return 0;
    }
}

QString statusReportSubject(const QString& reportText, const QString& currentSubject)
{
    QString rest;
    // "Done" with "Task:  Plan: B" gives "Done: Plan: B": the cut is at the first colon and blank,
    // and the extra blank goes. Without a colon and blank the result is "Done: ".
    const qsizetype colon = currentSubject.indexOf(QLatin1String(": "));
    if (colon >= 0) {
        rest = currentSubject.mid(colon + 2);
        qsizetype b = 0;
        while (b < rest.size() && rest[b] == u' ')
            ++b;
        rest = rest.mid(b);
    }
    // One arg call with both values replaces the markers in a single pass, so a "%2" inside the
    // report text stays as it is.
    return QStringLiteral("%1: %2").arg(reportText, rest);
}
