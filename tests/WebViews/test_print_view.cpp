// A printed mail: its filled template, laid out by the hidden web view, written as PDF and read back
// with Poppler.
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/WebViews/PrintView.h"

#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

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
