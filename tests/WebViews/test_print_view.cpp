// A printed mail: its filled template, laid out by the hidden web view, written as PDF and read back
// with Poppler.
#include "Client/AccountFixture.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/PdfPages.h"
#include "WebViews/PrintDialogSteps.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MailSend.h"
#include "WebViews/WebWait.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

// The mail is built in memory without a server. Subject and body contain characters that mean
// something in HTML, and they have to reach the paper as they were typed.
TEST(PrintView, MailPrintsAsPdfWithItsSubjectAndBodyAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto mail = std::make_shared<CApiMailItem>(nullptr, nullptr);
    // Put into the page unescaped, "<offer>" would be taken for an unknown tag and vanish from the
    // PDF's text.
    mail->setSubject(QStringLiteral("Quarterly <offer> & terms"));
    // The text is set on the object that copyBodyText() returns and is not handed back, so the
    // test relies on that being the mail's own body. Run as a script, the second line would empty
    // the page.
    mail->copyBodyText()->setPlainText(QStringLiteral("Dear Carla,\n<script>document.body.remove()</script>ok"));
    const QString path = dir.filePath(QStringLiteral("mail.pdf"));
    // Three states: empty while the print is under way, then true or false. The wait looks only
    // for an answer, and the assert after it tells a failed print from one that never ended.
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(mail), path, [&](bool ok) { written = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, kWebWaitMs));
    ASSERT_TRUE(*written);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly <offer> & terms"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>document.body.remove()</script>ok"))) << text.toStdString();
}

// What the print dialog hands over for "Print to File (PDF)": a mail with an attachment and a page
// of text is written as text, small, inside the paper, and no window shows meanwhile.
TEST(PrintView, APrintedFileKeepsItsTextOnThePageAndShowsNoWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto mail = std::make_shared<CApiMailItem>(nullptr, nullptr);
    mail->setSubject(QStringLiteral("Offer with its price list"));
    QString body;
    for (int i = 0; i < 45; ++i)
        body += QStringLiteral("Line %1 of the offer: delivery within ten working days, prices without tax.\n").arg(i);
    mail->copyBodyText()->setPlainText(body);
    auto list = mail->copyAttachments();
    auto attachment = std::make_shared<CApiAttachment>(list, nullptr);
    // The file is not created; size and time are given as figures. 3 * 1024 * 1024 bytes have to
    // appear as "3.00 MB", and the long name puts the width of the attachment row to the test.
    attachment->setData(QStringLiteral("/tmp/price list for the second half of the year 2027 (final).pdf"), {}, 0,
                        3 * 1024 * 1024, 1797000000, CApiAttachment::kNew);
    list->addAttachmentsFromArray({attachment});
    const QString html = PrintTemplate::filledPage(mail);
    // Checked on the HTML before anything is printed, so a wrongly formatted size is not mistaken
    // for a printing fault.
    ASSERT_TRUE(html.contains(QStringLiteral("3.00 MB")));

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    printer->setOutputFileName(path);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                       QPageLayout::Millimeter));
    std::optional<bool> printed;
    bool windowShown = false;
    // The call returns before the job is done. The printer is passed as a shared pointer, so the
    // job can hold on to it until then.
    PrintJobs::PrintOnPrinter(html, printer, [&](bool ok) { printed = ok; });
    // The windows are looked at on each poll and the flag stays set once raised, so a window that
    // is visible at any of the polls counts even if it has gone by the end. It covers the whole
    // application, including windows left open by something else.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QWidget* w : QApplication::topLevelWidgets())
                windowShown = windowShown || w->isVisible();
            return printed.has_value();
        },
        30000));
    ASSERT_TRUE(*printed);
    EXPECT_FALSE(windowShown);
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024);

    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    ASSERT_TRUE(document);
    ASSERT_GE(document->numPages(), 1);
    QString text;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        ASSERT_TRUE(page);
        const QSizeF paper = page->pageSizeF();
        for (const std::unique_ptr<Poppler::TextBox>& box : page->textList()) {
            text += box->text() + QLatin1Char(' ');
            const QRectF r = box->boundingBox();
            // Box and paper are both measured in points. The check is against the paper's left and
            // right edges, not against the 15 mm margins; a name too long to wrap would run over
            // on the right.
            EXPECT_TRUE(r.left() >= 0 && r.right() <= paper.width()) << box->text().toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Offer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Line 44"))) << text.toStdString();
    // The attachment row's date and time.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d"))))
        << text.toStdString();
}

// A fax stands for the items that have no print template: the job has to answer with false and
// leave no file behind.
TEST(PrintView, ItemsWithoutTemplateWriteNothing)
{
    QTemporaryDir dir;
    auto fax = std::make_shared<CApiMailItem>(nullptr, nullptr);
    TSendRec record;
    // The item's kind sits in the upper four bits of the options word; the shift by 12 puts it
    // there and leaves the other bits at zero. The assert on the type shows that the item read it
    // from there.
    record.setOptions(uint16_t(SR_KIND_FAX << 12));
    fax->initializeWithSendRec(record, 3);
    ASSERT_EQ(fax->getType(), ITEMTYPE_FAX);
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(fax), dir.filePath(QStringLiteral("fax.pdf")), [&](bool ok) { written = ok; });
    // There is no wait here, unlike after the other prints: with nothing to lay out, the callback
    // has to run before PrintToPdf returns.
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fax.pdf"))));
}

