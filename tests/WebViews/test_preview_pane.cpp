// The reading pane with the web body view: an HTML mail whose pictures come from its attachments, an
// invitation, a task and a contact card from the development server, each kept as a picture for review.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/Contacts/Web/ContactCardView.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/PreviewWebContent.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/WebWait.h"

#include <QBuffer>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// Makes a PNG in memory, 160 by 90 pixels in one colour with a word in white at its centre, so
// that two pictures of the same mail can be told apart in the kept grab.
QByteArray picture(const QColor& colour)
{
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Qorvel"));
    // The drawing is finished here, while the image is still to be saved; the painter would
    // otherwise stay active on it until the function returns.
    p.end();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// Puts the mail into the server's folder and reads its record back, because the pane is started
// from a stored record and not from a DevMail. A failed store is reported but does not stop the
// test: reading goes on with record number 0, and if too little comes back the result stays as it
// was constructed.
TSendRec stored(SessionServer& s, const QString& folder, const DevMail& mail)
{
    const auto item = DevMailFixture::storeMail(s.store(), folder, mail);
    EXPECT_TRUE(item);
    // The store reads by local path; a folder that has none is tried under the name it was given.
    const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, item ? item->recno : 0);
    TSendRec r;
    // Only the first kSize bytes are wanted and a stored record may be longer. A shorter one is
    // left alone, since the copy would read past its end.
    if (bytes && bytes->size() >= int(TSendRec::kSize))
        std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
    return r;
}

// Takes one figure from the status text that Linux keeps for the running process. The field is
// given with its colon, as "VmRSS:"; -1 means that the file could not be opened or has no such
// line.
long memoryKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From "VmRSS:   51200 kB" the field name is cut off, the trim removes the blanks before the
    // number, and the split leaves "51200" without its unit.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// Saves what the widget shows at this moment, so callers let the last paint happen first. The
// ASSERT leaves only this function: a folder that cannot be made counts as a failure, yet the
// calling test goes on.
void keep(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

}  // namespace

