#pragma once
// Printing an item: its filled template is laid out by a hidden web view, which shows it as received
// content (no page script, nothing remote), and printed through the print dialog or written as PDF.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CAccount;
class CApiBaseObject;
class CSafeWebPage;
class CSessionWorker;
struct TSendRec;
class QPageLayout;
class QPageRanges;
class QPrinter;
class QWebEngineView;
class QWidget;

// Answers the printed page's "cid:" pictures (as a web view's source does); `reply` may be called
// later, once.
using PrintPictures = std::function<void(const QString& url, std::function<void(QByteArray)> reply)>;

class CPrintView : public QObject
{
    Q_OBJECT
public:
    explicit CPrintView(QObject* parent = nullptr);
    ~CPrintView() override;

    // Where the page's "cid:" pictures come from; without, they show nothing. Before `load`.
    void setPictures(PrintPictures pictures);
    // Lays the page out; `ready` gets whether it is in the view, all of it, with its pictures (those
    // that have not come after a while are printed as they are).
    void load(const QString& html, std::function<void(bool)> ready);
    // Once loaded: A4, portrait.
    void printToPdf(const QString& path, std::function<void(bool)> done);
    void printToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges,
                    std::function<void(bool)> done);
    void print(QPrinter* printer, std::function<void(bool)> done);
    CSafeWebPage* page() const { return m_page; }

private:
    void waitForPictures(std::function<void(bool)> ready, int polls);

    CSafeWebPage* m_page = nullptr;
    std::unique_ptr<QWebEngineView> m_view;
};

namespace PrintJobs {

// Prints a page filled from an item (PrintTemplate::filledPage, a server read: on the worker) through
// the print dialog on the sender's window; an empty page prints nothing and says nothing, a print that
// fails says so.
void DoPrintJob(QWidget* sender, const QString& html, PrintPictures pictures = {});

// Prints a filled page on a printer the user chose (a PDF file is written with its text as text);
// `done` gets whether it was printed.
void PrintOnPrinter(const QString& html, std::shared_ptr<QPrinter> printer, std::function<void(bool)> done,
                    PrintPictures pictures = {});

// Writes a filled page as PDF; `done` gets false when nothing was written (also for an empty page).
void PrintToPdf(const QString& html, const QString& path, std::function<void(bool)> done, PrintPictures pictures = {});

// The "cid:" pictures of a stored item, read on the worker as the reading pane reads them (its
// content file's path, its record when it has one).
PrintPictures ItemPictures(QPointer<CSessionWorker> worker, const QString& itemPath, const TSendRec* record);

// The main window's print command for the selected list entry: the entry's item is made on the
// session's worker and its page filled there, then printed as above.
void InstallPrinting(std::function<CAccount*()> session);

}  // namespace PrintJobs