// A "cid:" picture of the body is asked of the page's source, waited for, and drawn on the paper; a
// picture that is not there leaves the rest of the page as it is.
TEST(PrintView, InlinePicturesOfTheBodyArePrinted)
{
    QTemporaryDir dir;
    auto mail = std::make_shared<CApiMailItem>(nullptr, nullptr);
    mail->setSubject(QStringLiteral("Photo of the stand"));
    const std::shared_ptr<CApiFormattedText> body = mail->copyBodyText();
    body->setHtmlText(QStringLiteral("<html><body><p>Our stand:</p><img src=\"cid:stand@fair\">"
                                     "<img src=\"cid:gone@fair\" alt=\"\"><p>See you there.</p></body></html>"));
    body->setTextType(TEXTTYPE_HTML);
    QStringList asked;
    // The source gets an address and a function to call with the bytes, where empty bytes mean
    // that there is no such picture. The timer copies both, because it fires after this call has
    // returned.
    const PrintPictures pictures = [&asked](const QString& url, std::function<void(QByteArray)> reply) {
        asked << url;
        // As from the worker: later.
        QTimer::singleShot(300, qApp, [url, reply] { reply(url == QLatin1String("cid:stand@fair") ? png(Qt::red) : QByteArray()); });
    };
    const QString path = dir.filePath(QStringLiteral("photo.pdf"));
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(mail), path, [&](bool ok) { written = ok; }, pictures);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, kWebWaitMs));
    // One of the two pictures came back empty, and the print still has to count as made.
    ASSERT_TRUE(*written);
    // The order of the requests is not fixed, so they are sorted first. Comparing the whole list
    // also shows that each picture was asked for once.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("cid:gone@fair"), QStringLiteral("cid:stand@fair")}));
    // The page is turned into an image because text alone cannot show that a picture was drawn. Of
    // 120 * 75 = 9000 pixels more than 7200 must be red, which leaves room for differing edges.
    const QImage page = firstPage(path);
    ASSERT_FALSE(page.isNull());
    // 160 by 100 CSS pixels are 120 by 75 points.
    EXPECT_GT(pixelsOf(page, Qt::red), 120 * 75 * 8 / 10);
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("See you there.")));
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024);
}

// Anna sends Bernd a mail with a picture in its text; Bernd prints it from his list through the print
// dialog: the page names him as the recipient and shows the picture.
TEST(PrintView, AReceivedMailPrintsItsRecipientAndItsPicture)
{
    // Declared first and so destroyed last, after the server and the accounts of this test.
    ProfileHome home;
    SessionServer s([](ServerConfig& config) {
        for (DevUser& user : config.users)
            user.mailAddress = user.login + QStringLiteral("@qorvel.example");
    });
    for (int32_t user : {SessionServer::kAnnaId, SessionServer::kBerndId})
        for (const char* folder : {"in", "out"})
            ASSERT_TRUE(s.store().makeFolder(s.store().userFolder(user) + QString::fromLatin1(folder)));
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("stand.png"));
    {
        // The file closes at the end of this block, which writes out its bytes before the
        // attachment is made from the path.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::blue));
    }
    const std::shared_ptr<CApiAccount> anna = s.account.getApiAccount();
    auto item = std::make_shared<CApiMailItem>(nullptr, anna);
    item->setSubject(QStringLiteral("Our stand at the fair"));
    const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
    body->setPlainText(QStringLiteral("Our stand:"));
    body->setHtmlText(QStringLiteral("<html><body><p>Our stand:</p><img src=\"cid:stand@fair\"><p>Anna</p></body></html>"));
    body->htmlStream()->setCharset(QStringLiteral("utf-8"));
    body->setCharset(QStringLiteral("utf-8"));
    body->setTextType(TEXTTYPE_HTML);
    auto to = std::make_shared<CApiAddresses>(anna);
    to->addByMailAddress(QStringLiteral("bernd@qorvel.example"), QStringLiteral("Bernd Kurz"));
    item->setAddressesRecipients(to);
    // The list refers back to its mail weakly. The mail holds the list, so a strong reference in
    // both directions would keep the two alive for good.
    item->setAttachments(std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(item), anna));
    // The second argument has to match the address in the body's img tag; that is how the picture
    // finds its place in the text.
    ASSERT_NE(item->attachments()->newAddWithPath(picture, QStringLiteral("cid:stand@fair")), nullptr);
    ASSERT_EQ(item->send(0, 0), MAILSEND_DONE);

    std::optional<DevDeliveredItem> received;
    // The server's jobs are read without waiting, as send() has already reported that it is done.
    // A job can list several deliveries, so only the one in Bernd's in-box is taken.
    for (const DevReceivedJob& job : s.ts.server().receivedJobs())
        for (const DevDeliveredItem& d : job.delivered)
            if (d.place == DevDeliveredItem::Place::InBox && d.userId == SessionServer::kBerndId)
                received = d;
    ASSERT_TRUE(received);
    const auto bytes = s.store().readRecord(s.store().localPath(received->archive).value_or(QString()), 34, received->recno);
    ASSERT_TRUE(bytes && bytes->size() >= qsizetype(TSendRec::kSize));
    TSendRec record;
    std::memcpy(record.bytes(), bytes->constData(), TSendRec::kSize);

    // A second account in the same process, logged on as the recipient, so that the mail is
    // printed from his side and not from the sender's.
    CAccount bernd;
    bernd.setServerPort(s.ts.port());
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet, nullptr));
    // The function refers to the local account. The installed hook outlives this test, so it is
    // emptied below before the account goes.
    PrintJobs::InstallPrinting([&bernd] { return &bernd; });
    QWidget list;
    list.show();
    // Starts the print through the hook instead of calling PrintJobs directly. It returns while
    // the dialog is still open, which is why the dialog can be looked up and filled in next.
    MainViewWindows::installed().printJob(&list, record, received->archive, received->recno);
    QPrintDialog* dialog = shownPrintDialog(kWebWaitMs);
    ASSERT_NE(dialog, nullptr);
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(printIntoFile(*dialog, path));
    dialog->accept();
    // No callback reports the end of a print made through the dialog, so the file is polled until
    // its first page can be drawn.
    ASSERT_TRUE(waitFor([&] { return !firstPage(path).isNull(); }, kWebWaitMs));
    const QString text = pdfText(path);
    // Label and name may be laid out apart, so any blanks or line breaks between them are
    // accepted.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("To:\\s*Bernd Kurz")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Our stand at the fair"))) << text.toStdString();
    EXPECT_GT(pixelsOf(firstPage(path), Qt::blue), 120 * 75 * 8 / 10);
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024);
    const QString kept = qorvelArtefactDir();
    if (QDir().mkpath(kept))
        firstPage(path).save(kept + QStringLiteral("/printed_received_mail.png"));
    MainViewWindows::installed().printJob = {};
    bernd.logoff();
}