// One pane shows all four items in turn, so each step also proves that the view and header of the
// item before it give way. The order of the steps matters only for that; each stores its own
// record.
TEST(PreviewPaneWeb, ShowsAnHtmlMailAnInvitationATaskAndAContact)
{
    InstallWebPreviewContent();
    InstallContactCardView();
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    CMessageViewPreview pane;
    pane.setSession(&s.account);
    pane.setViewType(2);
    pane.resize(900, 640);
    pane.show();
    // Set by the pane's signal and cleared again in wait(), so that a wait cannot be satisfied by
    // the item shown before.
    bool shown = false;
    QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    // An item counts as shown once its signal has come and the pane is idle as well. The second
    // waitFor has a condition that never holds, so it uses up its full 700 ms as a plain pause.
    const auto wait = [&] {
        EXPECT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, kWebWaitMs));
        shown = false;
        waitFor([] { return false; }, 700);  // the pictures' paint
    };

    // Times a reader would see: a Monday morning in the server's zone.
    const uint32_t received = uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2026, 12, 14), QTime(9, 41))));
    DevMail html;
    html.record.setKind(SR_KIND_EMAIL);
    html.record.setSendTime(received);
    html.record.setStatusTime(received);
    html.record.setStatus(SR_STATUS_RECEIVED);
    // Markup in a subject has to stay text. The check after the wait compares the pane's subject
    // with this same string, so a subject that lost its tags or had them interpreted would fail.
    html.subject = QStringLiteral("<b>x</b><span style=\"font-size:1px\">hidden</span>");
    html.fromAddress = QStringLiteral("bernd@qorvel.example");
    html.fromName = QStringLiteral("Bernd Kurz");
    html.toAddress = QStringLiteral("anna@qorvel.example");
    html.to = {DevMailAddress{QStringLiteral("Anna Berger"), QStringLiteral("anna@qorvel.example")}};
    // The two names after "cid:" come back in the second field of the first two attachments; they
    // tie a picture in the body to its bytes, so both places have to change together.
    html.html = QStringLiteral("<html><body><h2>Photos of the fair</h2><p>Here are the two pictures:</p>"
                               "<p><img src='cid:blue@fair'> <img src='cid:green@fair'></p>"
                               "<p>A remote picture stays out: <img src='https://example.org/x.png' alt='remote'></p>"
                               "</body></html>");
    html.htmlCharset = QStringLiteral("utf-8");
    // The pictures belong to the body, but the price list is not named there, and the attachment
    // list is expected to be visible for this mail. Its content is just 3000 letters, not a real
    // PDF.
    html.attachments = {DevMailAttachment{QStringLiteral("blue.png"), QStringLiteral("cid:blue@fair"), picture(Qt::blue), 0x08, 0},
                        DevMailAttachment{QStringLiteral("green.png"), QStringLiteral("cid:green@fair"), picture(Qt::darkGreen), 0x08, 0},
                        DevMailAttachment{QStringLiteral("price list.pdf"), QStringLiteral("Prices for 2027"), QByteArray(3000, 'p'), 0, received}};
    pane.startPreview(stored(s, folder, html), folder, s.account.getApiAccount(), 34);
    wait();
    EXPECT_EQ(pane.shown().subject, html.subject);
    // A pointer cast that gives null for any other class: this checks which view was chosen, not
    // what it shows.
    EXPECT_NE(dynamic_cast<CContentDisplayText*>(pane.textContent()->view()), nullptr);
    EXPECT_TRUE(pane.isAttachmentListShown());
    keep(pane, QStringLiteral("preview_pane_html_mail.png"));

    DevMail invitation;
    invitation.record.setKind(SR_KIND_EMAIL);
    invitation.record.setFlags(0x10000000);
    invitation.record.setStatus(SR_STATUS_RECEIVED);
    // The braces set the whole block to zero, so that only the request field carries a value when
    // the block is handed to the record.
    TSRInviteRec invite{};
    invite.setInvRequest(1);
    invitation.record.setInvite(invite);
    invitation.record.setStatusTime(received);
    // The meeting's start goes into the send time and its end into the stop time, while the status
    // time keeps the moment of receipt. From Monday 9:41 this gives Wednesday 10:41 to 12:41.
    invitation.record.setSendTime(received + 2 * 86400 + 3600);
    invitation.record.setStopTime(received + 2 * 86400 + 3 * 3600);
    invitation.subject = QStringLiteral("Planning workshop");
    invitation.fromAddress = QStringLiteral("bernd@qorvel.example");
    invitation.fromName = QStringLiteral("Bernd Kurz");
    invitation.toAddress = QStringLiteral("anna@qorvel.example");
    invitation.plainBody = QStringLiteral("Let us plan the next quarter together.");
    // The record's kind is that of an ordinary mail, so the caller says that it is to be shown as
    // an invitation.
    pane.startSpecialPreview(CMessageViewPreview::Special::Invite, stored(s, folder, invitation), folder,
                             s.account.getApiAccount());
    wait();
    EXPECT_FALSE(pane.inviteHeader()->isHidden());
    // Pins to the pixel where the content begins below the invitation's header; a change to the
    // layout above it shows up here.
    EXPECT_EQ(pane.contentFrame().top(), 151);
    keep(pane, QStringLiteral("preview_pane_invitation.png"));

    DevMail task;
    // The task is of the extended kind with document type 0x40, and the caller names it as a task
    // besides.
    task.record.setKind(SR_KIND_EXTENDED);
    task.record.set_ExtDocType(0x40);
    task.record.setStatus(SR_STATUS_RECEIVED);
    task.record.setStatusTime(received);
    task.subject = QStringLiteral("Send the offer to Dora");
    task.fromAddress = QStringLiteral("bernd@qorvel.example");
    task.fromName = QStringLiteral("Bernd Kurz");
    task.plainBody = QStringLiteral("Please send the offer by Friday.");
    pane.startSpecialPreview(CMessageViewPreview::Special::Task, stored(s, folder, task), folder, s.account.getApiAccount());
    wait();
    EXPECT_FALSE(pane.taskHeader()->isHidden());
    EXPECT_EQ(pane.shown().text, task.plainBody);
    keep(pane, QStringLiteral("preview_pane_task.png"));

    DevAddress contact;
    contact.displayName = QStringLiteral("Dora Lindqvist");
    contact.texts = {{uint8_t(ADDR_TAG_COMPANY), QStringLiteral("Lindqvist & Partner")},
                     {uint8_t(ADDR_TAG_PHONE_OFFICE), QStringLiteral("+49 30 1234 56")},
                     {uint8_t(ADDR_TAG_PHONE_PRIVATE), QStringLiteral("+49 30 6543 21")},
                     {uint8_t(ADDR_TAG_MOBILE), QStringLiteral("+49 170 555 01")},
                     {uint8_t(ADDR_TAG_EMAIL), QStringLiteral("dora@lindqvist.example")}};
    contact.fields = {DevAddressField{QStringLiteral("LocalExtension"), 0, QStringLiteral("217"), {}}};
    // Contacts are stored through a fixture of their own, so stored() cannot be used and its way
    // of reading back is repeated here. It asserts at each step, because without the record there
    // is nothing to show.
    const auto card = DevAddressFixture::storeAddress(s.store(), folder, contact);
    ASSERT_TRUE(card);
    const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, card->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec address;
    std::memcpy(address.bytes(), bytes->constData(), TSendRec::kSize);
    // Unlike the invitation and the task, the contact goes through the ordinary call: the pane has
    // to tell from the record what it is, which the preview type below confirms.
    pane.startPreview(address, folder, s.account.getApiAccount(), 34);
    wait();
    EXPECT_EQ(pane.previewType(), 5);
    EXPECT_NE(dynamic_cast<CPreviewWebView*>(pane.contentView()), nullptr);
    EXPECT_FALSE(pane.smallHeader()->isHidden());
    keep(pane, QStringLiteral("preview_pane_contact.png"));
}

