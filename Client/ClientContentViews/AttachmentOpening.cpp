#include "Client/ClientContentViews/AttachmentOpening.h"

#include "Client/Dialogs/Base/MessageBox.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace AttachmentOpening {

namespace {

// Types a desktop runs, or hands to a program that runs what they hold. Scripts of many languages
// derive from "application/x-executable" in the shared MIME database.
const char* const kRunnableTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-shellscript",
    "application/x-perl",
    "text/x-python",
    "application/x-ruby",
    "application/x-desktop",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/x-ms-dos-executable",
    "application/x-ms-ne-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/vnd.appimage",
    "application/x-appimage",
};

bool runnable(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    for (const char* name : kRunnableTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

}  // namespace

bool canRun(const QString& path)
{
    const QMimeDatabase db;
    // The content decides for a file whose name says nothing or lies; the name for a type the
    // content cannot tell apart (a Java archive is a zip file).
    return runnable(db.mimeTypeForFile(path, QMimeDatabase::MatchContent)) ||
           runnable(db.mimeTypeForFile(path, QMimeDatabase::MatchExtension)) ||
           runnable(db.mimeTypeForFile(path, QMimeDatabase::MatchDefault));
}

Choice ask(QWidget* parent, const QString& name, const QString& path)
{
    if (!canRun(path))
        return Choice::Open;
    constexpr quint32 kSaveOpenCancel =
        MessageBoxFlag::IconQuestion | DialogFlag::Yes | DialogFlag::No | DialogFlag::Cancel;
    switch (PelquinMessageBox(parent, QStringLiteral("IDS_ATTACHMENT_CAN_RUN"), kSaveOpenCancel, name,
                              MessageBoxLevel::Normal)) {
    case DialogResult::OK:  // Yes
        return Choice::Save;
    case DialogResult::No:
        return Choice::Open;
    default:
        return Choice::Nothing;
    }
}

}  // namespace AttachmentOpening
