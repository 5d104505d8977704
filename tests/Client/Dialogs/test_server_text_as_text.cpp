// Texts of the server shown as written, never read as markup: the reading pane's subject and sender,
// the reply question's recipients and their tool tip, the notes of an address entry (whose
// pictures would read local files), and feed and form names as tool tips.
#include "AddressBookFixture.h"
#include "MainViewFixture.h"
#include "ShellDialogFixture.h"
#include "Client/ClientContentViews/MessagePreviewExtendedDetailView.h"
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "Client/News/RSSItem.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Client/News/RSSSource.h"
#include "Client/News/RSSTickerBar.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ItemBody.h"
#include "Toolkit/WaitFor.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Both the reading pane test and the reply test use this subject. Drawn as markup it would come
// out as a bold "Invoice" followed by words too small to see, so the tests compare the whole
// string, tags included.
const QString kHtmlSubject = QStringLiteral("<b>Invoice</b><span style=\"font-size:1px\">hidden words</span>");

// What a tool tip shows of its text: Qt reads it as markup whenever it looks like markup.
QString shownToolTip(const QString& tip)
{
    // The same check decides whether a tool tip is drawn as markup, so a plain tip comes back
    // unchanged and a rich one as the words left after rendering. "<b>A</b>" gives "A", while the
    // escaped "&lt;b&gt;A" gives "<b>A". A test can therefore compare with the written text
    // whether the tip is plain or escaped.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// The label takes its text as written, never as markup.
void expectDrawnAsWritten(QLabel* label)
{
    // A failed ASSERT leaves only this helper and the calling test goes on; here it keeps the next
    // line from using a null label.
    ASSERT_NE(label, nullptr);
    // Comparing text() is not enough, because a QLabel returns its source string even when it
    // draws it as markup. Its default format guesses from the content, so plain text has to be set
    // explicitly.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace

TEST(ServerTextAsText, TheReadingPaneShowsAnHtmlSubjectAndSenderAsWritten)
{
    MainViewFixture f;
    const QString folder = f.s.makeFolder(QStringLiteral("html"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED | SR_STATUS_VIEWED);
    mail.subject = kHtmlSubject;
    mail.fromName = QStringLiteral("<i>Eve</i>");
    mail.fromAddress = QStringLiteral("eve@example.org");
    mail.plainBody = QStringLiteral("Text");
    // The mail is stored before the view is built and the folder selected, so it is already there
    // when the folder's list is read.
    ASSERT_TRUE(DevMailFixture::storeMail(f.s.store(), folder, mail));
    f.build(2);
    // The steps depend on each other: the tree must have finished loading before its user root is
    // expanded, and that comes before the folder is selected. Each wait or selection that fails
    // ends the test, since the labels below would otherwise be read without the mail.
    ASSERT_TRUE(waitFor([&] { return !f.tree().loading().isBusy(); }, 10000));
    f.tree().loading().expandItem(f.tree().getItemByPath(f.special(SpecialArchive::UserRoot)));
    ASSERT_TRUE(f.selectFolder(folder));
    ASSERT_TRUE(f.waitForShownItem());

    CMessageViewPreview* pane = f.preview();
    auto* subject = qobject_cast<QLabel*>(pane->smallHeader()->viewWithTag(CMessagePreviewSmallDetailView::TagSubject));
    auto* sender = qobject_cast<QLabel*>(pane->smallHeader()->viewWithTag(CMessagePreviewSmallDetailView::TagSender));
    auto* wideSubject =
        qobject_cast<QLabel*>(pane->extendedHeader()->viewWithTag(CMessagePreviewExtendedDetailView::TagSubject));
    // A missing tag or a view of another class leaves a null pointer from the cast, so all three
    // are checked before the first use.
    ASSERT_TRUE(subject && sender && wideSubject);
    EXPECT_EQ(subject->text(), kHtmlSubject);
    EXPECT_EQ(wideSubject->text(), kHtmlSubject);
    // Only the name is searched for, so the label may show more around it, such as the address.
    EXPECT_TRUE(sender->text().contains(QStringLiteral("<i>Eve</i>"))) << qPrintable(sender->text());
    expectDrawnAsWritten(subject);
    expectDrawnAsWritten(sender);
    expectDrawnAsWritten(wideSubject);
}

TEST(ServerTextAsText, TheReplyQuestionShowsRecipientsAndItsToolTipAsWritten)
{
    ShellDialogFixture f;
    CDialogReplyAsk reply(*f.app->getAccount());
    // The list gets an empty account pointer, as the recipients here are given in full and belong
    // to no account.
    auto to = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    to->addByMailAddress(QStringLiteral("bernd@qorvel.example"), QStringLiteral("<b>Bernd</b> <img src=\"file:///etc/passwd\">"));
    // This recipient has no name, so the address takes its place in the expected text, after "; ".
    to->addByMailAddress(QStringLiteral("sales@qorvel.example"), QString());
    reply.setRecipients(to);
    reply.setStrUserAddress(QStringLiteral("anna@qorvel.example"));
    reply.setStrFrom(QStringLiteral("sales@qorvel.example"));
    reply.setStrSubject(kHtmlSubject);
    // Everything the dialog shows is set before onDisplay(), and the labels are read only after
    // it.
    reply.onDisplay();
    reply.window()->show();

    auto* recipients = reply.view()->findChild<QLabel*>(QStringLiteral("mToAddresses"));
    ASSERT_NE(recipients, nullptr);
    const QString written = QStringLiteral("<b>Bernd</b> <img src=\"file:///etc/passwd\">; sales@qorvel.example");
    EXPECT_EQ(recipients->text(), written);
    // The dialog's labels draw their text themselves, as plain text.
    EXPECT_EQ(recipients->textFormat(), Qt::PlainText);
    // The tip may hold escaped markup, so it is compared by what it would show, while the label's
    // text is compared directly.
    EXPECT_EQ(shownToolTip(recipients->toolTip()), written) << qPrintable(recipients->toolTip());
    auto* title = reply.view()->findChild<QLabel*>(QStringLiteral("mMailTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), kHtmlSubject);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST(ServerTextAsText, AddressNotesShowTheirWordsAndKeepTheirFormattingUntilEdited)
{
    AddressBookServer s;
    DevAddress entry = addressEntry(QStringLiteral("Clara Weiss"));
    entry.notes = QStringLiteral("Call after five.");
    // The formatted notes hold the same words as the plain ones plus a picture and a tiny word, so
    // the editor's content tells which of the two it was filled from.
    entry.htmlNotes = QStringLiteral("<html><body><p><b>Call</b> after five.<img src=\"file:///etc/hostname\">"
                                     "<span style=\"font-size:1px\">hidden</span></p></body></html>");
    const int32_t recno = s.add(s.personalBook(), entry);
    {
        // The editor lives in its own block, so it is gone before the stored entry is read again
        // and the second editor opens.
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        auto* notes = editor.view()->findChild<QTextEdit*>(QStringLiteral("mCommentEdit"));
        ASSERT_NE(notes, nullptr);
        // This setting only governs what the user types or pastes; it would not stop the program
        // from loading markup, hence the checks of the content that follow.
        EXPECT_FALSE(notes->acceptRichText());
        // Had the markup been loaded, "hidden" would appear here too, since a small font does not
        // remove text.
        EXPECT_EQ(notes->toPlainText().trimmed(), entry.notes);
        EXPECT_FALSE(notes->document()->toHtml().contains(QStringLiteral("<img"))) << "no picture is fetched";
        // Saved without an edit, the notes keep their formatting.
        editor.setAddressChanged(true);
        // Without a completed save, finding the bold tag below would prove nothing, because the
        // entry could simply be untouched.
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    QString html;
    s.entry(s.personalBook(), recno)->copyFormattedNotes()->getHtmlText(html);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Call</b>"))) << qPrintable(html);
    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        auto* notes = editor.view()->findChild<QTextEdit*>(QStringLiteral("mCommentEdit"));
        // setPlainText() takes the tags as typed characters and counts as the edit that replaces
        // the old formatting.
        notes->setPlainText(QStringLiteral("Call <b>before</b> five."));
        EXPECT_EQ(editor.saveAddress(false), CDialogEditAddress::SaveResult::Saved);
    }
    const auto again = s.entry(s.personalBook(), recno);
    QString plain;
    again->copyFormattedNotes()->getPlainText(plain);
    again->copyFormattedNotes()->getHtmlText(html);
    // Only the start is compared, so a line break added at the end by the conversion does not
    // matter.
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Call <b>before</b> five."))) << qPrintable(plain);
    // In the markup form the typed "<b>" must be stored as "&lt;b&gt;"; otherwise it would turn
    // into real bold when the notes are next shown.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;before"))) << qPrintable(html);
}

// A feed's name in the ticker's tool tip and a form archive's name in the forms dialog's, as written.
TEST(ServerTextAsText, FeedAndFormNamesAreToolTipsAsWritten)
{
    const QString name = QStringLiteral("<b>Harbour</b> <img src=\"file:///etc/hostname\"><span style=\"font-size:1px\">x</span>");
    CRSSServerConfigEntry entry;
    entry.setTitle(name);
    entry.setUrl(QStringLiteral("http://feeds.example/harbour"));
    auto source = std::make_shared<CRSSSource>(entry, nullptr);
    auto item = std::make_shared<CRSSItem>(
        std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("\\\\S\\QORVEL\\archive\\x"), 34}), 1);
    auto data = std::make_shared<CMessageGridItemData>();
    data->setText(1, QStringLiteral("Ships in the port"));
    item->setData(data);
    item->setSource(source);
    CRSSTickerBarModel ticker;
    ticker.setItems({item});
    const QString tickerTip = ticker.data(ticker.index(0), Qt::ToolTipRole).toString();
    // The tip goes on after the feed's name, so only its beginning is compared.
    EXPECT_TRUE(shownToolTip(tickerTip).startsWith(name)) << qPrintable(tickerTip);

    ShellDialogFixture f;
    CDialogForms forms(*f.app->getAccount());
    // The dialog's own loading has to end before a row is added, or the last row need not be the
    // added one.
    ASSERT_TRUE(waitFor([&] { return !forms.isBusy(); }, 10000));
    forms.archiveList()->addItem(QVariant::fromValue(CFormsArchiveItem{name, QStringLiteral("\\archive\\tpl"), 24, false}));
    forms.archiveList()->reloadData();
    const QAbstractItemModel* model = forms.archiveList()->model();
    // With no rows, rowCount() - 1 below would be -1 and give an invalid index.
    ASSERT_GT(model->rowCount(), 0);
    const QString formsTip = model->data(model->index(model->rowCount() - 1, 0), Qt::ToolTipRole).toString();
    // Unlike the ticker's tip, this one holds the name and nothing else, so the whole text must
    // match.
    EXPECT_EQ(shownToolTip(formsTip), name) << qPrintable(formsTip);
}
