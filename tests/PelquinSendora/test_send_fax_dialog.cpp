// The fax program's send dialog, started as the printer daemon starts the program and run against the
// development server (offscreen): what it shows for a print job, the fax job it sends, the checks that
// keep a job from being lost, putting jobs aside and sending them combined, and the page preview.
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/AddressBookFixture.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Common/Notification.h"
#include "PelquinSendora/CombineStore.h"
#include "PelquinSendora/FaxMenuController.h"
#include "PelquinSendora/FaxPreview.h"
#include "PelquinSendora/SendFaxDialogBars.h"
#include "Platform/ResourceTable.h"
#include "SendoraProgram.h"
#include "Client/SessionWorker.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "Client/AccountSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// Expected wording is looked up by resource key in the program's own table, so the checks compare
// against whatever text that table holds and need no change when a wording does.
QString text(const char* key)
{
    return ResourceTable::lookup(QString::fromLatin1(key));
}

// The user's runtime folder, where the combine store is kept, is a fresh one of the test's.
struct RuntimeHome
{
    // The folder is deleted when this object goes, so a RuntimeHome must be declared before the
    // program run that uses it; locals are destroyed in reverse order and the store then outlives
    // the dialog.
    QTemporaryDir dir;
    RuntimeHome()
    {
        // The XDG rules want a runtime folder that its owner alone can enter, so the rights are
        // set to 0700 before the variable points at it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    // The variable is removed, not set back to an earlier value, so nothing that runs later in
    // this process is left pointing at a deleted folder.
    ~RuntimeHome() { qunsetenv("XDG_RUNTIME_DIR"); }
    // This gives the path whether or not the file is there; the tests use the file's existence as
    // the sign that jobs are put aside.
    QString store() const { return dir.path() + QStringLiteral("/pelquin-sendora/combine.plist"); }
};

// Waits until the dialog's worker has run what it was asked for and its answers have come.
void settle(QObject* dialog)
{
    // One pass is not enough: an answer handled in the event loop may hand the worker its next
    // piece of work. Six rounds let such chains run out, and the workers are looked up anew in
    // each round because one may have been created meanwhile.
    for (int i = 0; i < 6; ++i) {
        for (CSessionWorker* worker : dialog->findChildren<CSessionWorker*>())
            worker->waitForIdle(30000);
        // Waiting for the worker does not deliver its results; the event loop has to turn for the
        // dialog to receive them.
        spinFor(5);
    }
}

// The program started with the job and its own dialog shown.
struct DialogRun
{
    Sendora sendora;
    SendFaxDialog* dialog = nullptr;

    // The checks here are EXPECT because googletest's ASSERT returns from the function and cannot
    // be used in a constructor. A failed start therefore leaves `dialog` null, and a test must
    // check it before using the run. A start that raises a message box needs its answer queued
    // before this object is made.
    DialogRun(FaxServer& server, const QString& list) : sendora(server, list, Sendora::Dialog::Real)
    {
        EXPECT_EQ(sendora.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
        dialog = sendora.dialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(dialog->window()->isVisible());
            settle(dialog);
        }
    }
    // The click goes through the real button, so the dialog's own checks run. Answers to questions
    // the send may ask must be queued beforehand. The dialog object is still there afterwards,
    // which lets tests read its outcome once the window is hidden.
    void send()
    {
        QTest::mouseClick(dialog->getButton(DialogFlag::Yes), Qt::LeftButton);
        settle(dialog);
    }
    // A failed ASSERT leaves this helper but not the calling test. Nothing is waited for after the
    // click: a test whose button starts work on the worker has to call settle() or waitFor()
    // itself.
    void clickToolbar(const char* identifier)
    {
        auto* item = qobject_cast<CToolbarItem*>(dialog->window()->toolbarItem(QString::fromLatin1(identifier), false));
        ASSERT_TRUE(item && item->view());
        QTest::mouseClick(item->view(), Qt::LeftButton);
    }
    // The recipients come back as one string with "; " between them, for example "0999; 030 5".
    QString recipients() const
    {
        QString out;
        dialog->faxAddress()->getContactsAsString(out);
        return out;
    }
};

// Keeps the order of the list, so a position in the result is the index that setCurrentIndex()
// takes.
QStringList items(const QComboBox* popUp)
{
    QStringList out;
    for (int i = 0; i < popUp->count(); ++i)
        out += popUp->itemText(i);
    return out;
}

// The page (from 0) of a fax job's content on which a line stands; -1 when it is not there.
int pageOf(const QByteArray& content, const QByteArray& line)
{
    // The pieces are single lines of the job, in spite of the variable's name. Splitting at the
    // line feed leaves a carriage return at the end of a line, which trimmed() takes off before
    // the comparison.
    const QList<QByteArray> pages = content.split('\n');
    int page = 0;
    for (const QByteArray& l : pages) {
        // The line is compared before the page end mark is counted, since a mark closes the page
        // it stands on. A line that follows two marks is on page 2; one before the first mark is
        // on page 0.
        if (l.trimmed() == line)
            return page;
        if (l.startsWith("@@SEITENENDE"))
            ++page;
    }
    return -1;
}

// Compares whole commands, so "@@NUMMER 0123" is not found in a job that holds "@@NUMMER 0123
// 4567".
bool hasLine(const DevReceivedJob& job, const QByteArray& line)
{
    return job.commands.contains(line);
}

// A 1-bit PCX page 64 pixels wide and 4 rows high whose first row begins with `black` black bytes.
QByteArray pcxPage(int black)
{
    // A PCX header is 128 bytes long. Its 16-bit fields are stored low byte first, so for the
    // small values used here the high bytes can stay zero.
    QByteArray header(128, '\0');
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = 1;
    // PCX stores the last column and the last row, not the size: 63 gives 64 pixels and 3 gives 4
    // rows. At one bit per pixel a row then takes 64 / 8 = 8 bytes, the bytes-per-line value set
    // below and the bound of the inner loop.
    header[8] = 63;
    header[10] = 3;
    header[65] = 1;
    header[66] = 8;
    // In PCX run-length coding a byte with both top bits set is a run count. White, 0xFF, must
    // therefore be written as a run of one, C1 FF, while black, 0x00, can stand alone. With
    // `black` = 2 the first row is 00 00 followed by six pairs C1 FF.
    QByteArray rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            rows += y == 0 && x < black ? QByteArray(1, '\0') : QByteArray("\xC1\xFF", 2);
    return header + rows;
}

// The pages of a TIFF file as libtiff reads them: for each, its size, the black bytes that begin its
// first row and its resolution in dots per inch.
struct TiffPage
{
    // The zeros stay where a value cannot be read, so a page lacking its size or resolution
    // differs from the expected one and fails the comparison.
    uint32_t width = 0, height = 0;
    int black = 0;
    float xDpi = 0, yDpi = 0;
    // The resolutions are compared exactly, which works because the expected values, 204 and 196,
    // are whole numbers that a float holds without rounding.
    bool operator==(const TiffPage&) const = default;
};
std::vector<TiffPage> readTiff(const QString& path)
{
    std::vector<TiffPage> out;
    // A file that is missing or is no TIFF gives an empty list, so the caller's comparison fails
    // with a readable difference and no null handle is used.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return out;
    // Opening the file already loads its first directory, so the body has to run once before the
    // next one is asked for.
    do {
        TiffPage page;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        uint16_t unit = RESUNIT_NONE;
        // TIFFGetField reports 1 for a tag that is set and does not fill in defaults. The
        // resolution is thus taken only when the file itself says its unit is the inch; otherwise
        // both values stay 0.
        if (TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 && unit == RESUNIT_INCH) {
            TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xDpi);
            TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yDpi);
        }
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        if (TIFFReadScanline(tiff, row.data(), 0, 0) == 1) {
            // The meaning of a bit depends on the photometric tag: with min-is-white a set bit is
            // black, so eight black pixels are 0xFF, otherwise 0x00. Counting whole bytes matches
            // the unit of pcxPage(), and the size check ends the loop on a fully black row.
            const uint8_t black = photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
            while (page.black < int(row.size()) && row[size_t(page.black)] == black)
                ++page.black;
        }
        out.push_back(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return out;
}

}  // namespace

