/*
 * Answers the picture collector's questions from a message's attachment list and account, and
 * carries out its decisions on them. Lookups return nullopt when the list, the account or the
 * entry is absent, so the collector can tell "unknown" from a real value. Pasted pictures are
 * written as PNG files into a private folder owned by this object, so the host must outlive the
 * use of the paths savePastedImage() returns.
 */
#include "Client/ClientContentViews/ContentImageHost.h"

#include "Platform/PrivateFolder.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/items/MessageConversion.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

CContentImageHost::CContentImageHost(std::shared_ptr<CApiAccount> account, CApiAttachmentsPtr attachments,
                                     std::function<void(int, const QString&)> setSource)
    : m_pAccount(std::move(account)), m_pAttachments(std::move(attachments)), m_SetSource(std::move(setSource))
{}

CContentImageHost::~CContentImageHost() = default;

std::optional<IContentImageHost::Existing> CContentImageHost::attachmentForContentId(const QString& cid)
{
    const CApiAttachmentPtr attachment = m_pAttachments ? m_pAttachments->copyItemWithString(cid) : nullptr;
    if (!attachment)
        return std::nullopt;
    Existing existing;
    attachment->getDisplayName(existing.displayName);
    existing.size = attachment->fileSize();
    return existing;
}

std::optional<IContentImageHost::Existing> CContentImageHost::firstAttachmentEntry(const QString& path)
{
    TBinFileHdr entry;
    if (!m_pAccount || !GetBinFileHeader(m_pAccount, entry, 0, path))
        return std::nullopt;
    Existing existing;
    GetBfxFileName(entry, existing.displayName);
    existing.size = GetBfxFileSize(entry);
    return existing;
}

std::optional<int64_t> CContentImageHost::fileSize(const QString& path)
{
    if (!m_pAccount)
        return std::nullopt;
    const QVariant size = m_pAccount->newExecCommand(45, QVariant(path));
    // An invalid answer means that the size is unknown, which is not the same as a size of 0.
    if (!size.isValid())
        return std::nullopt;
    return size.value<qint64>();
}

QString CContentImageHost::newContentId()
{
    if (m_MakeContentId)
        return m_MakeContentId();
    QString cid;
    BuildCID(cid);
    return cid;
}

QString CContentImageHost::savePastedImage(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Only pictures of pixels: a drawing could name files of the user's that drawing it would read.
    const QByteArray format = reader.format().toLower();
    // The format is judged from the bytes, not from the type the data address claims; it is empty
    // when no image reader recognises them.
    if (format.isEmpty() || format.startsWith("svg"))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The folder is made for the first pasted picture and shared by later ones. If that fails, the
    // pointer stays null and the next picture tries again.
    if (!m_pPasted)
        m_pPasted = PrivateFolder::create(PrivateFolder::defaultRoot(), QStringLiteral("qorvel-pasted-"));
    if (!m_pPasted)
        return {};
    const QString name = QStringLiteral("image-copied-%1.png").arg(int32_t(QRandomGenerator::global()->generate()));
    QByteArray png;
    // The decoded picture is encoded anew, so the content matches the .png name whatever format
    // was pasted.
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || !m_pPasted->writeFile(name, png))
        return {};
    return m_pPasted->filePath(name);
}

void CContentImageHost::setElementSource(int element, const QString& cid)
{
    if (m_SetSource)
        m_SetSource(element, cid);
}

void CContentImageHost::keepAttachment(const QString& cid)
{
    // An attachment the item already has is named by its content id, which therefore serves as
    // path and id alike.
    if (m_pAttachments)
        m_pAttachments->newAddWithPath(cid, cid);
}

bool CContentImageHost::addAttachment(const QString& path, const QString& cid, const QString& name)
{
    const CApiAttachmentPtr attachment = m_pAttachments ? m_pAttachments->newAddWithPath(path, cid) : nullptr;
    // Success needs both steps: an attachment that was added but did not take its name also counts
    // as failed.
    return attachment && attachment->changeFileName(name) == ATTACH_NAME_SET;
}
