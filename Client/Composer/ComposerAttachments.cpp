/*
 * Sorts files given to the composer into attachments or one picture for the body, and finds
 * attachments whose local file has gone. A drop first passes the limit question, and only the
 * paths it lets through are looked at one by one. The search for missing files is separate and
 * works on the message's finished list.
 */
#include "Client/Composer/ComposerAttachments.h"

#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QFileInfo>

namespace {

// OK and Cancel with the notice icon; OK alone with the error icon.
constexpr quint32 kAskOkCancel = 35;
constexpr quint32 kTellError = 17;

}  // namespace

std::optional<int> attachmentsToTake(int existing, int dropped, const std::function<bool()>& askOk)
{
    // Reaching the limit exactly already asks: 250 and 5 make 255.
    if (existing + dropped < kMaxComposerAttachments)
        return dropped;
    if (!askOk || !askOk())
        return std::nullopt;
    // With 250 entries and 10 new files, OK takes 5. A list already beyond the limit gives 0, not
    // a negative number.
    return qBound(0, kMaxComposerAttachments - existing, dropped);
}

bool isInlinePicturePath(const QString& path)
{
    // Only the file name counts, so a dot in a folder's name is no extension. The content is not
    // read.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1);
    for (const char* known : {"gif", "jpg", "jpeg", "jpe", "png"})
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

AttachmentDrop planAttachmentDrop(int existing, const QStringList& paths, bool htmlBody, QWidget* parent)
{
    AttachmentDrop drop;
    const std::optional<int> take = attachmentsToTake(int(existing), int(paths.size()), [parent] {
        return PelquinMessageBox(parent, QStringLiteral("IDS_TO_MANY_ATTACHMENTS"), kAskOkCancel) == DialogResult::OK;
    });
    if (!take)
        return drop;
    drop.accepted = true;
    // Takes the first paths in order. Folders and empty paths among them use up places too,
    // although they are skipped below.
    const QStringList taken = paths.mid(0, *take);
    bool folderShown = false;
    for (const QString& path : taken) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            // Later folders are skipped without another message.
            if (!folderShown)
                PelquinMessageBox(parent, QStringLiteral("IDS_NO_FOLDER_ATTACHMENT"), kTellError, info.fileName(),
                                  MessageBoxLevel::Normal);
            folderShown = true;
            continue;
        }
        // Counted after the cut at the limit. A picture that comes with another file or a folder
        // goes to the list.
        if (taken.size() == 1 && htmlBody && isInlinePicturePath(path)) {
            drop.inlinePicture = path;
            return drop;
        }
        drop.attachments.append(path);
    }
    return drop;
}

std::optional<QString> vanishedAttachment(CApiAttachments& attachments)
{
    for (int32_t i = 0, n = attachments.getCount(); i < n; ++i) {
        const CApiAttachmentPtr attachment = attachments.copyItemAtIndex(i);
        if (!attachment)
            continue;
        int32_t status = 0;
        attachment->getStatus(&status);
        // These entries are passed over before their path is looked at.
        if ((status & 1) || (attachment->flagsDW() & ATTACH_DW_SERVER_SOURCE))
            continue;
        QString path;
        attachment->getPath(path);
        // Server paths are written with backslashes and never begin with a slash.
        if (!path.startsWith(QLatin1Char('/')) || QFileInfo(path).isReadable())
            continue;
        QString name;
        attachment->getDisplayName(name);
        // Stops at the first one gone; a file that exists but cannot be read counts as gone too.
        // Without a display name, the file name stands in.
        return name.isEmpty() ? QFileInfo(path).fileName() : name;
    }
    return std::nullopt;
}