// The server is filled before the program starts, because the dialog reads the cover pages and
// forms while it opens and DialogRun waits for that.
TEST(SendFaxDialog, APrintedDialogJobOpensWithItsNumberSubjectAndTheServersCoverPagesAndForms)
{
    RuntimeHome runtime;
    FaxServer server;
    server.putCover(QStringLiteral("FIRMA.CVP"), QStringLiteral("Firma"));
    server.putCover(QStringLiteral("PRIVAT.CVP"), QStringLiteral("Privat"));
    server.putForm(0, "Letter");
    server.putForm(1, "Memo");
    JobFolder job({{"DIALOG"}, {"NUMMER 0123 4567"}, {"BETREFF Angebot", 1}});
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    SendFaxDialog& d = *run.dialog;

    EXPECT_EQ(d.window()->windowTitle(), text("IDD_SENDDLG"));
    QString user;
    run.sendora.app->getAccount()->getUserDisplayName(user);
    EXPECT_EQ(user, QStringLiteral("anna"));
    EXPECT_EQ(d.accountText()->text(), QStringLiteral("%1 - anna").arg(run.sendora.app->getAccount()->getServerName()));
    EXPECT_EQ(run.recipients(), QStringLiteral("0123 4567"));
    EXPECT_EQ(d.subject()->text(), QStringLiteral("Angebot"));
    EXPECT_EQ(d.faxAddress()->messageType(), SendFaxDialog::kFaxMessageType);
    // The first entries do not come from the server: the cover list begins with default and no
    // cover page, the form list with default alone. The server's own therefore start at index 2
    // for covers and at index 1 for forms, which the icon checks below and the sending test rely
    // on.
    EXPECT_EQ(items(d.coverPages()), (QStringList{QStringLiteral("<%1>").arg(text("IDS_DEFAULT")),
                                                  QStringLiteral("<%1>").arg(text("IDS_NOCOVERPAGE")),
                                                  QStringLiteral("Firma"), QStringLiteral("Privat")}));
    const QString covers = server.s.store().sysPath(12);
    // The values run parallel to the texts shown, index by index. A server cover page is displayed
    // by its title but stands for its full path, while a form is named by its title in both lists.
    EXPECT_EQ(d.coverPageValues(), (QStringList{QString(), QStringLiteral("o.o.o"), covers + QStringLiteral("FIRMA.CVP"),
                                                covers + QStringLiteral("PRIVAT.CVP")}));
    EXPECT_EQ(items(d.mForms()), (QStringList{QStringLiteral("<%1>").arg(text("IDS_DEFAULT")), QStringLiteral("Letter"),
                                              QStringLiteral("Memo")}));
    EXPECT_EQ(d.formValues(), (QStringList{QString(), QStringLiteral("Letter"), QStringLiteral("Memo")}));
    EXPECT_TRUE(d.addAddresses()->isEnabled());
    EXPECT_FALSE(d.coverPages()->itemIcon(2).isNull());
    EXPECT_FALSE(d.mForms()->itemIcon(1).isNull());
    EXPECT_EQ(d.window()->toolbar()->itemIdentifiers(),
              (QStringList{QStringLiteral("DLG_SENDFAX_VIEW"), QStringLiteral("DLG_SENDFAX_COMBINE"),
                           QStringLiteral("DLG_SENDFAX_COUNTRIES"), QStringLiteral("DLG_SENDFAX_DATE"),
                           QStringLiteral("DLG_SENDFAX_ADDITIONS")}));
    // Both checks are needed: a send time not yet chosen is a valid time at the epoch, and an
    // invalid QDateTime could also give 0 seconds.
    EXPECT_TRUE(d.dateSchedule().isValid());
    EXPECT_EQ(d.dateSchedule().toSecsSinceEpoch(), 0);

    // Becoming the active window puts the dialog's options under the main menu's item 9029.
    d.windowDidBecomeKey();
    // The item is found by its tag because its text comes from the resource table. If no item has
    // the tag, `options` stays null and the assertion ends the test before it is used.
    QAction* options = nullptr;
    for (QAction* item : d.bars().mainMenu()->actions())
        if (MenuItemCustom::tag(item) == SendFaxDialog::kOptionsMenuTag)
            options = item;
    ASSERT_TRUE(options && options->menu());
    EXPECT_EQ(options->text(), text("IDS_OPTIONS"));
    QStringList optionTexts;
    for (QAction* item : options->menu()->actions()) {
        optionTexts += item->text();
        EXPECT_FALSE(item->icon().isNull());
    }
    EXPECT_EQ(optionTexts, (QStringList{text("IDM_DLGSEND_COMBINE"), text("IDM_DLGSEND_ADDITIONS"),
                                        text("IDM_DLGSEND_SCHEDULE")}));

    // A cover page from the server is chosen so that the saved picture shows a real entry with its
    // icon.
    d.coverPages()->setCurrentIndex(2);
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(d.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/sendora_send_fax_dialog.png")));
    // Opening the dialog must have no effect on the job: nothing has been sent and the print files
    // are all still there.
    EXPECT_TRUE(server.jobs().empty());
    EXPECT_TRUE(job.kept());
}

TEST(SendFaxDialog, AFailedDirectSendOpensTheDialogWithTheWholeJob)
{
    RuntimeHome runtime;
    FaxServer server;
    // Without a DIALOG command the program tries to send at once. The page removed below makes
    // that attempt fail, and the failure is what brings up the dialog.
    JobFolder job({{"NUMMER 0123"}, {"BETREFF Angebot"}}, 2);
    ASSERT_TRUE(QFile::remove(job.pages[1]));
    QString told;
    // The answer has to be queued before the run is made, since the message appears while the
    // program is still starting, inside DialogRun's constructor.
    answerBox(&told);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    EXPECT_EQ(told, text("IDS_SENDORA_SEND_FAILED"));
    EXPECT_EQ(run.dialog->sendDict().path, job.list);
    // The list must still name both pages, the removed one too. A shortened list would let a
    // second attempt send an incomplete fax without notice.
    EXPECT_EQ(run.dialog->sendDict().pictureList, job.pages);
    EXPECT_EQ(run.recipients(), QStringLiteral("0123"));
    EXPECT_EQ(run.dialog->subject()->text(), QStringLiteral("Angebot"));
    EXPECT_TRUE(server.jobs().empty());
}

TEST(SendFaxDialog, SendingWritesTheDialogsChoicesIntoOneFaxJobAndRemovesThePrintJob)
{
    // `cover` and `form` are indexes into the dialog's lists: cover 0 is the default, 1 none, 2
    // FIRMA; form 0 is the default, 1 Letter. The `extended` box turns the cover command from CVP
    // into XCP, so the third row expects an XCP line and no CVP line.
    const struct
    {
        const char* what;
        int cover;
        bool extended;
        int form;
        QList<QByteArray> lines;   // in the job
        QList<QByteArray> absent;  // not in the job
    } rows[] = {
        {"default cover page and form", 0, false, 0, {}, {"CVP", "XCP", "SETFORMLAYOUT"}},
        {"no cover page", 1, false, 0, {"@@CVP o.o.o"}, {"XCP"}},
        {"extended cover page and a form", 2, true, 1, {"@@SETFORMLAYOUT Letter"}, {"CVP"}},
    };
    RuntimeHome runtime;
    FaxServer server;
    server.putCover(QStringLiteral("FIRMA.CVP"), QStringLiteral("Firma"));
    server.putForm(0, "Letter");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // One server serves all rows and keeps the jobs it has received, so each row compares with
        // the count taken before it.
        const size_t before = server.jobs().size();
        JobFolder job({{"DIALOG"}, {"BETREFF Printed"}, {"GRAFIK LOGO.PCX 100,220", 1}}, 2);
        DialogRun run(server, job.list);
        ASSERT_NE(run.dialog, nullptr);
        SendFaxDialog& d = *run.dialog;
        // The number is typed and the send follows without a further key, so the address field has
        // to take over text that is still being edited.
        QTest::keyClicks(d.faxAddress()->editor(), QStringLiteral("0123 4567"));
        d.subject()->setText(QStringLiteral("Offer"));
        QTest::keyClicks(d.contactPerson(), QStringLiteral("Ms Weber"));
        // The two hold boxes exclude each other: the one checked last counts.
        QTest::mouseClick(d.userHoldDisabled(), Qt::LeftButton);
        QTest::mouseClick(d.userHold(), Qt::LeftButton);
        EXPECT_TRUE(d.userHold()->isChecked());
        EXPECT_FALSE(d.userHoldDisabled()->isChecked());
        EXPECT_EQ(d.userHoldType(), 1);
        d.coverPages()->setCurrentIndex(row.cover);
        d.checkCoverpage()->setChecked(row.extended);
        d.mForms()->setCurrentIndex(row.form);

        run.send();
        EXPECT_EQ(d.outcome(), SendFaxDialog::Outcome::Sent);
        EXPECT_FALSE(d.window()->isVisible());
        const auto jobs = server.jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        const DevReceivedJob& sent = jobs.back();
        EXPECT_FALSE(sent.failed) << sent.failure.toStdString();
        // One side file goes up for each of the two printed pages.
        EXPECT_EQ(sent.sideFiles.size(), 2);
        for (const QByteArray& line : {QByteArray("@@NUMMER 0123 4567"), QByteArray("@@SUBJECT Offer"),
                                      QByteArray("@@CONTACT Ms Weber"), QByteArray("@@USERHOLD YES")})
            EXPECT_TRUE(hasLine(sent, line)) << line.constData() << "\n" << sent.content.constData();
        for (const QByteArray& line : row.lines)
            EXPECT_TRUE(hasLine(sent, line)) << line.constData() << "\n" << sent.content.constData();
        if (row.extended) {
            // This line cannot stand in the table above because the path depends on the folder of
            // the server started for this test.
            EXPECT_TRUE(hasLine(sent, "@@XCP " + (server.s.store().sysPath(12) + QStringLiteral("FIRMA.CVP")).toLatin1()))
                << sent.content.constData();
        }
        // The space after the word makes the match cover the whole command name, so a longer
        // command that merely begins with the same letters does not count as a hit.
        for (const QByteArray& word : row.absent)
            for (const QByteArray& line : sent.commands)
                EXPECT_FALSE(line.startsWith("@@" + word + ' ')) << line.constData();
        // The printed subject gave way to the dialog's; the printed graphic stays on its page.
        EXPECT_FALSE(hasLine(sent, "@@BETREFF Printed"));
        EXPECT_EQ(pageOf(sent.content, "@@GRAFIK LOGO.PCX 100,220"), 1);
        EXPECT_FALSE(QFileInfo::exists(job.folder));
    }
}

