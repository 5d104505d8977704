#pragma once
// Printing an item: its filled template is laid out by a hidden web view, which shows it as received
// content (no page script, nothing remote), and printed through the print dialog or written as PDF.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CAccount;
class CApiBaseObject;
class CSafeWebPage;
class QPageLayout;
class QPageRanges;
class QPrinter;
class QWebEngineView;
class QWidget;

class CPrintView : public QObject
{
    Q_OBJECT
public:
    explicit CPrintView(QObject* parent = nullptr);
    ~CPrintView() override;

    // Lays the page out; `ready` gets whether it is in the view, all of it.
    void load(const QString& html, std::function<void(bool)> ready);
    // Once loaded: A4, portrait.
    void printToPdf(const QString& path, std::function<void(bool)> done);
    void printToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges,
                    std::function<void(bool)> done);
    void print(QPrinter* printer, std::function<void(bool)> done);
    CSafeWebPage* page() const { return m_page; }

private:
    CSafeWebPage* m_page = nullptr;
    std::unique_ptr<QWebEngineView> m_view;
};

namespace PrintJobs {

// Prints a page filled from an item (PrintTemplate::filledPage, a server read: on the worker) through
// the print dialog on the sender's window; an empty page prints nothing and says nothing.
void DoPrintJob(QWidget* sender, const QString& html);

// Prints a filled page on a printer the user chose (a PDF file is written with its text as text);
// `done` gets whether it was printed.
void PrintOnPrinter(const QString& html, std::shared_ptr<QPrinter> printer, std::function<void(bool)> done);

// Writes a filled page as PDF; `done` gets false when nothing was written (also for an empty page).
void PrintToPdf(const QString& html, const QString& path, std::function<void(bool)> done);

// The main window's print command for the selected list entry: the entry's item is made on the
// session's worker and its page filled there, then printed as above.
void InstallPrinting(std::function<CAccount*()> session);

}  // namespace PrintJobs