// A received HTML body of 15 MB (165,000 paragraphs in a wrapper, the last one outside it) is shown
// whole, as text after a line that says so, down to its last paragraph, which can be scrolled to.
// The process's memory before and after is printed (no limit is checked here).
TEST(PreviewPaneWeb, ShowsAFifteenMegabyteHtmlBodyAsTextToItsLastParagraph)
{
    InstallWebPreviewContent();
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    // A paragraph line is 93 characters long, because its number is padded to six digits (000001
    // to 165000). 165,000 lines make 15,345,000 bytes, just over the 15,000,000 asserted below;
    // shorter wording would need more paragraphs.
    constexpr int kParagraphs = 165000;
    QString html;
    // Room for 16 million characters covers the whole text, so the string does not have to be
    // moved again and again while it grows.
    html.reserve(16 * 1000 * 1000);
    html += QStringLiteral("<html><head><style>p { color: red }</style></head><body><h2>A long report</h2><div class=\"all\">\n");
    for (int i = 1; i <= kParagraphs; ++i)
        html += QStringLiteral("<p>Paragraph %1 of the report, with words enough to fill about one line of the pane.</p>\n")
                    .arg(i, 6, 10, QLatin1Char('0'));
    html += QStringLiteral("</div><p id=\"end\">The last paragraph &amp; the end of the long report.</p></body></html>");
    ASSERT_GT(html.toUtf8().size(), 15 * 1000 * 1000);

    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = QStringLiteral("Long report");
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.html = html;
    mail.htmlCharset = QStringLiteral("utf-8");
    const TSendRec record = stored(s, folder, mail);
    // Both strings share one buffer through Qt's implicit sharing, and it is freed only when both
    // let go. At two bytes a character it takes over 30 MB, which would otherwise sit in the first
    // memory reading.
    mail.html.clear();
    html.clear();
    html.squeeze();
    DevMail small;
    small.record.setKind(SR_KIND_EMAIL);
    small.record.setStatus(SR_STATUS_RECEIVED);
    small.subject = QStringLiteral("Short note");
    small.plainBody = QStringLiteral("Alpha beta gamma");
    const TSendRec shortRecord = stored(s, folder, small);

    CMessageViewPreview pane;
    pane.setSession(&s.account);
    pane.setViewType(2);
    pane.resize(900, 640);
    pane.show();
    bool shown = false;
    QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    // The short mail goes first to leave words in the text view, whose disappearance is watched
    // for later, and so that the pane is already at work when memory is first read.
    pane.startPreview(shortRecord, folder, s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, kWebWaitMs));
    // The pointer is kept across the next preview, so the later checks look at this same display
    // and at which of its inner views is visible.
    auto* display = dynamic_cast<CContentDisplayText*>(pane.textContent()->view());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->textView()->isVisible());
    ASSERT_TRUE(display->textView()->toPlainText().contains(QStringLiteral("Alpha beta")));
    shown = false;
    const long before = memoryKb("VmRSS:");
    pane.startPreview(record, folder, s.account.getApiAccount(), 34);
    // While the long body is read, the short one does not stay under the long one's header.
    ASSERT_TRUE(waitFor([&] { return shown || display->textView()->toPlainText().isEmpty(); }, kWebWaitMs));
    // The wait ends on either event. With the flag still false, it ended because the old words
    // were gone and not because the long body had arrived.
    EXPECT_FALSE(shown) << "the long body came sooner than the old one went";
    // Two minutes instead of the usual limit, for reading and converting 15 MB.
    ASSERT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, 120000));
    // The peak counts from the start of the process, so it also contains the building and storing
    // of the mail above and any test run before this one.
    std::printf("15 MB HTML body shown: process memory %ld kB before, %ld kB after, peak %ld kB\n", before,
                memoryKb("VmRSS:"), memoryKb("VmHWM:"));
    // A text this long is in the plain view, which lays out only what is on screen: the window
    // answers at once and the keyboard takes the user to the end.
    QPlainTextEdit* text = display->largeTextView();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    EXPECT_FALSE(display->textView()->isVisible());
    EXPECT_FALSE(display->webView()->isVisible());
    const QTextDocument* document = text->document();
    // The notice is the first block, and the mail's own text starts with its heading in block
    // number 2, counted from 0. The last block also shows that "&amp;" was decoded.
    EXPECT_EQ(document->firstBlock().text(), StringCustom::newWithResourceKey(QStringLiteral("IDS_LONG_HTML_AS_TEXT")));
    EXPECT_EQ(document->lastBlock().text(), QStringLiteral("The last paragraph & the end of the long report."));
    EXPECT_TRUE(document->findBlockByNumber(2).text().startsWith(QStringLiteral("A long report")));
    EXPECT_FALSE(document->find(QStringLiteral("Paragraph 165000 of the report")).isNull());
    EXPECT_TRUE(document->find(QStringLiteral("color")).isNull()) << "a style sheet is no text";

    text->setFocus();
    // The key goes through the widget's own handling, as a user's would. cursorRect() is given in
    // viewport coordinates, so its centre lies inside the viewport only once the view has scrolled
    // to the cursor.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return text->viewport()->rect().contains(text->cursorRect().center()); }, 10000));
    EXPECT_EQ(text->textCursor().block().text(), QStringLiteral("The last paragraph & the end of the long report."));
    QString words;
    // The words are read on the very next line, so for this view the callback has to run before
    // the call returns.
    display->getPlainText([&words](const QString& t) { words = t; });
    EXPECT_TRUE(words.endsWith(QStringLiteral("The last paragraph & the end of the long report.")));
    // Selects from the end back to the start of the visible line. This equals the whole paragraph
    // only as long as it fits on one line of the 900 pixel pane; if it wrapped, the selection
    // would be shorter.
    QTest::keyClick(text, Qt::Key_Home, Qt::ShiftModifier);
    display->getSelectedText([&words](const QString& t) { words = t; });
    EXPECT_EQ(words, QStringLiteral("The last paragraph & the end of the long report."));
    waitFor([] { return false; }, 300);  // the scrolled view's paint
    keep(pane, QStringLiteral("preview_pane_long_html_end.png"));
}