TEST(SendFaxDialog, WithoutARecipientNothingIsSentAndTheDialogStaysWithTheJob)
{
    RuntimeHome runtime;
    FaxServer server;
    // The job carries no NUMMER command, so the recipient field starts empty.
    JobFolder job({{"DIALOG"}}, 2);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    QString told;
    answerBox(&told);
    run.send();
    EXPECT_EQ(told, text("IDS_SENDFAX_NO_RECIPIENT"));
    EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Open);
    EXPECT_TRUE(run.dialog->window()->isVisible());
    // The queued answer was used up by the one message; an answer left over here would mean that
    // the box never appeared, and it would be given to some later one.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(server.jobs().empty());
    EXPECT_TRUE(job.kept());
}

TEST(SendFaxDialog, AFailedSendKeepsTheDialogOpenAndTheJob)
{
    RuntimeHome runtime;
    FaxServer server;
    JobFolder job({{"DIALOG"}, {"NUMMER 0123"}}, 2);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    // A page went missing after the dialog opened: the fax would go out incomplete.
    ASSERT_TRUE(QFile::remove(job.pages[1]));
    QString told;
    answerBox(&told);
    run.send();
    EXPECT_EQ(told, text("IDS_SENDFAX_FAILED"));
    EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Open);
    EXPECT_TRUE(run.dialog->window()->isVisible());
    EXPECT_TRUE(server.jobs().empty());
    // The list and the remaining page are looked at one by one, since the test itself has removed
    // the other page.
    EXPECT_TRUE(QFileInfo::exists(job.list));
    EXPECT_TRUE(QFileInfo::exists(job.pages[0]));
}

