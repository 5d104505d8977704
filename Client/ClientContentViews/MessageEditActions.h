#pragma once
// What the body views tell their owner (the composer, the reading pane) while the user edits. Every
// answer has the value an owner that does not care gives.
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CApiAttachment;
class QKeyEvent;

class CMessageEditActions
{
public:
    virtual ~CMessageEditActions() = default;
    // The body is about to change; false refuses the change.
    virtual bool onModified() { return false; }
    // Files dropped on the HTML editor become attachments; the answer is the drop's result.
    virtual bool onAttachmentsDrop(const QStringList& files)
    {
        Q_UNUSED(files);
        return false;
    }
    // The attachments the user chose in an attachment list, for the owner to act on.
    using Attachments = std::vector<std::shared_ptr<CApiAttachment>>;
    virtual void onAttachmentsOpen(const Attachments& attachments) { Q_UNUSED(attachments); }
    virtual void onAttachmentsSave(const Attachments& attachments) { Q_UNUSED(attachments); }
    virtual void onAttachmentsDelete(const Attachments& attachments) { Q_UNUSED(attachments); }
    virtual void onAttachmentsProperties(const Attachments& attachments) { Q_UNUSED(attachments); }
    // Whether the owner shows attachment properties; the list's menu greys the command otherwise.
    virtual bool showsAttachmentProperties() const { return false; }
    virtual void contentEditorWebViewDidChange() {}
    virtual void contentEditorWebViewDidChangeSelection() {}
    // Tab: true when the owner moved the keyboard focus (then no tab is inserted); nullopt when the
    // owner does not move the focus itself.
    virtual std::optional<bool> onMessageEditorChangeKeyView() { return std::nullopt; }
    virtual void onMessageEditorEnableFormatingToolbar(bool enable) { Q_UNUSED(enable); }
    // An HTML load of the body view has finished.
    virtual void onMessageEditorHtmlComplete() {}
    // Control+I in the plain-text editor (the composer inserts the user's initials).
    virtual void onMessageEditorCheckKeyDown(QKeyEvent* event) { Q_UNUSED(event); }
};
