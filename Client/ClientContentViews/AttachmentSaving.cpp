/*
 * Copies attachments to local files at a place the user picks. save() collects the display names,
 * asks once for a path, lets targets() turn the answer into a folder and file paths, and then
 * hands matching lists of sources, destinations and times to DoProgressFileCopy. Names, targets
 * and attachments share one index, so a null attachment still takes up a place in the first two.
 */
#include "Client/ClientContentViews/AttachmentSaving.h"
#include "Client/ClientContentViews/StreamCopyThread.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QDir>

namespace AttachmentSaving {

namespace {

const char* const kSettings = "Settings";
const char* const kLastAttachmentDir = "LastAttachmentDir";

// A null attachment gives an empty name instead of being skipped, which keeps the name list as
// long as the attachment list.
QString displayName(const std::shared_ptr<CApiAttachment>& attachment)
{
    QString name;
    if (attachment)
        attachment->getDisplayName(name);
    return name;
}

}  // namespace

Targets targets(const QString& start, const QString& chosen, const QStringList& names)
{
    const QString base = start.isEmpty() ? QDir::homePath() : start;
    const QString path = QDir::cleanPath(QDir(base).filePath(chosen));
    // With start "/home/u" and chosen "a.txt" the path is "/home/u/a.txt" and the folder
    // "/home/u". For "/a.txt" the slash is at 0, where left(0) would give an empty folder, hence
    // the special case.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    Targets out;
    out.folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (names.size() == 1) {
        out.files << path;
        return out;
    }
    // With several names the last part of the chosen path is dropped and its folder alone counts.
    const QDir folder(out.folder);
    for (const QString& name : names)
        out.files << folder.filePath(AddressEditorTables::plainFileName(name));
    return out;
}

void save(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
          const std::vector<std::shared_ptr<CApiAttachment>>& attachments, const Questions& questions)
{
    if (attachments.empty() || !account)
        return;
    QStringList names;
    for (const auto& attachment : attachments)
        names << displayName(attachment);
    QString suggested = AddressEditorTables::plainFileName(names.front());
    if (names.size() > 1) {
        QStringList quoted;
        for (const QString& n : names)
            quoted << QLatin1Char('"') + AddressEditorTables::plainFileName(n) + QLatin1Char('"');
        suggested = quoted.join(QLatin1Char(' '));
    }
    QString start;
    GetProfileString(kSettings, kLastAttachmentDir, QDir::homePath(), start);
    const QString chosen =
        questions.savePath ? questions.savePath(start, suggested)
                           : ModalLoop::saveFileName(parent, StringCustom::newWithResourceKey(QStringLiteral("IDS_ATTACHMENT_SAVE")),
                                                     start + QLatin1Char('/') + suggested);
    if (chosen.isEmpty())
        return;
    const Targets to = targets(start, chosen, names);
    FileStreamList sources, destinations;
    std::vector<uint64_t> times;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const auto& attachment = attachments[i];
        if (!attachment)
            continue;
        std::shared_ptr<CApiFileStream> target(
            account->newFileStream(to.files[qsizetype(i)], FILESTREAM_LOCAL | FILESTREAM_NO_OPEN));
        QString path;
        attachment->getPath(path);
        int32_t status = 0;
        attachment->getStatus(&status);
        std::shared_ptr<CApiFileStream> source(
            account->newFileStream(path, (status & 1) ? FILESTREAM_NO_OPEN : FILESTREAM_LOCAL | FILESTREAM_NO_OPEN));
        // A pair that lacks either stream is left out of all three lists, so that entry n of each
        // still belongs to the same attachment.
        if (!target || !source)
            continue;
        destinations.push_back(target);
        sources.push_back(source);
        times.push_back(uint64_t(attachment->fileTime()));
    }
    // Stored before the copy starts, so the folder is remembered even when copying fails.
    WriteProfileString(kSettings, kLastAttachmentDir, to.folder);
    CCopyState state;
    // A failed copy is reported here only when the state holds an error number for the
    // destination.
    if (DoProgressFileCopy(parent, sources, destinations, times, state) || !state.errnoDst())
        return;
    if (questions.tell)
        questions.tell(QStringLiteral("IDS_OVERWRITE_FAILED"), state.destinationFile());
    else
        PelquinMessageBox(parent, QStringLiteral("IDS_OVERWRITE_FAILED"), 17, state.destinationFile(), MessageBoxLevel::Normal);
}

}  // namespace AttachmentSaving