TEST(SendFaxDialog, CancelEscapeAndTheCloseButtonAskAndOnlyYesEndsWithoutSending)
{
    RuntimeHome runtime;
    FaxServer server;
    // The three ways must end in the same question. Escape is sent to the subject field, not to
    // the window, so it also shows that a focused child passes the key on.
    const struct
    {
        const char* how;
        std::function<void(SendFaxDialog&)> act;
    } ways[] = {
        {"Cancel button", [](SendFaxDialog& d) { QTest::mouseClick(d.getButton(DialogFlag::Cancel), Qt::LeftButton); }},
        {"Escape", [](SendFaxDialog& d) { QTest::keyClick(d.subject(), Qt::Key_Escape); }},
        {"close button",
         [](SendFaxDialog& d) {
             // The events are processed after close() so that anything it only queued has run
             // before the checks.
             d.window()->close();
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& way : ways) {
        // Yes in this box is DialogResult::OK. Every pair of way and answer gets a job and a
        // program start of its own, because a Yes deletes the job's folder.
        for (const int answer : {DialogResult::No, DialogResult::OK}) {
            SCOPED_TRACE(way.how);
            SCOPED_TRACE(answer);
            JobFolder job({{"DIALOG"}, {"NUMMER 0123"}}, 1);
            DialogRun run(server, job.list);
            ASSERT_NE(run.dialog, nullptr);
            ASSERT_NE(run.dialog->getButton(DialogFlag::Cancel), nullptr);
            EXPECT_EQ(run.dialog->getButton(DialogFlag::Cancel)->text(), text("IDS_CANCEL"));
            QString told, title;
            // The reply is registered before the action, as the box blocks until it is answered.
            // Text and title are read inside the callback, while the box still exists.
            ModalLoop::answerNextWith([&](QWidget* box) {
                if (const auto* view = box->findChild<CMessageBoxView*>())
                    told = view->textView()->text();
                title = box->windowTitle();
                ModalLoop::stop(box, answer);
            });
            way.act(*run.dialog);
            EXPECT_EQ(told, text("IDS_JOBCANCEL"));
            // The question names the program that asks it.
            EXPECT_EQ(title, QStringLiteral("Pelquin Sendora"));
            const bool cancelled = answer == DialogResult::OK;
            EXPECT_EQ(run.dialog->outcome(),
                      cancelled ? SendFaxDialog::Outcome::Cancelled : SendFaxDialog::Outcome::Open);
            EXPECT_EQ(run.dialog->window()->isVisible(), !cancelled);
            EXPECT_FALSE(ModalLoop::clearAnswers());
            EXPECT_TRUE(server.jobs().empty());
            // A cancelled job will never be sent: its folder goes with it.
            EXPECT_EQ(job.kept(), !cancelled);
            EXPECT_EQ(QFileInfo::exists(job.folder), !cancelled);
        }
    }
}

// A cancel while the fax is on its way cannot call it back: the send's outcome decides how the dialog
// ends, whether the send ends before the question is answered or after; the job's files stay for the
// send until then.
TEST(SendFaxDialog, CancelWhileSendingEndsAsTheSendTurnedOut)
{
    RuntimeHome runtime;
    FaxServer server;
    // The two flags give four cases: the send ends during or after the question, and it succeeds
    // or fails. The missing page is removed once the dialog is open, so the failure comes from the
    // send and not from the start.
    for (const bool endsDuringQuestion : {false, true}) {
        for (const bool pageMissing : {false, true}) {
            SCOPED_TRACE(endsDuringQuestion ? "the send ends while the question is open" : "the send ends later");
            SCOPED_TRACE(pageMissing ? "the send fails" : "the send succeeds");
            const size_t before = server.jobs().size();
            JobFolder job({{"DIALOG"}, {"NUMMER 0123"}}, 2);
            DialogRun run(server, job.list);
            ASSERT_NE(run.dialog, nullptr);
            if (pageMissing) {
                ASSERT_TRUE(QFile::remove(job.pages[1]));
            }
            // run.send() would not do here: it settles the dialog, and the fax would be finished
            // before Cancel could be clicked.
            QTest::mouseClick(run.dialog->getButton(DialogFlag::Yes), Qt::LeftButton);
            QString told;
            ModalLoop::answerNextWith([&](QWidget* box) {
                if (const auto* view = box->findChild<CMessageBoxView*>())
                    told = view->textView()->text();
                // Settling inside the callback lets the send end while the question is still on
                // the screen. Without it the answer comes first and the send is awaited by the
                // settle() after the click.
                if (endsDuringQuestion)
                    settle(run.dialog);
                ModalLoop::stop(box, DialogResult::OK);
            });
            QTest::mouseClick(run.dialog->getButton(DialogFlag::Cancel), Qt::LeftButton);
            EXPECT_EQ(told, text("IDS_JOBCANCEL"));
            settle(run.dialog);
            // No failure message is left to answer: the cancel took the failed send's place.
            EXPECT_FALSE(ModalLoop::clearAnswers());
            // With the page missing the server's count stays as it was and the cancel stands;
            // otherwise one fax arrived and the outcome is Sent, although the user said Yes to
            // cancelling.
            EXPECT_EQ(server.jobs().size(), before + (pageMissing ? 0 : 1));
            EXPECT_EQ(run.dialog->outcome(), pageMissing ? SendFaxDialog::Outcome::Cancelled : SendFaxDialog::Outcome::Sent);
            EXPECT_FALSE(run.dialog->window()->isVisible());
            EXPECT_FALSE(QFileInfo::exists(job.list));
        }
    }
}

TEST(SendFaxDialog, HoldingIsOneChoiceOfThreeStartingWithTheServersSetting)
{
    RuntimeHome runtime;
    FaxServer server;
    JobFolder job({{"DIALOG"}}, 1);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    SendFaxDialog& d = *run.dialog;
    // The order matters: a button's position here is the value userHoldType() returns for it, 0
    // for the server's setting, 1 for hold and 2 for no hold.
    QAbstractButton* options[] = {d.userHoldServer(), d.userHold(), d.userHoldDisabled()};
    for (QAbstractButton* option : options)
        ASSERT_NE(option, nullptr);
    EXPECT_TRUE(d.userHoldServer()->isChecked());
    EXPECT_EQ(d.userHoldType(), 0);
    // Clicked in any order, the last one clicked is the one choice; clicking it again keeps it.
    for (const int pick : {2, 1, 1, 0, 2}) {
        SCOPED_TRACE(pick);
        QTest::mouseClick(options[pick], Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(options[i]->isChecked(), i == pick) << i;
        EXPECT_EQ(d.userHoldType(), pick);
    }
}

// Job A (2 pages, a graphic on page 1) is put aside; job B (3 pages, a graphic on page 0) follows.
struct CombineCase
{
    // Members are built in the order they are declared and destroyed in reverse, so the runtime
    // folder is in place before the server and the jobs and goes last.
    RuntimeHome runtime;
    FaxServer server;
    JobFolder a{{{"DIALOG"}, {"GRAFIK A.PCX 1,2", 1}}, 2};
    JobFolder b{{{"DIALOG"}, {"NUMMER 0123"}, {"GRAFIK B.PCX 3,4", 0}}, 3};

    // The preference as the program's next start sees it.
    QString storePreference()
    {
        // A second program without a print job reads the setting through a new account object. A
        // value kept merely in the memory of the first program would not show up here.
        Sendora next(server, QString());
        EXPECT_EQ(next.app->applicationDidFinishLaunching(), AppDelegate::Start::DialogShown);
        QString path;
        next.app->getAccount()->settings().getServerProfileString(CombineStore::kPreference, QString(), path);
        return path;
    }

    // The run is local to this function, so its dialog and program are gone on return. The next
    // DialogRun then has to find job A through the store, as a separate start of the program
    // would.
    void putAsideA()
    {
        DialogRun run(server, a.list);
        ASSERT_NE(run.dialog, nullptr);
        QString told;
        answerBox(&told);
        run.clickToolbar("DLG_SENDFAX_COMBINE");
        EXPECT_EQ(told, text("IDS_COMBINEQUESTION"));
        EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::PutAside);
        EXPECT_FALSE(run.dialog->window()->isVisible());
    }
};

TEST(SendFaxDialog, AJobPutAsideIsSentWithTheNextOneItsCommandsOnTheirPages)
{
    CombineCase c;
    // Saying No to putting it aside leaves everything as it was.
    {
        // The braces end this run before putAsideA() starts the program again with the same job.
        DialogRun run(c.server, c.a.list);
        ASSERT_NE(run.dialog, nullptr);
        answerBox(nullptr, nullptr, DialogResult::No);
        run.clickToolbar("DLG_SENDFAX_COMBINE");
        EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Open);
        EXPECT_FALSE(QFileInfo::exists(c.runtime.store()));
    }
    c.putAsideA();
    ASSERT_TRUE(QFileInfo::exists(c.runtime.store()));
    EXPECT_EQ(QFileInfo(c.runtime.store()).dir().path(), c.runtime.dir.path() + QStringLiteral("/pelquin-sendora"));
    EXPECT_TRUE(c.server.jobs().empty());
    EXPECT_TRUE(c.a.kept());

    DialogRun run(c.server, c.b.list);
    ASSERT_NE(run.dialog, nullptr);
    // The store gives back the paths of A's own pages, so A's folder must stay until the combined
    // fax has gone out; deleting it when the job is put aside would lose those pages.
    EXPECT_EQ(run.dialog->combineDict().pictureList, c.a.pages);
    QString told;
    answerBox(&told);
    run.send();
    EXPECT_EQ(told, text("IDS_COMBINEWARNING"));
    EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Sent);
    const auto jobs = c.server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& sent = jobs.front();
    EXPECT_FALSE(sent.failed) << sent.failure.toStdString();
    // A's two pages come first and B's three follow, 2 + 3 = 5. A's graphic keeps page 1, while
    // B's moves from page 0 to 0 + 2 = 2. A recipient is needed just once and comes from job B.
    EXPECT_EQ(sent.sideFiles.size(), 5);
    EXPECT_EQ(c.server.sentPageCount(sent), 5);
    EXPECT_EQ(pageOf(sent.content, "@@GRAFIK A.PCX 1,2"), 1) << sent.content.constData();
    EXPECT_EQ(pageOf(sent.content, "@@GRAFIK B.PCX 3,4"), 2) << sent.content.constData();
    EXPECT_TRUE(hasLine(sent, "@@NUMMER 0123"));
    // Both print jobs and the store are gone once the fax went out.
    EXPECT_FALSE(QFileInfo::exists(c.a.folder));
    EXPECT_FALSE(QFileInfo::exists(c.b.folder));
    EXPECT_FALSE(QFileInfo::exists(c.runtime.store()));
    EXPECT_TRUE(c.storePreference().isEmpty());
}