// A page whose renderer process ends while it waits for a picture is gone with it: the print is not
// made, and a print chosen in the dialog that is not made says so.
TEST(PrintView, APageWhoseRendererEndsWhileItsPicturesComeIsNotPrinted)
{
    // The view is used directly and not through PrintJobs, because the test needs its page to find
    // the renderer's process.
    CPrintView view;
    bool asked = false;
    view.setPictures([&asked](const QString&, std::function<void(QByteArray)>) { asked = true; });  // never answered
    bool shown = false;
    QObject::connect(view.page(), &CSafeWebPage::shown, [&shown](bool ok) { shown = ok; });
    std::optional<bool> ready;
    view.load(QStringLiteral("<html><body><p>Waiting</p><img src=\"cid:never@fair\"></body></html>"),
              [&ready](bool ok) { ready = ok; });
    // Both are needed: the picture has been asked for and the page has reported success. The load
    // callback must still be missing at that point, which places the kill inside the wait for the
    // picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked && shown; }, kWebWaitMs));
    ASSERT_FALSE(ready.has_value());
    // SIGKILL cannot be caught, so the renderer gets no chance to report anything itself; the view
    // has to notice the loss and answer false instead of waiting for good.
    ASSERT_EQ(::kill(pid_t(view.page()->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.has_value(); }, kWebWaitMs));
    EXPECT_FALSE(*ready);
}

TEST(PrintView, APrintThatFailsSaysSo)
{
    QWidget window;
    window.show();
    PrintJobs::DoPrintJob(&window, QStringLiteral("<html><body><p>Never on paper</p></body></html>"));
    QPrintDialog* dialog = shownPrintDialog(kWebWaitMs);
    ASSERT_NE(dialog, nullptr);
    // A folder that is not there: the file cannot be written.
    ASSERT_TRUE(printIntoFile(*dialog, QStringLiteral("/nonexistent-qorvel-folder/printed.pdf")));
    QString said;
    // The answer is set up before the dialog is accepted, because the message box runs a loop of
    // its own that would otherwise wait for a user. It copies the box's text and then ends that
    // loop.
    ModalLoop::answerNextWith([&said](QWidget* box) {
        if (auto* text = box->findChild<CMessageTextView*>())
            said = text->text();
        ModalLoop::stop(box, DialogResult::OK);
    });
    dialog->accept();
    ASSERT_TRUE(waitFor([&] { return !said.isEmpty(); }, kWebWaitMs));
    // Compared with the resource and not with fixed words, so the check does not depend on the
    // wording.
    EXPECT_EQ(said, StringCustom::newWithResourceKey(QStringLiteral("IDS_PRINT_FAILED")));
    // Removes answers that were not used, so that none is left for the questions of a later test.
    ModalLoop::clearAnswers();
}
