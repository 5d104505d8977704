#pragma once
// Files given to the composer (dropped, or chosen in the open panel): the limit of attachments a
// message carries, folders refused, and a single picture placed into the body instead of the list.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CApiAttachments;
class QWidget;

// A message carries at most this many attachments (a job takes no more).
inline constexpr int kMaxComposerAttachments = 255;

// How many of `dropped` new files may be added to a list of `existing` entries: all when together
// they stay below the limit; otherwise `askOk` decides (false: none and the drop is refused, an empty
// answer), and OK takes as many as fill the list up to the limit.
std::optional<int> attachmentsToTake(int existing, int dropped, const std::function<bool()>& askOk);

// Whether the file is a picture that goes into an HTML body in place (GIF, JPG, JPEG, JPE, PNG).
bool isInlinePicturePath(const QString& path);

struct AttachmentDrop
{
    bool accepted = false;              // false: the user cancelled at the limit question
    std::optional<QString> inlinePicture;  // a single picture for the body
    QStringList attachments;            // files for the attachment list, in order
};
// Sorts the files of a drop; asks the limit question and tells about the first folder through the
// message boxes. A single picture goes inline only into an HTML body.
AttachmentDrop planAttachmentDrop(int existing, const QStringList& paths, bool htmlBody, QWidget* parent = nullptr);

// The display name of the first attachment whose file on this computer has gone (moved or deleted
// after it was added); nothing when every file is there. Files on the server are not looked at.
std::optional<QString> vanishedAttachment(CApiAttachments& attachments);
