/*
 * Lays out HTML in a web view that stays hidden and sends it to a printer or a PDF file. The print
 * command fills the page on the worker, the dialog picks the printer, and a view made for that one
 * job loads the page, waits for its pictures and prints. Each stage starts the next from a
 * callback, so most results arrive after the starting call has returned. Pictures must be set
 * before loading, and printing must wait until loading has reported success. The job functions own
 * their view and delete it once the outcome is known.
 */
#include "Client/ClientEditorViews/Web/PrintView.h"

#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Account.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiMailItem.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>

#include <optional>

namespace {

// The margins are 15 mm on each side. This is the layout the print dialog starts with and the one
// for a PDF written without a layout of its own.
QPageLayout a4Portrait()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// The pictures still loading; a lazy picture would wait for a scroll that never comes.
constexpr char kPicturesLoadingScript[] = R"JS(
(() => {
  const images = [...document.images];
  for (const image of images) if (image.loading === 'lazy') image.loading = 'eager';
  return images.filter((image) => !image.complete).length;
})()
)JS";

// How often and how long the page waits for its pictures; page scripts are off, so it asks.
constexpr int kPicturePollMs = 50;
// 200 waits of 50 ms make about 10 seconds, plus the time the scripts take.
constexpr int kPicturePolls = 200;

}  // namespace

// The view has no parent widget, so the unique pointer alone owns it. At 96 pixels per inch, A4
// paper of 210 by 297 mm comes to about 794 by 1123 pixels, the size given to the view.
CPrintView::CPrintView(QObject* parent)
    : QObject(parent)
    , m_view(std::make_unique<QWebEngineView>())
{
    m_page = new CSafeWebPage(ViewRole::Display, m_view.get());
    m_view->setPage(m_page);
    // Laid out for the paper, never shown: a shown view would put an empty window on the screen.
    m_view->resize(794, 1123);
}

CPrintView::~CPrintView()
{
    // The view is no child of ours.
    RetireWebPages(m_view.get());
}

void CPrintView::load(const QString& html, std::function<void(bool)> ready)
{
    // The handler has to disconnect itself, but its connection exists only after connect returns,
    // so both share it through a pointer. Without the disconnect, a later signal would call
    // `ready` a second time.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_page, &CSafeWebPage::shown, this, [this, connection, ready = std::move(ready)](bool ok) {
        disconnect(*connection);
        if (!ok) {
            ready(false);
            return;
        }
        // A long body comes in two steps on screen; the paper takes all of it.
        m_page->runOwnScript(QLatin1String(kWholeBodyScript), [this, ready](const QVariant&) {
            // The page can be lost between being shown and the script's answer; that counts as a
            // failed load.
            if (m_page->rendererGone())
                ready(false);
            else
                waitForPictures(ready, kPicturePolls);
        });
    });
    // Comes after the connect, so that the signal cannot be missed.
    m_page->showHtml(html.toUtf8());
}

void CPrintView::setPictures(PrintPictures pictures)
{
    // Only the "cid:" part is filled in; the rest of the source keeps its defaults.
    WebViewSource source;
    source.cid = std::move(pictures);
    m_page->setSource(std::move(source));
}

// Asks the page how many pictures are still loading and calls itself again with one poll less
// until none is left or the polls run out. Starting at 200, the script runs at most 201 times. A
// picture that failed to load counts as complete for the browser, so it does not hold up the
// print.
void CPrintView::waitForPictures(std::function<void(bool)> ready, int polls)
{
    // Callbacks of the page's scripts never come after the page retired, and the timer goes with us.
    m_page->runOwnScript(QLatin1String(kPicturesLoadingScript), [this, ready, polls](const QVariant& loading) {
        // A renderer that ended took the laid-out page with it: nothing is left to print.
        if (m_page->rendererGone()) {
            ready(false);
            return;
        }
        // Running out of polls is still a success: the page is printed without the late pictures.
        // An answer that is no number reads as 0 and ends the wait too.
        if (loading.toInt() <= 0 || polls <= 0) {
            ready(true);
            return;
        }
        QTimer::singleShot(kPicturePollMs, this, [this, ready, polls] { waitForPictures(ready, polls - 1); });
    });
}

void CPrintView::printToPdf(const QString& path, std::function<void(bool)> done)
{
    // Empty page ranges mean all pages.
    printToPdf(path, a4Portrait(), {}, std::move(done));
}

void CPrintView::printToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges,
                            std::function<void(bool)> done)
{
    // The handler takes the first finish signal without comparing paths, so a view must write only
    // one PDF at a time.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_page, &QWebEnginePage::pdfPrintingFinished, this,
                          [connection, done = std::move(done)](const QString&, bool ok) {
                              disconnect(*connection);
                              done(ok);
                          });
    m_page->printToPdf(path, layout, ranges);
}

// Returns before the printing is done. The caller must keep the printer alive until `done` is
// called, because the view works with the bare pointer.
void CPrintView::print(QPrinter* printer, std::function<void(bool)> done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_view.get(), &QWebEngineView::printFinished, this, [connection, done = std::move(done)](bool ok) {
        disconnect(*connection);
        done(ok);
    });
    m_view->print(printer);
}