TEST(SendFaxDialog, TheCombineWarningsNoSendsThisJobAloneAndCancelKeepsBoth)
{
    CombineCase c;
    c.putAsideA();
    {
        DialogRun run(c.server, c.b.list);
        ASSERT_NE(run.dialog, nullptr);
        // This question has three answers: Yes joins the jobs, No sends the present one alone, and
        // Cancel returns to the dialog with nothing changed.
        answerBox(nullptr, nullptr, DialogResult::Cancel);
        run.send();
        EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Open);
        EXPECT_TRUE(run.dialog->window()->isVisible());
        EXPECT_TRUE(c.server.jobs().empty());
        EXPECT_TRUE(QFileInfo::exists(c.runtime.store()));
        EXPECT_TRUE(c.a.kept());
        EXPECT_TRUE(c.b.kept());

        // Yes to combining with no recipient: the check comes first, and the jobs put aside stay.
        run.dialog->faxAddress()->clear();
        // Two boxes will come one after the other, so two answers are queued in that order: Yes to
        // combining, then the message about the missing recipient, whose text is kept.
        answerBox(nullptr);
        QString told;
        answerBox(&told);
        run.send();
        EXPECT_EQ(told, text("IDS_SENDFAX_NO_RECIPIENT"));
        EXPECT_TRUE(c.server.jobs().empty());
        EXPECT_TRUE(QFileInfo::exists(c.runtime.store()));
        // The file and the setting that points to it must both survive the refused send; losing
        // either would cut the next start off from job A.
        EXPECT_EQ(c.storePreference(), c.runtime.store());
        EXPECT_TRUE(c.a.kept());
    }
    // A new start reads B's list again, so its number is back although the recipients were cleared
    // in the dialog before.
    DialogRun run(c.server, c.b.list);
    ASSERT_NE(run.dialog, nullptr);
    answerBox(nullptr, nullptr, DialogResult::No);
    run.send();
    EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Sent);
    const auto jobs = c.server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The fax holds B's three pages alone, and B's graphic is not moved from page 0. The No also
    // discards job A for good: store, setting and A's folder are gone once the fax is out.
    EXPECT_EQ(jobs.front().sideFiles.size(), 3);
    EXPECT_EQ(pageOf(jobs.front().content, "@@GRAFIK B.PCX 3,4"), 0);
    EXPECT_EQ(pageOf(jobs.front().content, "@@GRAFIK A.PCX 1,2"), -1);
    EXPECT_FALSE(QFileInfo::exists(c.runtime.store()));
    EXPECT_TRUE(c.storePreference().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.a.folder));
}

