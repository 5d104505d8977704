#pragma once
// One printed job turned into fax pages: every page rendered 1728 pixels wide with its commands'
// areas erased and written as a PCX file, and the commands with their graphic positions.
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

class PrivateFolder;

namespace sendora {

struct FaxJobFiles
{
    QStringList pictureList;  // the page files' paths, in page order
    QList<QByteArray> commands;  // keyed archives of the commands, by page and text order
};

// The most pages one fax takes (the fax program's jobs number their pages with 8 bits). A series
// fax is one fax per recipient, each beginning on a page with its series command.
constexpr int kMaxFaxPages = 255;

// The page file of a page: "newTiff<job id>-<page>.pcx".
QString pageFileName(int64_t jobId, int page);

// Writes the pages of the PDF into the folder; nothing when the PDF cannot be read, a fax of it would
// have more than kMaxFaxPages pages (found before any page is rendered, and before the text of more
// than a few pages beyond the limit is read), a page cannot be rendered or encoded, or a file cannot
// be written (the files written so far stay for the folder's
// owner to remove). When the fault lies in the document, `documentFault` says what it is; it stays
// empty when the document is sound and a file could not be written.
std::optional<FaxJobFiles> convertToFaxPages(const QByteArray& pdf, int64_t jobId, const PrivateFolder& folder,
                                             QString* documentFault = nullptr);

}  // namespace sendora