namespace PrintJobs {

void DoPrintJob(QWidget* sender, const QString& html, PrintPictures pictures)
{
    if (html.isEmpty())
        return;
    // The dialog holds only a bare pointer. The handler of its accepted signal holds a share,
    // which keeps the printer alive while the dialog is open and passes it on to the print job.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(a4Portrait());
    auto* dialog = new QPrintDialog(printer.get(), sender);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(dialog->options() | QAbstractPrintDialog::PrintShowPageSize);
    // The print ends long after the dialog has closed, and the sender's window may be gone by
    // then. The guarded pointer is then null and the message appears without a parent.
    QObject::connect(dialog, &QDialog::accepted, [printer, html, pictures, window = QPointer<QWidget>(sender)] {
        PrintOnPrinter(html, printer, [window](bool printed) {
            if (!printed)
                PelquinMessageBox(window, QStringLiteral("IDS_PRINT_FAILED"), 16);
        }, pictures);
    });
    // Does not block: the choice arrives through the accepted signal, and a cancelled dialog
    // deletes itself without printing.
    dialog->open();
}

void PrintOnPrinter(const QString& html, std::shared_ptr<QPrinter> printer, std::function<void(bool)> done,
                    PrintPictures pictures)
{
    if (html.isEmpty() || !printer) {
        done(false);
        return;
    }
    // The view lives until the printer is done with it.
    auto* view = new CPrintView;
    if (pictures)
        view->setPictures(std::move(pictures));
    // The view has no parent, so every way through this callback must reach `finished`, or the
    // view would leak.
    view->load(html, [view, printer, done](bool ok) {
        // Runs inside a signal of the view or its page, so the view is deleted later and not under
        // its own sender. The captured printer stays alive until this callback is released.
        const auto finished = [view, printer, done](bool written) {
            view->deleteLater();
            done(written);
        };
        if (!ok) {
            finished(false);
            return;
        }
        // A file keeps its text as text: the printer's own road draws every page as a picture at the
        // printer's resolution, megabytes for a page of text.
        if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            view->printToPdf(printer->outputFileName(), printer->pageLayout(), printer->pageRanges(), finished);
        else
            view->print(printer.get(), finished);
    });
}

// Uses the A4 layout without a dialog. For an empty page `done` is called before the function
// returns. Otherwise the view belongs to the callbacks, and both the failed load and the finished
// write delete it.
void PrintToPdf(const QString& html, const QString& path, std::function<void(bool)> done, PrintPictures pictures)
{
    if (html.isEmpty()) {
        done(false);
        return;
    }
    auto* view = new CPrintView;
    if (pictures)
        view->setPictures(std::move(pictures));
    view->load(html, [view, path, done](bool ok) {
        if (!ok) {
            view->deleteLater();
            done(false);
            return;
        }
        view->printToPdf(path, [view, done](bool written) {
            view->deleteLater();
            done(written);
        });
    });
}

PrintPictures ItemPictures(QPointer<CSessionWorker> worker, const QString& itemPath, const TSendRec* record)
{
    // The pictures are asked for after this function has returned, when the caller's record may be
    // gone, so a copy is kept.
    std::optional<TSendRec> kept;
    if (record)
        kept = *record;
    return [worker, itemPath, kept](const QString& url, std::function<void(QByteArray)> reply) {
        // Three places may have to answer: the result, the failure and a read that never started.
        // They share one reply.
        auto answer = std::make_shared<std::function<void(QByteArray)>>(std::move(reply));
        const bool started = worker && worker->run<QByteArray>(
                                           3,
                                           [itemPath, kept, url](CAccount& a) {
                                               // The captured record is const in here, so the read
                                               // gets a copy of its own.
                                               std::optional<TSendRec> record = kept;
                                               return ReadCidResource(a.getApiAccount(), itemPath,
                                                                      record ? &*record : nullptr, url);
                                           },
                                           [answer](QByteArray bytes) { (*answer)(std::move(bytes)); },
                                           [answer] { (*answer)({}); });
        // The worker is gone or did not take the job. Empty bytes answer the request, so that the
        // page is not left waiting for this picture.
        if (!started)
            (*answer)({});
    };
}

void InstallPrinting(std::function<CAccount*()> session)
{
    auto* worker = new CSessionWorker(qApp);
    const QPointer<CSessionWorker> guard(worker);
    MainViewWindows::installed().printJob = [guard, session](QObject* sender, const TSendRec& record, const QString& path,
                                                             int32_t recordNo) {
        const uint32_t recordType = 34;
        // An item without a template ends here, before anything is put on the worker.
        if (!guard || PrintTemplate::templateForRecord(record, recordType).isEmpty())
            return;
        // The session is asked for at each print, so a logon after the installation is picked up.
        guard->setSession(session ? session() : nullptr);
        const QPointer<QWidget> window(qobject_cast<QWidget*>(sender));
        struct Page
        {
            QString html;
            QString itemPath;
        };
        // The template is filled here too: it reads the body, the properties and the attachments.
        guard->run<Page>(
            3,
            [record, path, recordNo](CAccount& a) -> Page {
                // Each step passes a null on to the next. Without an item the page stays empty,
                // and the callback then prints nothing.
                const std::shared_ptr<CApiAccount> api = a.getApiAccount();
                const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(path) : nullptr;
                const std::shared_ptr<CApiBaseObject> item = archive ? archive->newItemWithSendRec(record, recordNo) : nullptr;
                Page page;
                if (!item)
                    return page;
                page.html = PrintTemplate::filledPage(item);
                // Only mail items supply a content file path; for other items it stays empty.
                if (auto* mail = dynamic_cast<CApiMailItem*>(item.get()))
                    mail->getTextFileName(page.itemPath);
                return page;
            },
            [guard, window, record](Page page) {
                // The pointer to the captured record only has to last for this call, since the
                // picture source copies the record.
                if (!page.html.isEmpty())
                    DoPrintJob(window, page.html, ItemPictures(guard, page.itemPath, &record));
            });
    };
}

}  // namespace PrintJobs