TEST(SendFaxDialog, ThePreviewJoinsThePagesIntoOneTiffAndOpensIt)
{
    RuntimeHome runtime;
    FaxServer server;
    // Four pages and one page take different paths: with several the single pictures are removed
    // after joining, with one the single picture stays beside the joined file.
    for (const int pages : {4, 1}) {
        SCOPED_TRACE(pages);
        const size_t sentBefore = server.jobs().size();
        JobFolder job({{"DIALOG"}}, pages);
        // Page n begins with n + 1 black bytes, so the joined file shows whether a page is
        // missing, doubled or out of order.
        for (int n = 0; n < pages; ++n)
            JobFolder::write(job.pages[n], pcxPage(n + 1));
        DialogRun run(server, job.list);
        ASSERT_NE(run.dialog, nullptr);
        QStringList opened;
        // The opener is one setting shared by the whole program. Replacing it records the path and
        // starts no viewer; returning true tells the preview that the file was opened.
        FaxPreview::opener() = [&](const QString& path) {
            opened += path;
            return true;
        };
        QList<int> progress;
        // This object serves as the observer's identity, by which the registration is removed
        // again once the notifications have come.
        QObject context;
        NotificationCenter::defaultCenter().addObserver(FaxPreview::kProgressMessage, &context,
                                                        [&](const BusNotification& n) {
                                                            EXPECT_EQ(n.message(), pages);
                                                            progress += n.parameter().toInt();
                                                        });
        run.clickToolbar("DLG_SENDFAX_VIEW");
        // The pages are joined on the dialog's worker.
        settle(run.dialog);
        // One notification announces the start and one follows for each page, which makes pages +
        // 1. Waiting for the full count keeps the observer from being removed too early.
        ASSERT_TRUE(waitFor([&] { return progress.size() == pages + 1; }));
        NotificationCenter::defaultCenter().removeObserver(&context);

        // The joined file takes the name of the first single picture, ending included, and adds
        // "complet.tiff" to it, hence the doubled ending.
        const QString joined = job.folder + QStringLiteral("/newTiff4711-0.tiffcomplet.tiff");
        EXPECT_EQ(opened, QStringList{joined});
        std::vector<TiffPage> expected;
        // The daemon's pages are drawn in fine mode.
        for (int n = 0; n < pages; ++n)
            expected.push_back({64, 4, n + 1, 204, 196});
        EXPECT_EQ(readTiff(joined), expected);
        QList<int> steps{0};
        // The step is rounded down before it is multiplied: four pages give 0, 25, 50, 75, 100 and
        // one page gives 0, 100. A count that does not divide 100 would end lower, three pages at
        // 99.
        for (int n = 1; n <= pages; ++n)
            steps += n * (100 / pages);
        EXPECT_EQ(progress, steps);
        // The single pictures go when there was more than one.
        EXPECT_EQ(QFileInfo::exists(job.folder + QStringLiteral("/newTiff4711-0.tiff")), pages == 1);
        EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Open);
        EXPECT_EQ(server.jobs().size(), sentBefore);

        // Sending removes the preview's pictures with the print job.
        QTest::keyClicks(run.dialog->faxAddress()->editor(), QStringLiteral("0123"));
        run.send();
        EXPECT_EQ(run.dialog->outcome(), SendFaxDialog::Outcome::Sent);
        EXPECT_FALSE(QFileInfo::exists(job.folder));
    }
    // The opener outlives this test while the last one refers to a local list, so it is cleared
    // before another test can call it.
    FaxPreview::opener() = nullptr;
}

