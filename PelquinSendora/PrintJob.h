#pragma once
// The print job the printer daemon hands the fax program: the fax job list (a property list with the
// page files, the printed fax commands, the title and the number of copies) named by one of the
// program's arguments.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct PrintJob
{
    // The largest job list that is read.
    static constexpr qsizetype kMaxListBytes = 16 * 1024 * 1024;

    QString path;                // the job list's file
    QVariantMap entries;         // every entry of the list, as read
    QStringList pictureList;     // "PICTURELIST": the page files, in page order
    QList<QByteArray> commands;  // "COMMANDS": keyed archives of the printed commands

    // The job in the list's bytes. Nothing for anything but a dictionary whose page list (when there
    // is one) holds only texts and whose command list (when there is one) holds only data.
    static std::optional<PrintJob> fromData(const QByteArray& xml);
    // The job in the file; nothing when it cannot be read (or is larger than kMaxListBytes).
    static std::optional<PrintJob> read(const QString& path);
};

// The argument that names the job list: the first after the program path that contains "plist"
// (case counts). Empty when none does.
QString findJobArgument(const QStringList& arguments);

// Whether a job may be sent without the send dialog: one of its commands gives a recipient's number
// (a number command with an argument) and none of them is a DIALOG command. Entries that are no
// command archives are passed over.
bool isDirectFax(const QList<QByteArray>& commands);

// The preview's picture of a page beside the page file: its path without extension and ".tiff".
QString previewPageOf(const QString& page);
// The preview of all pages: the first page's picture path and "complet.tiff".
QString previewJoinedOf(const QString& firstPage);

// Removes what the printer daemon made for a job that has been sent: the job list, its page files
// that lie beside it (with the preview's pictures of them), and the job's folder when that is then
// empty and is one of the daemon's job folders ("sendora-…"). Files elsewhere are never touched.
// False when something could not be removed.
bool removeJobFiles(const PrintJob& job);
