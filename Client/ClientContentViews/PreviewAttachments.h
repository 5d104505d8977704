#pragma once
// What the reading pane does with the attachments its list hands over: opens a private copy with the
// desktop's program, saves copies, edits an attachment's name and comment. The body's view hands its
// edits here too (an invitation or task body takes what the user writes).
#include "Client/ClientContentViews/MessageEditActions.h"

#include <QObject>

class CApiAttachment;
class CMessageViewPreview;

class CPreviewAttachments : public QObject, public CMessageEditActions
{
    Q_OBJECT
public:
    explicit CPreviewAttachments(CMessageViewPreview& pane);

    bool onModified() override { return true; }
    void onAttachmentsOpen(const Attachments& attachments) override;
    void onAttachmentsSave(const Attachments& attachments) override;
    // The first attachment's name and comment, in the attachment-properties dialog.
    void onAttachmentsProperties(const Attachments& attachments) override;
    bool showsAttachmentProperties() const override { return true; }

Q_SIGNALS:
    // An attachment's copy was handed to the desktop; the empty path when it was not (its copy failed,
    // or the user chose not to open a file that can run).
    void attachmentOpened(const QString& path);

private:
    void openCopied(const std::shared_ptr<CApiAttachment>& attachment, const QString& name, const QString& path,
                    bool copied);

    CMessageViewPreview& m_pane;
};