TEST(SendFaxDialog, APageThatIsNoFaxPictureGivesNoPreviewAndLeavesNothingBehind)
{
    RuntimeHome runtime;
    FaxServer server;
    // The bad page comes last on purpose: two pages can be converted before the failure, so there
    // is something to clean up.
    JobFolder job({{"DIALOG"}}, 3);
    JobFolder::write(job.pages[0], pcxPage(1));
    JobFolder::write(job.pages[1], pcxPage(2));  // the third stays the fixture's text, no PCX
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    bool opened = false;
    // The assignment notes the call and its value, true, is also the opener's answer.
    FaxPreview::opener() = [&](const QString&) { return opened = true; };
    QString told;
    answerBox(&told);
    run.clickToolbar("DLG_SENDFAX_VIEW");
    settle(run.dialog);
    FaxPreview::opener() = nullptr;
    EXPECT_EQ(told, text("IDS_SENDFAX_PREVIEW_FAILED"));
    EXPECT_FALSE(opened);
    // The folder must hold exactly the job's list and its three pages; a single picture or a
    // half-joined file left behind would show up as an extra name. Sorting makes the comparison
    // independent of the order in which the names are returned.
    QStringList left = QDir(job.folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("4711.plist"), QStringLiteral("newTiff4711-0.pcx"),
                                 QStringLiteral("newTiff4711-1.pcx"), QStringLiteral("newTiff4711-2.pcx")}));
}

