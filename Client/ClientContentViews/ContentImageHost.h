#pragma once
// The inline picture collector's host for a message being sent: the item's attachment list and its
// account answer for attachments, list entries and file sizes; pasted pictures go into a private
// folder that lives as long as the host; image elements are rewritten through the caller.
#include "Client/ClientContentViews/ContentImageParser.h"
#include "QVAPI/items/ApiAttachment.h"

#include <functional>
#include <memory>

class CApiAccount;
class PrivateFolder;

class CContentImageHost final : public IContentImageHost
{
public:
    CContentImageHost(std::shared_ptr<CApiAccount> account, CApiAttachmentsPtr attachments,
                      std::function<void(int element, const QString& cid)> setSource);
    ~CContentImageHost() override;

    std::optional<Existing> attachmentForContentId(const QString& cid) override;
    std::optional<Existing> firstAttachmentEntry(const QString& path) override;
    std::optional<int64_t> fileSize(const QString& path) override;
    QString newContentId() override;
    QString savePastedImage(const QByteArray& bytes) override;
    void setElementSource(int element, const QString& cid) override;
    void keepAttachment(const QString& cid) override;
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override;
    // Where new content ids come from (the clock by default).
    void setContentIdMaker(std::function<QString()> maker) { m_MakeContentId = std::move(maker); }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    CApiAttachmentsPtr m_pAttachments;
    std::function<void(int, const QString&)> m_SetSource;
    std::function<QString()> m_MakeContentId;
    // Pasted pictures wait here until the send has copied them.
    std::unique_ptr<PrivateFolder> m_pPasted;
};
