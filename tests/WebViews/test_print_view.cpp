// A printed mail: its filled template, laid out by the hidden web view, written as PDF and read back
// with Poppler.
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/ClientEditorViews/Web/PrintView.h"

#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace {

QString pdfText(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document)
        return {};
    QString text;
    for (int i = 0; i < document->numPages(); ++i)
        if (const std::unique_ptr<Poppler::Page> page = document->page(i))
            text += page->text(QRectF());
    return text;
}

}  // namespace

TEST(PrintView, MailPrintsAsPdfWithItsSubjectAndBodyAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto mail = std::make_shared<CApiMailItem>(nullptr, nullptr);
    mail->setSubject(QStringLiteral("Quarterly <offer> & terms"));
    mail->copyBodyText()->setPlainText(QStringLiteral("Dear Carla,\n<script>document.body.remove()</script>ok"));
    const QString path = dir.filePath(QStringLiteral("mail.pdf"));
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(mail), path, [&](bool ok) { written = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 30000));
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
    attachment->setData(QStringLiteral("/tmp/price list for the second half of the year 2027 (final).pdf"), {}, 0,
                        3 * 1024 * 1024, 1797000000, CApiAttachment::kNew);
    list->addAttachmentsFromArray({attachment});
    const QString html = PrintTemplate::filledPage(mail);
    ASSERT_TRUE(html.contains(QStringLiteral("3.00 MB")));

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    printer->setOutputFileName(path);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                       QPageLayout::Millimeter));
    std::optional<bool> printed;
    bool windowShown = false;
    PrintJobs::PrintOnPrinter(html, printer, [&](bool ok) { printed = ok; });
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

TEST(PrintView, ItemsWithoutTemplateWriteNothing)
{
    QTemporaryDir dir;
    auto fax = std::make_shared<CApiMailItem>(nullptr, nullptr);
    TSendRec record;
    record.setOptions(uint16_t(SR_KIND_FAX << 12));
    fax->initializeWithSendRec(record, 3);
    ASSERT_EQ(fax->getType(), ITEMTYPE_FAX);
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(fax), dir.filePath(QStringLiteral("fax.pdf")), [&](bool ok) { written = ok; });
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fax.pdf"))));
}