TEST(SendFaxDialog, TheFaxMenuOffersTheChoosersOnlyWhileTheDialogIsTheActiveWindow)
{
    RuntimeHome runtime;
    FaxServer server;
    JobFolder job({{"DIALOG"}}, 1);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    FaxMenuController* menu = run.dialog->bars().faxMenuController();
    ASSERT_NE(menu, nullptr);
    const QStringList choosers{QStringLiteral("openSaveGraphicDialog:"), QStringLiteral("openSaveFormDialog:"),
                               QStringLiteral("openSaveCoverpageDialog:")};

    // Activation is completed by the event loop, so the test waits for it before asking the menu,
    // whose answers depend on which window is active.
    QApplication::setActiveWindow(run.dialog->window());
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == run.dialog->window(); }));
    for (const QString& action : choosers)
        EXPECT_TRUE(menu->validateMenuItem(action)) << action.toStdString();
    EXPECT_FALSE(menu->validateMenuItem(QStringLiteral("print:")));

    // Each chooser opens for its kind.
    const struct
    {
        // The choosers are called through member pointers so that one loop can pair each of them
        // with the title it must show.
        void (FaxMenuController::*open)(QObject*);
        const char* title;
    } kinds[] = {{&FaxMenuController::openSaveGraphicDialog, "IDS_CREATEGRAPHIC"},
                 {&FaxMenuController::openSaveFormDialog, "IDS_CREATEFORM"},
                 {&FaxMenuController::openSaveCoverpageDialog, "IDS_CREATECOVERPAGE"}};
    for (const auto& kind : kinds) {
        QString title;
        // The chooser blocks until it is closed, so the title is taken from inside and the window
        // is then stopped with Cancel. Had no window opened, the title would stay empty and the
        // comparison would fail.
        ModalLoop::answerNextWith([&title](QWidget* window) {
            title = window->windowTitle();
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        (menu->*kind.open)(nullptr);
        EXPECT_EQ(title, text(kind.title));
    }

    // With another window in front the three choosers are refused, though the dialog is still
    // open. The print action is refused in both states, so its answer does not come from the
    // change of window.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    for (const QString& action : choosers)
        EXPECT_FALSE(menu->validateMenuItem(action)) << action.toStdString();
    EXPECT_FALSE(menu->validateMenuItem(QStringLiteral("print:")));
}

TEST(SendFaxDialog, TheAdditionsAndTheSendTimeChosenInTheirDialogsGoWithTheFax)
{
    RuntimeHome runtime;
    FaxServer server;
    JobFolder job({{"DIALOG"}, {"NUMMER 0123"}}, 1);
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);

    ModalLoop::answerNextWith([](QWidget* window) {
        // The buttons are found by the resource key that serves as their object name, which stays
        // the same whatever their text is.
        window->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Please call back"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
    });
    run.clickToolbar("DLG_SENDFAX_ADDITIONS");
    EXPECT_EQ(run.dialog->textAdditions(), QStringLiteral("Please call back"));
    // Cancel in the additions keeps what was applied before.
    ModalLoop::answerNextWith([](QWidget* window) {
        // The field must open with the text applied before, and "discarded" must not get through
        // when Escape closes the window.
        auto* text = window->findChild<QPlainTextEdit*>();
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Please call back"));
        text->setPlainText(QStringLiteral("discarded"));
        QTest::keyClick(window, Qt::Key_Escape);
    });
    run.clickToolbar("DLG_SENDFAX_ADDITIONS");
    EXPECT_EQ(run.dialog->textAdditions(), QStringLiteral("Please call back"));

    const QDateTime when(QDate(2030, 12, 24), QTime(8, 30));
    ModalLoop::answerNextWith([&when](QWidget* window) {
        window->findChild<QCalendarWidget*>()->setSelectedDate(when.date());
        window->findChild<QDateTimeEdit*>(QStringLiteral("mTimePicker"))->setTime(when.time());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    run.clickToolbar("DLG_SENDFAX_DATE");
    // The schedule is converted to local time before it is compared, since the user picked a local
    // date and hour. The minutes are checked further down, in the line that is sent.
    EXPECT_EQ(run.dialog->dateSchedule().toLocalTime().date(), when.date());
    EXPECT_EQ(run.dialog->dateSchedule().toLocalTime().time().hour(), 8);
    EXPECT_FALSE(ModalLoop::clearAnswers());

    run.send();
    const auto jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The additions travel as plain text in the job, not as a command, so they are looked for in
    // the raw content together with their line end.
    EXPECT_TRUE(jobs.front().content.contains("Please call back\r\n")) << jobs.front().content.constData();
    bool scheduled = false;
    // The beginning of the line is compared, down to the minute, which leaves open what may follow
    // it.
    for (const QByteArray& line : jobs.front().commands)
        scheduled = scheduled || line.startsWith("@@SDL 24.12.2030 08:30");
    EXPECT_TRUE(scheduled) << jobs.front().content.constData();
}

TEST(SendFaxDialog, AnAddressBookChosenAsRecipientAddsItsEntriesThatHaveAFaxNumber)
{
    RuntimeHome runtime;
    AddressBookServer s;
    s.add(s.team(), addressEntry(QStringLiteral("Gerd"), {{10, QStringLiteral("030 5")}}, 0));
    // Egon has a mail address and no fax number, so he is the entry that must be left out although
    // the whole book is chosen.
    s.add(s.team(), addressEntry(QStringLiteral("Egon"), {{41, QStringLiteral("egon@example.org")}}));
    s.add(s.team(), addressEntry(QStringLiteral("Hanna"), {{10, QStringLiteral("030 6")}}, 0));
    WriteProfileInt32("MessageEditor\\Settings", "LastAddrBook", ADDRBOOK_PERSONAL);
    // The dialog is made directly on the account, without a program start or a print job, so
    // settle() is called on the dialog itself.
    SendFaxDialog dialog(s.account, nullptr);
    dialog.faxAddress()->addContactsFromString(QStringLiteral("0999"));

    ModalLoop::answerNextWith([](QWidget* window) {
        auto* view = window->findChild<CAddressView*>();
        CAddressListView* list = view->addressesList();
        // The book is read on a worker once the dialog is there.
        EXPECT_TRUE(waitFor([&] { return !view->isLoading() && list->itemCount() > 0; }));
        // Any row selected when the list opens is cleared first; otherwise it would be added to
        // the recipients along with the book "team".
        list->clearSelection();
        for (int row = 0; row < int(list->rows().size()); ++row)
            if (list->rows()[size_t(row)]->strShowName() == u"team")
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Selecting through the model does not send the signal that a mouse click would, so it is
        // sent by hand before the button is used.
        Q_EMIT list->itemClickedInTable(list);
        view->onBtnAddrselTo();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.addAddresses(), Qt::LeftButton);
    // The chosen book is one recipient in the chooser and has to be turned into its entries; the
    // wait covers that work before the field is read.
    settle(&dialog);
    QString recipients;
    dialog.faxAddress()->getContactsAsString(recipients);
    // The recipients there before stay in the To list; of the address book only the entries with a
    // fax number come, with that number.
    EXPECT_EQ(recipients, QStringLiteral("0999; 030 5; 030 6"));
}

TEST(SendFaxDialog, APreviewThatNoProgramOpensIsToldApartFromOneNotMade)
{
    RuntimeHome runtime;
    FaxServer server;
    JobFolder job({{"DIALOG"}}, 2);
    JobFolder::write(job.pages[0], pcxPage(1));
    JobFolder::write(job.pages[1], pcxPage(2));
    DialogRun run(server, job.list);
    ASSERT_NE(run.dialog, nullptr);
    const QString joined = job.folder + QStringLiteral("/newTiff4711-0.tiffcomplet.tiff");
    // No program for the file, and no way to ask for one.
    for (const bool withOpener : {true, false}) {
        SCOPED_TRACE(withOpener);
        int asked = 0;
        // The comma expression counts the call and then returns false, meaning that no program
        // took the file. In the second round the opener is empty and cannot be asked at all; both
        // must lead to the same message.
        FaxPreview::opener() = withOpener ? FaxPreview::Opener([&](const QString&) { return ++asked, false; })
                                          : FaxPreview::Opener();
        QString told;
        answerBox(&told);
        run.clickToolbar("DLG_SENDFAX_VIEW");
        // The pages are joined on the dialog's worker; the message comes once they are.
        ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
        EXPECT_EQ(asked, withOpener ? 1 : 0);
        EXPECT_NE(told, text("IDS_SENDFAX_PREVIEW_FAILED"));
        // The message names the joined file by putting its path in place of "%@", so the user can
        // find and open it by hand.
        EXPECT_EQ(told, text("IDS_SENDFAX_PREVIEW_NOT_OPENED").replace(QStringLiteral("%@"), joined));
        // The preview was made and stays for the user to open.
        EXPECT_EQ(readTiff(joined).size(), 2u);
    }
    FaxPreview::opener() = nullptr;
}
